// Smoothed scaled drawing: the mask's pixel rules (opacity, intensity, white made transparent,
// grey and two-tone, inside and outside a mask bitmap), the copy, halftone and bilinear paths,
// targets partly outside their bitmap, and fading a box.
#include "r_bmSmooth.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Px = std::array<int, 3>; // r, g, b

std::unique_ptr<TBitmap> bitmap24(int w, int h, Px fill) {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bm->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<uint8_t>(fill[2]);
            row[x * 3 + 1] = static_cast<uint8_t>(fill[1]);
            row[x * 3 + 2] = static_cast<uint8_t>(fill[0]);
        }
    }
    return bm;
}

void setPx(TBitmap* bm, int x, int y, Px c) {
    auto* p = static_cast<uint8_t*>(bm->ScanLine(y)) + x * 3;
    p[0] = static_cast<uint8_t>(c[2]);
    p[1] = static_cast<uint8_t>(c[1]);
    p[2] = static_cast<uint8_t>(c[0]);
}

Px px(TBitmap* bm, int x, int y) {
    const auto* p = static_cast<const uint8_t*>(bm->ScanLine(y)) + x * 3;
    return {p[2], p[1], p[0]};
}

// One source pixel over one background pixel through the mask settings.
Px processed(const maskRec& m, Px source, Px background) {
    TmaskBase mask;
    mask.m = m;
    mask.start();
    uint8_t r = static_cast<uint8_t>(source[0]), g = static_cast<uint8_t>(source[1]),
            b = static_cast<uint8_t>(source[2]);
    mask.ProcessPixel(0, 0, static_cast<uint8_t>(background[0]), static_cast<uint8_t>(background[1]),
                      static_cast<uint8_t>(background[2]), r, g, b);
    return {r, g, b};
}

} // namespace

