#!/usr/bin/env bash
# Measures the dBase tables and the shapefile reader beside GDAL's ogr2ogr on the same inputs, in
# one run, and prints rows a second for both with the machine's load before and after:
#   dBase  1,000,000 rows of ten fields (comma-separated text made here, the table made from it
#          by ogr2ogr): every row read (getRow / ogr2ogr -f Memory) and a table filled row by row
#          (addrow and setStringValue / ogr2ogr from the text to dBase), each row's cells held
#          until the next row (holdNewRow) and each cell written at once, with whether both tables
#          have the same bytes
#   shapes the countries file of tools/shapedata.sh (250 records, 920,808 rings): a whole read and
#          a getnext pass (Read / ogr2ogr -f Memory), and the polygons and their area as ogr2ogr
#          explodes them (-f CSV -explodecollections) against ours
#
#   points a file of 1,144,548 point records with three fields (an 80 MB ".dbf") made here, and the
#          same as a GeoPackage (ogr2ogr): every object and attribute read into a collection (Read,
#          readLayer) and a getnext pass, beside ogr2ogr -f Memory reading each file; medians of 5.
#          For the figures, on one core kept for timing:
#            flock /work/patches/core7.lock taskset -c 7 tools/perf_shapes.sh build/test points
#
#   tools/perf_shapes.sh [BUILD_DIR] [points]   (default build/test, built with -DKX_BENCH=ON;
#                                                "points" measures the point files alone)
# KX_PERF_BEFORE=OTHER_BUILD_DIR also runs that build's dBase benchmark on the same inputs, as the
# "before" of a change.
# The inputs are kept in build/perf and build/shapedata (or KX_SHAPE_DIR). GDAL's runs on the
# countries file take minutes (ogr2ogr organises 920,808 rings).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
perf="$root/build/perf"
mkdir -p "$perf"
py=/usr/bin/python3
needed=(bench_r_shp bench_r_GeoPackage)
[ "${2:-}" = points ] || needed+=(bench_r_dbase)
cmake --build "$build" --target "${needed[@]}" >/dev/null
for b in "${needed[@]}"; do
  [ -x "$build/bench/$b" ] || { echo "perf_shapes: $build/bench/$b is missing (build with -DKX_BENCH=ON)" >&2; exit 1; }
done
# KX_SHAPE_DIR may name shapefile data made before (read only); else it is made in build/shapedata.
if [ -z "${KX_SHAPE_DIR:-}" ]; then
  "$root/tools/shapedata.sh" "$root/build/shapedata"
  export KX_SHAPE_DIR="$root/build/shapedata"
fi

echo "load before: $(uptime)"

# The point files: made once, kept in build/perf.
points="$perf/points"
if [ ! -f "$points.gpkg" ]; then
  rm -f "$points".shp "$points".shx "$points".dbf "$points".gpkg "$points".tmp.gpkg
  "$py" - "$points" 1144548 <<'EOF'
