// Word wrapping, the check box, the splitter bar and the inert panel.
#include "r_Font.h"
#include "r_edit.h"
#include "wraptest.h"

#include <cmath>

using namespace r_edit;

namespace {

// Text is smoothed: a pixel "of" a colour is one near it.
bool near(TColor p, TColor want) {
    // The shift picks one of the three colour bytes, and a difference of up to 90 in each still
    // passes: 0xFF5050 is near 0xFF0000 (80 off in two bytes), 0xFF6060 is not (96 off).
    auto ch = [](TColor c, int s) { return (static_cast<int>(c) >> s) & 0xFF; };
    for (int s : {0, 8, 16})
        if (std::abs(ch(p, s) - ch(want, s)) > 90) return false;
    return true;
}

// The wrapper 300 pixels wide; L its line height.
class WrapTest : public WrapCanvasTest {
  protected:
    void SetUp() override {
        WrapCanvasTest::SetUp();
        w.setwidth(300);
        // The tests state their expected positions as multiples of L, so it repeats the wrapper's
        // rounding: a font height of 13 gives 18.2 and so 18.
        L = static_cast<int>(std::nearbyint(fontman->VisualFontHeight(bm.Canvas()) * 1.4));
    }
    // The record of the first character c.
    const charRec& rec(char32_t c) {
        // The result refers into w.a, which the next setvalue fills anew, so the tests look a
        // record up again after every new text.
        for (const charRec& r : w.a)
            if (r.ch == c) return r;
        // A reference must be returned even when nothing matches. The static record outlives the
        // call, and ADD_FAILURE marks the test failed without ending it.
        static charRec none;
        ADD_FAILURE() << "no record";
        return none;
    }
    int L = 0;
};

} // namespace

TEST_F(WrapTest, ParagraphBreaksAndSingleBars) {
    w.Indent = 7;
    w.paraSpace = 5;
    w.setvalue("a||b");
    EXPECT_EQ(rec(U'b').x, 7);
    // The new paragraph starts one line height plus paraSpace down: with L at 18, b stands at y =
    // 23. Both settings stay in force for the texts that follow.
    EXPECT_EQ(rec(U'b').y, L + 5);
    EXPECT_EQ(w.value(), "a||b");

    w.setvalue("a|b");
    EXPECT_EQ(rec(U'b').y, 0) << "one bar is a character";
    EXPECT_GT(rec(U'|').w, 0);

    w.setvalue("a|||b");
    // The records are a, one for the break and b. As value writes a break as two bars, the third
    // bar does not come back.
    ASSERT_EQ(w.a.size(), 3u) << "three bars are one break";
    EXPECT_EQ(w.value(), "a||b");
    EXPECT_EQ(rec(U'b').y, L + 5);

    w.setvalue("a\rb");
    EXPECT_EQ(rec(U'b').y, L + 5) << "a carriage return breaks the paragraph";
    w.setvalue("a\nb");
    EXPECT_EQ(rec(U'b').y, 0) << "a line feed never breaks";
}

TEST_F(WrapTest, WrapsAtSpacesAndHyphensNotAfterAShortFirstWord) {
    const int cw = bm.Canvas()->TextWidth("x");
    // "xxxx xxxx": the width lets the first word and part of the second fit.
    w.setwidth(cw * 7);
    w.setvalue("xxxx yyyy");
    EXPECT_EQ(rec(U'y').y, L) << "the second word goes to the next line";
    EXPECT_EQ(rec(U'y').x, 0) << "the space that starts the line takes no room";
    EXPECT_EQ(rec(U' ').y, L) << "the space after the word went with it";
    // The height is a third of a line plus the lines themselves: with L at 18 that is 6 + 36 = 42.
    EXPECT_EQ(w.height(), L / 3 + 2 * L);
    // A first word of two characters: no break after it; the overflowing character ends the line.
    w.setwidth(cw * 3 + 1);
    w.setvalue("xx yyyy");
    int onFirst = 0;
    // Each comparison adds 0 or 1. The two x and the space alone make 3, so a break right after
    // the short word would leave fewer on the first line.
    for (const charRec& r : w.a) onFirst += r.y == 0;
    EXPECT_GE(onFirst, 3) << "the line runs on past the short first word";
    // A word longer than the width breaks after the character that crosses it.
    w.hangingIndent = 3;
    SIZE four{};
    // The four letters are measured as one run, because the sum of single widths may differ from
    // it by rounding.
    GetTextExtentExPoint(bm.Canvas()->RequiredState(), "yyyy", 0, nullptr, nullptr, &four);
    w.setwidth(four.cx);
    w.setvalue("yyyyyyyy");
    // The width is exactly that of four letters. The fourth, at index 3, stays on the first line,
    // and the fifth opens the second line at the hanging indent of 3.
    EXPECT_EQ(w.a[3].y, 0) << "the crossing character stays on the line";
    EXPECT_EQ(w.a[4].y, L);
    EXPECT_EQ(w.a[4].x, 3);
}

