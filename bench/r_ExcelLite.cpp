// The workbook reader loading a sheet of 100,000 rows of 10 columns (texts through shared strings,
// whole numbers, reals, Booleans), the way the file picker's import does: unzip, shared strings,
// the sheet into its work database. KX_BENCH_XLSX names a workbook to load instead (its first
// sheet; tools/bench_import.sh gives one written by ogr2ogr and times ogr2ogr on it as well).
#include "forms.h"
#include "r_ExcelLite.h"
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
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Data rows only: the header row comes on top, so the sheet made has 100,001 rows. A larger number
// also has to keep the int products in `bookFile` within range.
constexpr int benchRows = 100000;

// The workbook made here, removed at the end.
std::string madeFile;

// `s` is the index of a shared string written as text, not the string itself: ("A1", "0") gives a
// cell that shows the first entry of the shared strings.
std::string sharedCell(const std::string& ref, const std::string& s) {
    return "<c r=\"" + ref + "\" t=\"s\"><v>" + s + "</v></c>";
}

// The path is kept in a static, so the workbook is made once, on the first call, and every later
// benchmark and repetition loads the same file. A workbook named by KX_BENCH_XLSX returns early
// and leaves `madeFile` empty, which is what keeps `main` from deleting it.
std::string bookFile() {
    static std::string file;
    if (!file.empty()) return file;
    if (const char* given = std::getenv("KX_BENCH_XLSX"); given && *given) return file = given;
    const std::string dir = "/tmp/kxbench-xlsx-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir + "xl/worksheets");
    std::string shared = "<?xml version=\"1.0\"?>\n<sst>";
    int strings = 0;
    // Appends one entry and returns its index, counted from 0 in the order of the calls. Equal
    // texts are not merged, so a sheet of 100,000 rows gets 10 + 4 + 300,000 entries. Texts go in
    // unescaped and must hold no `<` or `&`.
    auto addShared = [&](const std::string& s) {
        shared += "<si><t>" + s + "</t></si>";
        return std::to_string(strings++);
    };
    std::string sheet = "<?xml version=\"1.0\"?>\n<worksheet><sheetData>\n<row r=\"1\">";
    const char* names[] = {"id", "name", "code", "value", "ratio", "flag", "city", "count", "price", "note"};
    for (int c = 0; c < 10; ++c)
        sheet += sharedCell(std::string(1, static_cast<char>('A' + c)) + "1", addShared(names[c]));
    sheet += "</row>\n";
    // Added once, as entries 10 to 13 after the ten column names, and then shared by all rows: the
    // only strings here that many cells point to.
    const std::string cities[] = {addShared("Paris"), addShared("Berlin"), addShared("Roma"),
                                  addShared("Madrid")};
    for (int i = 0; i < benchRows; ++i) {
        // Row 1 is the header, so i = 0 is written as row 2.
        const std::string r = std::to_string(i + 2);
        // The values follow from i alone, so every run loads the same data. For i = 1234 the price
        // is 234.34 and the flag 0. The largest product, 99,999 * 7919 = 791,892,081, fits an int;
        // past about 271,000 rows it would not.
        sheet += "<row r=\"" + r + "\">\n<c r=\"A" + r + "\"><v>" + std::to_string(i) + "</v></c>\n" +
                 sharedCell("B" + r, addShared("name " + std::to_string(i))) + "\n" +
                 sharedCell("C" + r, addShared("C" + std::to_string(i * 7 % 100000))) + "\n<c r=\"D" + r +
                 "\"><v>" + std::to_string(i * 37 % 2000001 - 1000000) + "</v></c>\n<c r=\"E" + r +
                 "\"><v>0." + std::to_string(i * 7919 % 1000000007) + "</v></c>\n<c r=\"F" + r +
                 "\" t=\"b\"><v>" + std::to_string(i % 2) + "</v></c>\n" +
                 sharedCell("G" + r, cities[i % 4]) + "\n<c r=\"H" + r + "\"><v>" + std::to_string(i % 101) +
                 "</v></c>\n<c r=\"I" + r + "\"><v>" + std::to_string(i % 1000) + "." +
                 std::to_string(i % 100) + "</v></c>\n" +
                 sharedCell("J" + r, addShared("note text " + std::to_string(i % 1000))) + "\n</row>\n";
    }
    sheet += "</sheetData></worksheet>";
    shared += "</sst>";
    WriteFileBytes(dir + "xl/worksheets/sheet1.xml", sheet);
    WriteFileBytes(dir + "xl/sharedStrings.xml", shared);
    WriteFileBytes(dir + "xl/workbook.xml",
                   "<workbook><sheets><sheet name=\"big\" sheetId=\"1\"/></sheets></workbook>");
    Tzip z;
    // The second argument is the name inside the archive, without the temporary folder.
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml"})
        z.add(dir + part, part);
    // Zipped into the folder of its parts, so removing that one folder at the end clears
    // everything.
    file = madeFile = dir + "big.xlsx";
    z.zip(file);
    return file;
}

// The workbook alone: unzipped, its sheets listed and its shared strings read.
void BM_XlsxOpenWorkbook(benchmark::State& state) {
    const std::string file = bookFile();
    // The reader lives inside the loop, so each pass opens the workbook anew and its destruction
    // is timed too. Making the file stays outside the timing.
    for (auto _ : state) {
        TxlsxRead x(file);
        benchmark::DoNotOptimize(x.strings.size());
    }
}
BENCHMARK(BM_XlsxOpenWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The whole import: the reader made (unzip, sheet list, shared strings) and its first sheet loaded.
void BM_XlsxLoadSheet(benchmark::State& state) {
    const std::string file = bookFile();
    int64_t rows = 0;
    for (auto _ : state) {
        TxlsxRead x(file);
        // A workbook with no sheets passes an empty name instead of reading entry 0 of an empty
        // list.
        x.setSheet(x.sheets()->Count() > 0 ? x.sheets()->Strings(0) : std::string());
        // Counted from what was loaded, so rows a second also hold for a workbook given by
        // KX_BENCH_XLSX.
        rows += x.records();
        benchmark::DoNotOptimize(x.records());
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_XlsxLoadSheet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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
        {"r_ExcelLite", r_ExcelLite_initialization, r_ExcelLite_finalization},
    });
    os = new Tos();
    os->discardchanges = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the last benchmark, since all of them share the file. It stays empty if the
    // workbook was given or no benchmark that ran asked for one.
    if (!madeFile.empty()) std::filesystem::remove_all(std::filesystem::path(madeFile).parent_path());
    finalizeUnits();
    return 0;
}
