// The environment object's text and list operations on inputs 1, 10 and 100 times larger: each
// should cost in step with its input (the items processed per second stay about the same).
//   character references decoded: a text of Greek written as references, as a workbook's cell
//     may hold it, and one of entities
//   number sort: a list of numbers and words
//   unique names: a list that already holds the name and its numbered forms
//   tokens: a comma-separated line cut token by token
//   hit lists: all but one object type purged
//   key=value lists: one key looked up in a long list
#include "benchhome.h"
#include "r_hitList.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

void BM_DecodeReferences(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < n; ++i) text += "&#" + std::to_string(945 + i % 25) + ";" + (i % 7 == 0 ? " " : "");
    for (auto _ : state) benchmark::DoNotOptimize(os->decodeFromHTML(text));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DecodeReferences)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DecodeEntities(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < n; ++i)
        text += i % 3 == 0 ? "a &amp; b " : i % 3 == 1 ? "&lt;c&gt; " : "&#65;&quot; ";
    for (auto _ : state) benchmark::DoNotOptimize(os->decodeFromHTML(text));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DecodeEntities)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NumberSort(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(7);
    TStringList source;
    for (int i = 0; i < n; ++i)
        source.Add(i % 10 == 0 ? "word " + std::to_string(rng() % 1000)
                               : std::to_string(rng() % 100000) + ".5");
    TStringList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.Assign(source);
        state.ResumeTiming();
        os->numberSort(&list, true);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NumberSort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UniqueName(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TStringList list;
    list.Add("Layer");
    for (int i = 1; i < n; ++i) list.Add("Layer (" + std::to_string(i) + ")");
    for (auto _ : state) benchmark::DoNotOptimize(os->UniqueName(&list, "Layer"));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UniqueName)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TokensOfALine(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string line;
    for (int i = 0; i < n; ++i) line += (i ? "," : "") + std::to_string(i) + " value";
    for (auto _ : state) {
        std::string s = line;
        while (!s.empty()) benchmark::DoNotOptimize(os->GetnextEx(s, U','));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TokensOfALine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HitListPurge(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ThitList hits;
        for (int i = 0; i < n; ++i) hits.item(hits.add())->obType = i % 3 == 0 ? 1 : 2;
        state.ResumeTiming();
        hits.PurgeAllButCommonest();
        benchmark::DoNotOptimize(hits.count());
        state.PauseTiming();
        hits.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HitListPurge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_KeyLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TStringList list;
    for (int i = 0; i < n; ++i) list.Add("key " + std::to_string(i) + "=value " + std::to_string(i));
    const std::string last = "KEY " + std::to_string(n - 1);
    for (auto _ : state) benchmark::DoNotOptimize(os->ReadS(&list, last, ""));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_KeyLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWithEnvironment(argc, argv);
}
