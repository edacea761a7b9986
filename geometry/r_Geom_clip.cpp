// Box tests and clipping: the box (Tbox) and the clipper (Tclipper).
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace r_Geom_internal;

// ---- Tbox ----

Tbox::~Tbox() {
    cutXY.clear();
    cutU.clear();
}

bool Tbox::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double& ua, double& ub) const {
    const double l = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    // Parallel (or a segment of no length): no crossing, and no division by 0.
    if (l == 0) return false;
    ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / l;
    ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / l;
    return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1;
}

namespace {

// The box border as four edges in the order every crossing test visits them: left, right,
// bottom, top (at a corner the first edge decides).
struct edgerec {
    double x1, y1, x2, y2;
};

std::array<edgerec, 4> boxEdges(double minx, double miny, double maxx, double maxy) {
    return {{{minx, miny, minx, maxy}, {maxx, miny, maxx, maxy}, {minx, miny, maxx, miny}, {minx, maxy, maxx, maxy}}};
}

} // namespace

bool Tbox::radialIntersects(double x1, double y1, double& cutX, double& cutY) {
    setproc("RadialIntersects");
    const bool result = !trig->inBox(x1, y1, minx, miny, maxx, maxy);
    if (result) {
        const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
        for (const edgerec& e : boxEdges(minx, miny, maxx, maxy)) {
            double ua = 0, ub = 0;
            if (!linesCross(x1, y1, cx, cy, e.x1, e.y1, e.x2, e.y2, ua, ub)) continue;
            cutX = x1 + ua * (cx - x1);
            cutY = y1 + ua * (cy - y1);
            break;
        }
    }
    setproc("");
    return result;
}

bool Tbox::segmentCrosses(double x1, double y1, double x2, double y2) {
    isOutside = true;
    if (!trig->BoxesOverlap(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), minx + snap,
                            miny + snap, maxx - snap, maxy - snap))
        return false;
    minu = 1;
    maxu = 0;
    isOutside = false;
    minfound = false;
    maxfound = false;
    bool result = false;
    for (const edgerec& e : boxEdges(minx, miny, maxx, maxy)) {
        double ua = 0, ub = 0;
        if (!linesCross(x1, y1, x2, y2, e.x1, e.y1, e.x2, e.y2, ua, ub)) continue;
        result = true;
        if (minu >= ua) {
            minu = ua;
            minfound = true;
        }
        if (maxu <= ua) {
            maxu = ua;
            maxfound = true;
        }
    }
    if (!result) isOutside = !trig->inBox(x1, y1, minx, miny, maxx, maxy);
    return result;
}

bool Tbox::lineintersects(double x1, double y1, double x2, double y2) {
    setproc("LineIntersects");
    const bool result = segmentCrosses(x1, y1, x2, y2);
    setproc("");
    return result;
}

bool Tbox::lineintersects(const Txyvalues& xy) {
    bool outside = true;
    bool result = false;
    for (int i = 0; i + 1 < count(xy) && !result; ++i) {
        result = segmentCrosses(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        outside = outside && isOutside;
    }
    isOutside = outside;
    return result;
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u) {
    return lineintersects(xy, u, 0);
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u, int ellipseSteps) {
    u.clear();
    cutXY.clear();
    Txyvalues border;
    if (ellipseSteps > 0) {
        const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
        const double rx = (maxx - minx) / 2, ry = (maxy - miny) / 2;
        for (int k = 0; k <= ellipseSteps; ++k) {
            const double a = 2 * pi * k / ellipseSteps;
            border.push_back({cx + rx * std::sin(a), cy + ry * std::cos(a)});
        }
    }
    const std::array<edgerec, 4> edges = boxEdges(minx, miny, maxx, maxy);
    const int nborder = ellipseSteps > 0 ? count(border) - 1 : 4;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        for (int k = 0; k < nborder; ++k) {
            const edgerec e = ellipseSteps > 0
                                  ? edgerec{border[k].x, border[k].y, border[k + 1].x, border[k + 1].y}
                                  : edges[static_cast<size_t>(k)];
            double ua = 0, ub = 0;
            if (!linesCross(p.x, p.y, q.x, q.y, e.x1, e.y1, e.x2, e.y2, ua, ub) || !(ua > 0)) continue;
            u.push_back(i + ua);
            util->add(cutXY, e.x1 + ub * (e.x2 - e.x1), e.y1 + ub * (e.y2 - e.y1));
        }
    }
    // Ascending without repeats, as sorted insertions that skip a value already there.
    sortPositions(u, true);
    if (!u.empty())
        isOutside = false;
    else if (count(xy) >= 2)
        isOutside = !trig->inBox((xy[0].x + xy[1].x) / 2, (xy[0].y + xy[1].y) / 2, minx, miny, maxx, maxy);
    else
        isOutside = xy.empty() || !trig->inBox(xy[0].x, xy[0].y, minx, miny, maxx, maxy);
    return !u.empty();
}

