// The owner-drawn button: sizes, states, the mouse, modal results, painting and rescaling.
#include "controlstest.h"
#include "r_Font.h"
#include "r_edit.h"

#include <stdexcept>

using namespace r_edit;

namespace {

Tbutton* makeButton(TWinControl* parent, const std::string& caption, int x = 20, int y = 20) {
    auto* b = new Tbutton(parent);
    b->setCaption(caption);
    // Position alone is given, so the width stays the one setCaption worked out. The parent takes
    // the button, and the caller gets a plain pointer.
    b->setBounds(x, y);
    return b;
}

// Pixels of the painted face that differ from the colour c within a rectangle.
int inkIn(::TCustomControl* c, const TRect& r, TColor face) {
    int n = 0;
    for (int x = r.Left; x < r.Right; ++x)
        for (int y = r.Top; y < r.Bottom; ++y) n += c->PaintedPixel(x, y) != face;
    return n;
}

int logged(const std::string& text) {
    int n = 0;
    // This counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::string& l : logLines()) n += l.find(text) != std::string::npos;
    return n;
}

} // namespace

TEST_F(FormTest, AutoSizedWidthFollowsTheCaptionAndTheOption) {
    // A button without symbol or arrow is the base for all cases: if it is 90 wide and gp leaves
    // numbers as they are, option 33 must give 114 and the arrow 108.
    const int plain = makeButton(form.get(), "Measure me")->Width();
    const struct Case {
        const char* name;
        int option;
        bool arrow;
        int extra;
    } cases[] = {
        {"option 33", 33, false, os->gp(24)},
        {"option 32", 32, false, os->gp(12)},
        {"another option", 3, false, os->gp(18)},
        {"an arrow", 0, true, os->gp(18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = new Tbutton(form.get());
        // Option and arrow are set before the caption, because setCaption is what measures the
        // width.
        b->option = c.option;
        b->hasDownArrow = c.arrow;
        b->setCaption("Measure me");
        EXPECT_EQ(b->Width(), plain + c.extra);
    }
    auto* b = new Tbutton(form.get());
    b->minwidth = 500;
    b->setCaption("x");
    // The least width wins over a short caption. With autoSize off, the next caption leaves that
    // width standing, however long it is.
    EXPECT_EQ(b->Width(), 500);
    b->autoSize = false;
    b->setCaption("a much longer caption");
    EXPECT_EQ(b->Width(), 500) << "not auto-sized";
}

TEST_F(FormTest, AZeroSizedButtonPaintsNothing) {
    auto* b = makeButton(form.get(), "None");
    int drawing = 0;
    b->onDrawing = [&](TWinControl*, int, TRect, TOwnerDrawState) { ++drawing; };
    // The bitmap is shared by all that paint through os, so it is dropped first; one that exists
    // afterwards was made by this button.
    os->tempbm.reset();
    b->SetBounds(0, 0, 0, 20);
    b->PaintTo();
    // Width and height are each set to zero alone, since either one has to stop the paint.
    b->SetBounds(0, 0, 40, 0);
    b->PaintTo();
    EXPECT_EQ(drawing, 0);
    EXPECT_EQ(os->tempbm, nullptr) << "not even the shared bitmap is made";
    b->SetBounds(0, 0, 40, 20);
    b->PaintTo();
    EXPECT_EQ(drawing, 1);
    ASSERT_NE(os->tempbm, nullptr);
    // The bitmap needs to be at least as wide as the button; being shared, it may be larger.
    EXPECT_GE(os->tempbm->Width(), 40);
}

TEST_F(FormTest, HoverCapturesTheMouseUntilItLeaves) {
    auto* b = makeButton(form.get(), "Hover");
    const TPoint inside = Point(5, 5);
    b->PaintTo();
    // The face without hover is kept for two checks: the hover face must differ from it, and the
    // face after leaving must be the same again.
    const TColor normal = b->PaintedPixel(inside.X, inside.Y);
    SimulateMouse(b->Handle(), WM_MOUSEMOVE, inside.X, inside.Y);
    EXPECT_TRUE(b->hover());
    EXPECT_EQ(GetCapture(), b->Handle()) << "to see the mouse leave";
    b->PaintTo();
    EXPECT_NE(b->PaintedPixel(inside.X, inside.Y), normal) << "the hover face";
    // The next move, over the form, comes to the button: outside it, the hover ends.
    SimulateMouse(form->Handle(), WM_MOUSEMOVE, 400, 300);
    EXPECT_FALSE(b->hover());
    EXPECT_EQ(GetCapture(), nullptr);
    b->PaintTo();
    EXPECT_EQ(b->PaintedPixel(inside.X, inside.Y), normal);
}

TEST_F(FormTest, AStateButtonTogglesOnPressOnly) {
    auto* b = makeButton(form.get(), "Latch");
    b->isStateBut = true;
    int downs = 0;
    b->onDown = [&](TObject*) { ++downs; };
    // 513 is down and 514 is up, with one pair per press and release. The first press latches the
    // button, the second raises it and the third latches it again; the releases change nothing.
    const std::vector<int> expected = {513, 513, 514, 514, 513, 513};
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        SimulateMouse(b->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        seen.push_back(b->state());
        SimulateMouse(b->Handle(), WM_LBUTTONUP, 5, 5);
        seen.push_back(b->state());
        // The capture must go even while the button stays latched down, or later mouse input would
        // still come to it.
        EXPECT_EQ(GetCapture(), nullptr) << "released with the button";
    }
    EXPECT_EQ(seen, expected);
    // onDown is called for the press that raises the button as well, so three presses give three
    // calls.
    EXPECT_EQ(downs, 3);
    // A plain button goes back up on release.
    auto* p = makeButton(form.get(), "Plain", 20, 60);
    SimulateMouse(p->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(p->state(), 513);
    SimulateMouse(p->Handle(), WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(p->state(), 514);
}

TEST_F(FormTest, AReleaseInTheOptionsStripFiresClickAndOption) {
    auto* b = makeButton(form.get(), "Options");
    b->hasOptions = true;
    int clicks = 0, options = 0;
    b->onClick = [&](TObject*) { ++clicks; };
    b->onOption = [&](TObject*) { ++options; };
    const struct Case {
        const char* name;
        int x;
        int clicks, options;
    } cases[] = {{"in the strip", b->Width() - 5, 1, 1}, {"on the face", 5, 1, 0}, {"released outside", -30, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = options = 0;
        SimulateMouse(b->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        SimulateMouse(b->Handle(), WM_LBUTTONUP, c.x, 5);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(options, c.options);
    }
    // A click handler that frees the button: the options strip is not asked after it.
    b->onClick = [&](TObject* s) {
        // The count is raised before the delete, because this handler is stored in the button and
        // may go with it.
        ++clicks;
        delete static_cast<Tbutton*>(s);
    };
    clicks = options = 0;
    // The handle is fetched while the button exists, as the release that frees it is sent through
    // the same window.
    const HWND h = b->Handle();
    SimulateMouse(h, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    SimulateMouse(h, WM_LBUTTONUP, b->Width() - 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(options, 0);
}

TEST_F(FormTest, DisabledLooksEngravedWithTheNoCursor) {
    auto* b = makeButton(form.get(), "Disabled");
    EXPECT_EQ(b->Cursor(), crHandPoint);
    int told = 0;
    b->onEnable = [&](TObject*) { ++told; };
    b->setEnabled(false);
    // One change of state brings one call of the handler, and both the button's own flag and the
    // window's must be off after it.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(b->Cursor(), crNo);
    EXPECT_FALSE(b->enabled());
    EXPECT_FALSE(IsWindowEnabled(b->Handle()));
    b->PaintTo();
    // Grey text with white one pixel down and right of it (smoothed, the strokes come out lighter
    // than the grey itself): dark pixels whose neighbour down and right is lighter than the face.
    const auto grey = [](TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
    // The three channels are added up, so white is 765. With a face of 0xDCDCDC, which is 660, a
    // stroke pixel must be below 540 and its neighbour down and right above 672.
    const int face = grey(b->disabledColour);
    int engraved = 0;
    for (int x = 1; x + 1 < b->Width() - 1; ++x)
        for (int y = 1; y + 1 < b->Height() - 1; ++y)
            engraved += grey(b->PaintedPixel(x, y)) < face - 120 && grey(b->PaintedPixel(x + 1, y + 1)) > face + 12;
    EXPECT_GT(engraved, 3);
    // The top rows in the middle are free of text and show the plain disabled face.
    EXPECT_EQ(b->PaintedPixel(b->Width() / 2, 2), b->disabledColour);
    // Disabled, a press does nothing.
    SimulateMouse(b->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(b->state(), 514);
    b->setprohibit(true);
    EXPECT_FALSE(b->enabled());
    b->PaintTo();
    EXPECT_EQ(b->PaintedPixel(0, 0), 0xA0A0FF) << "the prohibited hatch";
    b->setprohibit(false);
    // Lifting the prohibition enables the button although setEnabled(false) came before it, and it
    // brings the hand cursor back.
    EXPECT_TRUE(b->enabled());
    EXPECT_EQ(b->Cursor(), crHandPoint);
}

TEST_F(InteractiveTest, AModalResultWithoutClickHandlerClosesTheForm) {
    TForm dialog(nullptr);
    dialog.BorderStyle = bsNone;
    dialog.SetBounds(100, 100, 200, 100);
    auto* yes = makeButton(&dialog, "Yes");
    yes->modalResult = mrYes;
    during({[&] { click(yes, 5, 5); }});
    EXPECT_EQ(dialog.ShowModal(), mrYes);
    int clicks = 0;
    yes->onClick = [&](TObject*) { ++clicks; };
    int open = -1;
    // Each look at the form is a step of its own, so the click has been handled before ModalResult
    // is read. The last step ends the form with mrAbort, which cannot be mistaken for the button's
    // own mrYes.
    during({[&] { click(yes, 5, 5); }, [&] { open = dialog.ModalResult; }, [&] { dialog.ModalResult = mrAbort; }});
    EXPECT_EQ(dialog.ShowModal(), mrAbort);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(open, mrNone) << "with a click handler the form stays";
}

TEST_F(FormTest, RescalingReachesTKXbuttonOnly) {
    auto* kx = new TKXbutton(form.get());
    kx->setCaption("Scaled caption");
    auto* plain = makeButton(form.get(), "Scaled caption", 20, 60);
    // Both sizes are noted before the magnification changes. The plain button is the control
    // sample: it must come out of the same rescaling untouched.
    const int size = os->fontsize(), width = kx->Width(), plainWidth = plain->Width();
    os->setMagnify(2.0);
    // If the base size did not change, the checks that follow would prove nothing.
    ASSERT_NE(os->fontsize(), size);
    os->RescaleControl(form.get());
    // The new size is looked for after messages have been handled, not straight after the call.
    Application->ProcessMessagesFor(20);
    EXPECT_EQ(kx->fontsize(), os->fontsize());
    EXPECT_GT(kx->Width(), width) << "measured again";
    EXPECT_EQ(plain->fontsize(), size);
    EXPECT_EQ(plain->Width(), plainWidth);
    // os is shared with the other tests, so the magnification goes back to 1.
    os->setMagnify(1.0);
}

TEST_F(FormTest, EverySymbolDrawsACoveredGlyph) {
    const struct Symbol {
        int option;
        const char* font;
        char32_t code;
    } symbols[] = {{2, "Wingdings", 0xB0},  {3, "Webdings", 0x33},  {4, "Webdings", 0x34},  {5, "Webdings", 0x35},
                   {6, "Webdings", 0x36},   {7, "Wingdings", 0xCA}, {8, "Wingdings", 0xC3}, {9, "Webdings", 0x39},
                   {10, "Webdings", 0x3A},  {11, "Wingdings", 0xC5}, {13, "Wingdings", 0x30}, {14, "Webdings", 0x69},
                   {18, "Wingdings", 0x33}, {19, "Webdings", 0x7E}, {20, "Webdings", U'q'}, {21, "Webdings", 0x3B},
                   {22, "Webdings", 0xCA},  {23, "Webdings", 0x40}, {24, "Webdings", 0x48}, {25, "Webdings", 0x72},
                   {26, "Wingdings", 0xF8}, {27, "Wingdings", 0xC4}, {28, "Wingdings", 0xC7}, {29, "Webdings", 0x73},
                   {30, "Wingdings", 0xC7}, {31, "Wingdings", 0xFD}, {33, "Wingdings", 0x26}};
    for (const Symbol& s : symbols) {
        SCOPED_TRACE(s.option);
        // The symbol fonts may be absent, so the code is turned into an ordinary character. 0
        // would mean that there is none, and the coverage check rules out a character no font can
        // show.
        const char32_t shown = SymbolFontCharacter(s.font, s.code);
        EXPECT_NE(shown, 0u);
        EXPECT_TRUE(FontCoversCharacter(shown));
        auto* b = new Tbutton(form.get());
        // Without this the button would take its width from the caption, and the rectangle scanned
        // below would no longer fit it.
        b->autoSize = false;
        b->option = s.option;
        b->widthLimit = 0.6;
        b->SetBounds(10, 10, 40, 30);
        b->PaintTo();
        // The symbol's part of the face, left of where a caption would go.
        EXPECT_GT(inkIn(b, Rect(3, 3, 36, 27), b->colour), 8);
        delete b;
    }
    // Drawn symbols: the four-way arrow, "+", "1:1" and the dot.
    for (int option : {1, 12, 15, 17, 34}) {
        SCOPED_TRACE(option);
        auto* b = new Tbutton(form.get());
        b->autoSize = false;
        b->option = option;
        b->SetBounds(10, 10, 40, 30);
        b->PaintTo();
        EXPECT_GT(inkIn(b, Rect(3, 3, 36, 27), b->colour), 4);
        delete b;
    }
}

TEST_F(FormTest, AFailingPaintIsToldOnceAfterThePaint) {
    auto* b = makeButton(form.get(), "Broken");
    b->onDrawing = [](TWinControl*, int, TRect, TOwnerDrawState) { throw std::runtime_error("broken drawing"); };
    // The hatch belongs to the same paint as the failing handler, so finding it shows that the
    // exception did not cut the paint short.
    b->setprohibit(true);
    b->PaintTo();
    EXPECT_EQ(logged("TKXbutton paint"), 0) << "not inside the paint";
    EXPECT_EQ(b->PaintedPixel(0, 0), 0xA0A0FF) << "the hatch is drawn all the same";
    // The report comes from the queue once the paint is over: a busy machine may take a while.
    for (int waited = 0; waited < 5000 && logged("TKXbutton paint") == 0; waited += 10)
        Application->ProcessMessagesFor(10);
    EXPECT_EQ(logged("TKXbutton paint"), 1);
    // Both paints throw again. The count must stay at 1, or a button that keeps failing would fill
    // the log.
    b->PaintTo();
    b->PaintTo();
    Application->ProcessMessagesFor(30);
    EXPECT_EQ(logged("TKXbutton paint"), 1) << "once, not at every repaint";
}

TEST_F(FormTest, AButtonTakesThePlaceOfAPanel) {
    auto* holder = new r_edit::TCustomControl(form.get());
    holder->SetBounds(0, 0, 300, 200);
    auto* panel = new TPanel(holder);
    // The constructor argument makes holder the owner; the parent, in which the panel is shown, is
    // set separately.
    panel->setParent(holder);
    panel->SetBounds(30, 40, 120, 26);
    panel->setCaption("From the panel");
    panel->Anchors = akRight | akBottom;
    int clicks = 0;
    panel->OnClick = [&](TObject*) { ++clicks; };
    // The button reads place, caption, anchors and parent from the panel as it is built, so all of
    // them are set before this line.
    auto* b = new TKXbutton(form.get(), panel);
    EXPECT_EQ(b->Parent(), holder);
    EXPECT_FALSE(panel->Visible());
    // The panel stays alive but hidden, and its Tag leads from it to the button that stands in for
    // it.
    EXPECT_EQ(panel->Tag, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(b->BoundsRect(), panel->BoundsRect());
    EXPECT_EQ(b->Caption(), "From the panel");
    EXPECT_EQ(b->Anchors, akRight | akBottom);
    EXPECT_EQ(b->selectedColour, clWhite);
    EXPECT_TRUE(b->TabStop) << "a tab stop in the panel's place";
    SimulateMouse(b->Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    SimulateMouse(b->Handle(), WM_LBUTTONUP, 5, 5);
    // The button was given no handler of its own, so this count shows that it calls the panel's.
    EXPECT_EQ(clicks, 1);
    // With the focus it shows the blue frame; a quick button never does.
    form->Show();
    b->SetFocus();
    Application->ProcessMessagesFor(30);
    ASSERT_TRUE(b->Focused());
    b->PaintTo();
    EXPECT_EQ(b->PaintedPixel(0, 0), 0xFF0000);
    b->isQuickBut = true;
    b->PaintTo();
    EXPECT_NE(b->PaintedPixel(0, 0), 0xFF0000);
}

TEST_F(FormTest, BoundsTakeTheColoursOfALibraryParent) {
    auto* parent = new TKXcontrol(form.get());
    parent->colour = 0x204060;
    auto* b = new Tbutton(parent);
    // setBounds returns the right edge, 10 + 80 = 90, so the next button in a row can be placed
    // from it.
    EXPECT_EQ(b->setBounds(10, 5, 80, 22), 90);
    EXPECT_EQ(b->colour, os->FadeColour(0x204060, clWhite, 40));
    EXPECT_EQ(b->disabledColour, os->FadeColour(0x204060, 0xDCDCDC, 60));
    // setBoundsR takes the right edge and returns the left one: the width of 80 is kept, so 200 -
    // 80 = 120. The height does not stay at 22 but becomes gp(20).
    EXPECT_EQ(b->setBoundsR(200, 5), 120);
    EXPECT_EQ(b->Height(), os->gp(20));
}

TEST_F(InteractiveTest, SpaceAndEnterPressTheFocusedButton) {
    TForm dialog(nullptr);
    dialog.BorderStyle = bsNone;
    dialog.SetBounds(100, 100, 200, 100);
    auto* yes = makeButton(&dialog, "Yes");
    yes->modalResult = mrYes;
    for (int vk : {VK_SPACE, VK_RETURN}) {
        SCOPED_TRACE(vk);
        // The focus is set once the dialog is open, and the key follows as a separate step.
        during({[&] { yes->SetFocus(); }, [&] { keyOn(yes, vk); }});
        EXPECT_EQ(dialog.ShowModal(), mrYes) << "the key closes the form with the button's result";
    }
    // With a click handler, one click per key; a quick button, a disabled one and other keys none.
    auto* b = makeButton(form.get(), "Apply");
    int clicks = 0;
    b->onClick = [&](TObject*) { ++clicks; };
    const struct Case {
        const char* name;
        int vk;
        bool quick, enabled;
        int clicks;
    } cases[] = {
        {"Space", VK_SPACE, false, true, 1},
        {"Enter", VK_RETURN, false, true, 1},
        {"A", 'A', false, true, 0},
        {"quick", VK_SPACE, true, true, 0},
        {"disabled", VK_RETURN, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->isQuickBut = c.quick;
        // A disabled window cannot take the focus, so the button is enabled, focused and only then
        // given the state of the case. That way the disabled case tests a key sent to a button
        // which had the focus.
        b->setEnabled(true);
        b->SetFocus();
        ASSERT_TRUE(messagesUntil([&] { return b->Focused(); }));
        b->setEnabled(c.enabled);
        clicks = 0;
        keyOn(b, c.vk);
        Application->ProcessMessagesFor(20);
        EXPECT_EQ(clicks, c.clicks);
        // This holds for the ignored keys too: none of them may leave the button down.
        EXPECT_EQ(b->state(), 514) << "released again";
    }
    // The focus frame (blue, over the client edge) stays on the button after the press.
    b->isQuickBut = false;
    // The last case left the button disabled, so it is enabled again before it is asked to take
    // the focus.
    b->setEnabled(true);
    b->SetFocus();
    keyOn(b, VK_SPACE);
    EXPECT_TRUE(
        messagesUntil([&] { return b->Focused() && b->PaintedPixel(0, b->Height() / 2) == 0xFF0000; }));
}
