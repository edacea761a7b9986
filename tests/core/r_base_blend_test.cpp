// The blender: constant-opacity blends, rectangle, masked and polygon tints, one-bit masks, and
// blits cut into strips.
#include "coretest.h"
#include "graphicsdata.h"
#include "pictures.h"
#include "r_blitSoft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// GoogleTest builds a new fixture for each test, so a setting changed on the blender, such as
// maxsize, does not reach the next one.
class BlendTest : public OsTest {
  protected:
    Tblend b;
};

TEST_F(BlendTest, PercentIsClampedAndRounded) {
    struct Case {
        const char* name;
        double percent;
        int grey;
    };
    // White under black: what is left of the white is 255 - alpha.
    const Case cases[] = {{"above 100 draws at 100", 150, 0},
                          {"negative draws at its size: 76.5 rounds to even 76", -30, 255 - 76},
                          {"zero leaves the target", 0, 255},
                          {"not a number leaves the target", std::nan(""), 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = picture(10, 10, 0xFFFFFF), source = picture(10, 10, 0);
        // The call reports success even when there is nothing to draw, at zero and at not a
        // number.
        EXPECT_TRUE(b.PercentBlend(target->Canvas(), source->Canvas(), 10, 10, c.percent));
        // The multiplication repeats the grey in all three channels: 255 - 76 = 179 = 0xB3 becomes
        // 0xB3B3B3.
        EXPECT_EQ(px(target.get(), 5, 5), c.grey * 0x010101);
    }
}

TEST_F(BlendTest, StripsCoverTheWholeBlit) {
    auto target = picture(30, 10, 0xFFFFFF), source = picture(15, 10, 0);
    source->Canvas()->Brush.Color = 0x0000FF;
    // Red from source column 10 on. The source is stretched from 15 to 30 columns, so the border
    // lands at target column 20, between the pixels 19 and 21 checked below.
    source->Canvas()->FillRect(TRect{10, 0, 15, 10});
    // 30 is not a multiple of four, so the last columns do not fill a whole strip; column 29
    // checks that they are drawn too.
    b.maxsize = 40; // four columns a strip for a height of 10
    EXPECT_TRUE(b.PercentBlend(target->dc(), 0, 0, 30, 10, source->dc(), 0, 0, 15, 10, 100));
    EXPECT_EQ(px(target.get(), 0, 5), 0);
    EXPECT_EQ(px(target.get(), 19, 5), 0);
    EXPECT_EQ(px(target.get(), 21, 5), 0x0000FF);
    EXPECT_EQ(px(target.get(), 29, 5), 0x0000FF);
    // The two empty sizes answer differently: no width counts as done, no height as failed.
    EXPECT_TRUE(b.PercentBlend(target->dc(), 0, 0, 0, 10, source->dc(), 0, 0, 15, 10, 100)) << "width 0";
    EXPECT_FALSE(b.PercentBlend(target->dc(), 0, 0, 10, 0, source->dc(), 0, 0, 15, 10, 100)) << "height 0";
    auto copy = picture(30, 10, 0xFFFFFF);
    // maxsize is still 40, so this plain copy of 300 pixels exceeds it as well.
    EXPECT_TRUE(b.BitBlt(copy->Canvas(), 0, 0, 30, 10, target->Canvas(), 0, 0, SRCCOPY));
    EXPECT_EQ(px(copy.get(), 29, 5), 0x0000FF);
}

TEST_F(BlendTest, DrawnOverlayAndWrappers) {
    auto t = picture(10, 10, 0xFFFFFF);
    // The overlay is drawn by the callback, which gets the overlay's canvas as its sender. Only
    // the left half is painted; the right half of the target stays white.
    EXPECT_TRUE(b.PercentBlend(t->Canvas(), 10, 10, 100, [](TObject* sender) {
        auto* c = static_cast<TCanvas*>(sender);
        c->Brush.Color = 0xFF0000;
        c->FillRect(TRect{0, 0, 5, 10});
    }));
    EXPECT_EQ(px(t.get(), 2, 2), 0xFF0000);
    EXPECT_EQ(px(t.get(), 7, 2), 0xFFFFFF);
    auto big = picture(20, 20, 0x00FF00);
    // Doubled in size, the border between blue and white moves from column 5 to column 10, with
    // pixels 3 and 17 on either side of it.
    EXPECT_TRUE(b.StretchBlt(big->Canvas(), 0, 0, 20, 20, t->Canvas(), 0, 0, 10, 10, SRCCOPY));
    EXPECT_EQ(px(big.get(), 3, 3), 0xFF0000);
    EXPECT_EQ(px(big.get(), 17, 3), 0xFFFFFF);
    auto copy = picture(10, 10, 0);
    // The rectangle is the destination and (0, 0) the source's origin: target column 6 takes
    // source column 1, which is blue. Column 2 lies outside the rectangle and stays black.
    b.CopyRect(copy->Canvas(), t->Canvas(), TRect{5, 0, 10, 10}, 0, 0);
    EXPECT_EQ(px(copy.get(), 6, 2), 0xFF0000);
    EXPECT_EQ(px(copy.get(), 2, 2), 0);
}

TEST_F(BlendTest, RectangleTints) {
    auto t = picture(20, 20, 0xFFFFFF);
    b.Tint(t->Canvas(), TRect{10, 10, 2, 2}, 0x000000, 100);
    EXPECT_EQ(px(t.get(), 5, 5), 0) << "a reversed box is normalised";
    EXPECT_EQ(px(t.get(), 15, 15), 0xFFFFFF);
    b.Tint(t->Canvas(), TRect{12, 12, 12, 18}, 0x000000, 100);
    EXPECT_EQ(px(t.get(), 12, 14), 0xFFFFFF) << "an empty box draws nothing";

    auto g = picture(4, 4, 0x0000FF); // red: grey 85
    // The colour -1 turns the box grey, and the last number then sets lightness, not opacity: at 0
    // red still becomes its grey, (255 + 0 + 0) / 3 = 85 = 0x55, and at 100 it becomes white. Each
    // half gets one of the two.
    b.Tint(g->Canvas(), TRect{0, 0, 2, 4}, -1, 0);
    b.Tint(g->Canvas(), TRect{2, 0, 4, 4}, -1, 100);
    EXPECT_EQ(px(g.get(), 0, 0), 0x555555);
    EXPECT_EQ(px(g.get(), 3, 0), 0xFFFFFF);
}

TEST_F(BlendTest, MaskedTintAndBlend) {
    auto t = picture(10, 10, 0xFFFFFF);
    auto mask = picture(10, 10, 0xFFFFFF, pf1bit);
    // Left half black, right half white; the calls below all use this one mask.
    mask->Canvas()->Brush.Color = 0;
    mask->Canvas()->FillRect(TRect{0, 0, 5, 10});
    b.Tint(t->Canvas(), TRect{0, 0, 10, 10}, 0x0000FF, 100, mask.get(), false);
    EXPECT_EQ(px(t.get(), 2, 2), 0x0000FF) << "tinted where the mask is black";
    EXPECT_EQ(px(t.get(), 7, 2), 0xFFFFFF);
    // Without the flag the sense is the opposite of the call above, so green reaches only the
    // right half and the red on the left survives.
    b.Tint(t->Canvas(), 10, 10, 0x00FF00, 100, mask.get());
    EXPECT_EQ(px(t.get(), 7, 2), 0x00FF00) << "through the mask itself: tinted where it is white";
    EXPECT_EQ(px(t.get(), 2, 2), 0x0000FF);

    auto target = picture(10, 10, 0xFFFFFF), source = picture(10, 10, 0xFF0000);
    // The flag means the reverse of what it means for Tint: false tints where the mask is black,
    // but blends where it is white.
    EXPECT_TRUE(b.PercentBlend(target->Canvas(), source->Canvas(), 10, 10, 100, mask.get(), false));
    EXPECT_EQ(px(target.get(), 7, 2), 0xFF0000) << "shown where the mask is white";
    EXPECT_EQ(px(target.get(), 2, 2), 0xFFFFFF);
    // Only the left half is checked, as the right one is already blue from the call before.
    EXPECT_TRUE(b.PercentBlend(target->Canvas(), source->Canvas(), 10, 10, 100, mask.get(), true));
    EXPECT_EQ(px(target.get(), 2, 2), 0xFF0000);
}

TEST_F(BlendTest, PolygonTints) {
    // A ring is closed by repeating its first point, so this square has five points and its entry
    // in the list of ring lengths is 5.
    const Tpoints square{{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}};
    auto t = picture(20, 20, 0xFFFFFF);
    b.Tint(t->Canvas(), TRect{0, 0, 20, 20}, square, TiList{5}, 0x000000, 100);
    EXPECT_EQ(px(t.get(), 7, 7), 0);
    EXPECT_EQ(px(t.get(), 15, 15), 0xFFFFFF);
    struct Bad {
        const char* name;
        Tpoints a;
        TiList polys;
    };
    // Ring lengths that do not fit the points must draw nothing. {-1, 6} adds up to the five
    // points there are, so a check of the sum alone would accept it; {5, 4} asks for nine. Pixel
    // (7, 7) lies inside the square and on the slanted side of the triangle, where drawing would
    // show.
    const Bad bad[] = {{"three points", {{0, 0}, {9, 0}, {9, 9}}, {3}},
                       {"negative ring", square, {-1, 6}},
                       {"rings past the points", square, {5, 4}},
                       {"no rings", square, {}}};
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        auto u = picture(20, 20, 0xFFFFFF);
        b.Tint(u->Canvas(), TRect{0, 0, 20, 20}, c.a, c.polys, 0, 100);
        EXPECT_EQ(px(u.get(), 7, 7), 0xFFFFFF);
    }
    // An edge band in the edge colour at the outline, the fill colour inside, fully opaque.
    auto e = picture(20, 20, 0xFFFFFF);
    // The band is 4 wide. Column 3 is one pixel inside the left side at 2 and takes the edge
    // colour; (7, 7) is five from every side, beyond the band, and takes the fill; column 15 is
    // past the right side at 12.
    b.Tint(e->Canvas(), TRect{0, 0, 20, 20}, square, TiList{5}, 0xFF0000, 0x0000FF, 4, false, 100);
    EXPECT_EQ(px(e.get(), 7, 7), 0xFF0000);
    EXPECT_EQ(px(e.get(), 3, 7), 0x0000FF);
    EXPECT_EQ(px(e.get(), 15, 7), 0xFFFFFF);
    // No bitmap may be left in the blender once the tint has returned.
    EXPECT_EQ(b.customBM, nullptr);
}

