// Colour fading, 24-bit pixels and pens of the environment object; the utility object's named
// colours.
#include "r_base.h"
#include "r_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- colour fading and pens ----

namespace {

uint8_t roundChannel(double v) {
    v = std::nearbyint(v);
    if (!(v >= 0)) return 0;
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// A 24-bit bitmap's pixel address, or null outside it or for another format.
uint8_t* pixel24(TBitmap* bm, int xi, int yi) {
    if (!bm || xi < 0 || xi >= bm->Width() || yi < 0 || yi >= bm->Height()) return nullptr;
    if (bm->PixelFormat() != pf24bit && bm->PixelFormat() != pfDevice) return nullptr;
    auto* row = static_cast<uint8_t*>(bm->ScanLine(yi));
    return row ? row + 3 * xi : nullptr;
}

void blendPixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, int opacity) {
    p[0] = roundChannel(p[0] + (b - p[0]) * opacity / 100.0);
    p[1] = roundChannel(p[1] + (g - p[1]) * opacity / 100.0);
    p[2] = roundChannel(p[2] + (r - p[2]) * opacity / 100.0);
}

HPEN extPen(int colour, uint32_t style, int width, std::initializer_list<uint32_t> pattern) {
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = static_cast<COLORREF>(colour);
    const std::vector<uint32_t> p(pattern);
    return ExtCreatePen(style, static_cast<uint32_t>(std::max(width, 1)), &lb, static_cast<uint32_t>(p.size()),
                        p.empty() ? nullptr : p.data());
}

uint32_t nonNegative(int v) { return static_cast<uint32_t>(std::max(v, 0)); }

} // namespace

uint8_t Tos::fadeByte(uint8_t original, uint8_t target, double percent) const {
    return roundChannel((target - original) * percent / 100 + original);
}

int Tos::FadeColour(int original, int target, double percent) const {
    if (target < 0) return -1;
    uint8_t r = 0, g = 0, b = 0;
    FadeColour(original, target, percent > 100 ? 100 : (percent >= 0 ? percent : 0), r, g, b);
    return r + g * 256 + b * 65536;
}

void Tos::FadeColour(int original, int target, double percent, uint8_t& r, uint8_t& g, uint8_t& b) const {
    // Both colours are read bit by bit: -1 gives 255 in every channel.
    const auto o = static_cast<uint32_t>(original), t = static_cast<uint32_t>(target);
    r = fadeByte(o & 0xFF, t & 0xFF, percent);
    g = fadeByte((o >> 8) & 0xFF, (t >> 8) & 0xFF, percent);
    b = fadeByte((o >> 16) & 0xFF, (t >> 16) & 0xFF, percent);
}

int Tos::levelcolour(double level) const { return FadeColour(baseColourHigh, basecolour, level * 3); }

int Tos::SmoothenColour(TBitmap* bm, double x, double y, bool continuous) const {
    if (!bm || !(x >= 0 && x < bm->Width() && y >= 0 && y < bm->Height())) return 0xFFFFFF;
    const int w = bm->Width(), h = bm->Height();
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    auto place = [continuous](int v, int n) {
        if (v < 0) return continuous ? n - 1 : 0;
        if (v >= n) return continuous ? 0 : n - 1;
        return v;
    };
    const struct {
        int dx, dy;
        double weight;
    } parts[4] = {{0, 0, (1 - fx) * (1 - fy)}, {1, 0, fx * (1 - fy)}, {0, 1, (1 - fx) * fy}, {1, 1, fx * fy}};
    double sum[3] = {0, 0, 0}, total = 0;
    TCanvas* cv = bm->Canvas();
    for (const auto& p : parts) {
        const TColor c = cv->Pixels(place(xi + p.dx, w), place(yi + p.dy, h));
        for (int ch = 0; ch < 3; ++ch) sum[ch] += std::nearbyint(((c >> (8 * ch)) & 0xFF) * p.weight);
        total += p.weight;
    }
    if (total <= 0) return 0xFFFFFF;
    return roundChannel(sum[0] / total) + roundChannel(sum[1] / total) * 256 + roundChannel(sum[2] / total) * 65536;
}

