// Shared geometry arrays (Tutil), plane geometry with tolerance (Ttrig) and random streams.
#include "r_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The call's parentheses shield the commas of the braced list from the preprocessor, so a chain
// can be written straight inside EXPECT_EQ. Bare braced values need an extra pair of parentheses
// there, as in (xyrec{1, 1}).
Txyvalues xy(std::initializer_list<xyrec> pts) {
    return Txyvalues(pts);
}

// ---- Tutil: adding points and the duplicate rule ----

TEST(Tutil, AddPointFollowsDuplicateRule) {
    Tutil u;
    Txyvalues chain = xy({{1, 1}, {2, 3}});
    // The result is the index of the last point, whether or not the point was stored. (2, 3)
    // equals the last point, so the index stays 1 and the size 2; (2, 3.5) differs in y and
    // becomes index 2.
    EXPECT_EQ(u.add(chain, 2, 3), 1);
    EXPECT_EQ(chain.size(), 2u);
    EXPECT_EQ(u.add(chain, 2, 3.5), 2);
    EXPECT_EQ(chain.size(), 3u);

    // With the flag set, the same (2, 3.5) that would have been refused is stored again and gets
    // index 3.
    u.allowduplicates = true;
    EXPECT_EQ(u.add(chain, 2, 3.5), 3);

    Tpoints pts;
    u.allowduplicates = false;
    // An empty list has no last point to compare with, so the first add stores and gives 0. The
    // repeat also gives 0, which is why the index alone does not show whether anything was added.
    EXPECT_EQ(u.add(pts, 4, 5), 0);
    EXPECT_EQ(u.add(pts, 4, 5), 0);
    EXPECT_EQ(u.add(pts, 4, 6), 1);

    Txyzvalues xyz;
    u.add(xyz, 1, 2, 3);
    EXPECT_EQ(u.add(xyz, 1, 2, 3), 0);
    EXPECT_EQ(u.add(xyz, 1, 2, 4), 1);
}

TEST(Tutil, AddWithToleranceIsStrict) {
    struct Case {
        const char* name;
        double x, y;
        size_t size;
    };
    // A point is dropped when both coordinates lie closer than the tolerance to the last point, on
    // either side. With 0.5, x = 2.25 is 0.25 away and dropped, x = 2.5 is exactly 0.5 away and
    // stored, and y = 3.6 is stored although x matches. The values of the equal case are exact in
    // binary, so rounding cannot decide it.
    const Case cases[] = {
        {"inside", 2.25, 3, 1},
        {"equal to the tolerance appends", 2.5, 3, 2},
        {"y beyond", 2, 3.6, 2},
        {"below", 1.75, 2.75, 1},
    };
    Tutil u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Txyvalues chain = xy({{2, 3}});
        const int i = u.add(chain, c.x, c.y, 0.5);
        EXPECT_EQ(chain.size(), c.size);
        EXPECT_EQ(i, static_cast<int>(c.size) - 1);
    }
}

TEST(Tutil, AddIntoNestedArrays) {
    Tutil u;
    TpolyXyValues rings;
    // Adding to ring 2 of an empty list first creates the rings before it, so rings 0 and 1 exist
    // but hold nothing.
    u.add(rings, 2, 1.0, 1.0);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_TRUE(rings[0].empty());
    EXPECT_EQ(rings[2].size(), 1u);
    u.add(rings, 0, 5.0, 5.0); // never shortened
    EXPECT_EQ(rings.size(), 3u);

    const Txyvalues chain = xy({{1, 1}, {2, 2}, {3, 3}});
    // The last argument stores the chain back to front. The reversal must happen on the stored
    // copy, since the source keeps its order, as the check on chain.front() shows.
    u.add(rings, chain, true);
    EXPECT_EQ(rings.back(), xy({{3, 3}, {2, 2}, {1, 1}}));
    EXPECT_EQ(chain.front(), (xyrec{1, 1}));

    // Adding a list to itself copies what it held before the call.
    u.add(rings, rings);
    // Four rings were present, three from the indexed adds and the reversed chain, so the list
    // grows to eight and ring 7 is the copy of ring 3. A loop that ran to the growing size would
    // not end.
    EXPECT_EQ(rings.size(), 8u);
    EXPECT_EQ(rings[7], rings[3]);

    TpolyPoints pp;
    u.add(pp, Tpoints{{1, 2}, {3, 4}}, true);
    EXPECT_EQ(pp[0], (Tpoints{{3, 4}, {1, 2}}));
}

