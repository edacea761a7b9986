// The font manager's list, ids and measures: ids of names, names of ids, the name fallback, font
// files added at run time, capital heights in points, millimetres and pixels, the cache, spacing
// and alignment.
#include "fonttest.h"

#include "sysutils.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const carlitoFile = "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf";

TEST_F(FontTest, ListIsSortedWithoutVerticalVariantsAndIdsAreStable) {
    const TStringList* list = fontman->fonts();
    ASSERT_GT(list->Count(), 0);
    for (int i = 0; i < list->Count(); ++i) {
        EXPECT_NE(list->Strings(i)[0], '@');
        if (i > 0) {
            EXPECT_LT(CompareText(list->Strings(i - 1), list->Strings(i)), 0);
        }
        EXPECT_EQ(fontman->fontID(list->Strings(i)), fontIdOf(list->Strings(i)));
    }
    EXPECT_EQ(fontIdOf("Arial"), 704670785);
    EXPECT_EQ(fontman->arialID, 704670785);
    EXPECT_EQ(fontman->fontID("Arial"), 704670785);
    EXPECT_EQ(fontman->fontnameFromId(704670785), "Arial");
    const int carlito = fontman->fontID("Carlito");
    EXPECT_NE(carlito, fontman->arialID);
    EXPECT_EQ(fontman->fontnameFromId(carlito), "Carlito");
    EXPECT_EQ(fontman->fontID("No Such Font"), fontman->arialID);
    EXPECT_EQ(fontman->fontnameFromId(12345), "Arial");
    EXPECT_EQ(fontman->SansSerif(), "Open Sans");
    EXPECT_EQ(fontIdOf(""), 0);
}

