#!/usr/bin/env bash
# Prints what a test run cost, phase by phase: the wall time of each phase that test.sh logged
# (deps, data, each build, each test run, each script, fuzzing; "beside" marks work done in the
# background beside the phases that follow it), the whole run's wall time, the compile jobs' summed
# time in each build folder (its .ninja_log) and how many tests each ctest run ran.
#   tools/ci_cost.sh [LOG]    (default build/ci-cost.tsv, which ./test.sh writes)
set -euo pipefail
log="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/ci-cost.tsv}"
[ -f "$log" ] || { echo "ci_cost: no phase log $log (./test.sh writes it)" >&2; exit 1; }
exec python3 - "$log" <<'PY'
import glob, os, re, sys

log = sys.argv[1]
build = os.path.dirname(os.path.abspath(log))
started, ended = {}, {}
order = []
for line in open(log):
    parts = line.rstrip("\n").split("\t")
    if len(parts) != 4:
        continue
    name, t0, t1, state = parts
    key = (name, t0)
    # bash writes its clock with the locale's decimal separator.
    if key not in started:
        order.append(key)
        started[key] = float(t0.replace(",", "."))
    if state == "ok":
        ended[key] = float(t1.replace(",", "."))
if not order:
    sys.exit("ci_cost: the phase log is empty")

first = min(started.values())
last = max([ended.get(k, started[k]) for k in order])
cores = os.cpu_count() if not hasattr(os, "sched_getaffinity") else len(os.sched_getaffinity(0))
print("Test run cost (%s; this shell sees %d cores, load now %s)" %
      (log, cores, " ".join(open("/proc/loadavg").read().split()[:3])))
print("  %-28s %9s %9s" % ("phase", "from s", "wall s"))
for key in order:
    name, _ = key
    t0 = started[key] - first
    if key in ended:
        print("  %-28s %9.1f %9.1f" % (name, t0, ended[key] - started[key]))
    else:
        print("  %-28s %9.1f %9s" % (name, t0, "failed"))
print("  %-28s %9s %9.1f  (%.1f minutes)" % ("whole run", "", last - first, (last - first) / 60))

for ninja_log in sorted(glob.glob(os.path.join(build, "*", ".ninja_log"))):
    total, jobs, links = 0.0, 0, 0.0
    for line in open(ninja_log):
        if line.startswith("#"):
            continue
        f = line.split("\t")
        if len(f) < 4:
            continue
        seconds = (int(f[1]) - int(f[0])) / 1000
        total += seconds
        jobs += 1
        if not re.search(r"\.(o|gch|a)$", f[3].strip()):
            links += seconds
    print("Compile jobs in %s: %.0f s in %d jobs (linking %.0f s)" %
          (os.path.relpath(os.path.dirname(ninja_log)), total, jobs, links))

for last_test in sorted(glob.glob(os.path.join(build, "*", "Testing", "Temporary", "LastTest.log"))):
    text = open(last_test, errors="replace").read()
    passed = sum(int(n) for n in re.findall(r"\[  PASSED  \] (\d+) tests?\.", text))
    skipped = sum(int(n) for n in re.findall(r"\[  SKIPPED \] (\d+) tests?,", text))
    failed = sum(int(n) for n in re.findall(r"(\d+) FAILED TESTS?", text))
    runs = len(re.findall(r"^\d+/\d+ Testing: ", text, re.M))
    print("Tests in %s: %d ctest tests; gtest tests: %d passed, %d skipped, %d failed" %
          (os.path.relpath(os.path.dirname(os.path.dirname(os.path.dirname(last_test)))), runs,
           passed, skipped, failed))
PY
