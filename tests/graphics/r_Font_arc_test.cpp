// Measured, bracketed, stretched, shadowed, angled and arc text read back from the pixels, and a
// picture of the text forms and gradients written beside the test program for a person to look at.
#include "fonttest.h"

#include "globe/pngtest.h"
#include "r_base.h"

#include <cmath>
#include <iostream>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

int countColour(TextPicture& p, TColor c) {
    int n = 0;
    for (int y = 0; y < p.bm.Height(); ++y) n += p.countInRow(y, c);
    return n;
}

// Walks a's width and height only, so both pictures must have the same size; the tests pass equal
// pairs.
bool samePixels(TextPicture& a, TextPicture& b) {
    for (int y = 0; y < a.bm.Height(); ++y)
        for (int x = 0; x < a.bm.Width(); ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

// Whether "Immmm" reads left to right, upright: on a wide circle the text is nearly straight, and
// then its capital I stands out above the m's at the left end only.
bool readsLeftToRight(TextPicture& p) {
    const TRect ink = p.inkBox();
    // Finds the highest inked row within columns x0 to x1, both included. Columns without ink give
    // the bottom of the ink box, which counts as lowest.
    auto topOf = [&](int x0, int x1) {
        for (int y = ink.Top; y <= ink.Bottom; ++y)
            for (int x = x0; x <= x1; ++x)
                if (p.ink(x, y)) return y;
        return ink.Bottom;
    };
    // Rows grow downwards, so the left five columns must start more than 3 pixels above the right
    // five. Turned by half a circle, the word has its baseline uppermost, both ends start about
    // level, and the answer is false.
    return topOf(ink.Left, ink.Left + 4) + 3 < topOf(ink.Right - 4, ink.Right);
}

TEST_F(FontTest, MeasuringOnTheReferenceCanvas) {
    TCanvas* ref = fontman->refCanvas("Liberation Serif", 30);
    EXPECT_EQ(ref->Font.Name, "Liberation Serif");
    EXPECT_EQ(ref->Font.Size(), 30);
    const int w = fontman->TextWidth("Arial", 20, "width");
    EXPECT_EQ(fontman->refCanvas("Arial", 20)->Font.Name, "Arial"); // the last font stays
    EXPECT_EQ(w, fontman->refCanvas("Arial", 20)->TextWidth("width"));
    const SIZE e = fontman->TextExtent("Arial", 20, "width");
    EXPECT_EQ(e.cx, w);
    // The height is the rounded visual font height, not a value taken from the text itself.
    EXPECT_EQ(e.cy,
              static_cast<int>(std::nearbyint(fontman->VisualFontHeight(fontman->refCanvas("Arial", 20)))));
    TextPicture p(300, 300, -40);
    EXPECT_EQ(fontman->TextExtent(p.cv(), "abc").cx, p.cv()->TextWidth("abc"));
    TRect flat, upright;
    fontman->TextExtent(p.cv(), 150, 150, "WWWW", flat);
    // A quarter turn in radians swaps the sides of the box, so the upright height must match the
    // flat width within 3 pixels of rounding.
    fontman->TextExtent(p.cv(), 150, 150, "WWWW", pi / 2, upright);
    EXPECT_GT(flat.Width(), flat.Height());
    EXPECT_GT(upright.Height(), upright.Width());
    EXPECT_NEAR(upright.Height(), flat.Width(), 3);
    // Measuring turned text must leave the caller's font as it was: no orientation, and the height
    // of -40 that the picture was made with.
    EXPECT_EQ(p.cv()->Font.Orientation, 0);
    EXPECT_EQ(p.cv()->Font.Height(), -40);
    // An empty bracket adds neither the space nor the brackets; otherwise the width is that of the
    // whole string "text [b]".
    EXPECT_EQ(fontman->BracketTextWidth(p.cv(), "text", ""), p.cv()->TextWidth("text"));
    EXPECT_EQ(fontman->BracketTextWidth(p.cv(), "text", "b"), p.cv()->TextWidth("text [b]"));
}

// Dark text gets a blue bracket and light text keeps its own colour, but the two forms switch at
// different shades: 0x808080 keeps its grey in BracketText and turns blue in VcentredBracketText,
// which keeps 0xB4B4B4.
TEST_F(FontTest, BracketColours) {
    struct Case {
        const char* name;
        TColor colour;
        bool centred;
        TColor bracketColour;
    } cases[] = {
        {"black", clBlack, false, clBlue},        {"white", clWhite, false, clWhite},
        {"grey", 0x808080, false, 0x808080},      {"light grey centred", 0xB4B4B4, true, 0xB4B4B4},
        {"grey centred", 0x808080, true, clBlue}, {"black centred", clBlack, true, clBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextPicture p(400, 80, -30);
        p.cv()->Brush.Style = bsSolid;
        // The background must differ from the expected bracket colour, or its own pixels would be
        // counted. White text therefore gets black and the others green.
        p.cv()->Brush.Color = c.colour == clWhite ? clBlack : 0x00FF00;
        p.cv()->FillRect(Rect(0, 0, 400, 80));
        p.cv()->Brush.Style = bsClear;
        p.cv()->Font.Color = c.colour;
        if (c.centred)
            fontman->VcentredBracketText(p.cv(), 5, 40, "Ab", "HH");
        else
            fontman->BracketText(p.cv(), 5, 20, "Ab", "HH");
        // Counting covers just the columns of "HH", after "Ab [". Where bracket and text share a
        // colour, the letters "Ab" would otherwise satisfy the count on their own.
        const int bracketStart = 5 + p.cv()->TextWidth("Ab [");
        const int bracketEnd = bracketStart + p.cv()->TextWidth("HH");
        int found = 0;
        for (int y = 0; y < 80; ++y) found += p.countInRow(y, c.bracketColour, bracketStart, bracketEnd);
        EXPECT_GT(found, 20);
        EXPECT_EQ(p.cv()->Font.Color, c.colour);
    }
}

TEST_F(FontTest, StretchedText) {
    TextPicture plain(400, 80, -30), one(400, 80, -30);
    fontman->TopTextOut(plain.cv(), 10, 10, "W");
    fontman->StretchText(one.cv(), 10, 10, 300, "W"); // one letter: unstretched
    EXPECT_TRUE(samePixels(plain, one));
    TextPicture wide(400, 80, -30), narrow(400, 80, -30), ref(400, 80, -30);
    fontman->StretchText(wide.cv(), 10, 10, 300, "HIH");
    // The stretched text should end at the start plus the wanted width, 10 + 300 = 310, give or
    // take 6 pixels.
    EXPECT_NEAR(wide.inkBox().Right, 10 + 300, 6);
    fontman->StretchText(narrow.cv(), 10, 10, 5, "HIH"); // no negative spacing
    fontman->TopTextOut(ref.cv(), 10, 10, "HIH");
    EXPECT_TRUE(samePixels(narrow, ref));
    // Character spacing belongs to the device context, so a value left behind would widen whatever
    // is drawn next.
    EXPECT_EQ(GetTextCharacterExtra(wide.cv()->Handle()), 0);
}

TEST_F(FontTest, ShadowedText) {
    TextPicture p(300, 80, -40);
    p.cv()->Font.Color = clWhite;
    fontman->ShadowTopTextOut(p.cv(), 10, 10, "Ho");
    // The letters are white, so the black pixels counted here come from the shadow.
    EXPECT_GT(countColour(p, clBlack), 100);
    EXPECT_EQ(p.cv()->Pen.Width, 1);
}

TEST_F(FontTest, AngledText) {
    TextPicture p(300, 300, -30);
    fontman->AngleText(p.cv(), 100, 120, 0, 0, 0, 0, "HIH");
    // With zeros for the two arguments after the position, 100, 120 is the top left of the ink.
    // The call with 6, 6 below centres the text on its point instead.
    const TRect ink = p.inkBox();
    EXPECT_NEAR(ink.Top, 120, 1);
    EXPECT_NEAR(ink.Left, 100, 3);
    EXPECT_EQ(GetGraphicsMode(p.cv()->Handle()), GM_COMPATIBLE);
    TextPicture q(300, 300, -30);
    fontman->AngleText(q.cv(), 150, 150, 6, 6, pi / 2, 0, "HIHIH");
    const TRect turned = q.inkBox();
    // Text turned by a quarter stands upright: its ink must be more than twice as tall as it is
    // wide.
    EXPECT_GT(turned.Bottom - turned.Top, 2 * (turned.Right - turned.Left));
    EXPECT_NEAR((turned.Top + turned.Bottom) / 2.0, 150, 3);
    EXPECT_NEAR((turned.Left + turned.Right) / 2.0, 150, 3);
    EXPECT_EQ(GetTextCharacterExtra(q.cv()->Handle()), 0);
}

TEST_F(FontTest, ArcTextStaysReadable) {
    // Angle 0 is the top of the circle and pi the bottom. Without invert, both must read left to
    // right. An angle of 3 * pi lies at the bottom too, so a choice made by comparing the raw
    // angle with one turn's range would fail.
    struct Case {
        const char* name;
        bool kerned; // Arctext2, else the letter-by-letter form
        double angle;
        bool invert;
        bool readable; // upright on the screen, starting at the left
    } cases[] = {
        {"top", false, 0, false, true},
        {"bottom", false, pi, false, true},
        {"top inverted", false, 0, true, false},
        {"bottom inverted", false, pi, true, false},
        {"bottom past a turn", false, 3 * pi, false, true},
        {"kerned top", true, 0, false, true},
        {"kerned bottom", true, pi, false, true},
        {"kerned bottom inverted", true, pi, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool atTop = std::cos(c.angle) > 0;
        TextPicture p(400, 300, -30);
        // The centre is set so that the arc passes through y = 150 in either case: 2150 - 2000 at
        // the top, -1850 + 2000 at the bottom. The large radius keeps the word nearly straight, as
        // readsLeftToRight needs.
        const int radius = 2000, cy = atTop ? 150 + radius : 150 - radius;
        if (c.kerned)
            fontman->Arctext2(p.cv(), 200, cy, radius, c.angle, 0.1, "Immmm", c.invert);
        else
            fontman->ArcText(p.cv(), 200, cy, radius, c.angle, 0.1, "Immmm", c.invert);
        const TRect ink = p.inkBox();
        // A blank picture has an ink box starting at -1, so this stops the case before the
        // positions are compared.
        ASSERT_GE(ink.Left, 0);
        EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 200, 8);
        EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 150, 4); // capitals centred on the circle
        EXPECT_EQ(readsLeftToRight(p), c.readable);
        EXPECT_EQ(GetGraphicsMode(p.cv()->Handle()), GM_COMPATIBLE);
    }
}

TEST_F(FontTest, KernedArcTextGaps) {
    // A maximum extent below the bare letters' span leaves no gap.
    TextPicture squeezed(400, 400, -30), bare(400, 400, -30);
    // A gap of 0.5 under a limit of 0.01 must look like a gap of 0: the limit may shrink gaps to
    // nothing but not make them negative, which would push letters into each other.
    fontman->Arctext3(squeezed.cv(), 200, 200, 150, 0, 0.5, 0.01, "AVATAR", false);
    fontman->Arctext3(bare.cv(), 200, 200, 150, 0, 0, 0, "AVATAR", false);
    EXPECT_TRUE(samePixels(squeezed, bare));
    // One letter with a maximum extent has no gaps to share: it is simply drawn.
    TextPicture single(400, 400, -30);
    // One letter has 1 - 1 = 0 gaps, so dividing spare room among them would divide by zero.
    fontman->Arctext3(single.cv(), 200, 200, 150, 0, 0.5, 1, "A", false);
    EXPECT_GE(single.inkBox().Left, 0);
}

TEST_F(FontTest, ArcTextNeedsARealCircle) {
    // Comparisons with NaN are false, so a check written as radius <= 0 would let it through. All
    // four calls draw into one picture, and a single blank check covers them.
    for (double radius : {0.0, -20.0, std::nan("")}) {
        SCOPED_TRACE(radius);
        TextPicture p(200, 200, -20);
        fontman->ArcText(p.cv(), 100, 100, radius, 0, 0.1, "abc");
        fontman->ArcText(p.cv(), 100, 100, radius, 0, 0.1, "abc", true);
        fontman->Arctext(p.cv(), 100, 100, radius, 0, 0.1, "abc", "x", "Arial");
        fontman->Arctext(p.cv(), 100, 100, radius, 0, std::vector<double>{0.1, 0.1}, "abc", false);
        EXPECT_EQ(p.inkBox().Left, -1);
    }
    TextPicture empty(200, 200, -20);
    fontman->ArcText(empty.cv(), 100, 100, 50, 0, 0.1, "", false);
    // Without text, the prefix is not drawn either.
    fontman->Arctext(empty.cv(), 100, 100, 50, 0, 0.1, "", "prefix", "Arial");
    EXPECT_EQ(empty.inkBox().Left, -1);
}

TEST_F(FontTest, ArcTextWithPrefixAndGaps) {
    TextPicture plain(400, 400, -30), prefixed(400, 400, -30);
    fontman->Arctext(plain.cv(), 200, 200, 150, 0, 0.1, "abc", "", "");
    fontman->Arctext(prefixed.cv(), 200, 200, 150, 0, 0.1, "abc", "XY", "Liberation Serif");
    EXPECT_GT(prefixed.inkBox().Right - prefixed.inkBox().Left, plain.inkBox().Right - plain.inkBox().Left);
    // The prefix has its own font, and the canvas must return to Arial afterwards.
    EXPECT_EQ(prefixed.cv()->Font.Name, "Arial");
    // Letters of different widths follow one another without overlapping: on a nearly straight
    // arc the ink is as wide as the text with its gaps.
    TextPicture flat(400, 300, -30);
    // The top of this arc lies at 2150 - 2000 = 150, inside the picture.
    fontman->Arctext(flat.cv(), 200, 2150, 2000, 0, 0.2, "Immmm", "", "");
    const int gapPx = static_cast<int>(std::nearbyint(flat.cv()->Font.Size() * 0.2));
    // Five letters have four gaps, each 0.2 of the font size rounded to whole pixels. The ink box
    // includes its right column, hence the + 1.
    EXPECT_NEAR(flat.inkBox().Right - flat.inkBox().Left + 1, flat.cv()->TextWidth("Immmm") + 4 * gapPx, 5);
    // Gaps are read only within their list: missing ones count as none.
    TextPicture shortList(400, 400, -30), zeros(400, 400, -30);
    fontman->Arctext(shortList.cv(), 200, 200, 150, 0, std::vector<double>{}, "abcd", false);
    fontman->Arctext(zeros.cv(), 200, 200, 150, 0, std::vector<double>{0, 0, 0}, "abcd", false);
    EXPECT_TRUE(samePixels(shortList, zeros));
    TextPicture spread(400, 400, -30);
    // Four letters have three gaps, so the last entry, 5, has no gap to widen.
    fontman->Arctext(spread.cv(), 200, 200, 150, 0, std::vector<double>{1, 1, 1, 5}, "abcd", false);
    EXPECT_GT(spread.inkBox().Right - spread.inkBox().Left, zeros.inkBox().Right - zeros.inkBox().Left + 40);
}

TEST_F(FontTest, PictureOfTextFormsAndGradients) {
    // The environment object for the faded fallback colour, made and freed by this test.
    const bool ownOs = os == nullptr;
    // An existing os is used and left alone; only one made here is deleted at the end, with the
    // pointer set back to null so that later code does not see a freed object.
    if (ownOs) os = new Tos();
    Tbm24 bm;
    bm.setsize(800, 600);
    TCanvas* cv = bm.canvas();
    cv->Brush.Color = clWhite;
    cv->Brush.Style = bsSolid;
    cv->FillRect(Rect(0, 0, 800, 600));
    Tgradient g;
    g.gradBox(cv, Rect(0, 0, 800, 70), 0xF0D0A0, 0x804000);
    g.gradBoxH(cv, Rect(0, 530, 800, 600), clRed, clBlue);
    // Eleven x, y pairs, matching the count passed to gradepoly; the last repeats the first to
    // close the outline. The gradient's centre is 560, 425.
    const std::vector<int32_t> star = {560, 330, 610, 390, 680, 400, 625, 440, 640, 510, 560,
                                       470, 480, 510, 495, 440, 440, 400, 510, 390, 560, 330};
    g.gradepoly(cv, star.data(), 11, 560, 425, clYellow, clRed);
    g.GradientTriangle(cv, 700, 330, clRed, 790, 500, clLime, 680, 500, clBlue);
    Tgradient unbound;
    // Without pt, gradBox has to take its fallback, the faded colour that needs os.
    unbound.pt = nullptr;
    unbound.gradBox(cv, Rect(700, 80, 790, 130), clRed, clBlue);
    // A clear brush lets the gradients show behind the letters instead of filled text boxes.
    cv->Brush.Style = bsClear;
    cv->Font.Name = "Open Sans";
    cv->Font.setHeight(-28);
    cv->Font.Color = clWhite;
    fontman->TopTextOut(cv, 20, 20, "Top text with a halo", 0x402000, 0);
    cv->Font.Name = "Arial";
    cv->Font.setHeight(-18);
    cv->Font.Color = clBlack;
    fontman->BaseTextOut(cv, 20, 110, "Baseline text");
    fontman->VCentredText(cv, 220, 100, "Centred text");
    fontman->BracketText(cv, 420, 90, "Bracketed", "blue part");
    fontman->StretchText(cv, 20, 130, 360, "STRETCHED");
    fontman->TopMultiTextOut(cv, 420, 130, "Stacked|lines|of text");
    fontman->WordWrap(cv, 20, 180, 300,
                      "Word wrapping keeps lines within their width, each word on the line it fits.");
    cv->Font.Color = clWhite;
    fontman->ShadowTopTextOut(cv, 420, 220, "Shadowed text");
    cv->Font.Color = clBlack;
    // One entry for each of the five letters of "Multi", giving its colour and style.
    fontman->charAtt = {{clRed, 0}, {0x008000, 0}, {clBlue, 0}, {0x800080, fsBold}, {0x008080, 0}};
    fontman->doText(cv, 420, 270, "Multi");
    fontman->AngleText(cv, 120, 450, 6, 6, -pi / 6, 10, "Angled text");
    cv->Pen.Color = 0xC0C0C0;
    // This circle has centre 320, 400 and radius 100, the same as the two ArcText calls below, so
    // a person can see whether the letters sit centred on the line.
    cv->Ellipse(220, 300, 420, 500);
    cv->Font.setHeight(-16);
    fontman->ArcText(cv, 320, 400, 100, 0, 0.1, "ARC TEXT ON TOP");
    fontman->ArcText(cv, 320, 400, 100, pi, 0.1, "readable at the bottom", false);
    fontman->Arctext3(cv, 320, 400, 70, pi / 2, 0.1, 1.5, "kerned", false);
    fontman->drawCharInBox(cv, "Q", "Liberation Serif", Rect(700, 150, 790, 230));
    fontman->drawCharInBox(cv, "R", "Arial", Rect(700, 240, 790, 320), 30);
    const std::string png = besideTheProgram("text_forms.png");
    ASSERT_TRUE(savePng(bm, png));
    // The size only shows that a picture with content was written; its look is left to the eye.
    EXPECT_GT(std::filesystem::file_size(png), 5000u);
    std::cout << "text forms written to " << png << "\n";
    if (ownOs) {
        os->discardchanges = true;
        delete os;
        os = nullptr;
    }
}

} // namespace
