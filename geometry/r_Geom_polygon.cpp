// Polygon building: orientation, nesting and snapping of rings, and manifolds.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory_resource>
#include <numbers>
#include <vector>

using namespace r_Geom_internal;

// ---- polygon orientation, nesting and snapping ----

namespace {

// A ring's test point for nesting: 0.12345 of the way along its first segment that runs towards
// larger x, away from the vertices that rings often share. A ring whose x never grows (all on one
// vertical, of no area) is tested at its first point. False for an empty ring.
bool nestingPoint(const Txyvalues& ring, xyrec& p) {
    if (ring.empty()) return false;
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        if (ring[k].x < ring[k + 1].x) {
            p = pointAt(ring[k], ring[k + 1], 0.12345);
            return true;
        }
    p = ring[0];
    return true;
}

// The rings' boxes in grids of cells, from fine to coarse (each level has half the cells a side of
// the one before): a ring is kept in the finest level where its box, with a cell's margin each way
// against rounding, fills at most 4 x 4 cells. A query gives once each, in no set order, the rings
// whose boxes may meet a box, leaving out the levels whose rings are all no larger in area than a
// given bound. Rings of no box (all of them when the rings span no area) are always given.
class TringGrid {
  public:
    TringGrid(const std::vector<looprec>& loops, const std::vector<bool>& use) : seen(loops.size(), 0) {
        const int n = static_cast<int>(loops.size());
        bool any = false;
        for (int i = 0; i < n; ++i) {
            if (!use[i]) continue;
            const looprec& l = loops[i];
            if (!any) {
                x0 = l.minx, y0 = l.miny, x1 = l.maxx, y1 = l.maxy;
                any = true;
            }
            x0 = std::min(x0, l.minx), y0 = std::min(y0, l.miny);
            x1 = std::max(x1, l.maxx), y1 = std::max(y1, l.maxy);
        }
        const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 1024);
        const double cw = (x1 - x0) / side, ch = (y1 - y0) / side;
        if (cw > 0 && ch > 0 && std::isfinite(cw) && std::isfinite(ch))
            for (int s = side;; s = (s + 1) / 2) {
                levels.push_back({s, (x1 - x0) / s, (y1 - y0) / s,
                                  std::vector<std::vector<int>>(static_cast<size_t>(s) * s)});
                if (s == 1) break;
            }
        for (int i = 0; i < n; ++i) {
            if (!use[i]) continue;
            const looprec& l = loops[i];
            Tlevel* at = nullptr;
            int ca = 0, cb = 0, ra = 0, rb = 0;
            for (Tlevel& level : levels)
                if (span(level, l, ca, cb, ra, rb) && (cb - ca + 1) * (rb - ra + 1) <= 16) {
                    at = &level;
                    break;
                }
            if (!at) {
                wide.push_back(i);
                continue;
            }
            for (int r = ra; r <= rb; ++r)
                for (int c = ca; c <= cb; ++c) at->cells[static_cast<size_t>(r) * at->side + c].push_back(i);
            at->largest = std::max(at->largest, std::fabs(l.area));
        }
    }

    // The rings whose boxes may meet q's, of those levels that hold a ring larger in area than
    // area.
    void query(const looprec& q, double area, std::vector<int>& out) {
        out = wide;
        ++stamp;
        int ca = 0, cb = 0, ra = 0, rb = 0;
        for (const Tlevel& level : levels) {
            if (!(level.largest > area) || !span(level, q, ca, cb, ra, rb)) continue;
            for (int r = ra; r <= rb; ++r)
                for (int c = ca; c <= cb; ++c)
                    for (const int i : level.cells[static_cast<size_t>(r) * level.side + c])
                        if (seen[static_cast<size_t>(i)] != stamp) {
                            seen[static_cast<size_t>(i)] = stamp;
                            out.push_back(i);
                        }
        }
    }

  private:
    struct Tlevel {
        int side;
        double cw, ch;
        std::vector<std::vector<int>> cells;
        double largest = 0; // the largest absolute area of a ring kept here
    };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<Tlevel> levels;
    std::vector<int> wide;
    std::vector<int> seen; // the query that last gave each ring
    int stamp = 0;

    static int cellOf(double v, double origin, double size, int side) {
        const double c = std::floor((v - origin) / size);
        return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(side - 1)));
    }
    // The cells of a level a box covers, one cell of margin each way against rounding.
    bool span(const Tlevel& level, const looprec& l, int& ca, int& cb, int& ra, int& rb) const {
        if (!(l.minx <= l.maxx) || !(l.miny <= l.maxy)) return false;
        const int last = level.side - 1;
        ca = std::max(cellOf(l.minx, x0, level.cw, level.side) - 1, 0);
        cb = std::min(cellOf(l.maxx, x0, level.cw, level.side) + 1, last);
        ra = std::max(cellOf(l.miny, y0, level.ch, level.side) - 1, 0);
        rb = std::min(cellOf(l.maxy, y0, level.ch, level.side) + 1, last);
        return true;
    }
};

