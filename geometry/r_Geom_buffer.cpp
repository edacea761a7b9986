// Buffers: offset chains, round-ended outlines, rings and circles (TbufferLite).
#include "r_Geom.h"
#include "r_Geom_internal.h"
#include "r_geomBase.h" // in2pi and inpi, called straight where a ring is loaded

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KX_BUFFER_SSE2 1
#define KX_BUFFER_AVX2 1
#endif

using namespace r_Geom_internal;

// ==== buffers ====

namespace {

constexpr double arcStep = pi / 12;

// One overload set with the shared counts of chains.
using r_Geom_internal::count;

int count(const Tlinkarray& q) {
    return static_cast<int>(q.size());
}

// std::max(a, b) and std::min(a, b) (a < b ? b : a and b < a ? b : a, NaN and signed zero alike)
// without a branch: the tree searches' tests go either way at random.
#ifdef KX_BUFFER_SSE2
double maxOf(double a, double b) {
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(b), _mm_set_sd(a)));
}
double minOf(double a, double b) {
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(b), _mm_set_sd(a)));
}
#else
double maxOf(double a, double b) {
    return std::max(a, b);
}
double minOf(double a, double b) {
    return std::min(a, b);
}
#endif

// Steps of an arc: its sweep in 15 degree steps rounded to nearest (halves to even), at least 2.
int arcSteps(double sweep) {
    const double n = std::nearbyint(std::fabs(sweep) / arcStep);
    if (!(n >= 2)) return 2;
    return static_cast<int>(std::min(n, 1e6));
}

// Pairs of boxes that meet (edges count), their numbers at least minGap apart, through a binary
// tree over runs of consecutive boxes (leaves of 8). The boxes are those of a run of links, each
// beside the next, so a run's box is about as small as its stretch of outline, and two runs are
// looked into only where their boxes meet: the work follows the pairs near each other, however
// the outline lies over its box. Each pair is reported once, the lower number first.
class TboxPairs {
  public:
    template <class Visit> void run(const std::vector<xybox>& boxes, int minGap, Visit visit) {
        b = &boxes;
        gap = minGap;
        nodes.clear();
        const int n = static_cast<int>(boxes.size());
        if (n < 2) return;
        int width = (n + leafSize - 1) / leafSize;
        std::vector<int> level;
        level.reserve(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i) {
            node l;
            l.first = i * leafSize;
            l.last = std::min(l.first + leafSize, n);
            l.box = boxes[static_cast<size_t>(l.first)];
            for (int k = l.first + 1; k < l.last; ++k) widen(l.box, boxes[static_cast<size_t>(k)]);
            level.push_back(static_cast<int>(nodes.size()));
            nodes.push_back(l);
        }
        while (level.size() > 1) {
            std::vector<int> up;
            up.reserve((level.size() + 1) / 2);
            for (size_t i = 0; i < level.size(); i += 2) {
                if (i + 1 == level.size()) {
                    up.push_back(level[i]);
                    continue;
                }
                const node& l = nodes[static_cast<size_t>(level[i])];
                const node& r = nodes[static_cast<size_t>(level[i + 1])];
                node u;
                u.first = l.first;
                u.last = r.last;
                u.box = l.box;
                widen(u.box, r.box);
                u.left = level[i];
                u.right = level[i + 1];
                up.push_back(static_cast<int>(nodes.size()));
                nodes.push_back(u);
            }
            level.swap(up);
        }
        self(level[0], visit);
    }

  private:
    struct node {
        int first = 0, last = 0; // the run's boxes: first..last - 1
        xybox box;
        int left = -1, right = -1;
    };
    static constexpr int leafSize = 8;
    const std::vector<xybox>* b = nullptr;
    int gap = 0;
    std::vector<node> nodes;

    static void widen(xybox& a, const xybox& c) {
        a.x1 = std::min(a.x1, c.x1);
        a.y1 = std::min(a.y1, c.y1);
        a.x2 = std::max(a.x2, c.x2);
        a.y2 = std::max(a.y2, c.y2);
    }
    // Kept unless the boxes lie apart for certain (a NaN keeps the pair).
    static bool meet(const xybox& p, const xybox& r) {
        return !(p.x1 > r.x2 || r.x1 > p.x2 || p.y1 > r.y2 || r.y1 > p.y2);
    }

    template <class Visit> void self(int a, Visit& visit) {
        const node& n = nodes[static_cast<size_t>(a)];
        if (n.last - 1 - n.first < gap) return;
        if (n.left < 0) {
            const std::vector<xybox>& boxes = *b;
            for (int i = n.first; i < n.last; ++i)
                for (int j = i + gap; j < n.last; ++j)
                    if (meet(boxes[static_cast<size_t>(i)], boxes[static_cast<size_t>(j)])) visit(i, j);
            return;
        }
        self(n.left, visit);
        self(n.right, visit);
        across(n.left, n.right, visit);
    }

    // The pairs of a box of run a with a box of the later run c.
    template <class Visit> void across(int a, int c, Visit& visit) {
        const node& p = nodes[static_cast<size_t>(a)];
        const node& r = nodes[static_cast<size_t>(c)];
        if (r.last - 1 - p.first < gap || !meet(p.box, r.box)) return;
        if (p.left < 0 && r.left < 0) {
            const std::vector<xybox>& boxes = *b;
            for (int i = p.first; i < p.last; ++i) {
                const xybox& q = boxes[static_cast<size_t>(i)];
                if (!meet(q, r.box)) continue;
                for (int j = std::max(r.first, i + gap); j < r.last; ++j)
                    if (meet(q, boxes[static_cast<size_t>(j)])) visit(i, j);
            }
            return;
        }
        if (r.left < 0 || (p.left >= 0 && p.last - p.first >= r.last - r.first)) {
            across(p.left, c, visit);
            across(p.right, c, visit);
        } else {
            across(a, r.left, visit);
            across(a, r.right, visit);
        }
    }
};

// A chain's runs of consecutive segments in a binary tree (leaves of 8 segments), each run with
// its box and its strip: the chord from its first point to its last and how far at most the run
// strays from it. A finely drawn outline stays within a hair of its chords, so a run whose strip
// lies farther from a point than d is known to lie farther as a whole, where its box, which
// grows with the run's length, still comes nearer. The nodes lie level by level in one array.
class TstripTree {
  public:
    explicit TstripTree(const Txyvalues& chain) {
        nseg = count(chain) - 1;
        if (nseg <= 0) return;
        int width = (nseg + leafSize - 1) / leafSize;
        nodes.reserve(static_cast<size_t>(2 * width + 64));
        levelStart.push_back(0);
        for (int i = 0; i < width; ++i) {
            const int first = i * leafSize, last = std::min(first + leafSize, nseg);
            node l = make(chain, first, last);
            // The farthest square, then its root: the same as the farthest root.
            double far2 = 0;
            for (int k = first; k <= last; ++k) {
                widen(l, chain[k]);
                far2 = std::max(far2, chordDistance2(l, chain[k]));
            }
            l.stray = std::sqrt(far2);
            nodes.push_back(l);
        }
        while (width > 1) {
            const int below = levelStart.back();
            levelStart.push_back(static_cast<int>(nodes.size()));
            const int up = (width + 1) / 2;
            for (int i = 0; i < up; ++i) {
                const node a = nodes[static_cast<size_t>(below + 2 * i)];
                if (2 * i + 1 >= width) {
                    nodes.push_back(a);
                    continue;
                }
                const node b = nodes[static_cast<size_t>(below + 2 * i + 1)];
                node n = make(chain, a.first, b.last);
                n.x1 = std::min(a.x1, b.x1);
                n.y1 = std::min(a.y1, b.y1);
                n.x2 = std::max(a.x2, b.x2);
                n.y2 = std::max(a.y2, b.y2);
                // Each child's run lies within its stray of its chord, and its chord within the
                // farther of its ends' distances of the new chord.
                auto reach = [&](const node& c) {
                    return c.stray + std::sqrt(std::max(chordDistance2(n, chain[c.first]), chordDistance2(n, chain[c.last])));
                };
                n.stray = std::max(reach(a), reach(b));
                nodes.push_back(n);
            }
            width = up;
        }
    }

    // How far a run passed over lies at least: lb from the point it was tested at, and a line the
    // run lies beyond (ux x + uy y - c its distance from any point (x, y) at least; none where
    // the run is too long for the line to be drawn safely: c infinite). The line follows the way a
    // point moves towards the run, where lb less the way it has come overall does not: a point
    // that moves along the outline comes nearer the runs ahead of it by a fraction of its way.
    struct farBound {
        double lb = -1, ux = 0, uy = 0, c = std::numeric_limits<double>::infinity();
        void line(double x, double y, double at) {
            ux = x;
            uy = y;
            c = at;
        }
    };

