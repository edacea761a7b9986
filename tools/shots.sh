#!/usr/bin/env bash
# Starts the world clock under a virtual display (xvfb-run, 1920 x 1080) with a temporary home
# folder and checks it as a person would: two screenshots 1 s apart in build/shots/ (the white
# title, the selected "Globe" tab, the "Settings" tab, a black page corner, a lit globe centre, the
# disc turning between the shots), the data folder it made with the files of an old shared folder
# moved in, a second start while it runs (a second window of its own; an old file whose copy fails
# stays where it was), the tabs clicked (the "Settings" page, shot as vantorel-settings.png, pauses
# the globe, "Globe" brings it back), zooming by the keypad's plus and minus, the arrows and the mouse wheel (shots whose
# disc is larger or back to its size; the main keyboard's plus does nothing), then a close by the
# caption's close button and what that saved; a later start that takes its settings from the
# database and starts zoomed; and another user's first start whose old shared folder holds settings.
#   tools/shots.sh [PROGRAM_DIR]   (default build/release/apps; its data files must be there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
shots="$root/build/shots"
mkdir -p "$shots"
if [ "${KX_SHOTS_INNER:-}" != 1 ]; then
  [ -x "$apps/Vantorel" ] || { echo "shots: no program $apps/Vantorel" >&2; exit 1; }
  home="$(mktemp -d /tmp/kxshots-XXXXXX)"
  trap 'rm -rf "$home"' EXIT
  KX_SHOTS_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -e "$shots/xvfb.err" -s "-screen 0 1920x1080x24" "$0" "$apps"
  exit $?
fi
. "$root/tools/xdisplay.sh"
wait_for_display || { echo "shots: the virtual display $DISPLAY does not answer" >&2; exit 1; }
# A runtime folder of its own: the programs find each other's windows there, and those of another
# run on the same machine must not answer them.
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

fail() {
  echo "shots: $*" >&2
  [ -f "${d:-}/locations.txt" ] && grep -E "^(base directory|last used)=" "$d/locations.txt" >&2
  # What the virtual display said, should it have gone away.
  [ -s "$shots/xvfb.err" ] && tail -5 "$shots/xvfb.err" >&2
  exit 1
}
# Whatever ends the run, no program it started stays behind.
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
d="$HOME/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$HOME/Documents"
# An old shared folder, moved into the data folder at the first start: a text and a larger binary
# file, which must arrive whole.
old="$HOME/.local/share/Tarnwell/globe"
mkdir -p "$old"
echo "kept" > "$old/notes.txt"
head -c 3000000 /dev/urandom > "$old/pictures.bin"
moved_sum="$(sha256sum < "$old/pictures.bin")"

# Starts the program with its output in $shots/vantorel-NAME.out (extra environment first, as
# "HOME=..."), sets pid and wid to its process and its window (one not in the list of windows shown
# before), or fails with WHAT.
# A program that could not reach the display (which has answered before) is started once more.
start_program() { # name, what, [VAR=value...]
  local name=$1 what=$2 before attempt; shift 2
  before="$(xdotool search --onlyvisible --class Vantorel 2>/dev/null || true)"
  for attempt in 1 2; do
    env "$@" "$apps/Vantorel" > "$shots/vantorel-$name.out" 2>&1 &
    pid=$!
    wid=""
    for _ in $(seq 1 100); do
      wid="$(xdotool search --onlyvisible --class Vantorel 2>/dev/null | grep -vxF "${before:-none}" | head -1 || true)"
      [ -n "$wid" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && break
    grep -q "could not connect to display" "$shots/vantorel-$name.out" || break
    echo "shots: the program could not reach the display $what; started again" >&2
    cat "$shots/vantorel-$name.out" >&2
    wait_for_display || break
  done
  fail "no window $what"
}
# The caption's close button, the rightmost caption square: the program ends without an error.
close_by_button() { # window, process, what
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH - 8)) 8 click 1
  for _ in $(seq 1 50); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$2" 2>/dev/null && { kill "$2"; fail "the window did not close $3"; }
  wait "$2" || fail "the program ended with an error $3"
}

start_program first "at the first start"
sleep 4
import -window root "$shots/vantorel-1.png"
sleep 1
import -window root "$shots/vantorel-2.png"

/usr/bin/python3 - "$shots/vantorel-1.png" "$shots/vantorel-2.png" <<'PY' || fail "the screenshots are not as expected"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
W, H = a.size
cap = 30
def count(img, box, pred):
    n = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            n += pred(img.getpixel((x, y)))
    return n
