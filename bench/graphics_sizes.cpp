// What the drawing floor costs as its input grows: every benchmark takes a factor 1, 10 or 100 of
// its input (points, cells, pixels, letters, history) and reports items per second, so a cost that
// grows faster than the work shows as a falling rate. Map views, the transform stack, angles,
// frame files, value grids, smoothed drawing into a fixed canvas, and text.
#include "forms.h"
#include "r_Font.h"
#include "r_base.h"
#include "r_bitmapRaw.h"
#include "r_bmSmooth.h"
#include "r_depthBase.h"
#include "r_geomBase.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times drawing primitives against inputs of growing size. A body builds its bitmap, text, points
// or file first, runs the call under test in the timed loop, and then says how many items the
// passes handled. Where the input itself is worked through, the items are points, pixels, cells or
// characters; for the view history, transform and angle cases an item is one pass, so a level rate
// there means the cost does not depend on the size. The text cases draw or measure through the
// global fontman, which main must make before the benchmarks run and frees after them.
int factor(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

// A side that grows the area by the factor.
int sideFor(int base, int f) {
    // The square root makes the pixel or cell count, not the side, grow by f: a base of 100 gives
    // sides 100, 316 and 1000, so areas of 10,000, 99,856 and 1,000,000.
    return static_cast<int>(std::lround(base * std::sqrt(static_cast<double>(f))));
}

// Only builds a name. The process id keeps two runs at the same time off each other's files, and
// the caller must remove what it writes there.
std::string tempName(const std::string& tail) {
    return std::filesystem::temp_directory_path().string() + "/kxsizes-" + std::to_string(::getpid()) + "-" +
           tail;
}

// ---- map view ----

void BM_ViewRingsToPixels(benchmark::State& state) {
    const int n = 1000 * factor(state);
    TpolyXyValues rings(1);
    for (int i = 0; i < n; ++i) {
        // A wobbly ring, so that neighbouring points seldom fall on one pixel.
        const double a = 2 * M_PI * i / n, r = 400 + 40 * std::sin(37.0 * a);
        // The radius swings between 360 and 440 in 37 waves round the point (1000, 2000), which is
        // also the view's centre set below. The last point is not a copy of the first.
        rings[0].push_back(xyrec{1000 + r * std::cos(a), 2000 + r * std::sin(a)});
    }
    Tview v;
    v.box = Rect(0, 0, 1000, 1000);
    v.centrex = 1000;
    v.centrey = 2000;
    v.rotation = 30;
    v.setmp(1);
    // The output holders live outside the timed loop, so making them is not part of the figure.
    Tpoints a;
    TiList polys;
    for (auto _ : state) benchmark::DoNotOptimize(v.screenXY(rings, a, polys));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ViewRingsToPixels)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ViewHistory(benchmark::State& state) {
    const int n = 1000 * factor(state);
    Tview v;
    v.box = Rect(0, 0, 100, 100);
    // Recording is switched on before the loop below, so that its n changes of centre and scale
    // are what fills the history.
    v.recordViews = true;
    v.onScale = [](TObject*) {};
    for (int i = 0; i < n; ++i) {
        v.centrex = i;
        v.setscale(1000 + i);
    }
    int i = 0;
    for (auto _ : state) {
        v.GoToPriorView(); // back one and recorded again: the history keeps its length less one
        // The centre carries on from n + 1, past the 0 to n - 1 used in the filling, and never
        // repeats, so each new view differs from those already recorded. The scale only cycles
        // between 5000 and 5099.
        v.centrex = n + ++i;
        v.setscale(5000 + i % 100);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewHistory)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kNanosecond);

// ---- transform stack ----

void BM_TransPushPop(benchmark::State& state) {
    // Only the bitmap grows; the move and the 50 x 50 clip stay the same. A falling rate would
    // therefore mean that a push or pop costs more on a larger bitmap.
    const int side = sideFor(100, factor(state));
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(side, side);
    TCanvas* cv = bm.Canvas();
    Ttrans t;
    for (auto _ : state) {
        t.move(cv, 10, 20, 0.3);
        t.clip(cv, 0, 0, 50, 50);
        // The clip and the move are taken off again in each pass, so that the stack does not grow
        // with the number of iterations.
        t.unclip();
        t.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransPushPop)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- angles ----

void BM_AnglesIn2pi(benchmark::State& state) {
    // The same direction, 0.5, put 1, 10 or 100 whole turns below zero: about -5.78 for factor 1
    // and -627.8 for factor 100. A reduction that went one turn at a time would show up as a
    // falling rate.
    const double a = -factor(state) * 2 * M_PI + 0.5;
    for (auto _ : state) benchmark::DoNotOptimize(in2pi(a));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnglesIn2pi)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kNanosecond);

// ---- frame file ----

std::string frameFile(int w, int h) {
    const std::string n = tempName(std::to_string(w) + ".bin");
    // Rows are padded to a multiple of four bytes. A width of 384 needs 1152 bytes and no padding;
    // a width of 1214 needs 3642 and gets 3644.
    const int rowL = (w * 3 + 3) & ~3, frame = rowL * h;
    std::ofstream out(n, std::ios::binary);
    // Six 32-bit integers in the machine's byte order come before the pixels. The last is the
    // number of frames and must agree with the 2 * h rows written below.
    const int32_t head[6] = {w, h, 24, rowL, frame, 2};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    std::vector<char> row(rowL);
    for (int k = 0; k < 2 * h; ++k) {
        for (int x = 0; x < rowL; ++x) row[x] = static_cast<char>((x * 7 + k * 3) & 0xFF);
        out.write(row.data(), rowL);
    }
    // The stream closes as the function returns, so the file is complete before the caller opens
    // it.
    return n;
}

// Shared body of the full and half cases. The reader sits in an inner block so that it is
// destroyed before its file is removed.
void frameExtract(benchmark::State& state, bool shrink) {
    const int w = sideFor(384, factor(state)), h = w / 2;
    const std::string name = frameFile(w, h);
    {
        TbitmapBin bin;
        TrawBitmap24 rb;
        // After this call the timed loop makes no passes, but the code below it still runs and
        // removes the file.
        if (!bin.open(name)) state.SkipWithError("frame file not made");
        for (auto _ : state) {
            // A last argument of 0 is used for the full-size case and half the frame's width for
            // the reduced one.
            bin.extract(rb, 1, shrink ? w / 2 : 0);
            benchmark::DoNotOptimize(rb.imageData());
        }
    }
    std::filesystem::remove(name);
    // Both cases count the pixels of the whole stored frame, 384 * 192 = 73,728 at factor 1, so
    // their rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}
void BM_FrameExtractFull(benchmark::State& state) {
    frameExtract(state, false);
}
void BM_FrameExtractHalf(benchmark::State& state) {
    frameExtract(state, true);
}
BENCHMARK(BM_FrameExtractFull)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameExtractHalf)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- value grids ----

void BM_GridLoad(benchmark::State& state) {
    const int cols = sideFor(360, factor(state)), rows = cols / 2;
    Tdepth2 g;
    // Cells hold equal values in blocks 15 columns wide and 7 rows high. At 360 x 180 the values
    // run from 0 to 48; at 3600 x 1800 the sum reaches 496, and the remainder keeps it below 400.
    g.setSize(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.setitem(c, r, (c / 15 + r / 7) % 400);
    const std::string name = tempName("tz.bin");
    g.savetofile(name);
    // Loading goes into a second grid, used again for every pass, so passes after the first load
    // over a grid that is already filled.
    Tdepth2 in;
    for (auto _ : state) benchmark::DoNotOptimize(in.loadfromfile(name));
    std::filesystem::remove(name);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cols) * rows);
}
BENCHMARK(BM_GridLoad)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_GridCopyAndMinMax(benchmark::State& state) {
    const int side = sideFor(100, factor(state));
    Tdepth8 src, dst;
    src.setSize(side, side);
    // Every third diagonal is skipped, so about a third of the cells stay as setSize left them. At
    // side 100 the values that are set run from -98.5 to 49.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            if ((c + r) % 3) src.setitem(c, r, c * 0.5 - r);
    for (auto _ : state) {
        dst.copyFrom(src, Rect(0, 0, side - 1, side - 1), 0, 0);
        double mn = 0, mx = 0;
        dst.getMinMax(mn, mx);
        benchmark::DoNotOptimize(mn);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}
BENCHMARK(BM_GridCopyAndMinMax)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- smoothed drawing ----

std::vector<uint8_t> rawPicture(int w, int h) {
    // The same padding rule as the frame file's; callers pass the same expression to Draw as the
    // row length, and the two must agree.
    const int rowL = (w * 3 + 3) & ~3;
    std::vector<uint8_t> buf(static_cast<size_t>(rowL) * h);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7);
    return buf;
}