    // What a search passed over and looked into, for the next questions near the same point: runs
    // it found farther than reach (with a lower bound of their distance) and leaves it measured.
    // Together they hold every segment of the chain once.
    struct NoRecord {
        static constexpr bool on = false;
        void passed(int, int, const farBound&) {}
        void measured(int) {}
    };

    // Whether some segment k that may lie within reach of (x, y) has nearer(k); runs that lie
    // farther than reach are left out (a child is tested before it is kept for a visit). The
    // strips are used only where the squares of the distances cannot overflow or underflow
    // (strips off: boxes alone). Given a segment near the point (start), the search begins at
    // its leaf and goes up, looking into each ancestor's other child: these runs hold every
    // segment once, and the runs far from the point are passed over near the top, without
    // the two tests a level on the way down from the root to the point. record is told each run
    // passed over (with its bound) and each leaf measured.
    template <class Nearer, class Record = NoRecord>
    bool anyWithin(double x, double y, double reach, bool strips, Nearer nearer, int start = -1,
                   Record&& record = Record{}) const {
        if (nseg <= 0) return false;
        const xyrec p = {x, y};
        const double reach2 = reach * reach;
        const int rootLevel = static_cast<int>(levelStart.size()) - 1;
        farBound far;
        auto visit = [&](int level, int i) {
            if (beyond<std::remove_reference_t<Record>::on>(at(level, i), p, reach, reach2, strips, far)) {
                record.passed(level, i, far);
                return false;
            }
            return descend(level, i, p, reach, reach2, strips, nearer, record);
        };
        if (start < 0 || start >= nseg) return visit(rootLevel, 0);
        int i = start / leafSize;
        if (visit(0, i)) return true;
        for (int level = 0; level < rootLevel; ++level, i /= 2) {
            const int width = levelStart[static_cast<size_t>(level) + 1] - levelStart[static_cast<size_t>(level)];
            const int other = i ^ 1;
            if (other < width && visit(level, other)) return true;
        }
        return false;
    }

    // Run i of the level again, for a point near the one that passed it over or measured it: far
    // its new bounds where it lies farther than reach, else lb -1 and no line (and opened where it
    // is more than a leaf).
    template <class Nearer, class Record>
    bool again(int level, int i, double x, double y, double reach, bool strips, Nearer nearer, farBound& far,
               bool& opened, Record&& record) const {
        const xyrec p = {x, y};
        const double reach2 = reach * reach;
        if (beyond<true>(at(level, i), p, reach, reach2, strips, far)) return false;
        far = farBound{};
        if (level == 0) return descend(level, i, p, reach, reach2, strips, nearer, NoRecord{});
        opened = true;
        return descend(level, i, p, reach, reach2, strips, nearer, record);
    }

  private:
    struct node;

    const node& at(int level, int i) const {
        return nodes[static_cast<size_t>(levelStart[static_cast<size_t>(level)] + i)];
    }

    // The runs under run i of the level, each within reach before it is visited.
    template <class Nearer, class Record>
    bool descend(int fromLevel, int from, const xyrec& p, double reach, double reach2, bool strips, Nearer& nearer,
                 Record&& record) const {
        // (level, index) pairs of runs within reach still to visit.
        int stack[2 * 64];
        int top = 0;
        stack[top++] = fromLevel;
        stack[top++] = from;
        farBound far;
        while (top > 0) {
            const int i = stack[--top], level = stack[--top];
            if (level == 0) {
                record.measured(i);
                const node& n = nodes[static_cast<size_t>(i)];
                if (nearer.any(n.first, n.last)) return true;
                continue;
            }
            const int below = levelStart[static_cast<size_t>(level - 1)];
            const int width = levelStart[static_cast<size_t>(level)] - below;
            const int second = 2 * i + 1;
            if (second < width) {
                if (!beyond<std::remove_reference_t<Record>::on>(nodes[static_cast<size_t>(below + second)], p, reach,
                                                                  reach2, strips, far)) {
                    stack[top++] = level - 1;
                    stack[top++] = second;
                } else {
                    record.passed(level - 1, second, far);
                }
            }
            if (!beyond<std::remove_reference_t<Record>::on>(nodes[static_cast<size_t>(below + 2 * i)], p, reach, reach2,
                                                              strips, far)) {
                stack[top++] = level - 1;
                stack[top++] = 2 * i;
            } else {
                record.passed(level - 1, 2 * i, far);
            }
        }
        return false;
    }

    struct node {
        int first = 0, last = 0;             // the run's first and last point
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // its box
        double ax = 0, ay = 0, dx = 0, dy = 0, inv = 0; // its chord: from (ax, ay) along (dx, dy), 1 / length²
        double stray = 0;
    };
    static constexpr int leafSize = 8;
    int nseg = 0;
    std::vector<node> nodes;
    std::vector<int> levelStart; // levelStart[0]: the leaves

    static node make(const Txyvalues& xy, int first, int last) {
        node n;
        n.first = first;
        n.last = last;
        n.x1 = n.x2 = n.ax = xy[first].x;
        n.y1 = n.y2 = n.ay = xy[first].y;
        n.dx = xy[last].x - n.ax;
        n.dy = xy[last].y - n.ay;
        const double len2 = n.dx * n.dx + n.dy * n.dy;
        n.inv = len2 > 0 ? 1 / len2 : 0;
        return n;
    }

    static void widen(node& n, const xyrec& p) {
        n.x1 = std::min(n.x1, p.x);
        n.y1 = std::min(n.y1, p.y);
        n.x2 = std::max(n.x2, p.x);
        n.y2 = std::max(n.y2, p.y);
    }

    // The chord's point nearest p, (fx, fy), and the square of its distance.
    static double chordNearest(const node& n, const xyrec& p, double& fx, double& fy) {
        // std::clamp to 0..1.
        const double u = minOf(maxOf(((p.x - n.ax) * n.dx + (p.y - n.ay) * n.dy) * n.inv, 0.0), 1.0);
        fx = n.ax + n.dx * u;
        fy = n.ay + n.dy * u;
        const double ex = p.x - fx, ey = p.y - fy;
        return ex * ex + ey * ey;
    }

    static double chordDistance2(const node& n, const xyrec& p) {
        double fx = 0, fy = 0;
        return chordNearest(n, p, fx, fy);
    }

    // Farther than reach: by the box, or by the strip round the chord. With bound, far.lb is then a
    // lower bound of the run's distance from p (up to the rounding of the tests themselves), and
    // far's line one the run lies beyond: the box's far side, or the line through the nearest
    // point of the box or the strip across the way to p (box and strip are convex, so the whole
    // run lies beyond it). A line through a point other than the box's side is drawn only for
    // runs no wider than a few times reach, so that its turn by the rounding moves their far end
    // by far less than the margin in reach.
    template <bool bound>
    static bool beyond(const node& n, const xyrec& p, double reach, double reach2, bool strips,
                       farBound& far) {
        const double bx = maxOf(maxOf(n.x1 - p.x, 0.0), p.x - n.x2);
        const double by = maxOf(maxOf(n.y1 - p.y, 0.0), p.y - n.y2);
        if (bx > reach || by > reach) {
            if constexpr (bound) {
                far.lb = maxOf(bx, by);
                if (bx >= by)
                    p.x < n.x1 ? far.line(-1, 0, -n.x1) : far.line(1, 0, n.x2);
                else
                    p.y < n.y1 ? far.line(0, -1, -n.y1) : far.line(0, 1, n.y2);
            }
            return true;
        }
        if (!strips) return false;
        const bool narrow = std::max(n.x2 - n.x1, n.y2 - n.y1) <= 16 * reach;
        const double b2 = bx * bx + by * by;
        if (b2 > reach2) {
            if constexpr (bound) {
                far.lb = std::sqrt(b2);
                if (narrow) {
                    // The nearest corner.
                    const double qx = minOf(maxOf(p.x, n.x1), n.x2), qy = minOf(maxOf(p.y, n.y1), n.y2);
                    const double ux = (p.x - qx) / far.lb, uy = (p.y - qy) / far.lb;
                    far.line(ux, uy, ux * qx + uy * qy);
                } else {
                    far.line(0, 0, std::numeric_limits<double>::infinity());
                }
            }
            return true;
        }
        const double r = reach + n.stray;
        double fx = 0, fy = 0;
        const double c2 = chordNearest(n, p, fx, fy);
        if (c2 > r * r) {
            if constexpr (bound) {
                const double c = std::sqrt(c2);
                far.lb = c - n.stray;
                if (narrow) {
                    const double ux = (p.x - fx) / c, uy = (p.y - fy) / c;
                    far.line(ux, uy, ux * fx + uy * fy + n.stray);
                } else {
                    far.line(0, 0, std::numeric_limits<double>::infinity());
                }
            }
            return true;
        }
        return false;
    }
};

