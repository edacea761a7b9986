// Damaged shapes and hostile numbers through every operation: not-a-number and infinite
// coordinates, coordinates near the largest double, repeated points, shapes of no length and no
// area, empty and one-point shapes, and tolerances, steps and distances of those kinds. Every
// operation returns (the sanitizer build checks it does so without undefined behaviour), its
// outputs stay within a size that the inputs explain, and the shared settings are as before.
// One test per operation, so that an operation that does not return is named by the test that
// does not end.
#include "geomtest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A quiet not-a-number passes through arithmetic without stopping it and compares false with
// everything, itself included, so a loop that ends on x >= limit does not end once x holds it.
// Inside this namespace the constant also hides any global nan() function that <cmath> declares.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Differences and products turn it into not-a-number: inf - inf and 0 * inf are both nan, so one
// infinite ordinate can give an operation both kinds of bad value.
constexpr double inf = std::numeric_limits<double>::infinity();

// Outputs may hold a few times the points given, never millions.
constexpr size_t most = 100000;

// One row of the table below. The name goes into the failure trace, so it should tell the rows
// apart.
struct Tdamaged {
    const char* name;
    Txyvalues xy;
};

// The table is built on the first call and lives to the end of the program. Tin keeps a reference
// into it, so it must stay a static and must not change while a test runs.
const std::vector<Tdamaged>& damagedChains() {
    // The extreme rows differ in where the arithmetic gives way. At 1e300 a difference of 2e300 is
    // still finite but its square overflows to infinity. At 1.7e308 the difference of the two
    // ends, 3.4e308, has already overflowed. At 1e-300 the square underflows to 0, so a length
    // taken from squares is 0 although the points differ. "no area" runs out to x = 2 and back
    // over itself, so it is closed and encloses nothing.
    static const std::vector<Tdamaged> chains = {
        {"empty", {}},
        {"one point", {{5, 5}}},
        {"no length", {{1, 1}, {1, 1}}},
        {"one point repeated", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"no area", {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {"not a number", {{0, 0}, {nan, 1}, {2, 0}, {3, 3}, {0, 0}}},
        {"all not a number", {{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}}},
        {"infinite", {{0, 0}, {inf, 1}, {2, -inf}, {3, 3}, {0, 0}}},
        {"near the largest",
         {{1e300, 1e300}, {-1e300, 1e300}, {-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}}},
        {"largest", {{1.7e308, 0}, {-1.7e308, 0}, {0, 1.7e308}, {1.7e308, 0}}},
        {"tiny", {{0, 0}, {1e-300, 0}, {1e-300, 1e-300}, {0, 0}}},
        {"back and forth", {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}}},
    };
    return chains;
}

// Tolerances, steps, distances and positions.
constexpr double params[] = {nan, inf, -inf, 1e300, -1, 0, 1e-300, 0.5};

// Adds up the points of the rings. An empty ring or an empty shape counts 0, so an operation that
// yields nothing passes the limit.
size_t points(const TpolyXyValues& xy) {
    size_t n = 0;
    for (const Txyvalues& r : xy) n += r.size();
    return n;
}

// Sums the overload above over the polygons, so it has to follow it.
size_t points(const TpolyPolyXYvalues& xy) {
    size_t n = 0;
    for (const TpolyXyValues& p : xy) n += points(p);
    return n;
}

// One damaged chain in the forms the operations take, and one hostile number.
struct Tin {
    // A reference, not a copy: the chain must outlive this object, as the rows of the static table
    // do. It is const, so operations that edit a chain in place are given a copy.
    const Txyvalues& xy;
    // The damaged chain as the only ring, so it is also ring 0, the outer one.
    const TpolyXyValues poly;
    // A sound ring 0 with the damaged chain as ring 1. Together with poly this puts the damage
    // once in the outer ring and once in a later one.
    const TpolyXyValues mixed;
    const Tpoints ipts;
    // Signed, so that n - 1 is -1 for the empty chain rather than a huge unsigned number.
    const int n;
    // The only member that changes: the test sets it before each run of an operation that takes a
    // number. For the others it stays 0.
    double p = 0;
    const Txyvalues square = unitSquareCW();

    // Each member is made from the chain argument and not from another member, so the order of the
    // declarations does not matter here.
    explicit Tin(const Txyvalues& chain)
        : xy(chain), poly{chain}, mixed{unitSquareCW(), chain}, ipts(toPixels(chain)),
          n(static_cast<int>(chain.size())) {}

    // Converting a double that int cannot hold is undefined behaviour, which the sanitizer build
    // would report against the test itself. Ordinates that are not finite, or are 1e9 or more in
    // size, therefore become 0, and the rest are cut to whole numbers. The point (nan, 1) becomes
    // (0, 1), and the five corners at 1e300 become five points at (0, 0). The number of points
    // stays that of the chain.
    static Tpoints toPixels(const Txyvalues& xy) {
        Tpoints pts;
        for (const xyrec& q : xy)
            pts.push_back({std::isfinite(q.x) && std::fabs(q.x) < 1e9 ? static_cast<int>(q.x) : 0,
                           std::isfinite(q.y) && std::fabs(q.y) < 1e9 ? static_cast<int>(q.y) : 0});
        return pts;
    }
};

// One row per test. An operation is added by adding a row: the parameter range and the test names
// below are both taken from this table.
struct Top {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    // False: the operation takes no hostile number; it runs once per chain.
    bool takesParam;
    // Gets the fixture's manager and the input. The lambdas capture nothing, so what carries over
    // between runs is held in the managers and other shared objects, not in the row.
    std::function<void(TlineMan* lm, Tin& in)> run;
};

// clang-format off
const std::vector<Top>& operations() {
    // Built once by whichever caller comes first. A row's index is the test parameter, so the
    // order has to stay fixed while the program runs.
    static const std::vector<Top> ops = {
        // Crossings, overlaps and shared edges.
        {"Crossings", false, [](TlineMan* lm, Tin& in) {
            Tdlist ul, ul2;
            lm->linesCross(-1, 0.5, 5, 0.5, in.xy, ul);
            lm->linesCross(-1, 0.5, 5, 0.5, in.mixed, ul);
            lm->linescross(-1, 0.5, 5, 0.5, in.xy);
            lm->linescross(-1, 0.5, 5, 0.5, in.xy, 0, in.n, true);
            lm->linescross(in.xy, in.square);
            lm->linescross(in.xy, in.square, ul, ul2);
            // The chain against itself: each segment coincides with its twin and each vertex is
            // shared.
            lm->linescross(in.xy, in.xy, ul, ul2);
        }},
        {"Cut", true, [](TlineMan* lm, Tin& in) { double x = 0, y = 0; lm->getCut(in.xy, in.p, x, y); }},
        {"Overlap", false, [](TlineMan* lm, Tin& in) {
            lm->Overlap(in.xy, in.square);
            // Both orders are run, since the two arguments need not be handled alike and either
            // may be the damaged one.
            lm->Overlap(in.square, in.xy);
            lm->Overlap(in.mixed, in.mixed);
            (void)lm->identical(in.xy, in.xy);
        }},
        {"Adjacent", false, [](TlineMan* lm, Tin& in) {
            // A working copy, because in.xy is a const reference into the shared table.
            Txyvalues work = in.xy;
            TiList la, lb;
            Tpoints pa, pb;
            lm->SelfAdjacent(work, la);
            lm->Adjacent(in.xy, in.square, la, lb, true);
            lm->Adjacent(in.mixed, in.mixed, pa, pb, true);
            (void)lm->Adjacent(in.mixed, in.mixed);
        }},
        {"Join", false, [](TlineMan* lm, Tin& in) {
            Txyvalues work = in.xy;
            lm->Join(work, in.square, true);
            // Starts afresh from the sound square, so that this time the damaged chain is the one
            // being joined on.
            work = in.square;
            lm->Join(work, in.xy, false);
            TpolyXyValues out = in.mixed;
            lm->Join(out, in.poly, true, true);
            lm->SelfJoin(in.xy, out);
            lm->SelfJoin(in.mixed, out);
            // Looks at out once, after the joins above have each been handed it.
            EXPECT_LE(points(out), most);
        }},
        // Distances and points on lines.
        {"DistanceTo", true, [](TlineMan* lm, Tin& in) {
            double u = 0, xc = 0, yc = 0;
            int loop = 0;
            // The hostile number is the x of the query point here and the y in the next call.
            lm->DistanceTo(in.p, 0.5, in.xy, u, xc, yc);
            lm->DistanceTo(0.5, in.p, in.mixed, loop, u, xc, yc);
        }},
        {"DistanceBetweenChains", false, [](TlineMan* lm, Tin& in) {
            double ua = 0, ub = 0, xa = 0, ya = 0, xb = 0, yb = 0;
            int loop = 0, loopb = 0;
            lm->DistanceTo(in.xy, in.square, ua, xa, ya, ub, xb, yb);
            lm->DistanceTo(in.square, in.xy, ua, xa, ya, ub, xb, yb);
            lm->DistanceTo(in.mixed, in.poly, loop, ua, xa, ya, loopb, ub, xb, yb);
        }},
        {"DistanceLessThan", true, [](TlineMan* lm, Tin& in) {
            // dd is a copy, so in.p keeps its value for the calls below whatever this one does to
            // its argument.
            double u = 0, xc = 0, yc = 0, dd = in.p;
            lm->DistanceLessThan(0.5, 0.5, in.xy, u, xc, yc, dd);
            (void)lm->DistanceLessThan(0.5, 0.5, in.xy, in.p);
            (void)lm->DistanceLessThan(in.xy, in.square, in.p);
            (void)lm->DistanceLessThan(in.square, in.xy, in.p);
            (void)lm->DistanceLessThan(in.xy, in.mixed, in.p);
        }},
        {"PointOnLine", true, [](TlineMan* lm, Tin& in) {
            int vertex = 0, loop = 0;
            double u = 0, snap = in.p;
            Txyzvalues vud;
            lm->PointOnLine(0.5, 0, in.p, in.xy, vertex, u);
            lm->PointOnLine(0.5, 0, in.p, in.mixed, loop, vertex, u);
            // The switch lives in the manager that all runs of this test share. It is put back
            // after the one call that is tried with it on, or the next number and the next chain
            // would start with it set.
            lm->snaptocorners = true;
            lm->PointOnLine(0.5, 0, in.p, in.xy, vud, vertex);
            lm->snaptocorners = false;
            lm->PointOnVertex(0.5, 0, snap, in.xy, vertex);
            TpolyXyValues out = in.mixed;
            lm->insertVertex(0.5, 0, in.p, out);
        }},
        // Measures.
        {"Lengths", true, [](TlineMan* lm, Tin& in) {
            double x = 0, y = 0, u = 0, dx = 0, dy = 0;
            int ix = 0, iy = 0;
            (void)lm->linelength(in.xy, in.p, 1.5);
            (void)lm->linelength(in.xy, in.p);
            lm->LinePercentPoint(x, y, in.xy, in.p);
            lm->LinePercentPoint(u, in.xy, in.p);
            // The overloads for whole-number points get the converted chain, while in.p stays as
            // hostile as before.
            lm->LinePercentPoint(ix, iy, in.ipts, in.p);
            lm->lineFromEnd(ix, iy, dx, dy, in.ipts, in.p, true);
            lm->lineFromEnd(ix, iy, dx, dy, in.ipts, in.p, false);
        }},
        {"Measures", false, [](TlineMan* lm, Tin& in) {
            double x = 0, y = 0, xc = 0, yc = 0, r = 0;
            int ix = 0, iy = 0;
            (void)lm->linelength(in.mixed);
            lm->area(in.mixed);
            lm->area(in.ipts);
            lm->area(in.xy, 3, 4);
            lm->bounds(x, y, xc, yc, in.mixed);
            lm->Centroid(in.mixed, x, y);
            lm->psuedoWidth(in.xy);
            (void)lm->aspectRatio(in.xy);
            lm->boundingCircle(in.xy, x, y, r);
            lm->plumpness(in.xy);
            lm->LineMidPoint(x, y, in.xy);
            lm->LineMidPoint(ix, iy, in.ipts);
        }},
        {"SeedPoint", false, [](TlineMan* lm, Tin& in) {
            double x = 0, y = 0;
            lm->seedPoint(x, y, in.xy);
            lm->seedPoint(x, y, in.mixed, true);
        }},
        // Containment.
        {"Containment", true, [](TlineMan* lm, Tin& in) {
            (void)lm->inLoop(in.p, 0.5, in.xy);
            // The same number stands in two arguments at once, so both can be not-a-number or
            // infinite together.
            lm->inOrOnLoop(0.5, in.p, in.p, in.xy);
            lm->inOrOnPolygon(0.5, 0.5, in.p, in.mixed);
            lm->inOrOnWhichLoop(0.5, 0.5, in.p, in.mixed);
        }},
        {"WhichLoop", false, [](TlineMan* lm, Tin& in) {
            TpolyPolyXYvalues polys;
            (void)lm->inLoop(0, 0, in.ipts);
            lm->inWhichLoop(0.5, 0.5, in.mixed);
            (void)lm->inHole(0.5, 0.5, in.mixed);
            (void)lm->closestToWhichLoop(0.5, 0.5, in.mixed);
            lm->inLoops(0.5, 0.5, in.mixed);
            lm->inPolygon(0.5, 0.5, in.mixed);
            // polys has been left empty on purpose: this is the case of a list with no polygons at
            // all.
            lm->inPolygon(0.5, 0.5, polys);
        }},
        // Chain editing.
        {"CloseAndShorten", true, [](TlineMan* lm, Tin& in) {
            (void)lm->closed(in.xy, 0.1);
            (void)lm->acute(in.xy);
            // closeLoop and shorten work on the same copy, so shorten sees the chain as closed.
            // The later edits mostly start again from in.xy, as a chain already cut down would no
            // longer hold all the damage.
            Txyvalues work = in.xy;
            lm->closeLoop(work);
            lm->shorten(work, 1, in.p);
            work = in.xy;
            lm->truncate(work, in.p);
            work = in.xy;
            lm->truncate(work, 1, in.p, 0, in.p);
            lm->extract(work, in.xy, in.p, 1.5);
            lm->extract(work, in.xy, 0, in.p, 1, 0.5);
            work = in.xy;
            // The chain is put in front of a copy of itself, so both sides of the join are
            // damaged.
            lm->prePend(work, in.xy, true);
        }},
        {"Split", true, [](TlineMan* lm, Tin& in) {
            Txyvalues work = in.xy, tail;
            TpolyXyValues out;
            lm->splitChain(work, tail, 1, in.p);
            // The hostile position comes first, so the list is out of order when it is large:
            // 1e300 stands before 0.5. With nan it has no order at all.
            lm->splitchain(in.xy, out, Tdlist{in.p, 0.5, 1.5, 2.5});
            EXPECT_LE(points(out), most);
        }},
        {"Transform", true, [](TlineMan* lm, Tin& in) {
            // The same shape goes through all four calls, so the later ones work on what the
            // earlier ones made of it, the square of ring 0 included.
            TpolyXyValues out = in.mixed;
            lm->shift(out, in.p, 1);
            lm->stretch(out, 0, 0, in.p, 2);
            lm->stretch(out, 0, 0, 2, in.p, in.p);
            lm->rotate(out, in.p, 0, in.p);
        }},
        {"Clean", true, [](TlineMan* lm, Tin& in) {
            Txyvalues work = in.xy;
            // Each cleaning step starts from the damaged chain again. Run one after another, the
            // first could remove the repeats and spikes that the next is meant to meet.
            lm->eliminateDuplicates(work, in.p);
            work = in.xy;
            lm->eliminateSpikes(work, in.p);
            work = in.xy;
            lm->removeShortSegments(work, in.p);
            work = in.xy;
            lm->eliminateSpikes(work);
        }},
        {"Resample", true, [](TlineMan* lm, Tin& in) {
            // The last count is 10,000 times the limit, so a result with one point per step fails
            // the check, if memory lasts that long. The size has to be bounded by something other
            // than the count asked for.
            for (const int steps : {0, 3, 1000000000}) {
                Txyvalues work = in.xy;
                lm->resample(work, in.p, steps);
                EXPECT_LE(work.size(), most);
            }
            Txyvalues work = in.xy;
            lm->resampleWithoutloss(work, in.p);
            EXPECT_LE(work.size(), most);
            Tpoints iw = in.ipts;
            lm->resample(iw, in.p);
            EXPECT_LE(iw.size(), most);
        }},
        // Self-cuts and loops.
        {"SelfCuts", false, [](TlineMan* lm, Tin& in) {
            Tdlist ul;
            TpolyDlist pu;
            TpolyXyValues out;
            lm->selfCuts(in.xy);
            // The last index is n - 1, so the empty chain passes 0 and -1, and the one-point chain
            // 0 and 0.
            lm->selfCuts(in.xy, 0, in.n - 1);
            lm->selfCuts(in.mixed, 1, 0, 2);
            lm->selfCuts(in.mixed, 1, -1, 2);
            lm->selfCuts(in.mixed);
            lm->selfcuts(in.xy, ul);
            lm->selfcuts(in.mixed, pu);
            Txyvalues work = in.xy;
            // A cut list with each kind of bad position around two ordinary ones. Without the
            // leading nan it is in rising order; with it, comparisons cannot place the first
            // entry.
            lm->applySelfCuts(work, Tdlist{nan, -1, 0.5, 1.5, 1e300, inf});
            lm->splitIntoLoops(in.xy, out);
        }},
        // Orientation, nesting and snapping.
        {"Orientation", false, [](TlineMan* lm, Tin& in) {
            TpolyXyValues out = in.mixed;
            TpolyPolyXYvalues polys;
            lm->CheckClockwise(out);
            // Takes the shape as CheckClockwise left it. The calls after this start from fresh
            // copies.
            lm->CheckClockwiseAndOrder(out);
            out = in.mixed;
            lm->CheckPolygon(out);
            out = in.mixed;
            lm->ParentPolys(out, polys, false);
        }},
        {"Snap", true, [](TlineMan* lm, Tin& in) {
            TpolyXyValues out = in.mixed;
            lm->snapOrdinates(out, in.p);
        }},
        // Slivers, axes and squaring.
        {"Slivers", false, [](TlineMan* lm, Tin& in) {
            (void)lm->isSliver(in.xy);
            (void)lm->findPolyAxis(in.xy);
            (void)lm->findLongPolyAxis(in.xy);
            // First the damaged chain as the outer ring, then as the ring after a sound square.
            TpolyXyValues out = in.poly;
            lm->MakeSquare(out);
            out = in.mixed;
            lm->MakeSquare(out);
        }},
        {"Straighten", true, [](TlineMan* lm, Tin& in) {
            Txyvalues work = in.xy;
            lm->straighten(work, in.p);
        }},
        // Hit tests.
        {"Hits", true, [](TlineMan* lm, Tin& in) {
            // The object types that the hit tests tell apart, and 7, which they treat as unknown.
            for (const int obtype : {1, 2, 6, 20, 101, 7}) {
                lm->PointHit(in.mixed, obtype, 0, 0, 1, 1, 0.5, in.p, in.p);
                // in.p is both the left side of the shape's box and the radius. At 1e300 the box
                // is inside out, its left side far beyond its right side of 1.
                lm->CircleHit(in.poly, obtype, in.p, 0, 1, 1, 0.5, 0.5, in.p);
                // Here the right sides of the shape's box and of the query box are both hostile,
                // so the two agree even when neither makes sense.
                lm->BoxHit(in.poly, obtype, 0, 0, in.p, 1, 0, 0, in.p, 1);
                lm->LineHit(in.poly, obtype, 0, 0, 1, 1, in.square, in.p);
                lm->PolyHit(in.poly, obtype, 0, 0, 1, 1, in.mixed);
                // A shape box with no width and no height, which does not fit the shape it is
                // given with.
                lm->PolyHit(in.mixed, obtype, 0, 0, 0, 0, in.poly);
                lm->LineHit(in.mixed, obtype, 0, 0, 1, 1, in.xy, 0);
            }
            // The overload for a bare chain takes no object type, so it stands outside the loop.
            lm->PointHit(in.xy, 0.5, 0.5, 0.1);
        }},
        // Stitching and manifolds.
        {"Stitch", false, [](TlineMan* lm, Tin& in) {
            // The damaged chain is in the list twice, so the ends of the two copies coincide and
            // can be matched with each other. The list is set again before each call because
            // stitching works on it in place.
            TpolyXyValues out = {in.xy, in.square, in.xy};
            lm->StitchLines(out);
            out = {in.xy, in.square, in.xy};
            lm->StitchLines(out, 0, 0, 1, 1, 0.01);
            out = {in.xy, in.square};
            lm->StitchLinesOnXedge(out, 0, 0.1);
            out = {in.xy, in.square};
            lm->StitchLinesOnYedge(out, 0, 0.1);
        }},
        {"Manifold", false, [](TlineMan* lm, Tin& in) {
            TpolyPolyXYvalues polys;
            // The damaged line comes with a sound one from x = -1 to 2 at y = 0.5, so there is a
            // real cut to make beside the damage. The next call turns the roles round: damaged
            // ring, sound line.
            lm->MakeManifold(in.square, {in.xy, {{-1, 0.5}, {2, 0.5}}}, polys);
            lm->MakeManifold(in.xy, {{{-1, 0.5}, {2, 0.5}}}, polys);
            lm->MakeManifold(0, 0, 1, 1, {in.xy}, polys);
            lm->MakeManifold(0.5, 0.5, 1, 1, 16, {in.xy}, polys);
            lm->MakeManifold(in.mixed, {in.xy, {{-1, 0.5}, {2, 0.5}}}, polys);
            EXPECT_LE(points(polys), most);
        }},
        // The segment calculator, the chain intersector and the cutters.
        {"Segments", false, [](TlineMan*, Tin& in) {
            // One calculator serves all segments of the chain, so whatever it keeps from one
            // segment is there when the next is set.
            TlinesIntersect li;
            double ua = 0, ub = 0, xa = 0, xb = 0;
            // Written as k + 1 < n, the loop does not run for the empty and one-point chains,
            // which also keeps the reads of xy[0] and xy[n - 1] below in range.
            for (int k = 0; k + 1 < in.n; ++k) {
                li.setx1(in.xy[k].x), li.sety1(in.xy[k].y), li.setx2(in.xy[k + 1].x), li.sety2(in.xy[k + 1].y);
                // The second segment runs from the origin to a point made of the first x and the
                // last y. For "back and forth" that is (0, 0), a segment of no length; for "near
                // the largest" it is (1e300, 1e300).
                li.setx3(0), li.sety3(0), li.setx4(in.xy[0].x), li.sety4(in.xy[in.n - 1].y);
                li.intersects();
                li.getOverlap(ua, ub, xa, xb);
                (void)li.TeeJunction();
                li.Distance();
                li.getAngleA();
                li.getAngleB();
            }
        }},
        {"Intersector", false, [](TlineMan* lm, Tin& in) {
            // The manager's own intersector, not a new one, so it comes to each run with what the
            // run before left in it.
            TpolyIntersect& pi = *lm->polyIntersect;
            TpolyXyValues out;
            pi.intersects(-1, 0.5, 5, 0.5, in.xy, true);
            pi.intersects(0, in.xy);
            pi.intersects(-1, 0.5, 5, 0.5, in.mixed);
            pi.intersects(in.xy, in.mixed);
            pi.intersects(in.xy, in.square);
            // Copies of the pair that was intersected just above. The calls that insert and break
            // are handed no cuts, only chains, so they have to follow the intersection of the same
            // two chains.
            Txyvalues work = in.xy, work2 = in.square;
            pi.insertresults(work, work2);
            pi.breakLine(in.xy, out);
            pi.breakLineB(in.square, out);
            pi.polysIntersect(in.mixed, in.poly, out);
            out = {in.xy, in.square, in.xy};
            pi.spaghetti(out, true);
            out = {in.xy, in.square};
            pi.spaghetti(out, false);
            pi.selfCuts(in.xy, out);
            pi.selfCuts(in.xy);
            EXPECT_LE(points(out), most);
        }},
        {"Cutters", false, [](TlineMan*, Tin& in) {
            TCutLoop cl;
            // First a sound loop cut by the damaged chain, then the damaged loop cut by a sound
            // line, both with the same cutter. The polygon cutter below gets the same two cases.
            cl.cut(in.square, in.xy);
            cl.cut(in.xy, {{0, 0.5}, {1, 0.5}});
            TCutPoly cp;
            cp.cut(in.mixed, in.xy);
            cp.cut(in.poly, {{0, 0.5}, {1, 0.5}});
        }},
        // Box tests and clipping.
        {"Box", true, [](TlineMan*, Tin& in) {
            Tbox box;
            Tdlist ul;
            double x = 0, y = 0;
            // The right side and the snap are both hostile. With -1 the box is inside out, from 0
            // to -1, and the snap is negative.
            box.minx = 0, box.miny = 0, box.maxx = in.p, box.maxy = 1, box.snap = in.p;
            // The empty chain has no first point to read, so 0 stands in for it.
            box.radialIntersects(in.xy.empty() ? 0 : in.xy[0].x, 3, x, y);
            box.lineintersects(-1, 0.5, 5, 0.5);
            box.lineintersects(in.xy);
            box.lineintersects(in.xy, ul);
            box.lineintersects(in.xy, ul, 16);
            box.PolygonIntersects(in.mixed, false);
            box.PolygonIntersects(0, 0, 1, 1, in.xy, true);
            TpolyXyValues out = in.mixed;
            box.clipPolygon(out, 0, 0, in.p, in.p);
            EXPECT_LE(points(out), most);
        }},
        {"ClipToBox", true, [](TlineMan*, Tin& in) {
            Tdlist ul;
            // clipper is shared by the whole program and keeps its output in results, which is why
            // the check below reads it there.
            clipper->clipToBox(0, 0, in.p, 1, in.poly, 6);
            clipper->clipToBox(0, 0, in.p, 1, in.mixed, 2);
            clipper->findCuts(in.xy, in.square, ul);
            EXPECT_LE(points(clipper->results), most);
        }},
        {"Clip", false, [](TlineMan*, Tin& in) {
            for (const int obtype : {1, 2, 6, 20, 9}) {
                clipper->clipToBox(0.2, 0.2, 0.8, 0.8, in.mixed, obtype);
                clipper->clipToLoop(in.xy, in.mixed, obtype);
                clipper->clipToLoop(in.square, in.poly, obtype);
                clipper->clipToPolygon(in.mixed, in.poly, obtype);
                clipper->clipToPolygon(in.poly, in.mixed, obtype);
                // Checked once per object type, since the next pass clips into the same shared
                // results.
                EXPECT_LE(points(clipper->results), most);
            }
            clipper->cutPolygon(in.mixed, in.xy);
            clipper->cutPolygon(in.poly, {{-1, 0.5}, {2, 0.5}});
            clipper->cutLine(in.xy, in.square);
            clipper->cutLine(in.square, in.xy);
            // A view with a real box and a rotation other than 0, so that clipping to it is not
            // just clipping to an upright box.
            Tview view;
            view.box = TRect{0, 0, 400, 300};
            view.setmp(0.01);
            view.rotation = 30;
            clipper->clip(&view, in.mixed, 6, 5);
            clipper->clip(&view, in.poly, 2);
        }},
        // Smooth curves.
        {"Curve", true, [](TlineMan*, Tin& in) {
            Tsinuous curve;
            Txyvalues work;
            double x = 0, y = 0;
            // The curve has to be given its points first: the calls that follow pass only a
            // position or a step. setXYi comes last because it gives the curve other points.
            curve.setXY(in.xy);
            curve.getXY(x, y, in.p);
            (void)curve.getDirection(in.p);
            curve.GetXY(work, in.p);
            // An output that grew as 1 / p would be far past the limit at p = 1e-300.
            EXPECT_LE(work.size(), most);
            curve.setXYi(in.ipts);
        }},
        // Buffers, simple offsets and symbol lines.
        {"Buffer", true, [](TlineMan*, Tin& in) {
            TbufferLite buffer;
            buffer.execute(in.xy, in.p, true);
            buffer.execute(in.xy, in.p, false);
            buffer.execute(in.ipts, in.p, true);
            buffer.execute(in.mixed, in.p);
            // The overload for a single point, with the number as both its y and the distance.
            buffer.execute(0.5, in.p, in.p);
            EXPECT_LE(points(buffer.results), most);
        }},
        {"BufferVariants", true, [](TlineMan*, Tin& in) {
            TbufferLite buffer;
            buffer.executeTorus(in.xy, in.p);
            buffer.ExecuteRoundEnded(in.xy, in.p);
            buffer.ExecuteRightLine(in.xy, in.p);
            buffer.ExecuteLeftArea(in.xy, in.p);
            buffer.executeClosed(in.xy, in.p);
            EXPECT_LE(points(buffer.results), most);
        }},
        {"Offsets", true, [](TlineMan*, Tin& in) {
            TbufferLite buffer;
            buffer.executeSimpleLine(in.ipts, in.p);
            buffer.executeSimpleRightLine(in.xy, in.p);
            buffer.executeSimpleRightArea(in.xy, in.p);
            EXPECT_LE(points(buffer.results), most);
        }},
        {"SymbolLine", true, [](TlineMan*, Tin& in) {
            TbufferLite buffer;
            int symbols = 0;
            // Symbols are reported through this callback and not as points, so they are counted
            // here. The count takes in both calls below, and the cast in the check keeps the
            // comparison between signed numbers.
            buffer.onSymbol = [&](TObject*) { ++symbols; };
            buffer.symbolLine(in.xy, in.p);
            buffer.symbolLine(in.ipts, in.p);
            EXPECT_LE(symbols, static_cast<int>(most));
        }},
    };
    return ops;
}
// clang-format on

class HostileTest : public GeomTest, public ::testing::WithParamInterface<size_t> {};

// One instance runs one operation over all 12 chains, and over all 8 numbers as well if it takes
// one, which makes 96 runs. A call that does not return is found by the name of the test; a failed
// check is found by the traces.
TEST_P(HostileTest, ReturnsOnDamagedShapes) {
    const Top& op = operations()[GetParam()];
    for (const Tdamaged& d : damagedChains()) {
        SCOPED_TRACE(d.name);
        // Built once per chain and shared by all its numbers, which is sound because only p
        // changes between runs.
        Tin in(d.xy);
        if (!op.takesParam) {
            op.run(lm, in);
        } else {
            for (const double p : params) {
                // Nested inside the chain's trace, so a check that fails within run is reported
                // with both the chain and the number.
                SCOPED_TRACE(p);
                in.p = p;
                op.run(lm, in);
            }
        }
        // Checked after all the numbers of a chain, outside their trace, so a failure names the
        // chain but not the number. Nothing here restores the setting, so once it is wrong later
        // chains can fail too: look at the first one reported.
        EXPECT_EQ(trig->equality, Ttrig::defaultEquality);
        EXPECT_FALSE(util->allowduplicates);
    }
}

// The end of the range is excluded, so the indices run from 0 to size - 1, each a valid row.
INSTANTIATE_TEST_SUITE_P(Operations, HostileTest, ::testing::Range<size_t>(0, operations().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // Names the instance after its row instead of its index, so a test
                             // filter still fits when rows are added or moved.
                             return std::string(operations()[info.param].name);
                         });

} // namespace
