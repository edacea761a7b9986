#!/usr/bin/env bash
# The settings page used as a person uses it, on a virtual display of 1920 x 1080 with a temporary
# home folder and the real data files: clicks, keys and drags at screen positions, no hooks in the
# program. Settings: a city added from the places tree, the tree's keys (typing, Down), the city
# renamed, Tab from its name; its latitude and longitude typed in their dialogs as a person types (a
# pause in the degrees, OK at once; the minutes, the degrees right after, OK after both boxes took
# what was typed); "Show clock" unticked, the rotation set to 0 and the centre longitude near the
# place.
# Globe: the globe alone, standing, the new label on it. Settings again: the list exported through
# the file picker into the folder exp/ (where the first start was made), London deleted, the file
# imported (the list as exported); a file of random bytes imported, then another program's ini
# with a section "[Memory allocation]" (each a message, the list as it was, the log names the
# file), then a file of 15 MB (the wait window while it is read, then a message); a location
# changed; "Launch wall clock" (one full-screen wall clock with the label; the
# data folder's locations.txt and locations.db hold the list, the typed latitude and longitude and
# "show clock=no"; the imported file unchanged; a click ends it), the screen-saver button (a
# notice, the program runs on, nothing stored); a close by the caption button (recent.ini keeps
# exp/ as the locations' folder) and a new start from the home folder (the globe alone with the
# label, the place on the list, its latitude and longitude as typed, "Import locations" opens in
# exp/); the window at its smallest, 1000 x 650 (the page's controls inside it, the footer shown);
# a copy of the program without the wall clock beside it (the launch says so).
# Then on a display of two screens (1920 x 1080 and 1280 x 1024): the monitor lists of the page,
# each under its caption and inside the wall box, the wall clock's monitor chosen in its list, the
# wall clock launched there; a click with the pointer still on the first screen, where the main
# window is, ends the wall clock and reaches no window of the main program.
# Shots go to build/shots/road-*.png.
#   tools/settings_road.sh [PROGRAM_DIR]   (default build/release/apps; its data files must be there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
shots="$root/build/shots"
mkdir -p "$shots"
if [ -z "${KX_ROAD_INNER:-}" ]; then
  [ -x "$apps/Vantorel" ] || { echo "settings road: no program $apps/Vantorel" >&2; exit 1; }
  [ -f "$apps/places.db" ] || { echo "settings road: no places.db in $apps" >&2; exit 1; }
  home="$(mktemp -d /tmp/kxroad-XXXXXX)"
  trap 'rm -rf "$home"' EXIT
  # No reset when the last program leaves either: a program started just then (the copy without
  # the wall clock, after the second close) met the server resetting and could not connect.
  KX_ROAD_INNER=1 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_DOCUMENTS_DIR= XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -e "$shots/road-xvfb.err" -s "-noreset -screen 0 1920x1080x24" "$0" "$apps" || exit
  rm -rf "$home"
  home="$(mktemp -d /tmp/kxroad-XXXXXX)"
  # No reset when the last program leaves: a server of two screens does not come through one.
  KX_ROAD_INNER=2 HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_DOCUMENTS_DIR= XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -e "$shots/road-xvfb2.err" \
    -s "-noreset -screen 0 1920x1080x24 -screen 1 1280x1024x24" "$0" "$apps"
  exit $?
fi
. "$root/tools/xdisplay.sh"
wait_for_display || { echo "settings road: the virtual display $DISPLAY does not answer" >&2; exit 1; }
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
d="$HOME/Documents/Corvath/Tarnwell/Globe"
mkdir -p "$HOME/Documents"
# The first start made from the folder exp/, where the file picker opens first; the next ones
# from the home folder, where the picker opens only when nothing keeps exp/.
exp="$HOME/exp"
mkdir -p "$exp"
cd "$exp"

# Every wait below is for a condition, ended as soon as it holds; its limit is the time a quiet
# machine needs times this factor, so that a machine busy with other work (a CPU-bound job of
# twice its cores beside the test run) takes longer without failing.
patience=${KX_PATIENCE:-10}
fail() {
  echo "settings road: $*" >&2
  [ -s "$shots/road-xvfb.err" ] && tail -5 "$shots/road-xvfb.err" >&2
  exit 1
}
ok() { echo "ok   $*"; }
shot() { import -window root "$shots/road-$1.png"; }
py() { /usr/bin/python3 - "$@"; }

