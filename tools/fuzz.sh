#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (the whole library instrumented), and runs each for SECONDS on its
# corpus; fails when a target reports anything.
#   tools/fuzz.sh                    every target, 60 seconds each
#   tools/fuzz.sh 600 kxini bmp24    those targets, 10 minutes each
#   tools/fuzz.sh 0                  only build, and replay each corpus once
# Targets run side by side, FUZZ_JOBS at a time (default: half the cores). Each target's corpus
# grows in <build>/corpus/<target>, which its seeds (written by the system's own writers as the
# target starts) join; tests/data/fuzz/<target>, inputs that once broke the reader, is read as well
# and never written. A crashing input is kept as <build>/findings/<target>/crash-<sha1>, the
# target's output in <build>/logs/<target>.log; the build folder is build/fuzz unless FUZZ_BUILD
# names another.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-build/fuzz}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$(((cores + 1) / 2))}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/fuzz-lsan.supp:print_suppressions=0"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# A folder configured for fuzzing already (test.sh's sanitizer build, which builds the targets with
# its tests) is used as it is; any other gets the fuzz targets alone.
if ! grep -qx 'KX_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DKX_SANITIZE=ON -DKX_FUZZ=ON -DKX_TESTS=OFF -DKX_BENCH=OFF -DKX_TOOLS=OFF >/dev/null
fi
cmake --build "$build" -j "$cores" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/logs"
# One target: its summary line on stdout, its status as the result.
run_target() {
  local t=$1
  local corpus=$build/corpus/$t findings=$build/findings/$t log=$build/logs/$t.log
  mkdir -p "$corpus" "$findings"
  # libFuzzer's leak check after each input that kept memory scans the whole heap, Qt's
  # included, and the program log keeps lines on purpose: leaks are looked for once, at the end.
  local args=(-timeout=25 -rss_limit_mb=2560 -max_len=65536 -detect_leaks=0 -print_final_stats=1
    -artifact_prefix="$findings/")
  if [ "$seconds" -gt 0 ]; then args+=(-max_total_time="$seconds"); else args+=(-runs=0); fi
  [ -f "tests/fuzz/$t.dict" ] && args+=(-dict="tests/fuzz/$t.dict")
  local dirs=("$corpus")
  [ -d "tests/data/fuzz/$t" ] && dirs+=("tests/data/fuzz/$t")
  local rc=0
  KX_FUZZ_SEEDS=$corpus "$build/tests/fuzz/fuzz_$t" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 || rc=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1) || true
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -1) || true
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $t: ok, ${runs:-0} runs, ${cov:-no coverage line}"
  else
    echo "fuzz $t: FAILED (status $rc), ${runs:-?} runs; input kept in $findings, output in $log"
    grep -m 3 -E 'ERROR|fuzz check failed|runtime error|SUMMARY' "$log" | sed 's/^/    /' || true
  fi
  return "$rc"
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
