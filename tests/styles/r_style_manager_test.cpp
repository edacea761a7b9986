// The style manager: what a new one holds, the process-wide instance and its release, and the
// progress of long style operations.
#include "r_RgnMake.h"
#include "styletest.h"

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