bool Tbox::PolygonIntersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool isLine) {
    cutfound = false;
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2) return true;
    if (!isLine && lineman && lineman->inLoop((minx + maxx) / 2, (miny + maxy) / 2, xy)) return true;
    cutfound = lineintersects(xy, cutU);
    return cutfound;
}

bool Tbox::PolygonIntersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, bool isLine) {
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2) return true;
    if (!isLine && lineman && lineman->inPolygon((minx + maxx) / 2, (miny + maxy) / 2, xy)) return true;
    for (const Txyvalues& ring : xy)
        if (lineintersects(ring)) return true;
    return false;
}

bool Tbox::PolygonIntersects(const TpolyXyValues& xy, bool isLine) {
    if (xy.empty() || !lineman) return false;
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    lineman->bounds(x1, y1, x2, y2, xy);
    if (x1 > x2) return false;
    return PolygonIntersects(x1, y1, x2, y2, xy, isLine);
}

// A ring is dropped only when it lies wholly outside the box and apart from it; a ring round the
// box (an outer ring when zoomed into a lake, or a hole holding the box) covers the box, and a ring
// that crosses the box with every vertex outside is projected like any other.
bool Tbox::clipPolygon(TpolyXyValues& xy, double x1, double y1, double x2, double y2) {
    const bool result = !(minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2);
    if (!result) return false;
    setproc("clipPolygon");
    const double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
    for (int r = count(xy) - 1; r >= 0; --r) {
        Txyvalues& ring = xy[static_cast<size_t>(r)];
        const int n = count(ring);
        bool allOutside = n > 1;
        bool crossed = false;
        // The border points go in after the first point of the segment they lie on, in the
        // segment's direction; the ring is built anew in one pass (inserting them one by one moved
        // its tail each time).
        Txyvalues out;
        out.reserve(ring.size());
        for (int p = 0; p + 1 < n; ++p) {
            out.push_back(ring[p]);
            if (trig->inBox(ring[p + 1].x, ring[p + 1].y, minx, miny, maxx, maxy)) allOutside = false;
            const xyrec a = ring[p], b = ring[p + 1];
            if (!segmentCrosses(a.x, a.y, b.x, b.y)) continue;
            crossed = true;
            const double lo = minu, hi = maxu;
            out.push_back({a.x + lo * (b.x - a.x), a.y + lo * (b.y - a.y)});
            if (lo < hi) out.push_back({a.x + hi * (b.x - a.x), a.y + hi * (b.y - a.y)});
        }
        if (n > 0) out.push_back(ring[n - 1]);
        if (crossed) ring = std::move(out);
        if (allOutside && !crossed) {
            const bool around = lineman && lineman->inLoop(cx, cy, ring);
            if (r > 0 && !around) {
                util->Delete(xy, r);
                continue;
            }
            if (r > 0 || !around) {
                // A hole holding the box, or an outer ring apart from it: nothing of the polygon is left.
                xy.clear();
                break;
            }
            ring = {{minx, miny}, {minx, maxy}, {maxx, maxy}, {maxx, miny}, {minx, miny}};
            continue;
        }
        if (!crossed) continue;
        for (xyrec& q : ring) {
            double x = q.x, y = q.y;
            if (radialIntersects(q.x, q.y, x, y)) q = {x, y};
        }
    }
    setproc("");
    return result;
}

// ---- Tclipper ----

Tclipper::Tclipper() : bx(std::make_unique<Tbox>()), li(std::make_unique<TlinesIntersect>()) {}

Tclipper::~Tclipper() {
    results.clear();
    chains.clear();
    if (os) {
        os->unassign(li);
        os->unassign(bx);
    }
}

namespace {

// The segments of one cutter chain that may cross a segment: those that come within the reach of
// the calculator's snap. A crossing it reports lies on the tested segment and within snap (as a
// distance, and as a fraction of the cutter segment's length) of the cutter segment, so the reach
// is snap × (1 + the longest cutter segment). A long chain is asked through its segment index
// (along the tested segment, not over its whole box), a short one segment by segment by their
// boxes.
class TcutterIndex {
  public:
    TcutterIndex(const Txyvalues& chain, double snap, bool indexed) {
        double longest = 0;
        const int n = count(chain) - 1;
        for (int i = 0; i < n; ++i)
            longest = std::max(longest, trig->getdistance(chain[i].x, chain[i].y, chain[i + 1].x, chain[i + 1].y));
        margin = snap * (1 + longest) * (1 + 1e-9);
        if (indexed) {
            index = std::make_unique<TsegIndex>(chain);
            return;
        }
        boxes.reserve(static_cast<size_t>(std::max(n, 0)));
        for (int i = 0; i < n; ++i)
            boxes.push_back({std::min(chain[i].x, chain[i + 1].x) - margin, std::min(chain[i].y, chain[i + 1].y) - margin,
                             std::max(chain[i].x, chain[i + 1].x) + margin, std::max(chain[i].y, chain[i + 1].y) + margin});
        findHole();
    }
    [[nodiscard]] bool holed() const { return hole.has_value(); }
    // No segment can cross pq: pq lies strictly inside the hole that every segment's box leaves
    // (a box, a clip rectangle's inside; a NaN is not inside). Only where holed.
    [[nodiscard]] bool clear(const xyrec& p, const xyrec& q) const {
        return p.x > hole->x1 && q.x > hole->x1 && p.x < hole->x2 && q.x < hole->x2 && p.y > hole->y1 &&
               q.y > hole->y1 && p.y < hole->y2 && q.y < hole->y2;
    }
    // Every segment that may cross pq, each once, in no particular order.
    void query(const xyrec& p, const xyrec& q, std::vector<int>& out) const {
        if (index) {
            index->querySegment(p, q, margin, out);
            return;
        }
        out.clear();
        const double x1 = std::min(p.x, q.x), x2 = std::max(p.x, q.x), y1 = std::min(p.y, q.y), y2 = std::max(p.y, q.y);
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            const xybox& b = boxes[static_cast<size_t>(i)];
            // Kept unless the boxes lie apart for certain (a NaN keeps the pair).
            if (!(b.x1 > x2 || x1 > b.x2 || b.y1 > y2 || y1 > b.y2)) out.push_back(i);
        }
    }

