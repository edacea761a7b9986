#!/usr/bin/env bash
# Reference data of the world clock's places and zones, in OUTPUT (build/refdata unless named);
# the tests read them through $KX_REF_DIR:
#   placezones.tsv  every city of the source the places database was made from (the npm package
#                   city-timezones, which tools/makedata.sh installs) with its tz database zone, and
#                   every zone's offsets 2025-2027 as zdump gives them (tools/refdata/placezones.py)
# Run after tools/makedata.sh, which installs the package. Made once and kept; a stamp of the
# inputs (the script, the city list, the tz database) makes it anew when they change.
#
#   tools/placesref.sh [OUTPUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/refdata}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cities="$root/tools/data/node_modules/city-timezones/data/cityMap.json"
if [ ! -f "$cities" ]; then
  echo "placesref: no $cities (tools/makedata.sh installs it)" >&2
  exit 1
fi
inputs() {
  sha256sum "$root/tools/placesref.sh" "$root/tools/refdata/placezones.py" "$root/tools/refdata/zones.py" "$cities"
  dpkg-query -W -f='${Package} ${Version}\n' tzdata 2>/dev/null || true
}
stamp="$out/.placezones"
current="$(inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$current" ] && [ -f "$out/placezones.tsv" ]; then
  exit 0
fi
rm -f "$stamp"
# Debian's Python: zoneinfo lists the zones, zdump gives their offsets.
/usr/bin/python3 "$root/tools/refdata/placezones.py" "$cities" "$out/placezones.tsv.part"
mv "$out/placezones.tsv.part" "$out/placezones.tsv"
echo "$current" > "$stamp"
echo "Places reference data ready in $out"