// "Some segment of the rings nearer than d", for one d. Each ring's runs in a strip tree: a
// question descends only into runs that may come within d of its point, so it measures the few
// segments at the nearest stretch of the outline, however finely the outline is drawn (the
// offset's pieces lie about d from the input, so most questions find no segment nearer and must
// rule out every segment that could be). Where the plain test is asked for, or d is no distance,
// every ring is measured along (its boxes tested as DistanceLessThan does).
class TnearTest {
  public:
    // vector: the runs due picked with the processor's vector instructions where it has them.
    TnearTest(const TpolyXyValues& xy, double d, bool plain, bool vector) : rings(xy) {
        if (plain || !(d > 0) || !std::isfinite(d)) return;
        for (int r = 0; r < static_cast<int>(xy.size()); ++r) {
            if (xy[static_cast<size_t>(r)].size() == 1) points.push_back(r);
            trees.emplace_back(xy[static_cast<size_t>(r)]);
        }
        made = true;
#ifdef KX_BUFFER_AVX2
        wide = vector && __builtin_cpu_supports("avx2");
#else
        (void)vector;
#endif
    }

    // Queries come along the offset path, so the segment that answered the last one and its
    // neighbours are measured first; the answer (some segment nearer) does not depend on the order.
    bool lessThan(double x, double y, double d) {
        if (!made) {
            const TlineMan& lm = sharedLineman();
            for (const Txyvalues& r : rings)
                if (lm.DistanceLessThan(x, y, r, d)) return true;
            return false;
        }
        const Query t(x, y, d);
        // The segments measured round the last answer's: not again below.
        int from = 0, to = -1;
        if (hintRing >= 0) {
            const Txyvalues& ring = rings[static_cast<size_t>(hintRing)];
            from = std::max(0, hintSeg - 2);
            to = std::min(hintSeg + 2, std::max(0, static_cast<int>(ring.size()) - 2));
            // The last answer's segment first, then outwards.
            static constexpr int order[5] = {0, 1, -1, 2, -2};
#ifdef KX_BUFFER_AVX2
            // Where all five lie in the ring: the last answer's segment alone (it answers most
            // questions), then the others in order, the four from hintSeg - 2 measured at once and
            // the fifth alone.
            if (wide && hintSeg - 2 == from && hintSeg + 2 == to) {
                if (segmentNearer(ring, hintSeg, t)) return true;
                const unsigned m = nearer4(ring, from, t);
                for (const int o : order) {
                    if (o == 0) continue;
                    const int k = hintSeg + o;
                    const int lane = o + 2;
                    const bool nearer =
                        o == 2 ? segmentNearer(ring, k, t)
                               : (m >> lane & 1) || ((m >> (lane + 4) & 1) && measuredNearer(ring, k, t));
                    if (nearer) {
                        hintSeg = k;
                        return true;
                    }
                }
            } else
#endif
                for (const int o : order) {
                    const int k = hintSeg + o;
                    if (k < from || k > to) continue;
                    if (segmentNearer(ring, k, t)) {
                        hintSeg = k;
                        return true;
                    }
                }
        }
        for (const int r : points)
            if (segmentNearer(rings[static_cast<size_t>(r)], 0, t)) return remember(r, 0);
        int found = -1;
        auto nearer = [&](int r) {
            return SegmentTest{&rings[static_cast<size_t>(r)], &t, r == hintRing, from, to, &found, wide};
        };
        // Near the point of the last search that answered "no", its runs in turn: those whose bound
        // still lies beyond reach are left out, the others tested as in a new search.
        if (cutMade && !stale) {
            drift += std::fabs(x - cutX) + std::fabs(y - cutY);
            cutX = x;
            cutY = y;
            const double beyond = t.reach + drift;
            int tested = 0;
            bool opened = false;
            fresh.clear();
            // The runs due to be tested (most are left out, which ones at random).
            std::array<int, cutList::room + 4> due;
            const int ndue = cut.due(x, y, beyond, t.reach, due.data(), wide);
            for (int k = 0; k < ndue; ++k) {
                const int e = due[static_cast<size_t>(k)];
                const int ring = cut.ring[e];
                ++tested;
                bool open = false;
                TstripTree::farBound far;
                if (trees[static_cast<size_t>(ring)].again(cut.level[e], cut.index[e], x, y, t.reach, t.fast, nearer(ring),
                                                           far, open, cutRecord{&fresh, ring, drift})) {
                    // Runs opened before it have left their places to runs not yet put in.
                    stale = true;
                    return remember(ring, found);
                }
                cut.bound[e] = far.lb + drift;
                cut.ux[e] = far.ux;
                cut.uy[e] = far.uy;
                cut.c[e] = far.c;
                if (open) {
                    // Its runs below stand in its place.
                    cut.index[e] = -1;
                    opened = true;
                }
            }
            if (opened) {
                int kept = 0;
                for (int e = 0; e < cut.n; ++e)
                    if (cut.index[e] >= 0) cut.copy(kept++, cut, e);
                cut.n = kept;
                // Within the room as well: a search over many rings fills much of it.
                if (fresh.full || cut.n + fresh.n > std::min(2 * freshSize + 8, cutList::room)) {
                    stale = true;
                } else {
                    for (int e = 0; e < fresh.n; ++e) cut.copy(cut.n++, fresh, e);
                }
            }
            // Bounds far below the way added to them would lose their last digits to it.
            if (tested > staleAfter || !(drift < 64 * t.reach)) stale = true;
            return false;
        }
        fresh.clear();
        for (int r = 0; r < static_cast<int>(trees.size()); ++r) {
            if (trees[static_cast<size_t>(r)].anyWithin(x, y, t.reach, t.fast, nearer(r), r == hintRing ? hintSeg : -1,
                                                         cutRecord{&fresh, r, 0}))
                return remember(r, found);
        }
        // A search whose runs do not fit (many rings) is not kept.
        if (fresh.full) return false;
        std::swap(cut, fresh);
        freshSize = cut.n;
        cutX = x;
        cutY = y;
        drift = 0;
        cutMade = true;
        stale = false;
        return false;
    }

  private:
    const TpolyXyValues& rings;
    std::vector<TstripTree> trees;
    std::vector<int> points; // rings of one point, a segment of no length each
    bool made = false;
    bool wide = false; // the runs due picked with AVX2
    int hintRing = -1, hintSeg = 0;

    // The runs of the last search that answered "no" (or of the searches since, each measured from
    // its own point): bound less drift (the way the questions have come since that search) is a
    // lower bound of a run's distance from the present point, as the way since a run was measured
    // is the most it can have come nearer; a leaf measured has the bound drift - 1 (tested again).
    // A run is tested again only once neither that bound nor its line lies beyond reach. Stale
    // once a run was opened beyond the room or too many had to be tested again: the next question
    // searches afresh.
    // Each entry's fields in arrays of their own: every question reads the bounds and lines of all
    // the entries, and a few of them are tested again.
    struct cutList {
        static constexpr int room = 96;
        std::array<double, room> bound{}, ux{}, uy{}, c{}; // c: the line of TstripTree::farBound
        std::array<int, room> ring{}, level{}, index{};
        int n = 0;
        bool full = false;
        void clear() {
            n = 0;
            full = false;
        }
        [[gnu::always_inline]] void add(int r, int l, int i, double b, double x, double y, double cc) {
            if (n < room) {
                ring[n] = r;
                level[n] = l;
                index[n] = i;
                bound[n] = b;
                ux[n] = x;
                uy[n] = y;
                c[n] = cc;
                ++n;
            } else {
                full = true;
            }
        }
        void copy(int to, const cutList& from, int e) {
            ring[to] = from.ring[e];
            level[to] = from.level[e];
            index[to] = from.index[e];
            bound[to] = from.bound[e];
            ux[to] = from.ux[e];
            uy[to] = from.uy[e];
            c[to] = from.c[e];
        }
        // The entries whose bound does not lie beyond the way (beyond) and whose line does not lie
        // beyond reach of (x, y), in order, into out (room for n + 4); their number. wide: four at
        // a time with the processor's vector instructions, the same tests in the same arithmetic.
        int due(double x, double y, double beyond, double reach, int* out, bool wide) const {
#ifdef KX_BUFFER_AVX2
            if (wide) return dueAvx2(*this, x, y, beyond, reach, out);
#endif
            (void)wide;
            int nd = 0;
            for (int e = 0; e < n; ++e) {
                out[nd] = e;
                const int near = !(bound[e] > beyond), inside = !(ux[e] * x + uy[e] * y - c[e] > reach);
                nd += near & inside;
            }
            return nd;
        }
    };
#ifdef KX_BUFFER_AVX2
    __attribute__((target("avx2"))) static int dueAvx2(const cutList& l, double x, double y, double beyond,
                                                       double reach, int* out) {
        // The numbers of the lanes set in a mask of four, packed to the front.
        alignas(16) static constexpr int32_t packed[16][4] = {
            {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
            {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
            {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
        const __m256d px = _mm256_set1_pd(x), py = _mm256_set1_pd(y);
        const __m256d way = _mm256_set1_pd(beyond), far = _mm256_set1_pd(reach);
        int nd = 0;
        for (int e = 0; e < l.n; e += 4) {
            const __m256d side = _mm256_sub_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(&l.ux[e]), px), _mm256_mul_pd(_mm256_loadu_pd(&l.uy[e]), py)),
                _mm256_loadu_pd(&l.c[e]));
            // Not greater, or either side not a number: !(a > b).
            const __m256d keep = _mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(&l.bound[e]), way, _CMP_NGT_UQ),
                                               _mm256_cmp_pd(side, far, _CMP_NGT_UQ));
            int m = _mm256_movemask_pd(keep);
            if (l.n - e < 4) m &= (1 << (l.n - e)) - 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + nd),
                             _mm_add_epi32(_mm_set1_epi32(e), _mm_load_si128(reinterpret_cast<const __m128i*>(packed[m]))));
            nd += __builtin_popcount(static_cast<unsigned>(m));
        }
        return nd;
    }
