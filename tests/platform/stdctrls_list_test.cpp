// Scroll bars, and the list and combo boxes the layer paints.
#include "forms.h"
#include "gdi.h"
#include "process.h"
#include "stdctrls.h"
#include "sysutils.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds a shown form and sends input straight to a control's window. The controls belong to the
// form, so resetting it frees them.
class ListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(50, 50, 400, 300);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override { form.reset(); }
    // Coordinates are the control's own. The release no longer carries MK_LBUTTON, since the
    // button is up by then, and the messages are processed before the caller checks anything.
    static void press(TWinControl* c, int x, int y, uintptr_t keys = 0) {
        SimulateMouse(c->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON | keys);
        SimulateMouse(c->Handle(), WM_LBUTTONUP, x, y, keys);
        Application->ProcessMessages();
    }
    static void key(TWinControl* c, int vk) {
        SimulateKey(c->Handle(), vk, true);
        SimulateKey(c->Handle(), vk, false);
        Application->ProcessMessages();
    }
    // Rows of 20 in a height of 100 show five at a time; the scrolling and hit tests count on
    // that. It fills the list with ids from 100 up, so an id cannot be mistaken for an index.
    TListBox* list(int n) {
        auto* l = new TListBox(form.get());
        l->setParent(form.get());
        l->SetBounds(10, 10, 150, 100);
        l->ItemHeight = 20;
        for (int i = 0; i < n; ++i) l->Items()->AddId("item " + std::to_string(i), 100 + i);
        return l;
    }
    std::unique_ptr<TForm> form;
};

} // namespace

TEST_F(ListTest, ScrollBarKeepsItsRangeAndReportsTheUsersScrolls) {
    auto* sb = new TScrollBar(form.get());
    sb->setParent(form.get());
    sb->setKind(sbVertical);
    sb->SetParams(5, 0, 20);
    sb->setPageSize(6);
    // The last position that still shows a full page: 20 - 6 + 1 = 15.
    EXPECT_EQ(sb->MaxPosition(), 15);
    sb->setPosition(40);
    EXPECT_EQ(sb->Position(), 15) << "clamped to the last page";
    int changes = 0;
    // Attached after the setup, so the earlier position changes are not counted.
    sb->OnChange = [&](TObject*) { ++changes; };
    std::vector<int> seen;
    // The position is passed by reference: what the handler leaves in it is where the thumb goes,
    // so 3 is reported but 4 is kept.
    sb->OnScroll = [&](TObject*, TScrollCode, int& pos) {
        seen.push_back(pos);
        if (pos == 3) pos = 4; // a handler may move the thumb elsewhere
    };
    sb->Scroll(scTrack, 3);
    EXPECT_EQ(sb->Position(), 4);
    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(changes, 1);
    sb->setPosition(4);
    EXPECT_EQ(changes, 1) << "no change, no report";
}

