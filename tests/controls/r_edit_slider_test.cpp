// The painted slider, the pop-up hint, the slider, and the small slider with its value entry.
#include "controlstest.h"
#include "r_edit.h"
#include "r_edit2.h"

#include "screen.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

using namespace r_edit;
using r_edit2::TsliderLite2;

// ---- painted slider ----

TEST_F(FormTest, PaintedSliderFollowsThePointerOnTheBarOnly) {
    auto* s = new TsliderLite2(form.get());
    s->SetBounds(10, 10, 120, 24);
    int changes = 0, tracks = 0;
    s->onChange = [&](TObject*) { ++changes; };
    s->onTracking = [&](TObject*) { ++tracks; };
    // The bar starts at x 2 and is 116 pixels wide (120 less 2 on each side). So x 60 gives 58 /
    // 116 = 50 %, and points beyond either end are held to 0 and 100. The y of 20 is in the lower
    // half, where the bar is.
    const struct Case {
        int x;
        double v;
    } cases[] = {{60, 50}, {0, 0}, {2, 0}, {500, 100}};
    for (const Case& k : cases) {
        s->doMouseMove(0, k.x, 20);
        EXPECT_EQ(s->v, k.v) << k.x;
        EXPECT_FALSE(s->Hint.empty());
    }
    // The upper half: no hint, and a press there starts no drag.
    SimulateMouse(s->Handle(), WM_MOUSEMOVE, 60, 5);
    SimulateMouse(s->Handle(), WM_LBUTTONDOWN, 60, 5, MK_LBUTTON);
    Application->ProcessMessages();
    EXPECT_TRUE(s->Hint.empty());
    EXPECT_FALSE(s->dragging);
    SimulateMouse(s->Handle(), WM_LBUTTONUP, 60, 5);
    // A drag over the bar.
    SimulateMouse(s->Handle(), WM_LBUTTONDOWN, 31, 20, MK_LBUTTON);
    SimulateMouse(s->Handle(), WM_MOUSEMOVE, 91, 20, MK_LBUTTON);
    SimulateMouse(s->Handle(), WM_LBUTTONUP, 91, 20);
    Application->ProcessMessages();
    // The drag ends at x 91: 89 / 116 is 76.7 %, which value() rounds to 77.
    EXPECT_EQ(s->value(), 77);
    EXPECT_GE(tracks, 1);
    // onTracking reports during the drag and onChange once for all of it. The plain moves and the
    // press in the upper half above added no change.
    EXPECT_EQ(changes, 1);
    s->setValue(150);
    EXPECT_EQ(s->value(), 100);
    s->setValue(-5);
    EXPECT_EQ(s->value(), 0);
    // No number leaves the 0 that the -5 before it had set.
    s->setValue(std::nan(""));
    EXPECT_EQ(s->value(), 0);
}

TEST_F(FormTest, PaintedSliderLogarithmicFromZero) {
    auto* s = new TsliderLite2(form.get());
    s->SetBounds(10, 10, 240, 30);
    s->logarithmic = true;
    s->min = 0;
    s->max = 99;
    s->forcedColour = 0xFFFFFF;
    // Before the first paint a zero minimum leaves the value at the start, without ln 0.
    s->doMouseMove(0, 100, 25);
    EXPECT_EQ(s->v, 0);
    s->setValue(9);
    // The first paint moves the range up by 1, from 0-99 to 1-100, so that it has a logarithm at
    // its start; zeroFix keeps the 1 to take off again.
    s->PaintTo();
    EXPECT_EQ(s->min, 1);
    EXPECT_EQ(s->max, 100);
    EXPECT_EQ(s->zeroFix, 1);
    s->doMouseMove(0, 2 + 118, 25); // the middle of the bar: 10 on the 1-100 scale
    // The bar is 236 pixels wide, so 118 is half of it, and 100 to the power 0.5 is 10.
    EXPECT_NEAR(s->v, 10, 1e-9);
    EXPECT_EQ(s->Hint, "9.0") << "shown as raw - 1, one decimal below 10";
    // Nine ticks across the bar: frame-coloured vertical lines inside it.
    const int frame = os->FadeColour(dlgColour, 0xFF0000, 50);
    int ticks = 0;
    // A column counts only if two rows have the frame colour, so a horizontal line in one of them
    // is not taken for a tick. The side edges are outside the loop.
    for (int x = 2; x < 238; ++x) ticks += s->PaintedPixel(x, 28) == frame && s->PaintedPixel(x, 22) == frame;
    EXPECT_EQ(ticks, 9);
    // The shifted range clamps the shown value to 0-99; a resize keeps a value at the start as it is.
    s->setValue(0);
    EXPECT_EQ(s->value(), 0);
    s->SetBounds(10, 10, 200, 30);
    EXPECT_EQ(s->value(), 0) << "a resize re-applies the value unchanged";
    s->setValue(150);
    // value() gives the shown scale: 150 is held to the raw maximum of 100, less the zeroFix of 1.
    EXPECT_EQ(s->value(), 99);
    s->setValue(-5);
    EXPECT_EQ(s->value(), 0);
}

