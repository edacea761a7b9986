// The globe's frame loop: the grid build after a resize, and the walk over a 1920 x 1080 frame
// with one day/night map sample per pixel, as the renderer draws it (normal radius 0.83 and
// zoomed radius 1.6 of half the frame's height): the one-pass frame, and the walk with a per-pixel
// callback for comparison.
#include "r_bitmapRaw.h"
#include "tn_globe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int frameW = 1920, frameH = 1080;
constexpr int mapW = 1920, mapH = 960;

int radiusFor(double fraction) {
    return static_cast<int>(std::nearbyint((std::min(frameW, frameH) / 2) * fraction));
}

// 24-bit rows, blue green red, padded to 4 bytes, row 0 at the top.
struct Rows {
    int w, h, stride;
    std::vector<uint8_t> bytes;
    Rows(int aw, int ah) : w(aw), h(ah), stride((aw * 3 + 3) & ~3), bytes(static_cast<size_t>(stride) * ah) {
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 2654435761u >> 13);
    }
    uint8_t* rowPt(int y) { return bytes.data() + static_cast<size_t>(y) * stride; }
};

void BM_GlobeGridBuild(benchmark::State& state) {
    const int radius = radiusFor(state.range(0) / 100.0);
    Tglobe gb;
    gb.setTilt(30);
    for (auto _ : state) {
        gb.initGenericGlobe(radius);
        benchmark::DoNotOptimize(gb.grid().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * radius + 1) * (2 * radius + 1));
    state.counters["radius"] = radius;
}
BENCHMARK(BM_GlobeGridBuild)->Arg(83)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_GlobeFrame(benchmark::State& state) {
    const int radius = radiusFor(state.range(0) / 100.0);
    Tglobe gb;
    gb.setTilt(30);
    Rows src(mapW, mapH);
    TrawBitmap24 map, frame;
    map.setsize(mapW, mapH);
    for (int r = 0; r < mapH; ++r) std::memcpy(map.rowPt(r), src.rowPt(r), static_cast<size_t>(mapW) * 3);
    frame.setsize(frameW, frameH);
    const Tbgr back{0, 0, 0};
    gb.DrawMap(frame, frameW / 2, frameH / 2, radius, map, back); // the grid is built once
    for (auto _ : state) {
        gb.setCentreLong(gb.centreLong() + 0.5);
        gb.DrawMap(frame, frameW / 2, frameH / 2, radius, map, back);
        benchmark::DoNotOptimize(frame.rowPt(0));
        benchmark::ClobberMemory();
    }
    state.counters["radius"] = radius;
}
BENCHMARK(BM_GlobeFrame)->Arg(83)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_GlobeFrameCallback(benchmark::State& state) {
    const int radius = radiusFor(state.range(0) / 100.0);
    Tglobe gb;
    gb.setTilt(30);
    Rows map(mapW, mapH), frame(frameW, frameH);
    const uint8_t back[3] = {0, 0, 0};
    const TRect clip{0, 0, frameW, frameH};
    gb.Draw(frameW / 2, frameH / 2, radius, clip, [](TObject*) {}); // the grid is built once
    for (auto _ : state) {
        gb.setCentreLong(gb.centreLong() + 0.5);
        gb.Draw(frameW / 2, frameH / 2, radius, clip, [&](TObject* sender) {
            const Tglobe* g = static_cast<const Tglobe*>(sender);
            const uint8_t* src = back;
            if (g->validPixel) {
                int col = static_cast<int>(std::rint(mapW * (g->pendingLong + 180) / 360));
                int row = static_cast<int>(std::rint(mapH * (90 - g->pendingLat) / 180));
                col = col < 0 ? 0 : (col >= mapW ? mapW - 1 : col);
                row = row < 0 ? 0 : (row >= mapH ? mapH - 1 : row);
                src = map.rowPt(row) + 3 * col;
            }
            uint8_t* dst = frame.rowPt(g->pendingYi) + 3 * g->pendingXi;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        });
        benchmark::DoNotOptimize(frame.bytes.data());
        benchmark::ClobberMemory();
    }
    state.counters["radius"] = radius;
}
BENCHMARK(BM_GlobeFrameCallback)->Arg(83)->Arg(160)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
