// Polygon building against GEOS and Boost.Geometry on seeded random shapes: nesting and
// orientation of star rings, grouping into valid polygons, manifolds against noding and
// polygonizing, cut pieces, joined outlines against the union and stitched pieces against the
// line merger.
#include "geomtest.h"
#include "oracle.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace oracle;

using PolygonOracleTest = GeomTest;

double geosArea(const GEOSGeometry* g) {
    double a = 0;
    GEOSArea_r(geos(), g, &a);
    return a;
}

// The areas of the polygons of a collection, ascending.
Tdlist areasOf(const GEOSGeometry* g) {
    Tdlist out;
    for (int i = 0; i < GEOSGetNumGeometries_r(geos(), g); ++i)
        out.push_back(geosArea(GEOSGetGeometryN_r(geos(), g, i)));
    std::sort(out.begin(), out.end());
    return out;
}

Geom multiLine(const TpolyXyValues& lines) {
    std::vector<GEOSGeometry*> parts;
    for (const Txyvalues& l : lines) parts.push_back(lineString(l).release());
    return Geom(GEOSGeom_createCollection_r(geos(), GEOS_MULTILINESTRING, parts.data(),
                                            static_cast<unsigned>(parts.size())));
}

// Rings at three levels round known centres, each in a random direction, shuffled: two outer
// star rings, holes in both, an island in the first ring's first hole.
TpolyXyValues nestedRings(std::mt19937_64& rng, double size) {
    std::uniform_int_distribution<int> n(5, 30);
    auto dir = [&] { return rng() % 2 == 0; };
    TpolyXyValues rings;
    for (int g = 0; g < 2; ++g) {
        const double cx = g * 5 * size, cy = 0.3 * size;
        rings.push_back(starRing(rng, cx, cy, 0.5 * size, size, 12 + n(rng), dir()));
        for (int h = 0; h < 3 - g; ++h) {
            const double a = 2 * std::numbers::pi * h / 3;
            const double hx = cx + 0.25 * size * std::sin(a), hy = cy + 0.25 * size * std::cos(a);
            rings.push_back(starRing(rng, hx, hy, 0.04 * size, 0.1 * size, n(rng), dir()));
            if (g == 0 && h == 0)
                rings.push_back(starRing(rng, hx, hy, 0.01 * size, 0.03 * size, n(rng), dir()));
        }
    }
    std::shuffle(rings.begin(), rings.end(), rng);
    return rings;
}

TEST_F(PolygonOracleTest, NestingAgreesWithGeosAndBoost) {
    std::mt19937_64 rng(2502);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const double size = round % 2 ? 1000 : 0.05;
        TpolyXyValues rings = nestedRings(rng, size);
        const double tol = 1e-9 * size * size;

        // The even-odd area of all rings: their symmetric difference.
        Geom sym = polygon({rings[0]});
        for (size_t i = 1; i < rings.size(); ++i)
            sym = Geom(GEOSSymDifference_r(geos(), sym.get(), polygon({rings[i]}).get()));
        TpolyXyValues checked = rings;
        lm->CheckPolygon(checked);
        ASSERT_EQ(checked.size(), rings.size());
        EXPECT_NEAR(lm->area(checked), geosArea(sym.get()), tol);

        // Each outer ring with the holes after it is a polygon that Boost would not correct.
        for (size_t i = 0; i < checked.size();) {
            ASSERT_GE(lm->area(checked[i]), 0);
            TpolyXyValues poly = {checked[i++]};
            while (i < checked.size() && lm->area(checked[i]) < 0) poly.push_back(checked[i++]);
            bpolygon b = bpoly(poly), corrected = b;
            bg::correct(corrected);
            EXPECT_TRUE(bg::equals(b, corrected) && bg::area(b) == bg::area(corrected));
            EXPECT_EQ(GEOSisValid_r(geos(), polygon(poly).get()), 1);
        }

        // The grouped polygons are valid, islands and all.
        TpolyPolyXYvalues polys;
        lm->ParentPolys(rings, polys, true);
        EXPECT_EQ(polys.size(), rings.size());
        for (const TpolyXyValues& p : polys) EXPECT_EQ(GEOSisValid_r(geos(), polygon(p).get()), 1);
        // Without inner islands: the two outer rings with their holes, and the island alone.
        lm->ParentPolys(rings, polys, false);
        ASSERT_EQ(polys.size(), 3u);
        EXPECT_EQ(polys[0].size() + polys[1].size() + polys[2].size(), rings.size());
        for (const TpolyXyValues& p : polys) EXPECT_EQ(GEOSisValid_r(geos(), polygon(p).get()), 1);
    }
}