// ---- pop-up hint ----

TEST_F(FormTest, PopHintShowsOnceHidesAndFlips) {
    auto* h = new TPopHint(form.get());
    h->show(Rect(100, 100, 150, 120), "Paris");
    ASSERT_TRUE(h->Visible());
    EXPECT_EQ(h->Left(), 150) << "right of the box";
    EXPECT_EQ(h->Top(), 100);
    h->show(Rect(300, 300, 350, 320), "Paris");
    // show() compares captions, not boxes, so a hint that has to move with the same text must be
    // hidden first; hide() clears the caption for that.
    EXPECT_EQ(h->Left(), 150) << "the same caption again changes nothing";
    h->hide();
    EXPECT_FALSE(h->Visible());
    EXPECT_TRUE(h->caption.empty());
    h->show(Rect(300, 300, 350, 320), "Paris");
    EXPECT_EQ(h->Left(), 350) << "after hide it shows again";
    h->hide();
    const int sw = Screen->Width();
    // There is no room to the right of this box, so the hint goes to the other side and ends where
    // the box begins.
    h->show(Rect(sw - 20, 100, sw - 2, 120), "London");
    EXPECT_EQ(h->Left() + h->Width(), sw - 20) << "at the right edge, left of the box";
    h->hide();
    h->show(Rect(10, 10, 20, 20), "");
    EXPECT_FALSE(h->Visible());
}

TEST_F(FormTest, PopHintFixedAndAutoWidths) {
    auto* h = new TPopHint(form.get());
    h->showFixedwidth(10, 10, 0, "Tokyo  \r\n ");
    ASSERT_TRUE(h->Visible());
    // Trailing blanks and line breaks are cut before the caption is kept. If nothing remains, as
    // in the next call, the hint already showing is hidden.
    EXPECT_EQ(h->caption, "Tokyo");
    h->showFixedwidth(10, 10, 0, "  \r\n");
    EXPECT_FALSE(h->Visible()) << "only blanks hide it";
    h->setopacity(50);
    // Percent to 0-255: half of 255 is 127.5, rounded up to 128.
    EXPECT_EQ(h->AlphaBlendValue(), 128);
    EXPECT_TRUE(h->AlphaBlend());
    h->setopacity(100);
    EXPECT_EQ(h->AlphaBlendValue(), 255);
    // setCap grows at once and shrinks only by more than 10 pixels.
    h->showFixedwidth(10, 10, 300, "A long caption for the hint");
    const int w = h->Width();
    // Drops the fixed width of 300, so setCap() sizes the hint by its text again.
    h->fwidth = 0;
    h->setCap("x");
    EXPECT_LT(h->Width(), w) << "a large shrink";
    const int small = h->Width();
    // Exactly 10 pixels too wide, the largest excess that is still left alone.
    h->SetBounds(h->Left(), h->Top(), small + 10, h->Height());
    h->setCap("x");
    EXPECT_EQ(h->Width(), small + 10) << "a shrink of 10 pixels keeps the width";
    TBitmap empty;
    h->showBelow(5, 5, &empty);
    // The left edge is still the 10 from before, not the 5 passed with the empty picture.
    EXPECT_EQ(h->Left(), 10) << "a 0 x 0 picture changes nothing";
}

// ---- slider ----

namespace {
// The control is gp(50) wider than its bar, so barWidth is the pixels that map to values. On a bar
// of 1000, x 473 is 47.3 %.
Tslider* makeSlider(TWinControl* parent, int barWidth) {
    auto* s = new Tslider(parent);
    s->SetBounds(10, 10, barWidth + os->gp(50), 20);
    return s;
}
} // namespace