// Each ring's parent: among the rings of strictly larger absolute area whose boxes meet its own
// and that hold its test point, the smallest (the first of equals). With firstPoint the ring is
// tested at its first point, and at its nesting point where the first point lies on the other
// ring's boundary. Long rings are searched through their segment trees. With seekers only the
// rings it marks look for a parent (the others are known to lie in none).
void findParents(const TpolyXyValues& xy, std::vector<looprec>& loops, bool firstPoint,
                 const std::vector<bool>* seekers = nullptr) {
    const int n = count(xy);
    std::vector<bool> use(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) use[i] = !xy[i].empty();
    TringGrid grid(loops, use);
    std::vector<std::unique_ptr<TsegTree>> trees(static_cast<size_t>(n));
    std::vector<int> cand, segs;
    auto test = [&](double x, double y, int l) {
        const Txyvalues& ring = xy[l];
        if (ring.size() < 64) return crossingTest(x, y, ring, nullptr);
        auto& tree = trees[static_cast<size_t>(l)];
        if (!tree) tree = std::make_unique<TsegTree>(ring);
        const double eq = trig->equality;
        tree->query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, segs);
        return crossingTest(x, y, ring, &segs);
    };
    for (int i = 0; i < n; ++i) {
        xyrec p, alt;
        if (!use[i] || (seekers && !(*seekers)[static_cast<size_t>(i)]) || !nestingPoint(xy[i], alt)) continue;
        p = firstPoint ? xy[i][0] : alt;
        looprec& li = loops[i];
        grid.query(li, std::fabs(li.area), cand);
        for (const int l : cand) {
            if (l == i) continue;
            const looprec& ll = loops[l];
            if (!(std::fabs(li.area) < std::fabs(ll.area))) continue;
            if (!trig->BoxesIntersect(li.minx, li.miny, li.maxx, li.maxy, ll.minx, ll.miny, ll.maxx, ll.maxy))
                continue;
            // Candidates come in no set order: a ring of the same area as the parent found so far
            // replaces it only when it comes first in order.
            if (li.parent >= 0) {
                const double held = std::fabs(loops[li.parent].area), area = std::fabs(ll.area);
                if (!(held > area || (held == area && l < li.parent))) continue;
            }
            int where = test(p.x, p.y, l);
            if (where < 0 && firstPoint) where = test(alt.x, alt.y, l);
            // A ring that touches the other at its test point (a lake on the coast) is tested at
            // the middles of its segments until one is off the other's boundary.
            for (size_t k = 0; where < 0 && k + 1 < xy[i].size() && k < 64; ++k)
                where = test((xy[i][k].x + xy[i][k + 1].x) / 2, (xy[i][k].y + xy[i][k + 1].y) / 2, l);
            if (where == 1) li.parent = l;
        }
    }
}

looprec loopOf(TlineMan& lm, const Txyvalues& ring) {
    looprec l;
    lm.bounds(l.minx, l.miny, l.maxx, l.maxy, ring);
    l.area = lm.area(ring);
    return l;
}

} // namespace

void TlineMan::CheckClockwise(TpolyXyValues& xy) {
    for (int i = 0; i < count(xy); ++i) {
        const double a = area(xy[i]);
        if (i == 0 ? a < 0 : a > 0) util->reverse(xy[i]);
    }
}

void TlineMan::CheckClockwiseAndOrder(TpolyXyValues& xy) {
    if (xy.empty()) return;
    if (xy.size() == 1) {
        if (area(xy[0]) < 0) util->reverse(xy[0]);
        return;
    }
    Tdlist areas;
    for (const Txyvalues& ring : xy) areas.push_back(area(ring));
    int largest = 0;
    for (int i = 1; i < count(xy); ++i)
        if (std::fabs(areas[i]) > std::fabs(areas[largest])) largest = i;
    if (largest != 0) {
        util->swap(xy, 0, largest);
        std::swap(areas[0], areas[largest]);
    }
    for (int i = 0; i < count(xy); ++i)
        if (i == 0 ? areas[i] < 0 : areas[i] > 0) util->reverse(xy[i]);
}

void TlineMan::CheckPolygon(TpolyXyValues& xy) {
    if (xy.empty()) return;
    Tdlist areas;
    // A ring of fewer than 3 points encloses nothing, whatever its open chain measures.
    for (Txyvalues& ring : xy) {
        closeLoop(ring);
        areas.push_back(ring.size() < 3 ? 0.0 : area(ring));
    }
    for (int i = count(xy) - 1; i >= 0; --i)
        if (std::fabs(areas[i]) < Ttrig::defaultEquality) {
            xy.erase(xy.begin() + i);
            areas.erase(areas.begin() + i);
        }
    if (xy.empty()) return;
    if (xy.size() == 1) {
        if (areas[0] < 0) util->reverse(xy[0]);
        return;
    }
    const int n = count(xy);
    std::vector<looprec> loops;
    for (const Txyvalues& ring : xy) loops.push_back(loopOf(*this, ring));
    findParents(xy, loops, true);
    // Outer rings (even depth) by area, largest first; equal areas keep their order.
    std::vector<int> outer;
    for (int i = 0; i < n; ++i) {
        int depth = 0;
        for (int p = loops[i].parent; p >= 0; p = loops[p].parent) ++depth;
        looprec& l = loops[i];
        l.isIsland = depth % 2 == 1;
        if ((l.area < 0) != l.isIsland) {
            util->reverse(xy[i]);
            l.area = -l.area;
        }
        if (!l.isIsland) outer.push_back(i);
    }
    std::stable_sort(outer.begin(), outer.end(), [&](int a, int b) { return loops[a].area > loops[b].area; });
    std::vector<std::vector<int>> holes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (loops[i].isIsland && loops[i].parent >= 0)
            holes[static_cast<size_t>(loops[i].parent)].push_back(i);
    TpolyXyValues result;
    result.reserve(xy.size());
    for (const int o : outer) {
        result.push_back(std::move(xy[o]));
        for (const int h : holes[static_cast<size_t>(o)]) result.push_back(std::move(xy[h]));
    }
    xy = std::move(result);
}