// Chains from the bottom of the box to its top that keep to strips of their own, and a closed
// chain between two of them: the pieces are the faces of the noded lines.
TEST_F(PolygonOracleTest, ManifoldsAreTheFacesOfTheNodedLines) {
    std::mt19937_64 rng(2503);
    std::uniform_real_distribution<double> d(-3, 3);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const int nchains = 1 + static_cast<int>(rng() % 8);
        TpolyXyValues chains;
        for (int k = 0; k < nchains; ++k) {
            Txyvalues c = {{10.0 * (k + 1) + d(rng), 0}};
            const int steps = 2 + static_cast<int>(rng() % 10);
            for (int s = 1; s < steps; ++s)
                c.push_back({10.0 * (k + 1) + d(rng), 100.0 * s / steps + d(rng) / 10});
            c.push_back({10.0 * (k + 1) + d(rng), 100});
            if (rng() % 2) std::reverse(c.begin(), c.end());
            chains.push_back(c);
        }
        if (round % 3 == 0) chains.push_back(starRing(rng, 15, 50, 0.5, 1.5, 12, rng() % 2 == 0));
        std::shuffle(chains.begin(), chains.end(), rng);

        TpolyPolyXYvalues results;
        lm->MakeManifold(0, 0, 100, 100, chains, results);
        Tdlist ours;
        for (const TpolyXyValues& p : results) ours.push_back(lm->area(p));
        std::sort(ours.begin(), ours.end());

        TpolyXyValues lines = chains;
        lines.push_back({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}});
        Geom noded(GEOSNode_r(geos(), multiLine(lines).get()));
        const GEOSGeometry* nodedPtr = noded.get();
        Geom faces(GEOSPolygonize_r(geos(), &nodedPtr, 1));
        const Tdlist theirs = areasOf(faces.get());
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-9 * 10000);
    }
}

// A star polygon with three holes cut through its centre between the holes: the pieces are valid
// and cover it.
TEST_F(PolygonOracleTest, CutPiecesCoverThePolygon) {
    std::mt19937_64 rng(2504);
    std::uniform_real_distribution<double> window(0.8, 1.3);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const double size = round % 2 ? 1000 : 0.05, cx = 3 * size, cy = -size;
        TpolyXyValues poly = {
            starRing(rng, cx, cy, 0.5 * size, size, 12 + static_cast<int>(rng() % 30), true)};
        for (int h = 0; h < 3; ++h) {
            const double a = 2 * std::numbers::pi * h / 3;
            poly.push_back(starRing(rng, cx + 0.25 * size * std::sin(a), cy + 0.25 * size * std::cos(a),
                                    0.04 * size, 0.1 * size, 10, false));
        }
        // Outer vertices whose directions lie between the holes' (the holes at 0, 120, 240 degrees).
        auto vertexBetween = [&](int gap) {
            const double want = gap * 2 * std::numbers::pi / 3 + window(rng);
            size_t best = 0;
            double bestd = 10;
            for (size_t i = 0; i + 1 < poly[0].size(); ++i) {
                double a = std::atan2(poly[0][i].x - cx, poly[0][i].y - cy);
                if (a < 0) a += 2 * std::numbers::pi;
                if (std::fabs(a - want) < bestd) bestd = std::fabs(a - want), best = i;
            }
            return poly[0][best];
        };
        const int g1 = static_cast<int>(rng() % 3), g2 = (g1 + 1 + static_cast<int>(rng() % 2)) % 3;
        const Txyvalues chain = {vertexBetween(g1), {cx, cy}, vertexBetween(g2)};
        TCutPoly cp;
        ASSERT_TRUE(cp.cut(poly, chain));
        ASSERT_EQ(cp.results.size(), 2u);
        double total = 0;
        size_t rings = 0;
        for (const TpolyXyValues& p : cp.results) {
            total += lm->area(p);
            rings += p.size();
            EXPECT_EQ(GEOSisValid_r(geos(), polygon(p).get()), 1);
        }
        EXPECT_EQ(rings, 5u);
        EXPECT_NEAR(total, lm->area(poly), 1e-9 * size * size);
    }
}

