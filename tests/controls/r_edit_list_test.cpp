// The owner-drawn list box.
#include "controlstest.h"
#include "r_Font.h"
#include "r_edit.h"

using namespace r_edit;

namespace {
// The ids are 10, 20, 30 and so on, never equal to the index, so a test that got one for the other
// fails.
TlistBox* makeList(TWinControl* parent, int n) {
    auto* l = new TlistBox(parent);
    l->SetBounds(10, 10, 200, 150);
    for (int i = 0; i < n; ++i) l->add("item " + std::to_string(i), 10 * (i + 1));
    return l;
}
} // namespace

TEST_F(FormTest, ListIdsAndTexts) {
    TlistBox* l = makeList(form.get(), 3);
    EXPECT_EQ(l->getID(1), 20);
    EXPECT_EQ(l->itemId(), -1);
    l->setitemId(30);
    EXPECT_EQ(l->ItemIndex(), 2);
    EXPECT_EQ(l->itemId(), 30);
    l->setitemId(99);
    EXPECT_EQ(l->ItemIndex(), -1) << "an unknown id clears the selection";
    l->settext("item 1");
    EXPECT_EQ(l->ItemIndex(), 1);
    l->settext("nothing");
    EXPECT_EQ(l->ItemIndex(), -1);
    // Three rows and the two edges. An empty list gives 0, without even the edges.
    EXPECT_EQ(l->NaturalHeight(), 3 * os->gp(18) + 2 * GetSystemMetrics(SM_CYEDGE));
    TlistBox* empty = makeList(form.get(), 0);
    EXPECT_EQ(empty->NaturalHeight(), 0);
    EXPECT_FALSE(empty->PopUp(form.get())) << "an empty list pops up nothing";
    // Centred only on a selection past the first item of a list longer than its view.
    TlistBox* longer = makeList(form.get(), 20);
    const int V = longer->itemsInView();
    // Keeps the expected top row within reach. With 8 rows in view, 15 - 4 - 1 gives 10, and the
    // last possible top row is 20 - 8 = 12. A much higher view would stop the scrolling before the
    // expected row.
    ASSERT_LT(V, 12);
    longer->setTopIndex(5);
    longer->setItemIndex(0);
    longer->centreOnSelected();
    EXPECT_EQ(longer->TopIndex(), 5) << "the first item selected: left where it is";
    longer->setItemIndex(15);
    longer->centreOnSelected();
    EXPECT_EQ(longer->TopIndex(), 15 - V / 2 - 1);
    // Made high enough for all its items while scrolled: centring leaves it where it is.
    const int scrolled = longer->TopIndex();
    longer->setHeight(longer->Count() * longer->ItemHeight + 2 * GetSystemMetrics(SM_CYEDGE));
    ASSERT_EQ(longer->itemsInView(), longer->Count());
    ASSERT_EQ(longer->TopIndex(), scrolled);
    longer->centreOnSelected();
    EXPECT_EQ(longer->TopIndex(), scrolled) << "all items in view";
}

