// The owner-drawn popup menu: its item tree, measuring and drawing, and popping it up.
#include "controlstest.h"
#include "r_File.h"
#include "r_edit.h"

using namespace r_edit;

namespace {

// Measures an item as the menu loop asks for it.
TPoint measured(TpopUpMenu3* m, TmenuItem3* item) {
    // The structure travels as a pointer in the message: itemData tells the menu which item is
    // meant, and the handler writes width and height back into it before Perform returns.
    MEASUREITEMSTRUCT mis;
    mis.itemData = reinterpret_cast<uintptr_t>(item);
    m->Perform(WM_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&mis));
    return Point(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
}

// Draws an item into a bitmap of its size as the menu loop asks for it.
void drawn(TpopUpMenu3* m, TmenuItem3* item, TBitmap& bm, uint32_t state) {
    // 24 bits a pixel keep the colours exact, so that they can be compared by value afterwards.
    bm.setPixelFormat(pf24bit);
    bm.SetSize(120, 24);
    DRAWITEMSTRUCT dis;
    dis.itemData = reinterpret_cast<uintptr_t>(item);
    dis.itemState = state;
    // The menu draws on the device context it is handed, here that of the bitmap and not of a
    // window.
    dis.hDC = bm.dc();
    dis.rcItem = Rect(0, 0, 120, 24);
    m->Perform(WM_DRAWITEM, 0, reinterpret_cast<intptr_t>(&dis));
}

} // namespace

TEST(MenuItems, TheTreeGivesIdsStatesAndFreesItsChildren) {
    TmenuItem3 root;
    root.id = 40;
    TmenuItem3* a = root.add("Alpha", 1);
    EXPECT_EQ(root.id, 0) << "an item without onPopulate that gets children loses its id";
    EXPECT_EQ(a->parent, &root);
    EXPECT_TRUE(a->enabled);
    EXPECT_FALSE(root.add("-", 2)->enabled) << "a separator";
    EXPECT_FALSE(root.add("Minus", -3)->enabled) << "a negative id";
    // Inserting at 0 moves the others down, so the order is First, Alpha, the separator, Minus.
    TmenuItem3* first = root.insert(0, "First", 4);
    EXPECT_EQ(root.getMi(0), first);
    EXPECT_EQ(root.count(), 4);
    EXPECT_EQ(root.items->Strings(0), "First");
    TmenuItem3 populated;
    populated.id = 9;
    // The handler does nothing; that one is set is enough for the item to keep its id when it gets
    // a child.
    populated.onPopulate = [](TObject*) {};
    populated.add("child", 1);
    EXPECT_EQ(populated.id, 9) << "kept with an onPopulate handler";
    a->setprohibit(true);
    EXPECT_FALSE(a->enabled);
    EXPECT_TRUE(a->prohibit());
    root.boolValue = &root;
    // Clearing frees the children, so a and first may not be used after it. It also lets go of the
    // list itself and of boolValue, and asking for a child then gives null.
    root.clear();
    EXPECT_EQ(root.count(), 0);
    EXPECT_EQ(root.items, nullptr);
    EXPECT_EQ(root.boolValue, nullptr);
    EXPECT_EQ(root.getMi(0), nullptr);
}

TEST_F(FormTest, ItemsAreMeasuredByTheirCaption) {
    auto* m = new TpopUpMenu3(form.get());
    TmenuItem3* plain = m->add("Open", 1);
    TmenuItem3* sep = m->add("-", 0);
    TmenuItem3* prompted = m->add("Open", 2);
    prompted->prompt = "Ctrl+O";
    EXPECT_EQ(plain->backcolour, m->defaultBackColour);
    const TPoint p = measured(m, plain);
    EXPECT_GT(p.X, os->gp(12));
    EXPECT_GT(p.Y, 0);
    // A separator has a fixed height and does not depend on its text.
    EXPECT_EQ(measured(m, sep).Y, os->gp(6));
    // The two captions are the same, so the extra width comes from the prompt alone, with more
    // than gp(8) for it and its gap.
    EXPECT_GT(measured(m, prompted).X, p.X + os->gp(8));
    // The owner may change the size.
    m->onMeasureItem = [&](TObject*) {
        // The handler runs with the item and its measured size in the pending fields, and what it
        // leaves there is what the menu loop gets.
        if (m->pendingItem == plain) m->pendingheight = 33;
    };
    EXPECT_EQ(measured(m, plain).Y, 33);
}

