// The line manager and the chain intersector on long chains, all through the segment-box tree:
// crossings of two chains, the nearest vertex-to-chain distance, noding, self-crossings and the
// overlap class of two rings.
#include "geominputs.h"
#include "r_Geom.h"
#include "r_base.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

void BM_ChainCrossings(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const Txyvalues a = walk(n, 0, 1), b = walk(n, 5, 2);
    Tdlist ca, cb;
    for (auto _ : state) {
        lm.linescross(a, b, ca, cb);
        benchmark::DoNotOptimize(ca.data());
    }
    state.counters["crossings"] = static_cast<double>(ca.size());
}
BENCHMARK(BM_ChainCrossings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ChainDistance(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    // Two walks side by side, apart.
    Txyvalues a = walk(n, 0, 3), b = walk(n, 0, 4);
    double ax2 = -1e300, bx1 = 1e300;
    for (const xyrec& p : a) ax2 = std::max(ax2, p.x);
    for (const xyrec& p : b) bx1 = std::min(bx1, p.x);
    for (xyrec& p : b) p.x += ax2 - bx1 + 10;
    double d = 0;
    for (auto _ : state) {
        double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
        d = lm.DistanceTo(a, b, ua, xa, ya, ub, xb, yb);
        benchmark::DoNotOptimize(d);
    }
    state.counters["distance"] = d;
}
BENCHMARK(BM_ChainDistance)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ChainIntersects(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const Txyvalues a = walk(n, 0, 5), b = walk(n, 5, 6);
    for (auto _ : state) {
        lm.polyIntersect->intersects(a, b);
        benchmark::DoNotOptimize(lm.polyIntersect->results.data());
    }
    state.counters["crossings"] = static_cast<double>(lm.polyIntersect->results.size());
}
BENCHMARK(BM_ChainIntersects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Nodes the chains afresh on each pass, broken at their crossings; the pieces made are counted.
void nodeEachPass(benchmark::State& state, const TpolyXyValues& start) {
    TlineMan& lm = manager();
    size_t pieces = 0;
    for (auto _ : state) {
        TpolyXyValues xy = start;
        lm.polyIntersect->spaghetti(xy, true);
        pieces = xy.size();
        benchmark::DoNotOptimize(xy.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_Spaghetti(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TpolyXyValues start = {walk(n, 0, 7), walk(n, 5, 8)};
    nodeEachPass(state, start);
}
BENCHMARK(BM_Spaghetti)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Many short chains scattered over a square that grows with them: each meets a few others, so the
// work of noding grows with the chains, not with their pairs.
void BM_SpaghettiOfManyChains(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(11);
    const double side = 2 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> at(0, side), step(-1, 1);
    TpolyXyValues start;
    for (int i = 0; i < n; ++i) {
        const double x = at(rng), y = at(rng);
        start.push_back({{x, y}, {x + step(rng), y + step(rng)}});
    }
    nodeEachPass(state, start);
}
BENCHMARK(BM_SpaghettiOfManyChains)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two sets of short chains scattered over a square that grows with them (as above): each chain of
// the first set meets a few of the second, so cutting the sets at each other's crossings grows
// with the chains, not with their pairs. The searches counter is the two-chain searches made.
void BM_PolysIntersectOfManyChains(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(12);
    const double side = 2 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> at(0, side), step(-1, 1);
    TpolyXyValues a, b;
    for (int i = 0; i < 2 * n; ++i) {
        const double x = at(rng), y = at(rng);
        (i % 2 ? b : a).push_back({{x, y}, {x + step(rng), y + step(rng)}, {x + step(rng), y + step(rng)}});
    }
    TpolyXyValues out;
    for (auto _ : state) {
        lm.polyIntersect->searches = 0;
        benchmark::DoNotOptimize(lm.polyIntersect->polysIntersect(a, b, out));
    }
    state.counters["pieces"] = static_cast<double>(out.size());
    state.counters["searches"] = static_cast<double>(lm.polyIntersect->searches);
}
BENCHMARK(BM_PolysIntersectOfManyChains)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DoSelfCuts(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues w = walk(static_cast<int>(state.range(0)), 0, 9);
    for (auto _ : state) benchmark::DoNotOptimize(lm.polyIntersect->selfCuts(w));
    state.counters["cuts"] = static_cast<double>(lm.polyIntersect->results.size());
}
BENCHMARK(BM_DoSelfCuts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SelfCutsFirst(benchmark::State& state) {
    TlineMan& lm = manager();
    // A ring that does not cross itself (a circle with a little noise): the whole search runs.
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> noise(0, 0.001);
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n, r = 100 + noise(rng);
        ring.push_back({std::sin(a) * r, std::cos(a) * r});
    }
    ring.push_back(ring[0]);
    for (auto _ : state) benchmark::DoNotOptimize(lm.selfCuts(ring));
}
BENCHMARK(BM_SelfCutsFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SelfCutPositions(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues w = walk(static_cast<int>(state.range(0)), 0, 10);
    Tdlist u;
    for (auto _ : state) {
        lm.selfcuts(w, u);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["cuts"] = static_cast<double>(u.size());
}
BENCHMARK(BM_SelfCutPositions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A ring through n random points of a square: it crosses itself and its neighbour about n² / 10
// times, so these measure the handling of many crossings rather than the search for them.
Txyvalues randomRing(int n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(0, 1000);
    Txyvalues ring;
    for (int i = 0; i < n; ++i) ring.push_back({d(rng), d(rng)});
    ring.push_back(ring[0]);
    return ring;
}

void BM_SelfCutPositionsRandomRing(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues ring = randomRing(static_cast<int>(state.range(0)), 12);
    Tdlist u;
    for (auto _ : state) {
        lm.selfcuts(ring, u);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["cuts"] = static_cast<double>(u.size());
}
BENCHMARK(BM_SelfCutPositionsRandomRing)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_SelfCutsOfRings(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const TpolyXyValues rings = {randomRing(n, 13), randomRing(n, 14)};
    TpolyDlist u;
    for (auto _ : state) {
        lm.selfcuts(rings, u);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["cuts"] = static_cast<double>(u[0].size());
}
BENCHMARK(BM_SelfCutsOfRings)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ApplySelfCuts(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues ring = randomRing(static_cast<int>(state.range(0)), 12);
    Tdlist u;
    lm.selfcuts(ring, u);
    size_t points = 0;
    for (auto _ : state) {
        Txyvalues xy = ring;
        lm.applySelfCuts(xy, u);
        points = xy.size();
        benchmark::DoNotOptimize(xy.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ApplySelfCuts)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// ---- many crossings, repeats and cuts: costs that grow with the square where lists are kept
// sorted or chains edited point by point ----

void BM_SegmentCrossingsOfAComb(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues c = comb(static_cast<int>(state.range(0)));
    Tdlist u;
    for (auto _ : state) {
        lm.linesCross(-1, 50, 1e9, 50, c, u);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["crossings"] = static_cast<double>(u.size());
}
BENCHMARK(BM_SegmentCrossingsOfAComb)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SeedPointOfAComb(benchmark::State& state) {
    TlineMan& lm = manager();
    const TpolyXyValues c = {comb(static_cast<int>(state.range(0)))};
    for (auto _ : state) {
        double x = 0, y = 0;
        benchmark::DoNotOptimize(lm.seedPoint(x, y, c));
    }
}
BENCHMARK(BM_SeedPointOfAComb)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BoxCrossingsOfAComb(benchmark::State& state) {
    manager();
    const Txyvalues c = comb(static_cast<int>(state.range(0)));
    Tbox box;
    box.minx = -1, box.maxx = 1e9, box.miny = 40, box.maxy = 60;
    Tdlist u;
    for (auto _ : state) {
        box.lineintersects(c, u);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["crossings"] = static_cast<double>(u.size());
}
BENCHMARK(BM_BoxCrossingsOfAComb)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BoxClipOfAComb(benchmark::State& state) {
    TlineMan& lm = manager();
    const TpolyXyValues c = {comb(static_cast<int>(state.range(0)))};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    lm.bounds(x1, y1, x2, y2, c);
    Tbox box;
    box.minx = -1, box.maxx = 1e9, box.miny = 40, box.maxy = 60;
    for (auto _ : state) {
        TpolyXyValues xy = c;
        box.clipPolygon(xy, x1, y1, x2, y2);
        benchmark::DoNotOptimize(xy.data());
    }
}
BENCHMARK(BM_BoxClipOfAComb)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CurveSampling(benchmark::State& state) {
    manager();
    const Txyvalues r = road(static_cast<int>(state.range(0)), 17);
    Tsinuous curve;
    Txyvalues out;
    for (auto _ : state) {
        curve.setXY(r);
        curve.GetXY(out, 1.0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CurveSampling)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A road with every point twice, a spike out and back at every other point, and unit steps
// below a minimum length of 10.
void BM_CleanRepeats(benchmark::State& state) {
    TlineMan& lm = manager();
    Txyvalues d;
    for (const xyrec& p : road(static_cast<int>(state.range(0)) / 2, 6)) {
        d.push_back(p);
        d.push_back(p);
    }
    for (auto _ : state) {
        Txyvalues xy = d;
        lm.eliminateDuplicates(xy);
        benchmark::DoNotOptimize(xy.data());
    }
}
BENCHMARK(BM_CleanRepeats)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CleanSpikes(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues w = road(static_cast<int>(state.range(0)) / 2, 6);
    Txyvalues s;
    for (size_t i = 0; i < w.size(); ++i) {
        s.push_back(w[i]);
        if (i % 2 == 0) {
            s.push_back({w[i].x + 5, w[i].y});
            s.push_back(w[i]);
        }
    }
    for (auto _ : state) {
        Txyvalues xy = s;
        lm.eliminateSpikes(xy);
        benchmark::DoNotOptimize(xy.data());
    }
}
BENCHMARK(BM_CleanSpikes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RemoveShortSegments(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues r = road(static_cast<int>(state.range(0)), 7);
    for (auto _ : state) {
        Txyvalues xy = r;
        lm.removeShortSegments(xy, 10.0);
        benchmark::DoNotOptimize(xy.data());
    }
}
BENCHMARK(BM_RemoveShortSegments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SplitOneSegmentManyTimes(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const Txyvalues a = {{0, 0}, {1, 0}, {1, 1}};
    Tdlist u;
    for (int i = 1; i < n; ++i) u.push_back(static_cast<double>(i) / n);
    TpolyXyValues b;
    for (auto _ : state) {
        lm.splitchain(a, b, u);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_SplitOneSegmentManyTimes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- shared edges and nearness of long chains ----

void BM_SelfAdjacent(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues r = road(static_cast<int>(state.range(0)), 3);
    TiList links;
    for (auto _ : state) {
        Txyvalues xy = r;
        benchmark::DoNotOptimize(lm.SelfAdjacent(xy, links));
    }
}
BENCHMARK(BM_SelfAdjacent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two halves of a star sharing every edge of the first (the second runs them back).
void BM_AdjacentOutlines(benchmark::State& state) {
    TlineMan& lm = manager();
    const Txyvalues a = starWithHoles(static_cast<int>(state.range(0)), 4)[0];
    const Txyvalues b(a.rbegin(), a.rend());
    TiList la, lb;
    for (auto _ : state) benchmark::DoNotOptimize(lm.Adjacent(a, b, la, lb, true));
    state.counters["shared"] = static_cast<double>(la.size());
}
BENCHMARK(BM_AdjacentOutlines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AdjacentPolygons(benchmark::State& state) {
    TlineMan& lm = manager();
    const TpolyXyValues a = starWithHoles(static_cast<int>(state.range(0)), 1),
                        b = starWithHoles(static_cast<int>(state.range(0)), 2);
    for (auto _ : state) benchmark::DoNotOptimize(lm.Adjacent(a, b));
}
BENCHMARK(BM_AdjacentPolygons)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A field with n small square lakes, and the n lakes as islands of their own (each runs its
// lake's edges back): the shared edges of every pair of rings, with the lists.
void BM_AdjacentPolygonsOfManyRings(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    TpolyXyValues a = {{{-1, -1}, {-1, 2.0 * side}, {2.0 * side, 2.0 * side}, {2.0 * side, -1}, {-1, -1}}}, b;
    for (int k = 0; k < n; ++k) {
        const double x = 2.0 * (k % side), y = 2.0 * (k / side);
        a.push_back({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}});
        b.push_back({{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}, {x, y}});
    }
    Tpoints la, lb;
    for (auto _ : state) benchmark::DoNotOptimize(lm.Adjacent(a, b, la, lb, true));
    state.counters["shared"] = static_cast<double>(la.size());
}
BENCHMARK(BM_AdjacentPolygonsOfManyRings)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ChainsNearer(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    const Txyvalues a = walk(n, 0, 3), b = walk(n, 2000, 4);
    for (auto _ : state) benchmark::DoNotOptimize(lm.DistanceLessThan(a, b, 1.0));
}
BENCHMARK(BM_ChainsNearer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Overlap(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    // Two fine rings round the same centre, one inside the other: every midpoint is tested.
    Txyvalues outer, inner;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        outer.push_back({std::sin(a) * 100, std::cos(a) * 100});
        inner.push_back({std::sin(a) * 50, std::cos(a) * 50});
    }
    outer.push_back(outer[0]);
    inner.push_back(inner[0]);
    int result = 0;
    for (auto _ : state) {
        result = lm.Overlap(inner, outer);
        benchmark::DoNotOptimize(result);
    }
    state.counters["class"] = result;
}
BENCHMARK(BM_Overlap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A walk of n vertices cut into pieces of 1 to 8 segments, every other piece reversed, shuffled.
TpolyXyValues walkPieces(int n, uint64_t seed) {
    const Txyvalues w = walk(n, 0, seed);
    std::mt19937_64 rng(seed);
    TpolyXyValues pieces;
    for (size_t s = 0; s + 1 < w.size();) {
        const size_t e = std::min(w.size() - 1, s + 1 + rng() % 8);
        Txyvalues p(w.begin() + static_cast<std::ptrdiff_t>(s),
                    w.begin() + static_cast<std::ptrdiff_t>(e) + 1);
        if (pieces.size() % 2) std::reverse(p.begin(), p.end());
        pieces.push_back(std::move(p));
        s = e;
    }
    std::shuffle(pieces.begin(), pieces.end(), rng);
    return pieces;
}

void BM_StitchLines(benchmark::State& state) {
    TlineMan& lm = manager();
    const TpolyXyValues pieces = walkPieces(static_cast<int>(state.range(0)), 25);
    size_t chains = 0;
    for (auto _ : state) {
        TpolyXyValues lines = pieces;
        lm.StitchLines(lines);
        chains = lines.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    state.counters["chains"] = static_cast<double>(chains);
}
BENCHMARK(BM_StitchLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rings of n vertices in all: half in one fine ring round everything, half in small rings of 10
// vertices, in pairs of a ring and a hole inside it, in a grid inside the fine ring.
TpolyXyValues nestedRings(int n) {
    TpolyXyValues rings;
    const int fine = n / 2;
    Txyvalues big;
    for (int i = 0; i < fine; ++i) {
        const double a = 6.283185307179586 * i / fine;
        big.push_back({std::sin(a) * 1000, std::cos(a) * 1000});
    }
    big.push_back(big[0]);
    const int pairs = n / 40;
    const int side = static_cast<int>(std::ceil(std::sqrt(pairs)));
    auto ring = [](double cx, double cy, double r, bool clockwise) {
        Txyvalues xy;
        for (int i = 0; i < 9; ++i) {
            const double a = (clockwise ? 1 : -1) * 6.283185307179586 * i / 9;
            xy.push_back({cx + r * std::sin(a), cy + r * std::cos(a)});
        }
        xy.push_back(xy[0]);
        return xy;
    };
    const double cell = 1200.0 / side;
    for (int k = 0; k < pairs; ++k) {
        const double cx = -600 + cell * (k % side + 0.5), cy = -600 + cell * (k / side + 0.5);
        rings.push_back(ring(cx, cy, cell * 0.2, k % 3 == 0));
        rings.push_back(ring(cx, cy, cell * 0.4, k % 2 == 0));
    }
    rings.insert(rings.begin() + static_cast<std::ptrdiff_t>(rings.size() / 2), big);
    return rings;
}

void BM_CheckPolygon(benchmark::State& state) {
    TlineMan& lm = manager();
    const TpolyXyValues rings = nestedRings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TpolyXyValues xy = rings;
        lm.CheckPolygon(xy);
        benchmark::DoNotOptimize(xy);
    }
    state.counters["rings"] = static_cast<double>(rings.size());
}
BENCHMARK(BM_CheckPolygon)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParentPolys(benchmark::State& state) {
    TlineMan& lm = manager();
    TpolyXyValues rings = nestedRings(static_cast<int>(state.range(0)));
    size_t polygons = 0;
    for (auto _ : state) {
        TpolyPolyXYvalues polys;
        lm.ParentPolys(rings, polys, true);
        polygons = polys.size();
        benchmark::DoNotOptimize(polys);
    }
    state.counters["polygons"] = static_cast<double>(polygons);
}
BENCHMARK(BM_ParentPolys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A box cut by chains from its bottom to its top, each of 10 points in a strip of its own.
void BM_MakeManifold(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> d(-0.3, 0.3);
    TpolyXyValues chains;
    for (int k = 0; k < n; ++k) {
        Txyvalues c = {{k + 0.5 + d(rng), 0}};
        for (int s = 1; s < 9; ++s) c.push_back({k + 0.5 + d(rng), 100.0 * s / 9});
        c.push_back({k + 0.5 + d(rng), 100});
        chains.push_back(std::move(c));
    }
    std::shuffle(chains.begin(), chains.end(), rng);
    size_t pieces = 0;
    for (auto _ : state) {
        TpolyPolyXYvalues results;
        lm.MakeManifold(0, 0, n, 100, chains, results);
        pieces = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_MakeManifold)->Arg(1000)->Unit(benchmark::kMillisecond);

// A box over the star's right side (its top and bottom edges through the spikes, one hole half
// in it) and a 1,000-vertex loop over the same ground.
constexpr double clipX1 = 150, clipY1 = -350, clipX2 = 1100, clipY2 = 350;

Txyvalues clipLoop() {
    Txyvalues loop;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * i / 1000;
        const double r = 450 + 60 * std::sin(7 * a);
        loop.push_back({650 + r * std::sin(a), r * std::cos(a)});
    }
    loop.push_back(loop[0]);
    return loop;
}

void BM_ClipFindCuts(benchmark::State& state) {
    manager();
    if (!clipper) clipper = new Tclipper();
    const TpolyXyValues poly = starWithHoles(static_cast<int>(state.range(0)), 7);
    const Txyvalues loop = state.range(1) ? clipLoop() : Txyvalues{{clipX1, clipY1}, {clipX1, clipY2}, {clipX2, clipY2}, {clipX2, clipY1}, {clipX1, clipY1}};
    TpolyDlist u;
    for (auto _ : state) {
        clipper->findCuts(poly, loop, u);
        benchmark::DoNotOptimize(u.data());
    }
    double cuts = 0;
    for (const Tdlist& r : u) cuts += static_cast<double>(r.size());
    state.counters["cuts"] = cuts;
}
BENCHMARK(BM_ClipFindCuts)->Args({10000, 0})->Args({100000, 0})->Args({10000, 1})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// Clips the polygon to the box on every iteration.
void clipToBoxRuns(benchmark::State& state, const TpolyXyValues& poly) {
    int code = 0;
    for (auto _ : state) {
        code = clipper->clipToBox(clipX1, clipY1, clipX2, clipY2, poly, 6);
        benchmark::DoNotOptimize(code);
    }
    state.counters["code"] = code;
    state.counters["pieces"] = static_cast<double>(clipper->results.size());
}

void BM_ClipToBox(benchmark::State& state) {
    manager();
    if (!clipper) clipper = new Tclipper();
    clipToBoxRuns(state, starWithHoles(static_cast<int>(state.range(0)), 7));
}
BENCHMARK(BM_ClipToBox)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same with 100 small lakes of 40 points each in the star and the box: whole rings among the
// pieces.
void BM_ClipToBoxWithLakes(benchmark::State& state) {
    manager();
    if (!clipper) clipper = new Tclipper();
    TpolyXyValues poly = starWithHoles(static_cast<int>(state.range(0)), 7);
    for (int k = 0; k < 100; ++k) {
        const double cx = 300 + 15 * (k % 10), cy = 15 * (k / 10);
        Txyvalues lake;
        for (int i = 0; i < 40; ++i) {
            const double a = -2 * M_PI * i / 40;
            lake.push_back({cx + 5 * std::sin(a), cy + 5 * std::cos(a)});
        }
        lake.push_back(lake[0]);
        poly.push_back(std::move(lake));
    }
    clipToBoxRuns(state, poly);
}
BENCHMARK(BM_ClipToBoxWithLakes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ClipToLoop(benchmark::State& state) {
    manager();
    if (!clipper) clipper = new Tclipper();
    const TpolyXyValues poly = starWithHoles(static_cast<int>(state.range(0)), 7);
    const Txyvalues loop = clipLoop();
    int code = 0;
    for (auto _ : state) {
        code = clipper->clipToLoop(loop, poly, 6);
        benchmark::DoNotOptimize(code);
    }
    state.counters["code"] = code;
    state.counters["pieces"] = static_cast<double>(clipper->results.size());
}
BENCHMARK(BM_ClipToLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Squaring a finely drawn round outline (runs of thousands of segments in one quadrant, every
// point of them dropped) and a star (dropped points scattered along the ring).
void BM_MakeSquare(benchmark::State& state) {
    TlineMan& lm = manager();
    const int n = static_cast<int>(state.range(0));
    TpolyXyValues shape;
    if (state.range(1) == 0) {
        Txyvalues ring;
        for (int i = 0; i < n; ++i) {
            const double a = -2 * std::numbers::pi * i / n;
            ring.push_back({1000 * std::sin(a) + 0.01 * (i % 7), 1000 * std::cos(a)});
        }
        ring.push_back(ring[0]);
        shape = {ring};
    } else {
        shape = {starWithHoles(n, 17)[0]};
    }
    for (auto _ : state) {
        TpolyXyValues xy = shape;
        lm.MakeSquare(xy);
        benchmark::DoNotOptimize(xy);
    }
}
BENCHMARK(BM_MakeSquare)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
