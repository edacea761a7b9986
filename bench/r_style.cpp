// A styled map through the style manager, into a 1920 x 1080 24-bit bitmap at 4 pixels a
// millimetre: styled polygons (a 2 mm hatch on a 60 % tint, a 0.3 mm boundary), solid lines
// (0.5 mm) and dashed lines (0.3 mm) on a 0.9 mm casing, through the manager's Polygon and
// Polyline on a view, as a map program draws them.
//
// The inputs are real or made to resemble real ones, never shapes repeated: the countries of the
// shapefile tests (tools/shapedata.sh; $KX_SHAPE_DIR/files/countries.shp, 8.1 million points)
// projected onto the bitmap at world scale and at the scale of Europe (the pixel points a view
// makes of them: repeats dropped, objects off the bitmap left out), their rings drawn as lines
// and as polygons as they are; and lines of 8 points whose steps run 5 to 200 pixels in random
// directions, with ragged polygons of 20 points.
//
// Google Benchmark runs the made-up input (BM_StyledMap: objects drawn a second, in real time, on
// one core). tools/bench_styles.sh measures every input beside cairo: this program writes an
// input's shapes (KX_STYLED_MAP_WRITE=input:file, input world, europe or varied) and times a kind
// of drawing of a shapes file in a process of its own (KX_STYLED_MAP_TIME=file:kind:seconds, kind
// polygons, solid or dashed), its first pass apart from the passes after it, which the drawers'
// kept work may speed.
#include "benchhome.h"
#include "geominputs.h"
#include "i_style.h"
#include "r_Geom.h"
#include "r_colour.h"
#include "r_shp.h"
#include "r_style.h"
#include "sysutils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int mapWidth = 1920, mapHeight = 1080;

// One object in pixels: its rings' points and counts (one ring for a line), and the box a view
// gives it.
struct Tshape {
    Tpoints a;
    TiList rings;
    TRect box{};
};
struct Tshapes {
    std::vector<Tshape> polygons, lines;
};

TRect boxOf(const Tpoints& a) {
    TRect b{a[0].X, a[0].Y, a[0].X, a[0].Y};
    for (const TPoint& p : a) {
        b.Left = std::min(b.Left, p.X);
        b.Top = std::min(b.Top, p.Y);
        b.Right = std::max(b.Right, p.X);
        b.Bottom = std::max(b.Bottom, p.Y);
    }
    return b;
}

TRect cutToMap(TRect b) {
    return TRect{std::max(b.Left, 0), std::max(b.Top, 0), std::min(b.Right, mapWidth),
                 std::min(b.Bottom, mapHeight)};
}

// Ragged rings of 20 points round seeded centres, radius 25 to 35 pixels; closed.
void madePolygons(Tshapes& s) {
    std::mt19937 rng(55);
    std::uniform_real_distribution<double> cx(40, 1880), cy(40, 1040), radius(25, 35), wobble(-0.15, 0.15);
    for (int k = 0; k < 2000; ++k) {
        Tshape sh;
        const double x = cx(rng), y = cy(rng), r = radius(rng);
        for (int i = 0; i < 19; ++i) {
            const double t = 2 * M_PI * i / 19, d = r * (1 + wobble(rng));
            sh.a.push_back(TPoint{static_cast<int>(std::lround(x + d * std::cos(t))),
                                  static_cast<int>(std::lround(y + d * std::sin(t)))});
        }
        sh.a.push_back(sh.a.front());
        sh.rings = {static_cast<int>(sh.a.size())};
        sh.box = cutToMap(boxOf(sh.a));
        s.polygons.push_back(std::move(sh));
    }
}

