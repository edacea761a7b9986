#!/usr/bin/env bash
# Measures the world clock with a large user list under a virtual display of 1920 x 1080 and a
# temporary home folder: 10,000 locations from launch to the first frame shown (its log line) and
# from the caption's close button to the program's end, at the first start (the shipped
# locations.txt, no database yet), at a later start (the database the first close wrote) and at
# one after a location was added to the text file; then one location named with 50 MB of text
# (start, close, peak memory). After each close the files must hold every location. The machine's
# load is printed with the figures; the goal for each start and close is under 3 s. Fails only
# when a file loses a location.
#   tools/measure_locations.sh [PROGRAM_DIR] [PART...]   (default build/release/apps, its data files
#   there; the parts 10000, 50MB and 100000, all by default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
shift || true
parts=("$@")
part() { [ ${#parts[@]} -eq 0 ] || [[ " ${parts[*]} " == *" $1 "* ]]; }
if [ "${KX_MEASURE_INNER:-}" != 1 ]; then
  [ -x "$apps/Vantorel" ] || { echo "measure: no program $apps/Vantorel" >&2; exit 1; }
  home="$(mktemp -d /tmp/kxmeasure-XXXXXX)"
  trap 'rm -rf "$home"' EXIT
  KX_MEASURE_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$apps" "$@"
  exit $?
fi
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
mkdir -p "$HOME/Documents"
d="$HOME/Documents/Corvath/Tarnwell/Globe"
# A program folder of its own: the program and the data files, with a shipped locations.txt of
# 10,000 locations.
prog="$HOME/program"
mkdir -p "$prog"
for f in "$apps"/*; do
  case "$(basename "$f")" in locations.txt) ;; *) ln -s "$f" "$prog/" ;; esac
done
rm -f "$prog/Vantorel"
cp "$apps/Vantorel" "$prog/Vantorel"
make_list() { # count file
/usr/bin/python3 - "$2" "$1" <<'PY'
import random, sys
random.seed(7)
zones = ["GMT Standard Time", "Eastern Standard Time", "Tokyo Standard Time", "India Standard Time",
         "AUS Eastern Standard Time", "Romance Standard Time"]
out = ["[settings]", "show clock=yes", ""]
for i in range(1, int(sys.argv[2]) + 1):
    out += ["[location %d]" % i, "name=Place %d" % i, "windows name=" + random.choice(zones),
            "lat=%.6f" % random.uniform(-80, 80), "long=%.6f" % random.uniform(-180, 180),
            "hjustify=centre", "vjustify=centre", ""]
open(sys.argv[1], "w", newline="\r\n").write("\n".join(out))
PY
}
make_list 10000 "$prog/locations.txt"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
now_ms() { date +%s%3N; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Starts the program, waits for its first frame; sets pid and start_ms.
start() {
  rm -f "$d/log.txt"
  local t0 t1=""
  t0=$(now_ms)
  "$prog/Vantorel" > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 12000); do
    if grep -q "first frame shown" "$d/log.txt" 2>/dev/null; then t1=$(now_ms); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$t1" ] || { fail "no first frame"; kill "$pid" 2>/dev/null; exit 1; }
  start_ms=$((t1 - t0))
}
# The caption's close button; sets close_ms (click to the program's end) and peak_mb.
close() {
  local wid t0 t1=""
  wid="$(xdotool search --onlyvisible --class Vantorel | head -1)"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  peak_mb=$(awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status")
  t0=$(now_ms)
  xdotool mousemove --window "$wid" $((WIDTH - 8)) 8 click 1
  for _ in $(seq 1 12000); do
    kill -0 "$pid" 2>/dev/null || { t1=$(now_ms); break; }
    sleep 0.01
  done
  [ -n "$t1" ] || { fail "no end after the close"; kill "$pid"; exit 1; }
  wait "$pid" || fail "the program ended with an error"
  close_ms=$((t1 - t0))
}
# How many locations the text file and the database hold.
held() {
  /usr/bin/python3 - "$d/locations.txt" "$d/locations.db" <<'PY'
import os, sqlite3, sys
text = sum(1 for line in open(sys.argv[1], encoding="utf-8") if line.startswith("[location "))
tables = 0
if os.path.exists(sys.argv[2]):
    db = sqlite3.connect(sys.argv[2])
    tables = sum(1 for (n,) in db.execute("select name from sqlite_master where type='table'") if n.startswith("location "))
print(text, tables)
PY
}
report() { # what, expected locations
  local counts
  counts="$(held)"
  printf '%-44s start %6d ms   close %6d ms   peak %5d MB   files hold %s locations\n' "$1" "$start_ms" "$close_ms" "$peak_mb" "${counts/ / and }"
  [ "$counts" = "$2 $2" ] || fail "$1: the files hold $counts locations, not $2"
  [ "$start_ms" -lt 3000 ] || echo "     start over the goal of 3 s"
  [ "$close_ms" -lt 3000 ] || echo "     close over the goal of 3 s"
}

if part 10000; then
start; close; report "10,000 locations, first start" 10000
start; close; report "10,000 locations, from the database" 10000
# A location added by hand: the text file is saved after the database and wins.
printf '\r\n[location 10001]\r\nname=Added\r\n' >> "$d/locations.txt"
sed -i 's/^last used=\(.*\)\r$/last used=9999-12-31 23:59:59\r/' "$d/locations.txt"
start; close; report "10,000 locations, one added to the text" 10001
fi

if part 50MB; then
# One name of 50 MB among a few locations.
rm -f "$d/locations.db"
/usr/bin/python3 - "$d/locations.txt" <<'PY'
import sys
name = ("Llanfair" * 6553600)[:50 * 1024 * 1024]
out = ["[settings]", "show clock=yes", "", "[location 1]", "name=" + name,
       "windows name=GMT Standard Time", "lat=51.5", "long=-0.1", ""]
for i, city in enumerate(["Oslo", "Lima", "Perth"], start=2):
    out += ["[location %d]" % i, "name=" + city, "windows name=GMT Standard Time", "lat=10", "long=%d" % (i * 40), ""]
open(sys.argv[1], "w", newline="\r\n").write("\n".join(out))
PY
start; close; report "a 50 MB name, from the text file" 4
saved="$(/usr/bin/python3 -c "
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(len(db.execute('select value from \`location 1\` where key=\"name\"').fetchone()[0]))" "$d/locations.db")"
[ "$saved" = $((50 * 1024 * 1024)) ] || fail "the 50 MB name was not kept whole in the database ($saved characters)"
start; close; report "a 50 MB name, from the database" 4
[ "$peak_mb" -lt 1000 ] || echo "     a 50 MB name took $peak_mb MB"
fi

if part 100000; then
# 100,000 locations, the shipped list at a first start: the start to the first frame, the Settings
# tab's click to its page made, the close's click to the end, and the longest the window took to
# answer (tools/input_watch.py pings it every 50 ms from its first showing until the close is
# clicked); then a start whose close is clicked the moment the window shows, while the Globe page
# is being made. The database of 100,000 tables is not made (it would take the database hours):
# the close says so, and the text file holds every location.
rm -f "$d"/locations.*
make_list 100000 "$prog/locations.txt"
big_start() { # sets pid, wid, start_ms, watch (the watcher's pid)
  rm -f "$d/log.txt" "$HOME/watched"
  local t0 t1="" w
  t0=$(now_ms)
  "$prog/Vantorel" > /dev/null 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 1 12000); do
    if [ -z "$wid" ]; then
      w="$(xdotool search --onlyvisible --class Vantorel 2>/dev/null | head -1 || true)"
      if [ -n "$w" ]; then
        wid=$w
        "$root/tools/input_watch.py" "$wid" --until-file "$HOME/watched" --out "$HOME/waits.txt" > "$HOME/watch.txt" &
        watch=$!
      fi
    fi
    if grep -q "first frame shown" "$d/log.txt" 2>/dev/null; then t1=$(now_ms); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$t1" ] || { fail "no first frame"; kill "$pid" 2>/dev/null; exit 1; }
  start_ms=$((t1 - t0))
}
# The Settings tab, found by its colour at the top left of the window.
settings_tab() {
  import -window root "$HOME/tabs.png"
  /usr/bin/python3 - "$HOME/tabs.png" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
pts = [(x, y) for y in range(0, 30) for x in range(0, a.size[0] // 2)
       if all(abs(a.getpixel((x, y))[i] - (60, 80, 128)[i]) <= 6 for i in range(3))]
xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
print((min(xs) + max(xs)) // 2 if xs else -1, (min(ys) + max(ys)) // 2 if ys else -1)
PY
}
big_start
sleep 2
read -r sx sy <<< "$(settings_tab)"
[ "$sx" -ge 0 ] || fail "the Settings tab was not found"
t0=$(now_ms); t1=""
xdotool mousemove "$sx" "$sy" click 1
for _ in $(seq 1 12000); do
  if grep -q "settings page made" "$d/log.txt" 2>/dev/null; then t1=$(now_ms); break; fi
  sleep 0.01
done
[ -n "$t1" ] && page_ms=$((t1 - t0)) || { fail "no settings page"; page_ms=-1; }
sleep 2
# Back to the Globe tab (the first one, left of the Settings tab), then the close.
xdotool mousemove $((sx / 3)) "$sy" click 1
sleep 3
touch "$HOME/watched"
wait "$watch" || true
close
counts="$(held)"
printf '%-44s start %6d ms   page %6d ms   close %6d ms   peak %5d MB   %s   files hold %s locations\n' \
  "100,000 locations, first start" "$start_ms" "$page_ms" "$close_ms" "$peak_mb" \
  "answered within $(sed -n 's/longest_ms=//p' "$HOME/watch.txt") ms ($(sed -n 's/over_1s=//p' "$HOME/watch.txt") of $(sed -n 's/pings=//p' "$HOME/watch.txt") pings over 1 s)" \
  "${counts/ / and }"
[ "${counts%% *}" = 100000 ] || fail "the text file holds ${counts%% *} locations, not 100000"
grep -q "locations.db was left as it was: it would need" "$d/log.txt" || fail "the close did not say why locations.db was left"
# A close clicked the moment the window shows.
rm -f "$d/log.txt"
"$prog/Vantorel" > /dev/null 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 12000); do
  wid="$(xdotool search --onlyvisible --class Vantorel 2>/dev/null | head -1 || true)"
  [ -n "$wid" ] && break
  sleep 0.01
done
close
counts="$(held)"
printf '%-44s close %6d ms   files hold %s locations\n' "100,000 locations, closed at once" "$close_ms" "${counts/ / and }"
[ "${counts%% *}" = 100000 ] || fail "the text file holds ${counts%% *} locations, not 100000"
fi
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failures"