  private:
    std::unique_ptr<TsegIndex> index;
    std::vector<xybox> boxes; // each segment's box, widened by the margin
    double margin = 0;
    std::optional<xybox> hole;

    // The box round the boxes' common centre that none of them meets: each box lies wholly left,
    // right, below or above the centre and bounds the hole on that side (a box past its side is
    // apart from any box inside the hole, as query tests). None where a box holds the centre.
    void findHole() {
        if (boxes.size() < 3) return;
        xybox all = boxes[0];
        for (const xybox& b : boxes) {
            all.x1 = std::min(all.x1, b.x1);
            all.y1 = std::min(all.y1, b.y1);
            all.x2 = std::max(all.x2, b.x2);
            all.y2 = std::max(all.y2, b.y2);
        }
        const double cx = all.x1 / 2 + all.x2 / 2, cy = all.y1 / 2 + all.y2 / 2;
        constexpr double inf = std::numeric_limits<double>::infinity();
        xybox h{-inf, -inf, inf, inf};
        for (const xybox& b : boxes) {
            if (b.x2 < cx)
                h.x1 = std::max(h.x1, b.x2);
            else if (b.x1 > cx)
                h.x2 = std::min(h.x2, b.x1);
            else if (b.y2 < cy)
                h.y1 = std::max(h.y1, b.y2);
            else if (b.y1 > cy)
                h.y2 = std::min(h.y2, b.y1);
            else
                return;
        }
        if (h.x1 < h.x2 && h.y1 < h.y2) hole = h;
    }
};

// Whether the line through pq meets segment ab's line so far beyond its ends (as a fraction of
// ab's length, more than twice the calculator's snap on that fraction) that the calculator cannot
// report them crossing: a and b strictly on one side of pq's line, the nearer end well nearer.
bool beyondReach(const xyrec& p, const xyrec& q, const xyrec& a, const xyrec& b, double snap) {
    const double e1 = (a.y - p.y) * (q.x - p.x) - (a.x - p.x) * (q.y - p.y);
    const double e2 = (b.y - p.y) * (q.x - p.x) - (b.x - p.x) * (q.y - p.y);
    if (!(e1 != 0 && e2 != 0 && (e1 < 0) == (e2 < 0))) return false;
    const double near = std::min(std::fabs(e1), std::fabs(e2)), gap = std::fabs(e1 - e2);
    return near > 2 * snap * gap && std::isfinite(near) && std::isfinite(gap);
}

