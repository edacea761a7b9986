#pragma once
// What the concerns of the drawer unit share: the style unit's process-wide manager made on first
// need and the colour a colour with tint paints; the canvas's own pixels, where the drawers set
// them as the layer would.
#include "r_style.h"
#include "r_style_internal.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace i_style_internal {

using r_style_internal::manager;
using r_style_internal::painted;

// ---- drawing straight into a canvas's pixels ----

// The pixels of a canvas drawn on by the drawers themselves where that gives what the layer draws
// (the strokes, tints and hatches of a map are many, and each of the layer's calls pays for a
// painter of its own): a 24- or 32-bit picture selected into the context, no world transform, the
// plain copy mix. A drawing reaches the picture's pixels within the context's clip.
class TcanvasPixels {
  public:
    // False when the canvas's pixels cannot be drawn on directly (a window's context, another
    // depth, a transform or mix), or nothing of them is visible.
    bool take(TCanvas* canvas);
    // The visible box, right and bottom excluded; the picture's size.
    [[nodiscard]] const TRect& visible() const { return fvisible; }
    [[nodiscard]] int width() const { return fwidth; }
    [[nodiscard]] int height() const { return fheight; }
    // Colours row y's visible pixels of [x1, x2) (halves-open) with the colour (0x00BBGGRR).
    void fill(int y, int x1, int x2, uint32_t colour) {
        if (fclipped) {
            fillClipped(y, x1, x2, colour);
            return;
        }
        // Without a clip, the visible box is the picture: the stretch is written here.
        if (y < fvisible.Top || y >= fvisible.Bottom) return;
        x1 = x1 < fvisible.Left ? fvisible.Left : x1;
        x2 = x2 > fvisible.Right ? fvisible.Right : x2;
        if (x1 < x2) run(fbits + y * fstride, x1, x2, colour);
    }
    void set(int x, int y, uint32_t colour) { fill(y, x, x + 1, colour); }
    // Asks for the pixel's memory ahead of its writing (a line's rows lie a picture's row apart).
    void prefetch(int y, int x) const {
        if (y >= 0 && y < fheight && x >= 0 && x < fwidth)
            __builtin_prefetch(fbits + y * fstride + x * fbpp, 1);
    }
    // The box's visible pixels moved towards the colour as the layer's constant-alpha blend of one
    // colour moves them (alpha 0 to 255).
    void blend(const TRect& box, uint32_t colour, int alpha);

  private:
    // Calls f(from, to) for the visible stretches of row y within [x1, x2).
    template <class F> void stretches(int y, int x1, int x2, F&& f);
    void fillClipped(int y, int x1, int x2, uint32_t colour);
    // The pixels [x1, x2) of the row: blue, green and red (and an opaque fourth byte). Written
    // eight bytes at a time from the pixel repeated, the last store overlapping the one before: a
    // line's rows each take a cache line of their own, and the fewer stores a row makes, the more
    // of those lines are in flight at once (a byte a store held the 2-pixel lines of a map to
    // about half their pace on this alone).
    void run(uint8_t* row, int x1, int x2, uint32_t colour) const {
        if (colour != fpatternColour) pattern(colour);
        uint8_t* p = row + fbpp * x1;
        const int n = fbpp * (x2 - x1);
        // Where in the pixel a store at byte k of the run begins: k mod 3 (or 4).
        if (n >= 8) {
            const int step = 8 % fbpp;
            int at = 0, phase = 0;
            for (; at + 8 <= n; at += 8) {
                std::memcpy(p + at, fpattern + phase, 8);
                phase += step;
                if (phase >= fbpp) phase -= fbpp;
            }
            if (at < n) std::memcpy(p + n - 8, fpattern + (fbpp - 8 % fbpp) % fbpp, 8);
        } else if (n >= 4) {
            std::memcpy(p, fpattern, 4);
            std::memcpy(p + n - 4, fpattern + (fbpp - 4 % fbpp) % fbpp, 4);
        } else if (n == 3) {
            std::memcpy(p, fpattern, 2);
            p[2] = fpattern[2];
        }
    }
    // The colour's pixel repeated from fpattern on, for run().
    void pattern(uint32_t colour) const {
        const auto b = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                   r = static_cast<uint8_t>(colour);
        const uint8_t pixel[4] = {b, g, r, 0xFF};
        for (int i = 0; i < static_cast<int>(sizeof fpattern); ++i) fpattern[i] = pixel[i % fbpp];
        fpatternColour = colour;
    }

    uint8_t* fbits = nullptr;
    intptr_t fstride = 0;
    int fbpp = 3; // bytes a pixel
    int fwidth = 0, fheight = 0;
    TRect fvisible{};
    // The last colour run() wrote, its pixel repeated (bytes enough for a store of eight from
    // any place in a pixel).
    mutable uint32_t fpatternColour = 0;
    mutable uint8_t fpattern[12] = {};
    // The clip's rows: bands of rows, each with its stretches [x1, x2) in fx.
    struct Tband {
        int top, bottom;
        uint32_t first, count;
    };
    bool fclipped = false;
    std::vector<Tband> fbands;
    std::vector<int> fx;
    size_t flastBand = 0; // the band stretches() found last
};

// Whether the drawers draw on canvases' pixels themselves (on unless turned off; the tests compare
// both ways).
void SetDirectPixels(bool on);

bool directPixelsOn();

// The picture's size, where the canvas draws on a picture.
bool pictureSize(TCanvas* canvas, int& width, int& height);

// ---- the layer's engine's lines and fills, worked out here (i_style_raster.cpp) ----

// The pixels of the polygon (its rings' point counts in polys, none for one ring) within the box
// (its last column and row included) and the picture (width x height), as the layer fills it
// odd-even, as a region the caller owns (null for none). False where the engine would cut the
// polygon to the picture first (a point some eight million pixels off): the region maker's then.
bool polygonRegion(const Tpoints& a, const TiList& polys, const TRect& box, int width, int height,
                   HRGN& region);

// A one-pixel line from (x1, y1) towards (x2, y2), its last pixel left out, with the pixels the
// layer's one-pixel pen sets.
void cosmeticLine(TcanvasPixels& px, int x1, int y1, int x2, int y2, uint32_t colour);

// A polyline of the layer's one-pixel pen: its steps as cosmeticLine's, with the engine's control
// of the pixels where they meet (none drawn twice, none missing at a turn).
void cosmeticPolyline(TcanvasPixels& px, const TPoint* a, size_t n, uint32_t colour);

// A line of width pixels (2 or more) through the points with round joins and flat or round ends,
// as the layer's Polyline draws it with a geometric pen (asPath: as the layer strokes it alone in
// a path, where a line of two points with flat ends is its line rasterizer's, and a figure that
// ends at its start is closed). False, and nothing drawn, where the layer must draw it: all points
// one (the layer's dot), a point some eight million pixels off, a line alone in a path that
// reaches past the clip box.
bool wideLine(TcanvasPixels& px, const TPoint* a, size_t n, int width, bool roundEnds, uint32_t colour,
              bool asPath = false);
inline bool wideLine(TcanvasPixels& px, const Tpoints& a, int width, bool roundEnds, uint32_t colour,
                     bool asPath = false) {
    return wideLine(px, a.data(), a.size(), width, roundEnds, colour, asPath);
}

// The layer's dot of a wide pen's line of no length: nothing for flat ends, else the pixels round
// the point.
void dotOfNoLength(TcanvasPixels& px, const TPoint& at, int width, bool roundEnds, uint32_t colour);

} // namespace i_style_internal
