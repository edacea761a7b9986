// The tree of predefined places from a fixture places.db, driven by synthetic clicks: groups and
// their children, arming and adding, a click below the rows; and the zones connection beside it.
#include "comctrls.h"
#include "datadir.h"
#include "earthtest.h"
#include "forms.h"
#include "pngtest.h"
#include "r_edit.h"
#include "r_tzPlaces.h"
#include "sqlitetest.h"
#include "stdctrls.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every test starts from a new folder with six known rows, an open connection to them and a
// visible form without a border. Tests call make() for the control and reach it through click(),
// choose() and add(), which send mouse messages to the real windows instead of calling handlers.
class PlacesTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = sqlDir("tzPlaces");
        // Row order matters, since groups come from neighbouring rows with the same code. The last
        // row is FR again but follows GB, so it cannot join France.
        makeDb(dir + "places.db", {"CREATE TABLE places (code TEXT, name TEXT, lon DOUBLE, lat DOUBLE)",
                                   "INSERT INTO places VALUES ('FR', 'France', 2.35, 48.86)",
                                   "INSERT INTO places VALUES ('FR', 'Lyon', 4.84, 45.76)",
                                   "INSERT INTO places VALUES ('FR', 'Nice', 7.26, 43.70)",
                                   "INSERT INTO places VALUES ('GB', 'United Kingdom', -0.13, 51.51)",
                                   "INSERT INTO places VALUES ('GB', 'Leeds', -1.55, 53.80)",
                                   "INSERT INTO places VALUES ('FR', 'Réunion', 55.45, -20.88)"});
        places = std::make_unique<TliteDb2>();
        // Set before setDatabase, so that a wrong path leaves the connection closed instead of
        // making an empty database.
        places->mustExist = true;
        places->setDatabase(dir + "places.db");
        // A fatal failure in SetUp keeps the test body from running, so no test works on a closed
        // connection.
        ASSERT_TRUE(places->valid());
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(40, 40, 400, 400);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        // The form goes first: it owns the controls made by make(), and they were given the
        // connection that is released next.
        form.reset();
        places.reset();
    }
    // The form owns the control, so a test need not delete it; the pointer holds until TearDown.
    // The 300 by 300 size is what the layout checks count from.
    TtzPlaces* make(TliteDb2* db) {
        auto* t = new TtzPlaces(form.get(), db);
        t->setParent(form.get());
        t->SetBounds(0, 0, 300, 300);
        Application->ProcessMessages();
        return t;
    }
    static void click(TWinControl* c, int x, int y) {
        // Move, press and release follow the order of a real click, with x and y relative to the
        // control. The messages are processed before returning, so callers can check the outcome
        // at once.
        SimulateMouse(c->Handle(), WM_MOUSEMOVE, x, y);
        SimulateMouse(c->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SimulateMouse(c->Handle(), WM_LBUTTONUP, x, y);
        Application->ProcessMessages();
    }
    // A click on the row of the node, right of its text (the whole row selects).
    static void choose(TtzPlaces* t, TTreeNode* n) {
        // The node needs a visible row: for a child, expand its group first.
        const TRect r = t->tv->rowRect(n);
        click(t->tv, t->tv->Width() - 30, (r.Top + r.Bottom) / 2);
    }
    static void add(TtzPlaces* t) { click(t->but, 4, 4); }
    std::string dir;
    std::unique_ptr<TliteDb2> places;
    std::unique_ptr<TForm> form;
};

} // namespace