// Where segment pq crosses segment ab, from the calculator's answer (hit, inSameLine, ua) for it.
// The calculator's snap is a length, coarse for small shapes: an end within it of ab's line counts
// as on it. A segment whose ends both lie strictly on one side of ab's line only touches it there,
// so it does not cut; one whose ends both lie within the snap but strictly on opposite sides of
// ab's line, with a and b on opposite sides of pq's line, crosses it properly, and is cut where.
// Likewise a proper crossing that the calculator put onto an end of pq lying off ab's line (within
// the snap, on the far side) is cut where it is: at the end, the cut would not lie on ab.
bool crossingAt(const xyrec& p, const xyrec& q, const xyrec& a, const xyrec& b, bool hit, bool inSameLine,
                double ua, double& at) {
    if (!hit && !inSameLine) return false;
    const double c1 = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    const double c2 = (q.y - a.y) * (b.x - a.x) - (q.x - a.x) * (b.y - a.y);
    const bool oneSide = c1 != 0 && c2 != 0 && (c1 < 0) == (c2 < 0);
    if (!inSameLine) {
        if (oneSide) return false;
        at = (ua == 0 || ua == 1) && c1 != 0 && c2 != 0 ? c1 / (c1 - c2) : ua;
        return true;
    }
    if (c1 == 0 || c2 == 0 || oneSide) return false;
    const double e1 = (a.y - p.y) * (q.x - p.x) - (a.x - p.x) * (q.y - p.y);
    const double e2 = (b.y - p.y) * (q.x - p.x) - (b.x - p.x) * (q.y - p.y);
    if (e1 == 0 || e2 == 0 || (e1 < 0) == (e2 < 0)) return false;
    at = c1 / (c1 - c2);
    return true;
}

} // namespace

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
    u.clear();
    outside = false;
    if (!trig->BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) {
        outside = true;
        return false;
    }
    bool found = false;
    try {
        TlineMan& lm = sharedLineman();
        u.assign(xy.size(), Tdlist());
        double pairs = 0, xySegments = 0;
        for (const Txyvalues& c : cutter) pairs += std::max(count(c) - 1, 0);
        for (const Txyvalues& c : xy) xySegments += std::max(count(c) - 1, 0);
        pairs *= xySegments;
        // The positions found are those of testing every pair: each cutter chain is asked only
        // for the segments that may cross the segment tested (a long chain through its index in
        // a large search), and pairs whose lines meet far beyond the cutter segment are not
        // handed to the calculator.
        std::vector<std::unique_ptr<TcutterIndex>> indexes;
        for (const Txyvalues& c : cutter)
            indexes.push_back(std::make_unique<TcutterIndex>(c, li->snap, pairs > indexPairs && count(c) > 32));
        // A lone cutter with a hole (a clip box): segments inside it are passed over at once.
        const TcutterIndex* holed = indexes.size() == 1 && indexes[0]->holed() ? indexes[0].get() : nullptr;
        std::vector<int> candidates;
        auto giveSegment = [&](const xyrec& p, const xyrec& q) {
            li->setx1(p.x);
            li->sety1(p.y);
            li->setx2(q.x);
            li->sety2(q.y);
        };
        const xyrec* lastTested = nullptr; // a segment met by the box and not yet given
        // The extents test of each segment against the cutter's box, the box ordered once.
        double bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
        if (bx1 > bx2) std::swap(bx1, bx2);
        if (by1 > by2) std::swap(by1, by2);
        auto meetsBox = [&](const xyrec& p, const xyrec& q) {
            double ax = p.x, ay = p.y, cx = q.x, cy = q.y;
            if (ax > cx) std::swap(ax, cx);
            if (ay > cy) std::swap(ay, cy);
            return bx1 <= cx && bx2 >= ax && by1 <= cy && by2 >= ay;
        };
        for (int c = 0; c < count(xy); ++c) {
            const Txyvalues& chain = xy[static_cast<size_t>(c)];
            if (count(chain) < 2) continue;
            if (c > 0) {
                double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
                lm.bounds(cx1, cy1, cx2, cy2, chain);
                if (!trig->BoxesIntersect(x1, y1, x2, y2, cx1, cy1, cx2, cy2)) continue;
            }
            Tdlist& uc = u[static_cast<size_t>(c)];
            const xyrec* v = chain.data();
            for (size_t i = 0, n = chain.size(); i + 1 < n; ++i) {
                const xyrec& p = v[i];
                const xyrec& q = v[i + 1];
                if (!meetsBox(p, q)) continue;
                if (holed && holed->clear(p, q)) {
                    lastTested = &p;
                    continue;
                }
                // The calculator is given the segment when a pair first needs it (and the last
                // segment tested in any case, so that it is left as it always was).
                lastTested = &p;
                bool given = false;
                for (int k = 0; k < count(cutter); ++k) {
                    const Txyvalues& b = cutter[static_cast<size_t>(k)];
                    indexes[static_cast<size_t>(k)]->query(p, q, candidates);
                    for (const int j : candidates) {
                        if (beyondReach(p, q, b[j], b[j + 1], li->snap)) continue;
                        if (!given) {
                            giveSegment(p, q);
                            given = true;
                        }
                        li->setx3(b[j].x);
                        li->sety3(b[j].y);
                        li->setx4(b[j + 1].x);
                        li->sety4(b[j + 1].y);
                        double at = 0;
                        const bool hit = li->intersects();
                        if (!crossingAt(p, q, b[j], b[j + 1], hit, li->fInSameLine, li->ua, at))
                            continue;
                        uc.push_back(static_cast<double>(i) + at);
                        found = true;
                    }
                }
                if (given) lastTested = nullptr;
            }
            // Ascending, each position once (as a sorted insertion one by one gives them).
            std::sort(uc.begin(), uc.end());
            uc.erase(std::unique(uc.begin(), uc.end()), uc.end());
        }
        if (lastTested) giveSegment(lastTested[0], lastTested[1]);
        if (!found) u.clear();
    } catch (const std::exception&) {
        errmsg(this, "find cuts");
    }
    return found;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const TpolyXyValues& cutter, TpolyDlist& u) {
    double x3 = 0, y3 = 0, x4 = -1, y4 = 0;
    sharedLineman().bounds(x3, y3, x4, y4, xy);
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    sharedLineman().bounds(x1, y1, x2, y2, cutter);
    return findCuts(x1, y1, x2, y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const Txyvalues& cutter, TpolyDlist& u) {
    return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
    return findCuts(xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
    TpolyDlist uu;
    const bool result = findCuts(x1, y1, x2, y2, x3, y3, x4, y4, TpolyXyValues{xy}, cutter, uu);
    if (result) u = uu[0];
    return result;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                        const TpolyXyValues& cutter, Tdlist& u) {
    double x3 = 0, y3 = 0, x4 = -1, y4 = 0;
    sharedLineman().bounds(x3, y3, x4, y4, xy);
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    sharedLineman().bounds(x1, y1, x2, y2, cutter);
    return findCuts(x1, y1, x2, y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter,
                        Tdlist& u) {
    return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
    return findCuts(xy, TpolyXyValues{cutter}, u);
}

int Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int obType) {
    return clipToBox(x1, y1, x2, y2, xy, 0, 0, -1, 0, obType);
}

int Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, double minx,
                        double miny, double maxx, double maxy, int obType) {
    // A box the caller gives only decides whether the object lies apart; one measured here is the
    // object's own and is not measured again.
    const bool measured = minx > maxx;
    if (measured) sharedLineman().bounds(minx, miny, maxx, maxy, xy);
    if (!trig->BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy)) return clip_outside;
    if (!measured) return doclipToBox(x1, y1, x2, y2, xy, obType);
    return doclipToBox(x1, y1, x2, y2, xy, obType, minx, miny, maxx, maxy);
}

