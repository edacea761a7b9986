// dBase tables: every row read with getRow, and a table filled row by row with addrow and
// setStringValue from comma-separated text (each row's cells held until the next row, and each
// cell written at once). $KX_BENCH_DBF names the table to read (its fields also
// make the table filled) and $KX_BENCH_CSV the text to fill it from; without them a table of
// 100,000 rows of ten fields is made by the builder first. tools/perf_shapes.sh runs these on
// 1,000,000 rows beside ogr2ogr.
#include "benchhome.h"
#include "r_dbase.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string benchFile(const char* name) {
    return std::string("/tmp/kxbench-") + std::to_string(::getpid()) + "-" + name;
}

const std::vector<TdbfMake::TfieldDef> sampleFields = {
    {"ID", 'N', 9, 0},      {"NAME", 'C', 80, 0},   {"CODE", 'C', 80, 0}, {"COUNT", 'N', 9, 0},
    {"VALUE", 'N', 24, 15}, {"RATIO", 'N', 24, 15}, {"DAY", 'D', 8, 0},   {"CITY", 'C', 80, 0},
    {"NOTE", 'C', 80, 0},   {"TOTAL", 'N', 9, 0}};

// The comma-separated sample: ten values a row.
std::string sampleCsv(int rows) {
    const std::string path = benchFile("sample.csv");
    std::ofstream out(path);
    out << "id,name,code,count,value,ratio,day,city,note,total\n";
    for (int i = 0; i < rows; ++i)
        out << i << ",word " << i % 97 << ",COD" << i % 10000 << "," << i % 99991 << ","
            << (i % 2000) - 1000.25 << "," << (i % 1000) / 1000.0 << ",2024-03-" << 10 + i % 18 << ",City "
            << i % 13 << ",a note " << i << "," << i * 7 << "\n";
    return path;
}

struct Inputs {
    std::string dbf, csv;
    std::vector<TdbfMake::TfieldDef> fields;
};

// The tables named by the environment, or the sample made once.
const Inputs& inputs() {
    static Inputs in = [] {
        Inputs i;
        const char* dbf = std::getenv("KX_BENCH_DBF");
        const char* csv = std::getenv("KX_BENCH_CSV");
        if (dbf && *dbf && csv && *csv) {
            i.dbf = dbf;
            i.csv = csv;
            Tdbf t;
            t.readonly = true;
            t.setfname(i.dbf);
            for (int c = 0; c < t.getcols(); ++c)
                i.fields.push_back({t.ColumnName(c), t.letters[static_cast<size_t>(c)], t.ColumnWidth(c),
                                    t.ColumnDecPlaces(c)});
            return i;
        }
        i.fields = sampleFields;
        i.csv = sampleCsv(100000);
        i.dbf = benchFile("sample.dbf");
        TdbfMake make;
        for (const auto& f : i.fields) make.add(f.name, f.letter, f.width, f.decplaces);
        make.save(i.dbf);
        Tdbf t;
        t.setfname(i.dbf);
        t.holdNewRow = true;
        std::ifstream text(i.csv);
        std::string line;
        std::getline(text, line);
        while (std::getline(text, line)) {
            const int r = t.addrow();
            std::string rest = line;
            for (int c = 0; c < t.getcols(); ++c) t.setStringValue(c, r, os->getnext(rest));
        }
        return i;
    }();
    return in;
}

void BM_DbfGetRow(benchmark::State& state) {
    const Inputs& in = inputs();
    int64_t rows = 0;
    for (auto _ : state) {
        Tdbf t;
        t.readonly = true;
        t.setfname(in.dbf);
        for (int r = 0; r < t.records(); ++r) benchmark::DoNotOptimize(t.getRow(r)->Count());
        rows += t.records();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DbfGetRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The table filled from the text, each row's cells held until the next row (holdNewRow) or each
// cell written to the file at once. The first table filled stays until the second, which must
// have the same bytes ("same bytes" 1).
void fill(benchmark::State& state, bool holdNewRow) {
    const Inputs& in = inputs();
    const std::string target = benchFile(holdNewRow ? "filled.dbf" : "filled-by-cell.dbf");
    int64_t rows = 0;
    for (auto _ : state) {
        TdbfMake make;
        for (const auto& f : in.fields) make.add(f.name, f.letter, f.width, f.decplaces);
        make.save(target);
        Tdbf t;
        t.setfname(target);
        t.holdNewRow = holdNewRow;
        std::ifstream text(in.csv);
        std::string line;
        std::getline(text, line);
        while (std::getline(text, line)) {
            const int r = t.addrow();
            if (r < 0) {
                state.SkipWithError(("addrow: " + t.err()).c_str());
                break;
            }
            // The sample's values hold no commas, so a plain cut at each comma reads them.
            size_t from = 0;
            for (int c = 0; c < t.getcols(); ++c) {
                const size_t to = std::min(line.find(',', from), line.size());
                t.setStringValue(c, r, line.substr(from, to - from));
                from = to + 1;
            }
        }
        if (!t.flush()) state.SkipWithError(t.err().c_str());
        rows += t.records();
    }
    const std::string other = benchFile(holdNewRow ? "filled-by-cell.dbf" : "filled.dbf");
    std::string mine, theirs;
    if (ReadFileBytes(other, theirs)) {
        state.counters["same bytes"] = ReadFileBytes(target, mine) && mine == theirs ? 1 : 0;
        std::remove(other.c_str());
        std::remove(target.c_str());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_DbfFill(benchmark::State& state) {
    fill(state, true);
}
BENCHMARK(BM_DbfFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DbfFillCellByCell(benchmark::State& state) {
    fill(state, false);
}
BENCHMARK(BM_DbfFillCellByCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    const int rc = runWithEnvironment(argc, argv);
    // A table filled when only one of the fills ran.
    std::remove(benchFile("filled.dbf").c_str());
    std::remove(benchFile("filled-by-cell.dbf").c_str());
    // The sample made for want of named tables goes.
    if (!std::getenv("KX_BENCH_DBF")) {
        std::remove(benchFile("sample.dbf").c_str());
        std::remove(benchFile("sample.csv").c_str());
    }
    return rc;
}
