#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer that fails on any report.
#   ./test.sh            both builds
#   ./test.sh plain      only the normal build
#   ./test.sh sanitize   only the sanitizer build
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
# The real data files that the globe's tests read, made before the tests and made again only when
# their inputs have changed (tools/makedata.sh keeps a stamp of them).
export KX_DATA_DIR="$PWD/build/data"
tools/makedata.sh "$KX_DATA_DIR"
# Real shapefiles with GDAL's reading of them, made once (tools/shapedata.sh keeps a stamp).
export KX_SHAPE_DIR="$PWD/build/shapedata"
tools/shapedata.sh "$KX_SHAPE_DIR"
# Workbooks and GeoPackages written by other tools, with those tools' readings of them, made once
# (tools/importdata.sh keeps a stamp).
export KX_IMPORT_DIR="$PWD/build/importdata"
tools/importdata.sh "$KX_IMPORT_DIR"

which="${1:-all}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
jobs=$(nproc)

run_build() { # dir, extra cmake flags...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}
sanitize_flags=(-DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BENCH=OFF)

if [ "$which" = all ] || [ "$which" = plain ]; then
  run_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BENCH=ON
  # The scripts below leave most of the processor idle: with both builds asked for, the sanitizer
  # build compiles beside them at the lowest priority, so that the programs under test come first
  # (they still take about half again as long beside it). Its own step below finishes the build in
  # the foreground (where a failure shows) and runs its tests.
  early=""
  if [ "$which" = all ]; then
    cmake -S . -B build/sanitize -G Ninja "${sanitize_flags[@]}"
    setsid -w nice -n 19 cmake --build build/sanitize -j "$jobs" > build/sanitize-early.log 2>&1 &
    early=$!
    # A script that fails ends the run: the compiler jobs go with it.
    trap 'kill -- "-$early" 2>/dev/null || true' EXIT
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
    trap - EXIT
  fi
fi
if [ "$which" = all ] || [ "$which" = sanitize ]; then
  run_build build/sanitize "${sanitize_flags[@]}"
  # Every reader's fuzz target for 20 seconds on its corpus, several side by side (tools/fuzz.sh).
  tools/fuzz.sh 20
fi
