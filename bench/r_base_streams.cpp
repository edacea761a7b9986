// The buffered file streams that the drawing-file reader and writer push millions of small records
// through: small reads served from the loaded block, and small writes gathered in the buffer. And
// the whole-file read under the settings and data files.
#include "r_base.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The process id keeps two runs at the same time off each other's files. Within one run the name
// repeats for each argument, so every benchmark removes its file when done.
std::string benchFile(const char* name) {
    return std::string("/tmp/kxbench-") + std::to_string(::getpid()) + "-" + name;
}

void BM_ReadstreamSmallRecords(benchmark::State& state) {
    const std::string file = benchFile("read.bin");
    const size_t size = 8000000;
    WriteFileBytes(file, std::string(size, '\x5A'));
    // A record must fit the 64 bytes of buf; the arguments used are 4 and 24.
    const uint32_t record = static_cast<uint32_t>(state.range(0));
    char buf[64];
    for (auto _ : state) {
        // A new stream for each pass starts again at the beginning of the file, so opening and
        // closing are part of the time.
        Treadstream r(file);
        uint64_t got = 0;
        while (r.position() < size) got += r.read(buf, record);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    std::remove(file.c_str());
}
BENCHMARK(BM_ReadstreamSmallRecords)->Arg(4)->Arg(24);

void BM_WriteStreamSmallRecords(benchmark::State& state) {
    const std::string file = benchFile("write.bin");
    const size_t size = 8000000;
    const uint32_t record = static_cast<uint32_t>(state.range(0));
    const char buf[64] = {};
    for (auto _ : state) {
        TwriteStream w(file);
        // The count rounds up to whole records: at 24 bytes, 333,334 writes make 8,000,016 bytes,
        // while the rate below is reckoned on 8,000,000.
        for (size_t done = 0; done < size; done += record) w.write(buf, record);
        benchmark::DoNotOptimize(w.cnt);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    std::remove(file.c_str());
}
BENCHMARK(BM_WriteStreamSmallRecords)->Arg(4)->Arg(24);

void BM_ReadFileBytesWhole(benchmark::State& state) {
    const std::string file = benchFile("whole.bin");
    const size_t size = static_cast<size_t>(state.range(0));
    WriteFileBytes(file, std::string(size, '\x5A'));
    // Declared outside the loop, so the string lives through all passes and storage it holds can
    // be used again.
    std::string bytes;
    for (auto _ : state) {
        ReadFileBytes(file, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    std::remove(file.c_str());
}
// 20 << 20 is 20,971,520 bytes, or 20 MiB.
BENCHMARK(BM_ReadFileBytesWhole)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
