// The object collection: slots and numbering, ownership, ordering, columns kept in step with the
// attribute lists, bounds, search and links, copying and appending, attachments and label seeds.
#include "r_Data.h"
#include "r_Dra.h"
#include "vectortest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CollectionTest : public VectorTest {};

namespace {

// The collection's objects' index fields, slot by slot (-1 for an empty slot).
std::vector<int> indexFields(const TgobArray& c) {
    std::vector<int> out;
    // Reads c.a directly, since getItem on an empty slot calls onGetItem, and a look at the
    // numbering must not fill anything.
    for (const Tgob* g : c.a) out.push_back(g ? static_cast<int>(g->index) : -1);
    return out;
}

std::vector<std::string> captions(const TgobArray& c) {
    std::vector<std::string> out;
    for (const Tgob* g : c.a) out.push_back(g ? g->fcaption : "-");
    return out;
}

void addNamed(TgobArray& c, std::initializer_list<const char*> names) {
    for (const char* n : names) c.getItem(c.add())->fcaption = n;
}

} // namespace

// On an empty collection add(5) grows the array to 6, leaves slots 0 to 4 null and gives the
// object its slot as uid and index. onAdd comes once, for the object alone.
TEST_F(CollectionTest, AddingIntoASlotPastTheEndLeavesEmptySlotsThatBoundsRemove) {
    TgobArray c;
    int added = 0;
    c.onAdd = [&added](TObject*) { ++added; };
    EXPECT_EQ(c.add(5), 5);
    ASSERT_EQ(c.getcount(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.a[static_cast<size_t>(i)], nullptr);
    EXPECT_EQ(c.a[5]->uid, 5u);
    EXPECT_EQ(c.a[5]->index, 5u);
    EXPECT_EQ(c.a[5]->g, &c);
    EXPECT_EQ(added, 1);
    c.updateBounds();
    ASSERT_EQ(c.getcount(), 1);
    // updateBounds packs the array but does not renumber: the object stands in slot 0 and still
    // says 5, so index is no way back to the slot here.
    EXPECT_EQ(c.a[0]->index, 5u);
}

TEST_F(CollectionTest, NewObjectsTakeTheirSlotAsUidAndTheColumnDefaults) {
    TgobArray c;
    c.addColumn("a", "x", 1);
    c.addColumn("b", "7", 3);
    addNamed(c, {"one", "two", "three"});
    EXPECT_EQ(lines(c.a[0]->getDataList()), (std::vector<std::string>{"x", "7"}));
    ASSERT_TRUE(c.delete_(0));
    EXPECT_EQ(indexFields(c), (std::vector<int>{0, 1}));
    // The uids are now 1 and 2, in slots 0 and 1. The new object takes slot 2 and with it uid 2,
    // so after a deletion two objects can share a uid.
    const int i = c.add();
    EXPECT_EQ(c.a[static_cast<size_t>(i)]->uid, 2u);
    EXPECT_EQ(c.a[1]->uid, 2u); // the uid given at its making stays
    EXPECT_FALSE(c.delete_(3));
    EXPECT_FALSE(c.delete_(-1));
}

TEST_F(CollectionTest, InsertMovesLaterObjectsUpWithoutEventsOrChange) {
    TgobArray c;
    addNamed(c, {"a", "b"});
    // The flag is cleared and onAdd attached after the set-up, so what they show later comes from
    // insert alone.
    c.setChanged(false);
    int added = 0;
    c.onAdd = [&added](TObject*) { ++added; };
    EXPECT_EQ(c.insert(1), 1);
    EXPECT_EQ(captions(c), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(indexFields(c), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(c.a[1]->uid, 1u);
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(c.fchanged);
}

// Objects lent through add(g) stay their owner's: the collection never frees them, and deleting
// fires no onDelete.
TEST_F(CollectionTest, ALentObjectIsNeverFreedByTheCollection) {
    auto lent = std::make_unique<Tgob>();
    auto other = std::make_unique<Tgob>();
    auto view = std::make_unique<TgobArray>();
    int deletes = 0;
    view->onDelete = [&deletes](TObject*) { ++deletes; };
    view->parentOwned = true;
    view->add(lent.get());
    view->add(other.get());
    EXPECT_FALSE(view->owned);
    // Lending writes into the object: index, uid and g take its place in the view, 1 here as it
    // came second, and delete_(0) moves its index down to 0.
    EXPECT_EQ(other->index, 1u);
    EXPECT_EQ(other->uid, 1u);
    EXPECT_EQ(other->g, view.get());
    EXPECT_TRUE(view->delete_(0));
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(other->index, 0u);
    view->clear();
    view.reset();
    EXPECT_EQ(lent->fcaption, ""); // still alive (the sanitizer build checks the rest)
}

TEST_F(CollectionTest, DeletingAnOwnedObjectTellsAboutItFirst) {
    TgobArray c;
    addNamed(c, {"a", "b", "c"});
    std::string told;
    // The handler reads the caption through the sender, so onDelete must come while the object
    // still exists, with pendingIndex already holding its slot.
    c.onDelete = [&](TObject* sender) {
        told = static_cast<Tgob*>(sender)->fcaption + "@" + std::to_string(c.pendingIndex);
    };
    EXPECT_TRUE(c.delete_(1));
    EXPECT_EQ(told, "b@1");
    EXPECT_EQ(captions(c), (std::vector<std::string>{"a", "c"}));
}

// The result is a slot number, not a sign that something moved: UpOne on the top slot 3 gives 4
// and BackOne on slot 0 gives -1, both outside the array. A caller must check it before using it
// as an index.
TEST_F(CollectionTest, MovesRenumberExchangesDoNot) {
    TgobArray c;
    addNamed(c, {"a", "b", "c", "d"});
    EXPECT_EQ(c.UpOne(3), 4); // already on top: nothing moves
    EXPECT_EQ(captions(c), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(c.Bringtotop(0), 3);
    EXPECT_EQ(captions(c), (std::vector<std::string>{"b", "c", "d", "a"}));
    EXPECT_EQ(indexFields(c), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(c.SendToBack(2), 0);
    EXPECT_EQ(captions(c), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_EQ(c.BackOne(0), -1);
    EXPECT_EQ(c.UpOne(1), 2);
    EXPECT_EQ(captions(c), (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_EQ(indexFields(c), (std::vector<int>{0, 1, 2, 3}));
    c.setChanged(false);
    // Exchange swaps the objects but leaves their index fields alone: "a" takes its 3 along to
    // slot 0, and "d" keeps 0 in slot 3.
    c.Exchange(0, 3);
    EXPECT_EQ(captions(c), (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_EQ(indexFields(c), (std::vector<int>{3, 1, 2, 0}));
    EXPECT_TRUE(c.fchanged);
}

TEST_F(CollectionTest, ColumnOperationsKeepOneEntryPerColumn) {
    TgobArray c;
    addNamed(c, {"a", "b", "c"});
    c.a[0]->setcol(3, "long"); // lists of different lengths: 4, none, 1
    c.a[2]->setcol(0, "v");
    // The lists held values without any column. The first column starts them afresh: "long" and
    // "v" are gone, and each list is the default 7 alone.
    EXPECT_EQ(c.addColumn("x", "7", 1), 0);
    for (const Tgob* g : c.a) EXPECT_EQ(lines(&g->fdataList), (std::vector<std::string>{"7"}));
    c.a[1]->setcol(0, "q");
    c.insertColumn(0, "a", "d", 1);
    EXPECT_EQ(lines(&c.a[1]->fdataList), (std::vector<std::string>{"d", "q"}));
    c.insertColumn(-1, "z", "end", 1, 4);
    EXPECT_EQ(c.getColumns()->getitem(2)->decplaces, 4);
    EXPECT_EQ(lines(&c.a[1]->fdataList), (std::vector<std::string>{"d", "q", "end"}));
    c.addColumn("w", "", 1);
    // The columns are a, x, z, w, and this list is cut to d and 7. swapColumns has to fill it up
    // to four entries before it can swap, and does so with empty strings: "end" does not come
    // back.
    c.a[0]->getDataList()->Delete(3); // a list one short
    c.a[0]->getDataList()->Delete(2);
    c.swapColumns(0, 3);
    EXPECT_EQ(c.getColumns()->getName(0), "w");
    EXPECT_EQ(lines(&c.a[0]->fdataList), (std::vector<std::string>{"", "7", "", "d"}));
    // The columns are w, x, z, a. The repeated 2 must count once, or a would go as well after z,
    // and 9 names no column. That leaves x and a, with q and d in the second list.
    c.DeleteColumns({0, 2, 2, 9});
    EXPECT_EQ(c.getColumns()->getcount(), 2);
    EXPECT_EQ(c.getColumns()->getName(0), "x");
    EXPECT_EQ(lines(&c.a[1]->fdataList), (std::vector<std::string>{"q", "d"}));
    c.DeleteColumn(1);
    EXPECT_EQ(lines(&c.a[1]->fdataList), (std::vector<std::string>{"q"}));
    c.DeleteColumn(5); // no such column
    c.DeleteAllColumns();
    EXPECT_EQ(c.getColumns()->getcount(), 0);
    EXPECT_EQ(c.a[1]->fdataList.Count(), 0);
}

TEST_F(CollectionTest, BoundsCoverObjectsWithPointsAndCanLeaveOutNegativeOnes) {
    TgobArray c;
    c.add(2, Txyvalues{{1, 1}, {4, 2}});
    c.add(2, Txyvalues{{-5, 3}, {2, 8}});
    // With a box of zeros counted, this object would pull y1 from 1 down to 0.
    c.add(); // no points
    c.getItem(c.add())->setType(12);
    c.a[3]->polyxy = {{squareCW(10, 10, 1)}};
    c.a[3]->updateBounds();
    c.updateBounds();
    EXPECT_EQ((std::vector<double>{c.x1, c.y1, c.x2, c.y2}), (std::vector<double>{-5, 1, 11, 11}));
    c.updateBounds(true);
    EXPECT_EQ((std::vector<double>{c.x1, c.y1, c.x2, c.y2}), (std::vector<double>{1, 1, 11, 11}));
    c.ignoreUpdateBounds = true;
    c.a[0]->x1 = -100;
    c.updateBounds();
    EXPECT_EQ(c.x1, 1);
    c.ignoreUpdateBounds = false;
    // repairBounds goes back to the points: a mere union of the objects' boxes would now give the
    // -100 set above, but the result is -5, the smallest x among the points.
    c.repairBounds();
    EXPECT_EQ(c.x1, -5);
    TgobArray empty;
    empty.x1 = 3;
    empty.updateBounds();
    EXPECT_EQ(empty.x1, 0);
}

TEST_F(CollectionTest, FindingByValueAndLinks) {
    TgobArray c;
    c.addColumn("name", "", 1);
    addNamed(c, {"a", "b", "c", "d"});
    c.a[1]->styleNumber = 3;
    c.a[3]->styleNumber = 3;
    c.a[2]->fid = "k";
    c.a[2]->setcol(0, "x,y");
    c.a[2]->z = 4;
    // Negative numbers stand for an object's own fields: -2 the style number, -4 the id, -10 the
    // caption; from 0 up they are columns. The lowest matching slot wins, so style 3 gives 1 and
    // not 3. Column values are compared as the list stores them, with quotes around a value that
    // holds a comma.
    const struct {
        int col;
        const char* value;
        int found;
    } cases[] = {{-2, "3", 1},   {-10, "d", 3},    {-4, "k", 2},  {0, "\"x,y\"", 2},
                 {0, "x,y", -1}, {-7, "4.00", -1}, {-2, "4", -1}, {5, "", -1}};
    for (const auto& k : cases) EXPECT_EQ(c.FindFromDataValue(k.col, k.value), k.found) << k.col << k.value;
    EXPECT_EQ(c.FindFromDataValue("NAME", "\"x,y\""), 2);
    EXPECT_EQ(c.FindFromDataValue("caption", "b"), 1);
    EXPECT_EQ(c.FindFromDataValue("colour", "b"), -1);

    c.a[0]->uid = 10;
    c.a[1]->parentuid = 10;
    c.a[3]->parentuid = 10;
    // The 99 shows that findChildren empties the list before filling it.
    TiList children{99};
    EXPECT_TRUE(c.findChildren(c.a[0], children));
    EXPECT_EQ(children, (TiList{1, 3}));
    EXPECT_EQ(c.findParent(c.a[3]), 0);
    EXPECT_EQ(c.findParent(c.a[0]), -1);
    // 0 is the parentuid of an object without a parent; if it matched, such objects would become
    // children of this one.
    c.a[2]->uid = 0; // uid 0 has no children
    c.a[1]->parentuid = 0;
    EXPECT_FALSE(c.findChildren(c.a[2], children));
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(c.IndexOf(c.a[3]), 3);
    EXPECT_EQ(c.IndexOf(c.a[3], 3), -1);
    // Given a number, IndexOf looks for a uid, not a slot: uid 10 is in slot 0.
    EXPECT_EQ(c.IndexOf(10), 0);
    EXPECT_EQ(c.IndexOf(-1), -1);
}

TEST_F(CollectionTest, CopyOfASelectionWithNothingSelected) {
    TgobArray src;
    src.addColumn("a", "", 1);
    src.add(2, Txyvalues{{0, 0}, {1, 1}});
    src.projectionDef = "utm";
    src.highestDataId = 40;
    src.version = 4;
    src.updateBounds();
    TgobArray c;
    // With no object selected, the columns, projection, version and id counter still come across.
    // The bounds follow the copied objects, of which there are none, so they are 0 and not the
    // source's 1, 1.
    c.copy(&src, true);
    EXPECT_EQ(c.getcount(), 0);
    EXPECT_EQ(c.getColumns()->getcount(), 1);
    EXPECT_EQ(c.projectionDef, "utm");
    EXPECT_EQ(c.highestDataId, 40u);
    EXPECT_EQ(c.version, 4);
    EXPECT_EQ((std::vector<double>{c.x1, c.y1, c.x2, c.y2}), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_TRUE(c.fchanged);
}

TEST_F(CollectionTest, CopiesPickObjectsBySelectionIndexOrType) {
    TgobArray src;
    src.add(2, Txyvalues{{0, 0}, {1, 1}});
    src.addPoint(5, 5);
    src.add(6, TpolyXyValues{squareCW(2, 2, 1)});
    src.a[1]->parentuid = 9;
    src.a[2]->state = 4;
    src.a[0]->uid = 30;
    src.x2 = 99; // taken as it stands by a whole copy
    TgobArray c;
    c.copy(&src);
    ASSERT_EQ(c.getcount(), 3);
    EXPECT_EQ(c.a[0]->uid, 30u);
    EXPECT_EQ(c.a[1]->parentuid, 0u);
    EXPECT_EQ(c.a[2]->g, &c);
    EXPECT_EQ(c.x2, 99);
    // The square with state 4 replaces the three objects of the first copy, and the bounds are
    // worked out anew: x2 is 2 + 1 = 3, not 99.
    c.copy(&src, true);
    ASSERT_EQ(c.getcount(), 1);
    EXPECT_EQ(c.a[0]->fobtype, 6);
    EXPECT_EQ(c.x2, 3);
    // The list says which slots, not in what order: slot 0 comes before slot 2 as in the source,
    // and 7, past the end, is skipped.
    c.copy(&src, TiList{2, 0, 7});
    ASSERT_EQ(c.getcount(), 2);
    EXPECT_EQ(c.a[0]->fobtype, 2);
    EXPECT_EQ(c.a[1]->fobtype, 6);
    bSet points;
    points.set(1);
    c.copy(&src, points);
    ASSERT_EQ(c.getcount(), 1);
    EXPECT_EQ(c.a[0]->xy[0][0], (xyrec{5, 5}));
    c.copy(&c); // from itself: nothing happens
    EXPECT_EQ(c.getcount(), 1);
}

// The schema is copied column by column: the schema's own copy holds at most 250 columns.
TEST_F(CollectionTest, CopiesKeepSchemasOfMoreThan250Columns) {
    TgobArray src;
    // Types and decimals change from column to column, so that a shift by one shows: column 249
    // has 249 mod 5 = 4 decimals, and column 250, being even, has type 6.
    for (int i = 0; i < 251; ++i)
        src.addColumn("c" + std::to_string(i), std::to_string(i), i % 2 ? 1 : 6, i % 5);
    src.getItem(src.add())->setcol(250, "last");
    TgobArray c;
    c.copy(&src);
    ASSERT_EQ(c.getColumns()->getcount(), 251);
    EXPECT_EQ(c.getColumns()->getName(250), "c250");
    EXPECT_EQ(c.getColumns()->getitem(250)->default_, "250");
    EXPECT_EQ(c.getColumns()->getitem(249)->decplaces, 4);
    EXPECT_EQ(c.getColumns()->getitem(250)->fttype, 6);
    EXPECT_EQ(c.a[0]->fdataList.Strings(250), "last");
    TgobArray heir;
    heir.inheritColumns(&src);
    EXPECT_EQ(heir.getColumns()->getcount(), 251);
}

TEST_F(CollectionTest, AppendGivesFreshDataIdsAndTakesValuesByName) {
    TgobArray src;
    src.addColumn("Name", "", 1);
    src.addColumn("size", "", ft_double, 3);
    src.addColumn("extra", "e", 1);
    for (int i = 0; i < 3; ++i) {
        Tgob* g = src.getItem(src.add(2, Txyvalues{{0, 0}, {double(i + 1), 1}}));
        g->dataid = 100 + static_cast<uint32_t>(i);
        g->setcol(0, i == 1 ? "b, c" : "n" + std::to_string(i));
        g->setcol(1, "1.5");
    }
    src.a[2]->state = 4;
    TgobArray c;
    c.addColumn("size", "", ft_double, 1);
    c.addColumn("NAME", "", 1);
    c.addColumn("only here", "o", 1);
    c.add(2, Txyvalues{{-1, -1}, {0, 0}});
    c.highestDataId = 10;
    // A comma as decimal separator: the real values still cross as numbers.
    os->decimalseparator = ',';
    c.append(&src, true, false);
    ASSERT_EQ(c.getcount(), 4);
    EXPECT_EQ(c.getColumns()->getcount(), 4);
    EXPECT_EQ(c.getColumns()->getName(3), "extra");
    const std::vector<uint32_t> ids{c.a[1]->dataid, c.a[2]->dataid, c.a[3]->dataid};
    EXPECT_EQ(ids, (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(c.highestDataId, 13u);
    // Columns pair by name without regard to case, so "Name" feeds "NAME", and "extra" is added at
    // the end. The real is stored with the source's 3 decimals and a point; "only here" stays
    // empty rather than taking its default o.
    EXPECT_EQ(lines(&c.a[2]->fdataList), (std::vector<std::string>{"1.500", "\"b, c\"", "", "e"}));
    // getcol formats for reading: one decimal, as this collection's column says, and the comma.
    EXPECT_EQ(c.a[2]->getcol(0), "1,5");
    EXPECT_EQ(c.a[2]->g, &c);
    EXPECT_EQ(c.a[3]->index, 3u);
    EXPECT_EQ((std::vector<double>{c.x1, c.y1, c.x2, c.y2}), (std::vector<double>{-1, -1, 3, 1}));
    c.append(&src, false, true);
    ASSERT_EQ(c.getcount(), 5);
    EXPECT_EQ(c.a[4]->dataid, 14u);
    EXPECT_EQ(c.a[4]->getcol(1), "n2");
}

TEST_F(CollectionTest, SlotsAskTheirOwnerWhenEmpty) {
    TgobArray c;
    c.setlengthOfArray(3);
    std::vector<int> asked;
    // pendingIndex tells the handler which slot is wanted. Since add(1) fills that slot, getItem
    // has to look at it again after the call. A filled slot and one past the end, 7, ask nobody.
    c.onGetItem = [&](TObject*) {
        asked.push_back(c.pendingIndex);
        if (c.pendingIndex == 1) c.add(1);
    };
    EXPECT_NE(c.getItem(1), nullptr);
    EXPECT_EQ(c.getItem(2), nullptr);
    EXPECT_EQ(c.getItem(1), c.a[1]);
    EXPECT_EQ(c.getItem(7), nullptr);
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    c.clearObjectsButNotArray();
    EXPECT_EQ(c.getcount(), 3);
    EXPECT_EQ(c.a[1], nullptr);
}

TEST_F(CollectionTest, ChangesAreToldEveryTime) {
    // The counters outlive the collection, whose clearing at its end is told too.
    int told = 0;
    int areas = 0;
    TgobArray c;
    c.onChanged = [&told](TObject*) { ++told; };
    c.onChangeArea = [&areas](TObject*) { ++areas; };
    c.add();
    c.setChanged(true);
    c.setChanged(false);
    EXPECT_EQ(told, 2);
    c.a[0]->farea = 5;
    c.ChangeArea(0);
    EXPECT_EQ(c.a[0]->farea, 0);
    EXPECT_EQ(areas, 1);
}

TEST_F(CollectionTest, LabelSeedsByType) {
    TgobArray c;
    // Segments of 3 and 1: half the length lies 2 along the first.
    Tgob* line = c.getItem(c.add(2, Txyvalues{{0, 0}, {3, 0}, {3, 1}}));
    c.getseed(line);
    EXPECT_DOUBLE_EQ(line->seedx, 2);
    EXPECT_DOUBLE_EQ(line->seedy, 0);
    EXPECT_DOUBLE_EQ(c.lastDx, 1); // the direction there
    EXPECT_DOUBLE_EQ(c.lastDy, 0);
    line->seedx = 7; // computed already: left alone
    c.getseed(line);
    EXPECT_EQ(line->seedx, 7);
    Tgob* text = c.getItem(c.add(20, Txyvalues{{4, 5}, {9, 9}}));
    c.getseed(text);
    EXPECT_EQ(text->seedx, 4);
    EXPECT_EQ(text->seedy, 5);
    // The inner square covers 1 to 9 both ways, so the middle, 5, 5, lies in the hole; the seed
    // has to fall in the rim one unit wide.
    Tgob* poly = c.getItem(c.add(6, TpolyXyValues{squareCW(0, 0, 10), squareCW(1, 1, 8)}));
    c.getseed(poly);
    EXPECT_NE(poly->seedx, seedNotComputed);
    EXPECT_TRUE(lineman->inPolygon(poly->seedx, poly->seedy, poly->xy));
    Tgob* empty = c.getItem(c.add(2, TpolyXyValues{}));
    c.getseed(empty);
    EXPECT_EQ(empty->seedx, seedNotComputed);
}

TEST_F(CollectionTest, AttachmentsAreWorkingCopiesInTheTemporaryFolder) {
    const std::string dir = freshDir("attach");
    const std::string file = dir + "photo.JPG";
    ASSERT_TRUE(os->WriteTextFile(file, "abc"));
    TgobArray c;
    c.add();
    c.setChanged(false);
    const std::string copy = c.FindOrAddFile(0, file, false);
    EXPECT_TRUE(c.fchanged);
    EXPECT_NE(copy, file);
    EXPECT_EQ(os->ExtractFileExt(copy), "jpg");
    EXPECT_EQ(os->ReadTextFile(copy), "abc");
    // The file is looked up by the name it was attached under, not by that of the working copy; -1
    // means the drawing's own list, still empty here.
    EXPECT_EQ(c.FindFile(0, file), 0);
    EXPECT_EQ(c.FindFile(-1, file), -1);
    ASSERT_TRUE(os->WriteTextFile(file, "abcdef"));
    // With false a known attachment keeps its copy, though the source has grown. With true the
    // same copy is written over, so its path stays valid and the recorded size becomes 6.
    EXPECT_EQ(c.FindOrAddFile(0, file, false), copy);
    EXPECT_EQ(os->ReadTextFile(copy), "abc");
    EXPECT_EQ(c.FindOrAddFile(0, file, true), copy);
    EXPECT_EQ(os->ReadTextFile(copy), "abcdef");
    EXPECT_EQ(static_cast<TfileImage*>(c.a[0]->attachments->Objects(0))->size, 6u);
    const std::string whole = c.FindOrAddFile(-1, dir + "missing.txt", false);
    EXPECT_FALSE(whole.empty());
    TStringList names;
    EXPECT_TRUE(c.ListAttachments(-1, &names));
    EXPECT_EQ(lines(&names), (std::vector<std::string>{dir + "missing.txt"}));
    EXPECT_EQ(c.FindOrAddFile(5, file, false), "");
    c.deleteAttachment(0, file);
    EXPECT_FALSE(c.ListAttachments(0, &names));
    EXPECT_TRUE(os->FileExists(copy));
}

TEST_F(CollectionTest, ClearingDeletesTheSettingsFileAndKeepsTheCounter) {
    TgobArray c;
    c.add(2, Txyvalues{{0, 0}, {1, 1}});
    c.metadata->Add("m");
    TKXini* ini = c.getIni();
    ini->writestring("a", "b", "c");
    ASSERT_TRUE(ini->save());
    const std::string file = ini->filename();
    ASSERT_TRUE(os->FileExists(file));
    // clear drops the objects and the settings, but highestDataId stays at 1, so that a later
    // object does not get a data id already given out.
    c.clear();
    EXPECT_FALSE(os->FileExists(file));
    EXPECT_EQ(c.getcount(), 0);
    EXPECT_EQ(c.highestDataId, 1u);
    EXPECT_EQ(c.metadata->Count(), 1);
    EXPECT_EQ(c.getColumns()->getcount(), 0);
    EXPECT_FALSE(c.getIni()->sectionExists("a"));
}