#endif
    struct cutRecord {
        static constexpr bool on = true;
        cutList* into;
        int ring;
        double drift;
        [[gnu::always_inline]] void passed(int level, int i, const TstripTree::farBound& far) {
            into->add(ring, level, i, far.lb + drift, far.ux, far.uy, far.c);
        }
        [[gnu::always_inline]] void measured(int i) {
            into->add(ring, 0, i, drift - 1, 0, 0, std::numeric_limits<double>::infinity());
        }
    };
    static constexpr int staleAfter = 12;
    cutList cut, fresh;
    int freshSize = 0;
    double cutX = 0, cutY = 0, drift = 0;
    bool cutMade = false, stale = false;

    bool remember(int r, int k) {
        hintRing = r;
        hintSeg = k;
        return true;
    }

    // DistanceTo(segment k) < d. The square of the distance in doubles decides where it lies
    // clearly on one side of d; near d the measure itself answers.
    // A point and distance with the box beyond which no segment can be nearer (widened by far
    // more than the rounding of the coordinates).
    struct Query {
        Query(double x, double y, double d) : x(x), y(y), d(d), dd(d * d) {
            const double m = d + 1e-9 * (d + std::fabs(x) + std::fabs(y));
            lx = x - m;
            hx = x + m;
            ly = y - m;
            hy = y + m;
            reach = m;
            fast = dd > 1e-280 && dd < 1e280;
        }
        double x, y, d, dd, lx = 0, hx = 0, ly = 0, hy = 0, reach = 0;
        bool fast = false;
    };

    [[gnu::always_inline]] static bool segmentNearer(const Txyvalues& ring, int k, const Query& t) {
        const xyrec& a = ring[static_cast<size_t>(k)];
        const xyrec& b = ring[std::min(static_cast<size_t>(k) + 1, ring.size() - 1)];
        if (std::max(a.x, b.x) < t.lx || std::min(a.x, b.x) > t.hx || std::max(a.y, b.y) < t.ly ||
            std::min(a.y, b.y) > t.hy)
            return false;
        const double x = t.x, y = t.y;
        if (t.fast) {
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            const double u = len2 == 0 ? 0 : ((x - a.x) * dx + (y - a.y) * dy) / len2;
            double px = a.x, py = a.y;
            if (u >= 1) {
                px = b.x;
                py = b.y;
            } else if (u > 0) {
                px = a.x + dx * u;
                py = a.y + dy * u;
            }
            // The nearest point is the measure's own; the square of its distance is off by a few
            // roundings of itself at most (each difference is rounded once), so a band of 1e-13
            // on either side of d² leaves only what the measure could answer otherwise. The
            // purge's questions lie a trillionth of d inside the distance of the links they come
            // from, outside that band.
            const double s = (px - x) * (px - x) + (py - y) * (py - y);
            if (s < t.dd * (1 - 1e-13)) return true;
            if (s > t.dd * (1 + 1e-13)) return false;
        }
        return trig->DistanceTo(x, y, a.x, a.y, b.x, b.y) < t.d;
    }

    // Segment k (inside the ring) nearer by the measure itself, where segmentNearer's square
    // cannot tell.
    static bool measuredNearer(const Txyvalues& ring, int k, const Query& t) {
        const xyrec &a = ring[static_cast<size_t>(k)], &b = ring[static_cast<size_t>(k) + 1];
        return trig->DistanceTo(t.x, t.y, a.x, a.y, b.x, b.y) < t.d;
    }

#ifdef KX_BUFFER_AVX2
    // Segments k0..k0 + 3 of a ring (points k0..k0 + 4 there) measured at once as segmentNearer
    // measures each, in the same arithmetic: bit i set where segment k0 + i is nearer for certain,
    // bit i + 4 where the measure itself must answer.
    __attribute__((target("avx2"))) static unsigned nearer4(const Txyvalues& ring, int k0, const Query& t) {
        // Four points from p: their x in the lanes 0, 2, 1, 3 of one register and their y in
        // another (the lanes of every register below in that order).
        const double* p = &ring[static_cast<size_t>(k0)].x;
        const __m256d p01 = _mm256_loadu_pd(p), p23 = _mm256_loadu_pd(p + 4);
        const __m256d p12 = _mm256_loadu_pd(p + 2), p34 = _mm256_loadu_pd(p + 6);
        const __m256d ax = _mm256_unpacklo_pd(p01, p23), ay = _mm256_unpackhi_pd(p01, p23);
        const __m256d bx = _mm256_unpacklo_pd(p12, p34), by = _mm256_unpackhi_pd(p12, p34);
        // std::max(a, b) and std::min(a, b), NaN and signed zero alike.
        const __m256d far = _mm256_or_pd(
            _mm256_or_pd(_mm256_cmp_pd(_mm256_max_pd(bx, ax), _mm256_set1_pd(t.lx), _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_min_pd(bx, ax), _mm256_set1_pd(t.hx), _CMP_GT_OQ)),
            _mm256_or_pd(_mm256_cmp_pd(_mm256_max_pd(by, ay), _mm256_set1_pd(t.ly), _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_min_pd(by, ay), _mm256_set1_pd(t.hy), _CMP_GT_OQ)));
        unsigned within = ~static_cast<unsigned>(_mm256_movemask_pd(far)) & 15;
        unsigned sure = 0;
        if (t.fast && within != 0) {
            const __m256d x = _mm256_set1_pd(t.x), y = _mm256_set1_pd(t.y), zero = _mm256_setzero_pd(),
                          one = _mm256_set1_pd(1);
            const __m256d dx = _mm256_sub_pd(bx, ax), dy = _mm256_sub_pd(by, ay);
            const __m256d len2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
            __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, ax), dx),
                                                    _mm256_mul_pd(_mm256_sub_pd(y, ay), dy)),
                                      len2);
            u = _mm256_blendv_pd(u, zero, _mm256_cmp_pd(len2, zero, _CMP_EQ_OQ));
            const __m256d inner = _mm256_cmp_pd(u, zero, _CMP_GT_OQ),
                          beyond = _mm256_cmp_pd(u, one, _CMP_GE_OQ);
            const __m256d px = _mm256_blendv_pd(
                _mm256_blendv_pd(ax, _mm256_add_pd(ax, _mm256_mul_pd(dx, u)), inner), bx, beyond);
            const __m256d py = _mm256_blendv_pd(
                _mm256_blendv_pd(ay, _mm256_add_pd(ay, _mm256_mul_pd(dy, u)), inner), by, beyond);
            const __m256d ex = _mm256_sub_pd(px, x), ey = _mm256_sub_pd(py, y);
            const __m256d sq = _mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey));
            const unsigned lt = static_cast<unsigned>(
                _mm256_movemask_pd(_mm256_cmp_pd(sq, _mm256_set1_pd(t.dd * (1 - 1e-13)), _CMP_LT_OQ)));
            const unsigned gt = static_cast<unsigned>(
                _mm256_movemask_pd(_mm256_cmp_pd(sq, _mm256_set1_pd(t.dd * (1 + 1e-13)), _CMP_GT_OQ)));
            sure = within & lt;
            within &= ~(lt | gt);
        }
        // Lanes 0, 2, 1, 3 back to segments 0, 1, 2, 3.
        static constexpr uint8_t inOrder[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
        return inOrder[sure] | static_cast<unsigned>(inOrder[within]) << 4;
    }