TEST_F(FormTest, ItemsAreDrawnInTheirStatesColours) {
    auto* m = new TpopUpMenu3(form.get());
    TmenuItem3* plain = m->add("Plain", 1);
    plain->backcolour = 0x00E0E0;
    TmenuItem3* negative = m->add("Negative", -1);
    TmenuItem3* disabled = m->add("Disabled", 3);
    disabled->enabled = false;
    TmenuItem3* sep = m->add("-", 0);
    TBitmap bm;
    // back is the colour expected near the upper right corner at (118, 1), clear of these short
    // captions. A negative id keeps its maroon even when highlighted, and a separator does not
    // take the selection colour.
    const struct Case {
        const char* name;
        TmenuItem3* item;
        uint32_t state;
        TColor back;
    } cases[] = {
        {"plain", plain, 0, 0x00E0E0},
        {"selected by the system", plain, ODS_SELECTED, os->selColour},
        {"negative id", negative, 0, 0x000080},
        {"negative id, highlighted", negative, ODS_SELECTED, 0x000080},
        {"disabled", disabled, 0, os->FadeColour(m->defaultBackColour, 0, 1)},
        {"separator", sep, ODS_SELECTED, m->defaultBackColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn(m, c.item, bm, c.state);
        EXPECT_EQ(bm.Canvas()->Pixels(118, 1), c.back);
    }
    // White text on maroon for a negative id (smoothed: light pixels, maroon has no green).
    drawn(m, negative, bm, 0);
    int light = 0;
    // The middle byte of a pixel is its green. It is 0 in the maroon ground, so a value above 0xA0
    // can only come from the white letters.
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 24; ++y) light += ((bm.Canvas()->Pixels(x, y) >> 8) & 0xFF) > 0xA0;
    EXPECT_GT(light, 5);
    // The separator is a grey middle line.
    drawn(m, sep, bm, 0);
    EXPECT_EQ(bm.Canvas()->Pixels(60, 12), 0x808080);
    // A special colour goes before the faded one of a disabled item.
    disabled->specialColour = 0x0000FF;
    drawn(m, disabled, bm, 0);
    EXPECT_EQ(bm.Canvas()->Pixels(118, 1), 0x0000FF);
    // The item's own highlight works without the system's selected state and gives the selection
    // colour faded half way to white.
    plain->highlit = true;
    drawn(m, plain, bm, 0);
    EXPECT_EQ(bm.Canvas()->Pixels(118, 1), os->FadeColour(os->selColour, clWhite, 50));
}

TEST_F(FormTest, ADocumentsPathIsShownFromDocuments) {
    // recent is a global that this test fills, so it must be free at the start; the unassign near
    // the end empties it again.
    ASSERT_EQ(recent, nullptr);
    recent = new Trecent();
    auto* m = new TpopUpMenu3(form.get());
    const std::string path = os->documents + "maps/coast.dra";
    TmenuItem3* item = m->add(path, 1);
    TmenuItem3* shortOne = m->add("Documents/maps/coast.dra", 2);
    EXPECT_EQ(TpopUpMenu3::shownCaption(path), "Documents/maps/coast.dra");
    // Were the full path measured, the item would come out wider than the text that is drawn in
    // it.
    EXPECT_EQ(measured(m, item).X, measured(m, shortOne).X) << "measured as shown";
    std::string drawnCaption;
    // pendingCaption is read while the item is being drawn, which shows what an owner's handler
    // gets to see: the full path.
    m->onDrawItem = [&](TObject*) { drawnCaption = m->pendingCaption; };
    TBitmap bm;
    drawn(m, item, bm, 0);
    EXPECT_EQ(item->caption, path) << "the item's caption is kept";
    EXPECT_EQ(drawnCaption, path) << "the owner sees the caption itself";
    os->unassign(recent, false);
    EXPECT_EQ(TpopUpMenu3::shownCaption(path), path) << "without the store";
}

namespace {

// Sub holds X, then come a separator, Y and Z. X and Y share the id 7 on purpose, so that a search
// by id has two items to choose from.
class PopUpTest : public InteractiveTest {
  protected:
    void SetUp() override {
        // The base class goes first, because the menu needs the form as its parent.
        InteractiveTest::SetUp();
        menu = new TpopUpMenu3(form.get());
        sub = menu->add("Sub", 10);
        x = sub->add("X", 7);
        menu->add("-", 0);
        y = menu->add("Y", 7);
        z = menu->add("Z", 8);
    }
    TpopUpMenu3* menu = nullptr;
    TmenuItem3 *sub = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;
};

} // namespace