// Six rows give three roots. France opens a group, Lyon and Nice repeat FR and go under it, GB
// opens the next with Leeds below, and Réunion opens a third without children, although France
// already has the code FR.
TEST_F(PlacesTreeTest, EqualConsecutiveCodesHangUnderTheGroupANewCodeStartsOne) {
    TtzPlaces* t = make(places.get());
    EXPECT_EQ(t->count(), 6) << "every row, groups included";
    TTreeNodes* nodes = t->tv->Items();
    EXPECT_EQ(nodes->Count(), 6);
    // Fatal, because the loop below asks for roots 0 to 2.
    ASSERT_EQ(nodes->RootCount(), 3);
    const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
        {"France", {"Lyon", "Nice"}}, {"United Kingdom", {"Leeds"}}, {"Réunion", {}}};
    for (int i = 0; i < 3; ++i) {
        TTreeNode* root = nodes->Root(i);
        EXPECT_EQ(root->Text, want[i].first);
        // Also fatal: the inner loop uses the node's child count to index the expected names.
        ASSERT_EQ(root->Count(), static_cast<int>(want[i].second.size())) << root->Text;
        for (int j = 0; j < root->Count(); ++j) EXPECT_EQ(root->Item(j)->Text, want[i].second[j]);
    }
    // Each node's data is its row's record, which knows its node.
    for (const auto& rec : t->a) {
        ASSERT_NE(rec->tn, nullptr);
        // The link runs both ways: a selected node leads to the record to add, and a record to the
        // text of its node.
        EXPECT_EQ(rec->tn->Data, rec.get());
    }
    // Records keep the order of the rows, so index 2 is the third row, Nice.
    EXPECT_EQ(t->a[2]->tzCode, "FR");
    EXPECT_DOUBLE_EQ(t->a[2]->Long, 7.26);
    EXPECT_DOUBLE_EQ(t->a[2]->lat, 43.70);
    EXPECT_EQ(t->tv->Selected(), nullptr);
    EXPECT_FALSE(t->but->enabled());
    EXPECT_EQ(t->but->Caption(), "Add location");
    // Layout: the button on top, the tree filling the rest.
    EXPECT_EQ(t->but->Top(), 1);
    EXPECT_EQ(t->but->Width(), 300);
    // The button starts at 1, so the tree starts one pixel below the button's height and takes the
    // rest: a button 25 high would give a tree at 26 with a height of 274.
    EXPECT_EQ(t->tv->Top(), t->but->Height() + 1);
    EXPECT_EQ(t->tv->Height(), 300 - t->but->Height() - 1);
    EXPECT_TRUE(t->tv->ReadOnly);
    EXPECT_TRUE(t->tv->RowSelect);
}

TEST_F(PlacesTreeTest, AGroupNodeIsAddedWithItsOwnCodeAndCoordinates) {
    TtzPlaces* t = make(places.get());
    std::vector<TplaceRec*> added;
    // The cast gives null for a sender of another type, which is why the entry is checked before
    // its fields are read. The records belong to the control, so the pointers stay good while it
    // lives.
    t->onSelect = [&](TObject* sender) { added.push_back(dynamic_cast<TplaceRec*>(sender)); };
    choose(t, t->tv->Items()->Root(1));
    EXPECT_TRUE(t->but->enabled());
    EXPECT_TRUE(t->but->bold);
    EXPECT_EQ(t->but->Caption(), "Add location: \"United Kingdom\"");
    add(t);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_NE(added[0], nullptr);
    EXPECT_EQ(added[0]->tzCode, "GB");
    EXPECT_DOUBLE_EQ(added[0]->Long, -0.13);
    EXPECT_DOUBLE_EQ(added[0]->lat, 51.51);
    // Disarmed again, the selection cleared.
    EXPECT_FALSE(t->but->enabled());
    EXPECT_FALSE(t->but->bold);
    EXPECT_EQ(t->but->Caption(), "Add location");
    EXPECT_EQ(t->tv->Selected(), nullptr);
    // A child: its own row's record.
    t->tv->Items()->Root(0)->Expand(false);
    // Item(1) under France is Nice. The group had to be expanded first, or the child would have no
    // row to click.
    choose(t, t->tv->Items()->Root(0)->Item(1));
    add(t);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1]->tn->Text, "Nice");
    EXPECT_EQ(added[1]->tzCode, "FR");
}