TEST(Tutil, DeleteAndInsert) {
    Tutil u;
    Txyvalues chain = xy({{0, 0}, {5, 5}});
    // Index 2 is the first one past a two-point chain, and the two integer limits would overflow
    // any careless arithmetic such as index + 1 or index - 1. Each of them must leave the chain as
    // it was.
    for (int bad : {-1, 2, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        u.Delete(chain, bad);
        EXPECT_EQ(chain.size(), 2u) << bad;
    }

    u.insert(chain, 1, 5, 5); // at the end: through add, so not repeated
    EXPECT_EQ(chain, xy({{0, 0}, {5, 5}}));
    // The index names the element after which the new one goes, so 0 means position 1 and -1 means
    // the front. An insertion before the end does not apply the duplicate rule: (5, 5) is stored
    // right beside an equal point.
    u.insert(chain, 0, 5, 5);
    EXPECT_EQ(chain, xy({{0, 0}, {5, 5}, {5, 5}}));
    u.insert(chain, -1, 9, 9);
    EXPECT_EQ(chain.front(), (xyrec{9, 9}));
    u.insert(chain, -7, 8, 8); // below -1 is taken as the front
    EXPECT_EQ(chain.front(), (xyrec{8, 8}));
    u.Delete(chain, 0);
    EXPECT_EQ(chain.front(), (xyrec{9, 9}));

    TiList ints{1, 2};
    // Index 5 lies past the end of a two-element list and is taken as an append, giving 1, 2, 2
    // and not an error or a gap.
    u.insert(ints, 5, 2); // number forms append plainly, duplicates or not
    EXPECT_EQ(ints, (TiList{1, 2, 2}));
    u.insert(ints, 0, 7);
    EXPECT_EQ(ints, (TiList{1, 7, 2, 2}));

    TpolyXyValues rings{xy({{1, 1}})};
    // The argument lives inside the list that is about to grow. Its value has to be secured before
    // elements are shifted or storage is reallocated, or the new ring could be read from a moved
    // or freed place.
    u.insert(rings, -1, rings[0]); // inserting an element of the list itself
    EXPECT_EQ(rings, (TpolyXyValues{xy({{1, 1}}), xy({{1, 1}})}));
}

TEST(Tutil, CopyIsIndependent) {
    Tutil u;
    TpolyXyValues a{xy({{1, 1}, {2, 2}}), xy({{3, 3}})};
    TpolyXyValues b{xy({{9, 9}})};
    // The source comes first and the target second: the single ring of b is replaced by the two
    // rings of a. Changing b afterwards leaves a at 1, so the inner rings are copied too.
    u.copy(a, b);
    EXPECT_EQ(a, b);
    b[0][0].x = 42;
    EXPECT_EQ(a[0][0].x, 1);
    // Copying a list onto itself must keep its content; clearing the target before reading the
    // source would leave it empty.
    u.copy(a, a);
    EXPECT_EQ(a.size(), 2u);
}

// ---- Tutil: sorted insertion ----

TEST(Tutil, AddSortedReals) {
    struct Case {
        const char* name;
        Tdlist list;
        double value;
        bool lowestFirst, dups;
        Tdlist expect;
        // A refused value still yields a position. In {1, 5, 7} a second 5 gives 2, the place
        // after its equal where it would have gone, but in {1, 5} it gives 1, the index of the
        // equal last element. Callers must compare sizes to learn whether the list grew.
        int result;
    };
    const Case cases[] = {
        {"empty", {}, 3, true, false, {3}, 0},
        {"after equal values", {1, 5, 7}, 5, true, true, {1, 5, 5, 7}, 2},
        {"equal refused", {1, 5, 7}, 5, true, false, {1, 5, 7}, 2},
        {"equal last refused", {1, 5}, 5, true, false, {1, 5}, 1},
        {"to the end", {1, 5}, 9, true, false, {1, 5, 9}, 2},
        {"front", {1, 5}, 0, true, false, {0, 1, 5}, 0},
        {"descending", {9, 6, 2}, 4, false, true, {9, 6, 4, 2}, 2},
        {"descending equal refused", {9, 6, 2}, 6, false, false, {9, 6, 2}, 2},
    };
    Tutil u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tdlist list = c.list;
        EXPECT_EQ(u.addSorted(list, c.value, c.lowestFirst, c.dups), c.result);
        EXPECT_EQ(list, c.expect);
    }
}

TEST(Tutil, AddSortedIntegersAndPoints) {
    Tutil u;
    TiList ints{9, 6, 2};
    // The third argument false asks for descending order, so 4 goes between 6 and 2 at index 2.
    // The fourth argument then decides about the second 6: refused with false, placed after the
    // first 6 with true.
    EXPECT_EQ(u.addSorted(ints, 4, false), 2);
    EXPECT_EQ(ints, (TiList{9, 6, 4, 2}));
    u.addSorted(ints, 6, false, false);
    EXPECT_EQ(ints, (TiList{9, 6, 4, 2}));
    u.addSorted(ints, 6, false, true);
    EXPECT_EQ(ints, (TiList{9, 6, 6, 4, 2}));

    Tpoints pts{{1, 0}, {5, 0}};
    // Points are ordered by X alone, so (3, 7) goes between X = 1 and X = 5 whatever its Y. Equal
    // X values with different Y are kept in order of arrival, as (5, 1) after (5, 0) shows.
    EXPECT_EQ(u.addSorted(pts, 3, 7), 1);
    EXPECT_EQ(u.addSorted(pts, 5, 0), 2); // equal to the last point: not repeated
    EXPECT_EQ(pts.size(), 3u);
    EXPECT_EQ(u.addSorted(pts, 5, 1), 3);
    EXPECT_EQ(u.addSorted(pts, 3, 9), 2); // after the equal X already there
    EXPECT_EQ(pts, (Tpoints{{1, 0}, {3, 7}, {3, 9}, {5, 0}, {5, 1}}));
}