TEST_F(BlendTest, FeatherAndMaskPolygon) {
    const Tpoints square{{2, 2}, {17, 2}, {17, 17}, {2, 17}, {2, 2}};
    auto one = picture(20, 20, 0xFFFFFF), zero = picture(20, 20, 0xFFFFFF);
    // The two calls differ only in the last argument, and the whole row through the middle must
    // come out the same for 1 and 0.
    b.FeatherEdge(one->Canvas(), 20, 20, square, TiList{5}, 0, 2, 100, 1);
    b.FeatherEdge(zero->Canvas(), 20, 20, square, TiList{5}, 0, 2, 100, 0);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(px(one.get(), x, 10), px(zero.get(), x, 10)) << x;
    EXPECT_EQ(px(one.get(), 3, 10), 0);
    EXPECT_EQ(px(one.get(), 10, 10), 0xFFFFFF);
    EXPECT_EQ(px(one.get(), 0, 10), 0xFFFFFF) << "only the inside changes";
    auto m = picture(20, 20, 0xFFFFFF);
    // The callback paints the full picture, but only what lies within the ring reaches the target:
    // (10, 10) turns green, the corner outside the square does not.
    b.MaskPolygon(m->Canvas(), 20, 20, square, TiList{5}, 100, [](TObject* sender) {
        auto* c = static_cast<TCanvas*>(sender);
        c->Brush.Color = 0x00FF00;
        c->FillRect(TRect{0, 0, 20, 20});
    });
    EXPECT_EQ(px(m.get(), 10, 10), 0x00FF00);
    EXPECT_EQ(px(m.get(), 0, 0), 0xFFFFFF);
    // Ring lengths that are negative or run past the points draw nothing.
    auto bad = picture(20, 20, 0xFFFFFF);
    b.MaskPolygon(bad->Canvas(), 20, 20, square, TiList{9}, 100, [](TObject* sender) {
        static_cast<TCanvas*>(sender)->FillRect(TRect{0, 0, 20, 20});
    });
    // A sum of 2 stays below the five points, so the negative length has to be caught by itself.
    // Row 3 runs just inside the top side of the square, where feathering would show.
    b.FeatherEdge(bad->Canvas(), 20, 20, square, TiList{3, -1}, 0, 2, 100, 1);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(px(bad.get(), x, 3), 0xFFFFFF) << x;
}

