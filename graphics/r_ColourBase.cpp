/*
 * Blends colours channel by channel through fadeByte and converts between pixels and packed
 * integers.
 */
#include "r_ColourBase.h"

#include <algorithm>
#include <cmath>

uint8_t fadeByte(int a, int b, double percent) {
    if (percent > 100) percent = 100;
    // A tie goes to the even neighbour in the default rounding mode: 10 toward 20 by 25 percent is
    // 12.5 and gives 12.
    const double v = std::nearbyint(a + (b - a) * percent / 100);
    // Out-of-range inputs (a negative percent, channel values beyond a byte) must not wrap.
    if (!(v >= 0)) return 0;
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

void FadeColour(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2, double percent,
                uint8_t& r, uint8_t& g, uint8_t& b) {
    // NaN counts as no fade; fadeByte alone would turn it into 0.
    percent = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
    r = fadeByte(r1, r2, percent);
    g = fadeByte(g1, g2, percent);
    b = fadeByte(b1, b2, percent);
}

void FadeColour(const Tbgr& original, const Tbgr& target, double percent, Tbgr& result) {
    // Channels are passed by value, so result may be the same object as original or target.
    FadeColour(original.red, original.green, original.blue, target.red, target.green, target.blue, percent,
               result.red, result.green, result.blue);
}

void darken(Tbgr& c, double percent) {
    percent = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
    c.red = fadeByte(c.red, 0, percent);
    c.green = fadeByte(c.green, 0, percent);
    c.blue = fadeByte(c.blue, 0, percent);
}

Tbgr bgr(uint8_t b, uint8_t g, uint8_t r) {
    return Tbgr{b, g, r};
}

Tbgr bgr(int colour) {
    return Tbgr{static_cast<uint8_t>((colour >> 16) & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                static_cast<uint8_t>(colour & 0xFF)};
}

int colouri(const Tbgr& c) {
    // Inverse of bgr(int): blue 1, green 2, red 3 give 65536 + 512 + 3 = 66051.
    return c.red + c.green * 256 + c.blue * 65536;
}
