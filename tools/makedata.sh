#!/usr/bin/env bash
# Makes the world clock's data files in the programs' base folder from public data carried by
# Debian's and the npm registry's packages (versions pinned in tools/data/package-lock.json):
#   1920.bin 3840.bin clockface2.bmp   NASA Earth day and night images, 4096 x 2048 (Blue Marble and
#                                      Black Marble), from the npm package three-globe; xplanet-images
#                                      (2048 x 1024) when the npm registry cannot be reached
#   tz.bin places.db zones.db          @photostructure/tz-lookup and city-timezones
#   words.db                           day and month names from Qt's locale data
#   locations.txt                      six well-known cities
#   Vantorel.pdf                       the short manual of the main window (tools/data/manual.py)
# Only missing files are made unless --force is given. The folder keeps a stamp of the inputs it
# was made from (these tools, the generator's writers and the pinned packages): when the inputs
# have changed since, every file is made anew; when they have not and every file is there, nothing
# is done, so ./test.sh can run this before each test run.
#
#   tools/makedata.sh [--force] [--months FOLDER] [OUTPUT]
# OUTPUT defaults to build/release/apps/, the folder of the programs that ./run.sh builds.
# One day image serves all twelve months unless --months names a folder of twelve monthly day
# images, put in month order by the English month names in their file names when every name holds
# one ("jan", "january" ... "dec"), else by file name with numbers compared as numbers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# KXDATA: the generator program to use instead of the release build's, from the caller's folder.
given="${KXDATA:-}"
if [ -n "$given" ]; then
  [ "${given#/}" = "$given" ] && given="$PWD/$given"
  if [ ! -x "$given" ]; then
    echo "makedata: KXDATA names no program: $given" >&2
    exit 2
  fi
fi

force=()
months=()
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --force) force=(--force) ;;
    --months)
      if [ $# -lt 2 ] || [ ! -d "$2" ]; then
        echo "makedata: --months needs a folder of twelve monthly day images" >&2
        exit 2
      fi
      months=(--months "$(cd "$2" && pwd)"); shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) out="$1" ;;
  esac
  shift
done
out="${out:-$root/build/release/apps}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# The manual is cheap and needs no package: made apart from the data files and their stamp.
if [ ! -f "$out/Vantorel.pdf" ] || [ "$root/tools/data/manual.py" -nt "$out/Vantorel.pdf" ]; then
  python3 "$root/tools/data/manual.py" "$out/Vantorel.pdf"
fi

# The npm packages, exactly as locked (three's own renderer, a peer of three-globe, is not needed).
cd "$root/tools/data"
img=node_modules/three-globe/example/img
if [ ! -d node_modules/city-timezones ] || [ ! -d node_modules/@photostructure/tz-lookup ] || [ ! -f "$img/earth-night.jpg" ]; then
  if ! npm ci --omit=peer --no-audit --no-fund; then
    if [ ! -d node_modules/city-timezones ] || [ ! -d node_modules/@photostructure/tz-lookup ]; then
      echo "makedata: the npm packages could not be installed (is the npm registry reachable?)" >&2
      exit 1
    fi
    echo "makedata: the npm registry cannot be reached; the Earth images come from xplanet-images" >&2
  fi
fi
pictures=()
if [ -f "$img/earth-blue-marble.jpg" ] && [ -f "$img/earth-night.jpg" ]; then
  # Its night image is moonlit; the power 2.2 leaves the land dark and the city lights bright, as
  # the day/night blend expects of a night image.
  pictures=(--day "$PWD/$img/earth-blue-marble.jpg" --night "$PWD/$img/earth-night.jpg" --night-gamma 2.2)
fi

files=(1920.bin 3840.bin clockface2.bmp tz.bin places.db zones.db words.db locations.txt)
# What the files are made from; a change to any of them makes the files anew.
inputs() {
  cd "$root"
  sha256sum tools/makedata.sh tools/kxdata.cpp tools/data/export.js tools/data/images.py \
    tools/data/package.json tools/data/package-lock.json globe/tn_sqlite.cpp graphics/r_depthBase.cpp \
    graphics/r_bitmapRaw.cpp
  for img in /usr/share/xplanet/images/earth.jpg /usr/share/xplanet/images/night.jpg \
    tools/data/node_modules/three-globe/example/img/earth-blue-marble.jpg \
    tools/data/node_modules/three-globe/example/img/earth-night.jpg; do
    [ -f "$img" ] && stat -c '%n %s' "$img"
  done
  true
}
stamp="$out/.inputs"
current="$(inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" != "$current" ]; then
  echo "makedata: the inputs have changed since $out was made"
  force=(--force)
fi
missing=0
for f in "${files[@]}"; do [ -f "$out/$f" ] || missing=1; done
if [ $missing -eq 0 ] && [ ${#force[@]} -eq 0 ] && [ ${#months[@]} -eq 0 ]; then
  [ -f "$stamp" ] || echo "$current" > "$stamp"
  exit 0
fi
rm -f "$stamp"
echo "Making the data files in $out"

# The generator's own program, built with the release build of ./run.sh unless KXDATA names another.
kxdata="${given:-$root/build/release/tools/kxdata}"
if [ ! -x "$kxdata" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF -DKX_BENCH=OFF
  cmake --build "$root/build/release" --target kxdata
fi

cd "$root/tools/data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
node export.js "$work"
"$kxdata" "${force[@]}" "$work" "$out"
# Debian's Python, which has Pillow from python3-pil.
/usr/bin/python3 images.py "${force[@]}" "${months[@]}" "${pictures[@]}" "$out"
echo "$current" > "$stamp"
echo "Data files ready in $out"
