// The shapefile reader on a large file: a whole read into a collection, and a pass of getnext
// without one as a preview makes it. The file is $KX_BENCH_SHP, else the countries file of
// tools/shapedata.sh in $KX_SHAPE_DIR (920,808 rings in 250 records). Counters give records and
// polygons a second, and the polygons and their area for tools/perf_shapes.sh to set beside
// ogr2ogr's.
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "r_shp.h"
#include "sysutils.h"
#include "units.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string shapefile() {
    if (const char* f = std::getenv("KX_BENCH_SHP"); f && *f) return f;
    if (const char* d = std::getenv("KX_SHAPE_DIR"); d && *d)
        return IncludeTrailingPathDelimiter(d) + "files/countries.shp";
    return {};
}

void BM_ShpRead(benchmark::State& state) {
    const std::string file = shapefile();
    if (!FileExists(file)) {
        state.SkipWithError("no shapefile: set KX_BENCH_SHP or KX_SHAPE_DIR (tools/shapedata.sh)");
        return;
    }
    int64_t records = 0, polygons = 0;
    double area = 0;
    for (auto _ : state) {
        TgobArray g;
        TReadShp reader(&g);
        reader.Read(&g, file);
        records += static_cast<int64_t>(reader.rows.size());
        polygons += g.getcount();
        area = 0;
        for (Tgob* ob : g.a) area += lineman->area(ob->xy);
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["polygons/s"] =
        benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kIsRate);
    state.counters["polygons"] =
        benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kAvgIterations);
    state.counters["area"] = area;
}
BENCHMARK(BM_ShpRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ShpGetnext(benchmark::State& state) {
    const std::string file = shapefile();
    if (!FileExists(file)) {
        state.SkipWithError("no shapefile: set KX_BENCH_SHP or KX_SHAPE_DIR (tools/shapedata.sh)");
        return;
    }
    int64_t records = 0, objects = 0;
    for (auto _ : state) {
        TReadShp reader;
        reader.setname(file);
        while (reader.getnext()) ++objects;
        records += static_cast<int64_t>(reader.rows.size());
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["polygons/s"] =
        benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShpGetnext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // A home of its own, so that the environment object's folders and log stay out of the user's.
    char home[] = "/tmp/kxbench-home-XXXXXX";
    if (::mkdtemp(home)) ::setenv("HOME", home, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({{"r_date", r_date_initialization, r_date_finalization},
                     {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
                     {"r_base", r_base_initialization, r_base_finalization},
                     {"r_Geom", r_Geom_initialization, r_Geom_finalization},
                     {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                     {"r_shp", r_shp_initialization, r_shp_finalization}});
    os = new Tos();
    if (!lineman) lineman = new TlineMan();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    os->discardchanges = true;
    delete os;
    os = nullptr;
    finalizeUnits();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