#endif

    // Segment k of a ring nearer than the question's distance, those round the last answer's
    // (from..to of the hinted ring) left out as measured already; found the segment.
    struct SegmentTest {
        const Txyvalues* ring;
        const Query* t;
        bool hinted;
        int from, to;
        int* found;
        bool wide;
        [[gnu::always_inline]] bool operator()(int k) const {
            if (hinted && k >= from && k <= to) return false;
            if (!segmentNearer(*ring, k, *t)) return false;
            *found = k;
            return true;
        }
        // Some segment of first..last - 1 nearer, the first such found (as the loop over them).
        bool any(int first, int last) const {
            int k = first;
#ifdef KX_BUFFER_AVX2
            // Four at a time while their points lie in the ring.
            for (; wide && k + 4 < static_cast<int>(ring->size()) && k + 4 <= last; k += 4) {
                const unsigned m = nearer4(*ring, k, *t);
                unsigned sure = m & 15, open = m >> 4;
                if (hinted) {
                    // The segments measured already: from..to, lanes lo..hi here.
                    const int lo = std::max(from - k, 0), hi = std::min(to - k, 3);
                    if (lo <= hi) {
                        const unsigned measured = (2u << hi) - (1u << lo);
                        sure &= ~measured;
                        open &= ~measured;
                    }
                }
                // In order: the first nearer for certain, unless the measure finds one before it.
                for (unsigned lanes = sure | open; lanes != 0; lanes &= lanes - 1) {
                    const int i = __builtin_ctz(lanes);
                    if ((sure >> i & 1) || measuredNearer(*ring, k + i, *t)) {
                        *found = k + i;
                        return true;
                    }
                }
            }
#endif
            for (; k < last; ++k)
                if ((*this)(k)) return true;
            return false;
        }
    };
};

} // namespace

// ---- TbufferLite ----

// A new block, apart from the step that hands out links (which then stays small enough to be
// worked into its callers).
void Tlinkarray::addBlock() {
    blocks.push_back(std::make_unique<Tlink[]>(blockMask + 1));
}

inline Tlink& Tlinkarray::emplace_back() {
    if ((count >> blockBits) == blocks.size()) [[unlikely]]
        addBlock();
    // A link of the blocks lives on from its last use: its fields are set as a new link's (a field
    // added to the link must be reset here too).
    static_assert(sizeof(Tlink) == sizeof(void*) + 2 * sizeof(int) + 6 * sizeof(double));
    Tlink& k = (*this)[count++];
    k.flags = 0;
    k.curve = 0;
    k.x1 = k.y1 = k.x2 = k.y2 = 0;
    k.g1 = k.g2 = 0;
    return k;
}

struct TbufferLite::Tscratch {
    std::vector<xybox> boxes;
    TboxPairs tree;
    std::vector<std::pair<double, int>> found, sorted;
    // Runs that start after the first link, as the last cut search found them; -1 unknown.
    int laterRuns = -1;
    std::vector<std::pair<int, int>> pairs, byFirst;
    std::vector<int> at, seen;
    // The ends of the arc links as their neighbours' offsets give them (the same points up to the
    // rounding of the bearings), in the order of the links: their boxes without sines and cosines.
    struct arcEnds {
        int link;
        xyrec a, b;
    };
    std::vector<arcEnds> arcs;
    // The piece being gathered.
    Txyvalues piece;
};

TbufferLite::TbufferLite() = default;

TbufferLite::~TbufferLite() {
    results.clear();
    resultsi.clear();
}