namespace {

// ParentPolys; with seekers only the rings it marks look for a parent.
void nestRings(TlineMan& lm, TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands,
               const std::vector<bool>* seekers) {
    polys.clear();
    if (xy.empty()) return;
    lm.setproc("ParentPolys");
    try {
        lm.seterr("a0");
        for (Txyvalues& ring : xy) lm.closeLoop(ring);
        lm.seterr("a1");
        if (xy.size() == 1) {
            polys.push_back(xy);
            if (lm.area(polys[0][0]) < 0) util->reverse(polys[0][0]);
            lm.setproc("");
            return;
        }
        lm.seterr("a");
        const int n = count(xy);
        std::vector<looprec> loops;
        for (const Txyvalues& ring : xy) loops.push_back(loopOf(lm, ring));
        lm.seterr("b");
        findParents(xy, loops, false, seekers);
        lm.seterr("c");
        std::vector<std::vector<int>> children(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            if (loops[j].parent >= 0) {
                loops[loops[j].parent].hasChildren = true;
                children[static_cast<size_t>(loops[j].parent)].push_back(j);
            }
        lm.seterr("d");
        for (int j = 0; j < n; ++j) {
            // Rings at even depth (outer rings, islands in lakes) start polygons; without inner
            // islands a ring at odd depth is only a hole, never land of its own.
            int depth = 0;
            for (int p = loops[j].parent; p >= 0; p = loops[p].parent) ++depth;
            if (depth % 2 == 1 && !saveInnerIslands) continue;
            lm.seterr("e");
            TpolyXyValues poly = {xy[j]};
            if (loops[j].area < 0) util->reverse(poly[0]);
            for (const int k : children[static_cast<size_t>(j)]) {
                poly.push_back(xy[k]);
                if (loops[k].area > 0) util->reverse(poly.back());
            }
            polys.push_back(std::move(poly));
        }
    } catch (const std::exception&) {
        lm.log("ParentPolys error: " + lm.err());
    }
    lm.setproc("");
}

} // namespace

void TlineMan::ParentPolys(TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands) {
    nestRings(*this, xy, polys, saveInnerIslands, nullptr);
}

void TlineMan::ParentPolys(TpolyXyValues& xy, TpolyPolyXYvalues& polys) {
    ParentPolys(xy, polys, true);
}

void TlineMan::snapOrdinates(TpolyXyValues& xy, double snap) const {
    if (!(snap > 0)) return;
    const double steps = 1 / snap;
    // The scaled fraction is nudged away from zero first: a value already on the grid (1.15 with
    // snap 0.05 is 22.999... steps) stays where it is.
    auto cut = [&](double v) {
        const double f = fracOf(v) * steps;
        return std::trunc(v) + std::trunc(f + std::copysign(1e-9, f)) * snap;
    };
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) p = {cut(p.x), cut(p.y)};
}

// ---- manifolds ----

namespace {

xyrec firstMidpoint(const Txyvalues& chain) {
    return {(chain[0].x + chain[1].x) / 2, (chain[0].y + chain[1].y) / 2};
}

// The polygon that holds a chain running from border to border: the first one holding the midpoint
// of the chain's first segment, or, where that lies on a border, the first midpoint off the borders
// (chainSide); a chain on the borders all along goes by its first midpoint.
// The box of each polygon's outer ring lets the search pass over polygons that a point lies well
// away from: the crossing test answers 0 there (a point off the box by more than the equality is on
// no segment, and a vertical line beside the ring, or wholly below the point, crosses it an even
// number of times).
int polygonOfChain(TlineMan& lm, const Txyvalues& chain, const TpolyPolyXYvalues& polys,
                   const std::vector<xybox>& boxes) {
    int found = -1;
    const int side = chainSide(chain, [&](double x, double y) {
        const double m = trig->equality + 1e-12 * (std::fabs(x) + std::fabs(y));
        for (size_t k = 0; k < polys.size(); ++k) {
            if (k < boxes.size()) {
                const xybox& b = boxes[k];
                if (x < b.x1 - m || x > b.x2 + m || y < b.y1 - m || y > b.y2 + m) continue;
            }
            const int s = polygonSide(x, y, polys[k]);
            if (s < 0) return -1;
            if (s == 1) {
                found = static_cast<int>(k);
                return 1;
            }
        }
        return 0;
    });
    if (side >= 0) return found;
    const xyrec m = firstMidpoint(chain);
    for (size_t k = 0; k < polys.size(); ++k)
        if (lm.inPolygon(m.x, m.y, polys[k])) return static_cast<int>(k);
    return -1;
}

// A ring cut by chains that run from its border to its border, loop by loop as the plain cutting
// does it: each chain cuts the loop holding the midpoint of its first segment into the side that
// runs along the loop from the chain's first end to its last and back along the chain, and the
// side that runs along the chain and on round the loop. Here a loop is a list of parts (runs of
// the ring between two chain ends, and whole chains one way or the other), so a cut costs the
// parts of one loop rather than its points, and the points are written once at the end.
// It takes chains whose ends lie on the ring well away from each other, each on one segment or at
// one vertex (within a few times the equality, the two segments there long and nothing else of the
// ring near), and that repeat no point: there the loops written are point for point those of the
// plain cutting, and each chain's midpoint lies in the loop whose border holds its ends. An end at
// a vertex is placed as the plain cutting places it: on the loop's segment before the vertex, else
// on the one after it, or at the vertex itself, which the end then replaces.
// Anything else it declines, and the caller cuts the plain way.
class TringCutter {
  public:
    // A run of the ring (chain < 0) from position `from` (segment + fraction), len along it;
    // otherwise the whole chain, forwards or reversed.
    struct part {
        int chain = -1;
        bool reversed = false;
        double from = 0, len = 0;
    };

    TringCutter(TlineMan& manager, const Txyvalues& ring) : lm(manager), edge(ring), tree(ring) {}

    // The chains cut the ring; closed ones are set aside. False when the chains are not covered.
    bool run(const TpolyXyValues& chains, TpolyXyValues& closedChains) {
        const int n = count(edge);
        if (n < 4 || !(edge.front() == edge.back())) return false;
        for (int i = 0; i + 1 < n; ++i)
            if (edge[i] == edge[i + 1]) return false;
        cycle = n - 1;
        margin = 4 * trig->equality;
        lm.bounds(bx1, by1, bx2, by2, edge);
        loops = {{part{-1, false, 0, static_cast<double>(cycle)}}};
        arcs.clear();
        arcs.emplace(0.0, 0);
        loopOfToken = {0};
        tokenOfLoop = {0};
        for (int k = 0; k < count(chains); ++k) {
            const Txyvalues& chain = chains[static_cast<size_t>(k)];
            if (lm.closed(chain)) {
                closedChains.push_back(chain);
                continue;
            }
            if (chain.size() < 2) continue;
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                if (chain[i] == chain[i + 1]) return false;
            // Inside the ring by its first midpoint off the ring (chainSide); one along the ring all
            // the way is declined.
            const int side = chainSide(chain, [&](double x, double y) {
                if (!trig->inBox(x, y, bx1, by1, bx2, by2)) return 0;
                const double eq = trig->equality;
                tree.query(x - eq, -std::numeric_limits<double>::infinity(), x + eq, y + eq, cand);
                return crossingTest(x, y, edge, &cand);
            });
            if (side == 0) continue;
            if (side < 0) return false;
            endrec e1, e2;
            if (!locate(chain.front(), e1) || !locate(chain.back(), e2) || !cut(k, e1, e2)) return false;
        }
        return true;
    }