TEST_F(FormTest, SliderSnapsStepsAndParsesTimes) {
    Tslider* s = makeSlider(form.get(), 1000);
    int changes = 0;
    s->onChange = [&](TObject*) { ++changes; };
    // Press and release at one point; each call gives one onChange, hence the 3 counted below.
    auto release = [&](int x) {
        SimulateMouse(s->Handle(), WM_LBUTTONDOWN, x, 10, MK_LBUTTON);
        SimulateMouse(s->Handle(), WM_LBUTTONUP, x, 10);
        Application->ProcessMessages();
    };
    release(975);
    // 97.5 % is close enough to snap to the end, as is 2.5 % to the start in the next call.
    EXPECT_EQ(s->positionD(), 100) << "within 3 % of the end";
    release(25);
    EXPECT_EQ(s->positionD(), 0);
    s->setstep(5);
    release(473);
    EXPECT_NEAR(s->positionD(), 47.3, 1e-9);
    // The step rounds only the text: 47.3 to the nearest 5 is 45, while the position keeps its
    // exact value.
    EXPECT_EQ(s->edit->text(), "45");
    EXPECT_EQ(changes, 3);

    // Format 1 is hours and minutes held as hours, so 7:30 is 7.5. Hours must be present and below
    // 24, minutes below 60.
    s->format = 1;
    double v = 0;
    EXPECT_TRUE(s->parse("7:30", v));
    EXPECT_EQ(v, 7.5);
    EXPECT_FALSE(s->parse("24:00", v));
    EXPECT_FALSE(s->parse("7:60", v));
    EXPECT_FALSE(s->parse(":30", v));
    // 0.05 of an hour is 3 minutes, written with two digits.
    EXPECT_EQ(s->valueText(7.05), "7:03");
    s->format = 3;
    EXPECT_FALSE(s->parse("7", v)) << "format 3 never parses";
}

TEST_F(FormTest, SliderLogarithmicValueOneReadsOne) {
    Tslider* s = makeSlider(form.get(), 200);
    s->logarithmic = true;
    s->min = 0;
    s->max = 1000;
    // With a minimum of 0 the position cannot go through a plain logarithm. Values 0 and 1 must
    // both come back exactly and not fall together.
    s->setpositionD(1);
    EXPECT_EQ(s->positionD(), 1);
    s->setpositionD(0);
    EXPECT_EQ(s->positionD(), 0);
    s->setpositionD(100);
    EXPECT_NEAR(s->positionD(), 100, 1e-9);
    // A bar of no width, and a logarithmic range from 0, keep the value at the start.
    s->SetBounds(10, 10, os->gp(50), 20);
    EXPECT_EQ(s->mapped(0), 0);
    s->min = 1;
    EXPECT_EQ(s->mapped(10), 1);
}

TEST_F(FormTest, SliderEndStripHintsAndSetsTheMaximum) {
    Tslider* s = makeSlider(form.get(), 200);
    s->SetBounds(10, 10, 200 + os->gp(50), 40);
    int changes = 0;
    s->onChange = [&](TObject*) { ++changes; };
    // 3 pixels from the right edge lies beyond the bar. There the top of the control stands for
    // the maximum and the bottom for the minimum.
    const int x = s->Width() - 3;
    SimulateMouse(s->Handle(), WM_MOUSEMOVE, x, 2);
    Application->ProcessMessages();
    EXPECT_EQ(s->Hint, "Max: 100");
    // farrow holds the value that a press at this place would set.
    EXPECT_EQ(s->farrow, 100);
    SimulateMouse(s->Handle(), WM_LBUTTONDOWN, x, 2, MK_LBUTTON);
    SimulateMouse(s->Handle(), WM_LBUTTONUP, x, 2);
    Application->ProcessMessages();
    EXPECT_EQ(s->positionD(), 100);
    // Hovering alone changed nothing; the one change comes from the click.
    EXPECT_EQ(changes, 1);
    SimulateMouse(s->Handle(), WM_MOUSEMOVE, x, 38);
    EXPECT_EQ(s->Hint, "Min: 0");
    Application->CancelHint();
}

