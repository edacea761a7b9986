#!/usr/bin/env bash
# Kills the world clock (SIGKILL) at random moments of its first start and of its close, 20 times
# each, on a virtual display with a temporary home folder and a list of 3,000 locations, and checks
# what a person would find: locations.txt and locations.db are each the old file or a whole new
# one, never empty or cut short; the next start removes what a killed save left behind and shows
# the last saved locations (all of them, from the file the last close wrote). Then SIGTERM and
# SIGHUP, as at logout and shutdown, end it as a close does. Before all that, the wall clock and the
# first start each move the old shared data folder into the user's.
#   tools/killtest.sh [PROGRAM_DIR] [KILLS]   (default build/release/apps and 20; its data files must be there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
kills="${2:-20}"
if [ "${KX_KILL_INNER:-}" != 1 ]; then
  [ -x "$apps/Vantorel" ] || { echo "killtest: no program $apps/Vantorel" >&2; exit 1; }
  home="$(mktemp -d /tmp/kxkill-XXXXXX)"
  trap 'rm -rf "$home"' EXIT
  KX_KILL_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_DOCUMENTS_DIR= XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$apps" "$kills"
  exit $?
fi
. "$root/tools/xdisplay.sh"
wait_for_display || { echo "killtest: the virtual display $DISPLAY does not answer" >&2; exit 1; }
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
mkdir -p "$HOME/Documents"
d="$HOME/Documents/Corvath/Tarnwell/Globe"
count=3000
prog="$HOME/program"
mkdir -p "$prog"
for f in "$apps"/*; do
  case "$(basename "$f")" in locations.txt | Vantorel) ;; *) ln -s "$f" "$prog/" ;; esac
done
cp "$apps/Vantorel" "$prog/Vantorel"
/usr/bin/python3 - "$prog/locations.txt" "$count" <<'PY'
import random, sys
random.seed(3)
out = ["[settings]", "show clock=yes", ""]
for i in range(1, int(sys.argv[2]) + 1):
    out += ["[location %d]" % i, "name=Place %d" % i, "windows name=GMT Standard Time",
            "lat=%.6f" % random.uniform(-80, 80), "long=%.6f" % random.uniform(-180, 180), ""]
open(sys.argv[1], "w", newline="\r\n").write("\n".join(out))
PY

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now_ms() { date +%s%3N; }
# A random whole number of milliseconds below the bound.
random_ms() { echo $((RANDOM * 32768 + RANDOM)) | awk -v b="$1" '{ print $1 % (b > 0 ? b : 1) }'; }
sleep_ms() { sleep "$(awk -v m="$1" 'BEGIN { printf "%.3f", m / 1000 }')"; }

# Starts the program; with "wait", until its first frame (sets start_ms).
start() { # [wait]
  rm -f "$d/log.txt"
  local t0
  t0=$(now_ms)
  "$prog/Vantorel" > /dev/null 2>&1 &
  pid=$!
  [ "${1:-}" = wait ] || return 0
  for _ in $(seq 1 3000); do
    grep -q "first frame shown" "$d/log.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  grep -q "first frame shown" "$d/log.txt" 2>/dev/null || { fail "no first frame"; kill -9 "$pid"; exit 1; }
  start_ms=$(($(now_ms) - t0))
}
click_close() {
  local wid
  wid="$(xdotool search --onlyvisible --class Vantorel | head -1)"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH - 8)) 8 click 1
}
# Closes by the caption's button and waits for the end (sets close_ms).
close() {
  local t0
  t0=$(now_ms)
  click_close
  for _ in $(seq 1 3000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$pid" 2>/dev/null && { fail "no end after the close"; kill -9 "$pid"; }
  wait "$pid" || fail "the program ended with an error"
  close_ms=$(($(now_ms) - t0))
}
kill_now() { kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

# What the files hold: "<text state> <text last used> <db state> <db last used> <text save number>
# <db save number>", a state being missing, or the number of locations, or "bad:<why>".
inspect() {
  /usr/bin/python3 - "$d" "$prog/locations.txt" <<'PY'
import os, sqlite3, sys
d, shipped = sys.argv[1], sys.argv[2]
def text():
    f = os.path.join(d, "locations.txt")
    if not os.path.exists(f): return "missing", "-", "-1"
    data = open(f, "rb").read()
    if not data: return "bad:empty", "-", "-1"
    lines = data.decode("utf-8").replace("\r", "").split("\n")
    if not lines[0].startswith("["): return "bad:not-ini", "-", "-1"
    sections, current = {}, None
    for l in lines:
        if l.startswith("["): current = sections.setdefault(l.strip("[]"), [])
        elif "=" in l and current is not None: current.append(l)
    n = sum(1 for s in sections if s.startswith("location "))
    # Whole: the last location has all its keys (name, zone, latitude, longitude).
    if n and len(sections.get("location %d" % n, [])) < 4: return "bad:cut-short", "-", "-1"
    used = [l.split("=", 1)[1] for l in sections.get("settings", []) if l.startswith("last used=")]
    number = [l.split("=", 1)[1] for l in sections.get("settings", []) if l.startswith("save count=")]
    return str(n), used[0].replace(" ", "_") if used else "none", number[0] if number else "-1"
def db():
    f = os.path.join(d, "locations.db")
    if not os.path.exists(f): return "missing", "-", "-1"
    try:
        c = sqlite3.connect("file:%s?mode=ro" % f, uri=True)
        if c.execute("pragma integrity_check").fetchone()[0] != "ok": return "bad:integrity", "-", "-1"
        names = [r[0] for r in c.execute("select name from sqlite_master where type='table'")]
        if "settings" not in names: return "bad:no-settings", "-", "-1"
        used = c.execute("select value from settings where key='last used'").fetchone()
        number = c.execute("select value from settings where key='save count'").fetchone()
        return (str(sum(1 for n in names if n.startswith("location "))), used[0].replace(" ", "_") if used else "none",
                number[0] if number else "-1")
    except sqlite3.DatabaseError as e:
        return "bad:" + str(e).replace(" ", "-"), "-", "-1"
t, tu, tn = text()
b, bu, bn = db()
print(t, tu, b, bu, tn, bn)
PY
}
# The temporaries beside the settings files (none when a kill came before the folder was made).
temporaries() { { find "$d" -maxdepth 1 -name '.locations.*.tmp' 2>/dev/null || true; } | wc -l; }
# The start that follows a kill: what it read and that it removed the leftovers.
check_next_start() { # what, expected source ("" for either)
  local leftovers source
  leftovers=$(temporaries)
  start wait
  grep -q "settings from .*: $count locations" "$d/log.txt" ||
    fail "$1: the next start did not show the $count locations ($(grep "settings from" "$d/log.txt" || echo no settings line))"
  source="$(sed -n 's/.*settings from \(.*\): .* locations.*/\1/p' "$d/log.txt")"
  [ -z "$2" ] || [ "$source" = "$2" ] || fail "$1: the next start read $source, not $2"
  [ "$(temporaries)" -eq 0 ] || fail "$1: $leftovers temporaries left, $(temporaries) after the next start"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The one-off move of the old shared folder, which the wall clock and the world clock both make at
