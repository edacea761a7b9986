// Styled lines, fills and captions. Lines: 10,000 seeded chains of 8 points (about 200 pixels each) drawn
// into a 1920 x 1080 24-bit bitmap at 4 pixels a millimetre, in the line styles of maps, beside the layer's
// own polyline of the same chains with a 2-pixel pen (which the drawers mostly no longer call: they set a
// line's pixels themselves where that gives the layer's). The figures to read are the lines drawn a second
// (items_per_second), in real time: the engine fills large pictures on threads of its own, so run it on one
// core (taskset -c N).
#include "forms.h"
#include "i_style.h"
#include "r_Geom.h"
#include "r_base.h"
#include "r_colour.h"
#include "r_style.h"
#include "stylebench.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int chains = 10000;

// Chains wandering from random places: 7 steps of about 28 pixels, the heading turning a little
// at each vertex.
const std::vector<Tpoints>& sampleChains() {
    static const std::vector<Tpoints> all = [] {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<double> x(40, 1880), y(40, 1040), heading(0, 2 * M_PI), step(20, 36);
        std::normal_distribution<double> turn(0, 0.5);
        std::vector<Tpoints> v(chains);
        for (Tpoints& a : v) {
            double px = x(rng), py = y(rng), h = heading(rng);
            for (int i = 0; i < 8; ++i) {
                a.push_back(TPoint{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))});
                const double s = step(rng);
                px += s * std::cos(h);
                py += s * std::sin(h);
                h += turn(rng);
            }
        }
        return v;
    }();
    return all;
}

enum TlineKind : uint8_t { lkFloor, lkSolid, lkDashedCased, lkRoad, lkSymbols };

// The style of each kind.
void styleOf(TlineKind kind, Tstyledef& sd) {
    sd.clear();
    sd.obType = 2;
    auto set = [&sd](const char* key, const char* value) {
        sd.setProperty(std::string("line.") + key, value);
    };
    switch (kind) {
    case lkSolid:
        set("width", "0.5");
        set("colour", "dark blue");
        break;
    case lkDashedCased:
        set("type", "dashed");
        set("width", "0.3");
        set("colour", "red");
        set("back line", "yes");
        set("back colour", "light yellow");
        set("back extra width", "0.6");
        break;
    case lkRoad:
        set("width", "1");
        set("colour", "yellow");
        set("back line", "yes");
        set("back colour", "black");
        set("back extra width", "0.5");
        set("right.type", "solid");
        set("right.colour", "dark gray");
        set("left.type", "solid");
        set("left.colour", "dark gray");
        set("start.type", "blob");
        set("start.size", "3");
        set("finish.type", "arrow");
        set("finish.size", "3");
        break;
    case lkSymbols:
        set("type", "symbol");
        set("spacing", "3");
        break;
    default:
        break;
    }
}

void BM_StyledLines(benchmark::State& state) {
    const auto kind = static_cast<TlineKind>(state.range(0));
    const std::vector<Tpoints>& all = sampleChains();
    Frame f;
    TCanvas* c = f.bm.Canvas();
    TstyleMan& m = *styleman;
    m.ppmm = 4;
    Tstyledef sd;
    styleOf(kind, sd);
    TlineDraw line;
    line.load(&sd);
    int64_t symbols = 0;
    if (kind == lkSymbols) m.onSymbolDraw = [&symbols](TObject*) { ++symbols; };
    for (auto _ : state) {
        switch (kind) {
        case lkFloor:
            c->Pen.Width = 2;
            c->Pen.Color = 0x800000;
            for (const Tpoints& a : all) c->Polyline(a);
            break;
        case lkRoad:
            // The casing pass of every road, then the second pass, as a map draws its roads.
            for (const int pass : {1, 2}) {
                m.roadstatus = pass;
                for (const Tpoints& a : all) line.Draw(c, a, false);
            }
            m.roadstatus = 0;
            break;
        default:
            for (const Tpoints& a : all) line.Draw(c, a, false);
        }
    }
    m.onSymbolDraw = nullptr;
    state.SetItemsProcessed(state.iterations() * chains);
    if (kind == lkSymbols)
        state.counters["symbols a line"] = static_cast<double>(symbols) / state.iterations() / chains;
}
BENCHMARK(BM_StyledLines)
    ->ArgName("kind")
    ->Arg(lkFloor)
    ->Arg(lkSolid)
    ->Arg(lkDashedCased)
    ->Arg(lkRoad)
    ->Arg(lkSymbols)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// Styled fills: one area over the whole 1920 x 1080 24-bit bitmap at 4 pixels a millimetre, the
// canvas clipped to it as the manager clips an area. The small area: scattered symbols in a
// pentagon about 100 pixels across at the bitmap's centre, the fill asked for the box of a view
// sixteen times the bitmap (7680 x 4320 pixels around it), as when a small polygon of a large
// view is filled: only what lies in the clip's bounds is drawn.
enum TfillKind : uint8_t { fkTint, fkCrossHatch, fkDots, fkSymbols, fkEdgeBand, fkSmallArea };

