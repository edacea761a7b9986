// Joining and stitching chains.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using namespace r_Geom_internal;

// ---- joining ----

namespace {

// The runs of consecutive segments not listed, each as one piece of its points; pieces of
// fewer than 2 points are left out.
void unlistedRuns(const Txyvalues& xy, const TiList& links, TpolyXyValues& pieces) {
    // The listed segments marked once (a search of the list for every segment cost the product).
    std::vector<char> listed(xy.size(), 0);
    for (const int s : links)
        if (s >= 0 && s < count(xy)) listed[static_cast<size_t>(s)] = 1;
    Txyvalues piece;
    for (int s = 0; s + 1 < count(xy); ++s) {
        if (listed[static_cast<size_t>(s)]) {
            if (piece.size() >= 2) pieces.push_back(piece);
            piece.clear();
            continue;
        }
        if (piece.empty()) piece.push_back(xy[s]);
        piece.push_back(xy[s + 1]);
    }
    if (piece.size() >= 2) pieces.push_back(piece);
}

} // namespace

namespace {

// Join of two outlines; holes, when given, gets the other rings the join closes.
bool joinOutlines(TlineMan& lm, Txyvalues& a, const Txyvalues& b, bool checkbounds, TpolyXyValues* holes) {
    TiList linksA, linksB;
    if (!lm.Adjacent(a, b, linksA, linksB, checkbounds)) return false;
    if (static_cast<int>(linksA.size()) >= count(a) - 1) {
        a.clear();
        return true;
    }
    // A failure while cutting a (1a) or b (1b) into pieces or while stitching them (1c) is shown
    // and the join goes on with what it has; no pieces at all (1) or nothing stitched (xx) stop it.
    TpolyXyValues pieces;
    try {
        unlistedRuns(a, linksA, pieces);
    } catch (const std::exception&) {
        yo("join error 1a");
    }
    try {
        unlistedRuns(b, linksB, pieces);
    } catch (const std::exception&) {
        yo("join error 1b");
    }
    if (pieces.empty()) {
        yo("Join error 1 " + std::to_string(a.size()) + " " + std::to_string(b.size()) + " " +
           std::to_string(linksA.size()));
        return false;
    }
    try {
        lm.StitchLines(pieces);
    } catch (const std::exception&) {
        yo("Join error 1c");
    }
    if (pieces.empty()) {
        yo("xx");
        return false;
    }
    // Outlines that share two or more separate stretches of edge close holes between them, and
    // the pieces then stitch into several rings: the outline is the largest of them (the first
    // one stitched is a hole's ring when a starts beside the hole); the others are the holes.
    size_t outer = 0;
    double largest = -1;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const double size = std::fabs(lm.area(pieces[k]));
        if (size > largest) {
            largest = size;
            outer = k;
        }
    }
    a = pieces[outer];
    if (holes)
        for (size_t k = 0; k < pieces.size(); ++k)
            if (k != outer && pieces[k].size() >= 4 && lm.closed(pieces[k])) holes->push_back(pieces[k]);
    return true;
}

} // namespace

bool TlineMan::Join(Txyvalues& a, const Txyvalues& b, bool checkbounds) {
    return joinOutlines(*this, a, b, checkbounds, nullptr);
}

bool TlineMan::Join(TpolyXyValues& a, const TpolyXyValues& b, bool checkbounds, bool allowseparated) {
    // The rings a join closes besides the outline are holes of the joined polygon, turned against
    // the outer ring.
    TpolyXyValues holes;
    auto addHoles = [&]() {
        const bool clockwise = !a.empty() && area(a[0]) >= 0;
        for (Txyvalues& h : holes) {
            if ((area(h) > 0) == clockwise) util->reverse(h);
            a.push_back(std::move(h));
        }
        holes.clear();
    };
    if (a.size() == 1 && b.size() == 1) {
        const bool joined = joinOutlines(*this, a[0], b[0], checkbounds, &holes);
        addHoles();
        if (!joined && allowseparated) {
            a.push_back(b[0]);
            return true;
        }
        return joined;
    }
    if (checkbounds && !allowseparated) {
        const double tol = trig->equality;
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        bounds(ax1, ay1, ax2, ay2, a);
        bounds(bx1, by1, bx2, by2, b);
        if (!trig->BoxesIntersect(ax1 - tol, ay1 - tol, ax2 + tol, ay2 + tol, bx1 - tol, by1 - tol, bx2 + tol,
                                  by2 + tol))
            return false;
    }
    bool result = false;
    std::vector<bool> joined(b.size(), false);
    for (Txyvalues& ring : a)
        for (size_t j = 0; j < b.size(); ++j) {
            if (joined[j] || ring.empty()) continue;
            if (joinOutlines(*this, ring, b[j], true, &holes)) {
                joined[j] = true;
                result = true;
            }
        }
    for (int i = count(a) - 1; i >= 0; --i)
        if (a[i].empty()) a.erase(a.begin() + i);
    addHoles();
    for (size_t j = 0; j < b.size(); ++j)
        if (!joined[j]) a.push_back(b[j]);
    return result || allowseparated;
}

