// The picker's preview of a shapefile of parcels at 5,000, 50,000 and 500,000 polygons, drawn into
// a pane of the picker's size on a shown form, and beside it the same file only read and placed on
// the pane (no drawing); and of as many large overlapping zones, each covering much of the pane.
// Objects a second stay level when the cost follows the number of objects.
// Each parcel is a ring of its own (a jittered quadrilateral or hexagon in a cell of a grid), so
// that no drawing is repeated; the files are written once per size into a folder of their own.
#include "benchhome.h"
#include "forms.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_pick.h"
#include "r_readers.h"
#include "r_shp.h"
#include "sysutils.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

void putBE(std::string& b, int32_t v) {
    for (int i = 3; i >= 0; --i) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
void putLE(std::string& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
void putD(std::string& b, double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) b += static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::string header(int32_t words, double x0, double y0, double x1, double y1) {
    std::string h;
    putBE(h, 9994);
    for (int i = 0; i < 5; ++i) putBE(h, 0);
    putBE(h, words);
    putLE(h, 1000);
    putLE(h, 5); // polygons
    for (double d : {x0, y0, x1, y1, 0.0, 0.0, 0.0, 0.0}) putD(h, d);
    return h;
}

// A shapefile of n parcels (with its index and a table of one number per parcel); its name. With
// zones, each ring lies anywhere and spans a twentieth to a third of the whole extent, so that the
// rings overlap and every one covers much of the pane.
std::string parcels(int n, bool zones = false) {
    static std::map<int, std::string> made;
    const int key = zones ? -n : n;
    if (made.count(key)) return made[key];
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/kxbench-preview-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string base = dir + (zones ? "/zones" : "/parcels") + std::to_string(n);
    std::mt19937 rng(static_cast<uint32_t>(n));
    std::uniform_real_distribution<double> jitter(0.05, 0.3);
    std::uniform_int_distribution<int> corners(4, 6);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double cell = 100, x0 = 500000, y0 = 6000000;
    std::string records, index;
    int32_t offset = 50;
    for (int i = 0; i < n; ++i) {
        std::uniform_real_distribution<double> anywhere(0, side * cell);
        const double cx = zones ? x0 + anywhere(rng) : x0 + (i % side + 0.5) * cell;
        const double cy = zones ? y0 + anywhere(rng) : y0 + (i / side + 0.5) * cell;
        const double size = zones ? side * cell * (0.05 + jitter(rng)) : cell * (0.5 - jitter(rng) / 2);
        const int k = corners(rng) == 4 ? 4 : 6;
        std::vector<double> xs, ys;
        for (int c = 0; c < k; ++c) {
            // Clockwise, as a shapefile's outer ring is.
            const double a = -2 * M_PI * c / k, r = size * (0.9 + jitter(rng) / 3);
            xs.push_back(cx + r * std::cos(a));
            ys.push_back(cy + r * std::sin(a));
        }
        xs.push_back(xs[0]);
        ys.push_back(ys[0]);
        const int points = static_cast<int>(xs.size());
        const int32_t content = (44 + 4 + 16 * points) / 2;
        putBE(index, offset);
        putBE(index, content);
        putBE(records, i + 1);
        putBE(records, content);
        putLE(records, 5);
        double bx0 = xs[0], by0 = ys[0], bx1 = xs[0], by1 = ys[0];
        for (int p = 0; p < points; ++p) {
            bx0 = std::min(bx0, xs[p]);
            by0 = std::min(by0, ys[p]);
            bx1 = std::max(bx1, xs[p]);
            by1 = std::max(by1, ys[p]);
        }
        for (double d : {bx0, by0, bx1, by1}) putD(records, d);
        putLE(records, 1);
        putLE(records, points);
        putLE(records, 0);
        for (int p = 0; p < points; ++p) {
            putD(records, xs[p]);
            putD(records, ys[p]);
        }
        offset += 4 + content;
    }
    const double x1 = x0 + side * cell, y1 = y0 + side * cell;
    std::ofstream(base + ".shp", std::ios::binary) << header(offset, x0, y0, x1, y1) << records;
    std::ofstream(base + ".shx", std::ios::binary) << header(50 + 4 * n, x0, y0, x1, y1) << index;
    // The table: one number field "ID".
    std::string dbf;
    dbf += static_cast<char>(3);
    dbf += std::string("\x7E\x0C\x11", 3);
    putLE(dbf, n);
    dbf += static_cast<char>(65);
    dbf += static_cast<char>(0);
    dbf += static_cast<char>(11);
    dbf += static_cast<char>(0);
    dbf += std::string(20, '\0');
    std::string field = "ID";
    field.resize(11, '\0');
    dbf += field + "N" + std::string(4, '\0') + static_cast<char>(10) + static_cast<char>(0) +
           std::string(14, '\0');
    dbf += static_cast<char>(0x0D);
    for (int i = 0; i < n; ++i) {
        std::string v = std::to_string(i + 1);
        dbf += " " + std::string(10 - v.size(), ' ') + v;
    }
    dbf += static_cast<char>(0x1A);
    std::ofstream(base + ".dbf", std::ios::binary) << dbf;
    return made[key] = base + ".shp";
}

void preview(benchmark::State& state, bool zones) {
    const int n = static_cast<int>(state.range(0));
    const std::string file = parcels(n, zones);
    TForm form(nullptr);
    form.SetBounds(0, 0, 420, 460);
    form.Show();
    auto* p = new r_pick::TpickPreview(&form);
    p->setParent(&form);
    p->SetBounds(0, 0, 400, 440);
    Application->ProcessMessagesFor(20);
    for (auto _ : state) {
        p->setname("");
        p->setname(file);
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["copies"] = p->copies;
}
// Each case once, in wall time: 5,000, 50,000 and 500,000 objects.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
void BM_PreviewParcels(benchmark::State& state) {
    preview(state, false);
}
void BM_PreviewZones(benchmark::State& state) {
    preview(state, true);
}
BENCHMARK(BM_PreviewZones)->Apply(sizes);
BENCHMARK(BM_PreviewParcels)->Apply(sizes);

// The same file read and placed on a pane of that size, nothing drawn.
void BM_ReadAndPlaceParcels(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string file = parcels(n);
    int64_t placed = 0;
    for (auto _ : state) {
        std::unique_ptr<TobjectReader> r = openObjectReader(readerShapefile, file);
        if (!r) {
            state.SkipWithError("the shapefile could not be opened");
            return;
        }
        Tview view;
        view.box = Rect(0, 0, 400, 440);
        view.centrex = (r->minx + r->maxx) / 2;
        view.centrey = (r->miny + r->maxy) / 2;
        view.setmp(std::max((r->maxx - r->minx) / 400, (r->maxy - r->miny) / 440) * 1.05);
        Tpoints a;
        TiList polys;
        while (r->getnext()) {
            a.clear();
            polys.clear();
            placed += view.screenXY(r->xy, a, polys) && !a.empty();
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_ReadAndPlaceParcels)->Apply(sizes);

} // namespace

int main(int argc, char** argv) {
    const int rc = runWithEnvironment(argc, argv,
                                      {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                                       {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                                       {"r_shp", r_shp_initialization, r_shp_finalization}});
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path().string() + "/kxbench-preview-" +
                                    std::to_string(::getpid()),
                                ec);
    return rc;
}
