// The buffer builder on long lines: the link-pair crossings of one offset side and the
// round-ended outline (both sides and the ends in one run), through the link-box index.
#include "r_Geom.h"
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// A wandering line of n unit steps whose heading turns a little at every vertex (a road or a
// river drawn by hand), so it crosses itself now and then at large scale.
Txyvalues road(int n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> turn(0, 0.3);
    Txyvalues w;
    w.reserve(static_cast<size_t>(n));
    double x = 0, y = 0, heading = 0;
    for (int i = 0; i < n; ++i) {
        w.push_back({x, y});
        heading += turn(rng);
        x += std::sin(heading);
        y += std::cos(heading);
    }
    return w;
}

void environment() {
    if (!trig) trig = new Ttrig();
    if (!util) util = new Tutil();
    if (!lineman) lineman = new TlineMan();
}

void BM_OffsetSide(benchmark::State& state) {
    environment();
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
    environment();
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
