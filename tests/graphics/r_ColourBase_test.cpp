// Colour arithmetic of the raw bitmaps: fading with halves to even, clamping, pixel records.
#include "r_ColourBase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

TEST(ColourBase, FadeByte) {
    struct Case {
        const char* name;
        int a, b;
        double percent;
        int expect;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves go to the even neighbour: 50% of 255 is 127.5 and gives 128, while 50% of 253 is
    // 126.5 and gives 126. The percentage is capped at 100, the result is held within 0 to 255,
    // and NaN must give 0.
    const Case cases[] = {
        {"half of 255 rounds to even 128", 0, 255, 50, 128},
        {"half of 253 rounds to even 126", 0, 253, 50, 126},
        {"downwards", 200, 100, 25, 175},
        {"zero keeps a", 77, 0, 0, 77},
        {"hundred gives b", 77, 3, 100, 3},
        {"above hundred taken as hundred", 0, 255, 150, 255},
        {"above 255 clamped", 250, 400, 100, 255},
        {"below 0 clamped", 0, 255, -10, 0},
        {"not a number", 10, 20, nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fadeByte(c.a, c.b, c.percent), c.expect);
    }
}

TEST(ColourBase, FadeColourClampsPercent) {
    uint8_t r = 0, g = 0, b = 0;
    // The percentage itself is clamped here, not just the result: -20% of the way from 10 to 110
    // would be -10, which clamped as a byte gives 0 instead of the expected 10.
    FadeColour(10, 20, 30, 110, 220, 130, -20, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{10, 20, 30}));
    FadeColour(10, 20, 30, 110, 220, 130, 150, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{110, 220, 130}));

    Tbgr out;
    FadeColour(bgr(0, 0, 0), bgr(255, 253, 1), 50, out);
    EXPECT_EQ(out, bgr(128, 126, 0)); // 0.5 rounds to the even 0
    Tbgr c = bgr(200, 101, 3);
    darken(c, 50);
    EXPECT_EQ(c, bgr(100, 50, 2)); // 50.5 -> 50, 1.5 -> 2
}

TEST(ColourBase, PixelRecordAndColourValue) {
    const Tbgr c = bgr(0x00112233);
    EXPECT_EQ(c.blue, 0x11);
    EXPECT_EQ(c.green, 0x22);
    EXPECT_EQ(c.red, 0x33);
    EXPECT_EQ(colouri(c), 0x00112233);
    // Blue is the high byte and red the low one, so swapped channels would change the sum.
    EXPECT_EQ(colouri(bgr(1, 2, 3)), 3 + 2 * 256 + 1 * 65536);
    // The record is the memory form of a pixel: blue, green, red.
    const uint8_t bytes[3] = {7, 8, 9};
    // Copying raw bytes proves the field order, which bgr() alone could not show.
    Tbgr m;
    std::memcpy(&m, bytes, 3);
    EXPECT_EQ(m, bgr(7, 8, 9));
}

} // namespace
