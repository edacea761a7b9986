// The done flash: its badge and its frames.
#include "controlstest.h"
#include "r_pickers.h"

using namespace r_pickers;

namespace {
using DoneFlashTest = FormTest;
} // namespace

TEST_F(DoneFlashTest, TheBadgeAndItsOutline) {
    const struct {
        bool success;
        int colour;
        bool outlined;
    } cases[] = {{true, 0x00B400, false}, {true, 0xC08000, true}, {false, 0x0000C0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        TdoneFlash f(c.success, c.colour);
        f.makeBadge();
        EXPECT_EQ(f.outlined, c.outlined);
        EXPECT_EQ(f.wordSize, os->fontsize(15.0)) << "an untranslated word at size 15";
        ASSERT_NE(f.badge, nullptr);
        TCanvas* b = f.badge->Canvas();
        EXPECT_EQ(b->Pixels(70, 10), c.colour) << "the disc";
        EXPECT_EQ(b->Pixels(1, 1), f.background->Canvas()->Pixels(1, 1)) << "the corners show what lies below";
        // White word and symbol on the disc.
        int white = 0;
        for (int y = 17; y < 130; ++y)
            for (int x = 20; x < 120; ++x) white += b->Pixels(x, y) == clWhite;
        EXPECT_GT(white, 200);
    }
    const TRect wa = os->workarea();
    TdoneFlash f(true, 0x00B400);
    EXPECT_EQ(f.at, Rect((wa.Left + wa.Right) / 2, (wa.Top + wa.Bottom) / 2, (wa.Left + wa.Right) / 2 + 140,
                         (wa.Top + wa.Bottom) / 2 + 140));
}

// Offscreen the screen cannot be read; under Xvfb (the picture test) it can.
TEST_F(DoneFlashTest, TwentyFramesFadeTheBadgeOut) {
    TdoneFlash f(true, 0x00B400);
    std::vector<TColor> disc;
    f.onFrame = [&](int) { disc.push_back(f.frame->Canvas()->Pixels(70, 10)); };
    f.run();
    std::vector<int> expected;
    for (int i = 1; i <= 20; ++i) expected.push_back(100 - 5 * i);
    EXPECT_EQ(f.opacities, expected);
    ASSERT_EQ(disc.size(), 20u);
    if (f.screenRead) {
        EXPECT_EQ(disc.back(), f.background->Canvas()->Pixels(70, 10)) << "the last frame is the background";
        EXPECT_NE(disc.front(), disc.back());
    } else {
        // Without the screen's pixels the window fades, each frame the whole badge.
        EXPECT_EQ(disc.front(), 0x00B400);
        EXPECT_EQ(disc.back(), 0x00B400);
    }
}