// Chains of 8 points from seeded places, each step 5 to 200 pixels long in a random direction.
void madeLines(Tshapes& s) {
    std::mt19937 rng(56);
    std::uniform_real_distribution<double> x(0, mapWidth), y(0, mapHeight), step(5, 200),
        heading(0, 2 * M_PI);
    for (int k = 0; k < 10000; ++k) {
        Tshape sh;
        double px = x(rng), py = y(rng);
        sh.a.push_back(TPoint{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))});
        while (sh.a.size() < 8) {
            const double d = step(rng), h = heading(rng);
            px += d * std::cos(h);
            py += d * std::sin(h);
            const TPoint p{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
            if (!(p == sh.a.back())) sh.a.push_back(p);
        }
        sh.rings = {static_cast<int>(sh.a.size())};
        sh.box = cutToMap(boxOf(sh.a));
        s.lines.push_back(std::move(sh));
    }
}

std::string countriesFile() {
    const char* d = std::getenv("KX_SHAPE_DIR");
    return d && *d ? IncludeTrailingPathDelimiter(d) + "files/countries.shp" : std::string();
}

// The countries through a view whose box is the map: a degree is scale pixels, (lon, lat) at the
// map's centre. Objects whose pixels miss the map are left out, as a map program leaves them.
bool countries(Tshapes& s, double lon, double lat, double scale) {
    const std::string file = countriesFile();
    if (file.empty() || !FileExists(file)) return false;
    TBitmap bm;
    Tview view;
    view.box = TRect{0, 0, mapWidth, mapHeight};
    view.setppmm(4);
    view.setmp(1 / scale);
    view.centrex = lon;
    view.centrey = lat;
    TReadShp reader;
    reader.setname(file);
    while (reader.getnext()) {
        if (reader.obType != 6 && reader.obType != 12) continue;
        Tshape sh;
        if (!view.screenXY(reader.xy, sh.a, sh.rings)) continue;
        const TRect raw = view.rawXYbox;
        if (raw.Right < 0 || raw.Bottom < 0 || raw.Left >= mapWidth || raw.Top >= mapHeight) continue;
        sh.box = view.xyBox;
        // Each ring a line of its own.
        size_t at = 0;
        for (const int n : sh.rings) {
            Tshape line;
            line.a.assign(sh.a.begin() + static_cast<std::ptrdiff_t>(at),
                          sh.a.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n)));
            at += static_cast<size_t>(n);
            if (line.a.size() < 2) continue;
            line.rings = {n};
            line.box = cutToMap(boxOf(line.a));
            if (line.box.Right < line.box.Left || line.box.Bottom < line.box.Top) continue;
            s.lines.push_back(std::move(line));
        }
        s.polygons.push_back(std::move(sh));
    }
    return true;
}

bool makeInput(const std::string& input, Tshapes& s) {
    if (input == "world") return countries(s, 0, 0, mapWidth / 360.0);
    if (input == "europe") return countries(s, 10, 53, mapWidth / 70.0);
    madePolygons(s);
    madeLines(s);
    return true;
}

// One line per object: "P" and its ring count, the rings' point counts and the points, or "L"
// and the point count and the points; then its box.
bool writeShapes(const Tshapes& s, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    const auto put = [f](char kind, const Tshape& sh) {
        std::fprintf(f, "%c", kind);
        if (kind == 'P') {
            std::fprintf(f, " %d", static_cast<int>(sh.rings.size()));
            for (const int n : sh.rings) std::fprintf(f, " %d", n);
        } else {
            std::fprintf(f, " %d", static_cast<int>(sh.a.size()));
        }
        for (const TPoint& p : sh.a) std::fprintf(f, " %d %d", p.X, p.Y);
        std::fprintf(f, " %d %d %d %d\n", sh.box.Left, sh.box.Top, sh.box.Right, sh.box.Bottom);
    };
    for (const Tshape& sh : s.polygons) put('P', sh);
    for (const Tshape& sh : s.lines) put('L', sh);
    return std::fclose(f) == 0;
}