bool TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy) {
    Txyvalues work = a;
    TiList links;
    if (!SelfAdjacent(work, links)) return false;
    SelfJoin(work, xy, links);
    return true;
}

void TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy, const TiList& list) {
    xy.clear();
    unlistedRuns(a, list, xy);
    StitchLines(xy);
}

bool TlineMan::SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy) {
    TpolyXyValues work = a;
    TpolyIlist links;
    xy.clear();
    if (!SelfAdjacent(work, links)) return false;
    for (size_t r = 0; r < work.size(); ++r) {
        if (links[r].empty()) {
            xy.push_back(work[r]);
            continue;
        }
        TpolyXyValues pieces;
        SelfJoin(work[r], pieces, links[r]);
        xy.insert(xy.end(), pieces.begin(), pieces.end());
    }
    return true;
}

// ---- stitching ----

namespace {

// Up to this many lines a stitch looks at every line rather than through an index of the ends.
constexpr int plainStitch = 64;

// The ends of lines in cells 64 times the snap wide (twice where that is too large): two ends
// closer than snap in x and in y lie in the same or neighbouring cells, and a question meets one
// to four of them (most often one: a neighbour only where the question lies within a snap of
// its cell's edge, and every cell read through the table costs a wait on the memory in a large
// one). Lines come
// back ascending and once each, so the candidates are met in the order of a plain loop over the
// lines. Each entry keeps the end it was made for: an end farther than snap from the question is
// passed over there, without reading its line. A line joined onto another hands its entries on
// to it (the far end it brings along is the other's new end), entries of ends that have moved on
// are left in place (every present end has an entry), and the caller tests the lines' present
// ends. The cells are hashed into a table of chain heads, at least two for every entry, all in
// flat arrays: cells that share a head share its chain, which the test of each entry's end sorts
// out (a head is 4 bytes). Each chain is a ring, so that from any of its entries all the others
// are met: a question asked at an end that has an entry (which the caller names, and which is
// checked) reads its own cell from there, without the table; along an outline that entry lies
// beside the ones read last. A stitch asks it once for every line it grows.
struct TendEntry {
    int line, next; // next: the following entry in the ring of the entries that share a head
    double x, y;    // the end when it was added
};

// A line put in front of a growing one, kept as it is until the growing line is done (reversed:
// put in front last point first).
struct Tparked {
    Txyvalues points;
    bool reverse;
};

// The working arrays of a stitch, kept from one stitch to the next on the same thread: a large
// stitch's arrays are then not asked of the system (and filled page by page) every time.
struct TstitchStore {
    std::vector<int> heads;
    std::vector<TendEntry> entries;
    std::vector<int> owner;
    std::vector<Tparked> parked;
    bool busy = false;
};

class TendIndex {
  public:
    TendIndex(double snap, std::vector<int>& heads, std::vector<TendEntry>& entries, std::vector<int>& owner)
        : snap(snap), cell(!(snap > 0) || !std::isfinite(snap) ? 0
                           : std::isfinite(64 * snap)          ? 64 * snap
                                                               : 2 * snap),
          inv(cell > 0 && std::isfinite(1 / cell) ? 1 / cell : 0), heads(heads), entries(entries), owner(owner) {
        heads.clear();
        entries.clear();
        owner.clear();
    }

    // Line from joined onto line into: the entries of from's ends answer for into from now on
    // (an end that from brings along keeps its entry).
    void absorbed(int from, int into) {
        if (cell <= 0) return;
        owner[static_cast<size_t>(from)] = into;
    }

