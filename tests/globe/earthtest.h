#pragma once
// Helpers of the renderer, label and control tests: a small frame file, a clock the test sets, and
// waiting for the renderer's map work while the user-interface thread's handed calls run.
#include "r_date.h"
#include "r_log.h"
#include "threads.h"
#include "tn_earth.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace earthtest {

// A frame file of thirteen 64 x 32 images: each day image one flat colour (green, its blue byte
// the month number), the night image dark blue.
inline std::string smallFrameFile(const std::string& name = "earth.bin") {
    const char* home = std::getenv("HOME");
    const std::string path = std::string(home ? home : "/tmp") + "/" + name;
    constexpr int w = 64, h = 32, rowL = (w * 3 + 3) & ~3;
    const int32_t head[6] = {w, h, 24, rowL, rowL * h, 13};
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    std::vector<uint8_t> row(rowL, 0);
    for (int k = 0; k < 13; ++k) {
        for (int x = 0; x < w; ++x) {
            row[3 * x] = k == 12 ? 90 : static_cast<uint8_t>(k);
            row[3 * x + 1] = k == 12 ? 10 : 180;
            row[3 * x + 2] = k == 12 ? 10 : 40;
        }
        for (int y = 0; y < h; ++y) f.write(reinterpret_cast<const char*>(row.data()), rowL);
    }
    return path;
}

// A clock the test moves by hand.
struct TestClock {
    TDateTime t = 0;
    void set(int hour, int minute, int second) {
        t = getDateman()->EncodeDateTime(2024, 3, 20, hour, minute, second);
    }
};

// Runs the handed calls until the renderer has no map work left; false after ten seconds.
inline bool waitForMaps(TearthGlobe& g) {
    for (int i = 0; i < 2000 && g.jobCount() > 0; ++i) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return g.jobCount() == 0;
}

// The lines of the program's log so far.
inline std::string logText() {
    return r_log::log && r_log::log->lines() ? r_log::log->lines()->Text() : std::string();
}

} // namespace earthtest
