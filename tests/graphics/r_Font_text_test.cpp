// Text placed by its letters, read back from the pixels: the top, baseline and centre of capitals,
// the line that stands in for tiny text, halo widths, stacked and word-wrapped lines, per-character
// colours, centred ink and captions beside controls.
#include "fonttest.h"

#include <cmath>

namespace {

// Rounds with the current rounding mode, by default ties to even, so 7.75 gives 8 but 2.5 gives 2.
int Round(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The canvas's font set to the first character height whose capitals round to px pixels.
double capitalsOf(TextPicture& p, int px) {
    // Tries ever larger character heights and leaves the first match set on the canvas. Without a
    // match the font stays at -399, so callers that depend on the exact height assert it. The
    // returned height is unrounded: for px 12 it may be 11.6.
    for (int h = 2; h < 400; ++h) {
        p.cv()->Font.setHeight(-h);
        if (Round(fontman->VisualFontHeight(p.cv())) == px) break;
    }
    return fontman->VisualFontHeight(p.cv());
}

TEST_F(FontTest, TextIsPlacedByItsCapitals) {
    struct Case {
        const char* name;
        std::function<void(TCanvas*)> draw;
        int baselineBelow100; // in units of half the capital height
    } cases[] = {
        {"top", [](TCanvas* c) { fontman->TopTextOut(c, 10, 100, "HH"); }, 2},
        {"baseline", [](TCanvas* c) { fontman->BaseTextOut(c, 10, 100, "HH"); }, 0},
        {"centred", [](TCanvas* c) { fontman->VCentredText(c, 10, 100, "HH"); }, 1},
        {"centred between", [](TCanvas* c) { fontman->VCentredText(c, 10, 90, 111, "HH"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextPicture p(100, 160);
        const double vh = capitalsOf(p, 12);
        ASSERT_EQ(Round(vh), 12);
        // A non-default alignment, so the check after drawing can tell a restored alignment from
        // one reset to the default.
        SetTextAlign(p.cv()->Handle(), TA_LEFT | TA_BOTTOM);
        c.draw(p.cv());
        // With capitals of 12 pixels the baseline is expected at row 112 for top, 106 for centred
        // and 100 for baseline text.
        const int baseline = 100 + (c.baselineBelow100 == 2   ? Round(vh)
                                    : c.baselineBelow100 == 1 ? Round(vh / 2)
                                                              : 0);
        const TRect ink = p.inkBox();
        EXPECT_EQ(ink.Bottom, baseline - 1); // the letters stand on the baseline
        EXPECT_NEAR(ink.Bottom - ink.Top + 1, vh, 1);
        EXPECT_GE(ink.Left, 10); // left-aligned at x, less the side bearing
        EXPECT_LE(ink.Left, 13);
        EXPECT_EQ(GetTextAlign(p.cv()->Handle()), TA_LEFT | TA_BOTTOM); // restored
    }
    TextPicture p(100, 160);
    capitalsOf(p, 12);
    // Right alignment makes x the text's right edge, so the ink has to end just short of column
    // 60.
    SetTextAlign(p.cv()->Handle(), TA_RIGHT);
    fontman->TopTextOut(p.cv(), 60, 100, "HH");
    EXPECT_LE(p.inkBox().Right, 60); // keeps the horizontal alignment
    EXPECT_GE(p.inkBox().Right, 56);
}

TEST_F(FontTest, TinyTextBecomesALine) {
    TextPicture p(200, 40);
    p.cv()->Font.setHeight(-2);
    p.cv()->Font.Color = clRed;
    ASSERT_LE(fontman->VisualFontHeight(p.cv()), 2);
    const int size = p.cv()->Font.Size();
    // The expected line length is measured at 20 points and scaled down: a size of 2 and a width
    // of 100 would give 10 pixels. Measuring changes the font, so the tiny height is set again
    // before drawing.
    p.cv()->Font.setSize(20);
    const int w20 = p.cv()->TextWidth("a long label");
    p.cv()->Font.setHeight(-2);
    fontman->TopTextOut(p.cv(), 10, 20, "a long label");
    EXPECT_EQ(p.countInRow(21, clRed), Round(size * w20 / 20.0));
    EXPECT_EQ(p.at(10, 21), clRed);
    EXPECT_EQ(p.countInRow(20, clRed), 0);
    EXPECT_EQ(p.cv()->Font.Height(), -2);
    TextPicture q(200, 40);
    q.cv()->Font.setHeight(-2);
    fontman->BaseTextOut(q.cv(), 10, 20, "omitted");
    fontman->VCentredText(q.cv(), 10, 20, "omitted");
    // Left is -1 when the picture holds no ink: at this height these two helpers draw nothing, not
    // even the line.
    EXPECT_EQ(q.inkBox().Left, -1);
}

TEST_F(FontTest, HaloWidths) {
    // The halo is the outline stroked in the halo colour; across the stem of an "I" its red spans
    // the stem and half the width on either side, so spans differ as the widths do.
    auto span = [](int highlightWidth, double& vh) {
        // The letter is filled in white, so only the halo counts as red. The result runs from the
        // first red column to the last and so includes the stem between them.
        TextPicture p(120, 120);
        vh = capitalsOf(p, 31);
        p.cv()->Font.Color = clWhite;
        fontman->TopTextOut(p.cv(), 40, 30, "I", clRed, highlightWidth);
        const int row = 30 + Round(vh / 2);
        int first = -1, last = -1;
        for (int x = 0; x < 120; ++x)
            if (p.at(x, row) == clRed) {
                if (first < 0) first = x;
                last = x;
            }
        return last - first + 1;
    };
    double vh = 0;
    const int ref = span(10, vh);
    ASSERT_GE(vh, 30);
    ASSERT_LT(vh, 33);
    // Subtracting the reference span, drawn with width 10, cancels the unknown stem width. For
    // capitals of 31 pixels, 31 / 6 rounds to 5 and becomes 6, and 31 / 4 rounds to 8.
    EXPECT_NEAR(span(0, vh) - ref, 6 - 10, 1);  // Round(vh / 6) = 5, raised to even
    EXPECT_NEAR(span(-1, vh) - ref, 8 - 10, 1); // Round(vh / 4)
    EXPECT_NEAR(span(3, vh) - ref, 3 - 10, 1);  // as given
    TextPicture p(120, 120);
    capitalsOf(p, 31);
    fontman->TopTextOut(p.cv(), 40, 30, "I", clRed, 4);
    EXPECT_EQ(p.cv()->Pen.Width, 1);
    EXPECT_EQ(p.cv()->Pen.Color, clBlack);
}

TEST_F(FontTest, StackedLines) {
    TextPicture p(100, 100);
    const double vh = capitalsOf(p, 10);
    ASSERT_EQ(Round(vh), 10);
    // Tighter than the check above: a height of 9.6 rounds to 10, but its pitch would be 13 and
    // the totals below would be off.
    ASSERT_EQ(Round(vh * 1.4), 14);
    // Two pitches of 14 plus the last line's capitals of 10 make 38. An empty line in the middle
    // counts, while a trailing bar or an empty text adds nothing to the 10 of a single line.
    EXPECT_EQ(fontman->TopMultiTextOut(p.cv(), 5, 5, "A|B|C"), 38);
    EXPECT_EQ(fontman->TopMultiTextOut(p.cv(), 5, 5, "A|"), 10);
    EXPECT_EQ(fontman->TopMultiTextOut(p.cv(), 5, 5, "A||C"), 38);
    EXPECT_EQ(fontman->TopMultiTextOut(p.cv(), 5, 5, ""), 10);
}

TEST_F(FontTest, WordWrapping) {
    TextPicture p(200, 200);
    const double vh = capitalsOf(p, 12);
    // The default line pitch is 1.5 times the font's size in points, not its height in pixels.
    const int pitch = Round(std::abs(p.cv()->Font.Size()) * 1.5);
    // Width 0: every word on its own line, after an empty first line.
    EXPECT_EQ(fontman->WordWrap(p.cv(), 10, 10, 0, "H I"), 2 * pitch + Round(vh));
    EXPECT_NEAR(p.inkBox().Top, 10 + pitch, 1);
    EXPECT_EQ(fontman->lastWordWrapWidth, std::max(p.cv()->TextWidth("H"), p.cv()->TextWidth("I")));
    EXPECT_EQ(fontman->WordWrap(p.cv(), 10, 10, 1000, "H||I", false), 2 * pitch + Round(vh));
    // A newline breaks the line as a bar does, so two lines give one pitch plus the capitals.
    EXPECT_EQ(fontman->WordWrap(p.cv(), 10, 10, 1000, "one two\nthree", false), pitch + Round(vh));
    EXPECT_EQ(fontman->lastWordWrapWidth, p.cv()->TextWidth("one two"));
    // One pixel too few for both words, which forces a wrap; the 2.0 passed below replaces the
    // default pitch factor of 1.5.
    const int narrow = p.cv()->TextWidth("one two") - 1;
    EXPECT_EQ(fontman->WordWrap(p.cv(), 10, 10, narrow, "one two", false, 2.0),
              Round(std::abs(p.cv()->Font.Size()) * 2.0) + Round(vh));
}

TEST_F(FontTest, PerCharacterColoursServeOneOutput) {
    TextPicture p(200, 60, -30);
    // One entry per character, not per byte: the accented letter takes two bytes but one colour.
    // When the counts agree the list is used and then emptied.
    fontman->charAtt = {{clRed, 0}, {clBlue, 0}, {0x00FF00, 0}};
    fontman->doText(p.cv(), 10, 10, "HéH"); // three characters, four bytes
    EXPECT_TRUE(fontman->charAtt.empty());
    EXPECT_GT(p.countInRow(25, clRed, 0, 30), 0);
    EXPECT_GT(p.countInRow(25, clBlue), 0);
    EXPECT_GT(p.countInRow(25, 0x00FF00), 0);
    EXPECT_EQ(p.cv()->Font.Color, clBlack);
    TextPicture q(200, 60, -30);
    // One entry for two characters does not match, so the text keeps the font's own colour and the
    // list stays filled. The test therefore clears it at the end.
    fontman->charAtt = {{clRed, 0}};
    fontman->doText(q.cv(), 10, 10, "HH");
    EXPECT_EQ(fontman->charAtt.size(), 1u);
    EXPECT_EQ(q.countInRow(25, clRed), 0);
    EXPECT_GT(q.countInRow(25, clBlack), 0);
    fontman->charAtt.clear();
}

TEST_F(FontTest, CentredInk) {
    TextPicture p(200, 100, -40);
    fontman->drawCentredText(p.cv(), "Ho", 100, 50);
    const TRect ink = p.inkBox();
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 100, 1.5);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 50, 1.5);
    TextPicture q(200, 100, -40);
    // With a last argument of 4 nothing is drawn; with 2 the text ends near x.
    fontman->drawVerticallyCentredText(q.cv(), "Ho", 100, 50, 4);
    EXPECT_EQ(q.inkBox().Left, -1);
    fontman->drawVerticallyCentredText(q.cv(), "Ho", 100, 50, 2);
    EXPECT_NEAR(q.inkBox().Right, 100, 4); // the ink's right edge, less its left bearing
}

TEST_F(FontTest, CharacterFitsItsBox) {
    TextPicture p(200, 200);
    const TRect box = Rect(40, 50, 140, 110);
    fontman->drawCharInBox(p.cv(), "W", "Arial", box);
    const TRect ink = p.inkBox();
    EXPECT_GE(ink.Left, box.Left - 1);
    EXPECT_LE(ink.Right, box.Right);
    EXPECT_GE(ink.Top, box.Top - 1);
    EXPECT_LE(ink.Bottom, box.Bottom);
    // The box is 100 by 60, and the letter must nearly fill it in at least one direction,
    // whichever limits it first.
    EXPECT_TRUE(ink.Right - ink.Left + 1 >= 97 || ink.Bottom - ink.Top + 1 >= 57);
    EXPECT_EQ(p.cv()->Font.Name, "Arial");
    // A letter filling this box needs a character height far above 40, so the fitted size has not
    // stayed on the canvas.
    EXPECT_EQ(p.cv()->Font.Height(), -40);
}

TEST_F(FontTest, CaptionsBesideControls) {
    TCustomControl parent(nullptr);
    auto* c = new TCustomControl(nullptr);
    c->setParent(&parent);
    // The control covers columns 100 to 150 and rows 40 to 60, which gives the limits used below;
    // row 50 runs through its middle.
    c->SetBounds(100, 40, 50, 20);
    TextPicture p(300, 100, -16);
    c->setVisible(false);
    fontman->CaptionL(p.cv(), c, "Name");
    EXPECT_EQ(p.inkBox().Left, -1);
    c->setVisible(true);
    // Only the parent is disabled, yet the caption turns silver: the control's own flag is not
    // enough to decide the colour.
    parent.setEnabled(false);
    fontman->CaptionL(p.cv(), c, "Name");
    EXPECT_GT(p.countInRow(50, 0xC0C0C0, 0, 100), 0); // silver, right-aligned left of the control
    EXPECT_EQ(p.countInRow(50, 0xC0C0C0, 100, 300), 0);
    EXPECT_EQ(p.cv()->Font.Color, clBlack);
    EXPECT_EQ(GetTextAlign(p.cv()->Handle()), TA_LEFT | TA_TOP);
    // Enabled again so that the red passed to the next caption is the colour that shows.
    parent.setEnabled(true);
    TextPicture q(300, 100, -16);
    fontman->CaptionR(q.cv(), c, "Unit", clRed);
    EXPECT_GT(q.countInRow(50, clRed, 150, 300), 0);
    EXPECT_EQ(q.cv()->Font.Color, clBlack);
    TextPicture t(300, 100, -16);
    fontman->CaptionT(t.cv(), c, "Above");
    EXPECT_LT(t.inkBox().Bottom, 40);
    TextPicture b(300, 100, -16);
    fontman->CaptionB(b.cv(), c, "Below");
    EXPECT_GT(b.inkBox().Top, 60);
    fontman->refreshL(parent.Handle(), c);
    fontman->InvalidateR(c);
}

} // namespace
