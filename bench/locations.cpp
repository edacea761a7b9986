// The world clock with 10,000 user locations (KX_LOCATIONS: another number), offscreen: the main window's
// start (settings read, the Globe page made, up to its first frame) and its close (the settings saved as text
// and as the database), and the steps they are made of: the database read, the text file read, the labels
// loaded and drawn for a minute, the list written into the ini, the text file and the database
// saved (a close's, which keeps the tables it finds, and a first one, which makes them all). Reads
// the real imagery files that tools/makedata.sh writes, from $KX_DATA_DIR or else build/data
// beside the build folder. tools/measure_locations.sh measures the program itself.
#include "MeridaneMain.h"
#include "earthbench.h"
#include "forms.h"
#include "r_Font.h"
#include "r_LiteIni.h"
#include "r_base.h"
#include "r_date.h"
#include "r_iniDb.h"
#include "r_log.h"
#include "sysutils.h"
#include "threads.h"
#include "tn_dataFolder.h"
#include "tn_earth.h"
#include "tn_globe.h"
#include "tn_sqlite.h"
#include "units.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// KX_LOCATIONS asks for another number of locations (100000: the most the program is measured with).
int locationCount() {
    static const int n = [] {
        const char* v = std::getenv("KX_LOCATIONS");
        return v && std::atoi(v) > 0 ? std::atoi(v) : 10000;
    }();
    return n;
}

// The text of a locations file with n locations spread over the globe.
std::string locationsText(int n) {
    static const char* const zones[] = {"GMT Standard Time", "Eastern Standard Time", "Tokyo Standard Time",
                                        "India Standard Time", "AUS Eastern Standard Time"};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(-80, 80), lng(-180, 180);
    std::string text = "[settings]\r\nshow clock=yes\r\n\r\n";
    char line[160];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(line, sizeof line,
                      "[location %d]\r\nname=Place %d\r\nwindows name=%s\r\nlat=%.6f\r\nlong=%.6f\r\n"
                      "hjustify=centre\r\nvjustify=centre\r\n\r\n",
                      i, i, zones[i % 5], lat(random), lng(random));
        text += line;
    }
    return text;
}