# their start: the file in D, the old folder and its empty parent gone.
old="$HOME/.local/share/Tarnwell/globe"
put_old() { mkdir -p "$old" && printf %s "$1" > "$old/$1.txt"; }
check_move() {
  if [ "$(cat "$d/$1.txt" 2>/dev/null)" = "$1" ] && [ ! -e "$old" ] && [ ! -e "$(dirname "$old")" ]; then
    echo "$1 moved the old shared folder"
  else
    fail "$1 did not move the old shared folder"
  fi
}
rm -rf "$d"
put_old Meridane_Saver
"$prog/Meridane_Saver" /p > /dev/null 2>&1 || fail "the wall clock's preview start ended with an error"
check_move Meridane_Saver
# A clean first start and close, for the times to aim the kills at.
rm -rf "$d"
put_old Vantorel
start wait
check_move Vantorel
first_ms=$start_ms
close
# A later close keeps the database's tables: quicker than the first, which makes them. An empty
# "Tarnwell" left in the common data folder without the old folder goes at that start too.
mkdir -p "$(dirname "$old")"
start wait
[ ! -e "$(dirname "$old")" ] || fail "Vantorel left an empty Tarnwell folder"
close
close_ms_clean=$close_ms
echo "clean first start ${first_ms} ms to the first frame; a later close ${close_ms_clean} ms"