void TbufferLite::loadLoop(const Txyvalues& xy, bool closed) {
    // Exact repeats have no bearing: they go first. A ring is closed when it is not.
    Txyvalues p;
    p.reserve(xy.size() + 1);
    for (const xyrec& r : xy)
        if (p.empty() || !(p.back() == r)) p.push_back(r);
    if (closed && p.size() >= 2 && !(p.front() == p.back())) p.push_back(p.front());
    const int n = count(p);
    if (n < 2 || v == 0) return;
    if (n < 3) closed = false;
    if (!scratch) scratch = std::make_unique<Tscratch>();
    if (q.empty()) scratch->arcs.clear();
    std::vector<double> b(static_cast<size_t>(n - 1)), len(static_cast<size_t>(n - 1));
    for (int i = 0; i + 1 < n; ++i) {
        b[i] = in2pi(trig->arcTan(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y));
        len[i] = trig->getdistance(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    }
    const double halfPi = pi / 2;
    auto offsetOf = [&](double bearing, double& ox, double& oy) {
        ox = v * std::sin(bearing + halfPi);
        oy = v * std::cos(bearing + halfPi);
    };
    // The offsets of the segment before the corner and after it, for the arc's ends.
    auto corner = [&](int i, double before, double after, double bx, double by, double ax, double ay) {
        const double t = inpi(after - before);
        // A turn right back is convex on both sides: its half circle whatever the sign of pi.
        const bool back = std::fabs(t) > pi * (1 - 1e-12);
        if (!(t / v < 0) && !back) return;
        double g1 = 0, g2 = 0;
        if (back) {
            g1 = in2pi(before + (v > 0 ? halfPi : -halfPi));
            g2 = v > 0 ? g1 - pi : g1 + pi;
        } else if (v > 0) {
            g1 = in2pi(before + halfPi);
            g2 = after + halfPi;
            while (g2 > g1) g2 -= 2 * pi;
            while (g2 <= g1 - 2 * pi) g2 += 2 * pi;
        } else {
            g1 = in2pi(before - halfPi);
            g2 = after - halfPi;
            while (g2 < g1) g2 += 2 * pi;
            while (g2 >= g1 + 2 * pi) g2 -= 2 * pi;
        }
        if (g2 == g1) return;
        Tlink& k = q.emplace_back();
        k.curve = v > 0 ? 2 : 1;
        k.x1 = p[i].x;
        k.y1 = p[i].y;
        k.g1 = g1;
        k.g2 = g2;
        scratch->arcs.push_back({static_cast<int>(q.size()) - 1, {p[i].x + bx, p[i].y + by}, {p[i].x + ax, p[i].y + ay}});
    };
    double firstOx = 0, firstOy = 0, lastOx = 0, lastOy = 0;
    for (int i = 0; i + 1 < n; ++i) {
        double ox = 0, oy = 0;
        offsetOf(b[i], ox, oy);
        if (i == 0) {
            firstOx = ox;
            firstOy = oy;
        } else {
            corner(i, b[i - 1], b[i], lastOx, lastOy, ox, oy);
            const Tlink& last = q.back();
            if (last.curve == 0 && last.g1 != b[i]) {
                // A link across a concave corner: its bearing is never read (g1 stays 0).
                const double x1 = last.x2, y1 = last.y2, x2 = p[i].x + ox, y2 = p[i].y + oy;
                Tlink& k = q.emplace_back();
                k.x1 = x1;
                k.y1 = y1;
                k.x2 = x2;
                k.y2 = y2;
                k.g2 = trig->getdistance(x1, y1, x2, y2);
            }
        }
        lastOx = ox;
        lastOy = oy;
        Tlink& k = q.emplace_back();
        k.flags = i == 0 ? 1 : 0;
        k.x1 = p[i].x + ox;
        k.y1 = p[i].y + oy;
        k.x2 = p[i + 1].x + ox;
        k.y2 = p[i + 1].y + oy;
        k.g1 = b[i];
        k.g2 = len[i];
    }
    if (closed) {
        corner(0, b[n - 2], b[0], lastOx, lastOy, firstOx, firstOy);
    } else {
        const Tlink& last = q.back();
        const double x = last.x2, y = last.y2;
        Tlink& k = q.emplace_back();
        k.x1 = x;
        k.y1 = y;
        k.x2 = x;
        k.y2 = y;
        k.g1 = b[n - 2];
    }
    q.back().flags = 2;
}

inline void TbufferLite::linkPoint(double position, double& x, double& y) const {
    const int n = count(q);
    int k = static_cast<int>(std::trunc(position));
    double f = position - k;
    if (k >= n) {
        k = n - 1;
        f = 0;
    }
    const Tlink& l = q[static_cast<size_t>(k)];
    if (l.curve == 0) {
        x = l.x1 + f * (l.x2 - l.x1);
        y = l.y1 + f * (l.y2 - l.y1);
    } else {
        const double g = l.g1 + f * (l.g2 - l.g1);
        x = l.x1 + std::fabs(v) * std::sin(g);
        y = l.y1 + std::fabs(v) * std::cos(g);
    }
}

namespace {

// The position of a point on an arc link as the fraction of its sweep; false outside 0..1.
bool onArc(const Tlink& a, double x, double y, double& f) {
    double g = trig->arcTan(x - a.x1, y - a.y1);
    if (a.curve == 1) {
        while (g < a.g1) g += 2 * pi;
        while (g >= a.g1 + 2 * pi) g -= 2 * pi;
    } else {
        while (g > a.g1) g -= 2 * pi;
        while (g <= a.g1 - 2 * pi) g += 2 * pi;
    }
    f = (g - a.g1) / (a.g2 - a.g1);
    return f >= 0 && f <= 1;
}

// The box of an arc's sweep: its ends (p and q) and the points due north, east, south and west of
// its centre that it passes.
xybox arcBox(const Tlink& a, double r, const xyrec& p, const xyrec& q) {
    const double lo = std::min(a.g1, a.g2), hi = std::max(a.g1, a.g2);
    xybox b{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    if (hi - lo >= 2 * pi) return {a.x1 - r, a.y1 - r, a.x1 + r, a.y1 + r};
    for (int k = static_cast<int>(std::ceil(lo / (pi / 2))); k * (pi / 2) <= hi; ++k) {
        switch (((k % 4) + 4) % 4) {
        case 0: b.y2 = a.y1 + r; break;
        case 1: b.x2 = a.x1 + r; break;
        case 2: b.y1 = a.y1 - r; break;
        default: b.x1 = a.x1 - r; break;
        }
    }
    return b;
}

} // namespace

// One pair of links that are not neighbours; the positions of their crossings go into found.
void TbufferLite::testPair(int p, int j, std::vector<std::pair<double, int>>& found) {
    const Tlink& A = q[static_cast<size_t>(p)];
    const Tlink& B = q[static_cast<size_t>(j)];
    const double av = std::fabs(v);
    const double n = count(q);
    // Both positions of one crossing carry its number, so that they can be paired once sorted.
    auto add2 = [&](double a, double b) {
        const bool ina = a > 0 && a < n, inb = b > 0 && b < n;
        const int id = ina && inb ? static_cast<int>(found.size()) : -1;
        if (ina) found.push_back({a, id});
        if (inb) found.push_back({b, id});
    };
    if (A.curve == 0 && B.curve == 0) {
        const double dx = A.x2 - A.x1, dy = A.y2 - A.y1, ex = B.x2 - B.x1, ey = B.y2 - B.y1;
        const double d = ey * dx - ex * dy;
        if (d == 0) return;
        const double fa = (ex * (A.y1 - B.y1) - ey * (A.x1 - B.x1)) / d;
        const double fb = (dx * (A.y1 - B.y1) - dy * (A.x1 - B.x1)) / d;
        const double eq = trig->equality;
        if (fa >= -eq && fa <= 1 + eq && fb >= -eq && fb <= 1 + eq) {
            add2(p + fa, j + fb);
        }
        return;
    }
    if (A.curve != 0 && B.curve != 0) {
        const double d = trig->getdistance(A.x1, A.y1, B.x1, B.y1);
        if (!(d > 0 && d < 2 * av)) return;
        const double mx = (A.x1 + B.x1) / 2, my = (A.y1 + B.y1) / 2;
        const double h = std::sqrt(v * v - d * d / 4);
        const double px = h * (B.y1 - A.y1) / d, py = h * (B.x1 - A.x1) / d;
        const xyrec cuts[2] = {{mx - px, my + py}, {mx + px, my - py}};
        for (const xyrec& c : cuts) {
            double fa = 0, fb = 0;
            if (onArc(A, c.x, c.y, fa) && onArc(B, c.x, c.y, fb)) {
                add2(p + fa, j + fb);
            }
        }
        return;
    }
    const int li = A.curve == 0 ? p : j;
    const int ai = A.curve == 0 ? j : p;
    const Tlink& L = q[static_cast<size_t>(li)];
    const Tlink& C = q[static_cast<size_t>(ai)];
    const char* step = "a1";
    double number = li;
    try {
        if (L.g2 == 0) return;
        double foot = 0, xc = 0, yc = 0;
        const double d = sharedLineman().DistanceToInfiniteLine(C.x1, C.y1, L.x1, L.y1, L.x2, L.y2, foot, xc, yc);
        if (!(d < av)) return;
        step = "a2";
        number = d;
        const double h = std::sqrt(v * v - d * d);
        const double s = foot * L.g2;
        // The crossings at the signed distances s - h and s + h from the link's start.
        const double along[2] = {(s - h) / L.g2, (s + h) / L.g2};
        for (const double f : along) {
            step = "a3";
            number = f;
            if (!(f >= 0 && f <= 1)) continue;
            const double x = L.x1 + f * (L.x2 - L.x1), y = L.y1 + f * (L.y2 - L.y1);
            step = "a4";
            double fc = 0;
            if (onArc(C, x, y, fc)) {
                add2(li + f, ai + fc);
            }
        }
    } catch (const std::exception&) {
        YoNumbers(std::string("bufferLite ") + step, number);
    }
}

bool TbufferLite::selfcuts() {
    u.clear();
    cutPartner.clear();
    const int n = count(q);
    if (!scratch) scratch = std::make_unique<Tscratch>();
    std::vector<std::pair<double, int>>& found = scratch->found;
    found.clear();
    std::string step = "curvecut";
    try {
        // Runs after the first start at their first links (read with the links' boxes below).
        scratch->laterRuns = -1;
        int runs = 0;
        auto runStart = [&](int p) {
            if (p > 0 && q[static_cast<size_t>(p)].flags == 1) {
                found.push_back({p, -1});
                ++runs;
            }
        };
        if (plainSearch || n < 64) {
            for (int p = 1; p < n; ++p) runStart(p);
            scratch->laterRuns = runs;
            for (int p = 0; p + 2 < n; ++p)
                for (int j = p + 2; j < n; ++j) testPair(p, j, found);
        } else {
            // Link boxes: an arc's is its circle's. Straight links are widened by the
            // tolerance on their fractions, every box by the rounding of its coordinates.
            const double av = std::fabs(v);
            std::vector<xybox>& boxes = scratch->boxes;
            boxes.resize(static_cast<size_t>(n));
            const std::vector<Tscratch::arcEnds>& arcs = scratch->arcs;
            size_t arc = 0;
            for (int k = 0; k < n; ++k) {
                const Tlink& l = q[static_cast<size_t>(k)];
                runStart(k);
                xybox b;
                if (l.curve == 0) {
                    b = {std::min(l.x1, l.x2), std::min(l.y1, l.y2), std::max(l.x1, l.x2), std::max(l.y1, l.y2)};
                    const double m = 2 * trig->equality * l.g2;
                    b = {b.x1 - m, b.y1 - m, b.x2 + m, b.y2 + m};
                } else {
                    while (arc < arcs.size() && arcs[arc].link < k) ++arc;
                    if (arc < arcs.size() && arcs[arc].link == k) {
                        // The ends from the neighbours' offsets lie within a few roundings of the
                        // bearings of the arc's own (a turn right back: within 4e-12 of |v|), far
                        // inside the margin added for that.
                        b = arcBox(l, av, arcs[arc].a, arcs[arc].b);
                        const double e = 1e-11 * av;
                        b = {b.x1 - e, b.y1 - e, b.x2 + e, b.y2 + e};
                    } else {
                        auto at = [&](double g) { return xyrec{l.x1 + av * std::sin(g), l.y1 + av * std::cos(g)}; };
                        b = arcBox(l, av, at(l.g1), at(l.g2));
                    }
                }
                const double r = 1e-9 * (1 + std::max({std::fabs(b.x1), std::fabs(b.y1), std::fabs(b.x2),
                                                       std::fabs(b.y2)}));
                b = {b.x1 - r, b.y1 - r, b.x2 + r, b.y2 + r};
                boxes[static_cast<size_t>(k)] = b;
            }
            scratch->laterRuns = runs;
            // The pairs are gathered and tested in the order of their first link: the links are
            // then read along the list, not all over it.
            std::vector<std::pair<int, int>>& pairs = scratch->pairs;
            pairs.clear();
            scratch->tree.run(boxes, 2, [&](int p, int j) { pairs.push_back({p, j}); });
            std::vector<int>& at = scratch->at;
            at.assign(static_cast<size_t>(n) + 1, 0);
            for (const auto& pj : pairs) ++at[static_cast<size_t>(pj.first) + 1];
            for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
            std::vector<std::pair<int, int>>& byFirst = scratch->byFirst;
            byFirst.resize(pairs.size());
            for (const auto& pj : pairs)
                byFirst[static_cast<size_t>(at[static_cast<size_t>(pj.first)]++)] = pj;
            for (const auto& [p, j] : byFirst) testPair(p, j, found);
        }
    } catch (const std::exception&) {
        yo(step);
    }
    // Ascending, equal positions kept: the order of a sorted insertion one by one. Positions
    // lie in 0..n: counted into their links first, so that only each link's few are sorted.
    {
        std::vector<int>& at = scratch->at;
        at.assign(static_cast<size_t>(n) + 2, 0);
        auto linkOf = [&](double pos) { return std::clamp(static_cast<int>(pos), 0, n); };
        for (const auto& f : found) ++at[static_cast<size_t>(linkOf(f.first)) + 1];
        for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
        std::vector<std::pair<double, int>>& sorted = scratch->sorted;
        sorted.resize(found.size());
        for (const auto& f : found) sorted[static_cast<size_t>(at[static_cast<size_t>(linkOf(f.first))]++)] = f;
        size_t from = 0;
        for (int k = 0; k <= n; ++k) {
            const size_t to = static_cast<size_t>(at[static_cast<size_t>(k)]);
            if (to - from > 1) std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from), sorted.begin() + static_cast<std::ptrdiff_t>(to));
            from = to;
        }
        found.swap(sorted);
    }
    u.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) u[i] = found[i].first;
    if (trace) {
        cutPartner.assign(found.size(), -1);
        // A crossing's number is where its first position was put: below the count.
        std::vector<int>& seen = scratch->seen;
        seen.assign(found.size(), -1);
        for (int i = 0; i < static_cast<int>(found.size()); ++i) {
            const int id = found[static_cast<size_t>(i)].second;
            if (id < 0) continue;
            int& at = seen[static_cast<size_t>(id)];
            if (at < 0) {
                at = i;
                continue;
            }
            cutPartner[static_cast<size_t>(i)] = at;
            cutPartner[static_cast<size_t>(at)] = i;
        }
    }
    return !u.empty();
}