TEST_F(ListTest, ClicksSelectAndReportKeysAndWheelMove) {
    TListBox* l = list(20);
    int clicks = 0;
    l->OnClick = [&](TObject*) { ++clicks; };
    EXPECT_TRUE(l->scrollBar()->Visible()) << "20 rows of 20 px overflow 100 px";
    // 45 / 20 = 2, counted from the list's top while nothing is scrolled.
    EXPECT_EQ(l->ItemAtPos(Point(5, 45), true), 2);
    press(l, 5, 45);
    EXPECT_EQ(l->ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    press(l, 5, 45);
    EXPECT_EQ(clicks, 2) << "a click on the selected item reports too";
    key(l, VK_DOWN);
    EXPECT_EQ(l->ItemIndex(), 3);
    key(l, VK_END);
    EXPECT_EQ(l->ItemIndex(), 19);
    // Five rows fit, so item 19 is the lowest row when 15 is on top.
    EXPECT_EQ(l->TopIndex(), 15) << "the last item in view";
    key(l, VK_HOME);
    EXPECT_EQ(l->TopIndex(), 0);
    // Two presses and three keys: a selection moved by a key reports as a click does.
    EXPECT_EQ(clicks, 5);
    // A negative turn scrolls down; 120 is one notch.
    SimulateWheel(l->Handle(), -120, 5, 5);
    Application->ProcessMessages();
    EXPECT_EQ(l->TopIndex(), 3) << "three rows a notch";
    EXPECT_EQ(l->Perform(LB_GETTOPINDEX, 0, 0), 3);
    // A press below the last item selects nothing.
    TListBox* shortList = list(2);
    // Two rows end at y = 40, so y = 90 is over empty space.
    press(shortList, 5, 90);
    EXPECT_EQ(shortList->ItemIndex(), -1);
    EXPECT_FALSE(shortList->scrollBar()->Visible());
    // With false the row is not held against the number of items: 90 / 20 = 4, though the list has
    // two.
    EXPECT_EQ(shortList->ItemAtPos(Point(5, 90), false), 4);
}

TEST_F(ListTest, MultiSelectOwnerDrawingAndVariableHeights) {
    TListBox* l = list(5);
    l->setMultiSelect(true);
    press(l, 5, 5);
    press(l, 5, 45);
    EXPECT_EQ(l->SelCount(), 2);
    // Takes item 0 out again and leaves item 2 as the only one selected, which the colours below
    // rely on.
    press(l, 5, 5);
    EXPECT_FALSE(l->Selected(0)) << "a second click unselects";
    l->setStyle(lbOwnerDrawVariable);
    // Item 0 now covers 0 to 49, item 1 50 to 69, item 2 70 to 89 and item 3 starts at 90, so y =
    // 55 is item 1.
    l->Perform(LB_SETITEMHEIGHT, 0, 50);
    EXPECT_EQ(l->ItemAtPos(Point(5, 55), true), 1);
    std::vector<int> drawn;
    l->OnDrawItem = [&](TWinControl*, int i, TRect r, TOwnerDrawState st) {
        drawn.push_back(i);
        l->Canvas()->Brush.Color = (st & odSelected) ? 0xFF : 0xFF00;
        l->Canvas()->FillRect(r);
    };
    l->PaintTo();
    // Item 3 is only partly in view but still drawn; item 4 would start at 110, below the list's
    // 100 pixels, and is left out.
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(l->PaintedPixel(5, 55), 0xFF00);
    EXPECT_EQ(l->PaintedPixel(5, 75), 0xFF) << "item 2 selected";
}

TEST_F(ListTest, ComboListOpensBelowAndClosesOnAChoiceEscapeOrAnOutsidePress) {
    auto* c = new TComboBox(form.get());
    c->setParent(form.get());
    c->SetBounds(10, 150, 120, 22);
    for (const char* s : {"red", "green", "blue"}) c->Items()->Add(s);
    c->setItemIndex(0);
    int clicks = 0, closeUps = 0;
    c->OnClick = [&](TObject*) { ++clicks; };
    c->OnCloseUp = [&](TObject*) { ++closeUps; };
    press(c, 5, 5);
    ASSERT_TRUE(c->DroppedDown());
    TCustomListBox* l = c->ListWindow();
    EXPECT_EQ(GetClassName(l->Handle()), "ComboLBox");
    // The list is a window of its own, placed in screen coordinates, so the box's lower left
    // corner is converted before comparing.
    EXPECT_EQ(l->Left(), c->ClientToScreen(Point(0, 22)).X);
    EXPECT_EQ(l->Top(), c->ClientToScreen(Point(0, 22)).Y);
    // Three rows of 16 and a border of one pixel above and below.
    EXPECT_EQ(l->Height(), 3 * 16 + 2);
    // A release over the third item chooses it.
    SimulateMouse(l->Handle(), WM_MOUSEMOVE, 5, 40);
    SimulateMouse(l->Handle(), WM_LBUTTONDOWN, 5, 40, MK_LBUTTON);
    SimulateMouse(l->Handle(), WM_LBUTTONUP, 5, 40);
    Application->ProcessMessages();
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(c->ItemIndex(), 2);
    EXPECT_EQ(c->Text(), "blue");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(closeUps, 1);
    // Escape closes without a choice.
    c->setDroppedDown(true);
    // The key goes to the combo box, not to its list. It closes the list and reports the closing,
    // but no click.
    key(c, VK_ESCAPE);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(closeUps, 2);
    // A press elsewhere closes it; a press on the box itself does not open it again.
    c->setDroppedDown(true);
    // A point on the form away from the box, which covers 10 to 129 across and 150 to 171 down.
    SimulateMouse(form->Handle(), WM_LBUTTONDOWN, 300, 10, MK_LBUTTON);
    SimulateMouse(form->Handle(), WM_LBUTTONUP, 300, 10);
    Application->ProcessMessages();
    EXPECT_FALSE(c->DroppedDown());
    c->setDroppedDown(true);
    // The press closes the list, and the same press must not count as a new request to open it.
    press(c, 5, 5);
    EXPECT_FALSE(c->DroppedDown());
    // The wheel over a closed box moves its selection; the combo messages.
    SimulateWheel(c->Handle(), 120, 5, 5);
    Application->ProcessMessages();
    // Turned up by one notch, from item 2 to item 1.
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->Perform(CB_GETCOUNT, 0, 0), 3);
    c->Perform(CB_SHOWDROPDOWN, 1, 0);
    EXPECT_EQ(c->Perform(CB_GETDROPPEDSTATE, 0, 0), 1);
    c->Perform(CB_SHOWDROPDOWN, 0, 0);
    EXPECT_EQ(c->Perform(CB_GETDROPPEDSTATE, 0, 0), 0);
    // A text that is no item leaves nothing selected, but the text itself is kept.
    c->setText("purple");
    EXPECT_EQ(c->ItemIndex(), -1);
    EXPECT_EQ(c->Text(), "purple");
}

