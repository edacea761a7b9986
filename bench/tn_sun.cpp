// The day/night map of a minute for frame files 1920 and 3840 wide: the map of a new minute in the
// same day (shade table and map pass), and the first map of a new builder (night, this month's
// and next month's images read from the file, the day's blend and the date line as well).
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "tn_sun.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Synthetic frame files, written once per run into a folder of their own and removed at exit.
class FrameFiles {
  public:
    ~FrameFiles() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string get(int w) {
        if (folder.empty()) {
            folder = std::filesystem::temp_directory_path() / ("kxbench-sun-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder);
        }
        const std::string path = folder + "/" + std::to_string(w) + ".bin";
        if (std::filesystem::exists(path)) return path;
        const int h = w / 2, rowL = (w * 3 + 3) & ~3;
        const int32_t head[6] = {w, h, 24, rowL, rowL * h, 13};
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return path;
        std::fwrite(head, sizeof head, 1, f);
        std::vector<char> frame(static_cast<size_t>(rowL) * h);
        for (int k = 0; k < 13; ++k) {
            for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>((i * 7 + k * 31) >> 3);
            std::fwrite(frame.data(), frame.size(), 1, f);
        }
        // On disk before timing starts: a file still being written back slows its first reads.
        std::fflush(f);
        ::fsync(::fileno(f));
        std::fclose(f);
        return path;
    }

  private:
    std::string folder;
};

FrameFiles files;

TDateTime minuteOf(int k) {
    return getDateman()->EncodeDateTime(2024, 6, 21, 10, 0, 0) + k / 1440.0;
}

void BM_DayNightMap(benchmark::State& state) {
    const std::string path = files.get(static_cast<int>(state.range(0)));
    TsunBase2 sb;
    TsunEle2 se(path);
    if (!se.ready()) {
        state.SkipWithError(se.err.c_str());
        return;
    }
    TrawBitmap24 target;
    target.setsize(se.mapWidth(), se.mapHeight());
    int minute = 0;
    sb.setDate(minuteOf(minute));
    se.generateMap(&sb, &target); // the day's images are ready
    for (auto _ : state) {
        state.PauseTiming();
        sb.setDate(minuteOf(++minute % 600)); // the renderer sets the instant on its own thread
        state.ResumeTiming();
        benchmark::DoNotOptimize(se.generateMap(&sb, &target));
    }
}
BENCHMARK(BM_DayNightMap)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

void BM_DayNightMapFirst(benchmark::State& state) {
    const std::string path = files.get(static_cast<int>(state.range(0)));
    TsunBase2 sb;
    sb.setDate(minuteOf(0));
    {
        TsunEle2 warm(path); // the file in the page cache, as after the program's previous start
        TrawBitmap24 target;
        target.setsize(warm.mapWidth(), warm.mapHeight());
        warm.generateMap(&sb, &target);
    }
    for (auto _ : state) {
        TsunEle2 se(path);
        TrawBitmap24 target;
        target.setsize(se.mapWidth(), se.mapHeight());
        benchmark::DoNotOptimize(se.generateMap(&sb, &target));
    }
}
BENCHMARK(BM_DayNightMapFirst)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