# Kills during the first start: no file of the user's, or the shipped list whole.
for i in $(seq 1 "$kills"); do
  rm -rf "$d"
  delay=$(random_ms "$first_ms")
  start
  sleep_ms "$delay"
  kill_now
  read -r t tu b bu _ _ <<< "$(inspect)"
  case "$t" in missing | "$count") ;; *) fail "first start killed at $delay ms: locations.txt $t" ;; esac
  [ "$t" = missing ] || cmp -s "$d/locations.txt" "$prog/locations.txt" || fail "first start killed at $delay ms: locations.txt is not the shipped one"
  case "$b" in missing | "$count") ;; *) fail "first start killed at $delay ms: locations.db $b" ;; esac
  check_next_start "first start killed at $delay ms" ""
  close
  echo "first start killed at ${delay} ms: locations.txt $t, locations.db $b; the next start showed $count locations"
done

# Kills during the close: each file the old one or a whole new one; the next start reads the one
# saved last: the higher save number, the text file (written first) on a tie.
expected=""
for i in $(seq 1 "$kills"); do
  read -r _ old_tu _ old_bu _ _ <<< "$(inspect)"
  check_next_start "the start after close kill $((i - 1))" "$expected"
  sleep 1.1 # a new second: a new "last used"
  delay=$(random_ms $((close_ms_clean + 200)))
  click_close
  sleep_ms "$delay"
  kill_now
  read -r t tu b bu tn bn <<< "$(inspect)"
  [ "$t" = "$count" ] || fail "close killed at $delay ms: locations.txt $t"
  [ "$b" = "$count" ] || fail "close killed at $delay ms: locations.db $b"
  # A new file holds a later "last used" than the old one.
  [ "$tu" = "$old_tu" ] || [[ "$tu" > "$old_tu" ]] || fail "close killed at $delay ms: locations.txt last used $tu before $old_tu"
  [ "$bu" = "$old_bu" ] || [[ "$bu" > "$old_bu" ]] || fail "close killed at $delay ms: locations.db last used $bu before $old_bu"
  expected=locations.db
  [ "$tn" -ge "$bn" ] && expected=locations.txt
  echo "close killed at ${delay} ms: locations.txt $( [ "$tu" = "$old_tu" ] && echo old || echo new ), locations.db $( [ "$bu" = "$old_bu" ] && echo old || echo new ); the next start reads $expected"
done
check_next_start "the start after close kill $kills" "$expected"
close

# Logout and shutdown: SIGTERM and SIGHUP end the program as a close does, the settings saved.
for signal in TERM HUP; do
  read -r _ old_tu _ old_bu _ _ <<< "$(inspect)"
  start wait
  sleep 1.1
  kill -"$signal" "$pid"
  for _ in $(seq 1 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$pid" 2>/dev/null; then fail "SIG$signal did not end the program"; kill_now; continue; fi
  wait "$pid" || fail "SIG$signal: the program ended with an error"
  read -r t tu b bu _ _ <<< "$(inspect)"
  grep -q "settings saved: $count locations" "$d/log.txt" && [[ "$tu" > "$old_tu" ]] && [[ "$bu" > "$old_bu" ]] &&
    echo "SIG$signal ends it as a close does: both files saved" || fail "SIG$signal did not save the settings"
done
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$failures" -eq 0 ] && echo "killtest: all checks passed ($kills kills during the first start, $kills during the close)"
exit "$failures"
