#pragma once
// Small pictures for the drawing tests: a filled bitmap and the colour of one of its pixels, read
// from the pixel memory (the canvas's own reads go through its world transform).
#include "graphics.h"

#include <cstdint>
#include <memory>

inline std::unique_ptr<TBitmap> picture(int w, int h, int colour, TPixelFormat f = pf24bit) {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(f);
    bm->SetSize(w, h);
    bm->Canvas()->Brush.Color = colour;
    bm->Canvas()->FillRect(TRect{0, 0, w, h});
    return bm;
}

// The colour value of a pixel of a 24-bit bitmap.
inline int px(TBitmap* bm, int x, int y) {
    const auto* p = static_cast<const uint8_t*>(bm->ScanLine(y)) + 3 * x;
    return p[2] | (p[1] << 8) | (p[0] << 16);
}
