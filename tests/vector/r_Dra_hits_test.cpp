// Hit tests on the collection: point hits with their kinds, parts and vertices, inside hits of
// polygons, area hits by box, circle, chain and polygon, hidden objects and view tests.
#include "r_Dra.h"
#include "r_hitList.h"
#include "shapedata.h"
#include "vectortest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Builds small collections of drawing objects with known geometry, asks them what lies at a point,
// in an area or in a view, and compares the answers with figures worked out by hand. A query
// leaves its records in the collection's own hit list, fhits, and side results such as hittest and
// polyIn on the collection, so the tests read these right after the call and before the next query
// replaces them. The last test generates objects and queries with a Python script, replays its
// output line by line through the same calls and compares the indices found with Shapely's.
class HitTest : public VectorTest {};

namespace {

// Reads the indices in the order the hit list holds them, so a comparison with a vector checks the
// order of the hits as well as which objects were found.
std::vector<int> hitIndices(const TgobArray& c) {
    std::vector<int> out;
    for (int i = 0; i < c.fhits->getcount(); ++i) out.push_back(c.fhits->getitem(i)->index);
    return out;
}

} // namespace

TEST_F(HitTest, TheBackMostObjectAnswersFirst) {
    TgobArray c;
    // The squares span 0 to 10 and 5 to 15, so (7, 7) lies in both and (12, 12) in the second
    // alone. hitOne stops with one record for index 0, the object added first, while hit collects
    // both.
    c.add(6, TpolyXyValues{squareCW(0, 0, 10)});
    c.add(6, TpolyXyValues{squareCW(5, 5, 10)});
    EXPECT_EQ(c.hitOne(7, 7, 0.1), 0);
    EXPECT_EQ(c.fhits->getcount(), 1);
    EXPECT_TRUE(c.hit(7, 7, 0.1));
    EXPECT_EQ(hitIndices(c), (std::vector<int>{0, 1}));
    const Thitrec* h = c.fhits->getitem(1);
    EXPECT_EQ(h->hittype, 1);
    EXPECT_EQ(h->obType, 6);
    EXPECT_EQ(h->tag, reinterpret_cast<intptr_t>(&c));
    EXPECT_EQ(c.hittest, 1);
    // polyIn holds the index of a polygon the point is inside. With both squares around (7, 7) it
    // ends as 1, the later one, although hitOne answers 0 for the same point.
    EXPECT_EQ(c.polyIn, 1);
    EXPECT_EQ(c.hitPoly(12, 12), 1);
    EXPECT_EQ(c.hitPoly(20, 20), -1);
    EXPECT_EQ(c.hitOne(30, 30, 1), -1);
}

TEST_F(HitTest, PointHitsTellTheKindPartAndVertex) {
    // The kind is a sum of bits: 2 for a hit on the line, 4 for a vertex, 8 for the first vertex
    // and 16 for the last. So the first vertex gives 2 + 4 + 8 = 14, the last 2 + 4 + 16 = 22, a
    // middle one 6 and a bare segment 2.
    const struct {
        const char* name;
        double x, y;
        int kind, loop, vertex;
        double u, hx, hy;
        bool end;
    } cases[] = {
        {"first vertex", 0.05, 0, 14, 0, 0, 0, 0, 0, true},
        {"last vertex", 10, 10.02, 22, 0, 2, 0, 10, 10, true},
        {"middle vertex", 10.03, -0.03, 6, 0, 1, 0, 10, 0, false},
        {"on a segment", 4, 0.05, 2, 0, 0, 0.4, 4, 0, false},
        {"second part", 20, 5, 2, 1, 0, 0.5, 20, 5, false},
    };
    TgobArray c;
    c.add(2, TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}}, {{20, 0}, {20, 10}}});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(c.hit(k.x, k.y, 0.1));
        // One record per object is expected even near a corner, where two segments are within the
        // snap distance.
        ASSERT_EQ(c.fhits->getcount(), 1);
        const Thitrec* h = c.fhits->getitem(0);
        EXPECT_EQ(h->hittype, k.kind);
        EXPECT_EQ(h->loop, k.loop);
        EXPECT_EQ(h->vertex, k.vertex);
        EXPECT_NEAR(h->u, k.u, 1e-9);
        EXPECT_NEAR(h->x, k.hx, 1e-9);
        EXPECT_NEAR(h->y, k.hy, 1e-9);
        EXPECT_EQ(c.fhits->isAnEnd, k.end);
        EXPECT_EQ(c.hittest, k.kind);
    }
}

