// The elementary tests that the geometry runs in its inner loops: point-to-segment rejection by
// box, the squared-distance test, and the step reduction of angles.
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<xyrec> samplePoints() {
    std::vector<xyrec> pts;
    // The x and y coordinates come from two separate random streams, numbered 1 and 2, so neither
    // draw shifts the other's sequence.
    Trandom r;
    for (int i = 0; i < 4096; ++i) pts.push_back(xyrec{r.RandomD(1) * 100, r.RandomD(2) * 100});
    return pts;
}

// Counts the sample points within d of the segment (40,40)-(60,55). Widened by d = 1 the segment's
// box is 39..61 by 39..56, by d = 50 it is -10..110 by -10..105, so the two arguments set early
// rejection against the full distance test.
void BM_DistanceLessThanSegment(benchmark::State& state) {
    Ttrig t;
    const std::vector<xyrec> pts = samplePoints();
    const double d = static_cast<double>(state.range(0));
    for (auto _ : state) {
        int hits = 0;
        for (const xyrec& p : pts) hits += t.DistanceLessThan(p.x, p.y, 40, 40, 60, 55, d);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_DistanceLessThanSegment)->Arg(1)->Arg(50);

void BM_DistanceLessThanPoint(benchmark::State& state) {
    Ttrig t;
    const std::vector<xyrec> pts = samplePoints();
    for (auto _ : state) {
        int hits = 0;
        for (const xyrec& p : pts) {
            // Set afresh for each point, so the limit is 5 on every call even if a call were to
            // change d.
            double d = 5;
            hits += t.DistanceLessThan(p.x, p.y, 50, 50, d);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_DistanceLessThanPoint);

void BM_InPi(benchmark::State& state) {
    Ttrig t;
    const std::vector<xyrec> pts = samplePoints();
    for (auto _ : state) {
        double sum = 0;
        // The difference takes both signs, as 90 - 20 = 70 and 20 - 90 = -70, so angles are
        // reduced from above and from below.
        for (const xyrec& p : pts) sum += t.inPi(p.x - p.y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_InPi);

} // namespace

BENCHMARK_MAIN();
