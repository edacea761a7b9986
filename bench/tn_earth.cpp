// One whole frame of the turning globe as the renderer draws it on each tick: the background
// fill, the globe from the day/night map and the labels of eight locations, without the copy to a
// window. 1920 x 1080 plain and zoomed, 3840 x 2160 zoomed. Reads the real imagery files that
// tools/makedata.sh writes, from $KX_DATA_DIR or else build/data beside the build folder.
//
// BM_EarthFrame draws frame after frame, so the grid's caches, the map and the frame stay in the
// processor's caches (the warm figure). BM_EarthFrameCold draws a frame as the program's tick does:
// between two frames, untimed, the frame's shown parts are copied into a 32-bit picture as the
// window copies them into its store, and a buffer twice the size of the last-level cache is written
// and read, standing for the event loop, the display server and the machine's other work that
// pass through the caches in the 15 ms between two ticks. BM_EarthShow times that copy alone.
// Every figure is the time of the measured part alone; an instruction count takes it alone too:
//   valgrind --tool=callgrind --toggle-collect='*BM_Earth*' bench_tn_earth --benchmark_filter=...
// and the inclusive cost of the calls to measured, over their number.
#include "earthbench.h"
#include "forms.h"
#include "tn_earth.h"
#include "tn_globe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What passes between two ticks of the program, outside the frame: the window's copy of the shown
// parts of the frame into its 32-bit store, and the rest of the machine's traffic through the caches.
class TbetweenTicks {
  public:
    explicit TbetweenTicks(int w, int h)
        : store(static_cast<size_t>(w) * h), flood(floodBytes() / sizeof(uint64_t)), width(w) {}

    // The window's copy of the parts the tick repaints, as the globe control asks for them: the
    // disc and the boxes of the labels.
    void show(TearthGlobe& eg) {
        Tbm24& bm = *eg.bm;
        for (const TRect& band : discBands(bm.width() / 2, bm.height() / 2, eg.gb->radius)) copy(bm, band);
        for (const TRect& box : eg.locations->painted) copy(bm, box);
    }
    // Every line of the last-level cache written and read again by something else.
    void flush() {
        ++round;
        for (uint64_t& v : flood) v += round;
        uint64_t sum = 0;
        for (const uint64_t v : flood) sum += v;
        benchmark::DoNotOptimize(sum);
    }

  private:
    std::vector<uint32_t> store;
    std::vector<uint64_t> flood;
    int width;
    uint64_t round = 0;

    static size_t floodBytes() {
        const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
        return 2 * static_cast<size_t>(l3 > 0 ? l3 : 32L << 20);
    }
    void copy(Tbm24& bm, const TRect& box) {
        const int left = std::max(box.Left, 0), right = std::min(box.Right, bm.width());
        const int top = std::max(box.Top, 0), bottom = std::min(box.Bottom, bm.height());
        if (left >= right || top >= bottom) return;
        Bgr24ToRgb32Rows(bm.rowPt(top) + 3 * left, bm.rowLength(),
                         store.data() + static_cast<size_t>(top) * width + left,
                         static_cast<ptrdiff_t>(width) * 4, right - left, bottom - top);
    }
};

enum Tpart { partFrame, partFill, partGlobe, partLabels, partColdFrame, partShow };

// The measured work of one iteration: a function of its own, so that an instruction count can
// take it alone.
[[gnu::noinline]] void measured(TearthGlobe& eg, Tpart part, TbetweenTicks* between) {
    switch (part) {
    case partFrame:
    case partColdFrame:
        eg.redraw();
        break;
    case partFill:
        eg.bm->fillAll(eg.backBgr);
        break;
    case partGlobe:
        eg.gb->DrawMap(*eg.bm, eg.bm->width() / 2, eg.bm->height() / 2, eg.gb->radius, *eg.currentbm,
                       eg.backBgr);
        break;
    case partLabels:
        eg.locations->Draw(*eg.bm);
        break;
    case partShow:
        between->show(eg);
        break;
    }
}

void frameBench(benchmark::State& state, Tpart part) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool zoomed = state.range(2) != 0;
    const std::string bin = earthDataDir() + (w >= 2560 || zoomed ? "3840.bin" : "1920.bin");
    if (!std::filesystem::exists(bin)) {
        state.SkipWithError(("no imagery file " + bin + " (tools/makedata.sh)").c_str());
        return;
    }
    const std::unique_ptr<TearthGlobe> globe = readyEarthGlobe(bin, w, h, zoomed);
    TearthGlobe& eg = *globe;
    std::unique_ptr<TbetweenTicks> between;
    if (part == partColdFrame || part == partShow) between = std::make_unique<TbetweenTicks>(w, h);
    double centre = 0;
    for (auto _ : state) {
        centre += 0.5; // as the timer turns it
        eg.gb->setCentreLong(centre);
        if (part == partColdFrame) {
            between->show(eg);
            between->flush();
        } else if (part == partShow) {
            eg.redraw();
        }
        const auto t0 = std::chrono::steady_clock::now();
        measured(eg, part, between.get());
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(eg.bm->rowPt(h / 2));
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (zoomed ? " zoomed" : ""));
}

void BM_EarthFrame(benchmark::State& state) {
    frameBench(state, partFrame);
}
void BM_EarthFill(benchmark::State& state) {
    frameBench(state, partFill);
}
void BM_EarthGlobe(benchmark::State& state) {
    frameBench(state, partGlobe);
}
void BM_EarthLabels(benchmark::State& state) {
    frameBench(state, partLabels);
}
void BM_EarthFrameCold(benchmark::State& state) {
    frameBench(state, partColdFrame);
}
void BM_EarthShow(benchmark::State& state) {
    frameBench(state, partShow);
}
BENCHMARK(BM_EarthFill)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthGlobe)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthLabels)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthFrame)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthFrameCold)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthShow)->Args({1920, 1080, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return runWithEarthUnits(argc, argv, [&] {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