TEST(Tutil, AddSortedPositionsRestoresFlag) {
    Tutil u;
    Txyvalues xu;
    // Here the second field is the sort key and the first is carried along. Keys 0.5, 0.25 and
    // 0.75 arrive in that order and end up as 0.25, 0.5, 0.75, which gives the indices 0, 0 and 2.
    EXPECT_EQ(u.addSorted(xu, 10, 0.5), 0);
    EXPECT_EQ(u.addSorted(xu, 20, 0.25), 0);
    EXPECT_EQ(u.addSorted(xu, 30, 0.75), 2);
    EXPECT_EQ(u.addSorted(xu, 40, 0.5), 2); // equal u refused
    EXPECT_EQ(xu.size(), 3u);
    // The fourth argument admits the equal key for this one call, and the new entry goes after the
    // existing 0.5. The object's own flag must read false afterwards, or later adds on the same
    // object would begin to store duplicates.
    EXPECT_EQ(u.addSorted(xu, 40, 0.5, true), 2);
    EXPECT_EQ(xu.size(), 4u);
    EXPECT_EQ(xu[2], (xyrec{40, 0.5}));
    EXPECT_FALSE(u.allowduplicates);

    // The opposite starting value is tried as well: a call that always put the flag back to false
    // would pass the check above but fail here.
    u.allowduplicates = true;
    u.addSorted(xu, 1, 0.1, true, false);
    EXPECT_TRUE(u.allowduplicates);

    Txyzvalues xyu;
    // In three-field entries the third field is the key. Key 1 goes before key 2 at index 0, and
    // the second key 1 is refused with 1, the place after its equal.
    EXPECT_EQ(u.addSorted(xyu, 0, 0, 2), 0);
    EXPECT_EQ(u.addSorted(xyu, 1, 1, 1), 0);
    EXPECT_EQ(u.addSorted(xyu, 5, 5, 1), 1); // equal u never repeated
    EXPECT_EQ(xyu.size(), 2u);
}

// ---- Tutil: search, append, compare ----

TEST(Tutil, SearchEmptyAndSnap) {
    Tutil u;
    const Txyvalues none;
    // A search that finds nothing gives -1, so an empty list needs no special handling by callers
    // that test for a negative index.
    EXPECT_EQ(u.indexOf(none, 0, 0), -1);
    EXPECT_FALSE(u.inList(none, 0, 0, 1));
    EXPECT_EQ(u.count(none), 0);
    EXPECT_EQ(u.indexOf(TiList{}, 0), -1);

    const Txyvalues chain = xy({{0, 0}, {1, 1}, {2, 2}});
    // The snap limit is inclusive, unlike the strict tolerance of add: both coordinates are 0.25
    // away and a snap of 0.25 matches, while 0.2 does not. Without a snap, (1.1, 0.9) is not taken
    // for (1, 1).
    EXPECT_EQ(u.indexOf(chain, 1.25, 0.75, 0.25), 1); // snap distance included
    EXPECT_EQ(u.indexOf(chain, 1.25, 0.75, 0.2), -1);
    EXPECT_EQ(u.indexOf(chain, 1.1, 0.9), -1);
    EXPECT_TRUE(u.inList(Tdlist{1, 2}, 2.5, 0.5));
    EXPECT_FALSE(u.inList(Tdlist{1, 2}, 2.5, 0.4));
    // With a single value, points are searched by X and the first match wins, so 3 gives index 1
    // although index 2 has the same X.
    EXPECT_EQ(u.indexOf(Tpoints{{1, 2}, {3, 4}, {3, 5}}, 3), 1);
    // The third field must match as well: entry 0 has the exact x and y but 1 instead of 2, so
    // entry 1 is found, its x being 0.05 away within the snap of 0.1.
    EXPECT_EQ(u.indexOf(Txyzvalues{{0, 0, 1}, {0.05, 0, 2}}, 0, 0, 2, 0.1), 1);
    // Inner lists are compared whole: {1} is a mere beginning of {1, 2} and does not match.
    EXPECT_EQ(u.indexOf(TpolyIlist{{1}, {1, 2}}, TiList{1, 2}), 1);
    EXPECT_EQ(u.count(5, TpolyXyValues{}), 0);
}

TEST(Tutil, AppendSkipsSharedJoint) {
    struct Case {
        const char* name;
        Txyvalues list, source;
        bool reverse;
        Txyvalues expect;
    };
    // The joint is the last point of the list against the first point read from the source, which
    // is the source's last one when reversed. If they are equal the point is kept once, so 2 + 2
    // points give 3. With an empty list there is nothing to compare and the source is taken in
    // full.
    const Case cases[] = {
        {"joint", xy({{1, 1}, {2, 2}}), xy({{2, 2}, {3, 3}}), false, xy({{1, 1}, {2, 2}, {3, 3}})},
        {"reversed joint", xy({{1, 1}, {2, 2}}), xy({{3, 3}, {2, 2}}), true, xy({{1, 1}, {2, 2}, {3, 3}})},
        {"no joint", xy({{1, 1}}), xy({{2, 2}, {3, 3}}), false, xy({{1, 1}, {2, 2}, {3, 3}})},
        {"empty source", xy({{1, 1}}), {}, true, xy({{1, 1}})},
        {"empty list", {}, xy({{2, 2}, {3, 3}}), true, xy({{3, 3}, {2, 2}})},
        {"single equal point", xy({{1, 1}}), xy({{1, 1}}), false, xy({{1, 1}})},
    };
    Tutil u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Txyvalues list = c.list;
        EXPECT_EQ(u.append(list, c.source, c.reverse), c.expect);
    }

    Txyvalues ring = xy({{0, 0}, {1, 0}, {0, 0}});
    u.append(ring, ring); // onto itself: the joint is shared
    // The ring starts and ends at (0, 0), so 3 + 3 points lose one at the joint and give 5. The
    // count to copy must be fixed before the list grows.
    EXPECT_EQ(ring, xy({{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}}));

    TiList ints{1, 2};
    u.append(ints, TiList{2, 3}, false);
    EXPECT_EQ(ints, (TiList{1, 2, 3}));
}