    [[nodiscard]] int loopCount() const { return static_cast<int>(loops.size()); }
    [[nodiscard]] bool cutAny() const { return anyCut; }

    // The points of loop l, closed.
    void write(int l, const TpolyXyValues& chains, Txyvalues& out) const {
        out.clear();
        if (!anyCut) {
            out = edge;
            return;
        }
        size_t size = 1;
        for (const part& p : loops[static_cast<size_t>(l)])
            size += p.chain >= 0 ? chains[static_cast<size_t>(p.chain)].size() : static_cast<size_t>(p.len) + 2;
        out.reserve(size);
        for (const part& p : loops[static_cast<size_t>(l)]) {
            if (p.chain >= 0) {
                const Txyvalues& c = chains[static_cast<size_t>(p.chain)];
                const int m = count(c);
                if (p.reversed)
                    for (int i = m - 1; i > 0; --i) out.push_back(c[i]);
                else
                    out.insert(out.end(), c.begin(), c.end() - 1);
                continue;
            }
            out.push_back(ends.at(p.from));
            const int first = static_cast<int>(std::floor(p.from)) + 1;
            for (int t = first; t - p.from < p.len; ++t) out.push_back(edge[static_cast<size_t>(t % cycle)]);
        }
        if (!out.empty()) out.push_back(out.front());
    }

    // For each loop, whether an odd number of chains lies between it and the first loop: the two
    // sides of a chain are the loops that hold it forwards and reversed.
    [[nodiscard]] std::vector<char> parities(int chainCount) const {
        const int n = static_cast<int>(loops.size());
        std::vector<std::array<int, 2>> sides(static_cast<size_t>(chainCount), {-1, -1});
        for (int l = 0; l < n; ++l)
            for (const part& p : loops[static_cast<size_t>(l)])
                if (p.chain >= 0) sides[static_cast<size_t>(p.chain)][p.reversed ? 1 : 0] = l;
        // Each loop's neighbours across the chains, in the order of the cuts, in one flat list.
        std::vector<int> start(static_cast<size_t>(n) + 1, 0);
        for (const int k : cutters) {
            const std::array<int, 2>& s = sides[static_cast<size_t>(k)];
            if (s[0] < 0 || s[1] < 0) continue;
            ++start[static_cast<size_t>(s[0]) + 1];
            ++start[static_cast<size_t>(s[1]) + 1];
        }
        for (int l = 0; l < n; ++l) start[static_cast<size_t>(l) + 1] += start[static_cast<size_t>(l)];
        std::vector<int> next(static_cast<size_t>(start.back())), fill(start.begin(), start.end() - 1);
        for (const int k : cutters) {
            const std::array<int, 2>& s = sides[static_cast<size_t>(k)];
            if (s[0] < 0 || s[1] < 0) continue;
            next[static_cast<size_t>(fill[static_cast<size_t>(s[0])]++)] = s[1];
            next[static_cast<size_t>(fill[static_cast<size_t>(s[1])]++)] = s[0];
        }
        std::vector<char> parity(static_cast<size_t>(n), 0), seen(static_cast<size_t>(n), 0);
        std::vector<int> todo = {0};
        seen[0] = 1;
        while (!todo.empty()) {
            const int l = todo.back();
            todo.pop_back();
            for (int e = start[static_cast<size_t>(l)]; e < start[static_cast<size_t>(l) + 1]; ++e) {
                const int o = next[static_cast<size_t>(e)];
                if (!seen[static_cast<size_t>(o)]) {
                    seen[static_cast<size_t>(o)] = 1;
                    parity[static_cast<size_t>(o)] = static_cast<char>(!parity[static_cast<size_t>(l)]);
                    todo.push_back(o);
                }
            }
        }
        return parity;
    }

  private:
    TlineMan& lm;
    const Txyvalues& edge;
    TsegTree tree;
    std::vector<int> cand;
    int cycle = 0;
    double margin = 0;
    double bx1 = 0, by1 = 0, bx2 = -1, by2 = 0;
    std::vector<std::vector<part>> loops;
    // The maps' nodes come from one arena (a few per cut, freed together with the cutter): the
    // first ones from a block inside the cutter itself.
    std::array<std::byte, 6144> firstNodes;
    std::pmr::monotonic_buffer_resource nodes{firstNodes.data(), firstNodes.size()};
    // The start of every run of the ring with its loop's token: a cut gives the larger side the
    // token it had, so only the smaller side's runs are written anew.
    std::pmr::map<double, int> arcs{&nodes};
    std::vector<int> loopOfToken, tokenOfLoop;
    std::pmr::map<double, xyrec> ends{&nodes}; // chain ends by position along the ring
    std::pmr::map<int, xyrec> atVertex{&nodes}; // the ends at vertices, by vertex
    std::vector<int> cutters;     // the chains that cut, in order
    std::vector<part> spare;      // room for the next cut's side that stays
    static constexpr size_t spareRoom = 256;
    bool anyCut = false;

    [[nodiscard]] double along(double from, double to) const {
        const double d = to - from;
        return d < 0 ? d + cycle : d;
    }

    // A chain's end: on the ring at position s, or within the margin of ring vertex `vertex`, its
    // position then found at the cut.
    struct endrec {
        xyrec p;
        int vertex = -1;
        double s = 0;
    };

