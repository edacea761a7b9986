// The line manager on long chains: every crossing of two chains and the nearest vertex-to-chain
// distance of two chains, both through the segment-box grid.
#include "r_Geom.h"
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A random walk of n unit-scale steps, started at (ox, 0).
Txyvalues walk(int n, double ox, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    Txyvalues w;
    w.reserve(static_cast<size_t>(n));
    double x = ox, y = 0;
    for (int i = 0; i < n; ++i) {
        w.push_back({x, y});
        x += d(rng);
        y += d(rng);
    }
    return w;
}

// The environment's trigonometry and utility objects and the shared line manager, without the
// environment object and its folders.
TlineMan& manager() {
    if (!trig) trig = new Ttrig();
    if (!util) util = new Tutil();
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

void BM_ChainCrossings(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const Txyvalues a = walk(n, 0, 1), b = walk(n, 5, 2);
    Tdlist ca, cb;
    for (auto _ : state) {
        lm.linescross(a, b, ca, cb);
        benchmark::DoNotOptimize(ca.data());
    }
    state.counters["crossings"] = static_cast<double>(ca.size());
}
BENCHMARK(BM_ChainCrossings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ChainDistance(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    // Two walks side by side, apart.
    Txyvalues a = walk(n, 0, 3), b = walk(n, 0, 4);
    double ax2 = -1e300, bx1 = 1e300;
    for (const xyrec& p : a) ax2 = std::max(ax2, p.x);
    for (const xyrec& p : b) bx1 = std::min(bx1, p.x);
    for (xyrec& p : b) p.x += ax2 - bx1 + 10;
    double d = 0;
    for (auto _ : state) {
        double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
        d = lm.DistanceTo(a, b, ua, xa, ya, ub, xb, yb);
        benchmark::DoNotOptimize(d);
    }
    state.counters["distance"] = d;
}
BENCHMARK(BM_ChainDistance)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
