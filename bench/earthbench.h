#pragma once
// What the globe's measuring programs share: the data folder, the renderer made ready for frames
// with eight labelled places, and the program's body with the units the globe needs started.
#include "forms.h"
#include "r_Font.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "threads.h"
#include "tn_SunSettings.h"
#include "tn_earth.h"
#include "tn_sqlite.h"
#include "units.h"
#include "winapi.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

// The folder of the imagery files tools/makedata.sh writes: $KX_DATA_DIR, or else build/data
// beside the build folder, with a slash at the end.
inline std::string earthDataDir() {
    if (const char* env = std::getenv("KX_DATA_DIR"); env && *env) return std::string(env) + "/";
    // build/<tree>/bench/<program> -> build/data/
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path().parent_path() / "data").string() + "/";
}

// A renderer of the imagery file bin for a frame of w x h (zoomed or not), its clock held at the
// March equinox, 14:00, with eight places labelled round the world; its maps made and one frame
// drawn, so that the projection's grid is built once for the size and tilt, not per frame.
inline std::unique_ptr<TearthGlobe> readyEarthGlobe(const std::string& bin, int w, int h, bool zoomed) {
    struct Place {
        const char* name;
        const char* zone;
        double lat, lng;
    };
    static const Place places[] = {
        {"London", "GMT Standard Time", 51.51, -0.13},
        {"New York", "Eastern Standard Time", 40.71, -74.01},
        {"Rio de Janeiro", "E. South America Standard Time", -22.91, -43.21},
        {"New Delhi", "India Standard Time", 28.61, 77.21},
        {"Tokyo", "Tokyo Standard Time", 35.69, 139.69},
        {"Sydney", "AUS Eastern Standard Time", -33.87, 151.21},
        {"Cape Town", "South Africa Standard Time", -33.92, 18.42},
        {"Moscow", "Russian Standard Time", 55.76, 37.62},
    };
    auto eg = std::make_unique<TearthGlobe>(bin);
    const TDateTime t = getDateman()->EncodeDateTime(2024, 3, 20, 14, 0, 0);
    eg->clock = [t] { return t; };
    for (const Place& p : places) {
        Tcity& c = *eg->locations->getItem(eg->locations->add(p.name));
        c.lat = p.lat;
        c.Long = p.lng;
        c.tzIndex = zoneIndexOf(p.zone);
        c.hjustify = hjCentre;
        c.vjustify = vjCentre;
    }
    eg->setSize(w, h);
    eg->setZoomed(zoomed);
    eg->pause();
    while (eg->jobCount() > 0) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    eg->locations->refreshTimes(t);
    eg->redraw();
    return eg;
}

// The body of a globe measuring program: the application object (no box that waits), the units
// the renderer needs and the font manager its labels measure their text with, then body, then all
// of it stopped.
template <typename Body> int runWithEarthUnits(int argc, char** argv, Body body) {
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
    const int rc = body();
    delete fontman;
    fontman = nullptr;
    finalizeUnits();
    return rc;
}