void TbufferLite::getextract(double s, double e, Txyvalues& xy) {
    xy.clear();
    util->allowduplicates = false;
    const int n = count(q);
    if (n == 0) return;
    const char* step = "a";
    try {
        // An arc's end and its neighbour's end are one point computed two ways: a repeat within
        // the rounding of the coordinates is dropped as well.
        auto put = [&](double x, double y) __attribute__((always_inline)) {
            if (!xy.empty()) {
                const xyrec& l = xy.back();
                const double tol = 1e-12 * (std::fabs(v) + std::fabs(x) + std::fabs(y));
                if (std::fabs(l.x - x) <= tol && std::fabs(l.y - y) <= tol) return;
            }
            // An exact repeat was dropped above: the list helper would drop nothing more.
            xy.push_back({x, y});
        };
        // The arc of link k from fraction f0 to f1 in steps (arcSteps), its ends exact. Its start
        // is left out where it follows the straight link before it, whose end was put last: the
        // two are the corner's offset along one bearing (the arc's turned by a quarter through
        // in2pi), a few roundings of that bearing and of the sums apart, far within the margin
        // for a repeat.
        auto putArc = [&](const Tlink& k, double f0, double f1, bool afterLink = false) {
            const double a0 = k.g1 + f0 * (k.g2 - k.g1), a1 = k.g1 + f1 * (k.g2 - k.g1);
            const int m = arcSteps(a1 - a0);
            const double r = std::fabs(v);
            for (int i = afterLink ? 1 : 0; i <= m; ++i) {
                const double g = i == m ? a1 : a0 + (a1 - a0) * i / m;
                put(k.x1 + r * std::sin(g), k.y1 + r * std::cos(g));
            }
        };
        int ks = static_cast<int>(std::trunc(s));
        double fs = s - ks;
        if (ks >= n) {
            ks = n - 1;
            fs = 0;
        }
        double x = 0, y = 0;
        linkPoint(ks + fs, x, y);
        put(x, y);
        const Tlink& first = q[static_cast<size_t>(ks)];
        if (e < ks + 1) {
            step = "b";
            if (first.curve != 0) putArc(first, fs, e - ks);
            linkPoint(e, x, y);
            put(x, y);
            if (xy.size() == 2) xy.insert(xy.begin() + 1, {(xy[0].x + xy[1].x) / 2, (xy[0].y + xy[1].y) / 2});
            return;
        }
        step = "c";
        if (first.curve != 0) putArc(first, fs, 1);
        const int ke = static_cast<int>(std::trunc(e));
        // Whether the link before link k was put whole and its end is the last point.
        auto afterLink = [&](int k) {
            if (k - 1 <= ks) return false;
            const Tlink& l = q[static_cast<size_t>(k) - 1];
            return l.curve == 0 && xy.back().x == l.x2 && xy.back().y == l.y2;
        };
        for (int k = ks + 1; k < std::min(ke, n); ++k) {
            const Tlink& l = q[static_cast<size_t>(k)];
            if (l.curve != 0) {
                putArc(l, 0, 1, afterLink(k));
            } else {
                put(l.x1, l.y1);
                put(l.x2, l.y2);
            }
        }
        if (ke >= n) return;
        const double fe = e - ke;
        const Tlink& last = q[static_cast<size_t>(ke)];
        if (fe == 0 && last.flags == 1) return;
        if (last.curve != 0) {
            putArc(last, 0, fe, afterLink(ke));
        } else {
            put(last.x1, last.y1);
            linkPoint(e, x, y);
            put(x, y);
        }
    } catch (const std::exception&) {
        yo(step);
    }
}

bool TbufferLite::DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const {
    const int n = count(xy);
    if (n == 1) return trig->getdistance(x, y, xy[0].x, xy[0].y) < d;
    for (int i = 0; i + 1 < n; ++i) {
        const xyrec& a = xy[i];
        const xyrec& b = xy[i + 1];
        if (i > 0 && !trig->ExtentsIntersect(a.x, a.y, b.x, b.y, x - d, y - d, x + d, y + d)) continue;
        if (trig->DistanceTo(x, y, a.x, a.y, b.x, b.y) < d) return true;
    }
    return false;
}

bool TbufferLite::DistanceLessThan(double x, double y, const TpolyXyValues& xy, double d) const {
    for (const Txyvalues& ring : xy)
        if (DistanceLessThan(x, y, ring, d)) return true;
    return false;
}

void TbufferLite::makecut(const Txyvalues& input) {
    makecut(TpolyXyValues{input});
}

void TbufferLite::makecut(const TpolyXyValues& input) {
    const int n = count(q);
    if (n > 0) {
        if (selfcuts()) {
            // Nearer than |v| by more than the rounding of the links' points and the distances:
            // a piece of the outline lies |v| from the input, up to that rounding. A margin of a
            // ten-millionth of |v| kept pieces of finely drawn outlines that lie inside the buffer
            // by less (the overhangs at shallow inner corners, the inner pieces of swallowtails):
            // they met the outline's own pieces at their ends, and the outline could not be
            // stitched into rings.
            const double av = std::fabs(v);
            auto limitAt = [av](double x, double y) { return av - 1e-12 * (av + std::fabs(x) + std::fabs(y)); };
            std::unique_ptr<TnearTest> near;
            if (purge && !plainSearch && u.size() > 16) near = std::make_unique<TnearTest>(input, av, false, vectorSearch);
            // Each piece is gathered in one list kept from call to call and then copied at its
            // size: most pieces are three points, whose blocks the allocator hands out and takes
            // back quickly (a piece grown in place would hold room for eight).
            if (!scratch) scratch = std::make_unique<Tscratch>();
            Txyvalues& piece = scratch->piece;
            TiList kept;
            const size_t first = results.size();
            // Room for every piece the cuts can give: the list is not moved as it grows.
            results.reserve(first + u.size() + 1);
            for (size_t i = 0; i <= u.size(); ++i) {
                const double s = i == 0 ? 0 : u[i - 1];
                const double e = i == u.size() ? n : u[i];
                try {
                    // The purge needs only the links: it goes first, so that the pieces it drops
                    // are never gathered. Tested on the link itself, halfway along the piece's
                    // first link: a chord of an arc lies nearer its centre than |v|.
                    if (purge) {
                        const double to = std::min(e, std::trunc(s) + 1);
                        double x = 0, y = 0;
                        linkPoint((s + to) / 2, x, y);
                        const double limit = limitAt(x, y);
                        if (near ? near->lessThan(x, y, limit) : DistanceLessThan(x, y, input, limit)) continue;
                    }
                    getextract(s, e, piece);
                    if (piece.size() < 2) continue;
                    if (sharedLineman().closed(piece) && std::fabs(sharedLineman().area(piece)) < v * v / 100)
                        continue;
                    results.emplace_back(piece.begin(), piece.end());
                    // Only joining the pieces reads which cuts they came from.
                    if (trace) kept.push_back(static_cast<int>(i));
                } catch (const std::exception&) {
                }
            }
            if (trace) joinPieces(kept, first);
        } else {
            Txyvalues whole;
            getextract(0, n, whole);
            results.push_back(std::move(whole));
        }
    }
    u.clear();
    q.clear();
}

