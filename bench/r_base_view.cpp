// Map views turning rings of world points into pixel arrays (the inner step of drawing every
// vector object), neat scales stepped from their start, and the blender's polygon tint.
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Makes one ring of a circle, radius 400 about (1000, 2000), the point the view in
// BM_ViewRingsToPixels is centred on. The first point is repeated at the end to close the ring, so
// 10000 points give 10001 entries.
TpolyXyValues sampleRings(int points) {
    TpolyXyValues rings(1);
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        rings[0].push_back(xyrec{1000 + 400 * std::cos(a), 2000 + 400 * std::sin(a)});
    }
    rings[0].push_back(rings[0][0]);
    return rings;
}

void BM_ViewRingsToPixels(benchmark::State& state) {
    Tview v;
    v.box = TRect{0, 0, 1000, 1000};
    v.centrex = 1000;
    v.centrey = 2000;
    v.setmp(1);
    v.rotation = static_cast<double>(state.range(1));
    const TpolyXyValues rings = sampleRings(static_cast<int>(state.range(0)));
    Tpoints a;
    TiList polys;
    int aCnt = 0, pCnt = 0;
    for (auto _ : state) {
        // The output arrays live outside the loop, so later passes can reuse their storage.
        v.screenXY(rings, a, polys, aCnt, pCnt);
        benchmark::DoNotOptimize(aCnt);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ViewRingsToPixels)->Args({10000, 0})->Args({10000, 30});

void BM_NeatScale(benchmark::State& state) {
    Tunits u;
    const double scale = static_cast<double>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(u.NeatScale(scale));
}
BENCHMARK(BM_NeatScale)->Arg(1000)->Arg(50000000);

void BM_PolygonTint(benchmark::State& state) {
    Tblend b;
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    const int n = static_cast<int>(state.range(0));
    bm.SetSize(n, n);
    // A closed square inset by an eighth on each side: for n = 256 its corners run from 32 to 224.
    // The ring length in TiList must match these five points, the repeated first one included.
    const Tpoints square{{n / 8, n / 8}, {n - n / 8, n / 8}, {n - n / 8, n - n / 8}, {n / 8, n - n / 8}, {n / 8, n / 8}};
    for (auto _ : state) b.Tint(bm.Canvas(), TRect{0, 0, n, n}, square, TiList{5}, 0x0000FF, 50);
    // Counts the whole bitmap, although the square covers only 9/16 of it.
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_PolygonTint)->Arg(256)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
