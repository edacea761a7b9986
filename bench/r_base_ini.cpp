// The two ini files and the random streams as they grow: an ini of n sections read and each
// section looked up once, and n random streams drawn from in turn. Each should cost about n times
// one section's (or one stream's) work: at n = 10,000 ten times what it costs at 1,000, not a
// hundred times.
#include "benchhome.h"
#include "r_LiteIni.h"

#include <string>

namespace {

std::string iniText(int sections) {
    std::string text;
    for (int i = 0; i < sections; ++i)
        text += "[location " + std::to_string(i) + "]\r\nname=Place " + std::to_string(i) +
                "\r\nlat=51.500000\r\nlon=-0.120000\r\n\r\n";
    return text;
}

std::string iniFile(int sections) {
    const std::string name = std::string(std::getenv("HOME")) + "/bench" + std::to_string(sections) + ".ini";
    if (!FileExists(name)) WriteFileBytes(name, iniText(sections));
    return name;
}

void BM_SettingsIniReadEverySection(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string name = iniFile(n);
    for (auto _ : state) {
        TKXini ini(name, true);
        int found = 0;
        for (int i = 0; i < n; ++i)
            found += ini.readString("location " + std::to_string(i), "name", "").size() > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SettingsIniReadEverySection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LightIniReadEverySection(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string name = iniFile(n);
    for (auto _ : state) {
        TiniLite ini(name);
        int found = 0;
        for (int i = 0; i < n; ++i)
            found += ini.readString("location " + std::to_string(i), "name", "").size() > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LightIniReadEverySection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RandomStreamsInTurn(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Trandom r;
        double sum = 0;
        for (int round = 0; round < 4; ++round)
            for (int id = 0; id < n; ++id) sum += r.RandomD(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4 * n);
}
BENCHMARK(BM_RandomStreamsInTurn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWithEnvironment(argc, argv);
}
