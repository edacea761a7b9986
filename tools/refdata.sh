#!/usr/bin/env bash
# Reference data of the core runtime's checks, made by tools others trust, in OUTPUT
# (build/refdata unless named); the tests read them through $KX_REF_DIR:
#   zones.tsv      every Windows zone's changes of offset 1900-2100 (zdump, Python's zoneinfo)
#   julian.tsv     Julian dates, weekdays and week numbers (PyEphem, Python's calendar)
#   seasons.tsv    equinoxes, solstices and the sun's entry into each sign (PyEphem)
#   texts.tsv      date and time texts written and read (Python's datetime, strftime, strptime,
#                  Babel's English month names)
#   names.tsv      day and month names of the words database's languages (Babel)
#   random.tsv     the random streams' rule written again in Python
#   arrays.tsv     the shared arrays' operations on random sequences (a model written apart)
#   scales.tsv     neat scales, neat numbers, grids and subdivisions (a model written apart,
#                  numpy's extended precision)
#   units.tsv      the units' conversion factors (PROJ's unit table, pyproj)
#   geometry.tsv   distances, triangles and boxes (shapely, exact fractions)
#   assoc.tsv, assoc/  the program that opens each file type, as GLib's Gio finds it on a desktop
#                  made here (desktop entries, update-desktop-database, application lists)
#   ini/           ini files, whole and damaged, with configparser's reading of them
#   desktop/       files of known kinds with libmagic's and the MIME database's verdicts, and
#                  gzip files with Python's reading of them
#   ortho.tsv      the globe's orthographic projection at every pixel of frames, and forward (pyproj)
#   sun.tsv        the sun's place, sidereal time, sub-solar point and elevations 1900-2100
#                  (PyEphem, skyfield)
# Each script is in tools/refdata/. Everything is made once and kept; a stamp of the inputs (the
# scripts, the tools' versions, the tz database) makes it anew when they change.
#
#   tools/refdata.sh [OUTPUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/refdata}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tools="$root/tools/refdata"
# Debian's Python, which has the reference modules from its packages.
py=/usr/bin/python3

inputs() {
  cd "$root"
  sha256sum tools/refdata.sh tools/refdata/*.py
  dpkg-query -W -f='${Package} ${Version}\n' tzdata unicode-cldr-core python3-ephem python3-babel \
    python3-shapely python3-magic libmagic1 shared-mime-info python3-pil python3-numpy python3-gi libglib2.0-0 \
    desktop-file-utils python3-pyproj python3-skyfield proj-data 2>/dev/null || true
}
stamp="$out/.inputs"
current="$(inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$current" ]; then
  exit 0
fi
echo "Making the reference data in $out"
rm -f "$stamp"
rm -rf "$out/ini" "$out/desktop"
"$py" "$tools/zones.py" "$out/zones.tsv"
"$py" "$tools/dates.py" "$out"
"$py" "$tools/texts.py" "$out/texts.tsv"
"$py" "$tools/names.py" "$out/names.tsv"
"$py" "$tools/random_streams.py" "$out/random.tsv"
"$py" "$tools/arrays.py" "$out/arrays.tsv"
"$py" "$tools/scales.py" "$out/scales.tsv"
"$py" "$tools/units.py" "$out/units.tsv"
"$py" "$tools/geometry.py" "$out/geometry.tsv"
"$py" "$tools/ini.py" "$out/ini"
"$py" "$tools/desktop.py" "$out/desktop"
"$py" "$tools/assoc.py" "$out"
"$py" "$tools/globe.py" "$out"
echo "$current" > "$stamp"
echo "Reference data ready in $out"
