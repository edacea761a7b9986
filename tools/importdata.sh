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
#               and the GeoPackage ogr2ogr makes of a GeoJSON of naturalearth_lowres, whose mixed
#               polygons and multi-polygons give a layer of type GEOMETRY (mixed.gpkg); NY8_bna_utm18
#               of r-cran-spdata
#   ogr/        ogr2ogr -f CSV -explodecollections -lco GEOMETRY=AS_WKT of each GeoPackage layer,
#               with 17 significant digits
#   damaged/    NY8_bna_utm18.gpkg and transfer.db (below) with one leaf page of a table given a
#               page type no b-tree page has (tools/importdata/damage.py), each with <file>.rows,
#               the rows before that page, and for the GeoPackage <file>.ogr, what ogrinfo says
#   sqlite/     transfer.db, made by the sqlite3 program from tools/importdata/transfer.sql
#   dbf/        dBase tables ogr2ogr writes in the code pages CP866, CP1251 and CP932 (which it
#               declares in a ".cpg"), each with <name>.csv, ogr2ogr's reading of it
# LibreOffice's soffice also writes a workbook (xlsx/lo.xlsx) from a comma-separated file whose
# rows are wider than its header.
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
  sha256sum tools/importdata/transfer.sql
  dpkg-query -W -f='${Package} ${Version}\n' gdal-bin python3-openpyxl sqlite3 libreoffice-calc-nogui \
    2>/dev/null || true
  apt-cache policy r-cran-sf r-cran-spdata 2>/dev/null | grep -E '^[a-z]|Candidate' || true
}
stamp="$out/.inputs"
current="$(inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$current" ] && [ -f "$out/ogr/naturalearth_lowres.csv" ]; then
  exit 0
fi
echo "Making the import readers' test data in $out"
rm -rf "$out/xlsx" "$out/gpkg" "$out/ogr" "$out/damaged" "$out/sqlite" "$out/dbf"
rm -f "$stamp"
mkdir -p "$out/xlsx" "$out/gpkg" "$out/ogr" "$out/debs" "$out/damaged" "$out/sqlite" "$out/dbf"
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
# LibreOffice writes no "spans" on its rows: a data row wider than the header tells nothing ahead.
printf 'Name,Value\nAnn,1,wide,wider\nBob,2\nCy,3,,,widest\n' > "$work/csv/lo.csv"
HOME="$work/lohome" soffice --headless "-env:UserInstallation=file://$work/lohome" \
  --infilter=CSV:44,34,76,1 --convert-to xlsx --outdir "$work/lo" "$work/csv/lo.csv" >/dev/null
cp "$work/lo/lo.xlsx" "$out/xlsx/lo.xlsx"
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
ogr2ogr -f GeoJSON "$work/ne.geojson" "$ne"
ogr2ogr -f GPKG -nln mixed "$out/gpkg/mixed.gpkg" "$work/ne.geojson"
spdata="$(ls "$out"/debs/r-cran-spdata_*.deb 2>/dev/null | head -1 || true)"
if [ -z "$spdata" ]; then
  (cd "$out/debs" && rm -f r-cran-spdata_*.deb &&
    apt-get download r-cran-spdata 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  spdata="$(ls "$out"/debs/r-cran-spdata_*.deb)"
fi
dpkg-deb -x "$spdata" "$work/spdata"
cp "$work/spdata/usr/lib/R/site-library/spData/shapes/NY8_bna_utm18.gpkg" "$out/gpkg/"

# ogr2ogr's reading of each layer.
for gpkg in "$out"/gpkg/*.gpkg; do
  # A layer of type GEOMETRY is listed without a type.
  ogrinfo -ro -q "$gpkg" | sed -n 's/^[0-9][0-9]*: //p' | sed 's/ ([^)]*)$//' | while IFS= read -r layer; do
    OGR_WKT_PRECISION=17 ogr2ogr -f CSV -explodecollections -lco GEOMETRY=AS_WKT \
      "$out/ogr/$layer.csv" "$gpkg" "$layer"
  done
done

# ---- damaged files, tables for the transfers, code pages ----
sqlite3 "$out/sqlite/transfer.db" < "$tools/transfer.sql"
"$py" "$tools/damage.py" "$out/sqlite/transfer.db" many "$out/damaged/transfer.db"
"$py" "$tools/damage.py" "$out/gpkg/NY8_bna_utm18.gpkg" sf_bna2_utm18 "$out/damaged/NY8_bna_utm18.gpkg"
ogrinfo -ro -al -q "$out/damaged/NY8_bna_utm18.gpkg" 2>&1 >/dev/null | grep ERROR \
  > "$out/damaged/NY8_bna_utm18.gpkg.ogr" || true
printf 'id,name\n1,Москва\n2,Санкт-Петербург\n3,Ёлкино (тест) №5\n' > "$work/csv/cities.csv"
printf 'id,name\n1,東京\n2,大阪 ｶﾀｶﾅ\n3,ｱｲｳ 表\n' > "$work/csv/japan.csv"
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP866 "$out/dbf/cp866.dbf" "$work/csv/cities.csv"
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP1251 "$out/dbf/cp1251.dbf" "$work/csv/cities.csv"
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP932 "$out/dbf/cp932.dbf" "$work/csv/japan.csv"
for dbf in "$out"/dbf/*.dbf; do
  ogr2ogr -f CSV "${dbf%.dbf}.csv" "$dbf"
done
echo "$current" > "$stamp"
echo "Import readers' test data ready in $out"
