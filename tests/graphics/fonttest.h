#pragma once
// The font manager for the graphics tests, and 24-bit pictures to draw text into and read back.
#include "r_Font.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class FontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fontman) fontman = new TfontMan();
        fontman->charAtt.clear();
        fontman->opaque = false;
        fontman->antiAlias = true;
    }
};

// A white 24-bit picture with a canvas; its font is Arial, black, character height -px.
struct TextPicture {
    TextPicture(int w, int h, int px = -40) {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(w, h);
        cv()->Brush.Color = clWhite;
        cv()->FillRect(Rect(0, 0, w, h));
        cv()->Brush.Style = bsClear;
        cv()->Font.Name = "Arial";
        cv()->Font.Color = clBlack;
        cv()->Font.setHeight(px);
    }
    TCanvas* cv() { return bm.Canvas(); }
    TColor at(int x, int y) { return cv()->Pixels(x, y); }
    // Whether a pixel is darker than mid grey (ink of black text on white).
    bool ink(int x, int y) {
        const TColor c = at(x, y);
        return c != clNone && (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128;
    }
    // The inked rows and columns: first and last, -1 when none.
    TRect inkBox() {
        TRect r = Rect(-1, -1, -1, -1);
        for (int y = 0; y < bm.Height(); ++y)
            for (int x = 0; x < bm.Width(); ++x)
                if (ink(x, y)) {
                    if (r.Left < 0 || x < r.Left) r.Left = x;
                    if (r.Right < x) r.Right = x;
                    if (r.Top < 0) r.Top = y;
                    r.Bottom = y;
                }
        return r;
    }
    // Pixels of a colour in a row between x0 and x1.
    int countInRow(int y, TColor c, int x0 = 0, int x1 = -1) {
        if (x1 < 0) x1 = bm.Width();
        int n = 0;
        for (int x = x0; x < x1; ++x) n += at(x, y) == c;
        return n;
    }
    TBitmap bm;
};
