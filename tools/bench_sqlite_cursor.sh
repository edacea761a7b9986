#!/usr/bin/env bash
# The table cursor against Python's sqlite3 on one table: 1,000,000 rows of 10 columns (integers,
# texts, reals) made once by Python in a temporary folder; then, in one run, the cursor reading
# every row with every column's value as text (bench/r_sqlite_cursor.cpp, median of 3) and Python
# fetching the same rows as text, two ways: each value turned into a str, and SQLite casting each
# column to TEXT (median of 3 each). The machine's load is printed with the figures.
#   tools/bench_sqlite_cursor.sh [BUILD_DIR]   (default build/test, configured with -DKX_BENCH=ON)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
bench="$build/bench/bench_r_sqlite_cursor"
cmake --build "$build" --target bench_r_sqlite_cursor >/dev/null
[ -x "$bench" ] || { echo "bench: no program $bench (configure with -DKX_BENCH=ON)" >&2; exit 1; }
work="$(mktemp -d /tmp/kxbench-sqlite-XXXXXX)"
trap 'rm -rf "$work"' EXIT
db="$work/rows.db"

python3 - "$db" <<'EOF'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("CREATE TABLE t (id INTEGER, name TEXT, kind TEXT, code TEXT, note TEXT, count INTEGER, "
            "rank INTEGER, x REAL, y REAL, stamp TEXT)")
con.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO t SELECT i, 'name ' || i, CASE i % 3 WHEN 0 THEN 'river' WHEN 1 THEN 'town' ELSE 'peak' END, "
            "printf('C%06d', i), 'a note of some length about row ' || i, i % 1000, i * 7 % 100003, i * 0.25, "
            "i / 3.0, '2024-01-' || (10 + i % 20) || ' 12:00:00' FROM n")
con.commit()
con.close()
EOF

echo "machine: $(nproc) cores; $(uptime)"
ours_ms="$(KX_BENCH_DB="$db" "$bench" --benchmark_filter=BM_CursorEveryColumnAsText 2>/dev/null |
  awk '/_median/ { print $2 }')"

read -r py_str_ms py_cast_ms < <(python3 - "$db" <<'EOF'
import sqlite3, statistics, sys, time
con = sqlite3.connect(sys.argv[1])
def as_str():
    chars = 0
    for row in con.execute("SELECT * FROM t"):
        for v in row:
            chars += len(str(v))
    return chars
cols = [r[1] for r in con.execute("PRAGMA table_info(t)")]
cast = "SELECT " + ", ".join("CAST(\"%s\" AS TEXT)" % c for c in cols) + " FROM t"
def as_cast():
    chars = 0
    for row in con.execute(cast):
        for v in row:
            chars += len(v) if v is not None else 0
    return chars
def median_ms(f):
    times = []
    for _ in range(3):
        t = time.perf_counter()
        f()
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)
print("%.0f %.0f" % (median_ms(as_str), median_ms(as_cast)))
EOF
)
echo "1,000,000 rows x 10 columns, every value as text (median of 3):"
echo "  TliteRead (StartRead, nextRow, each column's s):      ${ours_ms} ms"
echo "  Python sqlite3, each value made a str:              ${py_str_ms} ms"
echo "  Python sqlite3, each column CAST AS TEXT in SQL:    ${py_cast_ms} ms"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
