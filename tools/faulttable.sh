#!/usr/bin/env bash
# The user's files at the start and the close of the world clock, and the wall clock's start, tried
# as a new user would: each case on a virtual display of its own with a temporary home folder, a
# list of the user's own (three places) and a zoomed globe saved by a first close. Each case checks
# that the user's last saved locations and settings come back, or the plainly right result, and
# that the log names what happened:
#   clock-back    a save made with the clock a day ahead, then a close whose database write failed:
#                 the next start takes the text file, the later save ("save 2 against 1")
#   one-second    two closes in one second, the first program's database written last: the next
#                 start takes the second close's text file
#   unreadable    locations.txt and locations.db at mode 000 (the program run as the user "nobody",
#                 whom their permissions stop): a box says so once, the program runs with its own
#                 list and saves nothing; with the files readable again the user's come back
#   held-lock     another program holds a write transaction on locations.db through the close: the
#                 close waits, leaves the database to it (its commit lands in the file) and says so;
#                 the text file holds the settings, and the next start takes them
#   two-folders   two program folders A and B, the settings naming A's: B's "Launch wall clock"
#                 starts the wall clock in B
#   corner        the pointer parked at (0, 0) when the wall clock starts: a move away ends it
#   two-screens   a display of two screens, 1920 x 1080 and 1280 x 1024: the window fills the
#                 first, or the second when the settings ask for it, and the wall clock asked for
#                 the second opens there
#   failed-save   a close whose saves fail (the data folder made read-only, as "nobody"): a box
#                 says so, the files stay whole, and the program ends with code 1
#   damaged-text  seven places; locations.txt numbered past the database but damaged, by zero
#                 bytes over places 4 and 5 and by a cut in the last name: set aside as
#                 locations.txt.bad, a box says so, the database's seven places are read and saved
#   cr-only       locations.txt with a CR alone ending each line, numbered past the database: its
#                 places are read and saved
#   locked-start  the database holds the later save and another program holds it locked through
#                 the start: a box says so; the close writes neither file over the later save and
#                 keeps the run's settings beside them; the next start takes the database
#   save-count    the save count at its top (18 nines) stays there; a later text file beside the
#                 earlier save's database wins
#   odd-files     locations.txt or locations.db a named pipe, locations.txt a link to /dev/zero:
#                 the start and the close do not wait, a box says so, nothing is written over them
#   no-zones      the system's time-zone data hidden: a box and the log say that every place shows
#                 UTC, and the places keep their zones in both files
#   db-kept       locations.db of mode 640 and another group, then a link to a file elsewhere: the
#                 close keeps the mode and the group, and the link, writing its file
#   same-name     two sections [location 2]: both places are read and saved, the log says so
#   no-home       the program started without HOME: its files go to the home folder of its user
#                 (a folder of the case's, mounted there), never under the root folder
#   odd-names     sections named with U+FFFE and U+FFFF, saved as they were read (closed before any
#                 page is made): saved without a failure
#   locale        a German locale: the log's seconds keep their point
#   no-count-tie  both files without a save count and with one "last used": the text file (written
#                 first) is read
#   log-leftover  the temporary file of the log's save that a kill during the close left behind is
#                 removed by the next start
# Shots of the boxes and the two screens go to build/shots/fault-*.png.
#   tools/faulttable.sh [PROGRAM_DIR] [CASE...]   (default build/release/apps and every case; its
#   data files must be there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="$(cd "${1:-$root/build/release/apps}" && pwd)"
shift || true
shots="$root/build/shots"
mkdir -p "$shots"
all_cases=(clock-back one-second unreadable held-lock two-folders corner two-screens failed-save damaged-text cr-only
  locked-start save-count odd-files no-zones db-kept same-name no-home odd-names locale no-count-tie log-leftover)