TEST(Tutil, AppendCommaText) {
    struct Case {
        const char* name;
        std::string text, item, expect;
    };
    // A comma is written when the text already holds something, so an empty item after "x" leaves
    // "x,", while an empty item on an empty text leaves no trace. Quotes are added for an item
    // containing a comma, and text beyond ASCII needs none by itself.
    const Case cases[] = {
        {"quoted item", "", "a,b", "\"a,b\""},
        {"empty item", "x", "", "x,"},
        {"both empty", "", "", ""},
        {"plain", "x", "y", "x,y"},
        {"non-ASCII", "Zürich", "Genève,CH", "Zürich,\"Genève,CH\""},
    };
    Tutil u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.text;
        u.append(s, c.item);
        EXPECT_EQ(s, c.expect);
    }
}

TEST(Tutil, DuplicateChains) {
    Tutil u;
    const Txyvalues abc = xy({{0, 0}, {1, 0}, {1, 1}});
    const Txyvalues cba = xy({{1, 1}, {1, 0}, {0, 0}});
    // Starting from true proves that a forward match writes false to the output and does not just
    // leave it alone. Likewise the unequal lengths below must reset it after the reversed match
    // has set it.
    bool rev = true;
    EXPECT_TRUE(u.duplicate(abc, abc, rev));
    EXPECT_FALSE(rev);
    EXPECT_TRUE(u.duplicate(abc, cba, rev));
    EXPECT_TRUE(rev);
    EXPECT_FALSE(u.duplicate(xy({{0, 0}, {1, 0}}), abc, rev));
    EXPECT_FALSE(rev);
    EXPECT_FALSE(u.duplicate(abc, xy({{0, 0}, {1, 0}, {1, 2}})));
    EXPECT_TRUE(u.duplicate({}, {}, rev));
}

TEST(Tutil, ReverseAndSwap) {
    Tutil u;
    Txyvalues none;
    u.reverse(none);
    EXPECT_TRUE(none.empty());
    Tpoints one{{1, 2}};
    u.reverse(one);
    EXPECT_EQ(one, (Tpoints{{1, 2}}));
    TiList ints{1, 2, 3};
    u.reverse(ints);
    EXPECT_EQ(ints, (TiList{3, 2, 1}));
    u.swap(ints, 0, 2);
    EXPECT_EQ(ints, (TiList{1, 2, 3}));
    u.swap(ints, 0, 3); // outside: nothing
    EXPECT_EQ(ints, (TiList{1, 2, 3}));
    TpolyXyValues rings{xy({{1, 1}}), xy({{2, 2}, {3, 3}})};
    u.swap(rings, 0, 1);
    EXPECT_EQ(rings[0].size(), 2u);
}

// ---- Ttrig: angles ----

TEST(Ttrig, ArcTanAndInverseFunctions) {
    Ttrig t;
    // The vertical part is the first argument and the horizontal part the second. A zero
    // horizontal part gives a quarter turn with the sign of the vertical part, and (0, 0) counts
    // as positive, where std::atan2 would give 0.
    EXPECT_DOUBLE_EQ(t.arcTan(0, 0), pi / 2);
    EXPECT_DOUBLE_EQ(t.arcTan(-1, 0), -pi / 2);
    EXPECT_DOUBLE_EQ(t.arcTan(1, -1), 3 * pi / 4);
    // Arguments that rounding has pushed outside -1 to 1 are taken as the nearest limit, so
    // 1.0000001 acts as 1 and -1.5 as -1. The casts round results to double first, because a long
    // double pi does not equal the double one.
    EXPECT_EQ(t.ArcCos(1.0000001L), 0);
    EXPECT_EQ(static_cast<double>(t.ArcCos(-1.5L)), pi);
    EXPECT_EQ(static_cast<double>(t.ArcCos(0)), pi / 2);
    EXPECT_EQ(static_cast<double>(t.ArcSin(2)), pi / 2);
    EXPECT_EQ(t.ArcSin(0), 0);
    // A NaN argument comes back as 0, so the error does not travel on through later sums; callers
    // cannot recognise it from the result.
    EXPECT_EQ(t.ArcCos(nan), 0);
    double s = 0, c = 0;
    t.sinCos(pi / 6, s, c);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(c, std::sqrt(3.0) / 2);
}