int Tclipper::doclipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int obType,
                          double minx, double miny, double maxx, double maxy) {
    const Txyvalues loop = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    return doclipToLoop(loop, xy, obType, minx, miny, maxx, maxy);
}

int Tclipper::clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int obType) {
    TlineMan& lm = sharedLineman();
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0, x3 = 0, y3 = 0, x4 = -1, y4 = 0;
    lm.bounds(x1, y1, x2, y2, xy);
    lm.bounds(x3, y3, x4, y4, loop);
    if (!trig->BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return clip_outside;
    return doclipToLoop(loop, xy, obType, x1, y1, x2, y2);
}

namespace {

// A piece lies in the loop by the midpoint of its first segment, or, where that lies on the loop,
// of the first segment off it (chainSide); a piece along the loop all the way lies outside.
bool pieceIn(const Txyvalues& piece, TringIndex& loop) {
    return chainSide(piece, [&](double x, double y) { return loop.side(x, y); }) == 1;
}

// The pieces of one ring cut at the clip border, each marked 1 kept, 0 not, -1 not kept and lying
// along the border all the way. The segment calculator's snap on the fraction along a border
// segment reaches a ten-thousandth of its length past its ends, so an outline that crosses the
// border near a vertex can be cut twice: where it crosses, and where it meets the next border
// segment's line past that vertex, off the border. The sliver between the two lies along the
// border and is not kept; the piece beyond the second cut is, but its end lies on no border, so it
// could cut no area and would be left out. Such a cut is not made: the sliver joins the kept
// piece, which then ends where the outline crosses.
template <class OnBorder> void joinOffBorder(TpolyXyValues& pieces, std::vector<int>& keep, OnBorder onBorder) {
    size_t w = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (w > 0) {
            const int a = keep[w - 1], b = keep[i];
            Txyvalues& into = pieces[w - 1];
            const Txyvalues& next = pieces[i];
            if (((a == 1 && b == -1) || (a == -1 && b == 1)) && !next.empty() && !onBorder(next.front())) {
                const bool joint = !into.empty() && into.back() == next.front();
                into.insert(into.end(), next.begin() + (joint ? 1 : 0), next.end());
                keep[w - 1] = 1;
                continue;
            }
        }
        if (w != i) {
            pieces[w] = std::move(pieces[i]);
            keep[w] = keep[i];
        }
        ++w;
    }
    pieces.resize(w);
    keep.resize(w);
}

// Every vertex and segment midpoint of the ring lies on the loop.
bool ringOnLoop(TlineMan& lm, const Txyvalues& ring, const Txyvalues& loop) {
    const double snap = trig->equality;
    for (int i = 0; i < count(ring); ++i) {
        if (!lm.PointOnLine(ring[i].x, ring[i].y, snap, loop)) return false;
        if (i + 1 < count(ring) &&
            !lm.PointOnLine((ring[i].x + ring[i + 1].x) / 2, (ring[i].y + ring[i + 1].y) / 2, snap, loop))
            return false;
    }
    return count(ring) >= 2;
}

} // namespace