TEST_F(WrapTest, NarrowWidthsAndEmptyTexts) {
    w.setvalue("abc");
    // This one-line height is the reference: a width too small for layout must leave it as it was,
    // even for a text of three paragraphs.
    const int h = w.height();
    ASSERT_GT(h, 0);
    w.setwidth(20);
    w.setvalue("a||b||c");
    EXPECT_EQ(w.height(), h) << "width 20 lays nothing out";
    EXPECT_EQ(w.a.back().y, 0);
    w.setwidth(21);
    w.setvalue("a||b||c");
    EXPECT_GT(w.height(), h) << "21 does";
    const int h2 = w.height();
    w.setvalue("");
    EXPECT_TRUE(w.a.empty());
    // An empty text clears the records but keeps the height of the text before it, so the height
    // alone does not tell whether there is anything to draw.
    EXPECT_EQ(w.height(), h2);
    // A text ending in a break adds no line after it.
    w.setvalue("a||");
    EXPECT_EQ(w.height(), L / 3 + L);
}

TEST_F(WrapTest, ATinyFontIsMeasuredLargeAndDrawnAsPixels) {
    // A negative height gives the size of the characters themselves, here 3 pixels. Measuring may
    // change the font on the shared canvas, so the test checks that the old height is put back.
    bm.Canvas()->Font.setHeight(-3);
    w.setvalue("abc def");
    EXPECT_EQ(bm.Canvas()->Font.Height(), -3) << "the font height comes back";
    EXPECT_EQ(w.width(), 300);
    // The second character must lie to the right of the first even at this size, so the widths
    // have not been rounded away to nothing.
    EXPECT_GT(w.a[1].x, 0);
    bm.Canvas()->Brush.Color = clWhite;
    bm.Canvas()->FillRect(Rect(0, 0, 400, 300));
    w.fontColour = 0xFF;
    w.draw(10, 10);
    // The first character marks its place with a pixel of the plain font colour, at the very point
    // given to draw.
    EXPECT_EQ(bm.Canvas()->Pixels(10, 10), 0xFF);
    bm.Canvas()->Font.setHeight(0);
    w.setvalue("ab");
    EXPECT_EQ(bm.Canvas()->Font.Height(), 1) << "a height of 0 comes back as 1";
}

TEST_F(WrapTest, DrawsTheTextInItsColour) {
    bm.Canvas()->Brush.Color = clWhite;
    bm.Canvas()->FillRect(Rect(0, 0, 400, 300));
    w.fontColour = 0xFF0000;
    w.setvalue("HHHH||HHHH");
    w.draw(5, 5);
    // Smoothing leaves few pixels of the exact colour, so those near blue are counted and a modest
    // number is enough.
    int blue = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) blue += near(bm.Canvas()->Pixels(x, y), 0xFF0000);
    EXPECT_GT(blue, 20);
    // A wrapper that was given no canvas cannot measure, so setvalue leaves it without records.
    TwordWrapLite none;
    none.setvalue("abc");
    none.draw(0, 0); // no canvas: nothing, no failure
    EXPECT_TRUE(none.a.empty());
}

// ---- check box ----