// An addition clears the selection, yet the added node is still remembered, so choosing it again
// at once does nothing. Choosing another node in between is enough to lift this; that one need not
// be added.
TEST_F(PlacesTreeTest, TheSameNodeTwiceArmsOnceAndTheNodeAddedLastWaitsForAnother) {
    TtzPlaces* t = make(places.get());
    int adds = 0;
    t->onSelect = [&](TObject*) { ++adds; };
    TTreeNode* france = t->tv->Items()->Root(0);
    TTreeNode* uk = t->tv->Items()->Root(1);
    choose(t, france);
    EXPECT_TRUE(t->but->enabled());
    // A second click on the chosen row must not work as a toggle and disarm the button.
    choose(t, france);
    EXPECT_TRUE(t->but->enabled());
    add(t);
    EXPECT_EQ(adds, 1);
    // Chosen again right after the addition, it does not arm; after another node it does.
    choose(t, france);
    EXPECT_FALSE(t->but->enabled());
    add(t);
    EXPECT_EQ(adds, 1) << "a disabled button adds nothing";
    choose(t, uk);
    choose(t, france);
    EXPECT_TRUE(t->but->enabled());
    EXPECT_EQ(t->but->Caption(), "Add location: \"France\"");
}

// The tree's keys choose as a click does: a node reached by an arrow, Home, End or by typing the
// start of its name arms the button with its name; Enter in the tree then adds it as the button
// does; Enter with the button disarmed adds nothing.
TEST_F(PlacesTreeTest, KeysArmTheButtonAndEnterAdds) {
    TtzPlaces* t = make(places.get());
    // Names are collected instead of record pointers, so the whole list can be compared after
    // every step.
    std::vector<std::string> added;
    t->onSelect = [&](TObject* sender) { added.push_back(dynamic_cast<TplaceRec*>(sender)->tn->Text); };
    const auto key = [&](int vk) {
        SimulateKey(t->tv->Handle(), vk, true);
        SimulateKey(t->tv->Handle(), vk, false);
        Application->ProcessMessages();
    };
    // The caption and the list are the full state expected after the step; the list is cumulative,
    // not what that step alone added.
    struct Case {
        const char* name;
        std::function<void()> keys;
        const char* caption;
        std::vector<std::string> added;
    };
    // The steps share one control and each starts where the one before ended, so their order
    // cannot be changed. Down goes from France straight to United Kingdom because the collapsed
    // Lyon and Nice have no rows.
    const std::vector<Case> cases = {
        {"a click on France", [&] { choose(t, t->tv->Items()->Root(0)); }, "Add location: \"France\"", {}},
        {"down", [&] { key(VK_DOWN); }, "Add location: \"United Kingdom\"", {}},
        {"end", [&] { key(VK_END); }, "Add location: \"Réunion\"", {}},
        {"home", [&] { key(VK_HOME); }, "Add location: \"France\"", {}},
        {"typed \"un\"",
         [&] {
             // Both letters are sent before messages are processed, so that they count as one
             // typed prefix, "un".
             SimulateChar(t->tv->Handle(), U'u');
             SimulateChar(t->tv->Handle(), U'n');
             Application->ProcessMessages();
         },
         "Add location: \"United Kingdom\"",
         {}},
        {"enter", [&] { key(VK_RETURN); }, "Add location", {"United Kingdom"}},
        {"enter disarmed", [&] { key(VK_RETURN); }, "Add location", {"United Kingdom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.keys();
        EXPECT_EQ(t->but->Caption(), c.caption);
        // The bare caption stands for a disarmed button. The std::string makes this a comparison
        // of text; two plain literals would be compared by address.
        EXPECT_EQ(t->but->enabled(), std::string(c.caption) != "Add location");
        EXPECT_EQ(added, c.added);
    }
}

TEST_F(PlacesTreeTest, AClickBelowTheLastRowChangesNothing) {
    TtzPlaces* t = make(places.get());
    int adds = 0;
    t->onSelect = [&](TObject*) { ++adds; };
    // Nothing chosen yet: still disarmed.
    click(t->tv, 20, t->tv->Height() - 5);
    // The click lies 5 pixels above the tree's bottom edge, far below the three collapsed rows, so
    // no node is hit and none is remembered.
    EXPECT_EQ(t->lastSel, nullptr);
    EXPECT_FALSE(t->but->enabled());
    // After an addition (the selection cleared) a click below the rows arms nothing.
    choose(t, t->tv->Items()->Root(2));
    add(t);
    click(t->tv, 20, t->tv->Height() - 5);
    EXPECT_FALSE(t->but->enabled());
    EXPECT_EQ(t->but->Caption(), "Add location");
    // The remembered node survives both the cleared selection and the click on empty space.
    EXPECT_EQ(t->lastSel, t->tv->Items()->Root(2));
    EXPECT_EQ(adds, 1);
}

// Three ways to have no places: no connection at all, a file that does not exist, and a valid
// database without the table. Each must give a usable, empty control.
TEST_F(PlacesTreeTest, WithoutPlacesTheTreeIsEmptyAndTheButtonNeverArms) {
    const std::string other = sqlDir("tzPlaces-none");
    TliteDb2 missing, noTable;
    missing.mustExist = true;
    missing.setDatabase(other + "places.db");
    makeDb(other + "empty.db", {"CREATE TABLE other (x INTEGER)"});
    noTable.setDatabase(other + "empty.db");
    // The cast gives the list a single element type; a bare nullptr beside the two addresses would
    // not compile.
    for (TliteDb2* db : {static_cast<TliteDb2*>(nullptr), &missing, &noTable}) {
        TtzPlaces* t = make(db);
        EXPECT_EQ(t->count(), 0);
        if (db == &noTable) {
            // A places.db swapped for another database says why the tree is empty.
            const std::string log = earthtest::logText();
            EXPECT_NE(log.find(other + "empty.db: no predefined places: "), std::string::npos) << log;
            EXPECT_NE(log.find("no such table: places"), std::string::npos) << log;
        }
        EXPECT_EQ(t->tv->Items()->Count(), 0);
        // Near the top, where the first row would be if there were one.
        click(t->tv, 20, 10);
        EXPECT_FALSE(t->but->enabled());
        // Deleted in each round, so that the next control has the form to itself and receives the
        // clicks.
        delete t;
    }
    // Trying to open the missing file must not have created it.
    EXPECT_FALSE(std::filesystem::exists(other + "places.db"));
}

TEST_F(PlacesTreeTest, PaintsWhiteUnderItsChildren) {
    TtzPlaces* t = make(places.get());
    t->tv->Items()->Root(0)->Expand(false);
    choose(t, t->tv->Items()->Root(0)->Item(0));
    t->PaintTo();
    // The button starts at y = 1, so row 0 belongs to the control's own background, not to a
    // child.
    EXPECT_EQ(t->PaintedPixel(2, 0), clWhite);
    EXPECT_TRUE(saveControlPng(*t, besideTheProgram("places_tree.png")));
}

TEST_F(PlacesTreeTest, AResizedTreeKeepsItsScrollBarAtItsRightEdge) {
    TtzPlaces* t = make(places.get());
    t->tv->Items()->Root(0)->Expand(false);
    TScrollBar* bar = nullptr;
    // The bar is not exposed by name, so it is looked up by type among the tree's child controls.
    for (int i = 0; i < t->tv->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TScrollBar*>(t->tv->Controls(i))) bar = b;
    ASSERT_NE(bar, nullptr);
    // With France expanded there are five rows, too many for either height. The second size is
    // narrower but taller, so the bar has to follow both edges.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{260, 80}, {180, 90}}) {
        SCOPED_TRACE(w);
        t->SetBounds(0, 0, w, h);
        Application->ProcessMessages();
        ASSERT_TRUE(bar->Visible()) << "more rows than fit";
        EXPECT_EQ(bar->Left() + bar->Width(), t->tv->ClientWidth());
        EXPECT_EQ(bar->Height(), t->tv->ClientHeight());
    }
}

// Runs on the real data and is skipped where that is not installed.
TEST_F(PlacesTreeTest, TheShippedPlacesEveryRowAGroupOrUnderOneWithAZone) {
    const std::string data = realDataDir();
    if (!FileExists(data + "places.db") || !FileExists(data + "zones.db")) GTEST_SKIP() << "no places.db in " << data;
    TliteDb2 shipped;
    shipped.mustExist = true;
    shipped.setDatabase(data + "places.db");
    ASSERT_TRUE(shipped.valid());
    TtzPlaces* t = make(&shipped);
    // Counted by SQL, independently of the control, so a row dropped while loading shows up.
    sqlite3_stmt* st = shipped.start("SELECT count(*) FROM places");
    ASSERT_TRUE(st && shipped.getnext(st));
    const int rows = shipped.getint(st, 0);
    shipped.finish(st);
    EXPECT_EQ(t->count(), rows) << "every row, groups included";
    // A lower bound, so the data can grow without breaking the test.
    EXPECT_GT(t->count(), 7000);
    EXPECT_EQ(t->tv->Items()->Count(), t->count());
    // A child shares its group's code, and every group's code has its zone.
    std::unique_ptr<TliteDb2> zones = openZonesDb(&shipped);
    ASSERT_TRUE(zones->valid());
    int groups = 0, london = 0;
    for (const auto& rec : t->a) {
        // A node without a parent is a group, and only groups are looked up in zones.db; children
        // are covered by sharing their group's code.
        if (TTreeNode* parent = rec->tn->Parent()) {
            EXPECT_EQ(static_cast<TplaceRec*>(parent->Data)->tzCode, rec->tzCode) << rec->tn->Text;
        } else {
            ++groups;
            EXPECT_FALSE(zoneOfCode(*zones, rec->tzCode).empty()) << rec->tzCode;
        }
        if (rec->tn->Text == "London" && rec->tzCode == "GB") ++london;
    }
    EXPECT_GT(groups, 200);
    EXPECT_EQ(london, 1);
}

// ---- the zones connection ----

TEST(ZonesConnection, OpensZonesBesideThePlacesOnlyWhenTheFileExists) {
    const std::string dir = sqlDir("zonesDb");
    makeDb(dir + "places.db", {"CREATE TABLE places (code TEXT, name TEXT, lon DOUBLE, lat DOUBLE)"});
    TliteDb2 places;
    places.mustExist = true;
    places.setDatabase(dir + "places.db");
    ASSERT_TRUE(places.valid());
    // No zones.db: closed, and none is made (the data maker would take an empty one as made, and
    // every added place would get the first zone).
    std::unique_ptr<TliteDb2> zones = openZonesDb(&places);
    // The result is an object even when nothing was opened, so callers ask valid() instead of
    // testing for null.
    ASSERT_NE(zones, nullptr);
    EXPECT_FALSE(zones->valid());
    // A lookup on a closed connection gives an empty string, the same as an unknown code.
    EXPECT_EQ(zoneOfCode(*zones, "FR"), "");
    EXPECT_FALSE(std::filesystem::exists(dir + "zones.db"));
    // Without a places connection: closed.
    EXPECT_FALSE(openZonesDb(nullptr)->valid());
    TliteDb2 closed;
    EXPECT_FALSE(openZonesDb(&closed)->valid());
    // With the file: open, and read.
    makeDb(dir + "zones.db", {"CREATE TABLE timezones (code TEXT, tz TEXT)",
                              "INSERT INTO timezones VALUES ('FR', 'Romance Standard Time')"});
    // The same places connection now finds the file, so its presence is checked at each call and
    // not remembered.
    zones = openZonesDb(&places);
    EXPECT_TRUE(zones->valid());
    EXPECT_EQ(zoneOfCode(*zones, "FR"), "Romance Standard Time");
}