TEST(SmoothMask, PixelRules) {
    TmaskBase fresh;
    EXPECT_FALSE(fresh.maskUsed());
    fresh.m.outerOpacity = 10; // outer settings alone do not use the mask
    EXPECT_FALSE(fresh.maskUsed());

    maskRec half;
    half.opacity = 50;
    maskRec white;
    white.intensity = 0;
    maskRec transparent;
    transparent.whiteIsTransparent = true;
    maskRec blue;
    blue.monoColour = 0xFF0000;
    maskRec grey;
    grey.grey = true;
    const struct {
        const char* name;
        maskRec m;
        Px source, background, result;
    } cases[] = {
        {"opacity 50, 127.5 rounds to 128", half, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}},
        {"intensity 0", white, {10, 20, 30}, {0, 0, 0}, {255, 255, 255}},
        {"intensity 100", maskRec{}, {10, 20, 30}, {0, 0, 0}, {10, 20, 30}},
        {"white at the limit lets the background through",
         transparent,
         {251, 250, 255},
         {1, 2, 3},
         {1, 2, 3}},
        {"under the limit is drawn", transparent, {249, 255, 255}, {1, 2, 3}, {249, 255, 255}},
        {"two-tone: black to the colour", blue, {0, 0, 0}, {9, 9, 9}, {0, 0, 255}},
        {"two-tone: white stays", blue, {255, 255, 255}, {9, 9, 9}, {255, 255, 255}},
        {"grey", grey, {30, 60, 90}, {9, 9, 9}, {60, 60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(processed(c.m, c.source, c.background), c.result);
    }
}

// Over the mask bitmap's white bits the inner settings count, over its black bits and beyond it
// the outer ones.
TEST(SmoothMask, InsideAndOutsideTheMaskBitmap) {
    TBitmap mono;
    mono.setPixelFormat(pf1bit);
    mono.SetSize(2, 1);
    auto* bits = static_cast<uint8_t*>(mono.ScanLine(0));
    bits[0] = 0x80; // column 0 white, column 1 black
    TmaskBase mask;
    mask.setMono(&mono);
    mask.m.intensity = 0;
    mask.m.outerOpacity = 0;
    mask.start();
    for (const auto& [col, inside] : {std::pair{0, true}, {1, false}, {2, false}, {-1, false}}) {
        SCOPED_TRACE(col);
        uint8_t r = 0, g = 0, b = 0;
        mask.ProcessPixel(col, 0, 7, 7, 7, r, g, b);
        EXPECT_EQ(r, inside ? 255 : 7);
    }
}

TEST(SmoothDraw, CopyHalftoneAndBilinear) {
    TbmSmooth smooth;
    // Unscaled and unmasked: the picture as it is.
    auto src = bitmap24(3, 2, {10, 20, 30});
    setPx(src.get(), 2, 1, {200, 100, 50});
    auto target = bitmap24(5, 4, {255, 255, 255});
    smooth.Draw(target.get(), TRect{1, 1, 4, 3}, src.get(), 3, 2);
    EXPECT_EQ(px(target.get(), 1, 1), (Px{10, 20, 30}));
    EXPECT_EQ(px(target.get(), 3, 2), (Px{200, 100, 50}));
    EXPECT_EQ(px(target.get(), 0, 0), (Px{255, 255, 255}));

    // x 3 goes through the bilinear resampling (no half-pixel offset; outside the source is left out).
    const uint8_t raw[8] = {0, 0, 0, 255, 255, 255, 0, 0};
    auto wide = bitmap24(6, 1, {9, 9, 9});
    smooth.Draw(wide.get(), TRect{0, 0, 6, 1}, raw, 8, 2, 1);
    const int expected[6] = {0, 85, 170, 255, 255, 255};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(px(wide.get(), x, 0)[0], expected[x]) << x;

    // A half goes through the halftone stretch, which averages.
    auto four = bitmap24(4, 1, {0, 0, 0});
    setPx(four.get(), 1, 0, {100, 100, 100});
    setPx(four.get(), 2, 0, {200, 200, 200});
    setPx(four.get(), 3, 0, {255, 255, 255});
    auto half = bitmap24(2, 1, {9, 9, 9});
    smooth.Draw(half.get(), TRect{0, 0, 2, 1}, four.get(), 4, 1);
    EXPECT_NEAR(px(half.get(), 0, 0)[0], 50, 1);
    EXPECT_NEAR(px(half.get(), 1, 0)[0], 228, 1);
}

// A masked draw whose target rectangle runs off the target bitmap writes only the pixels inside it.
TEST(SmoothDraw, MaskedTargetPartlyOutside) {
    TbmSmooth smooth;
    smooth.mask()->m.opacity = 50;
    auto black = bitmap24(4, 2, {0, 0, 0});
    auto target = bitmap24(3, 1, {255, 255, 255});
    smooth.Draw(target.get(), TRect{2, 0, 6, 2}, black.get(), 4, 2);
    EXPECT_EQ(px(target.get(), 1, 0), (Px{255, 255, 255}));
    EXPECT_EQ(px(target.get(), 2, 0), (Px{128, 128, 128}));
    // A raw source stretched under the mask.
    std::vector<uint8_t> raw(16 * 2, 0);
    auto t2 = bitmap24(2, 1, {255, 255, 255});
    smooth.Draw(t2.get(), TRect{-1, 0, 3, 1}, raw.data(), 16, 5, 2);
    EXPECT_EQ(px(t2.get(), 0, 0), (Px{128, 128, 128}));
    smooth.Draw(t2.get(), TRect{0, 0, 2, 1}, raw.data(), 16, 0, 2); // width 0 draws nothing
    EXPECT_EQ(px(t2.get(), 1, 0), (Px{128, 128, 128}));
}

TEST(SmoothDraw, OverlayAndFadeRect) {
    TbmSmooth smooth;
    auto base = bitmap24(3, 3, {255, 255, 255});
    auto top = bitmap24(2, 2, {0, 0, 0});
    smooth.mask()->m.opacity = 50;
    smooth.Draw(base.get(), top.get(), 2, 2); // only one pixel lands on the base
    EXPECT_EQ(px(base.get(), 2, 2), (Px{128, 128, 128}));
    EXPECT_EQ(px(base.get(), 1, 1), (Px{255, 255, 255}));

    auto f = bitmap24(3, 3, {0, 0, 0});
    smooth.FadeRect(f.get(), TRect{0, 0, 1, 1}, 0x0000FF, 50);
    int changed = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) changed += px(f.get(), x, y) != Px{0, 0, 0};
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(px(f.get(), 1, 1), (Px{128, 0, 0}));
}

// A picture enlarged far beyond the canvas (a map window zoomed into it) is resampled only where it
// lands: the work bitmap stays the canvas's size, and the pixels that land are those of the same
// draw onto a canvas that holds the whole target, plain and under a mask.
TEST(SmoothDraw, ZoomedPastTheCanvasResamplesWhatLands) {
    std::vector<uint8_t> raw(12 * 3);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 23);
    const TRect target{-700, -500, 500, 700}; // 4 x 3 pixels enlarged 300 and 400 times
    for (const bool masked : {false, true}) {
        TbmSmooth small, whole;
        small.mask()->m.opacity = whole.mask()->m.opacity = masked ? 70 : 100;
        auto canvas = bitmap24(40, 30, {200, 210, 220});
        auto all = bitmap24(1200, 1200, {200, 210, 220});
        small.Draw(canvas.get(), target, raw.data(), 12, 4, 3);
        whole.Draw(all.get(), TRect{0, 0, 1200, 1200}, raw.data(), 12, 4, 3);
        EXPECT_LE(small.temp2->Width(), 40) << masked;
        EXPECT_LE(small.temp2->Height(), 30) << masked;
        int differ = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) differ += px(canvas.get(), x, y) != px(all.get(), x + 700, y + 500);
        EXPECT_EQ(differ, 0) << masked;
    }
}