TEST_F(ListTest, JpegPicturesDecodeSaveAndDraw) {
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(40, 30);
    // A TColor has red in its low byte, so this is pure red.
    bm.Canvas()->Brush.Color = 0x0000FF;
    bm.Canvas()->FillRect(Rect(0, 0, 40, 30));
    TJPEGImage jpg;
    EXPECT_TRUE(jpg.Empty());
    EXPECT_FALSE(jpg.SaveToFile(::testing::TempDir() + "/none.jpg")) << "an empty picture is not written";
    jpg.Assign(&bm);
    const std::string name = ::testing::TempDir() + "/road_red.jpg";
    ASSERT_TRUE(jpg.SaveToFile(name));
    TJPEGImage back;
    ASSERT_TRUE(back.LoadFromFile(name));
    EXPECT_EQ(back.Width(), 40);
    EXPECT_EQ(back.Height(), 30);
    TBitmap target;
    target.SetSize(60, 60);
    target.Canvas()->Brush.Color = clWhite;
    target.Canvas()->FillRect(Rect(0, 0, 60, 60));
    target.Canvas()->Draw(10, 10, &back);
    // Drawn at (10, 10) with 40 x 30 pixels, the picture has its middle at (30, 25). JPEG loses
    // some precision, so the channels are held to limits and not to exact values.
    const TColor p = target.Canvas()->Pixels(30, 25);
    EXPECT_GT(p & 0xFF, 200);
    EXPECT_LT((p >> 8) & 0xFF, 60) << "red, as written";
    EXPECT_EQ(target.Canvas()->Pixels(5, 5), clWhite);
    // Bytes that are no JPEG leave the picture as it was.
    TMemoryStream png;
    png.Write("\x89PNG\r\n\x1a\n", 8);
    // Writing leaves the position at the end; without going back the load would find no bytes at
    // all and prove nothing about foreign ones.
    png.setPosition(0);
    EXPECT_FALSE(back.LoadFromStream(png));
    EXPECT_EQ(back.Width(), 40);
    std::remove(name.c_str());
}

// A JPEG that ImageMagick wrote decodes to its size and colour.
TEST_F(ListTest, JpegWrittenByImageMagickReads) {
    const std::string name = ::testing::TempDir() + "/road_magick.jpg";
    int exitCode = -1;
    ASSERT_TRUE(RunAndWait("convert", {"-size", "37x21", "xc:#3060C0", "-quality", "95", name}, exitCode, 20000));
    // Apart from the start: the program may run and still fail, and then there would be no picture
    // to read.
    ASSERT_EQ(exitCode, 0);
    TJPEGImage j;
    ASSERT_TRUE(j.LoadFromFile(name));
    EXPECT_EQ(j.Width(), 37);
    EXPECT_EQ(j.Height(), 21);
    const TColor p = j.bitmap()->Canvas()->Pixels(18, 10);
    // "#3060C0" is written red first, while the TColor has red lowest, so the bytes are taken in
    // the order 0x30, 0x60, 0xC0. The margin of 6 allows for the compression.
    EXPECT_NEAR(p & 0xFF, 0x30, 6);
    EXPECT_NEAR((p >> 8) & 0xFF, 0x60, 6);
    EXPECT_NEAR((p >> 16) & 0xFF, 0xC0, 6);
    std::remove(name.c_str());
}

