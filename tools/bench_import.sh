#!/usr/bin/env bash
# The import readers against GDAL's ogr2ogr on the same files, in one run with the machine's load:
#   - a workbook of 100,000 rows of 10 columns written by ogr2ogr -f XLSX from a comma-separated
#     file that Python makes: the workbook reader's whole import (unzip, shared strings, setSheet;
#     bench/r_ExcelLite.cpp) beside ogr2ogr -f Memory reading it;
#   - the countries GeoPackage that ogr2ogr makes of tools/shapedata.sh's countries shapefile
#     (135 MB): the GeoPackage reader's readLayer (bench/r_GeoPackage.cpp) beside ogr2ogr -f
#     Memory reading it.
# Medians of 3, as milliseconds and rows per second. The inputs are made once and kept in
# build/importbench (the GeoPackage takes ogr2ogr a few minutes).
#   tools/bench_import.sh [BUILD_DIR]   (default build/test, configured with -DKX_BENCH=ON)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
for b in bench_r_ExcelLite bench_r_GeoPackage; do
  [ -x "$build/bench/$b" ] || { echo "bench: no program $build/bench/$b (configure with -DKX_BENCH=ON)" >&2; exit 1; }
done
shapes="${KX_SHAPE_DIR:-$root/build/shapedata}"
data="$root/build/importbench"
mkdir -p "$data"

if [ ! -f "$data/big.xlsx" ]; then
  /usr/bin/python3 - "$data/big.csv" <<'EOF'
import csv, random, sys
random.seed(1)
with open(sys.argv[1], "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["id", "name", "code", "value", "ratio", "flag", "city", "count", "price", "note"])
    for i in range(100000):
        w.writerow([i, "name %d" % i, "C%05d" % random.randint(0, 99999), random.randint(-1000000, 1000000),
                    random.random(), random.choice(["yes", "no"]), random.choice(["Paris", "Berlin", "Roma", "Madrid"]),
                    random.randint(0, 100), round(random.uniform(0, 1000), 2), "note text %d" % (i % 1000)])
EOF
  rm -f "$data/big-tmp.xlsx"
  ogr2ogr -f XLSX "$data/big-tmp.xlsx" "$data/big.csv" -oo AUTODETECT_TYPE=YES
  mv "$data/big-tmp.xlsx" "$data/big.xlsx"
fi
if [ ! -f "$data/countries.gpkg" ]; then
  [ -f "$shapes/files/countries.shp" ] || "$root/tools/shapedata.sh" "$shapes"
  echo "Making $data/countries.gpkg with ogr2ogr (a few minutes)"
  rm -f "$data/countries.gpkg.tmp"
  ogr2ogr -f GPKG "$data/countries.gpkg.tmp" "$shapes/files/countries.shp" 2>/dev/null
  mv "$data/countries.gpkg.tmp" "$data/countries.gpkg"
fi

# Milliseconds of one command, median of 3.
ogr_ms() {
  /usr/bin/python3 - "$@" <<'EOF'
import statistics, subprocess, sys, time
times = []
for _ in range(3):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - t) * 1000)
print("%.0f" % statistics.median(times))
EOF
}
# The median of a benchmark and its items (rows or objects) per run.
bench_ms() {
  "$@" 2>/dev/null | awk '/_median/ { print $2 }'
}
rate() { # rows, milliseconds
  awk -v r="$1" -v ms="$2" 'BEGIN { printf "%.0f", r / (ms / 1000) }'
}

echo "machine: $(nproc) cores; $(uptime)"
xlsx_mb="$(du -m "$data/big.xlsx" | cut -f1)"
ours="$(KX_BENCH_XLSX="$data/big.xlsx" bench_ms "$build/bench/bench_r_ExcelLite" --benchmark_filter=BM_XlsxLoadSheet)"
peer="$(ogr_ms ogr2ogr -f Memory /dev/null "$data/big.xlsx")"
echo "A sheet of 100,000 rows x 10 columns by ogr2ogr -f XLSX (${xlsx_mb} MB), median of 3:"
echo "  TxlsxRead (unzip, shared strings, setSheet):  ${ours} ms, $(rate 100000 "$ours") rows/s"
echo "  ogr2ogr -f Memory:                            ${peer} ms, $(rate 100000 "$peer") rows/s"

gpkg_mb="$(du -m "$data/countries.gpkg" | cut -f1)"
rows="$(sqlite3 "$data/countries.gpkg" 'SELECT count(*) FROM countries' 2>/dev/null ||
  /usr/bin/python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM countries').fetchone()[0])" "$data/countries.gpkg")"
ours="$(KX_BENCH_GPKG="$data/countries.gpkg" KX_BENCH_GPKG_LAYER=countries bench_ms "$build/bench/bench_r_GeoPackage" --benchmark_repetitions=3)"
peer="$(ogr_ms ogr2ogr -f Memory /dev/null "$data/countries.gpkg")"
echo "The countries GeoPackage by ogr2ogr (${gpkg_mb} MB, ${rows} rows), median of 3:"
echo "  TreadGpKg.readLayer:                          ${ours} ms, $(rate "$rows" "$ours") rows/s"
echo "  ogr2ogr -f Memory:                            ${peer} ms, $(rate "$rows" "$peer") rows/s"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
