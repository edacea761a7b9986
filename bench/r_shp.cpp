// The shapefile reader on a large file: a whole read into a collection, and a pass of getnext
// without one as a preview makes it. The file is $KX_BENCH_SHP, else the countries file of
// tools/shapedata.sh in $KX_SHAPE_DIR (920,808 rings in 250 records). Counters give records and
// polygons a second, and the polygons and their area for tools/perf_shapes.sh to set beside
// ogr2ogr's.
#include "benchhome.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_shp.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The file measured; empty, with the benchmark skipped, when there is none.
std::string shapefile(benchmark::State& state) {
    std::string file;
    if (const char* f = std::getenv("KX_BENCH_SHP"); f && *f)
        file = f;
    else if (const char* d = std::getenv("KX_SHAPE_DIR"); d && *d)
        file = IncludeTrailingPathDelimiter(d) + "files/countries.shp";
    if (FileExists(file)) return file;
    state.SkipWithError("no shapefile: set KX_BENCH_SHP or KX_SHAPE_DIR (tools/shapedata.sh)");
    return {};
}

void BM_ShpRead(benchmark::State& state) {
    const std::string file = shapefile(state);
    if (file.empty()) return;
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
    const std::string file = shapefile(state);
    if (file.empty()) return;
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
    return runWithEnvironment(argc, argv,
                              {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                               {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                               {"r_shp", r_shp_initialization, r_shp_finalization}});
}