    // Where p lies on the ring: within the margin of one segment only, well away from every vertex;
    // or within the margin of one vertex, whose two segments are long and nothing else of the ring
    // comes near it.
    bool locate(const xyrec& p, endrec& e) {
        e = {p, -1, 0};
        tree.query(p.x - margin, p.y - margin, p.x + margin, p.y + margin, cand);
        int found = -1, nearVertex = -1;
        double at = 0;
        for (const int j : cand) {
            const xyrec& a = edge[static_cast<size_t>(j)];
            const xyrec& b = edge[static_cast<size_t>(j) + 1];
            // A vertex more than twice the margin away along x or y is not near (no distance
            // measured: the distance is at least that difference).
            auto near = [&](const xyrec& v) {
                if (std::fabs(p.x - v.x) > 2 * margin || std::fabs(p.y - v.y) > 2 * margin) return false;
                return trig->getdistance(p.x, p.y, v.x, v.y) <= margin;
            };
            const bool nearA = near(a);
            const bool nearB = near(b);
            if (nearA || nearB) {
                if (nearA && nearB) return false;
                const int v = nearA ? j : (j + 1 == cycle ? 0 : j + 1);
                if (nearVertex >= 0 && nearVertex != v) return false;
                nearVertex = v;
                continue;
            }
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
            if (!(u > 0 && u < 1)) continue;
            if (trig->getdistance(p.x, p.y, a.x + dx * u, a.y + dy * u) > margin) continue;
            if (found >= 0 && nearVertex < 0) return false;
            found = j;
            at = u;
        }
        if (nearVertex >= 0) {
            // Where the snap meets a vertex, the shared manager's corner snapping would decide.
            const xyrec& w = edge[static_cast<size_t>(nearVertex)];
            if (lm.snaptocorners || p == w) return false;
            const int before = nearVertex == 0 ? cycle - 1 : nearVertex - 1;
            const xyrec& a = edge[static_cast<size_t>(before)];
            const xyrec& b = edge[static_cast<size_t>(nearVertex) + 1];
            if (trig->getdistance(a.x, a.y, w.x, w.y) <= 8 * margin || trig->getdistance(w.x, w.y, b.x, b.y) <= 8 * margin)
                return false;
            const double reach = 4 * margin;
            tree.query(w.x - reach, w.y - reach, w.x + reach, w.y + reach, cand);
            for (const int j : cand) {
                if (j == before || j == nearVertex) continue;
                const xyrec& c = edge[static_cast<size_t>(j)];
                const xyrec& d = edge[static_cast<size_t>(j) + 1];
                if (trig->DistanceTo(w.x, w.y, c.x, c.y, d.x, d.y) <= reach) return false;
            }
            e.vertex = nearVertex;
            return true;
        }
        if (found < 0) return false;
        e.s = found + at;
        if (!(e.s > found && e.s < found + 1)) return false;
        return trig->getdistance(p.x, p.y, edge[found].x + (edge[found + 1].x - edge[found].x) * at,
                                 edge[found].y + (edge[found + 1].y - edge[found].y) * at) <= trig->equality;
    }

    // The ends next before and after position s along the ring (cyclically); false without ends.
    bool endsAround(double s, std::pmr::map<double, xyrec>::const_iterator& prev,
                    std::pmr::map<double, xyrec>::const_iterator& next) const {
        if (ends.empty()) return false;
        next = ends.upper_bound(s);
        if (next == ends.end()) next = ends.begin();
        prev = ends.lower_bound(s);
        if (prev == ends.begin()) prev = ends.end();
        --prev;
        return true;
    }