# The first visible window that the search finds (--class and a class, or --name and a pattern of
# its caption), waited for up to 10 s times the patience; empty when none came.
window_by() { # option, value
  local w=""
  for _ in $(seq 1 $((100 * patience))); do
    w="$(xdotool search --onlyvisible "$1" "$2" 2>/dev/null | head -1 || true)"
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
window_of() { window_by --class "$1"; } # class
# Starts the program, sets pid and wid to its process and its window.
start_program() { # name
  "$apps/Vantorel" > "$shots/road-$1.out" 2>&1 &
  pid=$!
  wid="$(window_of Vantorel)"
  [ -n "$wid" ] || fail "no window at the $1 start"
  for _ in $(seq 1 $((100 * patience))); do grep -q "first frame shown" "$d/log.txt" 2>/dev/null && break; sleep 0.1; done
  sleep 2
}
close_by_button() { # what
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH - 8)) 8 click 1
  for _ in $(seq 1 $((50 * patience))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "the window did not close $1"; }
  wait "$pid" || fail "the program ended with an error $1"
}
# The middle of a tab in a shot, found by its colour.
tab_at() { # shot, colour r,g,b: prints x y
  py "$1" "$2" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
t = tuple(int(v) for v in sys.argv[2].split(","))
pts = [(x, y) for y in range(0, 30) for x in range(0, a.size[0] // 2)
       if all(abs(a.getpixel((x, y))[i] - t[i]) <= 6 for i in range(3))]
xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
print((min(xs) + max(xs)) // 2 if xs else -1, (min(ys) + max(ys)) // 2 if ys else -1)
PY
}
# A shot once what was typed has reached the screen: taken again, 0.2 s apart, until the box x0 y0
# x1 y1 of the page differs from that of the shot named before and has stayed the same between two
# shots (up to 10 s; the last shot stands, for the checks after it to judge).
shot_settled() { # name before x0 y0 x1 y1
  local last=""
  for _ in $(seq 1 $((50 * patience))); do
    shot "$1"
    if py "$shots/road-$2.png" "$shots/road-$1.png" "$last" "$3" $((oy + $4)) "$5" $((oy + $6)) <<'PY'; then
import sys
from PIL import Image
before, now, last = sys.argv[1:4]
box = tuple(int(v) for v in sys.argv[4:8])
def crop(p):
    return Image.open(p).convert("RGB").crop(box).tobytes()
c = crop(now)
sys.exit(0 if last and c != crop(before) and c == crop(last) else 1)
PY
      return 0
    fi
    last="$HOME/settled.png"
    cp "$shots/road-$1.png" "$last"
    sleep 0.2
  done
}
# A click at a point of the settings page (its own coordinates).
click_page() { # x y [button]
  xdotool mousemove "$1" $((oy + $2)); sleep 0.15
  xdotool click "${3:-1}"; sleep 0.4
}
setting() { tr -d '\r' < "$d/locations.txt" | sed -n "s/^$1=//p" | head -1; }
# The file picker's window, found by the start of its caption; empty when none is shown.
picker() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1 || true; }
# Up to 10 s for the file picker to show: on a busy machine it can take more than a second to
# come and to go, and a click meant for it or for the page would land on the other.
picker_shown() { # caption
  [ -n "$(window_by --name "^$1")" ] || fail "no file picker \"$1...\" came"
}
# A click on the file picker's OK at x y, then up to 10 s for the picker to close.
picker_ok() { # caption x y
  picker_shown "$1"
  xdotool mousemove "$2" "$3" click 1
  for _ in $(seq 1 $((100 * patience))); do
    [ -z "$(picker "$1")" ] && return 0
    sleep 0.1
  done
  fail "the file picker \"$1...\" did not close"
}
# Whether the disc's middle changed between two shots (the globe turns).
disc_changed() { # a b
  py "$1" "$2" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
W, H = a.size
cx, cy = W // 2, 30 + (H - 30) // 2
n = sum(1 for y in range(cy - 250, cy + 250, 4) for x in range(cx - 250, cx + 250, 4)
        if a.getpixel((x, y)) != b.getpixel((x, y)))
print(n)
PY
}

# Two shots NAME.png and NAME2.png 2 s apart; fails with WHAT when the globe turned between them
# (a minute's turn redraws the labels' times: one more pair then). Sets n to the samples changed.
standing() { # name, what
  local _
  for _ in 1 2; do
    shot "$1"; sleep 2; shot "${1}2"
    n="$(disc_changed "$shots/road-$1.png" "$shots/road-${1}2.png")"
    [ "$n" -le 40 ] && return 0
    sleep 1
  done
  fail "$2 ($n samples changed)"
}

# Whether the globe stands alone: no clock panel right of it (its place at the first start).
alone() { # shot
  py "$1" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
lit = sum(1 for y in range(340, 740, 10) for x in range(1560, 1900, 10) if sum(a.getpixel((x, y))) > 60)
sys.exit(0 if lit < 5 else 1)
PY
}

# ---- two screens: the monitor lists, the wall clock on the second, a click on the first ----
if [ "$KX_ROAD_INNER" = 2 ]; then
  cd "$HOME"
  second_screen="${DISPLAY%.*}.1"
  start_program two-screens
  shot two-screens-start
  read -r gx gy <<< "$(tab_at "$shots/road-two-screens-start.png" 120,140,164)"
  read -r sx sy <<< "$(tab_at "$shots/road-two-screens-start.png" 60,80,128)"
  [ "$gx" -ge 0 ] && [ "$sx" -ge 0 ] || fail "the tabs were not found on the first screen"
  xdotool mousemove "$sx" "$sy" click 1
  sleep 1.5
  shot two-screens-settings
  oy="$(settings_page_top "$shots/road-two-screens-settings.png")"
  [ "$oy" -gt 0 ] || fail "the settings page was not found on the first screen"
  # The wall box's frame, its dots 0xDCDCDC, from the wall button's row down; the monitor lists
  # inside it, white, each with its caption's white letters in the band above it.
  lists="$(py "$shots/road-two-screens-settings.png" "$oy" <<'PY'

import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
oy = int(sys.argv[2])
page = a.getpixel((4, oy + 300))
y0, x = oy + 480, 250
col = [a.getpixel((x, y)) for y in range(y0, a.size[1])]
# The lists: runs of 30 rows and more in the column that are not the page's colour (the wall box's
# text and its frame's dots make shorter ones); the frame: the first dotted row below them.
runs, start = [], None
for i, p in enumerate(col + [page]):
    if p != page and start is None:
        start = i
    elif p == page and start is not None:
        if i - start >= 30: runs.append((start, i))
        start = None
assert len(runs) == 2, runs
(a0, a1), (b0, b1) = runs
frame = next((i for i in range(b1, len(col)) if any(a.getpixel((u, y0 + i)) == (220, 220, 220) for u in range(x - 6, x + 6))), None)
assert b0 - a1 >= 14, ("no room for the caption between the lists", runs)
assert frame is not None and b1 <= frame, ("the lower list runs past the frame", runs, frame)
# The caption's letters between the lists.
letters = sum(1 for y in range(y0 + a1, y0 + b0) for u in range(16, 200) if sum(a.getpixel((u, y))) > 600)
assert letters > 30, letters
# The upper list's top and height.
print(y0 + a0, a1 - a0)
PY
)" || fail "the monitor lists do not lie apart under their captions inside the wall box (road-two-screens-settings.png)"
  read -r upper upper_height <<< "$lists"
  ok "two screens: both monitor lists under their captions, inside the wall box (road-two-screens-settings.png)"
  # The wall clock's list, the upper one: its second row, the second screen.
  xdotool mousemove 100 $((upper + upper_height * 3 / 4)) click 1
  sleep 0.5
  shot two-screens-chosen
  started_before="$(grep -c "wall clock: .* started" "$d/log.txt" || true)"
  # Launched by a click; the pointer stays where it was, on the first screen.
  click_page 60 502
  wall=""
  for _ in $(seq 1 $((100 * patience))); do
    wall="$(DISPLAY="$second_screen" xdotool search --screen 1 --onlyvisible --class Meridane_Saver 2>/dev/null | head -1 || true)"
    [ -n "$wall" ] && break
    sleep 0.1
  done
  [ -n "$wall" ] || fail "no wall clock on the second screen"
  sleep 3
  import -display "$second_screen" -window root "$shots/road-two-screens-wall.png"
  eval "$(DISPLAY="$second_screen" xdotool getwindowgeometry --shell "$wall")"
  [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 1024 ] || fail "the wall clock is ${WIDTH}x$HEIGHT, not the second screen's 1280x1024"
  case "$(setting "screensaver monitor")" in 2*"(1280 x 1024)") ;; *) fail "the wall clock's monitor stored is \"$(setting "screensaver monitor")\"" ;; esac
  ok "the wall clock fills the second screen (road-two-screens-wall.png)"
  # A click, the pointer on the first screen over the launch button: the wall clock ends, and the
  # main window takes no click (no second launch).
  xdotool click 1
  for _ in $(seq 1 $((100 * patience))); do
    [ -z "$(DISPLAY="$second_screen" xdotool search --screen 1 --onlyvisible --class Meridane_Saver 2>/dev/null || true)" ] && break
    sleep 0.1
  done
  sleep 2
  shot two-screens-after
  [ -z "$(DISPLAY="$second_screen" xdotool search --screen 1 --onlyvisible --class Meridane_Saver 2>/dev/null || true)" ] ||
    fail "a click on the first screen did not end the wall clock (or launched another)"
  [ "$(grep -c "wall clock: .* started" "$d/log.txt" || true)" = $((started_before + 1)) ] ||
    fail "the click meant for the wall clock reached the main window: $(grep "wall clock:" "$d/log.txt")"
  kill -0 "$pid" 2>/dev/null || fail "the program ended with the wall clock"
  ok "a click on the first screen ends the wall clock on the second; the main window takes none"
  close_by_button "at the close on two screens"
  echo "settings road: two screens: all checks passed; pictures in $shots/road-two-screens-*.png"
  exit 0