TEST_F(HitTest, PointsAndTextsAtTheirAnchor) {
    TgobArray c;
    // Both kinds answer with 4 + 32 = 36, so obType is what tells a text from a point. The
    // position reported is the anchor, 3, and not the 3.05 tested.
    c.addPoint(3, 4);
    c.add(20, Txyvalues{{8, 8}});
    ASSERT_TRUE(c.hit(3.05, 4, 0.1));
    EXPECT_EQ(c.fhits->getitem(0)->hittype, 36);
    EXPECT_EQ(c.fhits->getitem(0)->x, 3);
    ASSERT_TRUE(c.hit(8, 7.95, 0.1));
    EXPECT_EQ(c.fhits->getitem(0)->hittype, 36);
    EXPECT_EQ(c.fhits->getitem(0)->obType, 20);
    EXPECT_FALSE(c.hit(3, 4.2, 0.1));
}

// A text laid along a chain answers at its vertices only, unless it is spread along the whole
// chain (horizontal justification 32).
TEST_F(HitTest, ATextChainAnswersAtItsVertices) {
    TgobArray c;
    Tgob* text = c.getItem(c.add(20, Txyvalues{{0, 0}, {10, 0}}));
    ASSERT_TRUE(c.hit(10, 0, 0.1));
    // The line bits 2 + 4 + 16 describe the last vertex as on a plain line, and 64 is added for a
    // text laid along a chain. In the middle, once justification 32 permits a hit there, 2 + 64
    // remains.
    EXPECT_EQ(c.fhits->getitem(0)->hittype, 2 + 4 + 16 + 64);
    EXPECT_FALSE(c.hit(5, 0, 0.1));
    text->setHjustify(32);
    ASSERT_TRUE(c.hit(5, 0, 0.1));
    EXPECT_EQ(c.fhits->getitem(0)->hittype, 2 + 64);
}

TEST_F(HitTest, EdgeHitsLeaveTheInsideOutButTellIt) {
    TgobArray c;
    c.add(2, Txyvalues{{-5, -5}, {-1, -1}});
    // The hole spans 4 to 6, so (2, 2) is in the polygon's filled part and (5, 5) is not. Neither
    // is within 0.1 of an edge, so hitEdge returns false for both and polyIn alone tells them
    // apart.
    c.add(6, TpolyXyValues{squareCW(0, 0, 10), squareCW(4, 4, 2)});
    EXPECT_FALSE(c.hitEdge(2, 2, 0.1));
    EXPECT_EQ(c.polyIn, 1);
    EXPECT_FALSE(c.hitEdge(5, 5, 0.1)); // in the hole
    EXPECT_EQ(c.polyIn, -1);
    ASSERT_TRUE(c.hitEdge(0, 5, 0.1));
    EXPECT_EQ(c.fhits->getitem(0)->hittype, 2);
    // This overload fills the list passed in instead of the collection's own. (-3, -3) lies in the
    // middle of the line, object 0.
    ThitList own;
    EXPECT_TRUE(c.hitEdge(&own, -3, -3, 0.1));
    EXPECT_EQ(own.getitem(0)->index, 0);
    // The set names the object types to test. With type 1 alone the line, type 2, is passed over,
    // though the same point found it just before.
    bSet points;
    points.set(1);
    EXPECT_FALSE(c.hitEdge(&own, -3, -3, 0.1, points));
}