// A program folder with the data files and a text file of the locations, and the user's data
// folder with the database a close left.
struct Fixture {
    std::string program, text, db;
    bool ready = false;
    Fixture() {
        program = std::string(std::getenv("HOME")) + "/locations-bench/";
        fs::create_directories(program);
        for (const char* f : {"1920.bin", "3840.bin", "tz.bin", "places.db", "words.db", "clockface2.bmp"})
            if (fs::exists(earthDataDir() + f) && !fs::exists(program + f))
                fs::create_symlink(earthDataDir() + f, program + f);
        text = program + "locations.txt";
        WriteFileBytes(text, locationsText(locationCount()));
        db = program + "stored.db";
        const TKXini source(text, true);
        std::string error;
        ready = fs::exists(program + "1920.bin");
        // A database of many more locations is not made: its tables would take SQLite hours.
        dbReady = ready && TiniDb::saveIni(db, TiniDb::asStored(source).get(), error);
    }
    bool dbReady = false;
    // The ini of the locations as the start reads it from the text file.
    [[nodiscard]] std::unique_ptr<TiniLite> ini() const {
        const TKXini source(text, true);
        return TiniDb::asStored(source);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

bool skip(benchmark::State& state, bool withDb = true) {
    if (fixture().ready && (fixture().dbReady || !withDb)) return false;
    state.SkipWithError(fixture().ready
                            ? "no database of this many locations"
                            : ("no imagery files in " + earthDataDir() + " (tools/makedata.sh)").c_str());
    return true;
}

void BM_ReadDatabase(benchmark::State& state) {
    if (skip(state)) return;
    for (auto _ : state) {
        std::unique_ptr<TiniLite> ini;
        std::string reason;
        if (TiniDb::readSettings(fixture().db, ini, reason) != dsGood) state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(ini.get());
    }
}

void BM_ReadText(benchmark::State& state) {
    if (skip(state, false)) return;
    for (auto _ : state) {
        const TKXini source(fixture().text, true);
        benchmark::DoNotOptimize(TiniDb::asStored(source).get());
    }
}

// The labels: the list loaded from the ini, then a minute's local times and label bitmaps.
void BM_LabelsLoaded(benchmark::State& state) {
    if (skip(state, false)) return;
    const std::unique_ptr<TiniLite> ini = fixture().ini();
    TearthGlobe eg(fixture().program + "1920.bin");
    eg.setSize(1344, 1050);
    eg.pause();
    eg.stopJobs();
    for (auto _ : state) {
        eg.locations->loadfromIni(ini.get());
        eg.locations->refreshTimes(getDateman()->getgmtDt());
    }
}

// A frame's labels: the places put in order of depth and drawn onto the frame, the first frame
// (labels measured, the nearest drawn) and a frame once every label that shows is drawn.
void labelsDrawn(benchmark::State& state, bool first) {
    if (skip(state, false)) return;
    const std::unique_ptr<TiniLite> ini = fixture().ini();
    TearthGlobe eg(fixture().program + "1920.bin");
    eg.setSize(1344, 1050);
    eg.pause();
    eg.stopJobs();
    TmapLocations& labels = *eg.locations;
    labels.loadfromIni(ini.get());
    labels.refreshTimes(getDateman()->getgmtDt());
    if (!first)
        for (int i = 0; i < 500 && (i == 0 || labels.labelsRedrawn > 0); ++i) labels.Draw(*eg.bm);
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            labels.loadfromIni(ini.get());
            labels.refreshTimes(getDateman()->getgmtDt());
            state.ResumeTiming();
        }
        labels.Draw(*eg.bm);
    }
    state.counters["drawn"] = labels.labelsRedrawn;
    state.counters["places drawn"] = static_cast<double>(labels.painted.size());
}
void BM_LabelsFirstFrame(benchmark::State& state) {
    labelsDrawn(state, true);
}
void BM_LabelsDrawn(benchmark::State& state) {
    labelsDrawn(state, false);
}

// A frame shown on the globe page's window (offscreen): the globe turned a step, the places drawn
// and the frame's changes marked for repaint and painted, as on each tick of the globe's timer,
// once every label that shows is drawn.
void BM_FrameOnTheWindow(benchmark::State& state) {
    if (skip(state, false)) return;
    const std::unique_ptr<TiniLite> ini = fixture().ini();
    TForm form(nullptr);
    form.BorderStyle = bsNone;
    form.SetBounds(0, 30, 1344, 1050);
    form.Show(); // first: a control joins its parent's window only once the parent has one
    auto* ec = new TearthCtrl(nullptr, fixture().program + "1920.bin");
    ec->setParent(&form);
    ec->SetBounds(0, 0, 1344, 1050);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ec->eg->jobCount() > 0 && std::chrono::steady_clock::now() < until) Application->ProcessMessagesFor(5);
    ec->eg->pause();
    TmapLocations& labels = *ec->eg->locations;
    labels.loadfromIni(ini.get());
    labels.refreshTimes(getDateman()->getgmtDt());
    double centre = 0;
    for (int i = 0; i < 500 && (i == 0 || labels.labelsRedrawn > 0 || labels.labelsMeasured > 0); ++i)
        ec->eg->redraw();
    for (auto _ : state) {
        centre += 0.1; // a tick's step of the turning globe
        ec->eg->gb->setCentreLong(centre);
        ec->eg->redraw();
    }
    state.counters["places drawn"] = static_cast<double>(labels.painted.size());
    ec->setParent(nullptr);
    delete ec;
}

void BM_ListIntoTheIni(benchmark::State& state) {
    if (skip(state, false)) return;
    const std::unique_ptr<TiniLite> ini = fixture().ini();
    Tcities list;
    list.loadfromIni(ini.get());
    for (auto _ : state) list.saveToIni(ini.get());
}