fi

# ---- the first start: Settings ----
start_program first
shot start
alone "$shots/road-start.png" && fail "no clock panel at the first start (show clock=yes)"
read -r gx gy <<< "$(tab_at "$shots/road-start.png" 120,140,164)"
read -r sx sy <<< "$(tab_at "$shots/road-start.png" 60,80,128)"
[ "$gx" -ge 0 ] && [ "$sx" -ge 0 ] || fail "the tabs were not found"
xdotool mousemove "$sx" "$sy" click 1
sleep 1.5
shot settings
oy="$(settings_page_top "$shots/road-settings.png")"
[ "$oy" -gt 0 ] || fail "the settings page was not found"
ok "the settings page at y $oy"

# The first group of places.db and the first place under it.
read -r group city lon <<< "$(py "$apps/places.db" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("select code, name, lon from places limit 2").fetchall()
assert rows[0][0] == rows[1][0]
print(rows[0][1].replace(" ", "_"), rows[1][1].replace(" ", "_"), rows[1][2])
PY
)"
# The tree's rows are 18 pixels high from y 41; its first row's box opens the group.
click_page 633 50
click_page 760 68
shot armed
click_page 760 31
shot added
# The tree by the keys: a click on the group, "swi" typed, then Down; each arms the add button with
# another place's name.
click_page 700 50
shot keys-group
xdotool type --delay 80 "swi"
sleep 0.5
shot keys-typed
xdotool key Down
sleep 0.5
shot keys-down
py "$shots/road-keys-group.png" "$shots/road-keys-typed.png" "$shots/road-keys-down.png" "$oy" <<'PY' ||
import sys
from PIL import Image
oy = int(sys.argv[4])
caption = [Image.open(f).convert("RGB").crop((624, oy + 21, 924, oy + 41)).tobytes() for f in sys.argv[1:4]]
sys.exit(0 if len(set(caption)) == 3 else 1)
PY
  fail "typing in the places tree or its Down key did not arm the add button with another place"