bool readShapes(const std::string& file, Tshapes& s) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    char kind = 0;
    bool ok = true;
    while (ok && std::fscanf(f, " %c", &kind) == 1) {
        Tshape sh;
        int n = 0;
        ok = std::fscanf(f, "%d", &n) == 1 && n > 0;
        size_t points = static_cast<size_t>(n);
        if (ok && kind == 'P') {
            points = 0;
            for (int i = 0; i < n && ok; ++i) {
                int c = 0;
                ok = std::fscanf(f, "%d", &c) == 1 && c >= 0;
                sh.rings.push_back(c);
                points += static_cast<size_t>(c);
            }
        } else {
            sh.rings = {n};
        }
        sh.a.resize(points);
        for (TPoint& p : sh.a) ok = ok && std::fscanf(f, "%d %d", &p.X, &p.Y) == 2;
        ok = ok &&
             std::fscanf(f, "%d %d %d %d", &sh.box.Left, &sh.box.Top, &sh.box.Right, &sh.box.Bottom) == 4;
        (kind == 'P' ? s.polygons : s.lines).push_back(std::move(sh));
    }
    std::fclose(f);
    return ok;
}

// The process-wide manager of one run, freed when the run ends (while the environment object
// is alive).
struct Manager {
    Manager() { new TstyleMan(); }
    ~Manager() { delete styleman; }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

struct Map {
    Map() {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(mapWidth, mapHeight);
        bm.Canvas()->Brush.Color = 0xFFFFFF;
        bm.Canvas()->FillRect(TRect{0, 0, mapWidth, mapHeight});
        view.canvas = bm.Canvas();
        view.box = TRect{0, 0, mapWidth, mapHeight};
        view.xyBox = view.box;
        view.setppmm(4);
        view.setmp(1);
    }
    TBitmap bm;
    Tview view;
};

enum TmapKind : uint8_t { mkStyledPolygons, mkQuickPolygons, mkPolylines, mkLineDrawer, mkDashedCased };

// The style of a kind of drawing.
void styleOf(TmapKind kind, Tstyledef& sd) {
    if (kind == mkStyledPolygons || kind == mkQuickPolygons) {
        sd.obType = 6;
        sd.setProperty("fill.type", "left hatch");
        sd.setProperty("fill.colour", "light green");
        sd.setProperty("fill.opacity", "60");
        sd.setProperty("fill.hatch.spacing", "2");
        sd.setProperty("fill.hatch.colour", "dark green");
        sd.setProperty("line.width", "0.3");
        sd.setProperty("line.colour", "dark blue");
    } else if (kind == mkDashedCased) {
        sd.obType = 2;
        sd.setProperty("line.type", "dashed");
        sd.setProperty("line.width", "0.3");
        sd.setProperty("line.colour", "red");
        sd.setProperty("line.back line", "yes");
        sd.setProperty("line.back colour", "light yellow");
        sd.setProperty("line.back extra width", "0.6");
    } else {
        sd.obType = 2;
        sd.setProperty("line.width", "0.5");
        sd.setProperty("line.colour", "dark blue");
    }
}

// Draws the objects of the kind once, each as a map program draws it: the view's box of the
// object is its own.
void drawOnce(TmapKind kind, const Tshapes& s, Map& map, TlineDraw& direct) {
    TstyleMan& m = *styleman;
    switch (kind) {
    case mkStyledPolygons:
    case mkQuickPolygons:
        for (const Tshape& sh : s.polygons) {
            map.view.xyBox = sh.box;
            m.Polygon(&map.view, sh.a, sh.rings.size() > 1 ? sh.rings : TiList{});
        }
        break;
    case mkPolylines:
    case mkDashedCased:
        for (const Tshape& sh : s.lines) {
            map.view.xyBox = sh.box;
            m.Polyline(&map.view, sh.a);
        }
        break;
    case mkLineDrawer:
        for (const Tshape& sh : s.lines) direct.Draw(map.bm.Canvas(), sh.a, false);
        break;
    }
    map.view.xyBox = map.view.box;
}

const Tshapes& madeInput() {
    static const Tshapes all = [] {
        Tshapes s;
        makeInput("varied", s);
        return s;
    }();
    return all;
}

void BM_StyledMap(benchmark::State& state) {
    const auto kind = static_cast<TmapKind>(state.range(0));
    const Manager own;
    TstyleMan& m = *styleman;
    Map map;
    Tstyledef sd;
    styleOf(kind, sd);
    m.setStyleDef(&sd);
    m.quickpolys = kind == mkQuickPolygons;
    TCanvas* c = map.bm.Canvas();
    c->Pen.Color = 0x800000;
    c->Brush.Color = 0xC0FFC0;
    TlineDraw direct;
    m.ppmm = 4;
    direct.load(&sd);
    const Tshapes& s = madeInput();
    for (auto _ : state) drawOnce(kind, s, map, direct);
    m.quickpolys = false;
    m.setStyleDef(nullptr);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kind <= mkQuickPolygons
                                                                          ? s.polygons.size()
                                                                          : s.lines.size()));
}
BENCHMARK(BM_StyledMap)
    ->ArgName("kind")
    ->Arg(mkStyledPolygons)
    ->Arg(mkQuickPolygons)
    ->Arg(mkPolylines)
    ->Arg(mkLineDrawer)
    ->Arg(mkDashedCased)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The first pass over a shapes file, and as many more as the seconds take, of one kind; prints