TEST_F(ListTest, FormAlphaBlendAndHintsShownAtOnce) {
    auto* f = new TForm(nullptr);
    f->setAlphaBlendValue(128);
    f->setAlphaBlend(true);
    f->SetBounds(0, 0, 50, 50);
    f->Show();
    EXPECT_EQ(f->AlphaBlendValue(), 128);
    EXPECT_TRUE(f->AlphaBlend());
    f->setAlphaBlendValue(300);
    // Values above a byte's range are held at 255.
    EXPECT_EQ(f->AlphaBlendValue(), 255);
    f->setAlphaBlend(false);
    // Made without an owner, so nothing else frees it.
    delete f;

    auto* c = new TPanel(form.get());
    c->setParent(form.get());
    c->SetBounds(10, 10, 100, 40);
    c->Hint = "Max: 100";
    c->ShowHint = true;
    Application->ActivateHint(c->ClientToScreen(Point(5, 5)));
    ASSERT_NE(Application->HintWindow(), nullptr) << "shown without waiting";
    // Takes the first hint away, or its window would still be there when the next check expects
    // none.
    Application->CancelHint();
    c->ShowHint = false;
    Application->ActivateHint(c->ClientToScreen(Point(5, 5)));
    // The Hint text is still set; ShowHint alone decides.
    EXPECT_EQ(Application->HintWindow(), nullptr);
}

// Typing finds the next item whose text starts with what was typed within a second, without regard
// to case (one letter again and again moves on), and reports it as a selection by the user; Enter
// reports a click; a pause of more than a second starts again.
TEST_F(ListTest, TypingFindsAnItemAndEnterClicks) {
    struct Case {
        const char* name;
        std::vector<std::u32string> typed; // runs of characters, a pause of more than a second between
        int selected;
        int clicks;
    };
    // Each typed letter narrows the search and reports on its own: "swi" goes through Spain,
    // sweden and Switzerland, so item 2 after 3 clicks. In the pause case "y" stands alone and
    // finds nothing, so Spain stays; without the pause "sy" would have reached Syria.
    const std::vector<Case> cases = {
        {"s", {U"s"}, 0, 1},
        {"s again and again", {U"sss"}, 2, 3},
        {"swi", {U"swi"}, 2, 3},
        {"upper case", {U"SY"}, 3, 2},
        {"a pause starts again", {U"s", U"y"}, 0, 1},
        {"a letter beyond ASCII", {U"ö"}, 4, 1},
        {"nothing starts so", {U"x"}, -1, 0},
        {"enter", {U"sy\r"}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that neither a selection nor letters typed in the case
        // before carry over.
        auto* l = new TListBox(form.get());
        l->setParent(form.get());
        l->SetBounds(10, 10, 150, 100);
        for (const char* s : {"Spain", "sweden", "Switzerland", "Syria", "Österreich", "Zambia"})
            l->Items()->Add(s);
        int clicks = 0;
        l->OnClick = [&](TObject*) { ++clicks; };
        for (size_t run = 0; run < c.typed.size(); ++run) {
            // Longer than the second for which typed letters are joined.
            if (run > 0) Sleep(1100);
            for (const char32_t ch : c.typed[run]) SimulateChar(l->Handle(), ch);
            Application->ProcessMessages();
        }
        EXPECT_EQ(l->ItemIndex(), c.selected);
        EXPECT_EQ(clicks, c.clicks);
        delete l;
    }
}

// Tab reaches the list from an editor; with the focus its current item shows a focus rectangle
// (every other pixel of its frame inverted), or with none the whole list; without it neither does.
TEST_F(ListTest, TabReachesTheListAndItsFocusShows) {
    auto* edit = new TEdit(form.get());
    edit->setParent(form.get());
    edit->SetBounds(200, 10, 100, 20);
    TListBox* l = list(3);
    Application->ProcessMessages();
    // Tells whether a dotted frame runs along the top of the rectangle by counting where
    // neighbouring pixels differ. A dotted line differs at nearly each step, a plain edge hardly
    // at all. For a width of 146, 142 steps are looked at and more than 73 must differ; two pixels
    // at each end are left out.
    const auto framed = [&](const TRect& r) {
        l->PaintTo();
        int inverted = 0;
        for (int x = r.Left + 2; x < r.Right - 2; ++x)
            inverted += l->PaintedPixel(x, r.Top) != l->PaintedPixel(x + 1, r.Top);
        return inverted > (r.Right - r.Left) / 2;
    };
    const TRect whole = Rect(0, 0, l->ClientWidth(), l->ClientHeight());
    // Checked before the focus arrives, so the later hit cannot come from the list's ordinary
    // border.
    EXPECT_FALSE(framed(whole));
    edit->SetFocus();
    SimulateChar(edit->Handle(), U'\t');
    Application->ProcessMessages();
    ASSERT_TRUE(l->Focused()) << "Tab from the editor";
    EXPECT_TRUE(framed(whole)) << "no item: the whole list";
    // With a current item the rectangle moves from the whole list to that row; the two are not
    // shown together.
    l->setItemIndex(1);
    EXPECT_TRUE(framed(l->ItemRect(1)));
    EXPECT_FALSE(framed(whole));
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(framed(l->ItemRect(1))) << "the focus gone";
}