ok "the places tree by the keys: \"swi\" and Down each arm the add button (road-keys-*.png)"
# Renamed in the name box: the list follows.
click_page 466 50
xdotool key ctrl+a type --delay 40 "Road Town"
# The list beside the box.
shot_settled renamed added 5 20 305 180
# Tab from the name box: the focus goes on and shows (road-tab.png).
xdotool key Tab
sleep 0.5
shot tab
# The latitude's and the longitude's dialogs open below their fields, a box waits half a second
# before it takes what was typed. Latitude: "12" in the degrees, a pause, ".25", OK at once (12.25).
# Longitude: "30" in the minutes, "45" in the degrees right after, OK once both boxes took what was
# typed (45.5: the minutes' report comes first and takes the degrees with it).
click_page 497 80
click_page 425 130
xdotool key ctrl+a type --delay 40 "12"
sleep 1
shot latdialog
xdotool type --delay 40 ".25"
click_page 675 230
click_page 497 108
click_page 460 182
xdotool key ctrl+a type --delay 40 "30"
xdotool mousemove 425 $((oy + 158)) click 1 key ctrl+a type --delay 40 "45"
sleep 1.5
shot longdialog
xdotool mousemove 675 $((oy + 258)) click 1
sleep 0.4
# "Show clock" unticked; the rotation slider's middle (0); the centre longitude slider at 45.
click_page 332 401
click_page 466 437
click_page 501 467
shot options