TEST_F(BlendTest, MasksAndRegions) {
    auto mono = picture(10, 3, 0, pf1bit);
    // A mask without white has no region; the result is null, not an empty region.
    EXPECT_EQ(b.MaskToRgn(mono.get(), false), nullptr);
    mono->Canvas()->Brush.Color = 0xFFFFFF;
    mono->Canvas()->FillRect(TRect{3, 1, 10, 2});
    for (bool overlapping : {false, true}) {
        // The caller owns the region and deletes it below. With overlapping set, the box reaches
        // one pixel further right and down, from (10, 2) to (11, 3), and so past the mask's own
        // width of 10.
        HRGN r = b.MaskToRgn(mono.get(), overlapping);
        ASSERT_NE(r, nullptr);
        TRect box;
        GetRgnBox(r, &box);
        EXPECT_EQ(box, overlapping ? (TRect{3, 1, 11, 3}) : (TRect{3, 1, 10, 2}));
        DeleteObject(r);
    }

    auto bm = picture(10, 10, 0xFFFFFF);
    bm->Canvas()->Brush.Color = 0x0000FF;
    bm->Canvas()->FillRect(TRect{0, 0, 4, 10});
    auto m = std::make_unique<TBitmap>();
    // The target starts as an empty bitmap and takes its size and one-bit format from the call. It
    // serves again as the source of MonoAsColour below.
    b.ColourToMono(bm.get(), m.get(), 0xFFFFFF);
    EXPECT_TRUE(m->Monochrome());
    EXPECT_EQ(m->Width(), 10);
    auto canvas = picture(10, 10, 0x00FF00);
    EXPECT_TRUE(b.WhiteMaskDraw(canvas->Canvas(), TRect{0, 0, 10, 10}, bm.get()));
    EXPECT_EQ(px(canvas.get(), 1, 1), 0x0000FF) << "the picture where it is not white";
    EXPECT_EQ(px(canvas.get(), 7, 1), 0x00FF00) << "white is transparent";
    auto merged = picture(10, 10, 0x00FF00);
    // The flag chooses another way of drawing; at these pixels the outcome must be the same as
    // without it.
    EXPECT_TRUE(b.WhiteMaskDraw(merged->Canvas(), TRect{0, 0, 10, 10}, bm.get(), false));
    EXPECT_EQ(px(merged.get(), 1, 1), 0x0000FF);
    EXPECT_EQ(px(merged.get(), 7, 1), 0x00FF00);

    auto page = picture(10, 10, 0xFFFFFF);
    // The ink goes where the picture was not white, its first four columns; elsewhere the page
    // stays white.
    b.MonoAsColour(page->Canvas(), TRect{0, 0, 10, 10}, 0xFF0000, m.get());
    EXPECT_EQ(px(page.get(), 1, 1), 0xFF0000);
    EXPECT_EQ(px(page.get(), 7, 1), 0xFFFFFF);
    EXPECT_EQ(b.graypalette()[7].rgbGreen, 7);
    EXPECT_EQ(b.tintPalette(255, 0, 0)[0].rgbRed, 255);
    // The tint has no blue, so full blue in the last entry shows that the palette runs from the
    // tint at 0 towards white at 255.
    EXPECT_EQ(b.tintPalette(255, 0, 0)[255].rgbBlue, 255);
}

