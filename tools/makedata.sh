#!/usr/bin/env bash
# Makes the world clock's data files in the programs' base folder from public data carried by
# Debian's and the npm registry's packages (versions pinned in tools/data/package-lock.json):
#   1920.bin 3840.bin clockface2.bmp   NASA Earth day and night images (xplanet-images)
#   tz.bin places.db zones.db          @photostructure/tz-lookup and city-timezones
#   words.db                           day and month names from Qt's locale data
#   locations.txt                      six well-known cities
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

files=(1920.bin 3840.bin clockface2.bmp tz.bin places.db zones.db words.db locations.txt)
# What the files are made from; a change to any of them makes the files anew.
inputs() {
  cd "$root"
  sha256sum tools/makedata.sh tools/kxdata.cpp tools/data/export.js tools/data/images.py \
    tools/data/package.json tools/data/package-lock.json globe/tn_sqlite.cpp graphics/r_depthBase.cpp \
    graphics/r_bitmapRaw.cpp
  for img in /usr/share/xplanet/images/earth.jpg /usr/share/xplanet/images/night.jpg; do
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

# The generator's own program, built with the release build of ./run.sh.
kxdata="${KXDATA:-$root/build/release/tools/kxdata}"
if [ ! -x "$kxdata" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF -DKX_BENCH=OFF
  cmake --build "$root/build/release" --target kxdata
fi

# The npm packages, exactly as locked.
cd "$root/tools/data"
if [ ! -d node_modules/city-timezones ] || [ ! -d node_modules/@photostructure/tz-lookup ]; then
  if ! npm ci --no-audit --no-fund; then
    echo "makedata: the npm packages could not be installed (is the npm registry reachable?)" >&2
    exit 1
  fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
node export.js "$work"
"$kxdata" "${force[@]}" "$work" "$out"
# Debian's Python, which has Pillow from python3-pil.
/usr/bin/python3 images.py "${force[@]}" "${months[@]}" "$out"
echo "$current" > "$stamp"
echo "Data files ready in $out"