// Kept pieces (piece k runs from u[k - 1] to u[k]; results from index first on) joined into
// chains: a piece that ends at a crossing goes on in the piece that starts at the crossing's
// other position; the end of a single run goes on at its start. Positions met more than once
// (several links through one point) join nothing: stitching sees to them.
void TbufferLite::joinPieces(const TiList& kept, size_t first) {
    const int m = static_cast<int>(kept.size());
    const int nu = static_cast<int>(u.size());
    if (m < 2 || static_cast<int>(cutPartner.size()) != nu) return;
    std::vector<int> keptAt(static_cast<size_t>(nu) + 1, -1);
    for (int i = 0; i < m; ++i) keptAt[static_cast<size_t>(kept[i])] = i;
    bool oneRun = scratch && scratch->laterRuns >= 0 ? scratch->laterRuns == 0 : true;
    if (!scratch || scratch->laterRuns < 0)
        for (int k = 1; k < count(q) && oneRun; ++k) oneRun = q[static_cast<size_t>(k)].flags != 1;
    auto single = [&](int c) {
        return (c == 0 || u[c - 1] != u[c]) && (c + 1 >= nu || u[c + 1] != u[c]);
    };
    // The kept piece after kept piece i, -1 for none.
    auto next = [&](int i) {
        const int k = kept[i];
        int start = -1;
        if (k == nu) {
            if (!oneRun) return -1;
            start = 0;
        } else {
            const int c = cutPartner[k];
            if (c < 0 || !single(k) || !single(c)) return -1;
            start = c + 1;
        }
        return keptAt[static_cast<size_t>(start)];
    };
    TpolyXyValues chains;
    std::vector<bool> used(static_cast<size_t>(m), false);
    for (int i = 0; i < m; ++i) {
        if (used[static_cast<size_t>(i)]) continue;
        used[static_cast<size_t>(i)] = true;
        Txyvalues chain = std::move(results[first + static_cast<size_t>(i)]);
        for (int j = next(i); j >= 0; j = next(j)) {
            if (j == i) {
                chain.back() = chain.front();
                break;
            }
            if (used[static_cast<size_t>(j)]) break;
            used[static_cast<size_t>(j)] = true;
            const Txyvalues& p = results[first + static_cast<size_t>(j)];
            chain.insert(chain.end(), p.begin() + 1, p.end());
        }
        chains.push_back(std::move(chain));
    }
    results.resize(first);
    results.insert(results.end(), std::make_move_iterator(chains.begin()), std::make_move_iterator(chains.end()));
}

void TbufferLite::execute(const Txyvalues& xy, double v, bool closed) {
    this->v = v;
    q.clear();
    // The last results are let go once the new pieces are made: what is stitched from these
    // then comes into memory the process holds already, not into pages the system must hand
    // out (and clear) anew.
    TpolyXyValues last;
    last.swap(results);
    loadLoop(xy, closed);
    makecut(xy);
    if (closed && !results.empty()) {
        const Txyvalues& f = results.front();
        Txyvalues& l = results.back();
        if (results.size() == 1) {
            // One ring: it ends where it starts, its last point the first computed another way.
            const double tol = 1e-12 * (std::fabs(v) + std::fabs(f.front().x) + std::fabs(f.front().y));
            if (l.size() > 2 && std::fabs(l.back().x - f.front().x) <= tol && std::fabs(l.back().y - f.front().y) <= tol)
                l.back() = l.front();
            else if (!(l.back() == l.front()))
                l.push_back(l.front());
        } else if (!(l.back() == f.front()) && !(l.back() == f.back())) {
            l.push_back(f.front());
        }
    }
}

void TbufferLite::execute(const Tpoints& xy, double v, bool closed) {
    resultsi.clear();
    Txyvalues d;
    d.reserve(xy.size());
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    execute(d, v, closed);
    for (const Txyvalues& r : results) {
        Tpoints c;
        for (const xyrec& p : r) {
            const int x = roundToInt(p.x), y = roundToInt(p.y);
            if (c.empty() || c.back().X != x || c.back().Y != y) c.push_back({x, y});
        }
        if (c.size() >= 2) resultsi.push_back(std::move(c));
    }
}

void TbufferLite::execute(const TpolyXyValues& xy, double v) {
    if (xy.size() == 1 && xy[0].size() == 1) {
        execute(xy[0][0].x, xy[0][0].y, v);
        return;
    }
    this->v = v;
    q.clear();
    // The last results are let go once the new pieces are made (as above).
    TpolyXyValues last;
    last.swap(results);
    for (const Txyvalues& ring : xy) loadLoop(ring, sharedLineman().closed(ring));
    makecut(xy);
}

void TbufferLite::execute(double x, double y, double v) {
    this->v = v;
    results.clear();
    Txyvalues ring;
    for (int k = 0; k <= 100; ++k) ring.push_back({x + v * std::sin(k * pi / 50), y + v * std::cos(k * pi / 50)});
    results.push_back(std::move(ring));
}

void TbufferLite::executeTorus(const Txyvalues& xy, double v) {
    const bool c = sharedLineman().closed(xy);
    execute(xy, v, c);
    const TpolyXyValues first = results;
    execute(xy, -v, c);
    results.insert(results.end(), first.begin(), first.end());
}

void TbufferLite::ExecuteRoundEnded(const Txyvalues& xy, double v) {
    if (xy.empty()) {
        results.clear();
        return;
    }
    if (std::all_of(xy.begin(), xy.end(), [&](const xyrec& p) { return p == xy[0]; })) {
        this->v = v;
        results.clear();
        Txyvalues ring;
        for (int k = 0; k <= 40; ++k)
            ring.push_back({xy[0].x + v * std::sin(k * pi / 20), xy[0].y + v * std::cos(k * pi / 20)});
        results.push_back(std::move(ring));
        return;
    }
    // Both sides and the ends are one closed run of links (a line there and back, its turns at
    // the ends half circles; a ring's two sides two runs), cut and purged together: a piece of
    // one side can only be judged against the other side's links and the ends.
    TlineMan& lm = sharedLineman();
    const Txyvalues back(xy.rbegin(), xy.rend());
    trace = true;
    if (lm.closed(xy)) {
        execute(TpolyXyValues{xy, back}, std::fabs(v));
    } else {
        Txyvalues there = xy;
        there.insert(there.end(), back.begin() + 1, back.end());
        this->v = std::fabs(v);
        q.clear();
        // The last results are let go once the new pieces are made (as in execute).
        TpolyXyValues last;
        last.swap(results);
        loadLoop(there, true);
        makecut(xy);
    }
    trace = false;
    lm.StitchLines(results);
}

void TbufferLite::ExecuteRightLine(const Txyvalues& xy, double v) {
    execute(xy, v, false);
    sharedLineman().StitchLines(results);
}

void TbufferLite::ExecuteLeftLine(const Txyvalues& xy, double v) {
    ExecuteRightLine(Txyvalues(xy.rbegin(), xy.rend()), v);
}

void TbufferLite::ExecuteRightArea(const Txyvalues& xy, double v) {
    const int n = count(xy);
    if (n < 2) {
        execute(xy, v, false);
        return;
    }
    auto normal = [&](const xyrec& p, const xyrec& q, double& nx, double& ny) {
        const double b = trig->arcTan(q.x - p.x, q.y - p.y) + pi / 2;
        nx = std::sin(b);
        ny = std::cos(b);
    };
    double ex = 0, ey = 0, sx = 0, sy = 0;
    normal(xy[n - 2], xy[n - 1], ex, ey);
    normal(xy[0], xy[1], sx, sy);
    execute(xy, v, false);
    Txyvalues closing;
    closing.push_back({xy[n - 1].x + v * ex, xy[n - 1].y + v * ey});
    for (int i = n - 1; i >= 0; --i) closing.push_back(xy[i]);
    closing.push_back({xy[0].x + v * sx, xy[0].y + v * sy});
    results.push_back(std::move(closing));
    sharedLineman().StitchLines(results);
}

void TbufferLite::ExecuteLeftArea(const Txyvalues& xy, double v) {
    ExecuteRightArea(Txyvalues(xy.rbegin(), xy.rend()), v);
}

void TbufferLite::executeClosed(const Txyvalues& xy, double v) {
    if (xy.size() <= 3) return;
    execute(xy, v, true);
    TlineMan& lm = sharedLineman();
    // Within |v|: a negative distance would keep every piece.
    const double d = std::fabs(v) * 0.95;
    TpolyXyValues kept;
    for (const Txyvalues& r : results) {
        double x = 0, y = 0;
        lm.LineMidPoint(x, y, r);
        if (!lm.DistanceLessThan(x, y, xy, d)) kept.push_back(r);
    }
    results = std::move(kept);
    lm.StitchLines(results);
}