    // The position the plain cutting gives an end at vertex V of the loop that holds it. The loop's
    // points round V are P, V, Q: P the run's first point (an end) where the run starts less than a
    // segment before V, else the ring vertex before V; Q likewise after V. The end is looked for
    // on PV, then on VQ (the first segment of the loop within the snap). At V itself (the fraction
    // 1 on PV or 0 on VQ), or where the point that turns the loop to start at the end is V (first:
    // the end is the chain's first), the end replaces V: its position is V, and V is left out on
    // both sides. Otherwise V stays on the side it lies on: the position is the end's own on the
    // ring segment, just before or after V.
    bool vertexPosition(const endrec& e, bool first, double& s) const {
        const int V = e.vertex;
        const xyrec& w = edge[static_cast<size_t>(V)];
        const int before = V == 0 ? cycle - 1 : V - 1;
        xyrec P = edge[static_cast<size_t>(before)], Q = edge[static_cast<size_t>(V) + 1];
        double low = V - 1.0, high = V + 1.0; // the open range the position may take
        std::pmr::map<double, xyrec>::const_iterator prev, next;
        if (endsAround(V, prev, next)) {
            const double dp = along(prev->first, V), dn = along(V, next->first);
            if (!(dp > 0 && dn > 0)) return false;
            if (dp <= 1) {
                P = prev->second;
                low = V - dp;
            }
            if (dn <= 1) {
                Q = next->second;
                high = V + dn;
            }
        } else if (V == 0) {
            // The uncut ring starts at vertex 0: the plain search meets VQ before PV.
            return false;
        }
        const double snap = trig->equality;
        const xyrec p = e.p;
        double u = 0;
        int side = 0; // -1 before V, 0 at V, 1 after V
        if (lm.PointOnLine(p.x, p.y, P.x, P.y, w.x, w.y, snap, u)) {
            if (!(u > 0)) return false;
            side = u == 1 || (first && pointAt(P, w, u) == w) ? 0 : -1;
        } else if (lm.PointOnLine(p.x, p.y, w.x, w.y, Q.x, Q.y, snap, u)) {
            if (!(u < 1)) return false;
            side = u == 0 || (first && pointAt(w, Q, u) == w) ? 0 : 1;
        } else {
            // Not on the loop within the snap: the plain cutting leaves the chain out.
            return false;
        }
        if (side == 0) {
            s = V;
            return true;
        }
        // The end's own position on the ring segment, kept strictly between V and the ends round it.
        const xyrec& a = side < 0 ? edge[static_cast<size_t>(before)] : w;
        const xyrec& b = side < 0 ? w : edge[static_cast<size_t>(V) + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double f = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        double at = side < 0 ? (before + f) : V + f;
        if (side < 0) {
            if (!(at < (V == 0 ? cycle : V))) at = std::nextafter(static_cast<double>(V == 0 ? cycle : V), 0.0);
            if (!(at > (V == 0 ? cycle + low : low))) return false;
        } else {
            if (!(at > V)) at = std::nextafter(static_cast<double>(V), static_cast<double>(cycle));
            if (!(at < high)) return false;
        }
        s = at;
        return true;
    }

    // A new chain end at position s, well apart from the ends already known; an end at a vertex
    // keeps every other end three margins from that vertex.
    bool addEnd(double s, const endrec& e) {
        const xyrec& p = e.p;
        auto [it, added] = ends.emplace(s, p);
        if (!added) return false;
        // Farther than the margin; more than twice it along x or y is (the distance is at least
        // that difference), without measuring.
        auto apart = [&](std::pmr::map<double, xyrec>::iterator o) {
            const xyrec& q = o->second;
            if (std::fabs(p.x - q.x) > 2 * margin || std::fabs(p.y - q.y) > 2 * margin) return true;
            return trig->getdistance(p.x, p.y, q.x, q.y) > margin;
        };
        if (it != ends.begin() && !apart(std::prev(it))) return false;
        if (std::next(it) != ends.end() && !apart(std::next(it))) return false;
        auto clear = [&](int V, const xyrec& q) {
            const xyrec& w = edge[static_cast<size_t>(V)];
            if (std::fabs(q.x - w.x) > 6 * margin || std::fabs(q.y - w.y) > 6 * margin) return true;
            return trig->getdistance(q.x, q.y, w.x, w.y) > 3 * margin;
        };
        // Ends near a vertex lie on the segments at it: within one position of it.
        if (e.vertex >= 0) {
            const int V = e.vertex;
            if (atVertex.count(V)) return false;
            for (const auto& [pos, q] : ends)
                if (pos != s && (along(pos, V) <= 1 || along(V, pos) <= 1) && !clear(V, q)) return false;
            atVertex[V] = p;
        } else {
            const int k = static_cast<int>(std::floor(s));
            for (const int V : {k, k + 1 == cycle ? 0 : k + 1}) {
                const auto v = atVertex.find(V);
                if (v != atVertex.end() && !clear(V, p)) return false;
            }
        }
        return true;
    }

    // The loop whose border holds position s.
    int loopAt(double s) const {
        auto it = arcs.upper_bound(s);
        if (it == arcs.begin()) it = arcs.end();
        return loopOfToken[static_cast<size_t>(std::prev(it)->second)];
    }

    // The run of parts that holds position s strictly inside, or -1.
    int runAt(const std::vector<part>& parts, double s) const {
        for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
            const part& p = parts[static_cast<size_t>(i)];
            if (p.chain >= 0) continue;
            const double d = along(p.from, s);
            if (d > 0 && d < p.len) return i;
        }
        return -1;
    }

    bool cut(int k, endrec e1, endrec e2) {
        const int l = loopAt(e1.vertex >= 0 ? e1.vertex : e1.s);
        if (loopAt(e2.vertex >= 0 ? e2.vertex : e2.s) != l) return false;
        std::vector<part>& loop = loops[static_cast<size_t>(l)];
        // The first end is placed on the loop as it stands, the second on the loop turned to start
        // at the first.
        if (e1.vertex >= 0 && !vertexPosition(e1, true, e1.s)) return false;
        if (!addEnd(e1.s, e1)) return false;
        if (e2.vertex >= 0 && !vertexPosition(e2, false, e2.s)) return false;
        if (!addEnd(e2.s, e2)) return false;
        const double s1 = e1.s, s2 = e2.s;
        if (loopAt(s1) != l || loopAt(s2) != l) return false;
        // The loop turned to start at the first end, read in place: turned part t is part
        // (i + t) mod L of the loop for 0 < t < L, its first and last parts the run that holds
        // the first end, split there.
        const int L = static_cast<int>(loop.size());
        int i = 0;
        part head{-1, false, s1, static_cast<double>(cycle)}, tail;
        if (anyCut) {
            i = runAt(loop, s1);
            if (i < 0) return false;
            const part run = loop[static_cast<size_t>(i)];
            const double d = along(run.from, s1);
            head = {-1, false, s1, run.len - d};
            tail = {-1, false, run.from, d};
        }
        const int nt = anyCut ? L + 1 : 1;
        auto turned = [&](int t) -> const part& {
            if (t == 0) return head;
            if (t == L) return tail;
            const int at = i + t; // below 2L: wrapped without a division
            return loop[static_cast<size_t>(at < L ? at : at - L)];
        };
        // Turned parts t0..t1 - 1 appended: the loop's own parts in at most two copied stretches.
        auto append = [&](std::vector<part>& out, int t0, int t1) {
            if (t0 >= t1) return;
            if (t0 == 0) {
                out.push_back(head);
                ++t0;
            }
            const int mid = std::min(t1, L);
            if (t0 < mid) {
                const int a0 = i + t0, a1 = i + mid; // loop positions, wrapped past L
                auto at = [&](int k) { return loop.begin() + (k < L ? k : k - L); };
                if (a1 <= L || a0 >= L) {
                    out.insert(out.end(), at(a0), a1 <= L ? loop.begin() + a1 : at(a1));
                } else {
                    out.insert(out.end(), loop.begin() + a0, loop.end());
                    out.insert(out.end(), loop.begin(), at(a1));
                }
            }
            if (t1 > L && t0 <= L) out.push_back(tail);
        };
        int j = -1;
        for (int t = 0; t < nt && j < 0; ++t) {
            const part& p = turned(t);
            if (p.chain >= 0) continue;
            const double d = along(p.from, s2);
            if (d > 0 && d < p.len) j = t;
        }
        if (j < 0) return false;
        const part run = turned(j);
        const double d = along(run.from, s2);
        // The side that stays in the loop is built in the spare list, which then takes the
        // loop's old room for the next cut, where that is small (a large room kept aside would
        // leave every new large side to fresh memory).
        std::vector<part>& a = spare;
        std::vector<part> b;
        a.clear();
        a.reserve(static_cast<size_t>(j) + 2);
        append(a, 0, j);
        a.push_back({-1, false, run.from, d});
        a.push_back({k, true, 0, 0});
        b.reserve(static_cast<size_t>(nt - j) + 1);
        b.push_back({k, false, 0, 0});
        b.push_back({-1, false, s2, run.len - d});
        append(b, j + 1, nt);
        const int nb = static_cast<int>(loops.size());
        if (!anyCut) arcs.clear();
        const int old = tokenOfLoop[static_cast<size_t>(l)], added = static_cast<int>(loopOfToken.size());
        const bool bLarger = b.size() > a.size();
        const int ta = bLarger ? added : old, tb = bLarger ? old : added;
        loopOfToken.push_back(0);
        loopOfToken[static_cast<size_t>(ta)] = l;
        loopOfToken[static_cast<size_t>(tb)] = nb;
        tokenOfLoop[static_cast<size_t>(l)] = ta;
        tokenOfLoop.push_back(tb);
        if (bLarger) {
            for (const part& p : a)
                if (p.chain < 0) arcs[p.from] = ta;
            arcs[s2] = tb;
        } else {
            for (const part& p : b)
                if (p.chain < 0) arcs[p.from] = tb;
            arcs[s1] = ta;
        }
        loop.swap(spare);
        if (spare.capacity() > spareRoom) std::vector<part>().swap(spare);
        loops.push_back(std::move(b));
        cutters.push_back(k);
        anyCut = true;
        return true;
    }
};

} // namespace

