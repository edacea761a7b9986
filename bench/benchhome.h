#pragma once
// The body of a benchmark program that needs the environment object: a home folder of its own (so
// that the object's folders and log stay out of the user's), the application object, no box that
// waits, core's units and the program's own started, and everything stopped again.
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "units.h"
#include "winapi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <unistd.h>

// ownRun, when given, runs in place of the benchmarks when it returns true (a program's own way of
// measuring, with the environment made the same way).
inline int runWithEnvironment(int argc, char** argv, std::initializer_list<TUnitParts> more = {},
                              const std::function<bool()>& ownRun = nullptr) {
    char home[] = "/tmp/kxbench-home-XXXXXX";
    if (::mkdtemp(home)) ::setenv("HOME", home, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        TApplication app(argc, argv);
        setNonInteractive(true);
        initializeUnits({{"r_date", r_date_initialization, r_date_finalization},
                         {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
                         {"r_base", r_base_initialization, r_base_finalization}});
        initializeUnits(more);
        os = new Tos();
        if (!ownRun || !ownRun()) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        os->discardchanges = true;
        delete os;
        os = nullptr;
        finalizeUnits();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
