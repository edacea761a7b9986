#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer that fails on any report and also holds the
# fuzz targets, which then run.
#   ./test.sh            both builds
#   ./test.sh plain      only the normal build
#   ./test.sh sanitize   only the sanitizer build
# Each phase's wall time goes to build/ci-cost.tsv; tools/ci_cost.sh prints them at the end.
set -euo pipefail
cd "$(dirname "$0")"
which="${1:-all}"
mkdir -p build
export KX_COST_LOG="$PWD/build/ci-cost.tsv"
: > "$KX_COST_LOG"
# One phase: its name, start and end (seconds since the epoch) and how it ended; its status is the
# command's (a phase that fails ends the run, and tools/ci_cost.sh shows it as failed). The command
# may be a function of this script: it returns its failures itself, as errexit does not reach it.
phase() { # name command...
  local name=$1 t0=$EPOCHREALTIME rc=0
  shift
  printf '%s\t%s\t\trunning\n' "$name" "$t0" >> "$KX_COST_LOG"
  "$@" || rc=$?
  [ "$rc" != 0 ] || printf '%s\t%s\t%s\tok\n' "$name" "$t0" "$EPOCHREALTIME" >> "$KX_COST_LOG"
  return "$rc"
}
export -f phase

phase deps tools/deps.sh
export KX_DATA_DIR="$PWD/build/data"
export KX_SHAPE_DIR="$PWD/build/shapedata"
export KX_IMPORT_DIR="$PWD/build/importdata"
export KX_REF_DIR="$PWD/build/refdata"
export KX_GRAPHICS_DIR="$PWD/build/graphicsdata"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
jobs=$(nproc)

# Work started beside the foreground, each job in a process group of its own: a step that fails
# ends the run, and the jobs go with it. At the end, or at a failure, the phases' times.
background=()
finish() {
  local rc=$?
  for g in "${background[@]}"; do kill -- "-$g" 2>/dev/null || true; done
  tools/ci_cost.sh "$KX_COST_LOG" || true
  exit "$rc"
}
trap finish EXIT
ended() { # job: no longer one to end
  local kept=() g
  for g in "${background[@]}"; do [ "$g" = "$1" ] || kept+=("$g"); done
  background=("${kept[@]}")
}

# Real shapefiles with GDAL's reading of them (tools/shapedata.sh), then workbooks and GeoPackages
# written by other tools with those tools' readings of them (tools/importdata.sh), then the core
# runtime's references from zdump, PyEphem, Babel, shapely, configparser and libmagic
# (tools/refdata.sh), then pictures, drawings and font measures of Pillow, GDAL, cairo and FreeType
# (tools/graphicsdata.sh), each made once (the tools keep a stamp of their inputs). Mostly other
# programs on one core: made while the first build compiles.
setsid -w bash -c 'phase "shape data, beside" tools/shapedata.sh "$KX_SHAPE_DIR" &&
  phase "import data, beside" tools/importdata.sh "$KX_IMPORT_DIR" &&
  phase "reference data, beside" tools/refdata.sh "$KX_REF_DIR" &&
  phase "graphics data, beside" tools/graphicsdata.sh "$KX_GRAPHICS_DIR"' > build/testdata.log 2>&1 &
testdata=$!
background+=("$testdata")

# Before a build's tests: the real data files that the globe's tests read, made again only when
# their inputs have changed (tools/makedata.sh keeps a stamp of them), by the given generator
# program (none: the release build's, built for it), and the data above.
data_ready() { # generator
  KXDATA="$1" tools/makedata.sh "$KX_DATA_DIR" || return
  # The places' and zones' reference from the source the databases were made from and zdump: the
  # package it reads is the one tools/makedata.sh installs.
  tools/placesref.sh "$KX_REF_DIR" || return
  [ -n "$testdata" ] || return 0
  local rc=0
  wait "$testdata" || rc=$?
  ended "$testdata"
  testdata=""
  cat build/testdata.log
  if [ "$rc" != 0 ]; then
    echo "test.sh: the shapefile, workbook or reference data could not be made" >&2
    return 1
  fi
}

configure() { # dir, extra cmake flags...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
}
run_tests() { # dir
  # Without times of its own earlier run, a build's ctest takes the other build's, so that the
  # longest suites start first there too (the suites have the same names in both).
  local costs=Testing/Temporary/CTestCostData.txt other
  for other in build/test build/sanitize; do
    if [ ! -f "$1/$costs" ] && [ -f "$other/$costs" ]; then
      mkdir -p "$(dirname "$1/$costs")" && cp "$other/$costs" "$1/$costs"
    fi
  done
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600
}
# The sanitizer build is clang's: its tests and the fuzz targets, which need clang's libFuzzer, come
# from one build of the library with the sanitizers and libFuzzer's coverage in every unit.
# It builds only what its tests and the fuzz targets run: no benchmarks and no programs (the data
# generator stays: the globe's tests run it).
sanitize_flags=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_FUZZ=ON
  -DKX_BENCH=OFF -DKX_APPS=OFF)