    // Room for this many ends without growing (the answers are the same).
    void reserve(size_t count) {
        if (cell <= 0 || !heads.empty()) return;
        size_t size = 64;
        while (size < 2 * (count + 1)) size *= 2;
        heads.assign(size, -1);
        // Each line added to another adds an end or two: room for one each.
        entries.reserve(count + count / 2 + 64);
    }

    void add(int line, const xyrec& p) {
        if (cell <= 0) return;
        if (entries.size() + 1 > heads.size()) grow();
        entries.push_back({line, 0, p.x, p.y});
        link(static_cast<int>(entries.size()) - 1);
    }

    // Every line's two ends (lines of fewer than 2 points have none), in order.
    void addAll(const TpolyXyValues& lines) {
        if (cell <= 0) return;
        const int n = count(lines);
        owner.assign(static_cast<size_t>(n), -1);
        // Room for every line's ends at once (the answers do not depend on the table's size).
        while (heads.size() < entries.size() + 2 * static_cast<size_t>(n)) grow();
        entries.reserve(entries.size() + 2 * static_cast<size_t>(n));
        // The entries are made a batch ahead of their linking, and the heads they will read asked
        // for meanwhile: the table is far larger than the caches, and the heads are read at random.
        constexpr size_t batch = 16;
        size_t made = entries.size(), linked = made;
        std::array<size_t, batch> at{};
        auto linkMade = [&] {
            for (; linked < made; ++linked) link(static_cast<int>(linked), at[linked % batch]);
        };
        for (int k = 0; k < n; ++k) {
            const Txyvalues& l = lines[static_cast<size_t>(k)];
            if (l.size() < 2) continue;
            for (const xyrec* p : {&l.front(), &l.back()}) {
                if (made - linked == batch) linkMade();
                entries.push_back({k, 0, p->x, p->y});
                const size_t b = bucket(cellOf(p->x), cellOf(p->y));
                __builtin_prefetch(&heads[b], 1);
                at[made % batch] = b;
                ++made;
            }
        }
        linkMade();
    }

