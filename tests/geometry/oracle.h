#pragma once
// Independent implementations to check the geometry against: GEOS through its C interface (one
// context per test program) and Boost.Geometry, and the seeded random shapes fed to both.
#include "r_base.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <geos_c.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace oracle {

namespace bg = boost::geometry;
using bpoint = bg::model::d2::point_xy<double>;
// Clockwise and closed: the orientation whose area the line manager counts positive.
using bpolygon = bg::model::polygon<bpoint>;

// ---- GEOS ----

inline GEOSContextHandle_t geos() {
    static GEOSContextHandle_t ctx = GEOS_init_r();
    return ctx;
}

struct GeomFree {
    void operator()(GEOSGeometry* g) const {
        if (g) GEOSGeom_destroy_r(geos(), g);
    }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomFree>;

inline GEOSCoordSequence* sequence(const Txyvalues& xy) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos(), static_cast<unsigned>(xy.size()), 2);
    for (size_t i = 0; i < xy.size(); ++i)
        GEOSCoordSeq_setXY_r(geos(), s, static_cast<unsigned>(i), xy[i].x, xy[i].y);
    return s;
}

inline Geom lineString(const Txyvalues& xy) {
    return Geom(GEOSGeom_createLineString_r(geos(), sequence(xy)));
}

inline Geom point(double x, double y) {
    return Geom(GEOSGeom_createPointFromXY_r(geos(), x, y));
}

// Rings must be closed.
inline Geom polygon(const TpolyXyValues& rings) {
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(geos(), sequence(rings[0]));
    std::vector<GEOSGeometry*> holes;
    for (size_t i = 1; i < rings.size(); ++i)
        holes.push_back(GEOSGeom_createLinearRing_r(geos(), sequence(rings[i])));
    return Geom(GEOSGeom_createPolygon_r(geos(), shell, holes.data(), static_cast<unsigned>(holes.size())));
}

inline xyrec xyOf(const GEOSGeometry* p) {
    xyrec r;
    GEOSGeomGetX_r(geos(), p, &r.x);
    GEOSGeomGetY_r(geos(), p, &r.y);
    return r;
}

// The ends of the lines GEOS nodes g into: every place where g's lines meet or end.
inline Txyvalues nodesOf(const GEOSGeometry* g) {
    Geom noded(GEOSNode_r(geos(), g));
    Txyvalues nodes;
    for (int i = 0; i < GEOSGetNumGeometries_r(geos(), noded.get()); ++i) {
        const GEOSCoordSequence* cs =
            GEOSGeom_getCoordSeq_r(geos(), GEOSGetGeometryN_r(geos(), noded.get(), i));
        unsigned sz = 0;
        GEOSCoordSeq_getSize_r(geos(), cs, &sz);
        for (unsigned k = 0; k < sz; k += sz - 1) {
            xyrec p;
            GEOSCoordSeq_getXY_r(geos(), cs, k, &p.x, &p.y);
            nodes.push_back(p);
        }
    }
    return nodes;
}

// ---- Boost.Geometry ----

inline bpolygon bpoly(const TpolyXyValues& rings) {
    bpolygon p;
    for (const xyrec& q : rings[0]) p.outer().push_back(bpoint(q.x, q.y));
    for (size_t i = 1; i < rings.size(); ++i) {
        p.inners().emplace_back();
        for (const xyrec& q : rings[i]) p.inners().back().push_back(bpoint(q.x, q.y));
    }
    return p;
}

// ---- random shapes ----

// A closed star-shaped ring round (cx, cy): n vertices at increasing angles (clockwise with y
// upwards when clockwise is set) with radii between rmin and rmax.
inline Txyvalues starRing(std::mt19937_64& rng, double cx, double cy, double rmin, double rmax, int n,
                          bool clockwise) {
    std::uniform_real_distribution<double> radius(rmin, rmax);
    std::uniform_real_distribution<double> jitter(0.1, 0.9);
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * (i + jitter(rng)) / n;
        const double r = radius(rng);
        const double s = clockwise ? 1 : -1;
        ring.push_back({cx + r * std::sin(s * a), cy + r * std::cos(s * a)});
    }
    ring.push_back(ring[0]);
    return ring;
}

// A star polygon of size about `size` round a random centre, with up to three star holes kept
// inside its inner radius and apart from each other. Outer ring clockwise, holes anticlockwise.
// At least 12 outer vertices: neighbours are then under 60 degrees apart, so no outer edge comes
// nearer the centre than 0.43 size, while the holes reach out to 0.35 size.
inline TpolyXyValues starPolygonAt(std::mt19937_64& rng, double cx, double cy, double size, int holes) {
    std::uniform_int_distribution<int> count(5, 40);
    std::uniform_int_distribution<int> outerCount(12, 40);
    TpolyXyValues poly = {starRing(rng, cx, cy, 0.5 * size, size, outerCount(rng), true)};
    for (int h = 0; h < holes; ++h) {
        const double a = 2 * std::numbers::pi * h / 3;
        poly.push_back(starRing(rng, cx + 0.25 * size * std::sin(a), cy + 0.25 * size * std::cos(a),
                                0.04 * size, 0.1 * size, count(rng), false));
    }
    return poly;
}

inline TpolyXyValues starPolygon(std::mt19937_64& rng, double size, int holes) {
    std::uniform_real_distribution<double> place(-10 * size, 10 * size);
    const double cx = place(rng), cy = place(rng);
    return starPolygonAt(rng, cx, cy, size, holes);
}

// Moves the rings so that the segment after vertex k of ring r passes the point p at the distance
// |off| at its middle, p on the segment's left for off > 0 and on its right for off < 0: a point
// as near an edge as one asks.
inline void edgeBeside(TpolyXyValues& rings, size_t r, size_t k, const xyrec& p, double off) {
    const xyrec a = rings[r][k], b = rings[r][k + 1];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;
    const double dx = p.x - (a.x + b.x) / 2 - off * nx, dy = p.y - (a.y + b.y) / 2 - off * ny;
    for (Txyvalues& ring : rings)
        for (xyrec& q : ring) q = {q.x + dx, q.y + dy};
}

// A random walk of n points with steps up to `step` in x and y.
inline Txyvalues walk(std::mt19937_64& rng, int n, double step) {
    std::uniform_real_distribution<double> d(-step, step);
    Txyvalues w;
    double x = d(rng) * 100, y = d(rng) * 100;
    for (int i = 0; i < n; ++i) {
        w.push_back({x, y});
        x += d(rng);
        y += d(rng);
    }
    return w;
}

// A closed clockwise ring on the integer grid: columns of random heights side by side.
inline Txyvalues gridRing(std::mt19937_64& rng, int columns, int maxHeight) {
    std::uniform_int_distribution<int> h(1, maxHeight);
    std::uniform_int_distribution<int> w(1, 4);
    Txyvalues ring = {{0, 0}};
    int x = 0, last = 0;
    for (int c = 0; c < columns; ++c) {
        const int height = h(rng);
        if (height == last && c > 0) continue;
        ring.push_back({static_cast<double>(x), static_cast<double>(height)});
        x += w(rng);
        ring.push_back({static_cast<double>(x), static_cast<double>(height)});
        last = height;
    }
    ring.push_back({static_cast<double>(x), 0});
    ring.push_back({0, 0});
    return ring;
}

} // namespace oracle