TEST_F(FormTest, ScrollingIntoViewShowsTheSelectionAsTheLastOrFirstRow) {
    TlistBox* l = makeList(form.get(), 20);
    const int V = 5;
    // Room for exactly five rows, so the numbers in the table hold whatever the row height is.
    l->setHeight(V * l->ItemHeight + 2 * GetSystemMetrics(SM_CYEDGE));
    ASSERT_EQ(l->itemsInView(), V);
    // A selection below the view becomes the last row: 7 gives 7 - 5 + 1 = 3. One above the view
    // becomes the first row, so 4 gives 4. With the top at 0, rows 0 to 4 are in view and nothing
    // moves.
    const struct {
        const char* name;
        int top, sel, topAfter;
    } cases[] = {
        {"just below the view", 0, 5, 1},    {"further below", 0, 7, 3},
        {"below a scrolled view", 2, 10, 6}, {"the last item", 0, 19, 15},
        {"the last row in view", 0, 4, 0},   {"the first row in view", 3, 3, 3},
        {"above the view", 10, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        l->setTopIndex(c.top);
        l->setItemIndex(c.sel);
        l->scrollIntoView();
        EXPECT_EQ(l->TopIndex(), c.topAfter);
    }
}

TEST_F(FormTest, CheckListTogglesOnlyInTheCheckColumn) {
    TlistBox* l = makeList(form.get(), 3);
    l->setasCheckList(true);
    // Half a row down, which is in the first item; only x differs between the clicks.
    const int y = os->gp(18) / 2;
    auto click = [&](int x) {
        SimulateMouse(l->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SimulateMouse(l->Handle(), WM_LBUTTONUP, x, y);
        Application->ProcessMessages();
    };
    click(60);
    EXPECT_FALSE(l->Selected(0)) << "a click on the text leaves the check";
    click(10);
    EXPECT_TRUE(l->Selected(0)) << "a click within 20 pixels toggles it";
    click(10);
    EXPECT_FALSE(l->Selected(0));
    // The text is clicked with the check off as well as on, since neither may change it.
    click(60);
    EXPECT_FALSE(l->Selected(0));
}

TEST_F(FormTest, HatchAndDottedLineBelowTheLastItem) {
    TlistBox* l = makeList(form.get(), 3);
    l->PaintTo();
    // The first pixel row below the three items, where the dotted line runs.
    const int bottom = 3 * os->gp(18);
    int dots = 0;
    // Each comparison adds 0 or 1. A dotted line colours about half of the 100 pixels, so the
    // limits of 20 and 80 tell it from no line and from a solid one.
    for (int x = 0; x < 100; ++x) dots += l->PaintedPixel(x, bottom) == 0x808080;
    EXPECT_GT(dots, 20) << "a dotted line under the last item";
    EXPECT_LT(dots, 80);
    const int hatch = os->FadeColour(0xEAC8AC, 0xFFFFFF, 85);
    int hatched = 0;
    // Starts below the dotted line and ends short of the list's height of 150, so that only the
    // fill is counted.
    for (int y = bottom + 2; y < 140; ++y)
        for (int x = 0; x < 150; ++x) hatched += l->PaintedPixel(x, y) == hatch;
    EXPECT_GT(hatched, 100);
    l->withNullFill = false;
    l->PaintTo();
    EXPECT_EQ(l->PaintedPixel(50, bottom + 10), 0xFFFFFF);
}

class ListPopUpTest : public InteractiveTest {};

TEST_F(ListPopUpTest, APopUpOfTwoShortItemsIs100Wide) {
    // Without a parent no form frees the list, so the test deletes it itself.
    auto* l = new TlistBox(nullptr);
    l->add("a", 1);
    l->add("b", 2);
    int w = 0, h = 0;
    // The size is read while the list is up, before the second step closes it with a click. A y of
    // one row plus 3 pixels hits the second item, so the result is b.
    during({[&] {
                w = l->Width();
                h = l->Height();
            },
            [&] { click(l, 5, os->gp(18) + 3); }});
    EXPECT_TRUE(l->PopUp(form.get()));
    // The texts are far narrower than this: 100 is the least width of a pop-up.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 2 * os->gp(18) + 2 * GetSystemMetrics(SM_CYEDGE));
    EXPECT_EQ(l->result(), "b");
    delete l;
}

TEST_F(ListPopUpTest, APopUpCountsAScrollBarOnlyWhenItShowsOne) {
    const struct {
        const char* name;
        int items;
        bool scrollBar;
    } cases[] = {{"8 items fit", 8, false}, {"20 items do not", 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* l = new TlistBox(nullptr);
        int textWidth = 0;
        for (int i = 0; i < c.items; ++i) {
            const std::string s = "a long item of the pop-up list " + std::to_string(i);
            l->add(s, i);
            // Measured in the same font and size as the list uses, so the expected width can be
            // worked out exactly below.
            textWidth = std::max(textWidth,
                                 fontman->TextWidth(fontman->getFontName(os->fontname()), os->fontsize(), s));
        }
        int w = 0, h = 0;
        during({[&] {
                    w = l->Width();
                    h = l->Height();
                },
                [&] { click(l, 5, 3); }});
        EXPECT_TRUE(l->PopUp(form.get()));
        // The height is the natural one up to gp(200). Eight rows of gp(18) stay below that,
        // twenty are cut off and need the scroll bar.
        EXPECT_EQ(h, std::min(os->gp(200), l->NaturalHeight()));
        const int bar = c.scrollBar ? GetSystemMetrics(SM_CXVSCROLL) : 0;
        // Widest text, a margin of gp(8), both edges, and the scroll bar only in the second case.
        EXPECT_EQ(w, textWidth + os->gp(8) + 2 * GetSystemMetrics(SM_CXEDGE) + bar);
        delete l;
    }
}
