#!/usr/bin/env bash
# Real workbooks and GeoPackages for the import readers' tests, each beside what an independent
# tool reads from it, in OUTPUT (build/importdata unless named):
#   xlsx/       books.xlsx written three ways: by GDAL's ogr2ogr from comma-separated files
#               (ogr.xlsx), by Debian's python3-openpyxl (openpyxl.xlsx) and by the npm package
#               exceljs (exceljs.xlsx, pinned in tools/importdata/package-lock.json, installed into
#               OUTPUT/npm); for each, <name>.txt is what openpyxl reads from it
#               (tools/importdata/readbook.py) and <name>.sheets the sheets ogrinfo lists
#   gpkg/       the GeoPackages of r-cran-sf (nc, b_pump, buildings, nospatial; its package unpacked
#               with dpkg-deb, the one tools/shapedata.sh fetched when it is there); GeoPackages
#               ogr2ogr makes of naturalearth_lowres (also with -dim XYZ) and of naturalearth_cities
#               (as the layer "Place Text") from tools/shapedata.sh's files (KX_SHAPE_DIR, by
#               default build/shapedata, made first when missing)
#   ogr/        ogr2ogr -f CSV -explodecollections -lco GEOMETRY=AS_WKT of each GeoPackage layer,
#               with 17 significant digits
# Each part is made once and kept; a stamp of the inputs (these tools, the packages' versions)
# makes everything anew when they change, so ./test.sh can run this before every test run.
#
#   tools/importdata.sh [OUTPUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/importdata}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tools="$root/tools/importdata"
shapes="${KX_SHAPE_DIR:-$root/build/shapedata}"
# Debian's Python, which has openpyxl from python3-openpyxl.
py=/usr/bin/python3

inputs() {
  cd "$root"
  sha256sum tools/importdata.sh tools/importdata/*.py tools/importdata/*.js tools/importdata/package.json \
    tools/importdata/package-lock.json
  dpkg-query -W -f='${Package} ${Version}\n' gdal-bin python3-openpyxl 2>/dev/null || true
  apt-cache policy r-cran-sf 2>/dev/null | grep -E '^[a-z]|Candidate' || true
}
stamp="$out/.inputs"
current="$(inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$current" ] && [ -f "$out/ogr/naturalearth_lowres.csv" ]; then
  exit 0
fi
echo "Making the import readers' test data in $out"
rm -rf "$out/xlsx" "$out/gpkg" "$out/ogr"
rm -f "$stamp"
mkdir -p "$out/xlsx" "$out/gpkg" "$out/ogr" "$out/debs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---- workbooks ----
mkdir -p "$work/csv"
cat > "$work/csv/Alpha.csv" <<'EOF'
Name,Label,Flag,Value,Code
Ann,shared text,true,1.5,01234
Bob,Données & more,false,-2,O'Brien
Cy,"Hello, World",true,0.30000000000000004,"line one
line two"
Dee,  padded  ,false,12345678901234,Ann
EOF
printf 'Key,Value\nk1,3.5\nk2,4.25\n' > "$work/csv/Beta.csv"
ogr2ogr -f XLSX "$out/xlsx/ogr.xlsx" "$work/csv/Alpha.csv" -oo AUTODETECT_TYPE=YES
ogr2ogr -update "$out/xlsx/ogr.xlsx" "$work/csv/Beta.csv" -oo AUTODETECT_TYPE=YES
"$py" "$tools/books.py" "$out/xlsx/openpyxl.xlsx"
mkdir -p "$out/npm"
cp "$tools/package.json" "$tools/package-lock.json" "$out/npm/"
(cd "$out/npm" && npm ci --no-audit --no-fund >/dev/null)
NODE_PATH="$out/npm/node_modules" node "$tools/books.js" "$out/xlsx/exceljs.xlsx"
for book in "$out"/xlsx/*.xlsx; do
  "$py" "$tools/readbook.py" "$book" "${book%.xlsx}.txt"
  ogrinfo -ro -q "$book" | sed -n 's/^[0-9][0-9]*: \(.*\) ([^)]*)$/\1/p' > "${book%.xlsx}.sheets"
done

# ---- GeoPackages ----
deb="$(ls "$shapes"/debs/r-cran-sf_*.deb 2>/dev/null | head -1 || true)"
if [ -z "$deb" ]; then
  (cd "$out/debs" && rm -f ./*.deb &&
    apt-get download r-cran-sf 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  deb="$(ls "$out"/debs/r-cran-sf_*.deb)"
fi
dpkg-deb -x "$deb" "$work/sf"
for name in nc b_pump buildings nospatial; do
  cp "$work/sf/usr/lib/R/site-library/sf/gpkg/$name.gpkg" "$out/gpkg/"
done
if [ ! -f "$shapes/files/naturalearth_lowres.shp" ]; then
  "$root/tools/shapedata.sh" "$shapes"
fi
ne="$shapes/files/naturalearth_lowres.shp"
ogr2ogr -f GPKG "$out/gpkg/naturalearth_lowres.gpkg" "$ne" 2>/dev/null
ogr2ogr -f GPKG -dim XYZ -nln naturalearth_xyz "$out/gpkg/naturalearth_xyz.gpkg" "$ne" 2>/dev/null
ogr2ogr -f GPKG -nln "Place Text" "$out/gpkg/cities.gpkg" "$shapes/files/naturalearth_cities.shp"

# ogr2ogr's reading of each layer.
for gpkg in "$out"/gpkg/*.gpkg; do
  ogrinfo -ro -q "$gpkg" | sed -n 's/^[0-9][0-9]*: \(.*\) ([^)]*)$/\1/p' | while IFS= read -r layer; do
    OGR_WKT_PRECISION=17 ogr2ogr -f CSV -explodecollections -lco GEOMETRY=AS_WKT \
      "$out/ogr/$layer.csv" "$gpkg" "$layer"
  done
done
echo "$current" > "$stamp"
echo "Import readers' test data ready in $out"