TEST_F(FormTest, CheckBoxColoursAndMarks) {
    auto* panel = new TKXcontrol(form.get());
    panel->SetBounds(0, 0, 300, 100);
    panel->colour = 0x123456;
    auto* cb = new TcheckBox(panel);
    cb->setcaption("Show seconds");
    EXPECT_EQ(cb->colour(), 0x123456) << "a library parent's colour";
    // A colour of 0 does not mean black here: it drops the box's own colour.
    cb->setcolour(0);
    cb->redraw();
    EXPECT_EQ(cb->colour(), 0x123456) << "0 takes the parent's colour again";

    const struct Case {
        bool checked, various, negative, enabled;
        int fontcolour;
        // A fontcolour other than 0 replaces the state's colour, as the last case shows. Being
        // disabled turns the mark grey but leaves the character alone: a checked box has mark 254
        // either way.
        int colour, mark;
    } cases[] = {
        {false, false, false, true, 0, 0xA0, 168},     {true, false, false, true, 0, 0x8000, 254},
        {true, false, true, true, 0, 0x80, 253},       {false, true, false, true, 0, varColour, 110},
        {true, false, false, false, 0, 0xC0C0C0, 254}, {false, false, false, true, 0xFFFFFF, 0xFFFFFF, 168},
    };
    for (const Case& k : cases) {
        cb->negative = k.negative;
        cb->fontcolour = k.fontcolour;
        // The state fields are written directly, so a case does not depend on what the setters do
        // with the state left by the case before.
        cb->fvarious = k.various;
        cb->fchecked = k.checked;
        cb->setEnabled(k.enabled);
        EXPECT_EQ(cb->markColour(), k.colour) << k.checked << k.various << k.negative << k.enabled;
        EXPECT_EQ(cb->markChar(), k.mark);
    }
    cb->asRadio = true;
    cb->fontcolour = 0;
    cb->setchecked(true);
    EXPECT_EQ(cb->markChar(), 164);
    // Prohibiting switches the box off, and lifting it switches the box on again without a call of
    // setEnabled.
    cb->setprohibit(true);
    EXPECT_FALSE(cb->enabled());
    cb->setprohibit(false);
    EXPECT_TRUE(cb->enabled());
}

TEST_F(FormTest, CheckBoxBracketedCaptionIsBlue) {
    auto* cb = new TcheckBox(form.get());
    // The white background lies far from both blue and black, so near cannot take it for text.
    cb->setcolour(0xFFFFFF);
    cb->setcaption("Zone [UTC+1]");
    EXPECT_EQ(cb->Width(), cb->NaturalWidth()) << "auto-sized to the caption";
    cb->PaintTo();
    int blue = 0, black = 0;
    for (int y = 0; y < cb->Height(); ++y)
        for (int x = 0; x < cb->Width(); ++x) {
            const TColor p = cb->PaintedPixel(x, y);
            blue += near(p, 0xFF0000);
            black += near(p, 0);
        }
    // The part in brackets must give blue pixels and the rest black ones; either count alone would
    // pass if the whole caption had one colour.
    EXPECT_GT(blue, 5);
    EXPECT_GT(black, 5);
    cb->setEnabled(false);
    cb->PaintTo();
    blue = 0;
    for (int y = 0; y < cb->Height(); ++y)
        for (int x = 0; x < cb->Width(); ++x) blue += near(cb->PaintedPixel(x, y), 0xFF0000);
    EXPECT_EQ(blue, 0) << "a disabled box is all grey";
    // An empty caption leaves the size.
    auto* empty = new TcheckBox(form.get());
    const int w = empty->Width();
    empty->setcaption("");
    EXPECT_EQ(empty->Width(), w);
}

TEST_F(FormTest, CheckBoxClickReportsLaterAndNotWhenFreed) {
    auto* cb = new TcheckBox(form.get());
    cb->setcaption("a");
    int calls = 0;
    bool seen = false;
    cb->onClick = [&](TObject* s) {
        ++calls;
        seen = static_cast<TcheckBox*>(s)->checked();
    };
    SimulateMouse(cb->Handle(), WM_LBUTTONDOWN, 3, 3, MK_LBUTTON);
    SimulateMouse(cb->Handle(), WM_LBUTTONUP, 3, 3);
    // The box toggles with the release, but its report waits. Handling the messages already queued
    // must not bring it yet; the 80 milliseconds below give it time to come.
    Application->ProcessMessages();
    EXPECT_TRUE(cb->checked());
    EXPECT_EQ(calls, 0) << "not at once";
    Application->ProcessMessagesFor(80);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen) << "already toggled";
    SimulateMouse(cb->Handle(), WM_LBUTTONDOWN, 3, 3, MK_LBUTTON);
    SimulateMouse(cb->Handle(), WM_LBUTTONUP, 3, 3);
    Application->ProcessMessages();
    // The box goes while its second report is still waiting. The delayed call must be dropped with
    // it, or the handler would run for a freed object.
    delete cb;
    Application->ProcessMessagesFor(80);
    EXPECT_EQ(calls, 1) << "a freed box reports nothing";
}

