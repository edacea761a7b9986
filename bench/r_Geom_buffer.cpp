// The buffer builder on long lines: the link-pair crossings of one offset side and the
// round-ended outline (both sides and the ends in one run), through the link-box index.
#include "geominputs.h"
#include "r_Geom.h"
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

void BM_OffsetSide(benchmark::State& state) {
    manager();
    const Txyvalues xy = road(static_cast<int>(state.range(0)), 1);
    TbufferLite b;
    for (auto _ : state) {
        b.execute(xy, 2, false);
        benchmark::DoNotOptimize(b.results.data());
    }
    state.counters["pieces"] = static_cast<double>(b.results.size());
}
BENCHMARK(BM_OffsetSide)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RoundEnded(benchmark::State& state) {
    manager();
    const Txyvalues xy = road(static_cast<int>(state.range(0)), 2);
    TbufferLite b;
    for (auto _ : state) {
        b.ExecuteRoundEnded(xy, 2);
        benchmark::DoNotOptimize(b.results.data());
    }
    state.counters["rings"] = static_cast<double>(b.results.size());
}
BENCHMARK(BM_RoundEnded)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
