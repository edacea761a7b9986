#pragma once
// The screen pictures that the tests on a display take: how much of a picture shows a colour, so
// that a black or garbled picture fails its test.
#include "graphics.h"

#include <cstdlib>
#include <string>

// The share (0..1) of the picture's pixels, on a grid of every step-th pixel each way, within tol
// in each of red, green and blue of colour; 0 when the file cannot be read as a picture.
inline double colourShare(const std::string& file, TColor colour, int tol = 8, int step = 4) {
    TBitmap bm;
    if (!bm.LoadFromFile(file) || bm.Empty()) return 0;
    auto near = [&](TColor c, int shift) {
        return std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) <=
               tol;
    };
    int hits = 0, total = 0;
    for (int y = 0; y < bm.Height(); y += step)
        for (int x = 0; x < bm.Width(); x += step) {
            const TColor c = bm.Canvas()->Pixels(x, y);
            ++total;
            hits += near(c, 0) && near(c, 8) && near(c, 16);
        }
    return total ? static_cast<double>(hits) / total : 0;
}
