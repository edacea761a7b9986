#!/usr/bin/env bash
# The wall clock as a person sees it, on a virtual 1920 x 1080 display, while the main program runs
# beside it: a shot of the full-screen globe, the input that ends it, a second start while one runs,
# the settings page's launch while one runs (the running one ends, exactly one new one starts), and
# the user's files left alone (D's locations.txt keeps its bytes, the running main program's
# log.txt its lines).
#   tests/saver/xvfb_saver.sh [PROGRAM] [DATA]
# PROGRAM defaults to build/release/apps/Meridane_Saver, DATA (the folder of the frame files) to
# the program's folder. The main program is Vantorel beside PROGRAM, the launch is made by the
# saver's test program of the same build (tests/saver_tests --launch-wall). Runs itself under
# xvfb-run when no display is set. The shot goes to build/shots/saver-wall.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="$(realpath "${1:-$root/build/release/apps/Meridane_Saver}")"
data="$(realpath "${2:-$(dirname "$program")}")"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$program" "$data"
fi
. "$root/tools/xdisplay.sh"
wait_for_display || { echo "saver under Xvfb: the virtual display $DISPLAY does not answer" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
home="$(mktemp -d /tmp/kxsaver-XXXXXX)"
# Whatever ends the run, no program it started stays behind, nor its home.
trap 'kill $(jobs -p) 2>/dev/null || true; wait; rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
d="$home/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$d" "$root/build/shots"
printf '[settings]\nbase directory=%s/\nscreensaver monitor=\n[location 1]\nname=Oslo\n' "$data" > "$d/locations.txt"
before="$(sha256sum "$d/locations.txt")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The wall clocks this run started: "$program wall" with this run's home. Other runs on the machine
# may have the same program running at the same time.
our_savers() {
  local p
  for p in $(pgrep -x -f "$program wall" || true); do
    if tr '\0' '\n' 2>/dev/null < "/proc/$p/environ" | grep -qxF "HOME=$home"; then echo "$p"; fi
  done
}

# The main program runs with its log in D; its lines so far must stay.
main_program="$(dirname "$program")/Vantorel"
main_pid=""
main_log=""
if [ -x "$main_program" ]; then
  "$main_program" > /dev/null 2>&1 &
  main_pid=$!
  for _ in $(seq 100); do
    grep -q "first frame shown" "$d/log.txt" 2>/dev/null && break
    sleep 0.1
  done
  main_log="$(cat "$d/log.txt" 2>/dev/null || true)"
  grep -q "first frame shown" <<< "$main_log" || fail "the main program showed no frame"
else
  fail "no main program beside the saver: $main_program"
fi

pid=""
# The pointer rests at (600, 500) when the wall clock starts: a move of more than 10 pixels from
# there ends it.
start() {
  xdotool mousemove 600 500
  "$program" wall &
  pid=$!
  for _ in $(seq 100); do
    xdotool search --class Meridane_Saver >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 2 # the first frames
}
# Whether the saver ended within a second.
ended() {
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
    sleep 0.1
  done
  return 1
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

start
import -window root "$root/build/shots/saver-wall.png"
mean="$(convert "$root/build/shots/saver-wall.png" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' || fail "the shot is black (mean $mean)"
# A second start while one runs ends at once.
timeout 5 "$program" wall || fail "a second saver did not end at once"
kill -0 "$pid" 2>/dev/null || fail "the second start ended the first"
xdotool mousemove 610 500; sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "a move of 10 pixels ended the saver"
xdotool mousemove 611 500
ended || { fail "a move of 11 pixels did not end the saver"; stop; }

start
xdotool key space
ended || { fail "a key did not end the saver"; stop; }

start
xdotool click 1
ended || { fail "a click did not end the saver"; stop; }

# The settings page's launch while a saver runs: that one ends, exactly one new one starts.
tests_program="$(dirname "$(dirname "$program")")/tests/saver_tests"
if [ -x "$tests_program" ]; then
  start
  old_pid=$pid
  "$tests_program" --launch-wall "$(dirname "$program")" || fail "the launch reported a failure"
  for _ in $(seq 50); do kill -0 "$old_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$old_pid" 2>/dev/null; then fail "the launch did not end the running saver"; stop; fi
  wait "$old_pid" 2>/dev/null || true
  sleep 2 # the new saver's window
  new_pids="$(our_savers)"
  windows="$(xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null | wc -l)"
  [ "$(wc -w <<< "$new_pids")" -eq 1 ] && [ "$windows" -eq 1 ] ||
    fail "the launch left $(wc -w <<< "$new_pids") savers and $windows windows, not one"
  echo "launch while one runs: the running saver ended; new savers $(wc -w <<< "$new_pids"), windows $windows"
  xdotool click 1
  for _ in $(seq 20); do [ -n "$(our_savers)" ] || break; sleep 0.1; done
  for p in $(our_savers); do fail "the launched saver did not end on a click"; kill "$p"; done
else
  fail "no saver test program for the launch: $tests_program"
fi

[ "$(sha256sum "$d/locations.txt")" = "$before" ] || fail "the saver changed D's locations.txt"
[ -s "$d/saverlog.txt" ] || fail "the saver kept no log of its own in D"
if [ -n "$main_pid" ]; then
  kill -0 "$main_pid" 2>/dev/null || fail "the main program ended"
  now="$(cat "$d/log.txt" 2>/dev/null || true)"
  [ "${now:0:${#main_log}}" = "$main_log" ] || fail "the main program's log.txt lost its lines"
  kill "$main_pid" 2>/dev/null || true
  wait "$main_pid" 2>/dev/null || true
fi
if [ "$failures" -eq 0 ]; then echo "saver under Xvfb: all checks passed; shot in build/shots/saver-wall.png"; fi
exit "$failures"