TEST_F(BlendTest, TextureStaysInsideItsTarget) {
    auto target = picture(6, 6, 0xFFFFFF);
    auto grey = picture(4, 4, 0x808080);
    grey->Canvas()->Brush.Color = 0;
    grey->Canvas()->FillRect(TRect{0, 0, 1, 4});
    // The box of 10 by 10 at (4, 4) would end at 14, but only columns and rows 4 and 5 exist. The
    // texture is not stretched: target (5, 5) takes texture (1, 1), which is grey, and (4, 4)
    // takes the black column 0.
    b.Texture(target.get(), grey.get(), 0, 100, 4, 4, 10, 10);
    EXPECT_EQ(px(target.get(), 4, 4), 0xFFFFFF) << "grey 0 leaves the pixel";
    EXPECT_EQ(px(target.get(), 5, 5), 0x808080) << "127.5 rounds to even";
    // Starts two pixels above and left of the target, so part of the texture falls outside on that
    // side too. This call and the next check no pixels; they only have to run.
    b.Texture(target.get(), grey.get(), 0, 100, -2, -2, 4, 4);
    b.Texture(target->Canvas(), grey.get(), 0x0000FF, 50, 0, 0, 2, 2);
}

TEST_F(BlendTest, ParallelogramBlit) {
    auto src = picture(4, 4, 0x0000FF);
    auto dst = picture(20, 20, 0xFFFFFF);
    // Three corners are given, upper left, upper right and lower left; the fourth follows as (10,
    // 2) + (2, 10) - (2, 2) = (10, 10). The 4 by 4 source is enlarged to 8 by 8, and (12, 12) lies
    // beyond it.
    EXPECT_TRUE(b.PlgBlt(dst->Canvas(), Tpoints{{2, 2}, {10, 2}, {2, 10}}, src->Canvas(), 0, 0, 4, 4, nullptr, 0, 0));
    EXPECT_EQ(px(dst.get(), 5, 5), 0x0000FF);
    EXPECT_EQ(px(dst.get(), 12, 12), 0xFFFFFF);
    EXPECT_FALSE(b.PlgBlt(dst->Canvas(), Tpoints{{2, 2}, {10, 2}}, src->Canvas(), 0, 0, 4, 4, nullptr, 0, 0));
    EXPECT_EQ(rop3Byte(0xCC, 0x00, 0x5A, 0xFF), 0x5A);
    // Operation 0x44 is source and not destination: 0xF0 and the inverse of 0x3C, 0xC3, give 0xC0.
    // The 0xCC above passes the source through.
    EXPECT_EQ(rop3Byte(0x44, 0x00, 0xF0, 0x3C), 0xC0);
}

} // namespace

