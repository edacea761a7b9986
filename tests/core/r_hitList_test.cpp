// Hit records and hit lists: copying, filtering by object type, and who frees which record.
#include "r_hitList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int obPoint = 1, obLine = 2, obPolygon = 6, obMultipoint = 10, obText = 20;

// Fills a list (made by add ()) with records of the given object types; uid = position.
void fill(ThitList& list, const std::vector<int>& types) {
    for (int type : types) {
        Thitrec* h = list.item(list.add());
        h->obType = type;
        h->uid = list.count() - 1;
    }
}

std::vector<int> typesOf(const ThitList& list) {
    std::vector<int> r;
    for (int i = 0; i < list.count(); ++i) r.push_back(list.item(i)->obType);
    return r;
}

TEST(Thitrec, ClearAssignAndSame) {
    Thitrec h;
    EXPECT_EQ(h.uid, 0);
    EXPECT_EQ(h.layerIndex, 0);
    h.x = 3;
    h.vertex = 4;
    h.closest = 2;
    h.hittype = 5;
    h.isControl = true;
    h.xy = {{{1, 1}, {2, 2}}};
    h.allhits = {{1, 2, 3}};
    h.clear();
    EXPECT_EQ(h.uid, -1);
    EXPECT_EQ(h.layerIndex, -1);
    EXPECT_EQ(h.closest, 0);
    EXPECT_EQ(h.hittype, 0);
    EXPECT_FALSE(h.isControl);
    EXPECT_TRUE(h.xy.empty());
    EXPECT_TRUE(h.allhits.empty());
    EXPECT_EQ(h.x, 3); // position stays
    EXPECT_EQ(h.vertex, 4);

    Thitrec src;
    src.tag = 77;
    src.styleDef = 9;
    src.newvertex = true;
    src.uid = 12;
    src.obType = obLine;
    src.u = 1.5;
    src.xy = {{{5, 5}}};
    Thitrec dst;
    dst.styleDef = 3;
    dst.assign(src);
    EXPECT_EQ(dst.tag, 77);
    EXPECT_EQ(dst.uid, 12);
    EXPECT_EQ(dst.u, 1.5);
    EXPECT_EQ(dst.styleDef, 3);
    EXPECT_FALSE(dst.newvertex);
    src.xy[0][0].x = 0; // deep copy
    EXPECT_EQ(dst.xy[0][0].x, 5);
    EXPECT_TRUE(dst.isSame(src));
    dst.hittype = 1;
    EXPECT_FALSE(dst.isSame(src));
}

TEST(ThitList, PurgeAllButCommonest) {
    struct Case {
        const char* name;
        std::vector<int> types, kept;
    };
    const Case cases[] = {
        {"points win", {obLine, obPoint, obLine, obPoint, obText}, {obPoint, obPoint}},
        {"tie goes to polygon", {obPolygon, obPoint}, {obPolygon}},
        {"only texts", {obText, obText}, {obText, obText}},
        {"none of the four", {obMultipoint, obMultipoint, obMultipoint}, {}},
        {"empty", {}, {}},
        {"uncounted types dropped", {obLine, obMultipoint, obLine}, {obLine, obLine}},
        {"tie text and line goes to line", {obText, obLine}, {obLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThitList list;
        fill(list, c.types);
        list.PurgeAllButCommonest();
        EXPECT_EQ(typesOf(list), c.kept);
    }
}

TEST(ThitList, SearchAndPurge) {
    ThitList list;
    fill(list, {obLine, obPoint, obLine});
    list.item(1)->index = 40;
    EXPECT_EQ(list.IndexOf(2), 2);
    EXPECT_EQ(list.IndexOf(9), -1);
    EXPECT_TRUE(list.inList(40));
    EXPECT_FALSE(list.inList(41));
    EXPECT_TRUE(list.IncludesObType(obPoint));
    EXPECT_FALSE(list.IncludesObType(obText));
    list.PurgeAllBut(obLine);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->uid, 2);

    ThitList cleared;
    cleared.item(cleared.add())->clear();
    cleared.item(cleared.add())->clear();
    EXPECT_EQ(cleared.IndexOf(-1), 0);

    list.Delete(5); // outside: nothing
    list.Delete(0);
    EXPECT_EQ(list.count(), 1);
}

TEST(ThitList, AppendCopiesOrMoves) {
    ThitList source;
    fill(source, {obLine, obPoint});
    source.isAnEnd = true;

    ThitList copies;
    copies.append(source);
    EXPECT_EQ(copies.count(), 2);
    EXPECT_TRUE(copies.owns);
    EXPECT_TRUE(copies.isAnEnd);
    EXPECT_NE(copies.item(0), source.item(0));
    EXPECT_EQ(copies.item(1)->obType, obPoint);

    Thitrec* moved = source.item(0);
    ThitList target;
    target.append(source, true);
    EXPECT_EQ(source.count(), 0);
    EXPECT_FALSE(source.owns);
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.item(0), moved);
    target.clear(); // the moved records are freed here, once
    EXPECT_FALSE(target.owns);
    EXPECT_FALSE(target.isAnEnd);

    ThitList empty;
    target.isAnEnd = true;
    target.append(empty);
    EXPECT_TRUE(target.isAnEnd); // an empty source changes nothing

    ThitList self;
    fill(self, {obText});
    self.append(self);
    EXPECT_EQ(self.count(), 2);
    self.append(self, true);
    EXPECT_EQ(self.count(), 2);
    self.assign(self);
    EXPECT_EQ(self.count(), 2);

    ThitList assigned;
    fill(assigned, {obPolygon, obPolygon, obPolygon});
    assigned.assign(copies);
    EXPECT_EQ(typesOf(assigned), (std::vector<int>{obLine, obPoint}));
}

// Records lent to a list stay their owner's: neither the borrowing list, nor a list that their
// records are moved into, nor an owning list that they are added to may free them.
TEST(ThitList, NeverFreesBorrowedRecords) {
    Thitrec a, b, c;
    a.obType = obLine;
    {
        ThitList borrowing;
        borrowing.add(&a);
        borrowing.add(&b);
        EXPECT_FALSE(borrowing.owns);

        ThitList target;
        target.append(borrowing, true);
        EXPECT_EQ(target.count(), 2);
        EXPECT_EQ(target.item(0), &a);
        EXPECT_TRUE(target.owns);
        target.Delete(1);
        target.clear();

        ThitList owning;
        fill(owning, {obPoint});
        owning.add(&c);
        EXPECT_TRUE(owning.owns);
        owning.PurgeAllBut(obPoint); // deletes the borrowed record from the list only
        EXPECT_EQ(owning.count(), 1);
        owning.add(&c);
    } // every list freed here; the sanitizer build catches a free of a, b or c
    a.obType = obPoint;
    c.uid = 5;
    EXPECT_EQ(a.obType, obPoint);
}

} // namespace
