// The world's country outlines (the countries shapefile that tools/shapedata.sh writes) against GEOS
// and Boost.Geometry: for the rings nearest 10, 100, 1,000, 10,000 and 100,000 vertices, the area,
// length, centroid, seed point, containment of a grid of points, distances and a clip to a box.
// Real outlines bring what seeded shapes seldom do: long runs of nearly collinear points, vertices
// a few metres apart at a scale of degrees, and rings of a hundred thousand points.
#include "geomtest.h"
// Boost.Geometry's overlay code trips GCC's flow analysis in its rescaling policy; the report is
// about Boost's internals, not this test.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "oracle.h"
#include "sysutils.h"
#include "testpaths.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace oracle;

using CountriesOracleTest = GeomTest;

std::string countriesShp() {
    std::string dir;
    if (const char* env = std::getenv("KX_SHAPE_DIR"); env && *env)
        dir = IncludeTrailingPathDelimiter(env);
    else
        dir = ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/shapedata") + "/";
    return dir + "files/countries.shp";
}

int32_t bigEndian(const unsigned char* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                p[3]);
}

int32_t littleEndian(const unsigned char* p) {
    return static_cast<int32_t>((uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) |
                                p[0]);
}

struct TringAt {
    std::streamoff points = 0; // file offset of the ring's first point
    int count = 0;
};

// Every ring of the polygon file, found through the record headers (the points are read only for
// the rings chosen). A test-side reader of the plain format, apart from the library's own.
std::vector<TringAt> ringsOf(std::ifstream& f) {
    std::vector<TringAt> rings;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    std::streamoff at = 100;
    std::vector<unsigned char> head(52);
    while (at + 52 <= size) {
        f.seekg(at);
        f.read(reinterpret_cast<char*>(head.data()), 52);
        const std::streamoff length = 2 * std::streamoff(bigEndian(&head[4]));
        if (littleEndian(&head[8]) == 5) {
            const int parts = littleEndian(&head[44]), total = littleEndian(&head[48]);
            std::vector<unsigned char> starts(4 * static_cast<size_t>(parts));
            f.read(reinterpret_cast<char*>(starts.data()), static_cast<std::streamsize>(starts.size()));
            const std::streamoff pointsAt = at + 52 + 4 * std::streamoff(parts);
            for (int k = 0; k < parts; ++k) {
                const int first = littleEndian(&starts[4 * size_t(k)]);
                const int next = k + 1 < parts ? littleEndian(&starts[4 * size_t(k + 1)]) : total;
                rings.push_back({pointsAt + 16 * std::streamoff(first), next - first});
            }
        }
        at += 8 + length;
    }
    return rings;
}

Txyvalues readRing(std::ifstream& f, const TringAt& r) {
    Txyvalues ring(static_cast<size_t>(r.count));
    f.seekg(r.points);
    f.read(reinterpret_cast<char*>(ring.data()), 16 * std::streamsize(r.count));
    return ring;
}

double geosArea(const GEOSGeometry* g) {
    double a = 0;
    GEOSArea_r(geos(), g, &a);
    return a;
}