void BM_SaveText(benchmark::State& state) {
    if (skip(state, false)) return;
    const std::unique_ptr<TiniLite> ini = fixture().ini();
    for (auto _ : state) ini->saveToFile(fixture().program + "saved.txt");
}

// A close's save: the database there is kept and brought up to date.
void BM_SaveDatabase(benchmark::State& state) {
    if (skip(state)) return;
    std::unique_ptr<TiniLite> ini;
    std::string reason, error;
    (void)TiniDb::readSettings(fixture().db, ini, reason);
    const std::string target = fixture().program + "saved.db";
    fs::copy_file(fixture().db, target, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        ini->writeString("settings", "last used", getDateman()->SQLtimestamp());
        if (!TiniDb::saveIni(target, ini.get(), error)) state.SkipWithError(error.c_str());
    }
}

// The first save, with no database yet: every table made.
void BM_SaveDatabaseAfresh(benchmark::State& state) {
    if (skip(state)) return;
    std::unique_ptr<TiniLite> ini;
    std::string reason, error;
    (void)TiniDb::readSettings(fixture().db, ini, reason);
    const std::string target = fixture().program + "fresh.db";
    for (auto _ : state) {
        fs::remove(target);
        if (!TiniDb::saveIni(target, ini.get(), error)) state.SkipWithError(error.c_str());
    }
}

// The main window from its creation to the first frame of the Globe page, with the locations in
// the database a close left (a later start) or only in the text file (the first); the Settings
// tab chosen then, to its page made, and back to the Globe; and the close.
enum class Twindow : uint8_t { start, settings, close };
void windowBench(benchmark::State& state, bool fromDatabase, Twindow what) {
    if (skip(state, fromDatabase)) return;
    const std::string d = tn_dataFolder::dataFolder();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(d);
        fs::create_directories(d);
        fs::copy_file(fixture().text, d + "locations.txt");
        if (fromDatabase) fs::copy_file(fixture().db, d + "locations.db");
        os->setBaseDir(fixture().program);
        if (what == Twindow::start) state.ResumeTiming();
        auto form = std::make_unique<TForm1>(nullptr);
        form->Show();
        Application->OnActivate(Application);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while (!form->firstFrameShown && std::chrono::steady_clock::now() < until) Application->ProcessMessagesFor(2);
        if (!form->firstFrameShown) state.SkipWithError("no first frame");
        if (what == Twindow::start) state.PauseTiming();
        if (what == Twindow::settings) {
            state.ResumeTiming();
            form->selectTab(1);
            Application->ProcessMessagesFor(2);
            form->selectTab(0);
            Application->ProcessMessagesFor(2);
            state.PauseTiming();
        }
        if (what == Twindow::close) state.ResumeTiming();
        form->Close();
        if (what == Twindow::close) state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}

void BM_StartFromTheDatabase(benchmark::State& state) {
    windowBench(state, true, Twindow::start);
}
void BM_StartFromTheText(benchmark::State& state) {
    windowBench(state, false, Twindow::start);
}
void BM_SettingsPage(benchmark::State& state) {
    windowBench(state, false, Twindow::settings);
}
void BM_Close(benchmark::State& state) {
    windowBench(state, true, Twindow::close);
}
// The close of a first run: the database made from the list, or, for a list of more tables than
// the database makes in seconds, left alone.
void BM_FirstClose(benchmark::State& state) {
    windowBench(state, false, Twindow::close);
}

BENCHMARK(BM_ReadDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LabelsLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LabelsFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LabelsDrawn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrameOnTheWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ListIntoTheIni)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveDatabaseAfresh)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartFromTheDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartFromTheText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SettingsPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Close)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstClose)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // A home folder of its own: the main window keeps its settings in the user's Documents folder.
    char tmpl[] = "/tmp/kxbench-XXXXXX";
    const char* home = ::mkdtemp(tmpl);
    ::setenv("HOME", home ? home : "/tmp", 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        {"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization},
    });
    os = new Tos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    finalizeUnits();
    if (home) fs::remove_all(home);
    return 0;
}
