#!/usr/bin/env bash
# Measures the drawing-file writer and fast reader beside GDAL's ogr2ogr on the same data, in one
# run, with the machine's load before and after: the countries shapefile of tools/shapedata.sh
# (81,848 polygons, 8.1 million points) read into a collection, written as a drawing file
# (TwriteDra) and read back object by object (TveryFastDra); ogr2ogr reads the same polygons from
# a GeoPackage into memory (-f Memory).
#   tools/perf_drawfile.sh [BUILD_DIR]   (default build/test, built with -DKX_BENCH=ON)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
perf="$root/build/perf"
mkdir -p "$perf"
cmake --build "$build" --target bench_r_Dra_file >/dev/null
[ -x "$build/bench/bench_r_Dra_file" ] || { echo "perf_drawfile: $build/bench/bench_r_Dra_file is missing (build with -DKX_BENCH=ON)" >&2; exit 1; }
"$root/tools/shapedata.sh" "$root/build/shapedata"
export KX_SHAPE_DIR="$root/build/shapedata"
countries="$KX_SHAPE_DIR/files/countries.shp"

echo "load before: $(uptime)"
gpkg="$perf/countries.gpkg"
[ -f "$gpkg" ] || ogr2ogr -f GPKG -explodecollections -nlt POLYGON "$gpkg" "$countries"
start=$(date +%s.%N)
ogr2ogr -f Memory mem "$gpkg" >/dev/null 2>&1
end=$(date +%s.%N)
t_gdal=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }')
KX_BENCH_DRA="$perf/countries.dra" "$build/bench/bench_r_Dra_file" \
  --benchmark_out="$perf/drawfile.json" --benchmark_out_format=json >/dev/null
features=$(ogrinfo -ro -so -al "$gpkg" | sed -n "s/^Feature Count: //p")
/usr/bin/python3 - "$perf/drawfile.json" "$t_gdal" "$features" <<'PY'
import json, sys
b = {x["name"].split("/")[0]: x for x in json.load(open(sys.argv[1]))["benchmarks"]}
gdal, features = float(sys.argv[2]), int(sys.argv[3])
w, r = b["BM_DraWrite"], b["BM_DraRead"]
objects = w["objects"]
tw, tr = objects / w["objects/s"], objects / r["objects/s"]
print("objects %d, points %d, drawing file %.1f MB; GeoPackage features %d" % (objects, w["points"], w["bytes"] / 1e6, features))
print("%-40s %10s %10s %8s" % ("", "seconds", "ogr2ogr", "ratio"))
print("%-40s %10.2f %10.2f %8.2f" % ("TwriteDra.write (goal: within 2x)", tw, gdal, tw / gdal))
print("%-40s %10.2f %10.2f %8.2f" % ("TveryFastDra pass (goal: no slower)", tr, gdal, tr / gdal))
PY
echo "load after: $(uptime)"