int Tclipper::doclipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int obType, double minx,
                           double miny, double maxx, double maxy) {
    results.clear();
    chains.clear();
    TlineMan& lm = sharedLineman();
    if (xy.empty() || xy[0].empty() || loop.empty()) return obType == 1 || obType == 2 || obType == 6 || obType == 20
                                                                ? clip_outside
                                                                : clip_unknown;
    const xyrec first = xy[0][0];
    switch (obType) {
    case 1:
    case 20:
        return lm.inLoop(first.x, first.y, loop) ? clip_surround : clip_outside;
    case 2: {
        // Only the first chain of a line is cut; the others follow it.
        Tdlist u;
        if (!findCuts(xy[0], loop, u)) return lm.inLoop(first.x, first.y, loop) ? clip_surround : clip_outside;
        TpolyXyValues pieces;
        lm.splitchain(xy[0], pieces, u);
        TringIndex inside(loop);
        for (const Txyvalues& piece : pieces)
            if (pieceIn(piece, inside)) results.push_back({piece});
        return clip_cut;
    }
    case 6:
        break;
    default:
        return clip_unknown;
    }
    std::string step = "a";
    // The loop lies in the object (its outer ring round it, no hole round it): the loop with the
    // holes that lie in it.
    auto loopInside = [&]() {
        TpolyXyValues shape = {loop};
        for (int r = 1; r < count(xy); ++r) {
            const Txyvalues& ring = xy[static_cast<size_t>(r)];
            if (!ring.empty() && lm.inLoop(ring[0].x, ring[0].y, loop)) shape.push_back(ring);
        }
        results.push_back(shape);
        return clip_inside;
    };
    auto inAHole = [&](double x, double y) {
        for (int r = 1; r < count(xy); ++r)
            if (lm.inLoop(x, y, xy[static_cast<size_t>(r)])) return true;
        return false;
    };
    try {
        TpolyDlist u;
        // The loop's box and the object's (measured once: the caller's where it measured it).
        double lx1 = 0, ly1 = 0, lx2 = -1, ly2 = 0;
        lm.bounds(lx1, ly1, lx2, ly2, loop);
        if (minx > maxx) lm.bounds(minx, miny, maxx, maxy, xy);
        const bool cuts = findCuts(lx1, ly1, lx2, ly2, minx, miny, maxx, maxy, xy, loop, u);
        step = "b";
        if (!cuts) {
            if (!lm.inLoop(loop[0].x, loop[0].y, xy[0]))
                return lm.inLoop(first.x, first.y, loop) ? clip_surround : clip_outside;
            // Inside a hole of the object the loop holds nothing of it.
            if (inAHole(loop[0].x, loop[0].y)) return clip_outside;
            return loopInside();
        }
        step = "c " + std::to_string(xy.size());
        bool outerIn = false;
        TringIndex inside(loop);
        for (int r = 0; r < count(xy); ++r) {
            const Txyvalues& ring = xy[static_cast<size_t>(r)];
            const Tdlist& ur = u[static_cast<size_t>(r)];
            step = "c1 " + std::to_string(xy.size()) + " " + std::to_string(ur.size());
            if (ur.empty()) {
                if (!ring.empty() && inside.side(ring[0].x, ring[0].y) == 1) {
                    chains.push_back(ring);
                    outerIn = outerIn || r == 0;
                }
                continue;
            }
            TpolyXyValues pieces;
            lm.splitchain(ring, pieces, ur);
            step = "c2 " + std::to_string(xy.size()) + " " + std::to_string(ur.size()) + " " +
                   std::to_string(pieces.size());
            std::vector<int> keep(pieces.size());
            for (size_t k = 0; k < pieces.size(); ++k) {
                const int side = chainSide(pieces[k], [&](double x, double y) { return inside.side(x, y); });
                keep[k] = side == 1 ? 1 : side;
            }
            joinOffBorder(pieces, keep,
                          [&](const xyrec& p) { return lm.PointOnLine(p.x, p.y, trig->equality, loop); });
            for (size_t k = 0; k < pieces.size(); ++k)
                if (keep[k] == 1) {
                    chains.push_back(std::move(pieces[k]));
                    outerIn = outerIn || r == 0;
                }
        }
        step = "c3";
        if (!outerIn && ringOnLoop(lm, xy[0], loop)) {
            // The outline runs along the loop: the object is the loop's own shape, kept whole.
            chains.clear();
            return clip_surround;
        }
        if (chains.empty()) {
            // Only touching: the object lies round the loop or apart from it.
            double sx = 0, sy = 0;
            if (lm.seedPoint(sx, sy, loop) && lm.inPolygon(sx, sy, xy)) return loopInside();
            return clip_outside;
        }
        step = "cc4";
        lm.StitchLines(chains);
        step = "c5";
        std::unique_ptr<TpolygonIndex> object;
        auto seedIn = [&](const TpolyXyValues& poly, bool& in) {
            double sx = 0, sy = 0;
            if (!lm.seedPoint(sx, sy, poly)) return false;
            if (!object) object = std::make_unique<TpolygonIndex>(xy);
            in = object->contains(sx, sy);
            return true;
        };
        // Each chain has the object on one side only: one piece inside or outside tells all the
        // pieces between the chains (the cutter makes only the pieces kept, where it can).
        const TpolygonSide side = [&](const TpolyXyValues& poly) {
            bool in = false;
            return seedIn(poly, in) ? (in ? 1 : 0) : -1;
        };
        TpolyPolyXYvalues built;
        std::vector<char> parity;
        bool chosen = false;
        if (!manifoldOfRing(lm, loop, chains, built, &parity, &side, &chosen))
            lm.MakeManifoldByCuts(loop, chains, built);
        step = "d";
        if (chosen) {
            for (TpolyXyValues& poly : built) results.push_back(std::move(poly));
            chains.clear();
            return clip_cut;
        }
        // Whole rings inside the loop (2), and every piece where the cutting gave no sides, are
        // tested one by one.
        if (parity.size() != built.size()) parity.assign(built.size(), 2);
        int root = -1;
        bool rootIn = false;
        for (size_t i = 0; i < built.size() && root < 0; ++i)
            if (parity[i] != 2 && seedIn(built[i], rootIn)) root = static_cast<int>(i);
        for (size_t k = 0; k < built.size(); ++k) {
            bool keep = false;
            if (parity[k] == 2) {
                bool in = false;
                keep = seedIn(built[k], in) && in;
            } else {
                keep = root >= 0 && (parity[k] == parity[static_cast<size_t>(root)]) == rootIn;
            }
            if (keep) results.push_back(std::move(built[k]));
        }
        step = "e";
        chains.clear();
        return clip_cut;
    } catch (const std::exception&) {
        errmsg(this, "clipToLoop: " + step);
        return clip_unknown;
    }
}

