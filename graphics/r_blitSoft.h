#pragma once
// Blits that the drawing layer does not offer, done on the pixel memory of the bitmaps selected
// into the contexts: masked blits with four-operand raster codes, parallelogram blits, colour to
// one-bit conversion by a background colour, and grey conversion. They work in device pixels of
// 24-, 32- and 1-bit sections (1-bit: bit 1 white) and ignore the contexts' world transforms and
// clip regions; each fails, drawing nothing, when a context has no such bitmap.
#include "gdi.h"
#include "types.h"

#include <cstdint>

inline constexpr uint32_t SRCERASE = 0x00440328;

// A raster code of three operands (pattern, source, destination) applied bitwise to bytes.
[[nodiscard]] uint8_t rop3Byte(uint8_t rop, uint8_t p, uint8_t s, uint8_t d);
// The high byte of rop4 applies where the mask bit is 0, the third byte where it is 1; without a
// mask the third byte applies everywhere. brush is the pattern's colour. src may be null when the
// codes do not read the source. Mask and source pixels outside their pictures read as 0 (black).
bool softMaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx, int my,
                 uint32_t rop4, COLORREF brush);
bool softBitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop3);
// The source rectangle mapped onto the parallelogram whose first three corners are pts[0] (top
// left), pts[1] (top right) and pts[2] (bottom left), nearest pixel, through the mask when given.
bool softPlgBlt(HDC dst, const TPoint* pts, HDC src, int sx, int sy, int w, int h, HBITMAP mask, int mx, int my);
// Pixels of the background colour become white (bit 1) in the one-bit destination, others black.
bool softColourToMono(HDC monoDst, int x, int y, int w, int h, HDC src, int sx, int sy, COLORREF background);
// Each pixel of the rectangle becomes the grey nearest to it: (red + green + blue) / 3, rounded.
bool softGrey(HDC dc, int x, int y, int w, int h);
