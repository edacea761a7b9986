// What region conversion costs on a polygon that fills a 2000 x 2000 box (a 400-sided ring with a
// ring-shaped hole): the region made through the work bitmap, its outline followed into pixel
// rings, and those turned into world polygons with holes.
#include "forms.h"
#include "r_Geom.h"
#include "r_RgnMake.h"
#include "r_base.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr int side = 2000;

// An outer ring of 400 corners swinging between radii 990 and 900, and a round hole of radius 400.
void bigPolygon(Tpoints& a, TiList& polys) {
    a.clear();
    const int n = 400;
    for (int i = 0; i <= n; ++i) {
        const double t = 2 * std::numbers::pi * i / n, radius = i % 2 ? 900 : 990;
        a.push_back(Point(static_cast<int>(std::lround(1000 + radius * std::cos(t))),
                          static_cast<int>(std::lround(1000 + radius * std::sin(t)))));
    }
    for (int i = 0; i <= n; ++i) {
        const double t = -2 * std::numbers::pi * i / n;
        a.push_back(Point(static_cast<int>(std::lround(1000 + 400 * std::cos(t))),
                          static_cast<int>(std::lround(1000 + 400 * std::sin(t)))));
    }
    polys = {n + 1, n + 1};
}

void BM_PolyRgn(benchmark::State& state) {
    Tpoints a;
    TiList polys;
    bigPolygon(a, polys);
    TrgnMake rm;
    for (auto _ : state) benchmark::DoNotOptimize(rm.PolyRgn(side, side, a, polys));
    state.counters["runs"] = rm.cnt;
}

void BM_RgnToPixelRings(benchmark::State& state) {
    Tpoints a;
    TiList polys;
    bigPolygon(a, polys);
    TrgnMake rm;
    HRGN r = rm.PolyRgn(side, side, a, polys);
    TpolyPoints rings;
    for (auto _ : state) {
        rm.RgnToXY(r, rings);
        benchmark::ClobberMemory();
    }
    state.counters["rings"] = static_cast<double>(rings.size());
}

void BM_PolyRgnAndRgnToXY(benchmark::State& state) {
    Tpoints a;
    TiList polys;
    bigPolygon(a, polys);
    TrgnMake rm;
    Tview view;
    view.box = Rect(0, 0, side, side);
    view.setmp(1);
    TpolyPolyXYvalues world;
    for (auto _ : state) {
        HRGN r = rm.PolyRgn(side, side, a, polys);
        rm.RgnToXY(&view, r, world);
        benchmark::ClobberMemory();
    }
    state.counters["polygons"] = static_cast<double>(world.size());
    state.counters["holes"] = world.empty() ? 0 : static_cast<double>(world[0].size()) - 1;
}

BENCHMARK(BM_PolyRgn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgnToPixelRings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyRgnAndRgnToXY)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    TApplication app(argc, argv);
    setNonInteractive(true);
    // The line manager works with the environment's trigonometry and utility objects.
    r_Geom_initialization();
    trig = new Ttrig();
    util = new Tutil();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    r_Geom_finalization();
    delete util;
    util = nullptr;
    delete trig;
    trig = nullptr;
    return 0;
}