int Tclipper::clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, int obType) {
    if (count(poly) == 1) return clipToLoop(poly[0], xy, obType);
    results.clear();
    chains.clear();
    TlineMan& lm = sharedLineman();
    if (poly.empty() || xy.empty() || xy[0].empty()) return clip_outside;
    if (obType == 1) return lm.inPolygon(xy[0][0].x, xy[0][0].y, poly) ? clip_surround : clip_outside;
    if (obType != 2 && obType != 6) return clip_unknown;
    // findcuts: the pieces of the object inside the clip polygon, and the chains without cuts that
    // lie in it.
    TpolyXyValues collected;
    TpolygonIndex area(poly);
    auto findcuts = [&]() {
        TpolyDlist u;
        int result = clip_cut;
        std::vector<bool> marked(xy.size(), false);
        auto mark = [&](int c) {
            const Txyvalues& chain = xy[static_cast<size_t>(c)];
            marked[static_cast<size_t>(c)] = !chain.empty() && area.contains(chain[0].x, chain[0].y);
        };
        if (findCuts(xy, poly, u)) {
            for (int c = 0; c < count(xy); ++c) {
                const Tdlist& uc = u[static_cast<size_t>(c)];
                if (uc.empty()) {
                    mark(c);
                    continue;
                }
                TpolyXyValues pieces;
                lm.splitchain(xy[static_cast<size_t>(c)], pieces, uc);
                // By the first midpoint off the polygon's borders; a piece along them all the way
                // goes by its first midpoint.
                std::vector<int> keep(pieces.size(), 0);
                for (size_t k = 0; k < pieces.size(); ++k) {
                    const Txyvalues& piece = pieces[k];
                    if (count(piece) < 2) continue;
                    const int side = chainSide(piece, [&](double x, double y) { return area.side(x, y); });
                    if (side == 1 ||
                        (side < 0 && area.contains((piece[0].x + piece[1].x) / 2, (piece[0].y + piece[1].y) / 2)))
                        keep[k] = 1;
                    else if (side < 0)
                        keep[k] = -1;
                }
                if (obType == 6)
                    joinOffBorder(pieces, keep,
                                  [&](const xyrec& p) { return lm.PointOnLine(p.x, p.y, trig->equality, poly); });
                for (size_t k = 0; k < pieces.size(); ++k)
                    if (keep[k] == 1) collected.push_back(std::move(pieces[k]));
            }
            if (obType == 6) lm.StitchLines(collected);
        } else if (outside) {
            return clip_outside;
        } else {
            for (int c = 0; c < count(xy); ++c) mark(c);
            if (count(xy) > 1)
                result = clip_unknown;
            else if (marked[0])
                result = clip_surround;
            else
                result = lm.inLoop(poly[0][0].x, poly[0][0].y, xy[0]) ? clip_inside : clip_outside;
        }
        if (result == clip_unknown || result == clip_cut)
            for (int c = 0; c < count(xy); ++c)
                if (marked[static_cast<size_t>(c)]) collected.push_back(xy[static_cast<size_t>(c)]);
        return result;
    };
    const int found = findcuts();
    if (found == clip_surround && obType == 6) {
        // A hole of the clip polygon that lies in the object, with no edge crossing it, is cut out
        // of the object: the object with that hole, turned against its outline.
        TpolyXyValues piece = {xy[0]};
        const bool clockwise = lm.area(xy[0]) > 0;
        for (size_t h = 1; h < poly.size(); ++h) {
            double sx = 0, sy = 0;
            if (!lm.seedPoint(sx, sy, poly[h]) || !lm.inLoop(sx, sy, xy[0])) continue;
            piece.push_back(poly[h]);
            if ((lm.area(piece.back()) > 0) == clockwise) util->reverse(piece.back());
        }
        if (piece.size() > 1) {
            results.push_back(std::move(piece));
            return clip_cut;
        }
    }
    if (obType == 2) {
        if (found == clip_cut)
            for (const Txyvalues& piece : collected) results.push_back({piece});
        return found;
    }
    if (found != clip_unknown && found != clip_cut) return found;
    TpolyPolyXYvalues built;
    lm.MakeManifold(poly, collected, built, true);
    TpolygonIndex object(xy);
    for (const TpolyXyValues& p : built) {
        double sx = 0, sy = 0;
        if (lm.seedPoint(sx, sy, p) && object.contains(sx, sy) && area.contains(sx, sy)) results.push_back(p);
    }
    return clip_cut;
}