    // The lines with an entry within snap of p in x and y (and a few more), each once, ascending.
    // at: an entry that may have been made for p itself (-1 for none): where it was (the same
    // coordinates), p's own cell is read from it.
    void near(const xyrec& p, std::vector<int>& out, int at = -1) const {
        out.clear();
        if (cell <= 0 || heads.empty()) return;
        const Tcells c = cellsNear(p);
        // An entry made at p lies in p's own cell (the cell of the same coordinates), in that
        // cell's ring: the ring is read from there.
        const bool own = at >= 0 && static_cast<size_t>(at) < entries.size() &&
                         entries[static_cast<size_t>(at)].x == p.x && entries[static_cast<size_t>(at)].y == p.y;
        if (own && c.x1 == c.x2 && c.y1 == c.y2) {
            ring(p, at, out);
        } else {
            for (int64_t cx = c.x1; cx <= c.x2; ++cx)
                for (int64_t cy = c.y1; cy <= c.y2; ++cy) {
                    if (own && cx == c.ox && cy == c.oy) {
                        ring(p, at, out);
                        continue;
                    }
                    const int head = heads[bucket(cx, cy)];
                    if (head >= 0) ring(p, head, out);
                }
        }
        // Mostly one to three lines: put in order one by one, repeats dropped as they come.
        if (out.size() <= 8) {
            size_t m = 0;
            for (const int l : out) {
                size_t k = m;
                while (k > 0 && out[k - 1] > l) --k;
                if (k > 0 && out[k - 1] == l) continue;
                for (size_t j = m; j > k; --j) out[j] = out[j - 1];
                out[k] = l;
                ++m;
            }
            out.resize(m);
            return;
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    double snap, cell;
    // 1 / cell where that is finite (0 otherwise): a product instead of a quotient. Any cell
    // numbering that never falls as the coordinate grows finds every end (the range asked for
    // runs from the cell of the lower edge to that of the upper).
    double inv;
    // snap in cells and a 1/64 of a cell more (0 where the cells are not numbered by inv).
    double nearShare = inv > 0 && snap * inv < 0.6 ? snap * inv + 1.0 / 64 : 0;
    std::vector<int>& heads;
    std::vector<TendEntry>& entries;
    // The line each line was joined onto, -1 while it stands on its own.
    std::vector<int>& owner;

    // The line that holds line l now (the chain walked shortened on the way).
    [[nodiscard]] int present(int l) const {
        int r = l;
        while (owner[static_cast<size_t>(r)] >= 0) r = owner[static_cast<size_t>(r)];
        while (l != r) {
            const int up = owner[static_cast<size_t>(l)];
            owner[static_cast<size_t>(l)] = r;
            l = up;
        }
        return r;
    }

    // floor(t) for |t| < 2^40: the whole part by conversion, one lower where that rounded up.
    [[nodiscard]] static int64_t floorSmall(double t) {
        const int64_t w = static_cast<int64_t>(t);
        return static_cast<double>(w) > t ? w - 1 : w;
    }

    // Far out of range, cells clamp together: slower, never wrong.
    [[nodiscard]] int64_t cellOf(double v) const {
        const double t = inv > 0 ? v * inv : v / cell;
        if (std::fabs(t) < 0x1p40) return floorSmall(t);
        const double c = std::floor(t);
        if (!(c > -1e17)) return -100000000000000000LL;
        if (c > 1e17) return 100000000000000000LL;
        return static_cast<int64_t>(c);
    }

    [[nodiscard]] size_t bucket(int64_t cx, int64_t cy) const {
        uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(cy) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        return static_cast<size_t>(h) & (heads.size() - 1);
    }

    // Entry e put into the ring of its head (after the head's own entry, which stays the head).
    void link(int e) {
        const TendEntry& en = entries[static_cast<size_t>(e)];
        link(e, bucket(cellOf(en.x), cellOf(en.y)));
    }
    // The same, its head's place in the table given.
    void link(int e, size_t at) {
        TendEntry& en = entries[static_cast<size_t>(e)];
        int& head = heads[at];
        if (head < 0) {
            en.next = e;
            head = e;
        } else {
            TendEntry& h = entries[static_cast<size_t>(head)];
            en.next = h.next;
            h.next = e;
        }
    }

    // Twice the heads, the rings made again from the entries' ends.
    void grow() {
        heads.assign(std::max<size_t>(64, 2 * heads.size()), -1);
        for (size_t e = 0; e < entries.size(); ++e) link(static_cast<int>(e));
    }

    // v - snap and v + snap, each taken outwards against the rounding of the sum (see cellsNear).
    [[nodiscard]] double lowEdge(double v) const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double share = 0x1p-50;
        const double w = v - snap;
        if (std::isfinite(w)) return w - (std::fabs(v) + snap) * share;
        return std::nextafter(std::nextafter(w, -inf), -inf);
    }
    [[nodiscard]] double highEdge(double v) const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double share = 0x1p-50;
        const double w = v + snap;
        if (std::isfinite(w)) return w + (std::fabs(v) + snap) * share;
        return std::nextafter(std::nextafter(w, inf), inf);
    }

    struct Tcells {
        int64_t x1, x2, y1, y2;
        int64_t ox, oy; // p's own cell
    };
    // The cells that can hold an end closer than snap to p in x and y: from the cell of p - snap to
    // that of p + snap, each taken outwards against the rounding of the sums by at least two steps
    // of the last digit (by a share of the sum's size where it is finite, which is quicker). More
    // cells give more candidates, never others: the caller tests the lines' present ends.
    // Where both cell numbers are below 2^40 the range comes from p's own cell: snap is a 64th
    // (or a half) of a cell, and the roundings of the products are below 2^-12 of a cell there,
    // so a neighbouring cell is taken wherever p lies within that share plus 1/64 of its edge.
    [[nodiscard]] Tcells cellsNear(const xyrec& p) const {
        const double tx = p.x * inv, ty = p.y * inv;
        if (nearShare > 0 && std::fabs(tx) < 0x1p40 && std::fabs(ty) < 0x1p40) {
            // c: p's own cell (as cellOf numbers it).
            auto span = [this](double t, int64_t& lo, int64_t& hi, int64_t& c) {
                c = floorSmall(t);
                const double f = t - static_cast<double>(c);
                lo = c - (f < nearShare ? 1 : 0);
                hi = c + (f > 1 - nearShare ? 1 : 0);
            };
            Tcells r{};
            span(tx, r.x1, r.x2, r.ox);
            span(ty, r.y1, r.y2, r.oy);
            return r;
        }
        return {cellOf(lowEdge(p.x)), cellOf(highEdge(p.x)), cellOf(lowEdge(p.y)), cellOf(highEdge(p.y)), cellOf(p.x),
                cellOf(p.y)};
    }