import random, struct, sys
base, n = sys.argv[1], int(sys.argv[2])
random.seed(89)
words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"]
record = 8 + 20
with open(base + ".shp", "wb") as shp, open(base + ".shx", "wb") as shx, open(base + ".dbf", "wb") as dbf:
    def header(f, words16):
        f.write(struct.pack(">7i", 9994, 0, 0, 0, 0, 0, words16))
        f.write(struct.pack("<2i4d4d", 1000, 1, -180, -90, 180, 90, 0, 0, 0, 0))
    header(shp, (100 + n * record) // 2)
    header(shx, (100 + n * 8) // 2)
    fields = [(b"NAME", b"C", 40, 0), (b"VALUE", b"N", 19, 6), (b"CODE", b"N", 10, 0)]
    size = 1 + sum(f[2] for f in fields)
    dbf.write(struct.pack("<4BIHH20x", 3, 124, 1, 1, n, 32 * (len(fields) + 1) + 1, size))
    for name, letter, width, decimals in fields:
        dbf.write(struct.pack("<11sc4xBB14x", name, letter, width, decimals))
    dbf.write(b"\r")
    shps, shxs, dbfs = [], [], []
    for i in range(n):
        shps.append(struct.pack(">2i", i + 1, 10) +
                    struct.pack("<i2d", 1, random.uniform(-180, 180), random.uniform(-90, 90)))
        shxs.append(struct.pack(">2i", (100 + i * record) // 2, 10))
        name = "%s %s %d" % (random.choice(words), random.choice(words), i)
        dbfs.append(b" " + name.encode().ljust(40) + (b"%19.6f" % random.uniform(-1e6, 1e6)) +
                    (b"%10d" % random.randint(0, 999999999)))
        if len(shps) == 100000 or i == n - 1:
            shp.write(b"".join(shps))
            shx.write(b"".join(shxs))
            dbf.write(b"".join(dbfs))
            shps, shxs, dbfs = [], [], []
EOF
  ogr2ogr -f GPKG "$points.tmp.gpkg" "$points.shp" -nln points
  mv "$points.tmp.gpkg" "$points.gpkg"
fi
# Milliseconds of a command, median of 5.
ms5() {
  "$py" - "$@" <<'EOF'
import statistics, subprocess, sys, time
times = []
for _ in range(5):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - t) * 1000)
print("%.0f" % statistics.median(times))
EOF
}
# The median of a benchmark's time in milliseconds over 5 runs, each in a process of its own as
# each ogr2ogr is (repeated in one process, a run finds the memory of the one before it ready).
bench_median() { # filter, program, environment...
  local filter=$1 program=$2 run
  shift 2
  for run in 1 2 3 4 5; do
    env "$@" "$program" --benchmark_filter="$filter" 2>/dev/null | awk '/^BM_/ { print $2 }'
  done | sort -n | sed -n 3p
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ours_read=$(bench_median 'BM_ShpRead' "$build/bench/bench_r_shp" KX_BENCH_SHP="$points.shp")
ours_next=$(bench_median 'BM_ShpGetnext' "$build/bench/bench_r_shp" KX_BENCH_SHP="$points.shp")
ours_gpkg=$(bench_median 'BM_GpkgReadLayer' "$build/bench/bench_r_GeoPackage" KX_BENCH_GPKG="$points.gpkg" \
  KX_BENCH_GPKG_LAYER=points)
gdal_shp=$(ms5 ogr2ogr -f Memory /dev/null "$points.shp")
gdal_gpkg=$(ms5 ogr2ogr -f Memory /dev/null "$points.gpkg")
echo "1,144,548 points with three fields ($(du -mL "$points.dbf" | cut -f1) MB .dbf), median of 5, ms:"
printf "  %-52s %8s %8s %9s\n" "" ours ogr2ogr ours/ogr
printf "  %-52s %8s %8s %9s\n" "shapefile: Read into a collection (-f Memory)" "$ours_read" "$gdal_shp" \
  "$(ratio "$ours_read" "$gdal_shp")"
printf "  %-52s %8s %8s %9s\n" "shapefile: getnext pass (-f Memory)" "$ours_next" "$gdal_shp" \
  "$(ratio "$ours_next" "$gdal_shp")"
printf "  %-52s %8s %8s %9s\n" "GeoPackage: readLayer into a collection (-f Memory)" "$ours_gpkg" "$gdal_gpkg" \
  "$(ratio "$ours_gpkg" "$gdal_gpkg")"
if [ "${2:-}" = points ]; then
  echo "load after: $(uptime)"
  exit 0
fi

rows=1000000
if [ ! -f "$perf/big.csv" ]; then
  "$py" - "$perf/big.csv" "$rows" <<'EOF'
import random, sys
random.seed(45)
words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima"]
with open(sys.argv[1], "w") as f:
    f.write("id,name,code,count,value,ratio,day,city,note,total\n")
    for i in range(int(sys.argv[2])):
        f.write("%d,%s %s,%s%04d,%d,%.2f,%.6f,%04d-%02d-%02d,%s,%s,%d\n" % (
            i, random.choice(words), random.choice(words), random.choice(words)[:3].upper(), i % 10000,
            random.randint(0, 99999), random.uniform(-1000, 1000), random.random(),
            random.randint(1950, 2024), random.randint(1, 12), random.randint(1, 28),
            random.choice(words).title(), " ".join(random.choice(words) for _ in range(3)),
            random.randint(0, 999999999)))
EOF
fi

seconds() { # command...: the wall-clock seconds it took
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

rm -f "$perf"/big.dbf "$perf"/big.shp "$perf"/big.shx "$perf"/big.prj "$perf"/big.cpg
t_gdal_fill=$(seconds ogr2ogr -oo AUTODETECT_TYPE=YES -f "ESRI Shapefile" "$perf/big.dbf" "$perf/big.csv")
# A table cut short (a full disk) would make every figure wrong.
"$py" - "$perf/big.dbf" "$rows" <<'EOF' || { echo "perf_shapes: ogr2ogr did not write big.dbf whole" >&2; exit 1; }
import os, struct, sys
with open(sys.argv[1], "rb") as f:
    count, header, record = struct.unpack("<IHH", f.read(12)[4:12])
# ogr2ogr ends the table with the byte 0x1A.
sys.exit(0 if count == int(sys.argv[2]) and os.path.getsize(sys.argv[1]) == header + count * record + 1 else 1)
EOF
t_gdal_read=$(seconds ogr2ogr -f Memory mem "$perf/big.dbf")
KX_BENCH_DBF="$perf/big.dbf" KX_BENCH_CSV="$perf/big.csv" "$build/bench/bench_r_dbase" \
  --benchmark_out="$perf/dbase.json" --benchmark_out_format=json >/dev/null
before=""
if [ -n "${KX_PERF_BEFORE:-}" ]; then
  before="$(cd "$KX_PERF_BEFORE" && pwd)"
  KX_BENCH_DBF="$perf/big.dbf" KX_BENCH_CSV="$perf/big.csv" "$before/bench/bench_r_dbase" \
    --benchmark_filter=Fill --benchmark_out="$perf/dbase-before.json" --benchmark_out_format=json >/dev/null
fi

countries="$KX_SHAPE_DIR/files/countries.shp"
"$build/bench/bench_r_shp" --benchmark_out="$perf/shapes.json" --benchmark_out_format=json >/dev/null
t_gdal_shapes=$(seconds ogr2ogr -f Memory mem "$countries")
rm -f "$perf/countries.csv"
OGR_WKT_PRECISION=17 ogr2ogr -f CSV -explodecollections -lco GEOMETRY=AS_WKT "$perf/countries.csv" "$countries"

"$py" - "$perf" "$rows" "$t_gdal_fill" "$t_gdal_read" "$t_gdal_shapes" "$KX_SHAPE_DIR/files/countries.ref" "$before" <<'EOF'
import csv, json, math, re, sys
perf, rows = sys.argv[1], int(sys.argv[2])
gdal_fill, gdal_read, gdal_shapes = (float(v) for v in sys.argv[3:6])
refFile, before = sys.argv[6], sys.argv[7]

def bench(name):
    out = {}
    for b in json.load(open("%s/%s.json" % (perf, name)))["benchmarks"]:
        out[b["name"].split("/")[0]] = b
    return out

dbase, shapes = bench("dbase"), bench("shapes")
csv.field_size_limit(1 << 31)
# ogr2ogr's polygons and their area (outer rings less holes), each ring's sum taken exactly about
# its first point.
polygons, areas = 0, []
number = re.compile(r"-?[0-9.]+(?:e[-+]?[0-9]+)?")
for row in csv.DictReader(open("%s/countries.csv" % perf)):
    polygons += 1
    for k, ring in enumerate(row["WKT"][len("POLYGON (("):-2].split("),(")):
        values = [float(v) for v in number.findall(ring)]
        xs, ys = values[0::2], values[1::2]
        a = abs(math.fsum((xs[i] - xs[0]) * (ys[i + 1] - ys[0]) - (xs[i + 1] - xs[0]) * (ys[i] - ys[0])
                          for i in range(len(xs) - 1))) / 2
        areas.append(a if k == 0 else -a)
area = math.fsum(areas)
# What the GeoJSON holds, as tools/shapedata/countries.py worked it out.
reference, geojson_areas = {}, []
for text in open(refFile):
    word, *rest = text.split()
    reference[word] = rest
    if word == "area":
        geojson_areas.append(float(rest[1]))
geojson_area = math.fsum(geojson_areas)
records = int(reference["records"][0])

def line(task, ours, theirs, unit):
    print("%-44s %14.4g %14.4g %8.2f  %s" % (task, ours, theirs, ours / theirs, unit))

print("%-44s %14s %14s %8s" % ("", "ours", "ogr2ogr", "ours/ogr"))
line("dBase: every row read (getRow / -f Memory)", dbase["BM_DbfGetRow"]["rows/s"], rows / gdal_read, "rows/s")
line("dBase: table filled (addrow / CSV to dBase)", dbase["BM_DbfFill"]["rows/s"], rows / gdal_fill, "rows/s")
line("dBase: filled, each cell written at once", dbase["BM_DbfFillCellByCell"]["rows/s"], rows / gdal_fill, "rows/s")
if before:
    line("dBase: filled, before (%s)" % before, bench("dbase-before")["BM_DbfFill"]["rows/s"], rows / gdal_fill,
         "rows/s")
print("dBase: the tables filled both ways have %s bytes" % (
    "the same" if dbase["BM_DbfFillCellByCell"].get("same bytes") == 1 else "DIFFERENT"))
line("countries: Read (-f Memory)", shapes["BM_ShpRead"]["records/s"], records / gdal_shapes, "records/s")
line("countries: getnext pass (-f Memory)", shapes["BM_ShpGetnext"]["records/s"], records / gdal_shapes, "records/s")
print("countries: polygons %d ours, %d ogr2ogr, %s in the GeoJSON" % (
    shapes["BM_ShpRead"]["polygons"], polygons, reference["polygons"][0]))
print("countries: area %.9f ours, %.9f ogr2ogr, %.9f the GeoJSON's (square degrees)" % (
    shapes["BM_ShpRead"]["area"], area, geojson_area))
print("seconds: getRow %.2f, fill %.2f (cell by cell %.2f), Read %.2f, getnext %.2f; ogr2ogr: read %.2f, fill %.2f, countries %.2f" % (
    rows / dbase["BM_DbfGetRow"]["rows/s"], rows / dbase["BM_DbfFill"]["rows/s"], rows / dbase["BM_DbfFillCellByCell"]["rows/s"],
    records / shapes["BM_ShpRead"]["records/s"], records / shapes["BM_ShpGetnext"]["records/s"],
    gdal_read, gdal_fill, gdal_shapes))
EOF
echo "load after: $(uptime)"
