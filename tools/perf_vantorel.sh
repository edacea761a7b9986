#!/usr/bin/env bash
# Measures the world clock under a virtual display of 1920 x 1080 with a temporary home folder:
# the median of 5 starts from launch to the first frame shown (its log line), then over 10 s of
# turning the frames shown per second (from the close's log line), the longest gap between two
# frames on the screen after the first (tools/frame_watch.py), the program's CPU use (share of one
# core) and its peak memory. Beside the CPU, in the same run, 64 times the frame benchmark's time
# (bench_tn_earth of the same build tree: BM_EarthFrameCold/1920/1080/0, a frame as the tick draws
# it, median of 5) as a share of one core, and the ratio of the two; and the same with the copy of
# the frame into the window's store added (BM_EarthShow). Then the wall clock
# (Meridane_Saver wall) full screen: the median of 5 starts from launch to the first frame on the
# screen, and over 10 s its frames per second and longest gap. The machine's load is printed with
# the figures. Beside them, the window alone (bench_tn_earth_show, when built): one frame shown
# on every tick as the globe control shows it, none drawn; its CPU, over 10 s, is what showing
# the frames costs whatever draws them. The program's CPU beyond it is its drawing of the frames
# (printed per frame), and (it + 64 x the warm frame) / (64 x the cold frame) the ratio the program
# would reach were each of its frames as cheap as a warm one.
#   tools/perf_vantorel.sh [PROGRAM_DIR]   (default build/release/apps; its data files must be there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
if [ "${KX_PERF_INNER:-}" != 1 ]; then
  [ -x "$apps/Vantorel" ] || { echo "perf: no program $apps/Vantorel" >&2; exit 1; }
  # Without its data the program shows a failure disc instead of the globe, and every figure
  # would be one of a program that draws next to nothing.
  for f in 1920.bin tz.bin places.db locations.txt; do
    [ -e "$apps/$f" ] || { echo "perf: no data file $apps/$f (tools/makedata.sh makes them, ./run.sh and ./test.sh put them beside the program)" >&2; exit 1; }
  done
  home="$(mktemp -d /tmp/kxperf-XXXXXX)"
  trap 'rm -rf "$home"' EXIT
  KX_PERF_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$apps"
  exit $?
fi
# Whatever ends the run, no program it started stays behind.
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
d="$HOME/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$HOME/Documents"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
watch="$root/tools/frame_watch.py"
# The globe's part of the screen: the page below the caption without the clock panel's 30 %.
globe_box=(0 30 1344 1080)
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
now_ms() { date +%s%3N; }
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; } # of five
# Whether the process ends within 5 s.
ends() { # pid
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  return 1
}
close_window() { # pid
  local wid
  wid="$(xdotool search --onlyvisible --class Vantorel 2>/dev/null | head -1 || true)"
  if [ -n "$wid" ]; then
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove --window "$wid" $((WIDTH - 8)) 8 click 1
  fi
  ends "$1" || kill "$1"
}
starts=()
for i in 1 2 3 4 5; do
  rm -f "$d/log.txt"
  t0=$(now_ms)
  "$apps/Vantorel" > /dev/null 2>&1 &
  pid=$!
  t1=""
  for _ in $(seq 1 1000); do
    if grep -q "first frame shown" "$d/log.txt" 2>/dev/null; then t1=$(now_ms); break; fi
    sleep 0.005
  done
  [ -n "$t1" ] || { echo "perf: no first frame" >&2; kill "$pid"; exit 1; }
  starts+=($((t1 - t0)))
  if [ "$i" -lt 5 ]; then close_window "$pid"; wait "$pid" || true; fi