ok "a place added from the tree, renamed, its latitude and longitude set; clock off, rotation 0, centre 45"

# ---- Globe: the globe alone, standing, the new label on it ----
xdotool mousemove "$gx" "$gy" click 1
sleep 3
standing globe "the globe turns with the rotation 0"
alone "$shots/road-globe2.png" || fail "the clock panel is still beside the globe"
ok "Globe: the globe alone and standing ($n samples changed), the new label on it (road-globe2.png)"

# ---- Settings: export, delete, import through the file picker ----
# Whether two shots show the same list: its box the same in both shots, and not the same after the deletion. The
# list with the focus dots the frame of its chosen row: those pixels may differ.
same_list() { # a b
  py "$1" "$2" "$oy" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
oy = int(sys.argv[3])
box = (8, oy + 20, 308, oy + 450)
pa, pb = a.crop(box).getdata(), b.crop(box).getdata()
sys.exit(0 if sum(1 for p, q in zip(pa, pb) if p != q) <= 2 * (300 + 20) else 1)
PY
}
xdotool mousemove "$sx" "$sy" click 1
sleep 1.5
# London chosen first, as the import will choose it: the list then looks as it will after.
click_page 100 30
shot exported
click_page 130 464
picker_shown "Select or name new"
sleep 1
shot export-picker
# The picker's name box, then OK.
xdotool mousemove 730 516 click 1; sleep 0.2
xdotool type --delay 40 "road"
sleep 0.3
shot export-named
picker_ok "Select or name new" 822 922
sleep 1
[ -f "$exp/road.locations" ] || fail "the export wrote no $exp/road.locations"
# London deleted; then the import of the exported file: its row in the picker's list, OK.
click_page 360 244
# Shot once the list shows the deletion: on a loaded machine the window can take seconds to repaint
# after the picker closes (the picker's pixels still stand over the page meanwhile).
for _ in $(seq 1 $((50 * patience))); do
  shot deleted
  same_list "$shots/road-exported.png" "$shots/road-deleted.png" || break
  sleep 0.2
done
click_page 48 464
picker_shown "Choose file"
sleep 1
shot import-picker
xdotool mousemove 478 545 click 1; sleep 0.3
picker_ok "Choose file" 818 908
sleep 1
shot imported
same_list "$shots/road-exported.png" "$shots/road-deleted.png" && fail "the delete button did not delete London"
same_list "$shots/road-exported.png" "$shots/road-imported.png" || fail "the imported list is not the exported one"
ok "Export, delete, import: the list as exported"

# A message box on the screen: pixels of its colour (r,g,b), at least 5,000 of them.
boxed() { # shot colour
  py "$1" "$2" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
t = tuple(int(v) for v in sys.argv[2].split(","))
sys.exit(0 if sum(1 for p in a.getdata() if p == t) >= 5000 else 1)
PY
}
# A message box shown, taken in shot NAME and closed by a key; WHAT names it for a failure.
message_shown() { # name colour what
  local _
  for _ in $(seq 1 $((20 * patience))); do shot "$1"; boxed "$shots/road-$1.png" "$2" && break; sleep 0.5; done
  boxed "$shots/road-$1.png" "$2" || fail "no message $3"
  xdotool key Escape
  sleep 1
  shot "$1-closed"
  boxed "$shots/road-$1-closed.png" "$2" && fail "the message $3 did not close"
  return 0
}
# The names of the locations of a locations.txt, and of a locations.db.
names_txt() { py "$1" <<'PY'
import configparser, sys
c = configparser.ConfigParser(interpolation=None, strict=False)
c.read(sys.argv[1], encoding="utf-8")
print("|".join(sorted(c[s].get("name", "") for s in c.sections() if "location" in s)))
PY
}
names_db() { py "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
tables = [r[0] for r in db.execute("select name from sqlite_master where type='table'")]
names = []
for t in tables:
    if "location" in t:
        row = db.execute('select value from "%s" where key = ?' % t.replace('"', '""'), ("name",)).fetchone()
        names.append(row[0] if row else "")
print("|".join(sorted(names)))
PY
}