TEST_F(FontTest, NameFallback) {
    ASSERT_TRUE(fontman->addTTF(carlitoFile, "Zeta Sans Regular"));
    ASSERT_TRUE(fontman->addTTF(carlitoFile, "Zork Two"));
    ASSERT_TRUE(fontman->addTTF(carlitoFile, "Zork One"));
    ASSERT_TRUE(fontman->addTTF(carlitoFile, "Quux Rg"));
    struct Case {
        const char* asked;
        const char* expected;
    } cases[] = {
        {"arial", "Arial"},
        {"Zeta Sans", "Zeta Sans Regular"},
        {"Quux", "Quux Rg"},
        {"Zork", "Zork One"},
        {"zork", "Arial"}, // the prefix test minds case
        {"Nothing Like It", "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(fontman->getFontName(c.asked), c.expected);
    }
    // Every id still belongs to its name after the insertions.
    const TStringList* list = fontman->fonts();
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_EQ(fontman->fontID(list->Strings(i)), fontIdOf(list->Strings(i)));
    EXPECT_TRUE(fontman->addTTF("/no/such/file.ttf", "Zork One")); // already listed
    EXPECT_FALSE(fontman->addTTF("/no/such/file.ttf", "Zork Three"));
    EXPECT_EQ(list->IndexOf("Zork Three"), -1);
}

TEST_F(FontTest, AnEmptyListStillNamesAFont) {
    TScreen* screen = Screen;
    Screen = nullptr;
    TfontMan bare;
    Screen = screen;
    EXPECT_EQ(bare.fonts()->Count(), 0);
    EXPECT_EQ(bare.getFontName("Open Sans"), "Arial");
    EXPECT_EQ(bare.arialID, 0);
    EXPECT_EQ(bare.SansSerif(), "Tahoma");
}

TEST_F(FontTest, MeasuresAreCachedForListedFonts) {
    EXPECT_DOUBLE_EQ(fontman->fontfactor("Arial"), 1);
    double top = 0, base = 0, pttomm = 0, lower = 0;
    const double serif = fontman->fontfactor("Liberation Serif", top, base, pttomm, lower);
    EXPECT_GT(serif, 0.9);
    EXPECT_LT(serif, 1.2);
    EXPECT_GT(base, top);
    EXPECT_GT(pttomm, lower); // capitals are taller than the "m"
    // A listed font is not measured again: the measuring step would record the resolution.
    fontman->dpi = -1;
    double top2 = 0, base2 = 0, pttomm2 = 0, lower2 = 0;
    EXPECT_EQ(fontman->fontfactor("Liberation Serif", top2, base2, pttomm2, lower2), serif);
    EXPECT_EQ(pttomm2, pttomm);
    EXPECT_EQ(top2, top);
    EXPECT_EQ(fontman->dpi, -1);
    fontman->fontfactor("Unlisted Font Name");
    EXPECT_EQ(fontman->dpi, 96);
}

TEST_F(FontTest, SizesFromCapitalHeights) {
    double top = 0, base = 0, pttomm = 0, lower = 0;
    fontman->fontfactor("Arial", top, base, pttomm, lower);
    // Arial's capitals (here its metric twin's) are about 0.7 of the em: 0.7 x 25.4 / 72 mm per point.
    EXPECT_NEAR(pttomm, 0.7 * 25.4 / 72, 0.015);
    EXPECT_NEAR(fontman->fontsize("Arial", 5), 5 / pttomm, 1e-9);
    EXPECT_NEAR(fontman->fontsizemm("Arial", fontman->fontsize("Arial", 5)), 5, 1e-9);
    EXPECT_NEAR(fontman->MMtoPoints("Arial"), 1 / pttomm, 1e-9);
    EXPECT_EQ(fontman->fontsizePx("Arial", 5), static_cast<int>(std::nearbyint(5 / pttomm)));
    TextPicture p(10, 10);
    EXPECT_NEAR(fontman->ppmm(p.cv()), 96 / 25.4, 1e-9);
    EXPECT_EQ(fontman->fontHeight(p.cv(), "Arial", 5),
              -static_cast<int>(std::nearbyint(96 * 5 / pttomm / 72)));
    EXPECT_EQ(fontman->fontHeight(p.cv(), "Arial", 10.0, 5.0),
              -static_cast<int>(std::nearbyint(5 / pttomm * 10 * 25.4 / 72)));
    p.cv()->Font.setHeight(fontman->fontHeight(p.cv(), 30));
    EXPECT_NEAR(fontman->VisualFontHeight(p.cv()), 30, 1);
    // Sizes no int can hold (a style text's 1e300 mm) are held within +-1e9 pixels; no number
    // gives 0.
    for (const double mm : {1e300, 1e12, -1e300}) {
        SCOPED_TRACE(mm);
        const int h = fontman->fontHeight(p.cv(), "Arial", 4.0, mm);
        EXPECT_LE(std::abs(static_cast<int64_t>(h)), 1000000000);
        EXPECT_EQ(h<0, mm> 0);
    }
    EXPECT_EQ(fontman->fontHeight(p.cv(), "Arial", 4.0, std::nan("")), 0);
}

TEST_F(FontTest, VisualHeightIsTheInkedCapitalHeight) {
    TextPicture p(200, 120, -80);
    const double vh = fontman->VisualFontHeight(p.cv());
    p.cv()->TextOut(10, 10, "H");
    const TRect ink = p.inkBox();
    EXPECT_NEAR(ink.Bottom - ink.Top + 1, vh, 1.5);
}

TEST_F(FontTest, SpacingAlignmentAndJustification) {
    TextPicture p(10, 10, -30);
    HDC dc = p.cv()->Handle();
    fontman->fontSpace(p.cv(), 50);
    EXPECT_EQ(GetTextCharacterExtra(dc), 15);
    fontman->spacing(p.cv(), 0);
    EXPECT_EQ(GetTextCharacterExtra(dc), 0);
    SetTextAlign(dc, TA_RIGHT);
    EXPECT_EQ(fontman->align(p.cv(), 8), TA_RIGHT);
    EXPECT_EQ(GetTextAlign(dc), TA_RIGHT | TA_BOTTOM);
    EXPECT_EQ(fontman->align(p.cv(), 6), TA_RIGHT | TA_BOTTOM);
    EXPECT_EQ(GetTextAlign(dc), TA_CENTER);
    struct Case {
        uint32_t alignment;
        int h, v;
    } cases[] = {
        {TA_CENTER, 6, 0}, {TA_RIGHT, 2, 0}, {0, 0, 0}, {TA_BASELINE | TA_CENTER, 6, 24}, {TA_BOTTOM, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        SetTextAlign(dc, c.alignment);
        int h = -1, v = -1;
        fontman->getJustify(p.cv(), h, v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(v, c.v);
    }
}

TEST_F(FontTest, AngleFontsDropTheFoundryTag) {
    HFONT f = fontman->anglefont(30, 450, true, false, "Nimbus Sans [urw]");
    ASSERT_NE(f, nullptr);
    LOGFONT lf;
    ASSERT_GT(GetObject(f, sizeof(LOGFONT), &lf), 0);
    EXPECT_EQ(lf.lfFaceName, "Nimbus Sans");
    EXPECT_EQ(lf.lfHeight, -30);
    EXPECT_EQ(lf.lfEscapement, -450);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    DeleteObject(f);
    TFont font;
    font.setHandle(fontman->anglefont(12, 0, false, true, "Arial"));
    fontman->DisableAntiAliasing(&font);
    EXPECT_EQ(font.Quality, fqNonAntialiased);
    EXPECT_TRUE(font.Italic());
}

TEST_F(FontTest, CharactersInFontAreTheDrawableOnes) {
    TextPicture p(10, 10);
    const int n = fontman->CharactersInFont(p.cv());
    EXPECT_EQ(n, static_cast<int>(fontman->charsInFont.size()));
    EXPECT_GT(n, 200);
    EXPECT_EQ(fontman->charsInFont.front(), 33);
    EXPECT_NE(std::find(fontman->charsInFont.begin(), fontman->charsInFont.end(), 0xE9),
              fontman->charsInFont.end());
}

} // namespace