// ---- splitter and inert panel ----

TEST_F(FormTest, SplitterReportsTheDragAndKeepsToItsRange) {
    auto* sp = new TVsplit(form.get());
    sp->SetBounds(100, 0, 6, 200);
    EXPECT_EQ(sp->Cursor(), crHSplit);
    std::vector<std::pair<bool, int>> drags;
    int dragged = 0;
    sp->onDrag = [&](TObject*) { drags.emplace_back(sp->dragging(), sp->dx()); };
    sp->onDragged = [&](TObject*) { ++dragged; };
    const TPoint origin = sp->ClientToScreen(Point(0, 0));
    // The limits are in screen coordinates and hold for the pointer, not for the edge of the bar.
    // The splitter keeps only the address, so the rectangle has to live as long as the drag.
    const TRect range = Rect(origin.X - 30, 0, origin.X + 20, 2000);
    sp->range = &range;
    SimulateMouse(sp->Handle(), WM_LBUTTONDOWN, 2, 10, MK_LBUTTON);
    SimulateMouse(sp->Handle(), WM_MOUSEMOVE, 12, 10, MK_LBUTTON);
    SimulateMouse(sp->Handle(), WM_MOUSEMOVE, 80, 10, MK_LBUTTON);
    SimulateMouse(sp->Handle(), WM_MOUSEMOVE, -90, 10, MK_LBUTTON);
    SimulateMouse(sp->Handle(), WM_LBUTTONUP, -90, 10);
    Application->ProcessMessages();
    // The press at x = 2 is the zero point, so a move to 12 gives 10. The move to 80 stops the
    // pointer at 19, as the right limit of 20 is exclusive, and gives 17. The move to -90 stops it
    // at -30 and gives -32. The release reports the last distance with dragging already false.
    const std::vector<std::pair<bool, int>> want = {{true, 0}, {true, 10}, {true, 17}, {true, -32}, {false, -32}};
    EXPECT_EQ(drags, want);
    EXPECT_EQ(dragged, 1);

    drags.clear();
    sp->setEnabled(false);
    // A disabled window takes no input: its handlers are called as the window would.
    sp->OnMouseDown(sp, mbLeft, 0, 2, 10);
    sp->OnMouseMove(sp, 8, 12, 10);
    sp->OnMouseUp(sp, mbLeft, 0, 12, 10);
    // Without a drag under way the distance is 0, and onDragged stays at its count of 1 from the
    // drag above.
    EXPECT_EQ(drags, (std::vector<std::pair<bool, int>>{{false, 0}})) << "one report, then nothing";
    EXPECT_EQ(dragged, 1);
}

TEST_F(FormTest, SplitterPaintsItsEdges) {
    auto* wide = new TVsplit(form.get());
    wide->SetBounds(0, 0, 8, 50);
    wide->PaintTo();
    EXPECT_EQ(wide->PaintedPixel(0, 10), os->FadeColour(0xDCDCDC, 0xFFFFFF, 70));
    // The last column is 7 on a bar 8 wide. Light on the left and shade on the right are both
    // mixed from the bar's own 0xDCDCDC.
    EXPECT_EQ(wide->PaintedPixel(7, 10), os->FadeColour(0xDCDCDC, 0, 25));
    auto* thin = new TVsplit(form.get());
    thin->SetBounds(0, 0, 4, 50);
    thin->PaintTo();
    EXPECT_EQ(thin->PaintedPixel(0, 10), 0xDCDCDC) << "no light line on a bar of 4 pixels";
}

TEST_F(FormTest, InertPanelShowsItsTextAndReportsClicks) {
    auto* p = new TdeadPanel(form.get());
    p->SetBounds(0, 0, 100, 20);
    p->setCaption(" Paris");
    int clicks = 0;
    p->onClick() = [&](TObject*) { ++clicks; };
    p->PaintTo();
    // This point lies to the right of the short text, so it shows the bare background; the scan
    // below keeps to the left 60 columns, where the text stands.
    EXPECT_EQ(p->PaintedPixel(95, 2), 0xFFFFFF);
    int dark = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 20; ++y) dark += near(p->PaintedPixel(x, y), 0);
    EXPECT_GT(dark, 5);
    SimulateMouse(p->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    SimulateMouse(p->Handle(), WM_LBUTTONUP, 5, 5);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
}