// "first=<ms> cpufirst=<processor ms> later=<objects a second> passes=<n> objects=<n>".
int timeShapes(const std::string& file, const std::string& kindName, double seconds) {
    Tshapes s;
    if (!readShapes(file, s)) {
        std::fprintf(stderr, "bench: no shapes in %s\n", file.c_str());
        return 1;
    }
    const TmapKind kind = kindName == "polygons" ? mkStyledPolygons
                          : kindName == "solid"  ? mkPolylines
                                                 : mkDashedCased;
    const Manager own;
    TstyleMan& m = *styleman;
    Map map;
    Tstyledef sd;
    styleOf(kind, sd);
    m.setStyleDef(&sd);
    TlineDraw direct;
    using clock = std::chrono::steady_clock;
    // The processor time of the first pass too: on a shared core, what other processes take from a
    // pass of a third of a second can be more than the pass itself.
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
    };
    const double c0 = cpu();
    const auto t0 = clock::now();
    drawOnce(kind, s, map, direct);
    const auto t1 = clock::now();
    const double c1 = cpu();
    int passes = 0;
    double later = 0;
    do {
        drawOnce(kind, s, map, direct);
        ++passes;
        later = std::chrono::duration<double>(clock::now() - t1).count();
    } while (later < seconds);
    const double objects = static_cast<double>(kind == mkStyledPolygons ? s.polygons.size() : s.lines.size());
    std::printf("first=%.3f cpufirst=%.3f later=%.0f passes=%d objects=%.0f\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(), c1 - c0, passes * objects / later,
                passes, objects);
    m.setStyleDef(nullptr);
    return 0;
}

int runMode(int& rc) {
    if (const char* w = std::getenv("KX_STYLED_MAP_WRITE")) {
        const std::string arg = w;
        const size_t colon = arg.find(':');
        Tshapes s;
        if (colon == std::string::npos || !makeInput(arg.substr(0, colon), s) ||
            !writeShapes(s, arg.substr(colon + 1))) {
            std::fprintf(stderr,
                         "bench: cannot write the input %s (KX_SHAPE_DIR names the shapefile tests' data)\n",
                         arg.c_str());
            rc = 1;
        }
        return 1;
    }
    if (const char* t = std::getenv("KX_STYLED_MAP_TIME")) {
        const std::string arg = t;
        const size_t a = arg.find(':'), b = arg.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            rc = 1;
            return 1;
        }
        rc = timeShapes(arg.substr(0, a), arg.substr(a + 1, b - a - 1), std::atof(arg.substr(b + 1).c_str()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int rc = 0;
    // The measuring script's modes run where the benchmarks would, with the environment made.
    runWithEnvironment(argc, argv,
                       {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                        {"r_colour", r_colour_initialization, r_colour_finalization},
                        {"r_style", r_style_initialization, r_style_finalization}},
                       [&rc] { return runMode(rc) != 0; });
    return rc;
}
