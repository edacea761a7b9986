// Cutting loops and polygons.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

// ---- cutting loops and polygons ----

namespace {

TlineMan& sharedManager() {
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

// The ring turned to start at (vertex, u) and set to begin and end exactly at p. The ring is
// closed first. As splitting it there and putting the tail in front (prePend), in one pass: the
// cut point, the points after it, those up to it, and the cut point again; a point equal to the
// one before it is written once.
void turnRing(TlineMan& lm, Txyvalues& ring, int vertex, double u, const xyrec& p) {
    lm.closeLoop(ring);
    const int n = count(ring);
    if ((vertex > 0 || u > 0) && vertex >= 0 && vertex < n - 1 && u >= 0 && u < 1) {
        const xyrec c = u == 0 ? ring[vertex] : pointAt(ring[vertex], ring[vertex + 1], u);
        Txyvalues turned(static_cast<size_t>(n) + 2);
        xyrec* const out = turned.data();
        size_t m = 1;
        out[0] = c;
        const xyrec* const in = ring.data();
        for (int i = vertex + 1; i < n; ++i)
            if (!(out[m - 1] == in[i])) out[m++] = in[i];
        for (int i = 0; i <= vertex; ++i)
            if (!(out[m - 1] == in[i])) out[m++] = in[i];
        if (u > 0 && !(out[m - 1] == c)) out[m++] = c;
        turned.resize(m);
        util->allowduplicates = false;
        ring = std::move(turned);
    }
    if (ring.empty()) return;
    ring.front() = p;
    ring.back() = p;
}

// The rings of a cut polygon (outer rings anticlockwise, holes clockwise) grouped into pieces.
// A cut keeps each ring's turn: a chain across the outer ring leaves two outer pieces, a chain
// from a hole back to the same hole leaves a new outer piece (the part cut off beside the hole)
// and a larger hole round both. So the turn, not nesting by a test point (which may fall on the
// chain both new rings share), tells pieces from holes; each hole goes to the smallest piece whose
// loop holds a point inside the hole and is larger than the hole: the piece cut off beside a hole
// lies inside the larger hole, so its loop may hold that point too.
void groupPieces(TlineMan& lm, TpolyXyValues& rings, TpolyPolyXYvalues& results) {
    results.clear();
    std::vector<size_t> holes;
    std::vector<double> areas;
    for (size_t i = 0; i < rings.size(); ++i) {
        if (rings[i].size() < 4) continue;
        const double a = lm.area(rings[i]);
        if (a > 0) {
            results.emplace_back().push_back(std::move(rings[i]));
            areas.push_back(a);
        } else {
            holes.push_back(i);
        }
    }
    for (const size_t h : holes) {
        double sx = 0, sy = 0;
        if (!lm.seedPoint(sx, sy, rings[h])) continue;
        const double size = -lm.area(rings[h]);
        int best = -1;
        for (size_t k = 0; k < results.size(); ++k)
            if (areas[k] > size && (best < 0 || areas[k] < areas[static_cast<size_t>(best)]) &&
                lm.inLoop(sx, sy, results[k][0]))
                best = static_cast<int>(k);
        if (best >= 0) results[static_cast<size_t>(best)].push_back(std::move(rings[h]));
    }
}

} // namespace

TCutLoop::~TCutLoop() {
    a.clear();
    b.clear();
}

bool TCutLoop::cut(const Txyvalues& loop, const Txyvalues& xy) {
    if (xy.size() < 2) return false;
    TlineMan& lm = sharedManager();
    x1 = xy.front().x;
    y1 = xy.front().y;
    x2 = xy.back().x;
    y2 = xy.back().y;
    if (!lm.PointOnLine(x1, y1, loop, v1, u1) || !lm.PointOnLine(x2, y2, loop, v2, u2)) return false;
    return apply(loop, xy);
}

bool TCutLoop::apply(const Txyvalues& loop, const Txyvalues& xy) {
    TlineMan& lm = sharedManager();
    const xyrec p1 = {x1, y1}, p2 = {x2, y2};
    Txyvalues head = loop;
    turnRing(lm, head, v1, u1, p1);
    int v = v2;
    double u = u2;
    if ((v1 > 0 || u1 > 0) && !lm.PointOnLine(x2, y2, head, v, u)) return false;
    Txyvalues tail;
    if (!lm.splitChain(head, tail, v, u)) return false;
    head.back() = p2;
    tail.front() = p2;
    if (head.size() < 2 || tail.size() < 2) return false;
    v2 = v;
    u2 = u;
    a = std::move(head);
    util->append(a, xy, true);
    b = xy;
    util->append(b, tail, false);
    return true;
}

TCutPoly::TCutPoly() : cl(std::make_unique<TCutLoop>()) {}

TCutPoly::~TCutPoly() {
    results.clear();
}

bool TCutPoly::cut(const TpolyXyValues& given, const Txyvalues& xy) {
    results.clear();
    if (given.empty() || xy.size() < 2) return false;
    if (given.size() == 1) {
        if (!cl->cut(given[0], xy)) return false;
        results = {{cl->a}, {cl->b}};
        return true;
    }
    TlineMan& lm = sharedManager();
    // The pieces are told from the holes by their turn, so the outer ring runs anticlockwise and
    // the holes clockwise first.
    TpolyXyValues turned;
    for (size_t i = 0; i < given.size() && turned.empty(); ++i)
        if ((lm.area(given[i]) < 0) == (i == 0)) turned = given;
    if (!turned.empty())
        for (size_t i = 0; i < turned.size(); ++i)
            if ((lm.area(turned[i]) < 0) == (i == 0)) util->reverse(turned[i]);
    const TpolyXyValues& poly = turned.empty() ? given : turned;
    const xyrec p1 = xy.front(), p2 = xy.back();
    cl->x1 = p1.x, cl->y1 = p1.y, cl->x2 = p2.x, cl->y2 = p2.y;
    int r1 = 0, r2 = 0;
    if (!lm.PointOnLine(p1.x, p1.y, trig->equality, poly, r1, cl->v1, cl->u1) ||
        !lm.PointOnLine(p2.x, p2.y, trig->equality, poly, r2, cl->v2, cl->u2))
        return false;
    TpolyXyValues rings;
    if (r1 == r2) {
        if (!cl->apply(poly[r1], xy)) return false;
        rings = {cl->a, cl->b};
    } else {
        Txyvalues o = poly[r1], d = poly[r2];
        turnRing(lm, o, cl->v1, cl->u1, p1);
        turnRing(lm, d, cl->v2, cl->u2, p2);
        Txyvalues ring;
        if (std::fabs(lm.area(o)) > std::fabs(lm.area(d))) {
            ring = o;
            util->append(ring, xy, false);
            util->append(ring, d, false);
            util->append(ring, xy, true);
        } else {
            ring = d;
            util->append(ring, xy, true);
            util->append(ring, o, false);
            util->append(ring, xy, false);
        }
        rings = {ring};
    }
    for (int i = 0; i < count(poly); ++i)
        if (i != r1 && i != r2) rings.push_back(poly[i]);
    groupPieces(lm, rings, results);
    return true;
}
