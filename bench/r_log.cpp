// The program log with a save after every line, as the program runs it: each line reaches the file
// while the program starts and works, so a line must cost an append, not a rewrite of the file.
#include "r_log.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void BM_LogThousandLinesSavedEachTime(benchmark::State& state) {
    const std::string dir = std::string("/tmp/kxbench-log-") + std::to_string(::getpid()) + "/";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        auto l = std::make_unique<Tlog>(dir);
        l->saveEachTime = true;
        l->log("program start"); // the first save writes the file whole
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            l->log("a line of the kind the program writes while it starts, number " + IntToStr(i));
        state.PauseTiming();
        l.reset(); // its final save is not measured
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LogThousandLinesSavedEachTime)->Unit(benchmark::kMillisecond);

// The same lines with the whole file written (and flushed) after each: what a line cost before it
// became an append, for comparison.
void BM_LogThousandLinesWrittenWholeEachTime(benchmark::State& state) {
    const std::string dir = std::string("/tmp/kxbench-logwhole-") + std::to_string(::getpid()) + "/";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        auto l = std::make_unique<Tlog>(dir);
        l->log("program start");
        l->save();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            l->log("a line of the kind the program writes while it starts, number " + IntToStr(i));
            l->save();
        }
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LogThousandLinesWrittenWholeEachTime)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
