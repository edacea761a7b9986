// The line manager and the chain intersector on long chains, all through the segment-box tree:
// crossings of two chains, the nearest vertex-to-chain distance, noding, self-crossings and the
// overlap class of two rings.
#include "r_Geom.h"
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

void BM_ChainIntersects(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const Txyvalues a = walk(n, 0, 5), b = walk(n, 5, 6);
    for (auto _ : state) {
        lm.polyIntersect->intersects(a, b);
        benchmark::DoNotOptimize(lm.polyIntersect->results.data());
    }
    state.counters["crossings"] = static_cast<double>(lm.polyIntersect->results.size());
}
BENCHMARK(BM_ChainIntersects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Spaghetti(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const TpolyXyValues start = {walk(n, 0, 7), walk(n, 5, 8)};
    size_t pieces = 0;
    for (auto _ : state) {
        TpolyXyValues xy = start;
        lm.polyIntersect->spaghetti(xy, true);
        pieces = xy.size();
        benchmark::DoNotOptimize(xy.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_Spaghetti)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DoSelfCuts(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues w = walk(static_cast<int>(state.range(0)), 0, 9);
    for (auto _ : state) benchmark::DoNotOptimize(lm.polyIntersect->selfCuts(w));
    state.counters["cuts"] = static_cast<double>(lm.polyIntersect->results.size());
}
BENCHMARK(BM_DoSelfCuts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SelfCutsFirst(benchmark::State& state) {
    TlineMan& lm = manager();
    // A ring that does not cross itself (a circle with a little noise): the whole search runs.
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> noise(0, 0.001);
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n, r = 100 + noise(rng);
        ring.push_back({std::sin(a) * r, std::cos(a) * r});
    }
    ring.push_back(ring[0]);
    for (auto _ : state) benchmark::DoNotOptimize(lm.selfCuts(ring));
}
BENCHMARK(BM_SelfCutsFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SelfCutPositions(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues w = walk(static_cast<int>(state.range(0)), 0, 10);
    Tdlist u;
    for (auto _ : state) {
        lm.selfcuts(w, u);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["cuts"] = static_cast<double>(u.size());
}
BENCHMARK(BM_SelfCutPositions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Overlap(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    // Two fine rings round the same centre, one inside the other: every midpoint is tested.
    Txyvalues outer, inner;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        outer.push_back({std::sin(a) * 100, std::cos(a) * 100});
        inner.push_back({std::sin(a) * 50, std::cos(a) * 50});
    }
    outer.push_back(outer[0]);
    inner.push_back(inner[0]);
    int result = 0;
    for (auto _ : state) {
        result = lm.Overlap(inner, outer);
        benchmark::DoNotOptimize(result);
    }
    state.counters["class"] = result;
}
BENCHMARK(BM_Overlap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
