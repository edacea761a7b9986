// Operations whose cost grew with the product of two sizes, each at sizes 10 and 100 times apart:
// a dBase table's rows deleted and updated by a list of keys (a tenth of its rows), the distinct
// values of a column of an SQLite table, a collection copied by a list of indices (a tenth of its
// objects), and user symbols appended from an ini section and from another collection. Each
// reports its items per second, which stays level when the cost follows the size.
#include "benchhome.h"
#include "r_Dra.h"
#include "r_dbase.h"
#include "r_sqlite.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string benchFile(const std::string& name) {
    return std::string("/tmp/kxbench-") + std::to_string(::getpid()) + "-" + name;
}

// A table of n rows: a key "k<i>" and a text, and a file of every tenth key (updates add a value).
std::string keyedTable(int n, const std::string& keys, bool withValues) {
    const std::string path = benchFile("keys.dbf");
    TdbfMake make;
    make.add("ID", 'C', 10, 0);
    make.add("TEXT", 'C', 20, 0);
    make.save(path);
    Tdbf t;
    t.setfname(path);
    t.holdNewRow = true;
    std::ofstream list(keys);
    for (int i = 0; i < n; ++i) {
        const int r = t.addrow();
        t.setStringValue(0, r, "k" + std::to_string(i));
        t.setStringValue(1, r, "text " + std::to_string(i));
        if (i % 10 == 3) list << "k" << i << (withValues ? ",changed\n" : "\n");
    }
    t.flush();
    return path;
}

void BM_DbfDeleteData(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string keys = benchFile("delete.txt");
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = keyedTable(n, keys, false);
        Tdbf t;
        t.setfname(path);
        state.ResumeTiming();
        t.deleteData(keys, 0);
        if (t.records() != n - n / 10) state.SkipWithError("rows left over");
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DbfDeleteData)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DbfUpdateData(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string keys = benchFile("update.txt");
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = keyedTable(n, keys, true);
        Tdbf t;
        t.setfname(path);
        state.ResumeTiming();
        t.updateData(keys, "TEXT", 0);
        if (t.getString(1, 3) != "changed") state.SkipWithError("not updated");
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DbfUpdateData)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiteUniqueValues(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = benchFile("unique.db");
    std::remove(path.c_str());
    {
        TliteDB db;
        db.setfile(path);
        db.ExecSQL("CREATE TABLE t (v TEXT)");
        db.beginUpdate();
        // Distinct values in an order far from sorted.
        for (int i = 0; i < n; ++i)
            db.ExecSQL("INSERT INTO t VALUES ('v" + std::to_string((i * 7919) % n) + "')");
        db.endUpdate();
    }
    TliteDB db;
    db.setfile(path);
    TStringList list;
    for (auto _ : state) {
        db.UniqueValuesList("t", "v", "", &list);
        if (list.Count() != n) state.SkipWithError("values lost");
    }
    state.counters["values/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
    db.setfile("");
    std::remove(path.c_str());
}
BENCHMARK(BM_LiteUniqueValues)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CollectionCopyByIndex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TgobArray source;
    TiList wanted;
    for (int i = 0; i < n; ++i) {
        source.addPoint(i, i);
        if (i % 10 == 0) wanted.push_back(i);
    }
    for (auto _ : state) {
        TgobArray copy;
        copy.copy(&source, wanted);
        if (copy.getcount() != static_cast<int>(wanted.size())) state.SkipWithError("objects lost");
    }
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CollectionCopyByIndex)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string symbolLine(int i) {
    return std::to_string(firstSymbolCode + i) + "=s" + std::to_string(i) +
           ";circle,0.00,0.00,5.00,255:-1,2.50";
}

// An ini file of n symbols in its section "symbols".
std::string symbolsIni(int n) {
    const std::string path = benchFile("symbols.ini");
    std::ofstream out(path);
    out << "[symbols]\n";
    for (int i = 0; i < n; ++i) out << symbolLine(i) << "\n";
    return path;
}

void BM_SymbolsFromIni(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = symbolsIni(n);
    TKXini ini(path, true);
    for (auto _ : state) {
        auto symbols = TcustomSymbols::createEmpty();
        symbols->addfromini(&ini);
        if (symbols->getcount() != n) state.SkipWithError("symbols lost");
    }
    state.counters["symbols/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}
BENCHMARK(BM_SymbolsFromIni)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SymbolsAppended(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = symbolsIni(n);
    auto source = TcustomSymbols::createEmpty();
    {
        TKXini ini(path, true);
        source->addfromini(&ini);
    }
    for (int i = 0; i < n; ++i) source->getItem(i);
    for (auto _ : state) {
        auto target = TcustomSymbols::createEmpty();
        target->append(source.get());
        if (target->getcount() != n) state.SkipWithError("symbols lost");
    }
    state.counters["symbols/s"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}
BENCHMARK(BM_SymbolsAppended)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const int rc = runWithEnvironment(argc, argv);
    for (const char* f : {"keys.dbf", "delete.txt", "update.txt"}) std::remove(benchFile(f).c_str());
    return rc;
}
