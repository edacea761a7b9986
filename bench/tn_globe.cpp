// The globe's frame loop: the grid build after a resize, and the walk over a 1920 x 1080 frame
// with one day/night map sample per pixel, as the renderer draws it (normal radius 0.83 and
// zoomed radius 1.6 of half the frame's height): the one-pass frame, and the walk with a per-pixel
// callback for comparison.
#include "r_bitmapRaw.h"
#include "tn_globe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The day map the frames are drawn from: the test rows at the map's size.
void fillMap(TrawBitmap24& map) {
    Rows src(mapW, mapH);
    map.setsize(mapW, mapH);
    for (int r = 0; r < mapH; ++r) std::memcpy(map.rowPt(r), src.rowPt(r), static_cast<size_t>(mapW) * 3);
}

void BM_GlobeFrame(benchmark::State& state) {
    const int radius = radiusFor(state.range(0) / 100.0);
    Tglobe gb;
    gb.setTilt(30);
    TrawBitmap24 map, frame;
    fillMap(map);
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

// The cost against the frame's size: a frame and a grid build at 1, 10 and 100 times the pixels of
// a 192 x 108 frame, normal and zoomed. A frame costs the same per pixel of the disc at every size
// (zoomed, the part of the disc outside the frame is never visited); a grid per cell of the disc's
// square, which the zoomed disc makes larger than the frame.
void BM_GlobeFrameOfSize(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int radius = static_cast<int>(std::nearbyint((std::min(w, h) / 2) * (state.range(2) / 100.0)));
    Tglobe gb;
    gb.setTilt(30);
    TrawBitmap24 map, frame;
    fillMap(map);
    frame.setsize(w, h);
    const Tbgr back{0, 0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    gb.DrawMap(frame, w / 2, h / 2, radius, map, back); // the grid and the caches are built here
    const double build =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (auto _ : state) {
        gb.setCentreLong(gb.centreLong() + 0.5);
        gb.DrawMap(frame, w / 2, h / 2, radius, map, back);
        benchmark::DoNotOptimize(frame.rowPt(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
    state.counters["radius"] = radius;
    state.counters["first_frame_ms"] = build;
}
BENCHMARK(BM_GlobeFrameOfSize)
    ->Args({192, 108, 83})
    ->Args({607, 342, 83})
    ->Args({1920, 1080, 83})
    ->Args({192, 108, 160})
    ->Args({607, 342, 160})
    ->Args({1920, 1080, 160})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