if [ "${KX_FAULT_INNER:-}" != 1 ]; then
  [ -x "$apps/Vantorel" ] && [ -x "$apps/Meridane_Saver" ] || { echo "faulttable: no programs in $apps" >&2; exit 1; }
  cases=("$@")
  [ ${#cases[@]} -gt 0 ] || cases=("${all_cases[@]}")
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  failed=()
  for c in "${cases[@]}"; do
    # No reset when the last program leaves: a server of two screens does not come through one.
    screens="-noreset -screen 0 1920x1080x24"
    [ "$c" = two-screens ] && screens="-noreset -screen 0 1920x1080x24 -screen 1 1280x1024x24"
    home="$(mktemp -d /tmp/kxfault-XXXXXX)"
    chmod 755 "$home"
    # The programs' window finder and the wall clock's lock live in XDG_RUNTIME_DIR: one of the
    # case's own, so that nothing here meets the programs of another run on this machine.
    mkdir -m 700 "$home/run" "$home/tmp"
    for attempt in 1 2 3; do
      rc=0
      KX_FAULT_INNER=1 KX_FAULT_CASE="$c" HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_DOCUMENTS_DIR= \
        XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -e "$shots/fault-$c-xvfb.err" -s "$screens" "$0" "$apps" || rc=$?
      # xvfb-run -a may pick the display number another run took a moment before: try again.
      grep -q "already active for display" "$shots/fault-$c-xvfb.err" 2>/dev/null || break
      echo "faulttable: [$c] the display was taken meanwhile, attempt $((attempt + 1))"
      rm -rf "${home:?}"/* && mkdir -m 700 "$home/run" "$home/tmp"
    done
    rm -rf "$home"
    if [ "$rc" -eq 0 ]; then echo "PASS $c"; else echo "FAIL $c"; failed+=("$c"); fi
  done
  echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  [ ${#failed[@]} -eq 0 ] && { echo "faulttable: all ${#cases[@]} cases passed"; exit 0; }
  echo "faulttable: failed: ${failed[*]}"
  exit 1
fi

# ---- one case, on its own display ----
. "$root/tools/xdisplay.sh"
wait_for_display || { echo "faulttable: the virtual display $DISPLAY does not answer" >&2; exit 1; }
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT
case_name="$KX_FAULT_CASE"
failures=0
fail() { echo "FAIL [$case_name] $*"; failures=$((failures + 1)); }
ok() { echo "ok   [$case_name] $*"; }
py() { /usr/bin/python3 - "$@"; }

# A program folder: the programs copied (the running program's folder is where it was started
# from, links followed) and the data files linked.
make_program() { # folder
  mkdir -p "$1"
  for f in "$apps"/*; do
    case "$(basename "$f")" in locations.txt | Vantorel | Meridane_Saver | CMakeFiles | *.cmake) ;; *) ln -s "$f" "$1/" ;; esac
  done
  cp "$apps/Vantorel" "$apps/Meridane_Saver" "$1/"
  cp "$apps/locations.txt" "$1/locations.txt"
}
prog="$HOME/program"
make_program "$prog"

# The user who runs the programs: root, or with "as_user" the unprivileged "nobody" in a home of
# its own (for the files that root's powers would read whatever their permissions).
user_home="$HOME"
runner=()
as_user() {
  # Anyone but root is stopped by the permissions already, and runs the programs as himself.
  [ "$(id -u)" = 0 ] || return 0
  user_home="$HOME/user"
  mkdir -p "$user_home/run" "$user_home/tmp"
  chmod 700 "$user_home/run" "$user_home/tmp"
  cp "${XAUTHORITY:?}" "$user_home/.Xauthority"
  chown -R nobody:nogroup "$user_home"
  nobody=1
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$user_home"
    XDG_RUNTIME_DIR="$user_home/run" TMPDIR="$user_home/tmp" XAUTHORITY="$user_home/.Xauthority")
  d="$user_home/Documents/Corvath/Tarnwell/Globe"
}
d="$HOME/Documents/Corvath/Tarnwell/Globe"

# The user's own list: three places of its own (or as many as asked for); the first close zooms
# and saves it.
seed_user() { # [places]
  mkdir -p "$d"
  printf '[settings]\r\nshow clock=yes\r\n\r\n' > "$d/locations.txt"
  for i in $(seq 1 "${1:-3}"); do
    printf '[location %d]\r\nname=Userplace %d\r\nwindows name=GMT Standard Time\r\nlat=%d.5\r\nlong=%d.25\r\n\r\n' \
      "$i" "$i" $((i * 10)) $((i * 20)) >> "$d/locations.txt"
  done
  [ -z "${nobody:-}" ] || chown -R nobody:nogroup "$user_home/Documents"
}

# Boxes of the program are its windows narrower than the main window: shot, then ended by a right
# click (as the message form ends). Returns 0 when one was ended.
end_box() { # shot name
  local w
  for w in $(xdotool search --onlyvisible --class Vantorel 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -lt 1200 ] || continue
    import -window root "$shots/fault-$case_name-$1.png"
    xdotool mousemove --window "$w" 20 20 click 3
    boxes=$((boxes + 1))
    return 0
  done
  return 1
}
# Starts the world clock and waits for its first frame and a second more, ending a box that
# comes meanwhile; wid is then its main window (the widest).
start_main() { # [program folder]
  local w widest=0
  boxes=0
  rm -f "$d/log.txt"
  "${runner[@]}" "${1:-$prog}/Vantorel" > "$shots/fault-$case_name.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 400); do
    grep -q "first frame shown" "$d/log.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    end_box start-box || true
    sleep 0.05
  done
  grep -q "first frame shown" "$d/log.txt" 2>/dev/null || { fail "no first frame"; kill -9 "$pid"; exit 1; }
  for _ in $(seq 1 20); do
    end_box start-box || true
    sleep 0.05
  done
  for w in $(xdotool search --onlyvisible --class Vantorel); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -gt "$widest" ] && { widest=$WIDTH; wid=$w; }
  done
}
# Closes the world clock by its caption's button and waits for its end, ending a box that comes
# first; sets rc to its exit code.
close_main() {
  boxes=0
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH - 8)) 8 click 1
  for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || break
    end_box close-box || true
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then fail "no end after the close"; kill -9 "$pid"; fi
  rc=0
  wait "$pid" || rc=$?
}
zoom_in() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH * 35 / 100)) $((HEIGHT / 2)) click 4
  sleep 0.5
}
# A setting, the number of the user's places and the save number of each file:
# "<text zoomed> <text places> <text save> <db zoomed> <db places> <db save>" ("-" where missing).
files() {
  py "$d" <<'PY'
import os, sqlite3, sys
d = sys.argv[1]
def text():
    try:
        data = open(os.path.join(d, "locations.txt"), "rb").read().decode("utf-8").replace("\r", "")
    except OSError:
        return "-", "-", "-"
    section, values, places = None, {}, 0
    for line in data.split("\n"):
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line and section == "settings":
            k, v = line.split("=", 1)
            values[k] = v
        elif line.startswith("name=Userplace "):
            places += 1
    return values.get("zoomed", "-"), str(places), values.get("save count", "-")
def db():
    try:
        c = sqlite3.connect("file:%s?mode=ro" % os.path.join(d, "locations.db"), uri=True)
        values = dict(c.execute("select key, value from settings"))
        names = [r[0] for r in c.execute("select name from sqlite_master where type='table'")]
        places = sum(c.execute("select count(*) from `%s` where key='name' and value like 'Userplace %%'" % n).fetchone()[0]
                     for n in names if n.startswith("location "))
        return values.get("zoomed", "-"), str(places), values.get("save count", "-")
    except sqlite3.Error:
        return "-", "-", "-"
print(*text(), *db())
PY
}
# The settings section of a file changed: key=value pairs, in the text file and the database.
set_stored() { # key value
  py "$d" "$1" "$2" <<'PY'
import os, re, sqlite3, sys
d, key, value = sys.argv[1:4]
f = os.path.join(d, "locations.txt")
text = open(f, "rb").read().decode("utf-8")
text = re.sub(r"(?m)^%s=[^\r\n]*" % re.escape(key), "%s=%s" % (key, value), text)
open(f, "wb").write(text.encode("utf-8"))
c = sqlite3.connect(os.path.join(d, "locations.db"))
c.execute("update settings set value=? where key=?", (value, key))
c.commit()
PY
}
set_db() { # key value: in the database alone
  py "$d/locations.db" "$1" "$2" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("update settings set value=? where key=?", (sys.argv[3], sys.argv[2]))
c.commit()
PY
}
logged() { grep -qF -- "$1" "$d/log.txt" || fail "the log does not say \"$1\" ($(grep -E 'settings|locations' "$d/log.txt" | tail -4 | tr '\n' '|'))"; }
# The zoom and the number of the user's places in both files: "<text> <db>".
zoom_places() { cut -d' ' -f1,2,4,5 <<< "$(files)"; }
places() { cut -d' ' -f2,5 <<< "$(files)"; }
# The user's three places and the zoom: read at the last start, and in both files after its close.
user_settings_back() { # what
  logged "settings from locations.txt: 3 locations"
  [ "$(zoom_places)" = "yes 3 yes 3" ] && ok "$1: the user's three places and the zoom came back ($(files))" ||
    fail "$1: the files hold $(files), not the user's zoomed places"
}
# The first start reads the user's list, zooms and closes: both files saved.
first_close() { # [places]
  seed_user "${1:-3}"
  start_main
  zoom_in
  close_main
  [ "$(zoom_places)" = "yes ${1:-3} yes ${1:-3}" ] || fail "the first close saved $(files)"
}
# Puts key=value lines at the top of the settings section of the text file.
text_settings() { # line...
  py "$d/locations.txt" "$@" <<'PY'
import re, sys
f, lines = sys.argv[1], sys.argv[2:]
text = open(f, "rb").read().decode("utf-8")
text = re.sub(r"(?m)^\[settings\](\r?\n)", lambda m: m.group(0) + "".join(l + m.group(1) for l in lines), text, 1)
open(f, "wb").write(text.encode("utf-8"))
PY
}

# The tabs at the top left of the main window, found by their colour; the settings page's top.
settings_page() {
  import -window root "$HOME/tabs.png"
  read -r sx sy <<< "$(py "$HOME/tabs.png" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
pts = [(x, y) for y in range(0, 30) for x in range(0, a.size[0] // 2)
       if all(abs(a.getpixel((x, y))[i] - (60, 80, 128)[i]) <= 6 for i in range(3))]
xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
print((min(xs) + max(xs)) // 2 if xs else -1, (min(ys) + max(ys)) // 2 if ys else -1)
PY
)"
  [ "$sx" -ge 0 ] || { fail "the Settings tab was not found"; return 1; }
  xdotool mousemove "$sx" "$sy" click 1
  sleep 1.5
  import -window root "$HOME/settings.png"
  oy="$(settings_page_top "$HOME/settings.png")"
  [ "$oy" -gt 0 ] || { fail "the settings page was not found"; return 1; }
}

# A key of the settings section in the text file alone (added when missing; removed with "-").
set_text() { # key value
  py "$d/locations.txt" "$1" "$2" <<'PY'
import re, sys
f, key, value = sys.argv[1:4]
text = open(f, "rb").read().decode("utf-8")
line = re.compile(r"(?m)^%s=[^\r\n]*(\r?\n|\r)" % re.escape(key))
if line.search(text):
    text = line.sub("" if value == "-" else lambda m: "%s=%s%s" % (key, value, m.group(1)), text, 1)
elif value != "-":
    text = re.sub(r"(?m)^\[settings\](\r?\n)", lambda m: m.group(0) + "%s=%s%s" % (key, value, m.group(1)), text, 1)
open(f, "wb").write(text.encode("utf-8"))
PY
}
stored_count() { tr -d '\r' < "$d/locations.txt" | sed -n 's/^save count=//p'; }
zoom_out() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH * 35 / 100)) $((HEIGHT / 2)) click 5
  sleep 0.5
}
# The programs in a mount namespace of their own, where "mounts" (shell commands) hide or replace
# folders for them alone; false when this machine gives none.
in_namespace() { # mounts
  local ns=(unshare -m)
  [ "$(id -u)" = 0 ] || ns=(unshare -rm)
  "${ns[@]}" true 2>/dev/null || return 1
  runner=("${ns[@]}" sh -c "$1"' && exec "$@"' sh)
}

saver_windows() { xdotool search --onlyvisible --class Meridane_Saver 2>/dev/null | wc -l; }

case "$case_name" in
clock-back)
  first_close
  # That close, made with the clock a day ahead: its files say "last used" tomorrow.
  set_stored "last used" "$(date -d tomorrow '+%Y-%m-%d %H:%M:%S')"
  cp "$d/locations.db" "$HOME/db-before"
  # A normal run zooms out and its close writes the text file; its database write fails, which
  # leaves the old database whole: the earlier save with the later "last used".
  start_main
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH * 35 / 100)) $((HEIGHT / 2)) click 5
  sleep 0.5
  close_main
  cp "$HOME/db-before" "$d/locations.db"
  [ "$(zoom_places)" = "no 3 yes 3" ] || fail "the second close left $(files)"
  start_main
  logged "locations.txt was saved after locations.db (save 2 against 1), though its \"last used\" is earlier"
  logged "settings from locations.txt: 3 locations"
  close_main
  [ "$(zoom_places)" = "no 3 no 3" ] && ok "the later save came back though the clock says otherwise ($(files))" ||
    fail "the start after the clock was set back took the older save: the files hold $(files)"
  ;;
one-second)
  first_close
  # Two programs close within one second: A's text file, then B's text file and database, then
  # A's database last. B zoomed out; A's database has the zoom and the same "last used".
  cp "$d/locations.db" "$HOME/db-a"
  start_main
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --window "$wid" $((WIDTH * 35 / 100)) $((HEIGHT / 2)) click 5
  sleep 0.5
  close_main
  used="$(tr -d '\r' < "$d/locations.txt" | sed -n 's/^last used=//p')"
  cp "$HOME/db-a" "$d/locations.db"
  set_db "last used" "$used"
  start_main
  logged "locations.txt was saved after locations.db (save 2 against 1), though its \"last used\" is the same"
  close_main
  [ "$(zoom_places)" = "no 3 no 3" ] && ok "the second close's settings came back ($(files))" ||
    fail "the start after two closes in one second took the first close's database: the files hold $(files)"
  ;;
unreadable)
  as_user
  first_close
  sums="$(sha256sum "$d/locations.txt" "$d/locations.db")"
  chmod 000 "$d/locations.txt" "$d/locations.db"
  start_main
  [ "$boxes" -eq 1 ] && ok "one box at the start" || fail "$boxes boxes at the start, not one"
  logged "locations.txt cannot be opened (Permission denied): it is left as it is"
  logged "locations.db: it cannot be opened (Permission denied): it is left as it is"
  logged "settings from the shipped locations.txt"
  close_main
  [ "$rc" -eq 0 ] || fail "the program ended with code $rc"
  logged "the settings were not saved"
  [ "$(stat -c %a "$d/locations.txt" "$d/locations.db" | tr '\n' ' ')" = "0 0 " ] || fail "the files' permissions changed"
  [ "$(sha256sum "$d/locations.txt" "$d/locations.db")" = "$sums" ] && ok "both files left as they were" ||
    fail "the files that could not be opened were changed"
  ls "$d" | grep -qE "\.bad$|damaged" && fail "a file was set aside as damaged: $(ls "$d" | tr '\n' ' ')"
  chmod 600 "$d/locations.txt" "$d/locations.db"
  start_main
  close_main
  user_settings_back "with the files readable again"
  ;;
held-lock)
  first_close
  start_main
  # Another program writes into locations.db in a transaction it holds for 8 s.
  py "$d/locations.db" "$HOME/held" <<'PY' &
import os, sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN IMMEDIATE")
c.execute("INSERT INTO settings VALUES ('written by', 'the other program', NULL)")
open(sys.argv[2], "w").close()
time.sleep(8)
c.execute("COMMIT")
PY
  holder=$!
  for _ in $(seq 1 100); do [ -e "$HOME/held" ] && break; sleep 0.05; done
  close_main
  [ "$rc" -eq 0 ] || fail "the program ended with code $rc"
  [ "$boxes" -eq 1 ] && ok "the close said so in one box" || fail "$boxes boxes at the close, not one"
  logged "locations.db was left as it was: another program holds it locked"
  wait "$holder"
  py "$d/locations.db" <<'PY' && ok "the other program's commit is in locations.db" || fail "the other program's commit was lost"
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
sys.exit(0 if c.execute("select value from settings where key='written by'").fetchone() == ("the other program",) else 1)
PY
  start_main
  logged "locations.txt was saved after locations.db (save 2 against 1)"
  close_main
  user_settings_back "after the close that left locations.db to the other program"
  ;;
two-folders)
  make_program "$HOME/programA"
  make_program "$HOME/programB"
  seed_user
  start_main "$HOME/programA"
  close_main
  grep -q "^base directory=$HOME/programA/" "$d/locations.txt" || fail "A's close did not store its base folder"
  start_main "$HOME/programB"
  settings_page || exit 1
  xdotool mousemove 60 $((oy + 502)); sleep 0.15
  xdotool click 1
  for _ in $(seq 1 100); do [ "$(saver_windows)" -ge 1 ] && break; sleep 0.1; done
  # Only this case's programs (both folders are in its home): other runs may have wall clocks.
  saver="$(pgrep -f "^$HOME/.*Meridane_Saver wall" | head -1 || true)"
  if [ -z "$saver" ]; then
    fail "\"Launch wall clock\" started no wall clock"
  else
    exe="$(readlink "/proc/$saver/exe")"
    [ "$exe" = "$HOME/programB/Meridane_Saver" ] && ok "B's launch started B's wall clock" ||
      fail "B's launch started $exe, not $HOME/programB/Meridane_Saver"
    kill "$saver"
    sleep 0.5
  fi
  close_main
  ;;
corner)
  seed_user
  # The virtual display moves its pointer only while a window is shown: a small one in a far corner.
  convert -size 4x4 xc:black "$HOME/dot.png"
  display -geometry +1900+1060 "$HOME/dot.png" &
  sleep 1
  xdotool mousemove 0 0
  "$prog/Meridane_Saver" wall > /dev/null 2>&1 &
  saver=$!
  for _ in $(seq 1 100); do [ "$(saver_windows)" -ge 1 ] && break; sleep 0.1; done
  sleep 2
  kill -0 "$saver" 2>/dev/null || fail "the wall clock did not start"
  xdotool mousemove 0 400
  for _ in $(seq 1 20); do kill -0 "$saver" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$saver" 2>/dev/null; then
    fail "a move from (0, 0) to (0, 400) did not end the wall clock"
    kill "$saver"
  else
    ok "a move from (0, 0) to (0, 400) ends the wall clock"
  fi
  ;;
two-screens)
  # Where each window is: "<screen> <width>x<height>" of the program's visible window of that class.
  where() { # class
    local w
    for s in 0 1; do
      w="$(DISPLAY="${DISPLAY%.*}.$s" xdotool search --screen "$s" --onlyvisible --class "$1" 2>/dev/null | head -1 || true)"
      [ -n "$w" ] || continue
      eval "$(DISPLAY="${DISPLAY%.*}.$s" xdotool getwindowgeometry --shell "$w")"
      echo "$s ${WIDTH}x$HEIGHT"
      return
    done
    echo "none"
  }
  # The X screens of one display share the name "screen": the program tells them apart by number.
  second="2 screen#2  (1280 x 1024)"
  seed_user
  start_main
  got="$(where Vantorel)"
  import -display "${DISPLAY%.*}.0" -window root "$shots/fault-two-screens-first.png"
  [ "${got%x*}" = "0 1920" ] && ok "the window fills the first screen ($got)" || fail "the window is $got, not 1920 wide on the first screen"
  close_main
  # Read by the next start from the text file: its save number is the database's.
  text_settings "current monitor=$second" "screensaver monitor=$second"
  start_main
  got="$(where Vantorel)"
  import -display "${DISPLAY%.*}.1" -window root "$shots/fault-two-screens-second.png"
  [ "${got%x*}" = "1 1280" ] && ok "asked for the second screen, the window fills it ($got)" ||
    fail "asked for the second screen, the window is $got"
  close_main
  "$prog/Meridane_Saver" wall > /dev/null 2>&1 &
  saver=$!
  sleep 4
  got="$(where Meridane_Saver)"
  import -display "${DISPLAY%.*}.1" -window root "$shots/fault-two-screens-wall.png"
  [ "$got" = "1 1280x1024" ] && ok "the wall clock asked for the second screen fills it ($got)" ||
    fail "the wall clock asked for the second screen is $got"
  kill "$saver" 2>/dev/null || true
  ;;
failed-save)
  as_user
  first_close
  sums="$(sha256sum "$d/locations.txt" "$d/locations.db")"
  start_main
  chmod 555 "$d"
  close_main
  chmod 755 "$d"
  [ "$boxes" -eq 1 ] && ok "the close said so in one box" || fail "$boxes boxes at the close, not one"
  [ "$rc" -eq 1 ] && ok "the program ended with code 1" || fail "the program ended with code $rc after a failed save"
  [ "$(sha256sum "$d/locations.txt" "$d/locations.db")" = "$sums" ] || fail "the files changed"
  ;;
damaged-text)
  first_close 7
  for how in zeros cut; do
    cp "$d/locations.txt" "$HOME/text-before"
    # Numbered past the database, as a later close would have left it, then damaged.
    set_text "save count" $(($(stored_count) + 1))
    py "$d/locations.txt" "$how" <<'PY'
import sys
f, how = sys.argv[1:3]
data = open(f, "rb").read()
if how == "zeros":
    a, b = data.index(b"[location 4]"), data.index(b"[location 6]")
    data = data[:a] + b"\0" * (b - a) + data[b:]
else:
    data = data[:data.index(b"name=Userplace 7") + 6]
open(f, "wb").write(data)
PY
    cp "$d/locations.txt" "$HOME/damaged"
    start_main
    [ "$boxes" -eq 1 ] && ok "$how: one box at the start" || fail "$how: $boxes boxes at the start, not one"
    logged "locations.txt is damaged ("
    logged "settings from locations.db: 7 locations"
    close_main
    [ "$(zoom_places)" = "yes 7 yes 7" ] && ok "$how: the seven places of the database were read and saved ($(files))" ||
      fail "$how: the files hold $(files), not the seven zoomed places"
    cmp -s "$d/locations.txt.bad" "$HOME/damaged" && ok "$how: the damaged file was kept as locations.txt.bad" ||
      fail "$how: locations.txt.bad is not the damaged file"
    rm -f "$d/locations.txt.bad"
  done
  ;;
cr-only)
  first_close
  # Zoomed out and numbered past the database, with a CR alone ending each line.
  set_text zoomed no
  set_text "save count" 2
  py "$d/locations.txt" <<'PY'
import sys
f = sys.argv[1]
text = open(f, "rb").read()
open(f, "wb").write(text.replace(b"\r\n", b"\r"))
PY
  start_main
  logged "settings from locations.txt: 3 locations"
  close_main
  [ "$(zoom_places)" = "no 3 no 3" ] && ok "the places of the file with CR line ends were read and saved ($(files))" ||
    fail "the files hold $(files) after a start from the file with CR line ends"
  ;;
locked-start)
  first_close
  # The database holds the later save (zoomed, 2), the text file the earlier (zoomed out, 1).
  set_text zoomed no
  set_db "save count" 2
  # Another program holds the database in a transaction of its own through the start, for 6 s.
  py "$d/locations.db" "$HOME/held" <<'PY' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
time.sleep(6)
c.execute("ROLLBACK")
PY
  holder=$!
  for _ in $(seq 1 100); do [ -e "$HOME/held" ] && break; sleep 0.05; done
  start_main
  [ "$boxes" -eq 1 ] && ok "one box at the start" || fail "$boxes boxes at the start, not one"
  logged "locations.db: another program holds it locked; the settings are read from locations.txt"
  wait "$holder"
  close_main
  [ "$rc" -eq 0 ] || fail "the program ended with code $rc"
  logged "holds a later save than the"
  [ "$(zoom_places)" = "no 3 yes 3" ] && ok "neither file was written over the later save ($(files))" ||
    fail "the close wrote over the later save: the files hold $(files)"
  ls "$d" | grep -q "unsaved\.txt$" && ok "the run's settings were kept beside the files" ||
    fail "the run's settings were not kept: $(ls "$d" | tr '\n' ' ')"
  start_main
  logged "settings from locations.db: 3 locations"
  close_main
  [ "$(zoom_places)" = "yes 3 yes 3" ] && ok "the next start took the later save ($(files))" ||
    fail "the next start left $(files)"
  ;;
save-count)
  first_close
  top=999999999999999999
  set_stored "save count" "$top"
  cp "$d/locations.db" "$HOME/db-before"
  start_main
  zoom_out
  close_main
  [ "$(stored_count)" = "$top" ] && ok "the count at its top stays there" || fail "the close wrote the count $(stored_count)"
  # The close's database write lost: the earlier save's database beside the later text file.
  cp "$HOME/db-before" "$d/locations.db"
  start_main
  logged "settings from locations.txt"
  close_main
  [ "$(zoom_places)" = "no 3 no 3" ] && ok "the later save came back ($(files))" ||
    fail "the start took the earlier save: the files hold $(files)"
  ;;
odd-files)
  first_close
  cp "$d/locations.txt" "$HOME/text"
  cp "$d/locations.db" "$HOME/db"
  for how in text-pipe db-pipe text-zero; do
    case "$how" in
    text-pipe) rm "$d/locations.txt" && mkfifo "$d/locations.txt" ;;
    db-pipe) rm "$d/locations.db" && mkfifo "$d/locations.db" ;;
    text-zero) rm "$d/locations.txt" && ln -s /dev/zero "$d/locations.txt" ;;
    esac
    start_main
    [ "$boxes" -eq 1 ] && ok "$how: one box at the start" || fail "$how: $boxes boxes at the start, not one"
    logged "cannot be opened (it is a"
    close_main
    [ "$rc" -eq 0 ] || fail "$how: the program ended with code $rc"
    logged "the settings were not saved"
    case "$how" in
    text-pipe) [ -p "$d/locations.txt" ] ;;
    db-pipe) [ -p "$d/locations.db" ] ;;
    text-zero) [ "$(readlink "$d/locations.txt")" = /dev/zero ] ;;
    esac && ok "$how: the start and the close did not wait and left it as it is" || fail "$how: it was replaced"
    rm -f "$d/locations.txt" "$d/locations.db"
    cp "$HOME/text" "$d/locations.txt"
    cp "$HOME/db" "$d/locations.db"
  done
  ;;
no-zones)
  seed_user
  sed -i 's/^windows name=GMT Standard Time\r$/windows name=Tokyo Standard Time\r/' "$d/locations.txt"
  in_namespace "mount -t tmpfs none /usr/share/zoneinfo" || { ok "skipped: no mount namespace here"; exit 0; }
  start_main
  [ "$boxes" -eq 1 ] && ok "one box at the start" || fail "$boxes boxes at the start, not one"
  logged "the system's time-zone data cannot be found: every location and the clock show UTC"
  close_main
  [ "$(tr -d '\r' < "$d/locations.txt" | grep -c '^windows name=Tokyo Standard Time$')" = 3 ] &&
    [ "$(py "$d/locations.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
names = [r[0] for r in c.execute("select name from sqlite_master where type='table' and name like 'location %'")]
print(sum(c.execute("select count(*) from `%s` where key='windows name' and value='Tokyo Standard Time'" % n).fetchone()[0] for n in names))
PY
)" = 3 ] && ok "the places kept their zones in both files" || fail "the zones were not kept"
  ;;
db-kept)
  first_close
  group=nogroup
  [ "$(id -u)" = 0 ] || group="$(id -gn)"
  chmod 640 "$d/locations.db"
  chgrp "$group" "$d/locations.db"
  start_main
  close_main
  [ "$(stat -c '%a %G' "$d/locations.db")" = "640 $group" ] && ok "the mode and the group were kept" ||
    fail "the database is now $(stat -c '%a %G' "$d/locations.db"), not 640 $group"
  mkdir -p "$HOME/elsewhere"
  mv "$d/locations.db" "$HOME/elsewhere/locations.db"
  ln -s "$HOME/elsewhere/locations.db" "$d/locations.db"
  start_main
  zoom_out
  close_main
  [ -L "$d/locations.db" ] && [ "$(readlink "$d/locations.db")" = "$HOME/elsewhere/locations.db" ] &&
    ok "the link stays a link" || fail "the link was replaced: $(ls -l "$d/locations.db")"
  [ "$(zoom_places)" = "no 3 no 3" ] && ok "its file holds the save ($(files))" || fail "the files hold $(files)"
  ;;
same-name)
  seed_user
  printf '[location 2]\r\nname=Userplace 4\r\nwindows name=GMT Standard Time\r\nlat=1\r\nlong=2\r\n\r\n' >> "$d/locations.txt"
  start_main
  logged "locations.txt has two sections [location 2]: the second is read as [location 2 (2)]"
  logged "settings from locations.txt: 4 locations"
  close_main
  [ "$(places)" = "4 4" ] && ok "both places of one section name were kept ($(files))" ||
    fail "the files hold $(files), not four places"
  ;;
no-home)
  # Without HOME the user's home is the user database's: the superuser's /root, over which a
  # folder of the case is mounted.
  own_home="$(getent passwd 0 | cut -d: -f6)" # the program's user in the namespace, also for others
  mkdir -p "$HOME/passwd-home"
  in_namespace "mount --bind '$HOME/passwd-home' '$own_home'" || { ok "skipped: no mount namespace here"; exit 0; }
  runner=(env -u HOME "${runner[@]}")
  d="$HOME/passwd-home/Documents/Corvath/Tarnwell/Globe"
  seed_user
  start_main
  close_main
  [ "$rc" -eq 0 ] || fail "the program ended with code $rc"
  [ "$(places)" = "3 3" ] && ok "the files are in the user's home ($(files))" ||
    fail "the user's home holds $(files)"
  [ ! -e /Documents/Corvath ] || fail "files were written under /Documents"
  ;;
odd-names)
  seed_user
  printf '[location \xef\xbf\xbf]\r\nname=Userplace 4\r\n\r\n[location \xef\xbf\xbe]\r\nname=Userplace 5\r\n\r\n' >> "$d/locations.txt"
  # Closed (SIGTERM, as at a logout) before any page is made, which saves the sections as they
  # were read: the window never becomes active on the offscreen platform.
  QT_QPA_PLATFORM=offscreen "$prog/Vantorel" > "$shots/fault-$case_name.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 400); do grep -q "settings from" "$d/log.txt" 2>/dev/null && break; sleep 0.05; done
  sleep 1
  kill -TERM "$pid"
  for _ in $(seq 1 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { fail "no end after SIGTERM"; kill -9 "$pid"; }
  rc=0
  wait "$pid" || rc=$?
  logged "settings from locations.txt: 5 locations"
  [ "$rc" -eq 0 ] || fail "the program ended with code $rc"
  grep -q "could not save" "$d/log.txt" && fail "a save failed: $(grep "could not save" "$d/log.txt")"
  [ "$(places)" = "5 5" ] && ok "the places were read and saved ($(files))" || fail "the files hold $(files)"
  ;;
locale)
  mkdir -p "$HOME/locale"
  localedef -i de_DE -f UTF-8 "$HOME/locale/de_DE.UTF-8" > /dev/null 2>&1 || { ok "skipped: no localedef here"; exit 0; }
  runner=(env LOCPATH="$HOME/locale" LC_ALL=de_DE.UTF-8)
  seed_user
  start_main
  close_main
  line="$(grep -E "(closing|paused): [0-9]+ frames shown in" "$d/log.txt" | tail -1)"
  [[ "$line" =~ in\ [0-9]+\.[0-9]\ seconds ]] && ok "the log's seconds keep their point: $line" ||
    fail "the log writes \"$line\""
  ;;
no-count-tie)
  first_close
  used="$(tr -d '\r' < "$d/locations.txt" | sed -n 's/^last used=//p')"
  set_text "save count" -
  set_text zoomed no
  py "$d/locations.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("delete from settings where key='save count'")
c.commit()
PY
  start_main
  logged "locations.txt and locations.db were last used at one time ($used against $used): locations.txt is read"
  close_main
  [ "$(zoom_places)" = "no 3 no 3" ] && ok "the text file, written first, was read ($(files))" ||
    fail "the database was read: the files hold $(files)"
  ;;
log-leftover)
  first_close
  # 4194304 is past the largest process id the system hands out: the process that left it is gone.
  echo half > "$d/.log.txt.~4194304-1.tmp"
  start_main
  [ ! -e "$d/.log.txt.~4194304-1.tmp" ] && ok "the log's leftover was removed" || fail "the log's leftover is still there"
  logged "removed $d/.log.txt.~4194304-1.tmp, left by a save that was cut short"
  close_main
  ;;
*)
  echo "faulttable: no case $case_name (cases: ${all_cases[*]})" >&2
  exit 2
  ;;
esac
exit "$failures"
