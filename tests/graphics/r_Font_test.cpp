// The font manager's list, ids and measures: ids of names, names of ids, the name fallback, font
// files added at run time, capital heights in points, millimetres and pixels, the cache, spacing
// and alignment.
#include "fonttest.h"
#include "graphicsdata.h"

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

// ---- against fontconfig and FreeType ----

// Each Windows font name measures as the font file fontconfig gives for it, read by FreeType: the
// capital "A" and the small "m" (millimetres a point, from the unhinted outlines), the factor to
// Arial's capitals, the widths of texts with their kerning (at 96 pixels an em, where hinting moves
// a glyph's advance by half a pixel at most) and the kerning pairs.
TEST_F(FontTest, MeasuresAreThoseOfFreeType) {
    KX_NEEDS_GRAPHICS_DATA("fonts/fonts.tsv");
    const auto rows = graphicsTable(graphicsDataDir() + "fonts/fonts.tsv");
    const auto samples = graphicsTable(graphicsDataDir() + "fonts/samples.tsv");
    ASSERT_EQ(samples.size(), 2u);
    const std::vector<std::string> texts(samples[0].begin() + 1, samples[0].end());
    const std::vector<std::string> pairs(samples[1].begin() + 1, samples[1].end());
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0][0], "Arial");
    const double arialA =
        (graphicsNumber(rows[0][5]) - graphicsNumber(rows[0][4])) / graphicsNumber(rows[0][3]);
    const double mmPerPoint = 25.4 / 72;
    for (const auto& row : rows) {
        const std::string& name = row[0];
        SCOPED_TRACE(name + " as " + row[2]);
        ASSERT_EQ(row.size(), 8 + texts.size() + pairs.size());
        EXPECT_GE(fontman->fonts()->IndexOf(name), 0);
        const double upem = graphicsNumber(row[3]);
        const double a = (graphicsNumber(row[5]) - graphicsNumber(row[4])) / upem;
        const double m = (graphicsNumber(row[7]) - graphicsNumber(row[6])) / upem;
        double topgap = 0, baseline = 0, pttomm = 0, lower = 0;
        const double factor = fontman->fontfactor(name, topgap, baseline, pttomm, lower);
        // The outline's box is taken in whole pixels of a 100-point letter: one pixel in about 90.
        EXPECT_NEAR(pttomm, a * mmPerPoint, a * mmPerPoint * 0.015);
        EXPECT_NEAR(lower, m * mmPerPoint, m * mmPerPoint * 0.02);
        EXPECT_NEAR(factor, arialA / a, arialA / a * 0.02);
        // 72 points on the 96 dots an inch of the reference canvas: 96 pixels an em.
        TCanvas* cv = fontman->refCanvas(name, 72);
        const double px = 96 / upem;
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            if (row[8 + i] == "-") continue; // kerned by tables FreeType does not read
            const double want = graphicsNumber(row[8 + i]) * px;
            EXPECT_NEAR(fontman->TextWidth(name, 72, texts[i]), want, 0.5 * texts[i].size() + 1);
        }
        cv = fontman->refCanvas(name, 72);
        HDC dc = cv->RequiredState();
        std::vector<KERNINGPAIR> table(GetKerningPairs(dc, 0, nullptr));
        if (!table.empty())
            table.resize(GetKerningPairs(dc, static_cast<uint32_t>(table.size()), table.data()));
        for (size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(pairs[i]);
            if (row[8 + texts.size() + i] == "-") continue;
            const double want = graphicsNumber(row[8 + texts.size() + i]) * px;
            int got = 0;
            for (const KERNINGPAIR& p : table)
                if (p.wFirst == static_cast<uint16_t>(pairs[i][0]) &&
                    p.wSecond == static_cast<uint16_t>(pairs[i][1]))
                    got = p.iKernAmount;
            EXPECT_NEAR(got, want, 1.0);
        }
    }
}
