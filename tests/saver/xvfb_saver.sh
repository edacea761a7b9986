#!/usr/bin/env bash
# The wall clock as a person sees it, on a virtual 1920 x 1080 display: a shot of the full-screen
# globe, the input that ends it, a second start while one runs, and the user's files left alone.
#   tests/saver/xvfb_saver.sh [PROGRAM] [DATA]
# PROGRAM defaults to build/release/apps/Meridane_Saver, DATA (the folder of the frame files) to
# the program's folder. Runs itself under xvfb-run when no display is set. The shot goes to
# build/shots/saver-wall.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="$(realpath "${1:-$root/build/release/apps/Meridane_Saver}")"
data="$(realpath "${2:-$(dirname "$program")}")"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$program" "$data"
fi
export QT_QPA_PLATFORM=xcb
home="$(mktemp -d /tmp/kxsaver-XXXXXX)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
d="$home/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$d" "$root/build/shots"
printf '[settings]\nbase directory=%s/\nscreensaver monitor=\n[location 1]\nname=Oslo\n' "$data" > "$d/locations.txt"
printf 'main program line 1\nmain program line 2\n' > "$d/log.txt"
before="$(sha256sum "$d/locations.txt" "$d/log.txt")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pid=""
start() {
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
xdotool mousemove 600 500; sleep 0.3; xdotool mousemove 610 500; sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "a move of 10 pixels ended the saver"
xdotool mousemove 621 500
ended || { fail "a move of 11 pixels did not end the saver"; stop; }

start
xdotool key space
ended || { fail "a key did not end the saver"; stop; }

start
xdotool mousemove 900 500 click 1
ended || { fail "a click did not end the saver"; stop; }

[ "$(sha256sum "$d/locations.txt" "$d/log.txt")" = "$before" ] || fail "the saver changed the user's files"
if [ "$failures" -eq 0 ]; then echo "saver under Xvfb: all checks passed; shot in build/shots/saver-wall.png"; fi
exit "$failures"