TEST_F(HitTest, HiddenObjectsAreNeitherHitNorInView) {
    TgobArray c;
    c.add(6, TpolyXyValues{squareCW(0, 0, 10)});
    // State 128 hides the object from point hits, box hits and the view test. hitPolyOuterLoop
    // does not look at it and still returns index 0, so a caller that must skip hidden objects
    // cannot rely on that method for it.
    c.a[0]->state = 128;
    EXPECT_FALSE(c.hit(5, 5, 0.1));
    EXPECT_FALSE(c.hit(0, 5, 0.1));
    EXPECT_FALSE(c.BoxHit(-1, -1, 20, 20));
    EXPECT_FALSE(c.inView(0, -1, -1, 20, 20));
    EXPECT_EQ(c.hitPolyOuterLoop(5, 5), 0);
    c.a[0]->state = 0;
    EXPECT_TRUE(c.inView(0, 10, 10, 20, 20)); // touching corners
    EXPECT_FALSE(c.inView(0, 11, 11, 20, 20));
    // Index 3 is outside a collection of one object, and the answer is false rather than an error.
    EXPECT_FALSE(c.inView(3, -1, -1, 20, 20));
}

TEST_F(HitTest, AreaHitsByBoxCircleChainAndPolygon) {
    TgobArray c;
    c.add(6, TpolyXyValues{squareCW(0, 0, 10)}); // 0
    c.add(2, Txyvalues{{20, 0}, {30, 10}});      // 1
    c.addPoint(40, 40);                          // 2
    c.add(20, Txyvalues{{50, 50}});              // 3
    c.getItem(c.add())->setType(12);             // 4: parts in polyxy are never hit
    c.a[4]->polyxy = {{squareCW(0, 0, 100)}};
    // The bounds are brought up to date by hand because polyxy was assigned directly. They then
    // overlap the boxes below, so it is the type, not stale bounds, that keeps object 4 out of the
    // results.
    c.a[4]->updateBounds();
    // The box inside the polygon touches no edge and must still find it. The box beside the line
    // lies within the line's bounds of 20 to 30 by 0 to 10 but misses the diagonal, so a
    // comparison of bounds alone would give a wrong hit.
    const struct {
        const char* name;
        double x1, y1, x2, y2;
        std::vector<int> found;
    } boxes[] = {
        {"inside the polygon", 2, 2, 3, 3, {0}},      {"across the line", 24, 0, 26, 10, {1}},
        {"beside the line", 21, 5, 22, 9, {}},        {"round the point and text", 39, 39, 51, 51, {2, 3}},
        {"everything", -1, -1, 60, 60, {0, 1, 2, 3}},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(c.BoxHit(b.x1, b.y1, b.x2, b.y2), !b.found.empty());
        EXPECT_EQ(hitIndices(c), b.found);
        // The same box with its corners exchanged must find the same objects, so callers may pass
        // the corners of a drag in either direction.
        c.BoxHit(b.x2, b.y2, b.x1, b.y1);
        EXPECT_EQ(hitIndices(c), b.found);
    }
    EXPECT_EQ(c.fhits->getitem(3)->obType, 20);
    // The point at (40, 40) is 2 from the first centre, within the radius of 2.5, and 3 from the
    // second, outside it.
    EXPECT_TRUE(c.CircleHit(40, 42, 2.5));
    EXPECT_EQ(hitIndices(c), (std::vector<int>{2}));
    EXPECT_FALSE(c.CircleHit(40, 43, 2.5));
    EXPECT_TRUE(c.PolyHit(squareCW(25, -5, 20)));
    EXPECT_EQ(hitIndices(c), (std::vector<int>{1}));
    // The square from -5 to 95 covers the geometry of all five objects, so the type set is what
    // reduces the answer to the polygon.
    bSet polygons;
    polygons.set(6);
    EXPECT_TRUE(c.PolyHit(TpolyXyValues{squareCW(-5, -5, 100)}, polygons));
    EXPECT_EQ(hitIndices(c), (std::vector<int>{0}));
    // A known value in seedx lets the checks after the chain hit tell an object whose seed was
    // reset to seedNotComputed from one left untouched.
    for (Tgob* g : c.a) g->seedx = 1;
    EXPECT_TRUE(c.LineHit(Txyvalues{{-5, 5}, {15, 5}}, 0.5));
    EXPECT_EQ(hitIndices(c), (std::vector<int>{0}));
    EXPECT_EQ(c.a[0]->seedx, seedNotComputed);
    EXPECT_EQ(c.a[4]->seedx, 1); // not of a type tested
    // The chain runs 0.3 above the point at (40, 40), inside the tolerance of 0.5, and almost 10
    // below the text at (50, 50).
    EXPECT_TRUE(c.LineHit(Txyvalues{{20, 40.3}, {60, 40.3}}, 0.5));
    EXPECT_EQ(hitIndices(c), (std::vector<int>{2}));
}

