// The geometry beside GEOS (through its C interface) on the same seeded inputs, in one run: each
// operation at 1,000, 10,000 and 100,000 vertices, the library's time, GEOS's time and their
// ratio, each the median of interleaved runs (library, GEOS, library, ...), and whether the two
// agree where they compute the same thing.
//
//   bench_r_Geom_geos                        the whole table, 7 runs each
//   bench_r_Geom_geos --runs=3 --op=clip     the operations whose names contain "clip"
//   bench_r_Geom_geos --n=100000 --side=lib --runs=1
//                                            one side only, for instruction counts:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timedRun*' bench_r_Geom_geos ...
//
// Inputs: a star polygon (n outer vertices at random radii 500..1000 round the origin, three
// star holes of n / 10 vertices), a wavy loop of n vertices over its right side (and the same
// loop with three wavy holes), a box over the same ground, a smooth polygon of n vertices (with
// three holes of n / 10 for the buffer), 100,000 random points in its box, a road of n unit
// steps and two random walks. Arcs of 15 degrees on both sides (GEOS: 6 segments a quarter).
#include "geominputs.h"
#include "r_Geom.h"
#include "r_base.h"

#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// ---- GEOS ----

GEOSContextHandle_t geos() {
    static GEOSContextHandle_t ctx = GEOS_init_r();
    return ctx;
}

struct GeomFree {
    void operator()(GEOSGeometry* g) const {
        if (g) GEOSGeom_destroy_r(geos(), g);
    }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomFree>;

GEOSCoordSequence* sequence(const Txyvalues& xy) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos(), static_cast<unsigned>(xy.size()), 2);
    for (size_t i = 0; i < xy.size(); ++i) GEOSCoordSeq_setXY_r(geos(), s, static_cast<unsigned>(i), xy[i].x, xy[i].y);
    return s;
}

Geom lineString(const Txyvalues& xy) {
    return Geom(GEOSGeom_createLineString_r(geos(), sequence(xy)));
}

// Rings closed.
Geom polygon(const TpolyXyValues& rings) {
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(geos(), sequence(rings[0]));
    std::vector<GEOSGeometry*> holes;
    for (size_t i = 1; i < rings.size(); ++i) holes.push_back(GEOSGeom_createLinearRing_r(geos(), sequence(rings[i])));
    return Geom(GEOSGeom_createPolygon_r(geos(), shell, holes.data(), static_cast<unsigned>(holes.size())));
}

double geosArea(const GEOSGeometry* g) {
    double a = 0;
    if (g) GEOSArea_r(geos(), g, &a);
    return a;
}

// ---- inputs ----

Txyvalues ringAround(double cx, double cy, int n, double sign, const std::function<double(double)>& radius) {
    Txyvalues ring;
    ring.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const double a = sign * 2 * pi * i / n;
        const double r = radius(a);
        ring.push_back({cx + r * std::sin(a), cy + r * std::cos(a)});
    }
    ring.push_back(ring[0]);
    return ring;
}

Txyvalues wavyLoop(int n) {
    return ringAround(650, 0, n, 1, [](double a) { return 450 + 60 * std::sin(7 * a); });
}

TpolyXyValues wavyWithHoles(int n) {
    TpolyXyValues poly = {wavyLoop(n)};
    for (int h = 0; h < 3; ++h) {
        const double b = 2 * pi * h / 3 + 0.3;
        poly.push_back(ringAround(650 + 260 * std::sin(b), 260 * std::cos(b), std::max(n / 10, 8), -1,
                                  [](double a) { return 90 + 12 * std::sin(5 * a); }));
    }
    return poly;
}

constexpr double boxX1 = 150, boxY1 = -350, boxX2 = 1100, boxY2 = 350;

Txyvalues smoothRing(int n) {
    return ringAround(0, 0, n, 1, [](double a) { return 1000 + 100 * std::sin(7 * a) + 30 * std::sin(23 * a); });
}

TpolyXyValues smoothWithHoles(int n) {
    TpolyXyValues poly = {smoothRing(n)};
    for (int h = 0; h < 3; ++h) {
        const double b = 2 * pi * h / 3;
        poly.push_back(ringAround(500 * std::sin(b), 500 * std::cos(b), std::max(n / 10, 8), -1,
                                  [](double a) { return 150 + 15 * std::sin(6 * a); }));
    }
    return poly;
}

Txyvalues randomPoints(int count, double x1, double y1, double x2, double y2) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> x(x1, x2), y(y1, y2);
    Txyvalues p(static_cast<size_t>(count));
    for (xyrec& q : p) q = {x(rng), y(rng)};
    return p;
}

