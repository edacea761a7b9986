// Drawing files of a large collection: the countries shapefile of tools/shapedata.sh (81,848
// polygons, 8.1 million points; $KX_BENCH_SHP names another) read once into a collection, then
// written as a drawing file (TwriteDra, no companion table) and read back object by object
// (TveryFastDra). Counters give objects and points a second for tools/perf_drawfile.sh to set
// beside ogr2ogr.
#include "benchhome.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_shp.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string shapefile() {
    if (const char* f = std::getenv("KX_BENCH_SHP"); f && *f) return f;
    if (const char* d = std::getenv("KX_SHAPE_DIR"); d && *d)
        return IncludeTrailingPathDelimiter(d) + "files/countries.shp";
    return {};
}

// The collection, read once for every benchmark of the run.
TgobArray* collection() {
    static std::unique_ptr<TgobArray> g;
    if (!g) {
        g = std::make_unique<TgobArray>();
        const std::string file = shapefile();
        if (FileExists(file)) {
            TReadShp reader(g.get());
            reader.Read(g.get(), file);
        }
    }
    return g.get();
}

std::string draFile() {
    if (const char* f = std::getenv("KX_BENCH_DRA"); f && *f) return f;
    return os->tempfilename("dra");
}

int64_t pointsOf(TgobArray* g) {
    int64_t n = 0;
    for (Tgob* ob : g->a)
        for (const Txyvalues& part : ob->xy) n += static_cast<int64_t>(part.size());
    return n;
}

void BM_DraWrite(benchmark::State& state) {
    TgobArray* g = collection();
    if (g->getcount() == 0) {
        state.SkipWithError("no shapefile: set KX_BENCH_SHP or KX_SHAPE_DIR (tools/shapedata.sh)");
        return;
    }
    const std::string file = draFile();
    int64_t objects = 0;
    for (auto _ : state) {
        TwriteDra w;
        if (!w.write(g, file)) state.SkipWithError("the drawing file could not be written");
        objects += g->getcount();
    }
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    state.counters["objects"] = static_cast<double>(g->getcount());
    state.counters["points"] = static_cast<double>(pointsOf(g));
    state.counters["bytes"] = static_cast<double>(FileSizeByName(file));
}
BENCHMARK(BM_DraWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DraRead(benchmark::State& state) {
    const std::string file = draFile();
    if (!FileExists(file)) {
        state.SkipWithError("no drawing file: BM_DraWrite writes it");
        return;
    }
    int64_t objects = 0, points = 0;
    for (auto _ : state) {
        TveryFastDra r(file);
        while (r.getnext()) {
            ++objects;
            for (const Txyvalues& part : r.xy) points += static_cast<int64_t>(part.size());
        }
    }
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    state.counters["points"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DraRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWithEnvironment(argc, argv,
                              {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                               {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                               {"r_shp", r_shp_initialization, r_shp_finalization}});
}