// ---- against cairo ----

// One picture blended over another at a constant opacity gives cairo's paint with that alpha, up to
// the rounding of one step; a polygon tinted at full opacity covers what cairo's even-odd fill and
// one-pixel outline cover, the edges left to each rasteriser's own rule.
TEST_F(BlendTest, BlendsAndTintsAreThoseOfCairo) {
    KX_NEEDS_GRAPHICS_DATA("cairo/cases.tsv");
    const std::string dir = graphicsDataDir() + "cairo/";
    const auto blends = cairoCases("blend");
    // The number of cases is fixed, so a missing row fails here and does not merely shorten the
    // loop.
    ASSERT_EQ(blends.size(), 5u);
    for (const auto& c : blends) {
        SCOPED_TRACE(c[1]);
        const int w = StrToInt(c[2]), h = StrToInt(c[3]);
        auto under = bitmapOfRgb(graphicsBytes(dir + c[5]), w, h);
        auto over = bitmapOfRgb(graphicsBytes(dir + c[6]), w, h);
        // Blends in place: under holds the result afterwards and is compared with the expected
        // picture named in c[1].
        ASSERT_TRUE(b.PercentBlend(under->Canvas(), over.get(), 0, 0, StrToInt(c[4])));
        std::string where;
        EXPECT_EQ(differingPixels(bitmapRgb(*under), graphicsBytes(dir + c[1]), "", w, h, 1, where), 0)
            << "first at " << where;
    }
    // The tint's mask is the rings filled and outlined with a one-pixel pen, as the translucent
    // polygon draws them: what cairo covers with that outline is tinted, what it leaves wholly
    // outside untouched.
    const auto fills = cairoCases("fill");
    ASSERT_EQ(fills.size(), 3u);
    for (const auto& c : fills) {
        SCOPED_TRACE(c[1]);
        ASSERT_EQ(c.size(), 9u);
        const int w = StrToInt(c[3]), h = StrToInt(c[4]), colour = StrToInt(c[5]);
        Tpoints a;
        TiList polys;
        // Fills both lists from the row's text: the points of all rings in one run, and the length
        // of each ring.
        cairoRings(c[7], a, polys);
        auto target = picture(w, h, 0xFFFFFF);
        b.Tint(target->Canvas(), TRect{0, 0, w, h}, a, polys, colour, 100);
        const std::string got = bitmapRgb(*target), outline = graphicsBytes(dir + c[8]);
        // One coverage byte per pixel; the size is checked first because the loop below indexes by
        // y * w + x.
        ASSERT_EQ(outline.size(), static_cast<size_t>(w) * h);
        // The colour keeps red in its lowest byte, so 0x0000FF becomes {255, 0, 0}.
        const RgbPixel ink{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                           static_cast<uint8_t>((colour >> 16) & 0xFF)};
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto cover = static_cast<uint8_t>(outline[static_cast<size_t>(y) * w + x]);
                // Partly covered pixels, 1 to 254, are passed over: at the edges the two
                // rasterisers may differ.
                if (cover != 0 && cover != 255) continue;
                const RgbPixel want = cover == 255 ? ink : RgbPixel{255, 255, 255};
                if (channelDiff(rgbAt(got, w, x, y), want) > 0) {
                    // Only the first wrong pixel is reported by its place; the others are counted
                    // for the check after the loop.
                    if (wrong == 0) ADD_FAILURE() << "first at " << x << "," << y;
                    ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}