void Tos::setPixel24(TBitmap* bm, int xi, int yi, uint8_t r, uint8_t g, uint8_t b) const {
    if (uint8_t* p = pixel24(bm, xi, yi)) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

void Tos::setPixel24(TBitmap* bm, int xi, int yi, uint8_t r, uint8_t g, uint8_t b, int opacity) const {
    if (uint8_t* p = pixel24(bm, xi, yi)) blendPixel(p, r, g, b, opacity);
}

void Tos::setPixel24(TBitmap* bm, void* pt0, int rowL, int xi, int yi, uint8_t r, uint8_t g, uint8_t b,
                     int opacity) const {
    if (!bm || !pt0 || xi < 0 || xi >= bm->Width() || yi < 0 || yi >= bm->Height()) return;
    blendPixel(static_cast<uint8_t*>(GetOffset(pt0, static_cast<intptr_t>(yi) * rowL + 3 * xi)), r, g, b, opacity);
}

HPEN Tos::dottedpen(int colour) const { return extPen(colour, PS_COSMETIC | PS_ALTERNATE, 1, {}); }

HPEN Tos::dottedpen(int colour, int width, int gap) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, width, {nonNegative(width), nonNegative(gap)});
}

HPEN Tos::dottedpensparse(int colour, int gap) const { return dottedpen(colour, 1, gap); }

HPEN Tos::dashpen(int colour, int width, int dash, int gap) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, width, {nonNegative(dash), nonNegative(gap)});
}

HPEN Tos::dashDotPen(int colour, int width, int dash, int dot, int gap) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, width,
                  {nonNegative(dash), nonNegative(gap), nonNegative(dot), nonNegative(gap)});
}

HPEN Tos::solidpen(int colour) const { return extPen(colour, PS_COSMETIC | PS_SOLID, 1, {}); }

HPEN Tos::solidpen(int colour, int width) const { return extPen(colour, PS_GEOMETRIC | PS_SOLID, width, {}); }

HPEN Tos::solidpenSquare(int colour, int width) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT, width, {});
}

void Tos::dotBox(TCanvas* canvas, int colour, const TRect& box) const {
    if (!canvas) return;
    canvas->Brush.Style = bsClear;
    HPEN pen = dottedpen(colour);
    HDC dc = canvas->RequiredState();
    HGDIOBJ old = dc ? SelectObject(dc, pen) : nullptr;
    canvas->Rectangle(box);
    if (dc) SelectObject(dc, old);
    DeleteObject(pen);
    canvas->Brush.Style = bsSolid;
}

// ==== named colours of the utility object ====

int Tutil::colourCodeFromName(const std::string& name) const {
    return ::colourCodeFromName(name);
}

int Tutil::colourFromCode(int code) const {
    return ::colourFromCode(code);
}

std::string Tutil::colourNameFromCode(int code) const {
    return ::colourNameFromCode(code);
}

std::string Tutil::colourNameFromRGB(int rgb) const {
    return ::colourNameFromRGB(rgb);
}

int Tutil::colourCodeFromRGB(int rgb) const {
    return ::colourCodeFromRGB(rgb);
}

bool Tutil::colourFromName(const std::string& name, int& colour, int& tint) const {
    parseColourText(name, colour, tint, false);
    return true;
}

int Tutil::colourFromName(const std::string& name) const {
    int colour = 0, tint = 100;
    parseColourText(name, colour, tint, false);
    if (tint >= 100) return colour;
    uint8_t r = 0, g = 0, b = 0;
    ::FadeColour(255, 255, 255, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, tint, r, g, b);
    return r | (g << 8) | (b << 16);
}

int Tutil::colourFromCMYK(int c, int m, int y, int k, int& r, int& g, int& b) const {
    return ::colourFromCMYK(c, m, y, k, r, g, b);
}

int Tutil::colourFromCMYK(int c, int m, int y, int k) const {
    int r = 0, g = 0, b = 0;
    return ::colourFromCMYK(c, m, y, k, r, g, b);
}

// ==== end of named colours of the utility object ====