TEST_F(HitTest, ViewsAskForTheirWorldBox) {
    Tview view;
    view.box = TRect{0, 0, 200, 100};
    view.setppmm(4);
    view.setscale(1000);
    view.centrex = 500;
    view.centrey = 300;
    // The positions below are taken from the view's own edges, so the test depends on no scale
    // arithmetic. It does need left below right and bottom below top, and stops here if an edge
    // pair is reversed.
    ASSERT_LT(view.leftx(), view.rightx());
    ASSERT_LT(view.bottomy(), view.topy());
    TgobArray c;
    c.addPoint(500, 300);
    c.addPoint(view.rightx() + 1, view.topy());
    // The line ends exactly on the lower left corner of the view, and touching counts as in view.
    // The point added before it is one unit past the right edge and is out.
    c.add(2, Txyvalues{{view.leftx() - 10, view.bottomy() - 10}, {view.leftx(), view.bottomy()}});
    EXPECT_TRUE(c.inView(0, &view));
    EXPECT_FALSE(c.inView(1, &view));
    EXPECT_TRUE(c.inView(2, &view));
}

namespace {

// Shapely's answers for generated objects: the objects as "type|WKT" lines, then for each test a
// line of the objects it finds, an inside hit marked "i". A point object is found within the snap
// box around the point tested (the test of its bounds is the whole test), everything else within
// the snap distance.
const char* const hitReference = R"PY(
import math, random, sys
from shapely.geometry import LineString, Point, Polygon, box
random.seed(20240305)
objects = []
def ring(cx, cy, r, n, turn):
    pts = []
    for k in range(n):
        a = turn * 2 * math.pi * k / n
        s = r * random.uniform(0.6, 1.0)
        pts.append((cx + s * math.cos(a), cy + s * math.sin(a)))
    return pts + [pts[0]]
for k in range(14):
    cx, cy, r = random.uniform(10, 90), random.uniform(10, 90), random.uniform(4, 12)
    holes = [ring(cx, cy, r * 0.3, 7, -1)] if k % 2 == 0 else []
    objects.append((6, Polygon(ring(cx, cy, r, 11, 1), holes)))
for k in range(14):
    x, y, pts = random.uniform(5, 95), random.uniform(5, 95), []
    for _ in range(random.randint(2, 8)):
        pts.append((x, y))
        x, y = x + random.uniform(-9, 9), y + random.uniform(-9, 9)
    objects.append((2, LineString(pts)))
for k in range(10):
    objects.append((1, Point(random.uniform(5, 95), random.uniform(5, 95))))
def found(test):
    return ' '.join(str(i) + test(t, g) for i, (t, g) in enumerate(objects) if test(t, g) is not None)
out = [str(t) + '|' + g.wkt for t, g in objects]
snap = 0.9
for _ in range(600):
    p = Point(random.uniform(0, 100), random.uniform(0, 100))
    def point(t, g):
        if t == 1:
            return '' if max(abs(g.x - p.x), abs(g.y - p.y)) <= snap else None
        if g.boundary.distance(p) <= snap if t == 6 else g.distance(p) <= snap:
            return ''
        return 'i' if t == 6 and g.contains(p) else None
    out.append('hit %r %r|%s' % (p.x, p.y, found(point)))
for _ in range(150):
    x1, y1 = random.uniform(0, 100), random.uniform(0, 100)
    x2, y2 = x1 + random.uniform(-15, 15), y1 + random.uniform(-15, 15)
    b = box(min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2))
    out.append('box %r %r %r %r|%s' % (x1, y1, x2, y2, found(lambda t, g: '' if g.intersects(b) else None)))
    c, r = Point(x1, y1), random.uniform(0.5, 8)
    out.append('circle %r %r %r|%s' % (x1, y1, r, found(lambda t, g: '' if g.distance(c) <= r else None)))
    chain = LineString([(x1, y1), (x2, y2), (x2 + random.uniform(-9, 9), y2 + random.uniform(-9, 9))])
    out.append('chain %s|%s' % (' '.join('%r %r' % q for q in chain.coords),
                                found(lambda t, g: '' if g.distance(chain) <= snap else None)))
    poly = Polygon(ring(x1, y1, random.uniform(2, 10), 6, 1))
    out.append('polygon %s|%s' % (' '.join('%r %r' % q for q in poly.exterior.coords),
                                  found(lambda t, g: '' if g.intersects(poly) else None)))