TEST_F(FormTest, SliderThrottlesDragsToItsDelay) {
    Tslider* s = makeSlider(form.get(), 1000);
    s->delayPeriod = 200;
    // The focus elsewhere (a form that becomes active gives it to its first edit, the slider's).
    auto* other = new TEdit(form.get());
    other->setParent(form.get());
    other->SetBounds(10, 200, 50, 20);
    // Lets the form's own activation give out the focus first; otherwise it could take it back
    // after the SetFocus below.
    Application->ProcessMessagesFor(50);
    other->SetFocus();
    Application->ProcessMessages();
    std::vector<std::chrono::steady_clock::time_point> at;
    s->onChange = [&](TObject*) { at.push_back(std::chrono::steady_clock::now()); };
    SimulateMouse(s->Handle(), WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
    // 40 moves with 20 ms after each make about 800 ms, four periods of 200 ms.
    for (int i = 0; i < 40; ++i) {
        SimulateMouse(s->Handle(), WM_MOUSEMOVE, 100 + 20 * i, 10, MK_LBUTTON);
        Application->ProcessMessagesFor(20);
    }
    // With fewer than two changes the loop below would have no gap to check.
    ASSERT_GE(at.size(), 2u);
    // The gaps may be 10 ms short of delayPeriod, to allow for timer tolerance.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]).count(), 190);
    // One change at the start and one for each of the four periods.
    EXPECT_LE(at.size(), 5u) << "800 ms of dragging";
    SimulateMouse(s->Handle(), WM_LBUTTONUP, 900, 10);
}

// ---- small slider and value entry ----

TEST_F(FormTest, SmallSliderUnitsStepsAndHigherValues) {
    auto* s = new TsliderLite(form.get());
    s->SetBounds(10, 10, 200, 16);
    s->setposition(30);
    EXPECT_EQ(s->units, "%") << "0-100 without units";
    s->setdecplaces(2);
    // Two decimal places give a step of 10 to the power -2.
    EXPECT_EQ(s->step(), 0.01);
    s->setdecplaces(0);
    EXPECT_EQ(s->step(), 0.01) << "0 leaves the step";
    s->allowHigher = true;
    s->setposition(250);
    EXPECT_EQ(s->position(), 250);
    // The position keeps 250, but the thumb is drawn for 100, its left edge one pixel before that
    // value's x.
    EXPECT_EQ(s->thumb.Left + 1, s->valueToX(100)) << "the thumb stays at the end";
    s->allowHigher = false;
    // The same value again, now held to the maximum.
    s->setposition(250);
    EXPECT_EQ(s->position(), 100);
}

class ValueEntryTest : public InteractiveTest {};

TEST_F(ValueEntryTest, OutOfRangeDisablesOkAndHigherValuesStay) {
    auto* s = new TsliderLite(form.get());
    s->SetBounds(10, 10, 200, 16);
    s->allowHigher = true;
    s->setposition(40);
    // Starts as true, so the test also fails if the first step does not get as far as reading the
    // button.
    bool okWhenOut = true;
    during({[&] {
                ASSERT_NE(s->valueEdit, nullptr);
                s->valueEdit->edit->setText("-3");
                // check() is called directly, so the result does not depend on when the edit
                // reports its change.
                s->valueEdit->check(nullptr);
                okWhenOut = s->valueEdit->okbut->enabled();
            },
            [&] {
                s->valueEdit->edit->setText("250");
                // Above the maximum, yet accepted because allowHigher is set; -3 is below the
                // minimum and is refused all the same.
                s->valueEdit->check(nullptr);
            },
            [&] { s->valueEdit->ModalResult = mrOk; }});
    s->valueBox();
    EXPECT_FALSE(okWhenOut);
    EXPECT_EQ(s->position(), 250);
}

// Values no person types but a caller may pass: a position that is no number is ignored, ranges
// wider than a double's difference map and paint, and the integer reading stays an integer.
TEST_F(FormTest, SliderHostilePositionsAndRanges) {
    Tslider* s = makeSlider(form.get(), 200);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s->setpositionD(30);
    s->setpositionD(nan);
    EXPECT_EQ(s->positionD(), 30) << "no number keeps the position";
    EXPECT_EQ(s->edit->text(), "30");
    s->PaintTo();

    // The difference, 2e308, is more than a double can hold and becomes infinity, so the mapping
    // must not depend on it. The click at 100 of 200 pixels should land near 0.
    s->min = -1e308;
    s->max = 1e308;
    SimulateMouse(s->Handle(), WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
    SimulateMouse(s->Handle(), WM_LBUTTONUP, 100, 10);
    Application->ProcessMessages();
    EXPECT_TRUE(std::isfinite(s->positionD())) << s->positionD();
    EXPECT_NEAR(s->positionD() / 1e308, 0, 0.01);
    s->setpositionD(1e308);
    EXPECT_EQ(s->position(), INT_MAX) << "the integer reading stops at the largest";
    s->PaintTo();
    s->setpositionD(-1e308);
    EXPECT_EQ(s->position(), INT_MIN);
    s->PaintTo();

    // Times of day beyond a day and before midnight.
    s->format = 1;
    // Hours may exceed a day or an int. In -0.25 the hours are 0, so the minus sign has to be
    // written separately to give -0:15; no number gives no text.
    const struct Case {
        double v;
        const char* text;
    } times[] = {{7.5, "7:30"}, {-7.5, "-7:30"}, {-0.25, "-0:15"}, {1e12, "1000000000000:00"}, {nan, ""}};
    for (const Case& k : times) EXPECT_EQ(s->valueText(k.v), k.text) << k.v;
}
