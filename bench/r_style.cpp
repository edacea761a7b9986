// A styled map through the style manager, into a 1920 x 1080 24-bit bitmap at 4 pixels a
// millimetre: 2,000 seeded polygons of 20 points (about 60 pixels across) with a 2 mm hatch on a
// 60 % tint and a 0.3 mm boundary, styled and in quick mode; 10,000 seeded lines of 8 points
// (about 200 pixels), solid 0.5 mm, through the manager's Polyline on a view, beside the same
// lines straight through the line drawer (as the line benchmark of bench/i_style.cpp draws its
// own), in the same run on the same input. The figures to read are the objects drawn a second
// (items_per_second), in real time, on one core (taskset -c N).
#include "benchhome.h"
#include "geominputs.h"
#include "i_style.h"
#include "r_Geom.h"
#include "r_colour.h"
#include "r_style.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr int polygons = 2000;
constexpr int lines = 10000;

// Ragged rings of 20 points round seeded centres, radius 25 to 35 pixels; closed.
const std::vector<Tpoints>& samplePolygons() {
    static const std::vector<Tpoints> all = [] {
        std::mt19937 rng(55);
        std::uniform_real_distribution<double> cx(40, 1880), cy(40, 1040), radius(25, 35), wobble(-0.15, 0.15);
        std::vector<Tpoints> v(polygons);
        for (Tpoints& a : v) {
            const double x = cx(rng), y = cy(rng), r = radius(rng);
            for (int i = 0; i < 19; ++i) {
                const double t = 2 * M_PI * i / 19, d = r * (1 + wobble(rng));
                a.push_back(TPoint{static_cast<int>(std::lround(x + d * std::cos(t))),
                                   static_cast<int>(std::lround(y + d * std::sin(t)))});
            }
            a.push_back(a.front());
        }
        return v;
    }();
    return all;
}

// Chains of 8 points 28 pixels apart from seeded places, the heading turning a little at each
// point (the geometry benchmarks' hand-drawn roads, scaled).
const std::vector<Tpoints>& sampleLines() {
    static const std::vector<Tpoints> all = [] {
        std::mt19937 rng(56);
        std::uniform_real_distribution<double> x(240, 1680), y(240, 840);
        std::vector<Tpoints> v(lines);
        for (size_t i = 0; i < v.size(); ++i) {
            const double px = x(rng), py = y(rng);
            for (const xyrec& p : road(8, 1000 + i))
                v[i].push_back(TPoint{static_cast<int>(std::lround(px + 28 * p.x)),
                                      static_cast<int>(std::lround(py + 28 * p.y))});
        }
        return v;
    }();
    return all;
}

// The process-wide manager of one run, freed when the run ends (while the environment object
// is alive).
struct Manager {
    Manager() { new TstyleMan(); }
    ~Manager() { delete styleman; }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

struct Map {
    Map() {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(1920, 1080);
        bm.Canvas()->Brush.Color = 0xFFFFFF;
        bm.Canvas()->FillRect(TRect{0, 0, 1920, 1080});
        view.canvas = bm.Canvas();
        view.box = TRect{0, 0, 1920, 1080};
        view.xyBox = view.box;
        view.setppmm(4);
        view.setmp(1);
    }
    TBitmap bm;
    Tview view;
};

enum TmapKind : uint8_t { mkStyledPolygons, mkQuickPolygons, mkPolylines, mkLineDrawer, mkDashedCased };

// The shapes, for a peer to draw the same ones (tools/bench_styles.sh): one line per shape, "P"
// for a polygon or "L" for a line, its point count and its pixel points.
void writeShapes(const char* file) {
    FILE* f = std::fopen(file, "w");
    if (!f) return;
    const auto put = [f](char kind, const Tpoints& a) {
        std::fprintf(f, "%c %d", kind, static_cast<int>(a.size()));
        for (const TPoint& p : a) std::fprintf(f, " %d %d", p.X, p.Y);
        std::fputc('\n', f);
    };
    for (const Tpoints& a : samplePolygons()) put('P', a);
    for (const Tpoints& a : sampleLines()) put('L', a);
    std::fclose(f);
}

void BM_StyledMap(benchmark::State& state) {
    const auto kind = static_cast<TmapKind>(state.range(0));
    const Manager own;
    TstyleMan& m = *styleman;
    Map map;
    Tstyledef sd;
    if (kind == mkStyledPolygons || kind == mkQuickPolygons) {
        sd.obType = 6;
        sd.setProperty("fill.type", "left hatch");
        sd.setProperty("fill.colour", "light green");
        sd.setProperty("fill.opacity", "60");
        sd.setProperty("fill.hatch.spacing", "2");
        sd.setProperty("fill.hatch.colour", "dark green");
        sd.setProperty("line.width", "0.3");
        sd.setProperty("line.colour", "dark blue");
    } else if (kind == mkDashedCased) {
        sd.obType = 2;
        sd.setProperty("line.type", "dashed");
        sd.setProperty("line.width", "0.3");
        sd.setProperty("line.colour", "red");
        sd.setProperty("line.back line", "yes");
        sd.setProperty("line.back colour", "light yellow");
        sd.setProperty("line.back extra width", "0.6");
    } else {
        sd.obType = 2;
        sd.setProperty("line.width", "0.5");
        sd.setProperty("line.colour", "dark blue");
    }
    m.setStyleDef(&sd);
    m.quickpolys = kind == mkQuickPolygons;
    TCanvas* c = map.bm.Canvas();
    c->Pen.Color = 0x800000;
    c->Brush.Color = 0xC0FFC0;
    TlineDraw direct;
    m.ppmm = 4;
    direct.load(&sd);
    const std::vector<Tpoints>& rings = samplePolygons();
    const std::vector<Tpoints>& chains = sampleLines();
    const TiList one;
    for (auto _ : state) {
        switch (kind) {
        case mkStyledPolygons:
        case mkQuickPolygons:
            for (const Tpoints& a : rings) m.Polygon(&map.view, a, one);
            break;
        case mkPolylines:
        case mkDashedCased:
            for (const Tpoints& a : chains) m.Polyline(&map.view, a);
            break;
        case mkLineDrawer:
            for (const Tpoints& a : chains) direct.Draw(c, a, false);
            break;
        }
    }
    m.quickpolys = false;
    m.setStyleDef(nullptr);
    state.SetItemsProcessed(state.iterations() * (kind <= mkQuickPolygons ? polygons : lines));
}
BENCHMARK(BM_StyledMap)
    ->ArgName("kind")
    ->Arg(mkStyledPolygons)
    ->Arg(mkQuickPolygons)
    ->Arg(mkPolylines)
    ->Arg(mkLineDrawer)
    ->Arg(mkDashedCased)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    if (const char* file = std::getenv("KX_STYLED_MAP_SHAPES")) writeShapes(file);
    return runWithEnvironment(argc, argv,
                              {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                               {"r_colour", r_colour_initialization, r_colour_finalization},
                               {"r_style", r_style_initialization, r_style_finalization}});
}
