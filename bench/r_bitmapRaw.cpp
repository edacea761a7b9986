// What the globe's frame work costs: filling a frame, taking a month image out of a frame file at
// half its width, and drawing a location label at a real-valued position.
#include "r_bitmapRaw.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_FillAll(benchmark::State& state) {
    TrawBitmap24 b;
    // Frames are twice as wide as high, so 1920 gives 1920 x 960.
    b.setsize(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) / 2);
    uint8_t v = 0;
    for (auto _ : state) {
        b.fillAll(bgr(v, 80, 160));
        // Each pass fills with another colour; the byte wraps from 255 to 0.
        ++v;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.imageSize()));
}
BENCHMARK(BM_FillAll)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);

// A frame file of one 3840 x 1920 frame, made once.
const std::string& frameFile() {
    // The static is set by a lambda that runs on the first call, so both extract benchmarks share
    // one file. The process id keeps parallel runs apart, and main builds the same name again to
    // remove it, so the two must change together.
    static const std::string name = [] {
        const std::string n = std::filesystem::temp_directory_path().string() + "/kxbench-" +
                              std::to_string(::getpid()) + "-3840.bin";
        // A row is 11520 bytes, already a multiple of four, so no padding is written. The frame's
        // 22,118,400 bytes fit an int.
        const int w = 3840, h = 1920, rowL = w * 3, frame = rowL * h;
        std::ofstream out(n, std::ios::binary);
        const int32_t head[6] = {w, h, 24, rowL, frame, 1};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        std::vector<char> row(rowL);
        for (int y = 0; y < h; ++y) {
            // The mask keeps the low byte: x = 100, y = 10 gives 730, stored as 218.
            for (int x = 0; x < rowL; ++x) row[x] = static_cast<char>((x * 7 + y * 3) & 0xFF);
            out.write(row.data(), rowL);
        }
        return n;
    }();
    return name;
}

void BM_FrameExtractHalfWidth(benchmark::State& state) {
    TbitmapBin bin;
    if (!bin.open(frameFile())) {
        state.SkipWithError("frame file not made");
        return;
    }
    TrawBitmap24 rb;
    for (auto _ : state) {
        // The last argument asks for a width of 1920, half the stored one.
        bin.extract(rb, 0, 1920);
        benchmark::DoNotOptimize(rb.imageData());
    }
    state.counters["height"] = rb.height();
}
BENCHMARK(BM_FrameExtractHalfWidth)->Unit(benchmark::kMillisecond);

void BM_FrameExtractFullSize(benchmark::State& state) {
    TbitmapBin bin;
    if (!bin.open(frameFile())) {
        state.SkipWithError("frame file not made");
        return;
    }
    TrawBitmap24 rb;
    for (auto _ : state) {
        bin.extract(rb, 0);
        benchmark::DoNotOptimize(rb.imageData());
    }
}
BENCHMARK(BM_FrameExtractFullSize)->Unit(benchmark::kMillisecond);

void BM_DrawDLabel(benchmark::State& state) {
    TrawBitmap24 frame, label;
    frame.setsize(1920, 960);
    frame.fillAll(bgr(20, 40, 60));
    label.setsize(100, 30);
    label.fillAll(bgr(250, 250, 250));
    // The argument is in hundredths: 70 becomes 0.7.
    const double multiply = static_cast<double>(state.range(0)) / 100;
    for (auto _ : state) {
        label.DrawD(frame, 400.37, 300.71, multiply, 80);
        benchmark::ClobberMemory();
    }
    // At a fractional position the 100 x 30 label touches one more column and row: 400.37 to
    // 500.37 meets pixels 400 to 500, which is 101. The count is the same for each multiply.
    state.SetItemsProcessed(state.iterations() * 101 * 31);
}
BENCHMARK(BM_DrawDLabel)->Arg(70)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With the error code, remove does not throw, and a file that was never made, as when a filter
    // leaves out the extract benchmarks, is no error.
    std::filesystem::remove(std::filesystem::temp_directory_path().string() + "/kxbench-" +
                                std::to_string(::getpid()) + "-3840.bin",
                            ec);
    return 0;
}