namespace r_Geom_internal {

bool manifoldOfRing(TlineMan& lm, const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                    std::vector<char>* parity, const TpolygonSide* side, bool* chosen) {
    results.clear();
    if (parity) parity->clear();
    if (chosen) *chosen = false;
    try {
        TringCutter cutter(lm, edge);
        TpolyXyValues closedChains;
        if (!cutter.run(chains, closedChains)) return false;
        // As the plain cutting leaves the shared list helper.
        if (cutter.cutAny()) util->allowduplicates = false;
        const int faces = cutter.loopCount();
        if (side && closedChains.empty()) {
            // Loops are written in order until side tells one (those before it are held), then only
            // those of its parity (or of the other, where it lies outside). Each loop written is
            // turned as below; the last loop is measured even when left out, so that the manager
            // keeps the same last area as when every loop is made.
            const std::vector<char> sides = cutter.parities(count(chains));
            std::vector<int> held;
            int root = -1;
            char wanted = 0;
            for (int l = 0; l < faces; ++l) {
                if (root >= 0 && sides[static_cast<size_t>(l)] != wanted) {
                    if (l == faces - 1) {
                        Txyvalues last;
                        cutter.write(l, chains, last);
                        lm.area(last);
                    }
                    continue;
                }
                TpolyXyValues& poly = results.emplace_back();
                Txyvalues& ring = poly.emplace_back();
                cutter.write(l, chains, ring);
                if (lm.area(ring) < 0) util->reverse(ring);
                held.push_back(l);
                if (root >= 0) continue;
                const int s = (*side)(poly);
                if (s < 0) continue;
                root = l;
                wanted = static_cast<char>(s == 1 ? sides[static_cast<size_t>(l)] : !sides[static_cast<size_t>(l)]);
                size_t w = 0;
                for (size_t k = 0; k < results.size(); ++k)
                    if (sides[static_cast<size_t>(held[k])] == wanted) {
                        if (w != k) results[w] = std::move(results[k]);
                        ++w;
                    }
                results.resize(w);
            }
            if (root < 0) results.clear();
            if (chosen) *chosen = true;
            return true;
        }
        TpolyXyValues loops(static_cast<size_t>(faces));
        for (int l = 0; l < faces; ++l) cutter.write(l, chains, loops[static_cast<size_t>(l)]);
        if (parity) *parity = cutter.parities(count(chains));
        if (closedChains.empty()) {
            // The loops tile the ring: none lies in another, so each is a polygon of its own.
            results.reserve(loops.size());
            for (Txyvalues& loop : loops) {
                // Moved in (a braced list would copy the points).
                results.emplace_back().push_back(std::move(loop));
                if (lm.area(results.back()[0]) < 0) util->reverse(results.back()[0]);
            }
            return true;
        }
        // Only the closed chains can lie in another ring; each ring still gives one polygon.
        loops.insert(loops.end(), closedChains.begin(), closedChains.end());
        std::vector<bool> seekers(loops.size(), true);
        std::fill(seekers.begin(), seekers.begin() + faces, false);
        nestRings(lm, loops, results, true, &seekers);
        if (parity) {
            if (results.size() == loops.size())
                parity->resize(loops.size(), 2);
            else
                parity->clear();
        }
        return true;
    } catch (const std::exception&) {
        results.clear();
        if (parity) parity->clear();
        return false;
    }
}

} // namespace r_Geom_internal

void TlineMan::MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
    if (!chains.empty()) {
        setproc("MakeManifold");
        const bool done = manifoldOfRing(*this, edge, chains, results, nullptr);
        setproc("");
        if (done) {
            seterr("d");
            return;
        }
    }
    MakeManifoldByCuts(edge, chains, results);
}