// ---- the library's side ----

double piecesArea(const TpolyPolyXYvalues& pieces) {
    double a = 0;
    for (const TpolyXyValues& p : pieces) a += lineman->area(p);
    return a;
}

// The area a clip leaves, by its code.
double clipArea(int code, const TpolyXyValues& object, const TpolyXyValues& clip) {
    switch (code) {
    case clip_surround: return lineman->area(object);
    case clip_inside: return clipper->results.empty() ? lineman->area(clip) : piecesArea(clipper->results);
    case clip_cut: return piecesArea(clipper->results);
    default: return 0;
    }
}

// ---- operations ----

// One operation at one size: the two sides (timed), then what each answered (a number to compare,
// an area or a count, and a note on the library's answer).
struct Case {
    std::function<void()> lib, geos;
    std::function<double()> libValue, geosValue;
    std::function<std::string()> note;
    double tolerance = -1; // relative agreement asked of the two numbers; < 0: not compared
};

struct Operation {
    const char* name;
    std::function<Case()> make;
};

std::string text(const char* format, double a, double b = 0) {
    char s[160];
    std::snprintf(s, sizeof s, format, a, b);
    return s;
}

// Inputs made once per size and kept for every operation.
struct Inputs {
    int n = 0;
    TpolyXyValues starPoly, wavyHoles, smooth, smoothHoles;
    Txyvalues loop, road, walkA, walkB, points;
    Geom gStar, gLoop, gWavyHoles, gSmooth, gSmoothHoles, gRoad, gWalkA, gWalkB;
};

std::unique_ptr<Inputs> inputsFor(int n) {
    auto in = std::make_unique<Inputs>();
    in->n = n;
    in->starPoly = starWithHoles(n, 7);
    in->loop = wavyLoop(n);
    in->wavyHoles = wavyWithHoles(n);
    in->smooth = {smoothRing(n)};
    in->smoothHoles = smoothWithHoles(n);
    in->road = road(n, 2);
    in->walkA = walk(n, 0, 1);
    in->walkB = walk(n, 5, 2);
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    manager().bounds(x1, y1, x2, y2, in->smooth);
    in->points = randomPoints(100000, x1, y1, x2, y2);
    in->gStar = polygon(in->starPoly);
    in->gLoop = polygon({in->loop});
    in->gWavyHoles = polygon(in->wavyHoles);
    in->gSmooth = polygon(in->smooth);
    in->gSmoothHoles = polygon(in->smoothHoles);
    in->gRoad = lineString(in->road);
    in->gWalkA = lineString(in->walkA);
    in->gWalkB = lineString(in->walkB);
    return in;
}

Inputs* current = nullptr;

