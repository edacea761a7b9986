#pragma once
// The pixel record of 24-bit bitmaps and the small colour arithmetic that the raw bitmaps and the
// globe renderer use, on worker threads too: plain routines without state.
#include <cstdint>

// One pixel of a 24-bit bitmap, exactly as it lies in memory: blue, green, red.
#pragma pack(push, 1)
struct Tbgr {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    friend bool operator==(const Tbgr&, const Tbgr&) = default;
};
#pragma pack(pop)
static_assert(sizeof(Tbgr) == 3);

// a moved toward b by percent (above 100 taken as 100), rounded half to even and kept in 0..255.
[[nodiscard]] uint8_t fadeByte(int a, int b, double percent);
// The first colour moved toward the second by percent, clamped to 0..100, per channel.
void FadeColour(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2, double percent,
                uint8_t& r, uint8_t& g, uint8_t& b);
void FadeColour(const Tbgr& original, const Tbgr& target, double percent, Tbgr& result);
// Each channel moved toward 0 by percent, clamped to 0..100.
void darken(Tbgr& c, double percent);
[[nodiscard]] Tbgr bgr(uint8_t b, uint8_t g, uint8_t r);
// From a colour value 0x00BBGGRR.
[[nodiscard]] Tbgr bgr(int colour);
// The colour value 0x00BBGGRR of a pixel.
[[nodiscard]] int colouri(const Tbgr& c);