print('\n'.join(out))
)PY";

} // namespace

TEST_F(HitTest, GeneratedObjectsAreFoundWhereShapelyFindsThem) {
    KX_NEEDS(haveTool("/usr/bin/python3 -c 'import shapely'"),
             "Python's shapely (tools/deps.sh installs it)");
    const std::string dir = freshDir("hitref");
    WriteFileBytes(dir + "ref.py", hitReference);
    std::istringstream in(run("/usr/bin/python3 " + dir + "ref.py"));
    TgobArray c;
    std::string line;
    int tests = 0;
    // Must equal the snap in the script, since the expected answers were worked out with that
    // distance.
    const double snap = 0.9;
    // Writes the hits in the script's own form, such as "3 17i 20", so that whole strings can be
    // compared. The script marks inside hits for point tests alone, so the area tests pass false.
    auto found = [&c](bool withKinds) {
        std::string result;
        for (int i = 0; i < c.fhits->getcount(); ++i) {
            const Thitrec* h = c.fhits->getitem(i);
            result += (result.empty() ? "" : " ") + std::to_string(h->index) +
                      (withKinds && h->hittype == 1 ? "i" : "");
        }
        return result;
    };
    while (std::getline(in, line)) {
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        const std::string head = line.substr(0, bar), expected = line.substr(bar + 1);
        // A bare type code marks an object line, and a test line starts with a word. The script
        // prints its objects first, and they are added in that order, so the indices here equal
        // the script's and the collection is complete before the first test.
        if (head == "1" || head == "2" || head == "6") {
            TpolyXyValues parts;
            for (const WktRing& r : wktParts(expected)) {
                Txyvalues part;
                for (const WktPoint& p : r) part.push_back({p.x, p.y});
                parts.push_back(part);
            }
            c.add(std::stoi(head), parts);
            continue;
        }
        std::istringstream args(head);
        std::string what;
        args >> what;
        std::vector<double> v;
        for (double d = 0; args >> d;) v.push_back(d);
        SCOPED_TRACE(line);
        ++tests;
        if (what == "hit") {
            c.hit(v[0], v[1], snap);
            EXPECT_EQ(found(true), expected);
        } else if (what == "box") {
            c.BoxHit(v[0], v[1], v[2], v[3]);
            EXPECT_EQ(found(false), expected);
        } else if (what == "circle") {
            c.CircleHit(v[0], v[1], v[2]);
            EXPECT_EQ(found(false), expected);
        } else {
            Txyvalues chain;
            // The numbers are x and y in turn. For a polygon the chain ends on its starting point,
            // because the script writes the closed ring.
            for (size_t k = 0; k + 1 < v.size(); k += 2) chain.push_back({v[k], v[k + 1]});
            if (what == "chain")
                c.LineHit(chain, snap);
            else
                c.PolyHit(chain);
            EXPECT_EQ(found(false), expected);
        }
    }
    // 14 polygons, 14 lines and 10 points make 38 objects; 600 point tests and 150 rounds of four
    // area tests make 1200. Without these counts, a script that failed and printed nothing would
    // let the test pass with nothing compared.
    EXPECT_EQ(c.getcount(), 38);
    EXPECT_EQ(tests, 1200);
}