# ---- an import that brings no location: a message, the list as it was, the log names it ----
head -c 65536 /dev/urandom > "$exp/bad.locations"
click_page 48 464
picker_shown "Choose file"
sleep 1
shot import-bad-picker
# The file's row, first before road.locations.
xdotool mousemove 478 545 click 1; sleep 0.3
picker_ok "Choose file" 818 908
message_shown import-bad 128,0,0 "for the import of bad.locations"
same_list "$shots/road-imported.png" "$shots/road-import-bad-closed.png" || fail "the bad import changed the list"
grep -q "$exp/bad.locations were not imported: " "$d/log.txt" || fail "the log does not name the bad import"
[ "$(grep -c "bad.locations" "$d/log.txt")" = 1 ] || fail "not one log line for the bad import"
ok "Import of 64 KB of random bytes: a message, the list as it was, one log line naming the file"

# ---- another program's ini, whose section name holds "location": refused as well ----
printf '[General]\nversion=3\n[Memory allocation]\nheap=64M\nstack=8M\n' > "$exp/bad.locations"
click_page 48 464
picker_shown "Choose file"
sleep 1
shot import-foreign-picker
xdotool mousemove 478 545 click 1; sleep 0.3
picker_ok "Choose file" 818 908
message_shown import-foreign 128,0,0 "for the import of another program's ini"
same_list "$shots/road-imported.png" "$shots/road-import-foreign-closed.png" || fail "the import of another program's ini changed the list"
grep -q "$exp/bad.locations were not imported: the file holds no location" "$d/log.txt" ||
  fail "the log does not say why another program's ini was not imported"
[ "$(grep -c "bad.locations" "$d/log.txt")" = 2 ] || fail "not one log line for the import of another program's ini"
ok "Import of an ini with \"[Memory allocation]\": a message, the list as it was, one log line naming the file"

# ---- a file of 15 MB: read under the wait window (taken while it shows), then refused ----
py "$exp/big.locations" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    n = 0
    while f.tell() < 15 << 20:
        f.write("".join("[section %d]\nkey=value\n" % (n + i) for i in range(1000)))
        n += 1000
PY
click_page 48 464
picker_shown "Choose file"
sleep 1
# Its row, the second: bad, big, road.
xdotool mousemove 478 563 click 1; sleep 0.3
xdotool mousemove 818 908 click 1
busy=""
for _ in $(seq 1 $((100 * patience))); do
  shot import-big-busy
  boxed "$shots/road-import-big-busy.png" 60,80,120 && { busy=1; break; }
  sleep 0.05
done
[ -n "$busy" ] || fail "no wait window while the file of 15 MB was read"
message_shown import-big 128,0,0 "for the import of a file of 15 MB"
same_list "$shots/road-imported.png" "$shots/road-import-big-closed.png" || fail "the import of a file of 15 MB changed the list"
rm "$exp/big.locations"
ok "Import of a file of 15 MB: the wait window while it is read (road-import-big-busy.png), a message, the list as it was"
# London, chosen by the import, shown on a single line: a change of the imported list.
imported_sum="$(md5sum < "$exp/road.locations")"
click_page 400 162