TEST(Ttrig, Reductions) {
    struct Case {
        const char* name;
        // Both ranges are closed: in2pi gives 0 to 2 pi and inPi gives -pi to pi, and a value
        // already on a limit stays there. One direction can therefore have two values, 0 and 2 pi
        // or -pi and pi, and must not be compared blindly.
        double value, to2pi, toPi;
    };
    const Case cases[] = {
        {"quarter below zero", -pi / 2, 3 * pi / 2, -pi / 2},
        {"two pi stays", 2 * pi, 2 * pi, 0},
        {"three halves", 3 * pi / 2, 3 * pi / 2, -pi / 2},
        {"pi", pi, pi, pi},
        {"minus pi", -pi, pi, -pi},
        {"zero", 0, 0, 0},
        {"tiny negative", -1e-20, 2 * pi, -1e-20},
        {"five pi", 5 * pi, pi, pi},
        {"many turns", 1000.25 * 2 * pi, pi / 2, pi / 2},
        {"many turns below", -1000.25 * 2 * pi, 3 * pi / 2, -pi / 2},
    };
    Ttrig t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double r2 = t.in2pi(c.value);
        const double r1 = t.inPi(c.value);
        // The tolerance leaves room for rounding over a thousand turns: 1000.25 turns must come
        // out as a quarter turn, pi / 2. The range limits below have no such allowance, so
        // rounding may not carry a result past them.
        EXPECT_NEAR(r2, c.to2pi, 1e-9);
        EXPECT_NEAR(r1, c.toPi, 1e-9);
        EXPECT_GE(r2, 0);
        EXPECT_LE(r2, 2 * pi);
        EXPECT_GE(r1, -pi);
        EXPECT_LE(r1, pi);
    }
    // Adding a turn to -1e-20 rounds to exactly 2 pi, since the addend is far below the spacing of
    // doubles there. The upper limit is thus reached from below zero and belongs to the range.
    EXPECT_EQ(t.in2pi(-1e-20), 2 * pi);
    EXPECT_EQ(t.in2pi(2 * pi), 2 * pi);
    // Each step subtracts the extended-precision turn and rounds: one unit in the last place
    // away from the double nearest -pi/2.
    EXPECT_DOUBLE_EQ(t.inPi(3 * pi / 2), -pi / 2);
    EXPECT_EQ(t.in2pi(-pi / 2), 3 * pi / 2);
    EXPECT_EQ(t.inPi(pi), pi);
    EXPECT_EQ(t.inPi(-pi), -pi);
}

TEST(Ttrig, ReductionsEndOnValuesThatCannotStep) {
    Ttrig t;
    // Subtracting a turn from infinity leaves infinity, so plain stepping would run forever; these
    // inputs have to end as NaN.
    for (double v : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(t.in2pi(v))) << v;
        EXPECT_TRUE(std::isnan(t.inPi(v))) << v;
    }
    // So large that adding a turn does not change it: reduced, not looped on.
    for (double v : {1e300, -1e300, 1e17, -std::numeric_limits<double>::max()}) {
        const double r2 = t.in2pi(v);
        const double r1 = t.inPi(v);
        EXPECT_TRUE(r2 >= 0 && r2 <= 2 * pi) << v;
        EXPECT_TRUE(r1 >= -pi && r1 <= pi) << v;
    }
}

TEST(Ttrig, TurnsAndAngles) {
    Ttrig t;
    // Turning right is positive: heading up from (0, 0) to (0, 1) and then towards (1, 1) gives pi
    // / 2, and the mirrored left turn gives -pi / 2.
    EXPECT_DOUBLE_EQ(t.changeOfDirection(0, 0, 0, 1, 1, 1), pi / 2);
    EXPECT_DOUBLE_EQ(t.changeOfDirection(0, 0, 0, 1, -1, 1), -pi / 2);
    EXPECT_EQ(t.changeOfDirection(0, 0, 0, 1, 0, 2), 0);
    EXPECT_NEAR(t.AngleBetweenLines(0, 0, 1, 0, 1, 1), pi / 2, 1e-15);
    // Going straight on and doubling back both give 0, so this angle cannot tell the two apart;
    // changeOfDirection is the one that carries a sign.
    EXPECT_EQ(t.AngleBetweenLines(0, 0, 1, 0, 2, 0), 0);
    EXPECT_EQ(t.AngleBetweenLines(0, 0, 1, 0, 0, 0), 0);
    EXPECT_NEAR(t.AngleBetweenLines(0, 0, 0, 1, 0, 0, 1, 1, 0), pi / 2, 1e-15);
    EXPECT_EQ(t.AngleFromKnownSides(1, 0, 1), 0);
    EXPECT_NEAR(t.AngleFromKnownSides(1, 1, 1), pi / 3, 1e-15);
}

// ---- Ttrig: comparisons ----

TEST(Ttrig, ToleranceComparisons) {
    Ttrig t;
    EXPECT_EQ(t.equality, 1e-6);
    EXPECT_EQ(t.defEquality, 1e-6);
    EXPECT_TRUE(t.equal(0, 0.000001));
    EXPECT_FALSE(t.equal(0, 0.0000011));
    EXPECT_TRUE(t.equal(xyrec{1, 2}, xyrec{1.0000005, 1.9999995}));
    EXPECT_FALSE(t.equal(xyrec{1, 2}, xyrec{1, 2.00001}));
    EXPECT_TRUE(t.equal(0, 0.5, 0.5));
    // Calls of equal without a tolerance read this member, so a change affects later calls on the
    // object. Afterwards 1.005 is both equal to 1 and greater than 1: the two groups of
    // comparisons can disagree.
    t.equality = 0.01;
    EXPECT_TRUE(t.equal(1, 1.005));
    EXPECT_TRUE(t.greater(1.005, 1)); // the relative rules ignore equality
    EXPECT_FALSE(t.equal(nan, nan));
}