// A fingerprint of every coordinate's bits in order, to see that a change of the work behind an
// answer left the answer as it was.
uint32_t fingerprint(const TpolyXyValues& rings, uint64_t h = 1469598103934665603ULL) {
    auto mix = [&](uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xff;
            h *= 1099511628211ULL;
        }
    };
    for (const Txyvalues& r : rings) {
        mix(r.size());
        for (const xyrec& p : r) {
            uint64_t x = 0, y = 0;
            std::memcpy(&x, &p.x, sizeof x);
            std::memcpy(&y, &p.y, sizeof y);
            mix(x);
            mix(y);
        }
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

std::string hexText(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%08x", v);
    return s;
}

std::string ringsNote(const TpolyXyValues& rings, const GEOSGeometry* peer) {
    int open = 0;
    double points = 0;
    for (const Txyvalues& r : rings) {
        if (!lineman->closed(r)) ++open;
        points += static_cast<double>(r.size());
    }
    return text("%.0f rings, %.0f open, ", static_cast<double>(rings.size()), open) +
           text("%.0f points (GEOS %.0f)", points, peer ? GEOSGetNumCoordinates_r(geos(), peer) : -1) +
           ", #" + hexText(fingerprint(rings));
}

// A clip: the library's code and pieces, GEOS's geometry; their areas compared.
Case clipCase(std::function<int()> clip, const TpolyXyValues& object, TpolyXyValues area,
              std::function<GEOSGeometry*()> geosClip) {
    Case c;
    auto code = std::make_shared<int>(0);
    auto g = std::make_shared<Geom>();
    c.lib = [clip, code] { *code = clip(); };
    c.geos = [geosClip, g] { g->reset(geosClip()); };
    c.libValue = [code, &object, area] { return clipArea(*code, object, area); };
    c.geosValue = [g] { return geosArea(g->get()); };
    c.note = [code] {
        uint64_t h = 1469598103934665603ULL;
        for (const TpolyXyValues& piece : clipper->results) h = h * 31 + fingerprint(piece);
        return text("code %.0f, %.0f pieces", *code, static_cast<double>(clipper->results.size())) + ", #" +
               hexText(static_cast<uint32_t>(h ^ (h >> 32)));
    };
    c.tolerance = 1e-9;
    return c;
}

std::vector<Operation> operations() {
    return {
        {"crossings of two walks",
         [] {
             Case c;
             auto ca = std::make_shared<Tdlist>(), cb = std::make_shared<Tdlist>();
             auto g = std::make_shared<Geom>();
             c.lib = [ca, cb] { lineman->linescross(current->walkA, current->walkB, *ca, *cb); };
             c.geos = [g] { g->reset(GEOSIntersection_r(geos(), current->gWalkA.get(), current->gWalkB.get())); };
             c.note = [ca, g] {
                 // Without the GEOS side (--side=lib) there is no geometry to count.
                 return text("%.0f crossings (GEOS %.0f parts)", static_cast<double>(ca->size()),
                             g->get() ? GEOSGetNumGeometries_r(geos(), g->get()) : -1);
             };
             return c;
         }},
        {"box clip of the star",
         [] {
             return clipCase([] { return clipper->clipToBox(boxX1, boxY1, boxX2, boxY2, current->starPoly, 6); },
                             current->starPoly, {},
                             [] { return GEOSClipByRect_r(geos(), current->gStar.get(), boxX1, boxY1, boxX2, boxY2); });
         }},
        {"loop clip of the star",
         [] {
             return clipCase([] { return clipper->clipToLoop(current->loop, current->starPoly, 6); }, current->starPoly,
                             {current->loop},
                             [] { return GEOSIntersection_r(geos(), current->gStar.get(), current->gLoop.get()); });
         }},
        {"polygon clip of the star",
         [] {
             return clipCase([] { return clipper->clipToPolygon(current->wavyHoles, current->starPoly, 6); },
                             current->starPoly, current->wavyHoles,
                             [] { return GEOSIntersection_r(geos(), current->gStar.get(), current->gWavyHoles.get()); });
         }},
        {"point in polygon",
         [] {
             Case c;
             auto inside = std::make_shared<int>(0), geosInside = std::make_shared<int>(0);
             // The index made once for the polygon, as GEOS prepares it once.
             c.lib = [inside] {
                 TpolygonIndex index(current->smooth);
                 int k = 0;
                 for (const xyrec& p : current->points)
                     if (lineman->inPolygon(p.x, p.y, index)) ++k;
                 *inside = k;
             };
             c.geos = [geosInside] {
                 const GEOSPreparedGeometry* prepared = GEOSPrepare_r(geos(), current->gSmooth.get());
                 int k = 0;
                 for (const xyrec& p : current->points) {
                     GEOSGeometry* q = GEOSGeom_createPointFromXY_r(geos(), p.x, p.y);
                     if (GEOSPreparedContains_r(geos(), prepared, q) == 1) ++k;
                     GEOSGeom_destroy_r(geos(), q);
                 }
                 GEOSPreparedGeom_destroy_r(geos(), prepared);
                 *geosInside = k;
             };
             c.libValue = [inside] { return static_cast<double>(*inside); };
             c.geosValue = [geosInside] { return static_cast<double>(*geosInside); };
             c.tolerance = 0;
             return c;
         }},
        {"point in polygon, plain",
         [] {
             Case c;
             auto inside = std::make_shared<int>(0);
             c.lib = [inside] {
                 int k = 0;
                 for (const xyrec& p : current->points)
                     if (lineman->inPolygon(p.x, p.y, current->smooth)) ++k;
                 *inside = k;
             };
             c.note = [inside] { return text("%.0f inside", *inside); };
             return c;
         }},
        {"polygon area",
         [] {
             Case c;
             auto a = std::make_shared<double>(0), ga = std::make_shared<double>(0);
             c.lib = [a] { *a = lineman->area(current->starPoly); };
             c.geos = [ga] { *ga = geosArea(current->gStar.get()); };
             c.libValue = [a] { return *a; };
             c.geosValue = [ga] { return *ga; };
             c.tolerance = 1e-9;
             return c;
         }},
        {"road buffer",
         [] {
             Case c;
             auto b = std::make_shared<TbufferLite>();
             auto g = std::make_shared<Geom>();
             c.lib = [b] { b->ExecuteRoundEnded(current->road, 2); };
             c.geos = [g] {
                 g->reset(GEOSBufferWithStyle_r(geos(), current->gRoad.get(), 2, 6, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5));
             };
             c.note = [b, g] { return ringsNote(b->results, g->get()); };
             return c;
         }},
        {"polygon buffer",
         [] {
             Case c;
             auto b = std::make_shared<TbufferLite>();
             auto g = std::make_shared<Geom>();
             // Outwards: the outer ring runs clockwise, so to the left of its way. The pieces
             // joined into rings.
             c.lib = [b] {
                 b->execute(current->smoothHoles, -20);
                 lineman->StitchLines(b->results);
             };
             c.geos = [g] {
                 g->reset(GEOSBufferWithStyle_r(geos(), current->gSmoothHoles.get(), 20, 6, GEOSBUF_CAP_ROUND,
                                                GEOSBUF_JOIN_ROUND, 5));
             };
             c.note = [b, g] { return ringsNote(b->results, g->get()); };
             return c;
         }},
        {"straighten",
         [] {
             Case c;
             auto kept = std::make_shared<size_t>(0);
             auto g = std::make_shared<Geom>();
             // A vertex turning by less than 2 degrees goes; Douglas-Peucker at the sagitta of
             // a 2 degree arc keeps about as many.
             c.lib = [kept] {
                 Txyvalues xy = current->smooth[0];
                 lineman->straighten(xy, 2);
                 *kept = xy.size();
             };
             c.geos = [g] {
                 const double t = 1000 * std::pow(2 * pi / 180, 2) / 8;
                 Geom ring = lineString(current->smooth[0]);
                 g->reset(GEOSSimplify_r(geos(), ring.get(), t));
             };
             c.note = [kept, g] {
                 return text("%.0f vertices kept (GEOS %.0f)", static_cast<double>(*kept),
                             g->get() ? GEOSGetNumCoordinates_r(geos(), g->get()) : -1);
             };
             return c;
         }},
    };
}

// The timed calls, apart so that callgrind can collect them alone.
[[gnu::noinline]] void timedRunLibrary(const std::function<void()>& f) {
    f();
}
[[gnu::noinline]] void timedRunGeos(const std::function<void()>& f) {
    f();
}

double millisecondsOf(void (*runner)(const std::function<void()>&), const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    runner(f);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printLoad() {
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char s[128] = {};
        if (std::fgets(s, sizeof s, f)) std::printf("load average: %s", s);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string only, side;
    std::vector<int> sizes = {1000, 10000, 100000};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--op=", 0) == 0) only = a.substr(5);
        else if (a.rfind("--side=", 0) == 0) side = a.substr(7);
        else if (a.rfind("--n=", 0) == 0) sizes = {std::atoi(a.c_str() + 4)};
        else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--op=TEXT] [--n=N] [--side=lib|geos]\n", argv[0]);
            return 2;
        }
    }
    manager();
    printLoad();
    std::printf("%-26s %7s %12s %12s %9s  %s\n", "operation", "n", "library ms", "GEOS ms", "ratio", "answers");
    for (const int n : sizes) {
        const std::unique_ptr<Inputs> in = inputsFor(n);
        current = in.get();
        for (const Operation& op : operations()) {
            if (!only.empty() && std::string(op.name).find(only) == std::string::npos) continue;
            Case c = op.make();
            const bool lib = side != "geos", peer = side != "lib" && c.geos;
            std::vector<double> tl, tg;
            for (int r = 0; r < runs; ++r) {
                if (lib) tl.push_back(millisecondsOf(timedRunLibrary, c.lib));
                if (peer) tg.push_back(millisecondsOf(timedRunGeos, c.geos));
            }
            const double ml = median(tl), mg = median(tg);
            std::string answers;
            if (c.note && lib) answers = c.note();
            if (c.tolerance >= 0 && lib && peer) {
                const double vl = c.libValue(), vg = c.geosValue();
                const double rel = std::fabs(vl - vg) / std::max(std::fabs(vg), 1e-300);
                answers += (answers.empty() ? "" : "; ") + text("%.10g vs %.10g", vl, vg) + text(", rel %.2g", rel) +
                           (rel <= c.tolerance ? "" : " DIFFERS");
            }
            if (peer && lib)
                std::printf("%-26s %7d %12.3f %12.3f %9.3f  %s\n", op.name, n, ml, mg, ml / std::max(mg, 1e-9),
                            answers.c_str());
            else
                std::printf("%-26s %7d %12.3f %12s %9s  %s\n", op.name, n, ml, peer ? text("%.3f", mg).c_str() : "-",
                            "-", answers.c_str());
            std::fflush(stdout);
        }
        current = nullptr;
    }
    printLoad();
    return 0;
}
