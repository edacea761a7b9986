// One whole frame of the turning globe as the renderer draws it on each tick: the background
// fill, the globe from the day/night map and the labels of eight locations, without the copy to a
// window. 1920 x 1080 plain and zoomed, 3840 x 2160 zoomed. Reads the real imagery files that
// tools/makedata.sh writes, from $KX_DATA_DIR or else build/data beside the build folder.
#include "forms.h"
#include "r_Font.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "threads.h"
#include "tn_earth.h"
#include "tn_globe.h"
#include "tn_sqlite.h"
#include "units.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

std::string dataDir() {
    if (const char* env = std::getenv("KX_DATA_DIR"); env && *env) return std::string(env) + "/";
    // build/<tree>/bench/<program> -> build/data/
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path().parent_path() / "data").string() + "/";
}

struct Place {
    const char* name;
    const char* zone;
    double lat, lng;
};
const Place places[] = {
    {"London", "GMT Standard Time", 51.51, -0.13},
    {"New York", "Eastern Standard Time", 40.71, -74.01},
    {"Rio de Janeiro", "E. South America Standard Time", -22.91, -43.21},
    {"New Delhi", "India Standard Time", 28.61, 77.21},
    {"Tokyo", "Tokyo Standard Time", 35.69, 139.69},
    {"Sydney", "AUS Eastern Standard Time", -33.87, 151.21},
    {"Cape Town", "South Africa Standard Time", -33.92, 18.42},
    {"Moscow", "Russian Standard Time", 55.76, 37.62},
};

// part: 0 the whole frame, 1 the fill, 2 the globe, 3 the labels.
void frameBench(benchmark::State& state, int part) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool zoomed = state.range(2) != 0;
    const std::string bin = dataDir() + (w >= 2560 || zoomed ? "3840.bin" : "1920.bin");
    if (!std::filesystem::exists(bin)) {
        state.SkipWithError(("no imagery file " + bin + " (tools/makedata.sh)").c_str());
        return;
    }
    TearthGlobe eg(bin);
    const TDateTime t = getDateman()->EncodeDateTime(2024, 3, 20, 14, 0, 0);
    eg.clock = [t] { return t; };
    for (const Place& p : places) {
        Tcity& c = *eg.locations->getItem(eg.locations->add(p.name));
        c.lat = p.lat;
        c.Long = p.lng;
        c.tzIndex = zoneIndexOf(p.zone);
        c.hjustify = hjCentre;
        c.vjustify = vjCentre;
    }
    eg.setSize(w, h);
    eg.setZoomed(zoomed);
    eg.pause();
    while (eg.jobCount() > 0) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    eg.locations->refreshTimes(t);
    eg.redraw(); // the projection's grid is built once for a size and tilt, not per frame
    double centre = 0;
    const int radius = eg.gb->radius;
    for (auto _ : state) {
        centre += 0.5; // as the timer turns it
        eg.gb->setCentreLong(centre);
        switch (part) {
        case 0:
            eg.redraw();
            break;
        case 1:
            eg.bm->fillAll(eg.backBgr);
            break;
        case 2:
            eg.gb->DrawMap(*eg.bm, w / 2, h / 2, radius, *eg.currentbm, eg.backBgr);
            break;
        default:
            eg.locations->Draw(*eg.bm);
            break;
        }
        benchmark::DoNotOptimize(eg.bm->rowPt(h / 2));
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (zoomed ? " zoomed" : ""));
}

void BM_EarthFrame(benchmark::State& state) {
    frameBench(state, 0);
}
void BM_EarthFill(benchmark::State& state) {
    frameBench(state, 1);
}
void BM_EarthGlobe(benchmark::State& state) {
    frameBench(state, 2);
}
void BM_EarthLabels(benchmark::State& state) {
    frameBench(state, 3);
}
BENCHMARK(BM_EarthFill)->Args({1920, 1080, 0})->Args({3840, 2160, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthGlobe)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthLabels)->Args({1920, 1080, 0})->Args({3840, 2160, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarthFrame)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        {"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization},
    });
    // The labels measure their text through the font manager the program's helper objects make.
    if (!fontman) fontman = new TfontMan();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete fontman;
    fontman = nullptr;
    finalizeUnits();
    return 0;
}