// Two outlines sharing a zigzag edge: the joined outline has the area of their union.
TEST_F(PolygonOracleTest, JoinedOutlinesHaveTheUnionsArea) {
    std::mt19937_64 rng(2505);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const int n = 2 + static_cast<int>(rng() % 30);
        Txyvalues zig = {{0, 0}};
        for (int i = 1; i < n; ++i) zig.push_back({static_cast<double>(i), d(rng)});
        zig.push_back({static_cast<double>(n), 0});
        const double x = n;
        Txyvalues a = zig;
        a.insert(a.end(), {{x, 10}, {0, 10}, {0, 0}});
        Txyvalues b = zig;
        std::reverse(b.begin(), b.end());
        b.insert(b.end(), {{0, -10}, {x, -10}, {x, 0}});
        const Geom u(GEOSUnion_r(geos(), polygon({a}).get(), polygon({b}).get()));
        Txyvalues joined = a;
        ASSERT_TRUE(lm->Join(joined, b, true));
        EXPECT_EQ(joined.front(), joined.back());
        EXPECT_NEAR(std::fabs(lm->area(joined)), geosArea(u.get()), 1e-9 * 20 * x);
    }
}

// A U and a bar across its arms share two stretches of edge: their union has a hole. Whichever
// vertex the U starts at, the joined outline is the union's outer ring, and the polygon form keeps
// the hole between them as a ring of its own.
TEST_F(PolygonOracleTest, OutlinesJoinedAlongTwoStretchesKeepTheHole) {
    Txyvalues u = {{0, 0}, {0, 10}, {3, 10}, {3, 3}, {7, 3}, {7, 10}, {10, 10}, {10, 0}};
    const Txyvalues bar = {{0, 10}, {0, 12}, {10, 12}, {10, 10}, {7, 10}, {3, 10}, {0, 10}};
    Txyvalues closedU = u;
    closedU.push_back(u[0]);
    const Geom un(GEOSUnion_r(geos(), polygon({closedU}).get(), polygon({bar}).get()));
    const Geom shell(GEOSGeom_createPolygon_r(
        geos(), GEOSGeom_clone_r(geos(), GEOSGetExteriorRing_r(geos(), un.get())), nullptr, 0));
    const double outer = geosArea(shell.get());
    const double whole = geosArea(un.get());
    ASSERT_EQ(GEOSGetNumInteriorRings_r(geos(), un.get()), 1);
    for (size_t start = 0; start < u.size(); ++start) {
        SCOPED_TRACE(start);
        Txyvalues a(u.begin() + static_cast<std::ptrdiff_t>(start), u.end());
        a.insert(a.end(), u.begin(), u.begin() + static_cast<std::ptrdiff_t>(start) + 1);
        Txyvalues joined = a;
        ASSERT_TRUE(lm->Join(joined, bar, true));
        EXPECT_EQ(joined.front(), joined.back());
        EXPECT_NEAR(std::fabs(lm->area(joined)), outer, 1e-9);
        TpolyXyValues poly = {a};
        ASSERT_TRUE(lm->Join(poly, TpolyXyValues{bar}, true, false));
        EXPECT_EQ(poly.size(), 2u);
        EXPECT_NEAR(lm->area(poly), whole, 1e-9);
        EXPECT_GT(lm->area(poly.at(0)), 0);
        EXPECT_EQ(GEOSisValid_r(geos(), polygon(poly).get()), 1);
    }
}

// Walks and rings far apart, each cut into pieces, some reversed, all shuffled: as many chains
// of the same lengths as the line merger gives.
TEST_F(PolygonOracleTest, StitchedPiecesMatchTheLineMerger) {
    std::mt19937_64 rng(2506);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        TpolyXyValues pieces;
        const int nlines = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < nlines; ++k) {
            Txyvalues w = walk(rng, 5 + static_cast<int>(rng() % 60), 1.0);
            for (xyrec& p : w) p.x += 1000.0 * k;
            if (k % 2 == 1) w.push_back(w[0]);
            for (size_t s = 0; s + 1 < w.size();) {
                const size_t e = std::min(w.size() - 1, s + 1 + rng() % 6);
                Txyvalues p(w.begin() + static_cast<std::ptrdiff_t>(s),
                            w.begin() + static_cast<std::ptrdiff_t>(e) + 1);
                if (rng() % 2) std::reverse(p.begin(), p.end());
                pieces.push_back(p);
                s = e;
            }
        }
        std::shuffle(pieces.begin(), pieces.end(), rng);
        const Geom merged(GEOSLineMerge_r(geos(), multiLine(pieces).get()));
        lm->StitchLines(pieces);
        Tdlist ours, theirs;
        for (const Txyvalues& l : pieces) ours.push_back(lm->linelength(l));
        for (int i = 0; i < GEOSGetNumGeometries_r(geos(), merged.get()); ++i) {
            double len = 0;
            GEOSLength_r(geos(), GEOSGetGeometryN_r(geos(), merged.get(), i), &len);
            theirs.push_back(len);
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-9 * theirs[i]);
    }
}

} // namespace