void TlineMan::MakeManifoldByCuts(const Txyvalues& edge, const TpolyXyValues& chains,
                                  TpolyPolyXYvalues& results) {
    results.clear();
    setproc("MakeManifold");
    seterr("a1");
    TpolyXyValues loops = {edge};
    if (chains.empty()) {
        setproc("");
        return;
    }
    try {
        seterr("a2");
        TCutLoop cutter;
        TpolyXyValues closedChains;
        // Each loop's box: a point outside it is outside the loop, so only loops whose boxes
        // hold the point are tested (the same loop is found as by testing them all).
        std::vector<xybox> boxes;
        auto boxOf = [this](const Txyvalues& ring) {
            xybox b{0, 0, -1, 0};
            bounds(b.x1, b.y1, b.x2, b.y2, ring);
            return b;
        };
        boxes.push_back(boxOf(edge));
        seterr("a");
        for (const Txyvalues& chain : chains) {
            if (closed(chain)) {
                closedChains.push_back(chain);
                continue;
            }
            if (chain.size() < 2) continue;
            // The loop holding the chain's first midpoint off the loops' borders (chainSide), or,
            // for a chain along them all the way, its first midpoint.
            size_t l = loops.size();
            auto holding = [&](double x, double y, bool onCounts) {
                for (size_t k = 0; k < loops.size(); ++k) {
                    const xybox& b = boxes[k];
                    if (!trig->inBox(x, y, b.x1, b.y1, b.x2, b.y2)) continue;
                    const int s = crossingTest(x, y, loops[k], nullptr);
                    if (s < 0 && onCounts) return -1;
                    if (s == 1) {
                        l = k;
                        return 1;
                    }
                }
                return 0;
            };
            if (chainSide(chain, [&](double x, double y) { return holding(x, y, true); }) < 0) {
                const xyrec m = firstMidpoint(chain);
                holding(m.x, m.y, false);
            }
            if (l < loops.size() && cutter.cut(loops[l], chain)) {
                loops[l] = cutter.a;
                boxes[l] = boxOf(loops[l]);
                loops.push_back(cutter.b);
                boxes.push_back(boxOf(loops.back()));
            }
        }
        seterr("b");
        loops.insert(loops.end(), closedChains.begin(), closedChains.end());
        seterr("c");
        ParentPolys(loops, results, true);
        seterr("d");
    } catch (const std::exception&) {
    }
    setproc("");
}

void TlineMan::MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    Txyvalues edge;
    for (const xyrec& p : {xyrec{x1, y1}, xyrec{x1, y2}, xyrec{x2, y2}, xyrec{x2, y1}, xyrec{x1, y1}})
        if (edge.empty() || !(edge.back() == p)) edge.push_back(p);
    MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(double centrex, double centreY, double xRadius, double yRadius, int ellipseSteps,
                            const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
    Txyvalues edge;
    const int steps = std::max(ellipseSteps, 1);
    for (int k = 0; k <= steps; ++k) {
        const double t = 2 * pi * k / steps;
        edge.push_back({centrex + xRadius * std::sin(t), centreY + yRadius * std::cos(t)});
    }
    MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    MakeManifold(poly, chains, results, false);
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results,
                            bool keepOuterRings) {
    setproc("MakeManifold (polys)");
    results = {poly};
    if (chains.empty()) {
        setproc("");
        return;
    }
    try {
        // Whole outer rings first, before any chain inside them cuts the polygon round them: each
        // becomes a hole of the polygon holding it and a piece of its own that takes that
        // polygon's holes lying inside it.
        std::vector<bool> done(chains.size(), false);
        for (size_t c = 0; keepOuterRings && c < chains.size(); ++c) {
            const Txyvalues& chain = chains[c];
            if (!closed(chain) || !(area(chain) > 0)) continue;
            done[c] = true;
            const int k = inPolygon(chain[0].x, chain[0].y, results);
            if (k < 0) continue;
            TpolyXyValues& p = results[static_cast<size_t>(k)];
            TpolyXyValues piece = {chain};
            for (size_t h = p.size(); h-- > 1;)
                if (!p[h].empty() && inLoop(p[h][0].x, p[h][0].y, chain)) {
                    piece.insert(piece.begin() + 1, std::move(p[h]));
                    p.erase(p.begin() + static_cast<std::ptrdiff_t>(h));
                }
            p.push_back(chain);
            util->reverse(p.back());
            results.push_back(std::move(piece));
        }
        std::vector<xybox> boxes;
        auto boxOf = [this](const TpolyXyValues& p) {
            constexpr double nan = std::numeric_limits<double>::quiet_NaN();
            xybox b{nan, nan, nan, nan};
            if (!p.empty() && !p[0].empty()) bounds(b.x1, b.y1, b.x2, b.y2, p[0]);
            return b;
        };
        for (const TpolyXyValues& p : results) boxes.push_back(boxOf(p));
        TCutPoly cutter;
        for (size_t c = 0; c < chains.size(); ++c) {
            const Txyvalues& chain = chains[c];
            if (done[c]) continue;
            seterr("a");
            if (closed(chain)) {
                seterr("b");
                for (TpolyXyValues& p : results)
                    if (inPolygon(chain[0].x, chain[0].y, p)) {
                        p.push_back(chain);
                        // Held as a hole, in the holes' orientation.
                        if (area(p.back()) > 0) util->reverse(p.back());
                        break;
                    }
                continue;
            }
            seterr("c");
            if (chain.size() < 2) continue;
            const int k = polygonOfChain(*this, chain, results, boxes);
            if (k >= 0 && cutter.cut(results[static_cast<size_t>(k)], chain)) {
                // A piece lies within the box of the polygon cut and the chain: the larger pieces
                // take that box, the smaller their own.
                const xybox whole = boxes[static_cast<size_t>(k)], along = boxOf({chain});
                const size_t size = results[static_cast<size_t>(k)].empty() ? 0 : results[static_cast<size_t>(k)][0].size();
                results.erase(results.begin() + k);
                boxes.erase(boxes.begin() + k);
                results.insert(results.end(), cutter.results.begin(), cutter.results.end());
                for (const TpolyXyValues& p : cutter.results) {
                    if (!p.empty() && 4 * p[0].size() < size) {
                        boxes.push_back(boxOf(p));
                        continue;
                    }
                    xybox b = {std::min(whole.x1, along.x1), std::min(whole.y1, along.y1), std::max(whole.x2, along.x2),
                               std::max(whole.y2, along.y2)};
                    for (const double v : {whole.x1, whole.y1, whole.x2, whole.y2, along.x1, along.y1, along.x2, along.y2})
                        if (std::isnan(v)) b = boxOf({});
                    boxes.push_back(b);
                }
            }
        }
    } catch (const std::exception&) {
    }
    setproc("");
}
