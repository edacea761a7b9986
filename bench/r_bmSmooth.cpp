// What smoothed drawing costs: a picture enlarged three times through the bilinear resampling, with
// and without the mask, and halved through the halftone stretch.
#include "r_bmSmooth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<uint8_t> rawPicture(int w, int h) {
    // Rows are rounded up to a multiple of four bytes: 320 pixels take 960, while 321 would take
    // 963 and be padded to 964.
    const int rowL = (w * 3 + 3) & ~3;
    std::vector<uint8_t> buf(static_cast<size_t>(rowL) * h);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7);
    return buf;
}

// The scale is a fraction of two integers, applied to a 4:3 source: 320 x 240 times 3/1 and 1920 x
// 1440 times 1/2 both give 960 x 720.
void drawScaled(benchmark::State& state, int factorNum, int factorDen, bool masked) {
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const std::vector<uint8_t> src = rawPicture(w, h);
    // Multiplying comes first, since 1 / 2 alone would be 0 in integers and leave an empty target.
    const int tw = w * factorNum / factorDen, th = h * factorNum / factorDen;
    TBitmap target;
    target.setPixelFormat(pf24bit);
    target.SetSize(tw, th);
    TbmSmooth smooth;
    if (masked) smooth.mask()->m.opacity = 60;
    for (auto _ : state) {
        // The row length passed here must follow the same rounding as rawPicture, or rows would be
        // read from the wrong offsets.
        smooth.Draw(&target, TRect{0, 0, tw, th}, src.data(), (w * 3 + 3) & ~3, w, h);
        benchmark::ClobberMemory();
    }
    // Items are target pixels, so enlarging and halving compare by what they draw.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tw) * th);
}

void BM_BilinearTimes3(benchmark::State& state) {
    drawScaled(state, 3, 1, false);
}
void BM_BilinearTimes3Masked(benchmark::State& state) {
    drawScaled(state, 3, 1, true);
}
void BM_HalftoneHalf(benchmark::State& state) {
    drawScaled(state, 1, 2, false);
}
BENCHMARK(BM_BilinearTimes3)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearTimes3Masked)->Arg(640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftoneHalf)->Arg(1920)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