void BM_StyledFills(benchmark::State& state) {
    const auto kind = static_cast<TfillKind>(state.range(0));
    Frame f;
    TCanvas* c = f.bm.Canvas();
    TstyleMan& m = *styleman;
    m.ppmm = 4;
    Tstyledef sd;
    sd.obType = 0;
    auto set = [&sd](const char* key, const char* value) { sd.setProperty(std::string("fill.") + key, value); };
    switch (kind) {
    case fkTint:
        set("type", "solid");
        set("colour", "red");
        set("opacity", "60");
        break;
    case fkCrossHatch:
        set("type", "cross hatch");
        set("colour", "-1");
        set("hatch.spacing", "2");
        break;
    case fkDots:
        set("type", "dots");
        set("colour", "-1");
        set("dot size", "0.5");
        set("dot spacing", "1");
        break;
    case fkSymbols:
    case fkSmallArea: {
        set("type", "symbols");
        set("colour", "-1");
        if (kind == fkSmallArea) set("randomness", "40");
        TSymbolData& s = sd.needFill().needSymbol(sd.Fill->symbol);
        s.size = 4;
        s.spacing = 6;
        break;
    }
    case fkEdgeBand:
        set("type", "empty");
        set("edge width", "3");
        set("edge colour", "blue");
        set("edge opacity", "80");
        set("edge graded", "yes");
        break;
    }
    TfillDraw fill;
    fill.load(&sd);
    TRect all{0, 0, 1920, 1080};
    const Tpoints ring{{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}};
    HRGN area = CreateRectRgn(0, 0, 1920, 1080);
    if (kind == fkSmallArea) {
        const TPoint small[] = {{960, 490}, {1010, 525}, {990, 585}, {930, 585}, {910, 525}};
        DeleteObject(area);
        area = CreatePolygonRgn(small, 5, WINDING);
        all = TRect{-2880, -1620, 4800, 2700};
    }
    for (auto _ : state) {
        SelectClipRgn(c->Handle(), area);
        if (kind == fkEdgeBand)
            fill.DrawPerimeter(c, ring, all);
        else
            fill.Draw(c, all);
        SelectClipRgn(c->Handle(), nullptr);
    }
    DeleteObject(area);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StyledFills)
    ->ArgName("kind")
    ->Arg(fkTint)
    ->Arg(fkCrossHatch)
    ->Arg(fkDots)
    ->Arg(fkSymbols)
    ->Arg(fkEdgeBand)
    ->Arg(fkSmallArea)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

// Styled captions: "Abcdef 123" at 2.5 mm, 10,000 a pass at seeded places over the bitmap.
enum TcaptionKind : uint8_t { ckPlain, ckPanel, ckHalo, ckCurved, ckTextOut };

void BM_StyledCaptions(benchmark::State& state) {
    const auto kind = static_cast<TcaptionKind>(state.range(0));
    Frame f;
    TCanvas* c = f.bm.Canvas();
    TstyleMan& m = *styleman;
    m.ppmm = 4;
    constexpr int count = 10000;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(60, 1860), y(30, 1050);
    std::vector<TPoint> at(count);
    for (TPoint& p : at) p = TPoint{x(rng), y(rng)};
    const std::string label = "Abcdef 123";
    Tstyledef sd;
    sd.setProperty("caption.height", "2.5");
    sd.setProperty("caption.panel.type", kind == ckPanel ? "rectangular panel" : "none");
    sd.setProperty("caption.panel.opacity", "60");
    if (kind == ckHalo) sd.setProperty("caption.effect", "halo");
    TcaptionDraw caption;
    caption.load(sd.cap.get());
    caption.setcaption(label);
    TtextDraw text;
    text.load(sd.cap->font.get());
    text.effect = txNone;
    for (auto _ : state) {
        switch (kind) {
        case ckTextOut:
            c->Font.setHeight(-13);
            c->Brush.Style = bsClear;
            for (const TPoint& p : at) c->TextOut(p.X, p.Y, label);
            c->Brush.Style = bsSolid;
            break;
        case ckCurved:
            for (const TPoint& p : at)
                text.Draw(c, Tpoints{{p.X - 50, p.Y}, {p.X - 25, p.Y - 8}, {p.X, p.Y - 10}, {p.X + 25, p.Y - 8}, {p.X + 50, p.Y}},
                          10, hjCurved, 0, 0, label, nullptr, nullptr, 0, nullptr, false);
            break;
        default:
            for (const TPoint& p : at) caption.draw(c, p.X, p.Y);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StyledCaptions)
    ->ArgName("kind")
    ->Arg(ckTextOut)
    ->Arg(ckPlain)
    ->Arg(ckPanel)
    ->Arg(ckHalo)
    ->Arg(ckCurved)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    return runStyleBenchmarks(argc, argv);
}