# ---- the wall clock ----
click_page 60 502
wall="$(window_of Meridane_Saver)"
[ -n "$wall" ] || fail "no wall clock after \"Launch wall clock\""
sleep 3
shot wallclock
[ "$(xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null | wc -l)" = 1 ] || fail "more than one wall clock"
eval "$(xdotool getwindowgeometry --shell "$wall")"
[ "$WIDTH" = 1920 ] && [ "$HEIGHT" = 1080 ] || fail "the wall clock is ${WIDTH}x$HEIGHT, not the whole screen"
grep -q "^name=Road Town" "$d/locations.txt" || fail "locations.txt does not hold the new place"
[ "$(setting "show clock")" = no ] || fail "locations.txt does not hold \"show clock=no\""
py "$d/locations.txt" <<'PY' || fail "locations.txt does not hold the place's values and the options as set"
import configparser, sys
c = configparser.ConfigParser(interpolation=None, strict=False)
c.read(sys.argv[1], encoding="utf-8")
place = [c[s] for s in c.sections() if c[s].get("name") == "Road Town"]
assert len(place) == 1, [dict(c[s]) for s in c.sections()]
assert place[0]["lat"] == "12.250000" and place[0]["long"] == "45.500000", dict(place[0])
assert place[0]["windows name"] == "Afghanistan Standard Time", dict(place[0])
s = c["settings"]
assert float(s["rotation"]) == 0 and float(s["centre long"]) == 45, dict(s)
PY
[ -f "$d/locations.db" ] || fail "no locations.db stored before the wall clock"
listed="$(names_txt "$d/locations.txt")"
[ "$listed" = "$(names_db "$d/locations.db")" ] || fail "locations.txt and locations.db hold other names"
[ "$listed" = "$(names_txt "$exp/road.locations")" ] || fail "the stored list is not the imported one: $listed"
[ "$(md5sum < "$exp/road.locations")" = "$imported_sum" ] || fail "the launch wrote the imported road.locations"
ok "Launch wall clock: one full-screen wall clock; both files hold the imported list, the place as typed and show clock=no; road.locations unchanged"
xdotool click 1
for _ in $(seq 1 $((30 * patience))); do [ -z "$(xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null || true)" ] && break; sleep 0.1; done
[ -z "$(xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null || true)" ] || fail "a click did not end the wall clock"
kill -0 "$pid" 2>/dev/null || fail "the program ended with the wall clock"
ok "a click ends the wall clock, the program runs on"

# ---- the screen-saver button: the saver file is not installed, so nothing changes; a notice ----
registry="$HOME/.config/Corvath/registry.txt"
before="$(cat "$registry" 2>/dev/null || true)"
click_page 80 576
message_shown saver 0,0,128 "from the screen-saver button"
kill -0 "$pid" 2>/dev/null || fail "the screen-saver button ended the program"
[ "$(cat "$registry" 2>/dev/null || true)" = "$before" ] || fail "the screen-saver button stored a setting"
grep -q "not available on this platform" "$d/log.txt" || fail "the log does not say why the screen saver was not set"
ok "the screen-saver button: a notice and a log line, the program runs on, nothing stored"

# ---- closed by the caption's button; the next start ----
close_by_button "at the close"
grep -q "^name=Road Town" "$d/locations.txt" || fail "the close did not keep the new place"
# The file picker's folder for locations files, in the recent-file store the close wrote.
recent_ini="$(find "$HOME/.local" "$HOME/.config" -name "*recent.ini" 2>/dev/null | head -1 || true)"
[ -n "$recent_ini" ] || fail "the close wrote no recent.ini"
tr -d '\r' < "$recent_ini" | grep -q "^locations=$exp/$" || fail "recent.ini does not keep exp/ for the locations: $(cat "$recent_ini")"
ok "the close wrote $recent_ini, exp/ the locations' folder"
cd "$HOME"
start_program second
standing restart "the globe turns after the new start"
alone "$shots/road-restart2.png" || fail "the clock panel is back after the new start"
xdotool mousemove "$sx" "$sy" click 1
sleep 1.5
shot restart-settings
# The seventh row of the list holds a name: dark letters on its white.
py "$shots/road-restart-settings.png" "$oy" <<'PY' || fail "the place is not on the Settings list after the new start"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
oy = int(sys.argv[2])
y0 = oy + 21 + 18 * 6
dark = sum(1 for y in range(y0, y0 + 18) for x in range(10, 120) if sum(a.getpixel((x, y))) < 300)
sys.exit(0 if dark > 20 else 1)
PY
ok "a new start: the globe alone and standing with the label, the place on the Settings list"
# "Import locations" opens where the last run left it, exp/: the picker's folder bar and list as
# they were at the import there, not the home folder's.
click_page 48 464
picker_shown "Choose file"
sleep 1
shot restart-import-picker
py "$shots/road-import-foreign-picker.png" "$shots/road-restart-import-picker.png" <<'PY' || fail "after the new start \"Import locations\" did not open in exp/ (road-restart-import-picker.png)"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
# The picker's folder bar and its file list with their rows (not the folder tree, which shows the
# temporary folder's other entries as they come and go).
boxes = [(180, 495, 830, 517), (425, 525, 830, 700)]
sys.exit(0 if all(a.crop(x).tobytes() == b.crop(x).tobytes() for x in boxes) else 1)
PY
# Cancel.
picker_ok "Choose file" 781 908
ok "after the new start \"Import locations\" opens in exp/ (road-restart-import-picker.png)"