# The normal build optimises as a release does and keeps line tables only, all that backtraces and
# profiles need: full debug information took a third of its compile time.
plain_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  -DKX_BENCH=ON)

# The programs on virtual displays, each script with a display, home and runtime folder of its own:
# one after another on a small machine; from six cores on, all at once (each is mostly one program
# waiting on its display), their output shown as each ends. They start a second apart, so that no
# two xvfb-run pick the same free display.
script_pids=() script_names=()
script() { # name command...
  if [ "$jobs" -lt 6 ]; then
    phase "$@"
    return
  fi
  setsid -w bash -c 'phase "$@"' _ "$@" > "build/script-${1// /-}.log" 2>&1 &
  script_pids+=("$!") script_names+=("$1")
  background+=("$!")
  sleep 1
}
scripts() {
  # The world clock's screenshots, the data folder and a close by the caption's button
  # (tools/shots.sh).
  script "shots" tools/shots.sh build/test/apps || return
  # The wall clock's end on mouse moves and starts at one instant (tools/wallclock_shots.sh), and
  # the main program killed during its first start and its close (tools/killtest.sh).
  script "wall clock" tools/wallclock_shots.sh build/test/apps || return
  script "kill test" tools/killtest.sh build/test/apps || return
  # The settings page used as a person uses it: a place added and edited, the options, the globe
  # after them, the wall clock launched, a new start (tools/settings_road.sh).
  script "settings road" tools/settings_road.sh build/test/apps || return
  # The user's files at the start and the close as a new user meets their faults: the clock set
  # back, two closes in one second, unreadable files, another program's lock, two program folders,
  # the pointer in the corner, two screens, a failed save (tools/faulttable.sh).
  script "fault table" tools/faulttable.sh build/test/apps || return
  # The wall clock program on a virtual display: its shot, the input that ends it, a second start
  # and the user's files left alone (tests/saver/xvfb_saver.sh).
  script "saver" tests/saver/xvfb_saver.sh build/test/apps/Meridane_Saver "$KX_DATA_DIR" || return
  local i rc failed=()
  for i in "${!script_pids[@]}"; do
    rc=0
    wait "${script_pids[$i]}" || rc=$?
    ended "${script_pids[$i]}"
    cat "build/script-${script_names[$i]// /-}.log"
    [ "$rc" = 0 ] || failed+=("${script_names[$i]}")
  done
  [ ${#failed[@]} = 0 ] || { echo "test.sh: failed: ${failed[*]}" >&2; return 1; }
}

if [ "$which" = all ] || [ "$which" = plain ]; then
  configure build/test "${plain_flags[@]}"
  phase "plain build" cmake --build build/test -j "$jobs"
  # The scripts and tests below leave part of the processor idle: with both builds asked for, the
  # sanitizer build compiles beside them at the lowest priority, so that the programs under test
  # come first. Its own step below finishes the build in the foreground (where a failure shows).
  early=""
  if [ "$which" = all ]; then
    configure build/sanitize "${sanitize_flags[@]}" > build/sanitize-early.log
    setsid -w nice -n 19 bash -c 'phase "sanitize build, beside" cmake --build build/sanitize -j "$1"' \
      _ "$jobs" >> build/sanitize-early.log 2>&1 &
    early=$!
    background+=("$early")
  fi
  # Its own data generator makes the globe's data: the same bytes as the release build's, without
  # a second compile of the library for it.
  phase "data" data_ready "$PWD/build/test/tools/kxdata"
  phase "plain tests" run_tests build/test
  # The world clock on a virtual display with the real data: screenshots checked, the data folder
  # and a close by the caption's button (tools/shots.sh).
  for f in "$KX_DATA_DIR"/*; do ln -sf "$f" build/test/apps/; done
  phase "scripts" scripts
  # Whatever the early build came to, the step below builds what is left and shows any error.
  if [ -n "$early" ]; then
    wait "$early" || true
    ended "$early"
  fi
fi
if [ "$which" = all ] || [ "$which" = sanitize ]; then
  configure build/sanitize "${sanitize_flags[@]}"
  phase "sanitize build" cmake --build build/sanitize -j "$jobs"
  phase "data" data_ready ""
  phase "sanitize tests" run_tests build/sanitize
  # Every reader's fuzz target for 20 seconds on its corpus, one on each core (tools/fuzz.sh), from
  # the sanitizer build.
  phase "fuzzing" env FUZZ_BUILD=build/sanitize FUZZ_JOBS="$jobs" tools/fuzz.sh 20
fi
