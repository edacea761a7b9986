#!/usr/bin/env bash
# Measures the dBase tables, the shapefile reader and the GeoPackage reader beside GDAL's ogr2ogr
# on the same inputs. Every figure is of whole processes: one of ours (a benchmark program run for
# one pass of one benchmark: its start, the pass and its end) and then one of ogr2ogr's doing the
# same work, in turn, ROUNDS times (default 5), so that a change of the machine's load falls on
# both alike. For each it prints the medians of the wall time, the CPU time (user and system) and
# the peak memory (largest resident set), and ours against ogr2ogr's:
#   points a file of 1,144,548 point records with three fields (an 80 MB ".dbf") made here, and the
#          same as a GeoPackage (ogr2ogr): every object and attribute read into a collection (Read,
#          readLayer) beside ogr2ogr -f Memory reading each file
#   dBase  1,000,000 rows of ten fields (comma-separated text made here, the table made from it by
#          ogr2ogr): every row read (getRow / ogr2ogr -f Memory) and a table filled row by row
#          (addrow and setStringValue, each row's cells held until the next / ogr2ogr from the text
#          to dBase), with whether the tables filled by holding rows and cell by cell have the
#          same bytes
#   shapes the countries file of tools/shapedata.sh (250 records, 920,808 rings): a whole read
#          (Read / ogr2ogr -f Memory), and the polygons and their area as ogr2ogr explodes them
#          (-f CSV -explodecollections) against ours
# A pass that only steps through the geometries (getnext) has no like pass of ogr2ogr's and is not
# compared. For the figures, on the one core kept for timing:
#   flock /work/locks/core7.lock taskset -c 7 tools/perf_shapes.sh build/test points
#
#   tools/perf_shapes.sh [BUILD_DIR] [points]   (default build/test, built with -DKX_BENCH=ON;
#                                                "points" measures the point files alone)
# KX_PERF_ROUNDS sets the rounds. KX_PERF_BEFORE=OTHER_BUILD_DIR also runs that build's programs,
# as the "before" of a change, in the same turns. The inputs are kept in build/perf and
# build/shapedata (or KX_SHAPE_DIR). GDAL's runs on the countries file take minutes (ogr2ogr
# organises 920,808 rings).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
perf="$root/build/perf"
mkdir -p "$perf"
py=/usr/bin/python3
rounds="${KX_PERF_ROUNDS:-5}"
before=""
[ -n "${KX_PERF_BEFORE:-}" ] && before="$(cd "$KX_PERF_BEFORE" && pwd)"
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

