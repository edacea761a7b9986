// The table cursor reading a whole table row by row with every column's value as text, the way a
// table view or an export reads it: 1,000,000 rows of 10 columns (integers, texts and reals).
// KX_BENCH_DB names a database file holding that table "t" (tools/bench_sqlite_cursor.sh makes
// one with Python and runs Python's sqlite3 on the same file); without it the table is made here.
#include "forms.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "r_sqlite.h"
#include "sysutils.h"
#include "units.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The table of the benchmark, as tools/bench_sqlite_cursor.sh makes it too.
const char* const tableSQL =
    "CREATE TABLE t (id INTEGER, name TEXT, kind TEXT, code TEXT, note TEXT, count INTEGER, "
    "rank INTEGER, x REAL, y REAL, stamp TEXT)";
const char* const rowsSQL =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
    "INSERT INTO t SELECT i, 'name ' || i, CASE i % 3 WHEN 0 THEN 'river' WHEN 1 THEN 'town' ELSE 'peak' "
    "END, "
    "printf('C%06d', i), 'a note of some length about row ' || i, i % 1000, i * 7 % 100003, i * 0.25, "
    "i / 3.0, '2024-01-' || (10 + i % 20) || ' 12:00:00' FROM n";

// The table made here, removed at the end.
std::string madeFile;

std::string tableFile() {
    static std::string file;
    if (!file.empty()) return file;
    if (const char* given = std::getenv("KX_BENCH_DB"); given && *given) return file = given;
    file = madeFile = "/tmp/kxbench-cursor-" + std::to_string(::getpid()) + ".db";
    std::remove(file.c_str());
    TliteDB db;
    db.setfile(file);
    // Kept in UTF-8 as most files are (and as Python's are); the connection would make UTF-16.
    db.RawExecSQL("PRAGMA encoding = 'UTF-8'");
    db.ExecSQL(tableSQL);
    db.ExecSQL(rowsSQL);
    return file;
}

void BM_CursorEveryColumnAsText(benchmark::State& state) {
    TliteDB db;
    db.setfile(tableFile());
    TliteRead lr(&db, "t");
    const int columns = lr.columns()->Count();
    int64_t rows = 0;
    for (auto _ : state) {
        size_t chars = 0;
        lr.StartRead();
        while (lr.nextRow()) {
            for (int i = 0; i < columns; ++i) chars += lr.item(i)->s().size();
            ++rows;
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_CursorEveryColumnAsText)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        {"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization},
    });
    os = new Tos();
    os->discardchanges = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!madeFile.empty()) std::remove(madeFile.c_str());
    finalizeUnits();
    return 0;
}