TEST(Ttrig, RelativeComparisons) {
    struct Case {
        const char* name;
        double a, b;
        bool ge, le, gt, lt;
    };
    // The allowance is 1e-12 near zero and grows with the size of the values, to about 1e-6 at
    // 1e6. There a difference of 1e-7 counts as equal and 1e-5 does not. Within the allowance both
    // inclusive comparisons hold and both strict ones fail.
    const Case cases[] = {
        {"within 1e-12 of 1", 1, 1 + 1e-13, true, true, false, false},
        {"clearly less", 1, 1.001, false, true, false, true},
        {"clearly greater", 1.001, 1, true, false, true, false},
        {"absolute floor near 0", 0, 1e-12, true, true, false, false},
        {"just past the floor", 0, 2e-12, false, true, false, true},
        {"relative at large values", 1e6, 1e6 + 1e-7, true, true, false, false},
        {"beyond relative at large values", 1e6, 1e6 + 1e-5, false, true, false, true},
        {"negative", -5, -5 - 1e-12, true, true, false, false},
    };
    Ttrig t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.greaterEqual(c.a, c.b), c.ge);
        EXPECT_EQ(t.lesserEqual(c.a, c.b), c.le);
        EXPECT_EQ(t.greater(c.a, c.b), c.gt);
        EXPECT_EQ(t.lesser(c.a, c.b), c.lt);
    }
    // The first argument is tested strictly against each of the others, so 1 against 1 and 2 fails
    // on the equal value.
    EXPECT_TRUE(t.lessthan(0, 1, 2, 3));
    EXPECT_FALSE(t.lessthan(1, 1, 2));
    EXPECT_TRUE(t.morethan(3, 1, 2));
    EXPECT_EQ(t.greatest(1, 4, 2, 3), 4);
    EXPECT_EQ(t.least(5, 4, 2, 3), 2);
    int lo = 5, hi = 1;
    t.order(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
}

// ---- Ttrig: distances ----

TEST(Ttrig, PointToSegment) {
    struct Case {
        const char* name;
        double x, y, dist, u, xc, yc;
    };
    // The parameter u is not limited to the segment, but the nearest point is. For (3, 0) and a
    // segment from x = 0 to 2, u is 3 / 2 = 1.5 while the point stays at the end (2, 0), and the
    // distance is taken from there.
    const Case cases[] = {
        {"above the start", 0, 1, 1, 0, 0, 0},
        {"past the end", 3, 0, 1, 1.5, 2, 0},
        {"above the middle", 1, 1, 1, 0.5, 1, 0},
        {"before the start", -1, 0, 1, -0.5, 0, 0},
    };
    Ttrig t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double u = -9, xc = -9, yc = -9;
        EXPECT_DOUBLE_EQ(t.DistanceTo(c.x, c.y, 0, 0, 2, 0, u, xc, yc), c.dist);
        EXPECT_DOUBLE_EQ(u, c.u);
        EXPECT_DOUBLE_EQ(xc, c.xc);
        EXPECT_DOUBLE_EQ(yc, c.yc);
    }
    double u = -9, xc = -9, yc = -9;
    // Both ends coincide, so projecting would divide by a zero length. The distance to that single
    // point is given instead, with u set to 0.
    EXPECT_EQ(t.DistanceTo(3, 4, 1, 1, 1, 1, u, xc, yc), std::sqrt(4.0 + 9.0));
    EXPECT_EQ(u, 0);
}

TEST(Ttrig, DistanceLessThan) {
    Ttrig t;
    EXPECT_FALSE(t.DistanceLessThan(1, 1, 0, 0, 2, 0, 1)); // distance equal to d
    EXPECT_TRUE(t.DistanceLessThan(1, 1, 0, 0, 2, 0, 1.5));
    EXPECT_EQ(t.xc, 1);
    EXPECT_EQ(t.yc, 0);
    EXPECT_EQ(t.u, 0.5);
    // Outside the grown box: the outputs keep the last values.
    EXPECT_FALSE(t.DistanceLessThan(10, 10, 0, 0, 2, 0, 1));
    EXPECT_EQ(t.u, 0.5);
    // Inside the box but not near: the outputs are updated.
    EXPECT_FALSE(t.DistanceLessThan(2.9, 0.9, 2, 0, 0, 0, 1));
    EXPECT_DOUBLE_EQ(t.u, -0.45);
    EXPECT_EQ(t.xc, 2);

    // In this form d is both limit and result: it is lowered to the distance on success and left
    // alone otherwise. Passing the same variable for one point after another thus keeps the
    // smallest distance so far.
    double d = 5;
    EXPECT_FALSE(t.DistanceLessThan(3, 4, 0, 0, d)); // distance equal to d
    EXPECT_EQ(d, 5);
    d = 5.5;
    EXPECT_TRUE(t.DistanceLessThan(3, 4, 0, 0, d));
    EXPECT_EQ(d, 5);
    d = 3.5;
    EXPECT_FALSE(t.DistanceLessThan(3, 3, 0, 0, d)); // in the box, too far
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(t.getdistance(0, 0, 0, 0), 0);
    EXPECT_EQ(t.getdistance(3, 4), 5);
    EXPECT_EQ(t.getdistance(0, 0, 0, 1, 2, 2), 3);
    double x = 0, y = 0;
    // The ratio is not held between 0 and 1: 1.5 goes half a length past the end (2, 4), to (3,
    // 6).
    t.getCut(0, 0, 2, 4, 1.5, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 6);
}

