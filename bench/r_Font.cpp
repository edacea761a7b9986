// What labels and faces cost: the capital height looked up for every label, a label written by the
// top of its capitals with and without a halo, a word-wrapped paragraph, arc text, and gradients
// filled in software.
#include "forms.h"
#include "r_Font.h"
#include "r_base.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// A white 24-bit bitmap with its font set, made before the timed loop. It is not cleared between
// passes, so each pass draws over the last.
struct Surface {
    explicit Surface(int w, int h) {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(w, h);
        cv()->Brush.Color = clWhite;
        cv()->FillRect(Rect(0, 0, w, h));
        // Set only after the white fill, which needs a brush that paints; from here on text leaves
        // its background as it is.
        cv()->Brush.Style = bsClear;
        cv()->Font.Name = "Arial";
        // Negative, by the Windows convention, asks for a character height of 16 pixels rather
        // than a line height.
        cv()->Font.setHeight(-16);
    }
    TCanvas* cv() { return bm.Canvas(); }
    TBitmap bm;
};

// Canvas and font stay the same throughout, so this is the cost of a repeated look-up, as for many
// labels in one font.
void BM_VisualFontHeight(benchmark::State& state) {
    Surface s(16, 16);
    for (auto _ : state) benchmark::DoNotOptimize(fontman->VisualFontHeight(s.cv()));
}
BENCHMARK(BM_VisualFontHeight);

void BM_TopTextOut(benchmark::State& state) {
    Surface s(400, 60);
    // Argument 0 passes -1, for no halo; argument 1 passes a white one.
    const int halo = static_cast<int>(state.range(0)) ? 0xFFFFFF : -1;
    for (auto _ : state) fontman->TopTextOut(s.cv(), 10, 10, "Wellington 12:34", halo);
}
BENCHMARK(BM_TopTextOut)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WordWrap(benchmark::State& state) {
    Surface s(400, 400);
    for (auto _ : state)
        fontman->WordWrap(
            s.cv(), 10, 10, 300,
            "Word wrapping keeps lines within their width, each word on the line it fits.|Second "
            "paragraph.");
}
BENCHMARK(BM_WordWrap)->Unit(benchmark::kMicrosecond);

void BM_ArcText(benchmark::State& state) {
    Surface s(400, 400);
    for (auto _ : state) fontman->Arctext2(s.cv(), 200, 200, 150, 0, 0.1, "TEXT ALONG AN ARC", false);
}
BENCHMARK(BM_ArcText)->Unit(benchmark::kMicrosecond);

void BM_GradBox(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    Surface s(side, side);
    Tgradient g;
    for (auto _ : state) g.gradBox(s.cv(), Rect(0, 0, side, side), clRed, clBlue);
    // Items are pixels, 10,000 a pass at side 100 and 1,000,000 at side 1000, so the two sizes can
    // be compared by rate.
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_GradBox)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_GradientTriangle(benchmark::State& state) {
    Surface s(500, 500);
    Tgradient g;
    // The corners span half of the 500 x 500 square, hence the division by 2 in the pixel count
    // below.
    for (auto _ : state) g.GradientTriangle(s.cv(), 0, 0, clRed, 499, 0, clLime, 0, 499, clBlue);
    state.SetItemsProcessed(state.iterations() * 500 * 500 / 2);
}
BENCHMARK(BM_GradientTriangle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Comes before the application is made, so the benchmark flags are already taken out of `argc`
    // and `argv` when it gets them.
    benchmark::Initialize(&argc, argv);
    TApplication app(argc, argv);
    setNonInteractive(true);
    // The benchmarks use this global without a check, so it must exist before they run. It is
    // deleted while `app` still lives.
    fontman = new TfontMan();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete fontman;
    fontman = nullptr;
    return 0;
}
