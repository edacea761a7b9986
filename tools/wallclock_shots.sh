#!/usr/bin/env bash
# The wall clock's end as a person makes it, on a virtual display of 1920 x 1080 with a temporary
# home folder: it ends on one move of 300 pixels over the globe, on one over the clock panel
# beside it, and on 100 moves of 4 pixels; a move of 10 pixels from where the pointer was at its
# start does not end it. Eight starts at one instant leave one window (five times). A base folder
# without frame files, with the saver's own folder none the better, shows the reason on the disc
# (a shot checked). Shots go to build/shots/wallclock-*.png.
#   tools/wallclock_shots.sh [PROGRAM_DIR]   (default build/release/apps; its data files must be there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
shots="$root/build/shots"
mkdir -p "$shots"
if [ "${KX_WALL_INNER:-}" != 1 ]; then
  [ -x "$apps/Meridane_Saver" ] || { echo "wallclock: no program $apps/Meridane_Saver" >&2; exit 1; }
  home="$(mktemp -d /tmp/kxwall-XXXXXX)"
  trap 'rm -rf "$home"' EXIT
  KX_WALL_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_DOCUMENTS_DIR= XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$apps"
  exit $?
fi
. "$root/tools/xdisplay.sh"
wait_for_display || { echo "wallclock: the virtual display $DISPLAY does not answer" >&2; exit 1; }
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
d="$HOME/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$d"
settings() { # base folder
  printf '[settings]\nbase directory=%s/\nshow clock=yes\nscreensaver monitor=\n[location 1]\nname=Oslo\nlat=59.9\nlong=10.7\n' "$1" > "$d/locations.txt"
}
settings "$apps"
program="$apps/Meridane_Saver"
# The virtual display moves its pointer only while a window is shown: a small one in the corner
# stays for the whole run, so that the pointer can be put where a start is to find it.
convert -size 4x4 xc:black "$HOME/dot.png"
display -geometry +0+0 "$HOME/dot.png" &
sleep 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

windows() { xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null | wc -l; }
# Puts the pointer at x y, starts the wall clock and waits for its window and first frames.
start() { # x y [program]
  xdotool mousemove "$1" "$2"
  "${3:-$program}" wall > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ "$(windows)" -ge 1 ] && break; sleep 0.1; done
  sleep 2
}
# Whether the wall clock ended within a second.
ended() {
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.05
  done
  return 1
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
running() { kill -0 "$pid" 2>/dev/null; }

# The globe fills the left 70 % (1344 pixels); the clock panel stands right of it, 1401..1746
# across and 324..756 down.
start 600 500
running || fail "the wall clock did not start"
import -window root "$shots/wallclock-start.png"
xdotool mousemove 610 510; sleep 0.5
running && ok "a move of 10 pixels leaves it" || fail "a move of 10 pixels ended the wall clock"
xdotool mousemove 900 500
ended && ok "one move of 300 pixels over the globe ends it" || { fail "one move of 300 pixels over the globe did not end it"; stop; }

start 1570 400
/usr/bin/python3 - "$shots/wallclock-start.png" <<'PY' || fail "the clock panel is not where the moves go"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
# The panel's face: not the black page around it.
lit = sum(1 for y in range(340, 740, 10) for x in range(1410, 1740, 10) if sum(a.getpixel((x, y))) > 60)
sys.exit(0 if lit > 100 else 1)
PY
xdotool mousemove 1570 700
ended && ok "one move of 300 pixels over the clock panel ends it" || { fail "one move of 300 pixels over the clock panel did not end it"; stop; }

start 600 500
for _ in $(seq 100); do
  running || break
  xdotool mousemove_relative -- 4 0
  sleep 0.02
done
ended && ok "moves of 4 pixels end it once they add up" || { fail "100 moves of 4 pixels did not end it"; stop; }

# Starts at one instant: one window, every other start ended.
for round in 1 2 3 4 5; do
  xdotool mousemove 600 500
  pids=()
  for _ in 1 2 3 4 5 6 7 8; do "$program" wall > /dev/null 2>&1 & pids+=($!); done
  sleep 4
  alive=0
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
  w="$(windows)"
  [ "$alive" -eq 1 ] && [ "$w" -eq 1 ] || fail "round $round: eight starts left $alive programs and $w windows"
  xdotool key space
  sleep 1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
done
ok "eight starts at one instant leave one window (5 rounds)"

# No frame file anywhere: the disc says why.
noframes="$HOME/noframes"
mkdir -p "$noframes"
cp "$program" "$noframes/Meridane_Saver"
settings "$HOME/gone"
start 600 500 "$noframes/Meridane_Saver"
import -window root "$shots/wallclock-noframes.png"
stop
/usr/bin/python3 - "$shots/wallclock-noframes.png" <<'PY' && ok "a missing frame file is said on the disc" || fail "the disc does not say the frame file is missing"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
W, H = a.size
cx, cy = int(W * 0.7) // 2, H // 2
grey = sum(1 for y in range(cy - 300, cy + 300, 4) for x in range(cx - 300, cx + 300, 4)
           if a.getpixel((x, y)) == (64, 64, 64))
white = sum(1 for y in range(cy - 100, cy + 100) for x in range(cx - 300, cx + 300) if min(a.getpixel((x, y))) > 180)
print("grey samples %d, letter pixels %d" % (grey, white))
sys.exit(0 if grey > 5000 and white > 200 else 1)
PY
grep -q "the frame file .*1920.bin is missing" "$d/saverlog.txt" || fail "the saver's log does not name the missing frame file"

[ "$failures" -eq 0 ] && echo "wallclock: all checks passed; shots in $shots"
exit "$failures"