    // The present lines of the entries in the ring from entry first on that lie within snap of p.
    void ring(const xyrec& p, int first, std::vector<int>& out) const {
        int e = first;
        do {
            const TendEntry& en = entries[static_cast<size_t>(e)];
            if (std::fabs(p.x - en.x) < snap && std::fabs(p.y - en.y) < snap) out.push_back(present(en.line));
            e = en.next;
        } while (e != first);
    }
};

// A line that grows at both ends. The lines put in front are taken over whole and kept aside
// until the line is done, then copied once, each in its turn: growing costs only what is added,
// and each line's points are read once, in the order they lie in memory when the lines came
// one after another. Putting in front drops every point equal to the one before it over the
// whole line as it stands then (prePend's rule).
class TgrowingLine {
  public:
    // parked: an empty list for what is put in front (its room is kept for the next line).
    TgrowingLine(Txyvalues& l, std::vector<Tparked>& parked) : line(l), parked(parked) { parked.clear(); }
    Txyvalues& line;

    [[nodiscard]] const xyrec& front() const { return parked.empty() ? line.front() : first; }
    [[nodiscard]] size_t size() const { return added + line.size(); }

    // b (or b reversed) followed by the line; b is taken over and left empty.
    void prePend(Txyvalues& b, bool reverse) {
        added += b.size();
        parked.push_back({std::move(b), reverse});
        const Txyvalues& p = parked.back().points;
        first = reverse ? p.back() : p.front();
        cover = line.size();
    }

    void finish() {
        if (parked.empty()) return;
        Txyvalues out;
        out.reserve(size());
        auto put = [&](const xyrec& p) {
            if (out.empty() || !(out.back() == p)) out.push_back(p);
        };
        for (size_t k = parked.size(); k-- > 0;) {
            const Txyvalues& b = parked[k].points;
            if (parked[k].reverse)
                for (size_t j = b.size(); j-- > 0;) put(b[j]);
            else
                for (const xyrec& p : b) put(p);
        }
        for (size_t k = 0; k < cover; ++k) put(line[k]);
        out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(cover), line.end());
        line = std::move(out);
        parked.clear();
        added = 0;
    }

  private:
    std::vector<Tparked>& parked;
    xyrec first;
    size_t added = 0, cover = 0;
};

} // namespace

void TlineMan::StitchLines(TpolyXyValues& lines) {
    doStitchLines(lines, 0, 0, 0, 0, 0, trig->equality);
}

void TlineMan::StitchLines(TpolyXyValues& lines, double snap) {
    doStitchLines(lines, 0, 0, 0, 0, 0, snap);
}

void TlineMan::StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy,
                           double snap) {
    doStitchLines(lines, 1, minx, miny, maxx, maxy, snap);
}

void TlineMan::StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap) {
    doStitchLines(lines, 2, x, 0, 0, 0, snap);
}

void TlineMan::StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap) {
    doStitchLines(lines, 3, 0, y, 0, 0, snap);
}