int Tclipper::clip(Tview* view, const TpolyXyValues& xy, int obType) {
    return clip(view, xy, 0, 0, -1, 0, obType, 0);
}

int Tclipper::clip(Tview* view, const TpolyXyValues& xy, int obType, int marginPx) {
    return clip(view, xy, 0, 0, -1, 0, obType, marginPx);
}

int Tclipper::clip(Tview* view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy,
                   int obType, int marginPx) {
    if (!view) return clip_unknown;
    TlineMan& lm = sharedLineman();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->bounds(x1, y1, x2, y2);
    const double m = marginPx * view->mp();
    x1 -= m;
    y1 -= m;
    x2 += m;
    y2 += m;
    if (minx > maxx) lm.bounds(minx, miny, maxx, maxy, xy);
    if (!trig->BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy)) return clip_outside;
    if (view->rotation == 0) return doclipToBox(x1, y1, x2, y2, xy, obType);
    // Turned views clip in screen positions (y downwards) and give world points back.
    TpolyXyValues screen(xy.size());
    for (size_t r = 0; r < xy.size(); ++r) view->screenXYd(xy[r], screen[r]);
    const TRect& b = view->box;
    const int result = doclipToBox(b.Left - marginPx, b.Top - marginPx, b.Right + marginPx, b.Bottom + marginPx,
                                   screen, obType);
    if (result == clip_inside || result == clip_cut)
        for (TpolyXyValues& shape : results) {
            for (Txyvalues& ring : shape)
                for (xyrec& p : ring) {
                    double x = 0, y = 0;
                    view->worldXY(x, y, p.x, p.y);
                    p = {x, y};
                }
            // The flip of y turned every ring round.
            if (obType == 6) lm.CheckClockwise(shape);
        }
    return result;
}

int Tclipper::cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter) {
    TlineMan& lm = sharedLineman();
    const int result = clipToPolygon(poly, {cutter}, 2);
    if (result == clip_cut) {
        TpolyXyValues pieces;
        for (const TpolyXyValues& entry : results)
            if (!entry.empty()) pieces.push_back(entry[0]);
        lm.MakeManifold(poly, pieces, results);
        for (int i = static_cast<int>(results.size()) - 1; i >= 0; --i) {
            double sx = 0, sy = 0;
            if (!lm.seedPoint(sx, sy, results[static_cast<size_t>(i)]) || !lm.inPolygon(sx, sy, poly))
                results.erase(results.begin() + i);
        }
        return clip_cut;
    }
    if (result != clip_surround) return result;
    if (!lm.closed(cutter)) return clip_invalid;
    lm.area(cutter);
    Txyvalues hole = cutter, alone = cutter;
    if (lm.fclockwise)
        util->reverse(hole);
    else
        util->reverse(alone);
    TpolyXyValues withHole = poly;
    withHole.push_back(hole);
    results = {withHole, {alone}};
    return clip_surround;
}

int Tclipper::cutLine(const Txyvalues& line, const Txyvalues& cutter) {
    double x1 = 0, y1 = 0, x2 = -1, y2 = 0;
    sharedLineman().bounds(x1, y1, x2, y2, line);
    return cutLine(x1, y1, x2, y2, line, cutter);
}

int Tclipper::cutLine(double x1, double y1, double x2, double y2, const Txyvalues& line, const Txyvalues& cutter) {
    results.clear();
    TlineMan& lm = sharedLineman();
    double cx1 = 0, cy1 = 0, cx2 = -1, cy2 = 0;
    lm.bounds(cx1, cy1, cx2, cy2, cutter);
    Tdlist u;
    if (!findCuts(cx1, cy1, cx2, cy2, x1, y1, x2, y2, line, cutter, u)) return clip_outside;
    TpolyXyValues pieces;
    lm.splitchain(line, pieces, u);
    for (const Txyvalues& piece : pieces)
        if (count(piece) >= 2) results.push_back({piece});
    return clip_cut;
}