# ---- the window at its smallest: every control inside the page, the footer shown ----
xdotool windowsize "$wid" 1000 650
sleep 3
shot smallest
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1000 ] && [ "$HEIGHT" = 650 ] || fail "the window is ${WIDTH}x$HEIGHT, not 1000x650"
py "$shots/road-smallest.png" "$X" "$Y" "$oy" <<'PY' || fail "at 1000 x 650 the page does not show all its parts"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
x0, y0, oy = (int(v) for v in sys.argv[2:5])
bottom = y0 + 650
page = a.getpixel((x0 + 312, oy + 300))
# The footer: white letters in the window's last rows.
white = sum(1 for y in range(bottom - 30, bottom) for x in range(x0 + 300, x0 + 1000) if sum(a.getpixel((x, y))) > 600)
assert white > 50, white
# Under the options column nothing but the page: the customisation panel is not there.
other = sum(1 for y in range(oy + 490, bottom - 40, 2) for x in range(x0 + 330, x0 + 600, 2) if a.getpixel((x, y)) != page)
assert other == 0, other
# The panel's options box, darker than the page, under the places tree.
dark = sum(1 for y in range(oy + 420, bottom - 40, 2) for x in range(x0 + 640, x0 + 900, 2) if sum(a.getpixel((x, y))) < sum(page) - 30)
assert dark > 1000, dark
PY
ok "at 1000 x 650: the footer inside the window, the customisation panel under the places tree (road-smallest.png)"
close_by_button "at the second close"
[ "$(py "$d/locations.txt" <<'PY'
import configparser, sys
c = configparser.ConfigParser(interpolation=None, strict=False)
c.read(sys.argv[1], encoding="utf-8")
print(" ".join(c[s]["lat"] + "," + c[s]["long"] for s in c.sections() if c[s].get("name") == "Road Town"))
PY
)" = "12.250000,45.500000" ] || fail "the typed latitude and longitude did not come back after the new start"
ok "after a new start and its close: latitude 12.250000, longitude 45.500000 as typed"

# ---- a copy of the program without the wall clock beside it: the launch says so ----
alone_dir="$HOME/without-wall-clock"
mkdir -p "$alone_dir"
for f in "$apps"/*; do
  case "${f##*/}" in Vantorel | Meridane_Saver | CMakeFiles | cmake_install.cmake) ;; *) ln -s "$f" "$alone_dir/" ;; esac
done
cp "$apps/Vantorel" "$alone_dir/"
other_home="$HOME/other-home"
mkdir -p "$other_home/Documents" "$other_home/run"
chmod 700 "$other_home/run"
d2="$other_home/Documents/Corvath/Tarnwell/Globe"
HOME="$other_home" XDG_RUNTIME_DIR="$other_home/run" "$alone_dir/Vantorel" > "$shots/road-nowall.out" 2>&1 &
pid=$!
wid="$(window_of Vantorel)"
[ -n "$wid" ] || fail "no window of the copy without the wall clock"
for _ in $(seq 1 $((100 * patience))); do grep -q "first frame shown" "$d2/log.txt" 2>/dev/null && break; sleep 0.1; done
sleep 2
xdotool mousemove "$sx" "$sy" click 1
sleep 1.5
click_page 60 502
message_shown nowall 128,0,0 "for the launch without the wall clock program"
[ -z "$(xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null || true)" ] || fail "a wall clock started"
grep -q "The wall clock could not be launched: $alone_dir/Meridane_Saver was not found." "$d2/log.txt" ||
  fail "the log does not name the missing wall clock program"
ok "Launch wall clock without the program: a message and a log line naming $alone_dir/Meridane_Saver"
close_by_button "at the close of the copy"
echo "settings road: all checks passed; pictures in $shots/road-*.png"
