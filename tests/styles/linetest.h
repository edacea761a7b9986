#pragma once
// Shared by the line drawer tests: a white 24-bit picture at the manager's 4 pixels a millimetre,
// line styles made from property lines, and ways to read pixels back.
#include "settest.h"

#include "i_style.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

inline constexpr TColor white = 0xFFFFFF;
inline constexpr TColor black = 0x000000;
inline constexpr TColor red = 0x0000FF;
inline constexpr TColor blue = 0xFF0000;
inline constexpr TColor green = 0x00FF00;

// A white picture to draw on.
struct Picture {
    explicit Picture(int w = 200, int h = 100, TColor paper = white) {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(w, h);
        bm.Canvas()->Brush.Color = paper;
        bm.Canvas()->FillRect(TRect{0, 0, w, h});
    }
    [[nodiscard]] TCanvas* canvas() { return bm.Canvas(); }
    [[nodiscard]] TColor at(int x, int y) { return bm.Canvas()->Pixels(x, y); }
    // The pixels of a row or column as letters: '.' for paper, the letter of a named colour, '?'
    // for any other.
    [[nodiscard]] std::string row(int y, int x1, int x2, TColor paper = white) {
        std::string s;
        for (int x = x1; x <= x2; ++x) s += letter(at(x, y), paper);
        return s;
    }
    [[nodiscard]] std::string column(int x, int y1, int y2, TColor paper = white) {
        std::string s;
        for (int y = y1; y <= y2; ++y) s += letter(at(x, y), paper);
        return s;
    }
    [[nodiscard]] static char letter(TColor c, TColor paper) {
        if (c == paper) return '.';
        switch (c) {
        case black:
            return 'k';
        case red:
            return 'r';
        case blue:
            return 'b';
        case green:
            return 'g';
        case white:
            return 'w';
        default:
            return '?';
        }
    }
    // Pixels that are not paper, in the rectangle [x1, x2] x [y1, y2] (the whole picture by default).
    [[nodiscard]] int inked(TColor paper = white) {
        return inked(0, 0, bm.Width() - 1, bm.Height() - 1, paper);
    }
    [[nodiscard]] int inked(int x1, int y1, int x2, int y2, TColor paper = white) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += at(x, y) != paper;
        return n;
    }
    // Pixels of exactly that colour.
    [[nodiscard]] int count(TColor c) {
        int n = 0;
        for (int y = 0; y < bm.Height(); ++y)
            for (int x = 0; x < bm.Width(); ++x) n += at(x, y) == c;
        return n;
    }
    // The box of the pixels that are not paper; empty when none.
    [[nodiscard]] TRect inkBox(TColor paper = white) {
        TRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < bm.Height(); ++y)
            for (int x = 0; x < bm.Width(); ++x)
                if (at(x, y) != paper) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r.Left == INT_MAX ? TRect{} : r;
    }
    [[nodiscard]] bool same(Picture& other) {
        for (int y = 0; y < bm.Height(); ++y)
            if (std::memcmp(bm.ScanLine(y), other.bm.ScanLine(y), static_cast<size_t>(bm.Width()) * 3) != 0)
                return false;
        return true;
    }
    TBitmap bm;
};

// Words on a picture a person looks at, from their top-left corner, over what is there.
inline void pictureText(TCanvas* c, int x, int y, const std::string& text, int height, TFontStyles style,
                        TColor colour) {
    c->Font.Name = "Arial";
    c->Font.setHeight(-height);
    c->Font.Style = style;
    c->Font.Color = colour;
    c->Brush.Style = bsClear;
    c->TextOut(x, y, text);
    c->Brush.Style = bsSolid;
}

// A definition of a line style from key=value property lines (keys under "line.").
inline void lineStyle(Tstyledef& sd, std::initializer_list<std::pair<const char*, const char*>> props) {
    sd.clear();
    sd.obType = 2;
    for (const auto& [key, value] : props) sd.setProperty(std::string("line.") + key, value);
}
