// The style manager: what a new one holds, the process-wide instance and its release, the
// progress of long style operations, the default style with its parts and type lists, and style
// sizes in pixels.
#include "r_RgnMake.h"
#include "styletest.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

TEST_F(StyleTest, NewManagerHoldsTheDefaults) {
    TstyleMan m;
    EXPECT_EQ(m.ppmm, 4.0);
    EXPECT_EQ(m.currentMp, 1.0);
    EXPECT_EQ(m.mintextheight, 6);
    EXPECT_EQ(m.lastcolour, -1);
    for (const std::string* name :
         {&m.currentPolygonStyle, &m.currentLinestyle, &m.currentPointstyle, &m.currentTextStyle})
        EXPECT_EQ(*name, "none");
    EXPECT_EQ(m.defLineWidth, 0.2);
    EXPECT_EQ(m.defaultColour, 0xDCFFFF);
    EXPECT_EQ(m.defFontName, "Arial");
    EXPECT_EQ(m.defLegendCaption, "Abc");
    EXPECT_EQ(m.defSymbolCode, 1);
    EXPECT_EQ(m.ghostcolour, 0xDCDCDC);
    EXPECT_TRUE(m.withpolys && m.withlines && m.withpoints && m.withtext);
    EXPECT_FALSE(m.grayscale || m.ghost || m.selected);
    EXPECT_TRUE(m.rm && m.blend && m.trans);
    EXPECT_FALSE(m.vertexBM || m.vertexBM2 || m.clipR);
    m.setstylename("roads");
    EXPECT_EQ(m.stylename(), "roads");
}

TEST_F(StyleTest, NewestManagerIsTheGlobalAndClearsItWhenFreed) {
    auto first = std::make_unique<TstyleMan>();
    EXPECT_EQ(styleman, first.get());
    {
        TstyleMan second;
        EXPECT_EQ(styleman, &second);
        auto third = std::make_unique<TstyleMan>();
        EXPECT_EQ(styleman, third.get());
        os->unassign(third);
        EXPECT_EQ(styleman, nullptr) << "no global left dangling";
        TstyleMan fourth;
        EXPECT_EQ(styleman, &fourth);
    }
    EXPECT_EQ(styleman, nullptr);
    first.reset(); // not the global: leaves it alone
    EXPECT_EQ(styleman, nullptr);
    TstyleMan fifth;
    {
        TstyleMan older;
        styleman = &fifth;
    }
    EXPECT_EQ(styleman, &fifth) << "freeing another manager keeps the global";
}

TEST_F(StyleTest, ProgressReportsPercent) {
    TstyleMan m;
    int seen = -1;
    m.onPercent = [&](TObject* sender) { seen = static_cast<TkxObject*>(sender)->percent(); };
    m.setProgress(0.5);
    EXPECT_EQ(seen, 50);
    m.setProgress(0.125); // 12.5 rounds to the even 12
    EXPECT_EQ(seen, 12);
    m.startPc = 50;
    m.finishPC = 100;
    m.setProgress(0.5);
    EXPECT_EQ(seen, 75);
    m.startPc = 0;
    m.setProgress(0);
    EXPECT_EQ(seen, 0);
}

} // namespace

namespace {

TEST_F(StyleTest, ManagerHoldsTheDefaultStyle) {
    TstyleMan m;
    ASSERT_TRUE(m.defStyleDef && m.basicStyle && m.basicstyles);
    EXPECT_EQ(m.styleDef(), m.defStyleDef.get());
    EXPECT_EQ(m.defLine->linetype, 20);
    EXPECT_EQ(m.defBlankLine->linetype, 19);
    EXPECT_EQ(m.defLine->fsd, m.defStyleDef.get());
    EXPECT_EQ(m.defFill->colour, 0xDCFFFF);
    EXPECT_EQ(m.defFont->font, "Arial");
    EXPECT_EQ(m.defArrow->tipType, 4);
    EXPECT_EQ(m.defSymbol->size, 4);
    EXPECT_EQ(m.basicstyles->Count(), 0);
    EXPECT_EQ(styleman, &m) << "the parts found this manager and made no other";

    TStringList* fills = m.filltypes();
    ASSERT_EQ(fills->Count(), 12);
    EXPECT_EQ(fills->Strings(0), "empty");
    EXPECT_EQ(fills->Strings(11), "bitmap");
    EXPECT_EQ(fills->Ids(11), 11);
    TStringList* lines = m.linetypes();
    ASSERT_EQ(lines->Count(), 11);
    EXPECT_EQ(lines->Strings(0), "none");
    EXPECT_EQ(lines->Ids(0), 19);
    EXPECT_EQ(lines->IndexOf("random wavy"), 9);
    EXPECT_EQ(lines->Ids(10), 30);
    for (int i = 0; i < lines->Count(); ++i) EXPECT_NE(lines->Ids(i), 28);

    Tstyledef other;
    m.setStyleDef(&other);
    EXPECT_EQ(m.styleDef(), &other);
    m.setStyleDef(nullptr);
    EXPECT_EQ(m.styleDef(), m.defStyleDef.get());
}

TEST_F(StyleTest, PixelWidths) {
    TstyleMan m;
    struct Case {
        const char* name;
        double mms;
        double pixels;
    };
    const Case cases[] = {
        {"millimetres times ppmm", 0.5, 2.0},
        {"raised to the minimum", 0.1, 1.0},
        {"none stays none", 0, 0},
        {"below none is kept", -0.5, -2.0},
        {"large", 1000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.PixelWidthD(c.mms), c.pixels);
    }
    EXPECT_EQ(m.PixelWidth(0.3), 1);
    EXPECT_EQ(m.PixelWidth(0.7), 3);
    EXPECT_EQ(m.PixelWidthD(0.1, 0.2), 0.4);
    EXPECT_EQ(m.PixelWidthD(0.01, 2), 2);

    // What a style file can hold ends finite and within the pixel counts an int holds.
    for (double mms : {1e308, -1e308, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const double w = m.PixelWidthD(mms);
        EXPECT_TRUE(std::isfinite(w)) << mms;
        EXPECT_LE(std::fabs(w), TstyleMan::maxPixelWidth) << mms;
        EXPECT_LE(std::abs(m.PixelWidth(mms)), 100000000) << mms;
    }
    EXPECT_EQ(m.PixelWidthD(std::nan("")), 0);

    m.defStyleDef->sizeOnTheGround = true;
    m.currentMp = 0;
    EXPECT_EQ(m.PixelWidthD(10), 10);
    EXPECT_EQ(m.currentMp, 1);
    m.currentMp = 2.5;
    EXPECT_EQ(m.PixelWidthD(10), 4);
    m.currentMp = 1e-300; // a view zoomed past any sense
    EXPECT_EQ(m.PixelWidthD(10), TstyleMan::maxPixelWidth);
}

} // namespace