// ---- Ttrig: boxes, sides, triangles ----

TEST(Ttrig, Boxes) {
    Ttrig t;
    // Boxes sharing just the corner (1, 1) intersect but do not overlap, because overlapping needs
    // a common area.
    EXPECT_TRUE(t.BoxesIntersect(0, 0, 1, 1, 1, 1, 2, 2));
    EXPECT_FALSE(t.BoxesOverlap(0, 0, 1, 1, 1, 1, 2, 2));
    EXPECT_TRUE(t.BoxesIntersect(0, 0, 4, 4, 1, 1, 2, 2));
    EXPECT_FALSE(t.BoxesIntersect(0, 0, 1, 1, 1.1, 0, 2, 1));
    boxrec box{-1, -1, -1, -1};
    EXPECT_FALSE(t.BoxesOverlap(0, 0, 1, 1, 1, 1, 2, 2, box));
    EXPECT_EQ(box, (boxrec{-1, -1, -1, -1}));
    // The common part spans x from 1 to 2 and y from 0 to 1. It is returned as left, larger y,
    // right, smaller y, hence {1, 1, 2, 0}; without an overlap the box keeps its old values.
    EXPECT_TRUE(t.BoxesOverlap(0, 0, 2, 2, 1, -1, 3, 1, box));
    EXPECT_EQ(box, (boxrec{1, 1, 2, 0}));

    // Corners in any order give the answer of BoxesIntersect on ordered corners.
    const double a[4] = {0, 0, 1, 1};
    const double b[4] = {1, 1, 2, 2};
    // Each of the four bits swaps one pair of coordinates, so the 16 rounds cover every mix of
    // corner orders for both boxes.
    for (int flip = 0; flip < 16; ++flip) {
        SCOPED_TRACE(flip);
        const double ax1 = flip & 1 ? a[2] : a[0], ax2 = flip & 1 ? a[0] : a[2];
        const double ay1 = flip & 2 ? a[3] : a[1], ay2 = flip & 2 ? a[1] : a[3];
        const double bx1 = flip & 4 ? b[2] : b[0], bx2 = flip & 4 ? b[0] : b[2];
        const double by1 = flip & 8 ? b[3] : b[1], by2 = flip & 8 ? b[1] : b[3];
        EXPECT_TRUE(t.ExtentsIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2));
        EXPECT_FALSE(t.ExtentsIntersect(ax1, ay1, ax2, ay2, bx1 + 0.5, by1 + 0.5, bx2 + 0.5, by2 + 0.5));
        // The shift opens a gap of 0.5, from 1 to 1.5, on both axes. The last argument bridges it,
        // with a gap equal to the tolerance still counting as contact.
        EXPECT_TRUE(t.ExtentsIntersect(ax1, ay1, ax2, ay2, bx1 + 0.5, by1 + 0.5, bx2 + 0.5, by2 + 0.5, 0.5));
    }
    EXPECT_TRUE(t.inBox(1, 1, 0, 0, 1, 1));
    EXPECT_FALSE(t.inBox(0.5, 0.5, 1, 1, 0, 0)); // corners not reordered
    EXPECT_TRUE(t.TriangleInBox(5, 5, 6, 5, 5, 6, 0.0, 0.0, 5.0, 5.0));
    EXPECT_FALSE(t.TriangleInBox(5, 5, 6, 5, 5, 6, Rect(0, 0, 4, 4)));
}