done
median=$(median "${starts[@]}")
echo "start to first frame: median ${median} ms of ${starts[*]} (goal: at most 600)"
# The fifth run turns for 10 s.
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
c0=$(cpu); w0=$(now_ms)
watched="$(/usr/bin/python3 "$watch" --box "${globe_box[@]}" --seconds 10)"
c1=$(cpu); w1=$(now_ms)
peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
close_window "$pid"
wait "$pid" || true
line="$(tr -d '\r' < "$d/log.txt" | grep "closing:" | tail -1)"
frames=$(sed -E 's/.*closing: ([0-9]+) frames shown in ([0-9.]+) seconds.*/\1 \2/' <<< "$line")
# The frame benchmark of the same build tree, on the program's data files, in the same run.
# The benchmarks are built by name (not with the rest of a build), here when the tree defines them.
cmake --build "$(dirname "$apps")" --target bench_tn_earth bench_tn_earth_show >/dev/null 2>&1 || true
bench="$(dirname "$apps")/bench/bench_tn_earth"
frame_ms=""
if [ -x "$bench" ]; then
  frame_ms="$(KX_DATA_DIR="$apps" QT_QPA_PLATFORM=offscreen "$bench" \
    --benchmark_filter='^BM_Earth(Frame|FrameCold|Show)/1920/1080/0/' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"/ {n = $1; gsub(/"/, "", n); sub(/\/.*/, "", n); printf "%s=%s ", n, $3}')"
fi
# The window alone, the same way: the globe page's window showing one frame on every tick as the
# globe control does, drawing none (bench_tn_earth_show of the same tree). What it takes is what
# showing 64 frames a second there costs, whatever draws them.
show="$(dirname "$apps")/bench/bench_tn_earth_show"
floor=""
if [ -x "$show" ]; then
  KX_DATA_DIR="$apps" "$show" --seconds=14 > "$HOME/show.txt" 2>&1 &
  spid=$!
  sleep 3
  f0=$(awk '{print $14 + $15}' "/proc/$spid/stat"); v0=$(now_ms)
  sleep 10
  f1=$(awk '{print $14 + $15}' "/proc/$spid/stat"); v1=$(now_ms)
  wait "$spid" || true
  floor=$(awk -v c=$((f1 - f0)) -v w=$((v1 - v0)) -v t="$ticks" 'BEGIN { printf "%.2f", 100 * c / t / (w / 1000) }')
  floor_fps=$(sed -n 's/^fps=//p' "$HOME/show.txt")
fi
awk -v f="$frames" -v c0="$c0" -v c1="$c1" -v w0="$w0" -v w1="$w1" -v t="$ticks" -v peak="$peak" -v b="$frame_ms" -v floor="$floor" -v ffps="${floor_fps:-}" 'BEGIN {
  split(f, a, " ");
  printf "frames shown per second: %.1f (%d in %s s from the first page to the close; goal: 64)\n", a[1] / a[2], a[1], a[2];
  cpu = 100 * (c1 - c0) / t / ((w1 - w0) / 1000);
  printf "CPU while turning: %.1f %% of one core (goal: at most 15)\n", cpu;
  n = split(b, parts, " ");
  for (i = 1; i <= n; i++) { split(parts[i], kv, "="); ms[kv[1]] = kv[2] }
  if ("BM_EarthFrameCold" in ms) {
    bound = 64 * ms["BM_EarthFrameCold"] / 10;
    printf "64 x the frame as the tick draws it (BM_EarthFrameCold/1920/1080/0 %.3f ms, warm BM_EarthFrame %.3f ms): %.1f %% of one core; the program takes %.2f times that (goal: at most 1.3)\n", ms["BM_EarthFrameCold"], ms["BM_EarthFrame"], bound, cpu / bound;
    # The tick also copies the frame into the store of the window: what is left beyond both is
    # the event loop, the paint and the share of the display.
    if ("BM_EarthShow" in ms) {
      tick = 64 * (ms["BM_EarthFrameCold"] + ms["BM_EarthShow"]) / 10;
      printf "with the copy into the window (BM_EarthShow %.3f ms): %.1f %% of one core; the program takes %.2f times that\n", ms["BM_EarthShow"], tick, cpu / tick;
    }
    # What the program takes beyond the window alone is its drawing of the frames; had each cost
    # no more than a warm one, the program would take (floor + 64 x warm) / (64 x cold) times them.
    if (floor != "") {
      printf "the window alone, showing the same frame 64 times a second and drawing none (bench_tn_earth_show, %s frames a second): %.1f %% of one core; the program beyond it: %.1f %%, %.2f ms a frame\n", ffps, floor, cpu - floor, (cpu - floor) * 10 / 64;
      if ("BM_EarthFrame" in ms)
        printf "with each frame drawn as fast as the warm one, the program would take %.2f times the frames\n", (floor + 64 * ms["BM_EarthFrame"] / 10) / bound;
    }
  } else {
    printf "64 x the frame benchmark: no bench_tn_earth beside the program folder\n";
  }
  printf "peak memory: %.0f MB (goal: no higher than before)\n", peak / 1024;
}'
awk -F= '/^fps=/ {f = $2} /^longest_gap_ms=/ {g = $2} END {
  printf "on the screen over the 10 s: %s frames per second; longest gap between frames after the first: %s ms (goal: under 50)\n", f, g }' <<< "$watched"

# The wall clock: each start ends by a key once its first frame is on the screen.
[ -x "$apps/Meridane_Saver" ] || { echo "perf: no program $apps/Meridane_Saver" >&2; exit 1; }
saver_starts=()
for i in 1 2 3 4 5; do
  seconds=0.1
  [ "$i" -eq 5 ] && seconds=10
  watched="$(/usr/bin/python3 "$watch" --box "${globe_box[@]}" --seconds "$seconds" -- "$apps/Meridane_Saver" wall)" ||
    { echo "perf: the wall clock showed no frame" >&2; exit 1; }
  saver_starts+=("$(sed -n 's/^first_frame_ms=//p' <<< "$watched")")
  spid="$(sed -n 's/^pid=//p' <<< "$watched")"
  xdotool key space
  ends "$spid" || { kill "$spid"; echo "perf: the wall clock did not end on a key" >&2; exit 1; }
done
median=$(median "${saver_starts[@]}")
echo "wall clock start to first frame: median ${median} ms of ${saver_starts[*]}"
awk -F= '/^fps=/ {f = $2} /^frames=/ {n = $2} /^longest_gap_ms=/ {g = $2} END {
  printf "wall clock frames per second: %s (%d in 10 s); longest gap %s ms\n", f, n, g }' <<< "$watched"
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
