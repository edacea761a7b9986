#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer that fails on any report.
#   ./test.sh            both builds
#   ./test.sh plain      only the normal build
#   ./test.sh sanitize   only the sanitizer build
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
which="${1:-all}"
export KX_DATA_DIR="$PWD/build/data"
export KX_SHAPE_DIR="$PWD/build/shapedata"
export KX_IMPORT_DIR="$PWD/build/importdata"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
jobs=$(nproc)
mkdir -p build

# Work started beside the foreground, each job in a process group of its own: a step that fails
# ends the run, and the jobs go with it.
background=()
trap 'for g in "${background[@]}"; do kill -- "-$g" 2>/dev/null || true; done' EXIT
ended() { # job: no longer one to end
  local kept=() g
  for g in "${background[@]}"; do [ "$g" = "$1" ] || kept+=("$g"); done
  background=("${kept[@]}")
}

# Real shapefiles with GDAL's reading of them (tools/shapedata.sh), then workbooks and GeoPackages
# written by other tools with those tools' readings of them (tools/importdata.sh), each made once
# (the tools keep a stamp of their inputs). Mostly other programs on one core: made while the
# first build compiles.
setsid -w bash -c 'tools/shapedata.sh "$KX_SHAPE_DIR" && tools/importdata.sh "$KX_IMPORT_DIR"' \
  > build/testdata.log 2>&1 &
testdata=$!
background+=("$testdata")

# Before a build's tests: the real data files that the globe's tests read, made again only when
# their inputs have changed (tools/makedata.sh keeps a stamp of them), by the given generator
# program (none: the release build's, built for it), and the data above.
data_ready() { # generator
  KXDATA="$1" tools/makedata.sh "$KX_DATA_DIR"
  [ -n "$testdata" ] || return 0
  local rc=0
  wait "$testdata" || rc=$?
  ended "$testdata"
  testdata=""
  cat build/testdata.log
  if [ "$rc" != 0 ]; then
    echo "test.sh: the shapefile or workbook data could not be made" >&2
    exit 1
  fi
}

build() { # dir, extra cmake flags...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}
run_tests() { # dir
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600
}
sanitize_flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BENCH=OFF)

if [ "$which" = all ] || [ "$which" = plain ]; then
  build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BENCH=ON
  # Its own data generator makes the globe's data: the same bytes as the release build's, without
  # a second compile of the library for it.
  data_ready "$PWD/build/test/tools/kxdata"
  run_tests build/test
  # The scripts below leave most of the processor idle: with both builds asked for, the sanitizer
  # build compiles beside them at the lowest priority, so that the programs under test come first
  # (they still take about half again as long beside it). Its own step below finishes the build in
  # the foreground (where a failure shows) and runs its tests.
  early=""
  if [ "$which" = all ]; then
    cmake -S . -B build/sanitize -G Ninja "${sanitize_flags[@]}"
    setsid -w nice -n 19 cmake --build build/sanitize -j "$jobs" > build/sanitize-early.log 2>&1 &
    early=$!
    background+=("$early")
  fi
  # The world clock on a virtual display with the real data: screenshots checked, the data folder
  # and a close by the caption's button (tools/shots.sh).
  for f in "$KX_DATA_DIR"/*; do ln -sf "$f" build/test/apps/; done
  tools/shots.sh build/test/apps
  # The wall clock's end on mouse moves and starts at one instant (tools/wallclock_shots.sh), and
  # the main program killed during its first start and its close (tools/killtest.sh).
  tools/wallclock_shots.sh build/test/apps
  tools/killtest.sh build/test/apps
  # The settings page used as a person uses it: a place added and edited, the options, the globe
  # after them, the wall clock launched, a new start (tools/settings_road.sh).
  tools/settings_road.sh build/test/apps
  # The wall clock program on a virtual display: its shot, the input that ends it, a second start
  # and the user's files left alone (tests/saver/xvfb_saver.sh).
  tests/saver/xvfb_saver.sh build/test/apps/Meridane_Saver "$KX_DATA_DIR"
  # Whatever the early build came to, the step below builds what is left and shows any error.
  if [ -n "$early" ]; then
    wait "$early" || true
    ended "$early"
  fi
fi
if [ "$which" = all ] || [ "$which" = sanitize ]; then
  build build/sanitize "${sanitize_flags[@]}"
  data_ready ""
  run_tests build/sanitize
  # Every reader's fuzz target for 20 seconds on its corpus, one on each core (tools/fuzz.sh).
  FUZZ_JOBS="$jobs" tools/fuzz.sh 20
fi