TEST_F(CountriesOracleTest, OutlinesOfTenToAHundredThousandVerticesAgree) {
    std::ifstream f(countriesShp(), std::ios::binary);
    if (!f) {
        const char* ci = std::getenv("CI");
        if (ci && *ci) FAIL() << "missing " << countriesShp() << ", and CI is set";
        GTEST_SKIP() << "missing " << countriesShp();
    }
    const std::vector<TringAt> rings = ringsOf(f);
    ASSERT_EQ(rings.size(), 920808u);
    for (const int target : {10, 100, 1000, 10000, 100000}) {
        // The outer ring (clockwise) nearest the target size.
        const TringAt* best = nullptr;
        for (const TringAt& r : rings)
            if (!best || std::abs(r.count - target) < std::abs(best->count - target)) {
                if (r.count < 4) continue;
                const Txyvalues ring = readRing(f, r);
                if (lm->area(ring) > 0) best = &r;
            }
        ASSERT_NE(best, nullptr);
        const Txyvalues ring = readRing(f, *best);
        SCOPED_TRACE(std::to_string(target) + ": " + std::to_string(ring.size()) + " vertices");
        ASSERT_TRUE(std::abs(best->count - target) <= target / 5 + 2);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm->bounds(x1, y1, x2, y2, TpolyXyValues{ring});
        const double size =
            std::max({x2 - x1, y2 - y1, std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
        const double tol = 1e-9 * size;
        // The largest rings of the file touch themselves at a point or two (the 95,669 points of
        // the one nearest 100,000 do): GEOS still answers the point questions and the rectangle
        // clip of such a ring, and its self-cuts are checked against GEOS's nodes.
        const Geom g = polygon({ring});
        const Geom outline = lineString(ring);
        const bool simple = GEOSisSimple_r(geos(), outline.get()) == 1;
        const bpolygon b = bpoly({ring});

        // Area, length and centroid.
        const double area = geosArea(g.get());
        EXPECT_NEAR(lm->area(ring), area, 1e-9 * area);
        EXPECT_NEAR(lm->area(ring), bg::area(b), 1e-9 * area);
        double len = 0;
        GEOSLength_r(geos(), lineString(ring).get(), &len);
        EXPECT_NEAR(lm->linelength(ring), len, 1e-12 * len);
        EXPECT_NEAR(lm->linelength(ring), bg::perimeter(b), 1e-12 * len);
        double cx = 0, cy = 0;
        lm->Centroid(TpolyXyValues{ring}, cx, cy);
        const Geom c(GEOSGetCentroid_r(geos(), g.get()));
        EXPECT_NEAR(cx, xyOf(c.get()).x, tol);
        EXPECT_NEAR(cy, xyOf(c.get()).y, tol);
        bpoint bc;
        bg::centroid(b, bc);
        EXPECT_NEAR(cx, bc.x(), tol);
        EXPECT_NEAR(cy, bc.y(), tol);

        // A seed point inside; self-cuts where GEOS nodes the outline, and only where it is not
        // simple.
        double sx = 0, sy = 0;
        ASSERT_TRUE(lm->seedPoint(sx, sy, ring));
        EXPECT_EQ(GEOSContains_r(geos(), g.get(), point(sx, sy).get()), 1) << sx << " " << sy;
        Tdlist cuts;
        lm->selfcuts(ring, cuts);
        EXPECT_EQ(cuts.empty(), simple);
        const Txyvalues nodes = nodesOf(outline.get());
        for (const double u : cuts) {
            double x = 0, y = 0;
            lm->getCut(ring, u, x, y);
            EXPECT_TRUE(std::any_of(
                nodes.begin(), nodes.end(),
                [&](const xyrec& q) { return std::fabs(q.x - x) <= tol && std::fabs(q.y - y) <= tol; }))
                << u << ": " << x << " " << y;
        }

        // A grid of points over the bounds: inside or not, and the distance to the outline.
        const GEOSPreparedGeometry* prepared = GEOSPrepare_r(geos(), g.get());
        int inside = 0;
        const int grid = ring.size() > 20000 ? 5 : 12;
        for (int i = 0; i < grid; ++i)
            for (int j = 0; j < grid; ++j) {
                const double px = x1 + (x2 - x1) * (i + 0.37) / grid, py = y1 + (y2 - y1) * (j + 0.61) / grid;
                const Geom p = point(px, py);
                double d = 0;
                GEOSDistance_r(geos(), p.get(), outline.get(), &d);
                double u = 0, xc = 0, yc = 0;
                EXPECT_NEAR(lm->DistanceTo(px, py, ring, u, xc, yc), d, tol) << px << " " << py;
                if (d < tol) continue;
                const bool in = GEOSPreparedContains_r(geos(), prepared, p.get()) == 1;
                EXPECT_EQ(lm->inLoop(px, py, ring), in) << px << " " << py;
                // Boost, built without optimisation in the sanitizer build, is asked on the smaller
                // rings only.
                if (ring.size() <= 20000) {
                    EXPECT_EQ(bg::within(bpoint(px, py), b), in) << px << " " << py;
                }
                inside += in;
            }
        GEOSPreparedGeom_destroy_r(geos(), prepared);
        EXPECT_GT(inside, 0);

        // The middle half of the bounds: the pieces cover what GEOS's intersection covers.
        const double bx1 = x1 + (x2 - x1) / 4, by1 = y1 + (y2 - y1) / 4;
        const double bx2 = x2 - (x2 - x1) / 4, by2 = y2 - (y2 - y1) / 4;
        const int code = clipper->clipToBox(bx1, by1, bx2, by2, TpolyXyValues{ring}, 6);
        const Geom e(GEOSClipByRect_r(geos(), g.get(), bx1, by1, bx2, by2));
        const double expected = geosArea(e.get());
        double got = 0, common = 0;
        if (code == clip_surround) {
            got = area;
            common = expected;
        }
        for (const TpolyXyValues& piece : clipper->results) {
            const Geom pg = polygon(piece);
            // A piece of a ring that touches itself may touch itself too.
            if (simple) {
                EXPECT_EQ(GEOSisValid_r(geos(), pg.get()), 1) << GEOSisValidReason_r(geos(), pg.get());
            }
            const Geom inter(GEOSIntersection_r(geos(), pg.get(), e.get()));
            got += geosArea(pg.get());
            common += geosArea(inter.get());
        }
        EXPECT_NEAR(got + expected - 2 * common, 0, 1e-9 * area) << "code " << code;
        EXPECT_NEAR(got, expected, 1e-9 * area) << "code " << code;
    }
}

} // namespace