// A 64 x 48 picture enlarged into a target 10, 32 and 100 times wider than a 640 x 480 canvas
// (what a map window does when zoomed into a picture): what lands on the canvas stays the same.
void smoothZoomed(benchmark::State& state, bool masked) {
    const int sw = 64, sh = 48;
    const std::vector<uint8_t> src = rawPicture(sw, sh);
    // Gives targets of 640 x 480, 2024 x 1518 and 6400 x 4800.
    const int tw = sideFor(640, factor(state)), th = tw * 3 / 4;
    TBitmap canvas;
    canvas.setPixelFormat(pf24bit);
    canvas.SetSize(640, 480);
    TbmSmooth smooth;
    if (masked) smooth.mask()->m.opacity = 60;
    for (auto _ : state) {
        // Centred on the picture's middle, as a zoom about the window's centre.
        const TRect target{320 - tw / 2, 240 - th / 2, 320 - tw / 2 + tw, 240 - th / 2 + th};
        // At factor 100 the target runs from (-2880, -2160) to (3520, 2640), so most of it lies
        // outside the canvas.
        smooth.Draw(&canvas, target, src.data(), (sw * 3 + 3) & ~3, sw, sh);
        benchmark::ClobberMemory();
    }
    // Read after the loop, this reports the size of the smoother's temp2 bitmap, which shows
    // whether its working area grows with the target or stays near the canvas.
    state.counters["work_px"] = static_cast<double>(smooth.temp2->Width()) * smooth.temp2->Height();
    // Counts canvas pixels, not target pixels, because the visible area is what stays constant.
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
void BM_SmoothZoomedIntoCanvas(benchmark::State& state) {
    smoothZoomed(state, false);
}
void BM_SmoothZoomedIntoCanvasMasked(benchmark::State& state) {
    smoothZoomed(state, true);
}
BENCHMARK(BM_SmoothZoomedIntoCanvas)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothZoomedIntoCanvasMasked)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SmoothReduced(benchmark::State& state) {
    // Sources of 320 x 240, 1012 x 759 and 3200 x 2400 are drawn at half size. Unlike the zoomed
    // case, the target grows too, and the items are source pixels.
    const int w = sideFor(320, factor(state)), h = w * 3 / 4;
    const std::vector<uint8_t> src = rawPicture(w, h);
    TBitmap target;
    target.setPixelFormat(pf24bit);
    target.SetSize(w / 2, h / 2);
    TbmSmooth smooth;
    smooth.mask()->m.opacity = 60;
    for (auto _ : state) {
        smooth.Draw(&target, TRect{0, 0, w / 2, h / 2}, src.data(), (w * 3 + 3) & ~3, w, h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}
BENCHMARK(BM_SmoothReduced)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// ---- regions ----

// A polygon of many rings (islands in a grid, each with a hole) as a region: the rings are what
// grows.
void BM_RegionOfManyRings(benchmark::State& state) {
    const int n = 100 * factor(state), perRow = 100;
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (int i = 0; i < n; ++i) {
        // Islands are 10 wide on a pitch of 12, which leaves gaps of 2, with 100 to a row. Island
        // 250 starts at x = 600, y = 24.
        const int x = (i % perRow) * 12, y = (i / perRow) * 12;
        for (const TPoint p : {Point(x, y), Point(x + 10, y), Point(x + 10, y + 10), Point(x, y + 10)})
            pts.push_back(p);
        for (const TPoint p :
             {Point(x + 3, y + 3), Point(x + 3, y + 7), Point(x + 7, y + 7), Point(x + 7, y + 3)})
            pts.push_back(p);
        // Two counts for each island, outer ring and then hole, in the order the points were
        // added; the region call splits the flat point list by them.
        counts.push_back(4);
        counts.push_back(4);
    }
    for (auto _ : state) {
        // With ALTERNATE filling, a spot inside both rings is crossed twice and so lies outside
        // the region, whichever way the rings run.
        HRGN r = CreatePolyPolygonRgn(pts.data(), counts.data(), static_cast<int>(counts.size()), ALTERNATE);
        // Freed inside the loop so that handles do not pile up; the figure therefore includes the
        // release.
        DeleteObject(r);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RegionOfManyRings)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- text ----

struct Surface {
    explicit Surface(int w, int h) {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(w, h);
        cv()->Brush.Color = clWhite;
        cv()->FillRect(Rect(0, 0, w, h));
        // Set after the fill, which needs a solid brush; from here on text is drawn without a
        // background box.
        cv()->Brush.Style = bsClear;
        cv()->Font.Name = "Arial";
        // A negative height asks for characters 14 pixels high, rather than a line cell of 14
        // pixels.
        cv()->Font.setHeight(-14);
    }
    TCanvas* cv() { return bm.Canvas(); }
    TBitmap bm;
};

// Words of real lengths, n letters or so in all.
std::string words(int letters) {
    static const char* pool[] = {"Wellington",  "time",  "zone",  "of",        "the",
                                 "Pacific",     "coast", "and",   "Reykjavik", "noon",
                                 "Ulaanbaatar", "a",     "clock", "mountain"};
    std::string s;
    // Stops at the first whole word that reaches the length, so the text can run over: asking for
    // 20 gives "Wellington Pacific Ulaanbaatar", 30 characters. Callers count s.size() for that
    // reason.
    for (int i = 0; static_cast<int>(s.size()) < letters; ++i) {
        if (!s.empty()) s += ' ';
        // 5 and 14 share no factor, so all 14 words are used before one comes round again.
        s += pool[(i * 5) % 14];
    }
    return s;
}

void BM_TextTopTextOut(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    // The surface stays the same while the text grows, so the longest strings run far past its
    // right edge.
    Surface sf(800, 60);
    for (auto _ : state) fontman->TopTextOut(sf.cv(), 10, 10, s, 0xFFFFFF);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextTopTextOut)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextWordWrap(benchmark::State& state) {
    const std::string s = words(200 * factor(state));
    Surface sf(400, 400);
    for (auto _ : state) benchmark::DoNotOptimize(fontman->WordWrap(sf.cv(), 10, 10, 300, s));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextWordWrap)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextCaption(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    Surface sf(400, 100);
    for (auto _ : state) fontman->CaptionL(sf.cv(), Rect(200, 20, 380, 44), s);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextCaption)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextExtentRotated(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    Surface sf(100, 100);
    TRect box;
    // This overload takes an angle, here 0.5; BM_TextExtentInked calls the one without, on the
    // same text and point, so the two can be compared.
    for (auto _ : state) fontman->TextExtent(sf.cv(), 50, 50, s, 0.5, box);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextExtentRotated)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextExtentInked(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    Surface sf(100, 100);
    TRect box;
    for (auto _ : state) fontman->TextExtent(sf.cv(), 50, 50, s, box);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextExtentInked)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextStretch(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    Surface sf(800, 60);
    // The width asked for stays 780 however long the text is, and from x = 10 it ends inside the
    // 800-pixel surface.
    for (auto _ : state) fontman->StretchText(sf.cv(), 10, 10, 780, s);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextStretch)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TextAngle(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    Surface sf(400, 400);
    for (auto _ : state) fontman->AngleText(sf.cv(), 200, 200, 1, 6, 0.4, 10, s);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextAngle)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The radius grows with the text so that it keeps fitting the circle.
void BM_TextArc(benchmark::State& state) {
    const std::string s = words(20 * factor(state));
    Surface sf(400, 400);
    // Radii of 150, 1500 and 15,000. The centre moves down by the same growth, to y = 200, 1550
    // and 15,050, so the top of the circle stays at y = 50 on the surface.
    const double radius = 150.0 * factor(state);
    for (auto _ : state)
        fontman->Arctext2(sf.cv(), 200, 200 + static_cast<int>(radius) - 150, radius, 0, 0.1, s, false);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_TextArc)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Takes the benchmark library's own flags out of argc and argv before the application object
    // reads them.
    benchmark::Initialize(&argc, argv);
    TApplication app(argc, argv);
    setNonInteractive(true);
    fontman = new TfontMan();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Freed while the application object still exists, since app is destroyed only when main
    // returns.
    delete fontman;
    fontman = nullptr;
    return 0;
}