TEST_F(PopUpTest, TheFirstItemOfTheChosenIdDepthFirst) {
    // Sub, the separator (an owner-drawn disabled item, highlighted on the way), then Y.
    during({[&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    EXPECT_TRUE(menu->PopUp(100, 100));
    // The menu reports an id, and selected() then looks for the first item with it. Going depth
    // first, it enters Sub before it gets to Y.
    EXPECT_EQ(menu->result, 7);
    EXPECT_EQ(menu->selected(), x) << "Y was chosen; X, inside Sub, comes first depth first";
    EXPECT_EQ(sub->id, 0) << "an item with children gets id 0 when the menu is built";
}

TEST_F(PopUpTest, ASubmenuItemIsChosenWithTheKeys) {
    // Down marks Sub, Right opens it with X marked, and Return takes X.
    during({[&] { key(VK_DOWN); }, [&] { key(VK_RIGHT); }, [&] { key(VK_RETURN); }});
    EXPECT_TRUE(menu->PopUp(100, 100));
    EXPECT_EQ(menu->selected(), x);
}

TEST_F(PopUpTest, DismissedIsFalseNothingAndZero) {
    // Frees the items made in SetUp, so sub, x, y and z may not be used from here on.
    menu->clear();
    menu->add("Only", 5);
    during({[&] { key(VK_ESCAPE); }});
    EXPECT_FALSE(menu->PopUp(100, 100));
    EXPECT_EQ(menu->selected(), nullptr);
    EXPECT_EQ(menu->result, 0);
    TmenuItem3 empty;
    EXPECT_FALSE(menu->PopUp(100, 100, &empty)) << "no items: false at once";
    int populated = 0;
    // The handler gets its chance to add items before the menu is found empty. It adds none, so
    // nothing pops up and no key is needed to close it.
    empty.onPopulate = [&](TObject*) { ++populated; };
    EXPECT_FALSE(menu->PopUp(100, 100, &empty));
    EXPECT_EQ(populated, 1);
}

TEST_F(PopUpTest, TheClosingClickReachesTheControlBelowOnlyWithoutAbsorbing) {
    auto* below = new Tbutton(form.get());
    below->setCaption("Below");
    // Well away from the menu at (100, 100), so that the press lands outside it and closes it.
    below->setBounds(400, 300);
    int downs = 0, clicks = 0;
    below->onDown = [&](TObject*) { ++downs; };
    below->onClick = [&](TObject*) { ++clicks; };
    for (bool absorb : {false, true}) {
        SCOPED_TRACE(absorb ? "absorbed" : "passed on");
        downs = clicks = 0;
        menu->absorbAfterClick = absorb;
        menu->clear();
        menu->add("One", 1);
        during({[&] { SimulateMouse(below->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON); }});
        EXPECT_FALSE(menu->PopUp(100, 100));
        // The press that is passed on has to reach the button before the release is sent. A click
        // needs both, so an absorbed press leaves clicks at 0 although the release still arrives.
        Application->ProcessMessagesFor(30);
        SimulateMouse(below->Handle(), WM_LBUTTONUP, 5, 5);
        Application->ProcessMessagesFor(30);
        EXPECT_EQ(downs, absorb ? 0 : 1);
        EXPECT_EQ(clicks, absorb ? 0 : 1);
    }
}

TEST_F(PopUpTest, ItPopsUpAtTheButtonsCorner) {
    auto* b = new Tbutton(form.get());
    b->setCaption("Menu");
    b->setBounds(50, 60);
    TPoint at;
    // The menu's window exists only while it is open, so its position is taken here and compared
    // after PopUp has returned. Escape then closes the menu.
    during({[&] {
        const HWND w = GetMenuWindow(menu->menu);
        ASSERT_NE(w, nullptr);
        at = FindControl(w)->ClientToScreen(Point(0, 0));
        key(VK_ESCAPE);
    }});
    menu->PopUp(b);
    // The menu's upper left corner meets the button's lower left one; both are compared in screen
    // coordinates.
    EXPECT_EQ(at, b->ClientToScreen(Point(0, b->Height())));
}