// Width or height over 100,000, made neat by the series 1, 1.25, 2.5, 5 times a power of ten.
TEST(Ttrig, DefaultSnap) {
    Ttrig t;
    // The larger extent decides and is rounded up in the series: 300000 gives 3 and becomes 5, and
    // 130000 gives 1.3, just past 1.25, and becomes 2.5. A drawing without extent gets 0.000001,
    // so the snap stays above zero.
    const struct {
        double x1, y1, x2, y2, snap;
    } cases[] = {
        {0, 0, 1000, 500, 0.01},   {0, 0, 300000, 10, 5}, {10, 10, 10, 130010, 2.5},
        {0, 0, 100000, 100000, 1}, {-5e5, 0, 5e5, 2, 10}, {0, 0, 0, 0, 0.000001},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(t.DefaultSnap(c.x1, c.y1, c.x2, c.y2), c.snap) << c.x2 - c.x1;
}

TEST(Ttrig, SidesAndTriangles) {
    Ttrig t;
    bool on = true;
    // Right is meant looking from the first line point to the second: (1, 0) is right of the line
    // going up. The flag is written on each of these calls, and a point on the line is reported
    // through it while the result is false.
    EXPECT_TRUE(t.rightOfLine(1, 0, 0, 0, 0, 1, on));
    EXPECT_FALSE(on);
    EXPECT_FALSE(t.rightOfLine(0, 0.5, 0, 0, 0, 1, on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(t.rightOrOnLine(0, 0.5, 0, 0, 0, 1));
    EXPECT_FALSE(t.rightOfLine(-1, 0, 0, 0, 0, 1));

    struct Case {
        const char* name;
        double x, y;
        bool in, inOrOn;
    };
    // The strict test leaves out points on an edge but takes the vertex (0, 0) as inside, so it is
    // not simply the other test without its border. Both windings must agree.
    const Case cases[] = {
        {"inside", 0.5, 0.5, true, true},       {"vertex", 0, 0, true, true},
        {"edge midpoint", 1, 0, false, true},   {"hypotenuse", 1, 1, false, true},
        {"vertical edge", 0, 1, false, true},   {"outside corner", 2, 2, false, false},
        {"left of all", -1, 0.5, false, false}, {"above on the vertex line", 0, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.pointInTriangle(c.x, c.y, 0, 0, 2, 0, 0, 2), c.in);
        EXPECT_EQ(t.pointInTriangle(c.x, c.y, 0, 0, 0, 2, 2, 0), c.in); // the other winding
        EXPECT_EQ(t.InOrOnTriangle(c.x, c.y, 0, 0, 2, 0, 0, 2), c.inOrOn);
    }
    // The vertical line through a point straight above or below the middle corner meets that corner
    // on both of its edges.
    const Case middle[] = {
        {"below the top corner", 1, 1, true, true},
        {"above the top corner", 1, 3, false, false},
        {"under the base", 1, -1, false, false},
        {"on the base", 1, 0, false, true},
    };
    for (const Case& c : middle) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.InOrOnTriangle(c.x, c.y, 0, 0, 2, 0, 1, 2), c.inOrOn);
        // Mirroring in y puts the middle corner at the bottom and also passes it as the second
        // corner, so neither the argument order nor the direction of the crossing may matter.
        EXPECT_EQ(t.InOrOnTriangle(c.x, -c.y, 0, 0, 1, -2, 2, 0), c.inOrOn); // upside down
        EXPECT_EQ(t.pointInTriangle(c.x, c.y, 0, 0, 2, 0, 1, 2), c.in);
    }
}

// ---- Trandom ----

TEST(Trandom, FirstNumbers) {
    Trandom r;
    // The first draw of a fresh object starts from seed 1 and computes 1 * 134775813 + 1, then
    // divides by 2^32, giving about 0.0314. Scaled to 100 and cut down, that is the 3 expected
    // below for stream 5.
    EXPECT_EQ(r.RandomD(1), 134775814.0 / 4294967296.0);
    Trandom r2;
    EXPECT_EQ(r2.RandomI(5, 100), 3);
    // A range of 1 leaves 0 as the sole outcome, and a range of 0 also gives 0.
    EXPECT_EQ(r2.value(6, 1), 0);
    EXPECT_EQ(r2.value(7, 0), 0);
    for (int i = 0; i < 100; ++i) {
        const int n = r2.RandomI(8, 10);
        EXPECT_TRUE(n >= 0 && n < 10);
        const double d = r2.value(9);
        EXPECT_TRUE(d >= 0 && d < 1);
    }
}

TEST(Trandom, StreamsAreIndependentAndRepeatable) {
    Trandom mixed;
    const double first7 = mixed.RandomD(7);
    const double first3 = mixed.RandomD(3);
    const double second7 = mixed.RandomD(7);

    Trandom alone;
    EXPECT_EQ(alone.RandomD(7), first7);
    EXPECT_EQ(alone.RandomD(7), second7);
    EXPECT_NE(first7, second7);

    // Clearing drops the streams and starts the seeds over. Seeds follow the order in which
    // streams are first used, not their numbers, so 7 must again be drawn before 3 for the values
    // to repeat.
    mixed.clear();
    EXPECT_EQ(mixed.RandomD(7), first7);
    EXPECT_EQ(mixed.RandomD(3), first3);
    EXPECT_EQ(mixed.RandomD(7), second7);
    EXPECT_EQ(mixed.pt.size(), 2u);

    Trandom seeded;
    seeded.setStartSeed(1);
    EXPECT_EQ(seeded.RandomD(42), first7);
    seeded.setStartSeed(-1); // seeds wrap on 32 bits
    seeded.RandomD(43);
    // The state after one draw is the seed times 134775813 plus 1. Unsigned arithmetic wraps this
    // for seed -1 to -134775812, where a signed product would overflow.
    EXPECT_EQ(seeded.pt[1].Y, static_cast<int>(0xFFFFFFFFu * 134775813u + 1u));
}

TEST(Trandom, StreamMinusOneOnFreshObject) {
    Trandom r;
    // Asking for the index creates the stream but draws nothing from it, so the next call still
    // gives the first number, 3. The number -1 must be treated as an ordinary stream and not
    // mistaken for a missing one.
    EXPECT_EQ(r.getIndex(-1), 0);
    EXPECT_EQ(r.pt.size(), 1u);
    EXPECT_EQ(r.RandomI(-1, 100), 3);
    r.clear();
    EXPECT_EQ(r.value(-1, 100), 3);
}

} // namespace
