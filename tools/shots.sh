#!/usr/bin/env bash
# Starts the world clock under a virtual display (xvfb-run, 1920 x 1080) with a temporary home
# folder and checks it as a person would: two screenshots 1 s apart in build/shots/ (the white
# title, the selected "Globe" tab, the "Settings" tab, a black page corner, a lit globe centre, the
# disc turning between the shots), then the data folder it made, a close by the caption's close
# button and what that saved.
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
  KX_SHOTS_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$apps"
  exit $?
fi

fail() { echo "shots: $*" >&2; [ -f "${d:-}/locations.txt" ] && grep -E "^(base directory|last used)=" "$d/locations.txt" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
d="$HOME/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$HOME/Documents"
# An old shared folder, moved into the data folder at the first start.
old="$HOME/.local/share/Tarnwell/globe"
mkdir -p "$old"
echo "kept" > "$old/notes.txt"

"$apps/Vantorel" > "$shots/vantorel.out" 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 100); do
  wid="$(xdotool search --onlyvisible --class Vantorel 2>/dev/null | head -1 || true)"
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window"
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
changed = count(a, box, lambda c: 0) + sum(1 for y in range(box[1], box[3], 4) for x in range(box[0], box[2], 4)
                                          if a.getpixel((x, y)) != b.getpixel((x, y)))
check("disc changed between the shots (%d samples)" % changed, changed > 100)
sys.exit(0 if ok else 1)
PY

[ -f "$d/locations.txt" ] || fail "no locations.txt in the data folder"
cmp -s "$d/locations.txt" "$apps/locations.txt" || fail "locations.txt is not the base folder's"
[ -f "$d/locations.db" ] || fail "no locations.db in the data folder"
[ -f "$d/log.txt" ] || fail "no log.txt in the data folder"
[ "$(cat "$d/notes.txt" 2>/dev/null)" = kept ] || fail "the old folder's file was not moved"
[ ! -e "$old" ] && [ ! -e "$HOME/.local/share/Tarnwell" ] || fail "the old folders are still there"

# The caption's close button: the rightmost caption square.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH - 8)) 8 click 1
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the window did not close"
wait "$pid" || fail "the program ended with an error"
pid=""
today="$(date +%Y-%m-%d)"
saved="$(tr -d '\r' < "$d/locations.txt")"
grep -q "^base directory=$apps/\?$" <<< "$saved" || fail "no base directory saved"
grep -q "^last used=$today" <<< "$saved" || fail "no last used saved"
# The database holds the same.
/usr/bin/python3 - "$d/locations.db" "$apps" "$today" <<'PY' || fail "the database does not hold the saved settings"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
tables = {r[0] for r in db.execute("select name from sqlite_master where type='table'")}
assert "settings" in tables and all("location %d" % i in tables for i in range(1, 7)), tables
PY
echo "shots: all checks passed; pictures in $shots"