# compare TITLE -- OURS... -- THEIRS... [-- BEFORE...]: the commands run in turn ROUNDS times, each
# as a process of its own; prints the medians of wall time, CPU time and peak memory, and ours
# against theirs. A command that fails ends the script.
compare() {
  "$py" - "$rounds" "$@" <<'EOF'
import os, shlex, statistics, subprocess, sys, time
rounds, title, rest = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
commands = []
for a in rest:
    if a == "--":
        commands.append([])
    else:
        commands[-1].append(a)
names = ["ours", "ogr2ogr", "before"][:len(commands)]

def run(words):
    t = time.perf_counter()
    p = subprocess.Popen(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit("perf_shapes: failed (%d): %s" % (status, " ".join(shlex.quote(w) for w in words)))
    # The child's own figures: CPU time of user and system, the largest resident set.
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0

figures = {n: [] for n in names}
for _ in range(rounds):
    for n, c in zip(names, commands):
        figures[n].append(run(c))
med = {n: [statistics.median(f[k] for f in figures[n]) for k in range(3)] for n in names}
print("%s (medians of %d turns)" % (title, rounds))
print("  %-10s %9s %9s %10s" % ("", "wall s", "CPU s", "peak MB"))
for n in names:
    print("  %-10s %9.2f %9.2f %10.0f" % (n, *med[n]))
print("  %-10s %9.2f %9.2f %10.2f" % ("ours/ogr", *(med["ours"][k] / med["ogr2ogr"][k] for k in range(3))))
sys.stdout.flush()
EOF
}
# One pass of one benchmark of a build's program, with the environment given: BUILD PROGRAM
# BENCHMARK VAR=value...
pass_of() {
  local dir=$1 program=$2 benchmark=$3
  shift 3
  echo env "$@" "$dir/bench/$program" "--benchmark_filter=^$benchmark/"
}
# The same pass of the build before, as a third command; nothing without one.
before_of() {
  [ -z "$before" ] || echo -- "$(pass_of "$before" "$@")"
}

# The file names here hold no blanks: the commands are split at blanks.
# shellcheck disable=SC2046
compare "1,144,548 points, shapefile: Read into a collection / ogr2ogr -f Memory" \
  -- $(pass_of "$build" bench_r_shp BM_ShpRead KX_BENCH_SHP="$points.shp") \
  -- ogr2ogr -f Memory /dev/null "$points.shp" \
  $(before_of bench_r_shp BM_ShpRead KX_BENCH_SHP="$points.shp")
# shellcheck disable=SC2046
compare "1,144,548 points, GeoPackage: readLayer into a collection / ogr2ogr -f Memory" \
  -- $(pass_of "$build" bench_r_GeoPackage BM_GpkgReadLayer KX_BENCH_GPKG="$points.gpkg" KX_BENCH_GPKG_LAYER=points) \
  -- ogr2ogr -f Memory /dev/null "$points.gpkg" \
  $(before_of bench_r_GeoPackage BM_GpkgReadLayer KX_BENCH_GPKG="$points.gpkg" KX_BENCH_GPKG_LAYER=points)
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
if [ ! -f "$perf/big.dbf" ]; then
  rm -f "$perf"/big.shp "$perf"/big.shx "$perf"/big.prj "$perf"/big.cpg
  ogr2ogr -oo AUTODETECT_TYPE=YES -f "ESRI Shapefile" "$perf/big.dbf" "$perf/big.csv"
  # A table cut short (a full disk) would make every figure wrong.
  "$py" - "$perf/big.dbf" "$rows" <<'EOF' || { rm -f "$perf/big.dbf"; echo "perf_shapes: ogr2ogr did not write big.dbf whole" >&2; exit 1; }
import os, struct, sys
with open(sys.argv[1], "rb") as f:
    count, header, record = struct.unpack("<IHH", f.read(12)[4:12])
# ogr2ogr ends the table with the byte 0x1A.
sys.exit(0 if count == int(sys.argv[2]) and os.path.getsize(sys.argv[1]) == header + count * record + 1 else 1)
EOF
fi
dbenv=(KX_BENCH_DBF="$perf/big.dbf" KX_BENCH_CSV="$perf/big.csv")
fill="$perf/fill"
mkdir -p "$fill"
# shellcheck disable=SC2046
compare "dBase, 1,000,000 rows: every row read (getRow / ogr2ogr -f Memory)" \
  -- $(pass_of "$build" bench_r_dbase BM_DbfGetRow "${dbenv[@]}") \
  -- ogr2ogr -f Memory /dev/null "$perf/big.dbf" \
  $(before_of bench_r_dbase BM_DbfGetRow "${dbenv[@]}")
# shellcheck disable=SC2046
compare "dBase, 1,000,000 rows: a table filled (addrow / ogr2ogr from the text to dBase)" \
  -- $(pass_of "$build" bench_r_dbase BM_DbfFill "${dbenv[@]}") \
  -- ogr2ogr -overwrite -oo AUTODETECT_TYPE=YES -f "ESRI Shapefile" "$fill/big.dbf" "$perf/big.csv" \
  $(before_of bench_r_dbase BM_DbfFill "${dbenv[@]}")
KX_BENCH_DBF="$perf/big.dbf" KX_BENCH_CSV="$perf/big.csv" "$build/bench/bench_r_dbase" \
  --benchmark_filter='^BM_DbfFill' --benchmark_out="$perf/dbase.json" --benchmark_out_format=json >/dev/null

countries="$KX_SHAPE_DIR/files/countries.shp"
# shellcheck disable=SC2046
compare "countries (250 records, 920,808 rings): Read into a collection / ogr2ogr -f Memory" \
  -- $(pass_of "$build" bench_r_shp BM_ShpRead KX_BENCH_SHP="$countries") \
  -- ogr2ogr -f Memory /dev/null "$countries"
KX_BENCH_SHP="$countries" "$build/bench/bench_r_shp" --benchmark_filter='^BM_ShpRead$' \
  --benchmark_out="$perf/shapes.json" --benchmark_out_format=json >/dev/null
rm -f "$perf/countries.csv"
OGR_WKT_PRECISION=17 ogr2ogr -f CSV -explodecollections -lco GEOMETRY=AS_WKT "$perf/countries.csv" "$countries"

"$py" - "$perf" "$KX_SHAPE_DIR/files/countries.ref" <<'EOF'
import csv, json, math, re, sys
perf, refFile = sys.argv[1], sys.argv[2]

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
print("dBase: the tables filled by holding rows and cell by cell have %s bytes" % (
    "the same" if dbase["BM_DbfFillCellByCell"].get("same bytes") == 1 else "DIFFERENT"))
print("countries: polygons %d ours, %d ogr2ogr, %s in the GeoJSON" % (
    shapes["BM_ShpRead"]["polygons"], polygons, reference["polygons"][0]))
print("countries: area %.9f ours, %.9f ogr2ogr, %.9f the GeoJSON's (square degrees)" % (
    shapes["BM_ShpRead"]["area"], area, math.fsum(geojson_areas)))
EOF
echo "load after: $(uptime)"