void TlineMan::doStitchLines(TpolyXyValues& lines, int mode, double minx, double miny, double maxx,
                             double maxy, double snap) {
    const int n = count(lines);
    if (n < 2) return;
    auto endsEqual = [&](const xyrec& a, const xyrec& b) {
        if (!(std::fabs(a.x - b.x) < snap && std::fabs(a.y - b.y) < snap)) return false;
        switch (mode) {
        case 1:
            return std::fabs(a.x - minx) >= snap && std::fabs(a.x - maxx) >= snap &&
                   std::fabs(a.y - miny) >= snap && std::fabs(a.y - maxy) >= snap;
        case 2:
            return std::fabs(a.x - minx) <= snap;
        case 3:
            return std::fabs(a.y - miny) <= snap;
        default:
            return true;
        }
    };
    auto worthTesting = [&](const xyrec& first, const xyrec& last) {
        if (mode == 2) return first.x - minx <= snap || last.x - minx <= snap;
        if (mode == 3) return first.y - miny <= snap || last.y - miny <= snap;
        return true;
    };
    // Closing ends the line's growth: what was put in front is settled first.
    auto closeUp = [&](TgrowingLine& g) {
        g.finish();
        Txyvalues& l = g.line;
        if (trig->getdistance(l.front().x, l.front().y, l.back().x, l.back().y) <= Ttrig::defaultEquality)
            l.back() = l.front();
        else
            l.push_back(l.front());
    };
    // A few lines are all asked, in order: the index's answers are those lines met in that order
    // (every present end has an entry, and the ends are tested below), and they cost more here
    // than a look at every line. Not where the snap is not a finite length: no end has a cell.
    const bool plain = n <= plainStitch && snap > 0 && std::isfinite(snap);
    // The thread's kept arrays where the index is used, unless a stitch on this thread is using
    // them; a few lines make do with their own.
    TstitchStore own;
    TstitchStore* chosen = &own;
    if (!plain) {
        thread_local TstitchStore kept;
        if (!kept.busy) chosen = &kept;
    }
    TstitchStore& store = *chosen;
    store.busy = true;
    // Arrays beyond 64 MB are given back: a rare huge stitch does not hold its memory.
    struct Release {
        TstitchStore& s;
        ~Release() {
            const size_t bytes = s.heads.capacity() * sizeof(int) + s.entries.capacity() * sizeof(TendEntry) +
                                 s.owner.capacity() * sizeof(int) + s.parked.capacity() * sizeof(Tparked);
            s.parked.clear(); // lines left there by a failure
            if (bytes > (size_t{64} << 20)) s = TstitchStore{};
            s.busy = false;
        }
    } release{store};
    TendIndex ends(snap, store.heads, store.entries, store.owner);
    // Many lines: room for each line's two ends at once (the ends of grown lines come later, the
    // table grows for them); a few lines grow it as they come, which costs less.
    if (n > 256) ends.reserve(2 * static_cast<size_t>(n));
    if (!plain) ends.addAll(lines);
    std::vector<int> cand, frontCand;
    // The plain way keeps every line's present ends side by side (a line absorbed has none; a
    // line changes only while it is visited, and is brought up to date after).
    // Ends that are not there are NaN, which no end is near.
    struct endsrec {
        xyrec front, back;
    };
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<endsrec> present(plain ? static_cast<size_t>(n) : 0);
    auto refresh = [&](int k) {
        const Txyvalues& l = lines[k];
        endsrec& e = present[static_cast<size_t>(k)];
        if (l.size() >= 2)
            e = {l.front(), l.back()};
        else
            e = {{none, none}, {none, none}};
    };
    for (int k = 0; k < n && plain; ++k) refresh(k);
    // The lines with an end within snap of p or q (as the index gives them: each once, ascending):
    // by x first, the four tests at once.
    auto plainCandidates = [&](const xyrec& p, const xyrec& q) {
        auto near = [&](const xyrec& a, const xyrec& b) {
            return std::fabs(a.x - b.x) < snap && std::fabs(a.y - b.y) < snap;
        };
        cand.clear();
        for (int k = 0; k < n; ++k) {
            const endsrec& e = present[static_cast<size_t>(k)];
            const bool byX = (std::fabs(p.x - e.front.x) < snap) | (std::fabs(p.x - e.back.x) < snap) |
                             (std::fabs(q.x - e.front.x) < snap) | (std::fabs(q.x - e.back.x) < snap);
            if (byX && (near(p, e.front) || near(p, e.back) || near(q, e.front) || near(q, e.back)))
                cand.push_back(k);
        }
    };
    std::vector<bool> passed(static_cast<size_t>(n), false);
    // A failure ends the visit: the lines not yet visited are dropped.
    int visited = n;
    // Made once for each way, so that the index's way runs without the plain way's tests.
    auto visit = [&](int i, auto plainWay) {
        constexpr bool byList = decltype(plainWay)::value;
        Txyvalues& line = lines[i];
        if (line.empty()) return;
        TgrowingLine g(line, store.parked);
        bool indexedAtStart = line.size() >= 2;
        // The index's lines near the front, kept while the front stays: what is added meanwhile
        // is this line's own, and lines absorbed meanwhile are empty, so asking again would
        // give nothing else to count.
        bool frontAsked = false;
        // The entries that were likely made for the present front and back (the index checks
        // them): a line's two ends are entered one after the other, in the order of the lines.
        auto entryOf = [](int k, int side) { return k < std::numeric_limits<int>::max() / 2 ? 2 * k + side : -1; };
        int frontAt = entryOf(i, 0), backAt = entryOf(i, 1);
        while (i < n - 1 && worthTesting(g.front(), line.back())) {
            if (g.size() >= 2 && endsEqual(g.front(), line.back())) {
                closeUp(g);
                break;
            }
            // The lines met at the front and at the back: how many, and the first of each.
            int starts = 0, endsMet = 0, firstStart = -1, firstEnd = -1;
            if constexpr (byList) {
                plainCandidates(g.front(), line.back());
                for (size_t c1 = 0; c1 < cand.size() && (starts < 2 || endsMet < 2); ++c1) {
                    const int k = cand[c1];
                    if (k == i || lines[k].size() < 2) continue;
                    const Txyvalues& c = lines[k];
                    if (endsEqual(g.front(), c.front()) || endsEqual(g.front(), c.back())) {
                        if (starts == 0) firstStart = k;
                        ++starts;
                    }
                    if (endsEqual(line.back(), c.front()) || endsEqual(line.back(), c.back())) {
                        if (endsMet == 0) firstEnd = k;
                        ++endsMet;
                    }
                }
            } else {
                // The front and the back counted apart: only a line with an end near one of
                // them can meet it, and the first of each is the first in ascending order as
                // well. The back is asked only where the front does not decide.
                // The lines of a list other than this one with an end that meets p: how many
                // (up to 2) and the first.
                auto meeting = [&](const std::vector<int>& list, const xyrec& p, int& first) {
                    int met = 0;
                    for (size_t c1 = 0; c1 < list.size() && met < 2; ++c1) {
                        const int k = list[c1];
                        if (k == i || lines[k].size() < 2) continue;
                        if (endsEqual(p, lines[k].front()) || endsEqual(p, lines[k].back())) {
                            if (met == 0) first = k;
                            ++met;
                        }
                    }
                    return met;
                };
                if (!frontAsked) {
                    ends.near(g.front(), frontCand, frontAt);
                    frontAsked = true;
                }
                starts = meeting(frontCand, g.front(), firstStart);
                if (starts != 1) {
                    ends.near(line.back(), cand, backAt);
                    endsMet = meeting(cand, line.back(), firstEnd);
                }
            }
            int absorbed = -1;
            if (starts == 1) {
                absorbed = firstStart;
                Txyvalues& B = lines[absorbed];
                const bool reverse = !endsEqual(g.front(), B.back());
                g.prePend(B, reverse);
                frontAsked = false;
                frontAt = entryOf(absorbed, reverse ? 1 : 0);
            } else if (endsMet == 1) {
                absorbed = firstEnd;
                const Txyvalues& B = lines[absorbed];
                // Room to grow by doubling: append reserves only what it adds.
                if (line.capacity() < line.size() + B.size()) line.reserve(2 * (line.size() + B.size()));
                const bool reverse = endsEqual(line.back(), B.back());
                util->append(line, B, reverse);
                backAt = entryOf(absorbed, reverse ? 0 : 1);
            } else {
                break;
            }
            // A line added at the back gives its memory back now, while it is still in the caches
            // (after the stitch the blocks of many lines would each be fetched again only to be
            // freed); one put in front is empty already.
            Txyvalues().swap(lines[absorbed]);
            if constexpr (byList) {
                refresh(absorbed);
            } else {
                // The end that moved is the absorbed line's far end, whose entry now answers for
                // this line; a line too short to be indexed gets its ends' entries now.
                ends.absorbed(absorbed, i);
                if (!indexedAtStart) {
                    ends.add(i, g.front());
                    ends.add(i, line.back());
                }
            }
            indexedAtStart = true;
            if (g.size() >= 2 && endsEqual(g.front(), line.back())) {
                closeUp(g);
                break;
            }
        }
        g.finish();
        if constexpr (byList) refresh(i);
        if (!line.empty()) passed[static_cast<size_t>(i)] = true;
    };
    for (int i = 0; i < n; ++i) {
        try {
            if (plain)
                visit(i, std::true_type{});
            else
                visit(i, std::false_type{});
        } catch (const std::exception&) {
            yo("Stitch lines error");
            visited = i;
            break;
        }
    }
    // Lines absorbed after they were passed on are gone as well: nothing is kept twice.
    TpolyXyValues result;
    for (int i = 0; i < visited; ++i)
        if (passed[static_cast<size_t>(i)] && !lines[i].empty()) result.push_back(std::move(lines[i]));
    lines = std::move(result);
}
