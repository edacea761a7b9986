#!/usr/bin/env bash
# Makes the world clock's data files in the programs' base folder from public data carried by
# Debian's and the npm registry's packages (versions pinned in tools/data/package-lock.json):
#   1920.bin 3840.bin clockface2.bmp   NASA Earth day and night images (xplanet-images)
#   tz.bin places.db zones.db          @photostructure/tz-lookup and city-timezones
#   words.db                           day and month names from Qt's locale data
#   locations.txt                      six well-known cities
# Only missing files are made unless --force is given.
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
missing=0
for f in "${files[@]}"; do [ -f "$out/$f" ] || missing=1; done
if [ $missing -eq 0 ] && [ ${#force[@]} -eq 0 ] && [ ${#months[@]} -eq 0 ]; then
  exit 0
fi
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
echo "Data files ready in $out"
