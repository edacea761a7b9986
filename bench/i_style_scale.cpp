// The cost of the style drawers as what they draw grows 10 and 100 times: dashed and dotted lines,
// line ends, pointer arrows, caption panels and haloed text, each made `scale` times larger about
// places on a 1920 x 1080 24-bit bitmap at 4 pixels a millimetre. What the canvas shows of them
// grows at most to the canvas, so a drawer whose time grows with the scale past that works for
// what no one sees. The figure to read is the time a drawing (real time; run on one core of its
// own, taskset -c N).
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

constexpr int places = 200;

// Places on the canvas, the same in every run.
std::vector<TPoint> samplePlaces() {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> x(100, 1820), y(100, 980);
    std::vector<TPoint> v(places);
    for (TPoint& p : v) p = TPoint{x(rng), y(rng)};
    return v;
}

// Chains of 8 points wandering about 200 pixels from each place, `scale` times as far.
std::vector<Tpoints> sampleChains(int scale) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> heading(0, 2 * M_PI), step(20, 36);
    std::normal_distribution<double> turn(0, 0.5);
    std::vector<Tpoints> v;
    for (const TPoint& at : samplePlaces()) {
        Tpoints a;
        double px = 0, py = 0, h = heading(rng);
        for (int i = 0; i < 8; ++i) {
            a.push_back(TPoint{at.X + static_cast<int>(std::lround(px * scale)),
                               at.Y + static_cast<int>(std::lround(py * scale))});
            const double s = step(rng);
            px += s * std::cos(h);
            py += s * std::sin(h);
            h += turn(rng);
        }
        v.push_back(a);
    }
    return v;
}

enum Tkind : uint8_t { kDashed, kDots, kZigZag, kEnds, kArrows, kPanels, kHaloText };

void BM_ScaledStyles(benchmark::State& state) {
    const auto kind = static_cast<Tkind>(state.range(0));
    const int scale = static_cast<int>(state.range(1));
    Frame f;
    TCanvas* c = f.bm.Canvas();
    TstyleMan& m = *styleman;
    m.ppmm = 4;
    const std::vector<Tpoints> chains = sampleChains(scale);
    const std::vector<TPoint> at = samplePlaces();
    TSimplelineDraw stroke;
    stroke.width = 2;
    stroke.colour = 0x804000;
    stroke.dotcolour = 0x0000C0;
    stroke.dash = 12;
    stroke.gap = 6;
    stroke.dot = 2;
    stroke.settype(kind == kDots ? ltDotDash : kind == kZigZag ? ltZigZag : ltDashed);
    TlineEnd end(nullptr);
    end.endType = leRing;
    end.size = 24.0 * scale;
    TarrowDraw arrow;
    arrow.tipType = ahSharpArrow;
    arrow.size = 3.0 * scale;
    arrow.linewidth = 0.3 * scale;
    TrectPanel panel;
    panel.backType = 2;
    panel.opacity = 60;
    panel.shadow = 3 * scale;
    TtextDraw text;
    text.effect = 1; // halo
    const std::string label = "Abcdef 123";
    for (auto _ : state) {
        for (size_t i = 0; i < at.size(); ++i) {
            const TPoint& p = at[i];
            switch (kind) {
            case kDashed:
            case kDots:
            case kZigZag:
                stroke.Draw(c, chains[i]);
                break;
            case kEnds:
                c->Brush.Color = 0x2040A0;
                end.PreDraw(c, p.X, p.Y, p.X + 30, p.Y + 10);
                end.Draw(c, p.X, p.Y, p.X + 30, p.Y + 10);
                break;
            case kArrows:
                arrow.Draw(c, Tpoints{p, chains[i][3], chains[i][7]});
                break;
            case kPanels: {
                const TPoint tip{p.X - 40 * scale, p.Y + 30 * scale};
                panel.arrowType = ahBlob;
                panel.Draw(c, TRect{p.X - 40 * scale, p.Y - 8 * scale, p.X + 40 * scale, p.Y + 8 * scale},
                           0.3, &tip);
                break;
            }
            case kHaloText:
                text.Draw(c, p.X, p.Y, 12 * scale, label, nullptr);
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * places);
}
BENCHMARK(BM_ScaledStyles)
    ->ArgNames({"kind", "scale"})
    ->ArgsProduct({{kDashed, kDots, kZigZag, kEnds, kArrows, kPanels, kHaloText}, {1, 10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    return runStyleBenchmarks(argc, argv);
}