near = lambda c, t, tol=6: all(abs(c[i] - t[i]) <= tol for i in range(3))
ok = True
def check(what, good):
    global ok
    print(("ok   " if good else "FAIL ") + what)
    ok = ok and good
# The title's thin letters are smoothed: bright grey to white pixels, no tint.
check("white title", count(a, (0, 0, 200, cap), lambda c: min(c) > 170 and max(c) - min(c) < 12) > 30)
check("Globe tab 120,140,164", count(a, (0, 0, W // 2, cap), lambda c: near(c, (120, 140, 164))) > 100)
check("Settings tab 60,80,128", count(a, (0, 0, W // 2, cap), lambda c: near(c, (60, 80, 128))) > 100)
check("black page corner", all(sum(a.getpixel((x, H - 1 - y))) < 30 for x in range(5) for y in range(5)))
gw = int(W * 0.7)
cx, cy = gw // 2, cap + (H - cap) // 2
# The centre may face the night: the disc is there (not the black page) and lit somewhere.
centre = [sum(a.getpixel((x, y))) for y in range(cy - 20, cy + 20) for x in range(cx - 20, cx + 20)]
check("globe drawn at the centre", sum(centre) / len(centre) > 20)
r = int(min(gw, H - cap) * 0.4)
lit = sum(1 for y in range(cy - r, cy + r, 8) for x in range(cx - r, cx + r, 8) if sum(a.getpixel((x, y))) > 200)
check("lit part of the disc (%d samples)" % lit, lit > 50)
box = (cx - 200, cy - 200, cx + 200, cy + 200)
changed = sum(1 for y in range(box[1], box[3], 4) for x in range(box[0], box[2], 4)
              if a.getpixel((x, y)) != b.getpixel((x, y)))
check("disc changed between the shots (%d samples)" % changed, changed > 100)
sys.exit(0 if ok else 1)
PY

[ -f "$d/locations.txt" ] || fail "no locations.txt in the data folder"
cmp -s "$d/locations.txt" "$apps/locations.txt" || fail "locations.txt is not the base folder's"
# The database is written by the close, not at the start.
[ ! -e "$d/locations.db" ] || fail "the first start wrote locations.db"
[ -f "$d/log.txt" ] || fail "no log.txt in the data folder"
[ "$(cat "$d/notes.txt" 2>/dev/null)" = kept ] || fail "the old folder's file was not moved"
[ "$(sha256sum < "$d/pictures.bin" 2>/dev/null)" = "$moved_sum" ] || fail "the old folder's binary file did not arrive whole"
[ ! -e "$old" ] && [ ! -e "$HOME/.local/share/Tarnwell" ] || fail "the old folders are still there"

# A second start while one runs: nothing stops it, so a second window of its own opens on the same
# data folder and shows the turning globe, and the first goes on. Its start moves an old shared
# folder again: a file whose copy fails (the data folder holds a folder of its name) is not deleted.
mkdir -p "$old" "$d/blocked.txt"
echo "not lost" > "$old/blocked.txt"
echo "again" > "$old/later.txt"
pid1=$pid wid1=$wid
start_program second "of its own at a second start"
pid2=$pid wid2=$wid pid=$pid1 wid=$wid1
sleep 3
import -window root "$shots/vantorel-second.png"
kill -0 "$pid" 2>/dev/null || fail "the second start ended the first"
kill -0 "$pid2" 2>/dev/null || fail "the second start ended by itself"
[ "$(cat "$d/later.txt" 2>/dev/null)" = again ] && [ ! -e "$old/later.txt" ] || fail "the second start did not move the old folder's file"
[ "$(cat "$old/blocked.txt" 2>/dev/null)" = "not lost" ] || fail "an old file whose copy failed was deleted"
[ -d "$old" ] || fail "the old folder went though it still holds a file"
# The second window is on top: its globe turns as the first's did.
cover() { /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
# The share of the page below the caption that is not black: the globe's disc, its labels and the
# clock panel.
for p in sys.argv[1:]:
    a = Image.open(p).convert("RGB")
    W, H = a.size
    s = [sum(a.getpixel((x, y))) > 6 for y in range(30, H, 8) for x in range(0, W, 8)]
    print("%.3f" % (sum(s) / len(s)))
PY
}
base="$(cover "$shots/vantorel-1.png")"
larger() { awk -v a="$base" -v b="$1" 'BEGIN { exit !(b > 1.6 * a && b > 0.6) }'; }
as_before() { awk -v a="$base" -v b="$1" 'BEGIN { exit !(b > 0.8 * a && b < 1.25 * a) }'; }
second="$(cover "$shots/vantorel-second.png")"
as_before "$second" ||
  fail "the second window does not show the globe (cover $second, first $base)"
close_by_button "$wid2" "$pid2" "at the second start"
kill -0 "$pid" 2>/dev/null || fail "closing the second window ended the first"
rmdir "$d/blocked.txt"

# Zooming, with the input focus on the window: the main keyboard's plus does nothing, the keypad's
# plus makes the disc larger than the window (the globe alone), its minus brings it back, and so do
# the mouse wheel's forward and backward turns over the globe.
# Takes the shot vantorel-NAME.png again until CHECK (larger or as_before) holds for its
# cover, for 12 s at most; sets c to the cover. A zoom changes the frame file and remakes the maps.
shot_until() { # name, check
  for _ in $(seq 1 24); do
    import -window root "$shots/vantorel-$1.png"
    c="$(cover "$shots/vantorel-$1.png")"
    "$2" "$c" && return 0
    sleep 0.5
  done
  return 1
}
# The xdotool input, then shots until CHECK holds, or fails with WHAT.
zoom_shot() { # name, check, seconds before the first shot, what, then the xdotool input
  local name=$1 check=$2 settle=$3 what=$4 t0 held=0; shift 4
  xdotool windowfocus "$wid"; sleep 0.2
  t0=$(date +%s%3N)
  xdotool "$@"
  sleep "$settle"
  shot_until "$name" "$check" || held=1
  echo "zoom $name: shot after $(( $(date +%s%3N) - t0 )) ms" >&2
  [ "$held" = 0 ] || fail "$what (cover $c, first $base)"
}
# Whether the log holds more lines of the globe's pause than before.
paused_more() { [ "$(grep -c "paused:" "$d/log.txt" || true)" -gt "$paused_before" ]; }
# The tabs, clicked as a person would: "Settings" shows its page and pauses the globe (a log line
# with the frames shown), "Globe" brings the turning globe back.
tab_at() { # colour r,g,b in the first shot: prints the x and y of the tab's middle
  /usr/bin/python3 - "$shots/vantorel-1.png" "$1" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
t = tuple(int(v) for v in sys.argv[2].split(","))
xs, ys = [], []
for y in range(0, 30):
    for x in range(0, a.size[0] // 2):
        if all(abs(a.getpixel((x, y))[i] - t[i]) <= 6 for i in range(3)):
            xs.append(x); ys.append(y)
print((min(xs) + max(xs)) // 2 if xs else -1, (min(ys) + max(ys)) // 2 if ys else -1)
PY
}
read -r gx gy <<< "$(tab_at 120,140,164)"
read -r sx sy <<< "$(tab_at 60,80,128)"
[ "$gx" -ge 0 ] && [ "$sx" -ge 0 ] || fail "the tabs were not found in the first shot"
paused_before="$(grep -c "paused:" "$d/log.txt" || true)"
xdotool mousemove "$sx" "$sy" click 1
# The page: its grey-blue colour over most of it, the white tree and list, the seed locations.
settings_page() { # shot: true when it shows the settings page
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
W, H = a.size
near = lambda c, t, tol=8: all(abs(c[i] - t[i]) <= tol for i in range(3))
samples = [a.getpixel((x, y)) for y in range(40, H, 8) for x in range(0, W, 8)]
page = sum(near(c, (138, 143, 149)) for c in samples) / len(samples)
white = sum(c == (255, 255, 255) for c in samples) / len(samples)
print("page colour %.3f, white %.3f" % (page, white), file=sys.stderr)
sys.exit(0 if page > 0.5 and white > 0.02 else 1)
PY
}
for _ in $(seq 1 24); do
  import -window root "$shots/vantorel-settings.png"
  settings_page "$shots/vantorel-settings.png" 2>/dev/null && break
  sleep 0.5
done
settings_page "$shots/vantorel-settings.png" || fail "the Settings page is not shown"
for _ in $(seq 1 20); do paused_more && break; sleep 0.1; done
paused_more || fail "choosing Settings did not pause the globe"
xdotool mousemove "$gx" "$gy" click 1
shot_until globe-again as_before || fail "choosing Globe did not bring the globe back (cover $c, first $base)"
import -window root "$shots/vantorel-globe-again2.png"
/usr/bin/python3 - "$shots/vantorel-globe-again.png" "$shots/vantorel-globe-again2.png" <<'PY' ||
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
W, H = a.size
cx, cy = int(W * 0.35), 30 + (H - 30) // 2
changed = sum(1 for y in range(cy - 200, cy + 200, 4) for x in range(cx - 200, cx + 200, 4)
              if a.getpixel((x, y)) != b.getpixel((x, y)))
sys.exit(0 if changed > 100 else 1)
PY
  fail "the globe does not turn after the Settings page"
echo "ok   tabs: Settings shows its page and pauses the globe, Globe brings the turning globe back"

zoom_shot mainplus as_before 2 "the main keyboard's plus zoomed" key plus
zoom_shot zoomed larger 0.5 "the keypad's plus did not zoom" key KP_Add
zoom_shot unzoomed as_before 0.5 "the keypad's minus did not zoom back" key KP_Subtract
zoom_shot up larger 0.5 "the up arrow did not zoom" key Up
zoom_shot down as_before 0.5 "the down arrow did not zoom back" key Down
eval "$(xdotool getwindowgeometry --shell "$wid")"
zoom_shot wheel larger 0.5 "the wheel turned forward did not zoom" \
  mousemove --window "$wid" $((WIDTH * 35 / 100)) $((HEIGHT / 2)) click 4
zoom_shot wheelback as_before 0.5 "the wheel turned backward did not zoom back" click 5
zoom_shot wheel larger 0.5 "the wheel turned forward did not zoom again" click 4
echo "ok   zoom: keypad plus and minus, up and down arrows, wheel forward and back; main plus does nothing"

# The caption's close button; the window is closed zoomed.
close_by_button "$wid" "$pid" "at the first start"
today="$(date +%Y-%m-%d)"
saved="$(tr -d '\r' < "$d/locations.txt")"
grep -q "^base directory=$apps/\?$" <<< "$saved" || fail "no base directory saved"
grep -q "^last used=$today" <<< "$saved" || fail "no last used saved"
grep -q "^zoomed=yes$" <<< "$saved" || fail "the zoom was not saved"
# The database holds the same.
/usr/bin/python3 - "$d/locations.db" "$apps" "$today" <<'PY' || fail "the database does not hold the saved settings"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
tables = {r[0] for r in db.execute("select name from sqlite_master where type='table'")}
assert "settings" in tables and all("location %d" % i in tables for i in range(1, 7)), tables
settings = dict(db.execute("select key, value from settings"))
assert settings.get("base directory", "").rstrip("/") == sys.argv[2], settings
assert settings.get("last used", "").startswith(sys.argv[3]), settings
assert settings.get("zoomed") == "yes", settings
PY

# A later start takes its settings from the database when the text file holds an earlier save (a
# lower save number): a name changed there is not taken, and its close writes the database's
# settings back. It starts zoomed, as it was closed.
sed -i 's/^name=London\r\?$/name=Nowhere/; s/^save count=\([0-9]*\)\r\?$/save count=0/' "$d/locations.txt"
grep -q "^name=Nowhere$" "$d/locations.txt" || fail "no London in the saved locations.txt to change"
grep -q "^save count=0$" "$d/locations.txt" || fail "no save number in the saved locations.txt"
start_program third "at the third start"
shot_until third larger || fail "the third start is not zoomed (cover $c, first $base)"
close_by_button "$wid" "$pid" "at the third start"
saved="$(tr -d '\r' < "$d/locations.txt")"
grep -q "^name=London$" <<< "$saved" && ! grep -q "Nowhere" <<< "$saved" ||
  fail "the name changed in locations.txt was taken"
echo "ok   a later start: zoomed as closed, the settings from the database"

# Another user's first start with an old shared folder that holds settings: they are moved in and
# taken, not the base folder's.
home2="$HOME/other"
old2="$home2/.local/share/Tarnwell/globe"
d2="$home2/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$old2" "$home2/Documents"
sed 's/^name=London\r\?$/name=Moved Town/' "$apps/locations.txt" > "$old2/locations.txt"
start_program moved "at the start with old settings" HOME="$home2"
for _ in $(seq 1 100); do grep -q "first frame shown" "$d2/log.txt" 2>/dev/null && break; sleep 0.1; done
close_by_button "$wid" "$pid" "at the start with old settings"
[ ! -e "$home2/.local/share/Tarnwell" ] || fail "the old folders with settings are still there"
grep -q "^name=Moved Town" "$d2/locations.txt" || fail "the moved settings were not taken"
echo "ok   old shared folder: files moved whole, a failed copy kept, moved settings taken"
echo "shots: all checks passed; pictures in $shots"
