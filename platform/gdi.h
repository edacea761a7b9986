#pragma once
// The operating system's drawing interface, by its Windows names, on the layer's images: device
// contexts, bitmaps (device-independent sections whose pixel memory the caller reads and writes),
// pens, brushes, fonts, regions and paths. Objects are reached through handles; the handle table
// may be used from any thread, while one device context and the objects selected into it are used
// by one thread at a time, as the system requires.
//
// Conventions kept because results depend on them: drawing is aliased; LineTo leaves out the last
// pixel; Rectangle and Ellipse cover [left, right) x [top, bottom); ALTERNATE fills odd-even;
// HALFTONE reduction averages areas; AlphaBlend takes a constant alpha.
//
// Coordinates are 32-bit, worked out in 64 bits where they add up; rectangles are cut to
// -(2^30 - 1) .. 2^30 - 1, beyond every picture (CreateDIBSection makes none wider or taller), and
// OffsetRgn fails rather than move a region out of that range.
//
// Pixel memory of device-independent sections is top-down (row 0 first), rows padded to 4 bytes,
// whatever the sign of the height asked for; files that hold bottom-up rows are flipped by their
// readers and writers.
#include "types.h"

#include <cstdint>
#include <string>
#include <vector>

struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HGDIOBJ;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HRGN = HGDIOBJ;
// Icons and cursors are objects of their own, not drawing objects: DeleteObject refuses them.
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;

using COLORREF = uint32_t; // 0x00BBGGRR
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return r | (g << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
    return c & 0xFF;
}
constexpr uint8_t GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr uint8_t GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

// ---- bitmap records (the layout of BMP files, little-endian) ----
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};

// The palette holds the entries a 1-bit section needs; deeper formats use none.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[2];
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t DIB_RGB_COLORS = 0;

// ---- stock objects ----
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;

// Kinds for GetCurrentObject and GetObjectType.
inline constexpr int OBJ_PEN = 1;
inline constexpr int OBJ_BRUSH = 2;
inline constexpr int OBJ_DC = 3;
inline constexpr int OBJ_FONT = 6;
inline constexpr int OBJ_BITMAP = 7;
inline constexpr int OBJ_REGION = 8;
inline constexpr int OBJ_MEMDC = 10;
inline constexpr int OBJ_EXTPEN = 11;

// ---- pens and brushes ----
inline constexpr uint32_t PS_SOLID = 0;
inline constexpr uint32_t PS_DASH = 1;
inline constexpr uint32_t PS_DOT = 2;
inline constexpr uint32_t PS_DASHDOT = 3;
inline constexpr uint32_t PS_DASHDOTDOT = 4;
inline constexpr uint32_t PS_NULL = 5;
inline constexpr uint32_t PS_INSIDEFRAME = 6;
inline constexpr uint32_t PS_USERSTYLE = 7;
inline constexpr uint32_t PS_ALTERNATE = 8;
inline constexpr uint32_t PS_STYLE_MASK = 0x0000000F;
inline constexpr uint32_t PS_ENDCAP_ROUND = 0x00000000;
inline constexpr uint32_t PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr uint32_t PS_ENDCAP_FLAT = 0x00000200;
inline constexpr uint32_t PS_ENDCAP_MASK = 0x00000F00;
inline constexpr uint32_t PS_JOIN_ROUND = 0x00000000;
inline constexpr uint32_t PS_JOIN_BEVEL = 0x00001000;
inline constexpr uint32_t PS_JOIN_MITER = 0x00002000;
inline constexpr uint32_t PS_JOIN_MASK = 0x0000F000;
inline constexpr uint32_t PS_COSMETIC = 0x00000000;
inline constexpr uint32_t PS_GEOMETRIC = 0x00010000;
inline constexpr uint32_t PS_TYPE_MASK = 0x000F0000;

inline constexpr uint32_t BS_SOLID = 0;
inline constexpr uint32_t BS_NULL = 1;
inline constexpr uint32_t BS_HOLLOW = BS_NULL;
inline constexpr uint32_t BS_HATCHED = 2;

inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

struct LOGBRUSH {
    uint32_t lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    uintptr_t lbHatch = 0;
};

// ---- fonts ----
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr uint8_t DEFAULT_QUALITY = 0;
inline constexpr uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr uint8_t ANTIALIASED_QUALITY = 4;
inline constexpr uint8_t CLEARTYPE_QUALITY = 5;

struct LOGFONT {
    // < 0: character height in pixels; > 0: cell height; 0: default. Either is kept to 4096 pixels.
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0; // tenths of a degree, anticlockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_NORMAL;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 1;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = DEFAULT_QUALITY;
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName; // UTF-8
};

struct TEXTMETRIC {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
};

// ---- device-context modes ----
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr uint32_t TA_LEFT = 0;
inline constexpr uint32_t TA_RIGHT = 2;
inline constexpr uint32_t TA_CENTER = 6;
inline constexpr uint32_t TA_TOP = 0;
inline constexpr uint32_t TA_BOTTOM = 8;
inline constexpr uint32_t TA_BASELINE = 24;
inline constexpr uint32_t TA_NOUPDATECP = 0;
inline constexpr uint32_t TA_UPDATECP = 1;
inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

inline constexpr int GM_COMPATIBLE = 1;
inline constexpr int GM_ADVANCED = 2;

inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_WHITE = 16;

// Raster operations of the blits.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t DSTINVERT = 0x00550009;
inline constexpr uint32_t PATCOPY = 0x00F00021;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;

struct XFORM {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};
inline constexpr uint32_t MWT_IDENTITY = 1;
inline constexpr uint32_t MWT_LEFTMULTIPLY = 2;
inline constexpr uint32_t MWT_RIGHTMULTIPLY = 3;

// ---- regions ----
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// ---- alpha blending ----
struct BLENDFUNCTION {
    uint8_t BlendOp = 0; // AC_SRC_OVER
    uint8_t BlendFlags = 0;
    uint8_t SourceConstantAlpha = 255;
    uint8_t AlphaFormat = 0; // 0: the constant alpha alone
};
inline constexpr uint8_t AC_SRC_OVER = 0;
inline constexpr uint8_t AC_SRC_ALPHA = 1;

// ---- device capabilities ----
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
// Every context reports the screen's: 96 logical dots per inch (the library scales sizes itself),
// and the pixel size and physical size in millimetres of the primary screen (0 mm when the screen
// does not tell, 1920 x 1080 pixels and 0 mm without one). 0 for other indices or an invalid context.
int GetDeviceCaps(HDC dc, int index);

// ---- device contexts ----
// A memory context holding the 1 x 1 stock bitmap until another is selected; dc is not consulted.
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
// The screen's context (window 0): a context of its own per call, drawing into nothing visible;
// released with ReleaseDC. Where the window system lets a program read the screen (X11), it holds
// what the screen (the primary one) shows when the context is first read on the program's main
// thread, and a blit from it copies that; elsewhere it holds the 1 x 1 stock bitmap. A context that
// is never read (one that measures text or asks the screen's size) takes no picture of the screen.
// A window's context (a library window): a context of its own per call, drawing onto the window's
// client area from any thread (one thread at a time per context), and following the window's size.
// Its blits reach the window as they return; other drawing reaches it with the next blit or at
// ReleaseDC. Where the window has an X window of its own, pictures go straight to the X server;
// elsewhere the window shows them at its next paint, which the context asks for. Taken on the
// user-interface thread, the context gives the window an X window of its own at once (from another
// thread, at that thread's next turn), so that its pictures reach the screen while that thread is
// busy. While a context of the window exists, the window's paints show the last picture drawn
// through it over the control's own painting. Null for a window that does not exist; a bitmap
// cannot be selected into it.
HDC GetDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);
// Returns the object of that kind that was selected before (null when the handle is not valid).
// A bitmap can be selected into one context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, int kind);
HGDIOBJ GetStockObject(int i);
// False for an invalid handle and for a bitmap selected into a context; stock objects stay.
bool DeleteObject(HGDIOBJ obj);
int GetObjectType(HGDIOBJ obj);
// The description of an object: for a font a LOGFONT (size at least sizeof(LOGFONT)); the size
// written, 0 for other objects or an invalid handle.
int GetObject(HGDIOBJ obj, int size, void* out);
// Nothing is held back: every call has drawn when it returns.
bool GdiFlush();
int SaveDC(HDC dc);
// A negative level counts back from the last save.
bool RestoreDC(HDC dc, int level);

// ---- bitmaps ----
// 1-, 24- and 32-bit sections; bits receives the top-down pixel memory, which lives until the
// bitmap is deleted. A side of 0 or less, another depth or compression give null.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* bmi, uint32_t usage, void** bits);
// A 32-bit picture (blue, green, red, unused per pixel) in the layer's own memory.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Width, height, bits per pixel, row length and pixel memory of a bitmap; false when not valid.
bool GetBitmapInfo(HBITMAP bm, int& width, int& height, int& bitsPerPixel, int& rowLength, void*& bits);
// The palette of the 1-bit section selected into dc.
uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQUAD* colours);

// ---- objects ----
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(int style, int width, COLORREF colour);
// A user style takes styleCount lengths (on, off, ...) in pixels.
HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH* lb, uint32_t styleCount,
                  const uint32_t* styles);
HFONT CreateFontIndirect(const LOGFONT* lf);
COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
COLORREF SetDCPenColor(HDC dc, COLORREF colour);

// ---- state ----
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);
uint32_t GetTextAlign(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
bool MoveToEx(HDC dc, int x, int y, TPoint* previous);
bool GetCurrentPositionEx(HDC dc, TPoint* pt);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
// World transforms need GM_ADVANCED, as on the system.
bool SetWorldTransform(HDC dc, const XFORM* xf);
bool ModifyWorldTransform(HDC dc, const XFORM* xf, uint32_t mode);
bool GetWorldTransform(HDC dc, XFORM* xf);

// ---- drawing ----
// Ellipses up to 64 x 64 pixels and lines up to 127 pixels each way that lie wholly within their
// 24- or 32-bit picture, of a solid one-pixel pen (or none) and a solid brush (or none), are
// stamped from the pixels the engine drew for the same shape once, as its aliased drawing of a
// shape moved by whole pixels covers the same pixels moved (a shape cut by the picture's edge does
// not): the same pixels without the engine's set-up per call. Off, the engine draws each (tests
// compare the two). On by default; the setting is the process's.
void SetShapeStamps(bool on);
bool LineTo(HDC dc, int x, int y);
bool Polyline(HDC dc, const TPoint* pts, int count);
// The rings' points follow one another in pts, counts[i] of them for ring i. PolyPolyline fails
// when a count or their sum exceeds an int (a line of fewer than two points is left out and makes
// the result false); PolyPolygon and CreatePolyPolygonRgn fail, drawing or making nothing, when a
// ring has fewer than two points or the sum exceeds an int (a ring of two points encloses nothing).
bool PolyPolyline(HDC dc, const TPoint* pts, const uint32_t* counts, int polylines);
bool Polygon(HDC dc, const TPoint* pts, int count);
bool PolyPolygon(HDC dc, const TPoint* pts, const int* counts, int polygons);
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool RoundRect(HDC dc, int left, int top, int right, int bottom, int w, int h);
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
bool Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
bool Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
bool PolyBezier(HDC dc, const TPoint* pts, int count);
// Fills [left, right) x [top, bottom) with the brush; no pen, no world transform.
int FillRect(HDC dc, const TRect* r, HBRUSH brush);
int FrameRect(HDC dc, const TRect* r, HBRUSH brush);
bool InvertRect(HDC dc, const TRect* r);
// The focus rectangle: every other pixel of r's frame inverted, so that drawing it again takes it
// away and it shows on any colour.
bool DrawFocusRect(HDC dc, const TRect* r);
bool PatBlt(HDC dc, int x, int y, int w, int h, uint32_t rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);

// ---- text ----
bool TextOut(HDC dc, int x, int y, const std::string& text);
// Text clipped to r (ETO_CLIPPED) and/or r filled with the background colour first (ETO_OPAQUE).
inline constexpr uint32_t ETO_OPAQUE = 0x0002;
inline constexpr uint32_t ETO_CLIPPED = 0x0004;
bool ExtTextOut(HDC dc, int x, int y, uint32_t options, const TRect* r, const std::string& text);
bool GetTextExtentPoint32(HDC dc, const std::string& text, SIZE* size);
// The partial extents of a text: dx gets one entry per character (code point), the width of the
// text up to and with that character, as it lies when drawn one character at a time. Each
// character's own advance is kept to the sub-pixel and only the running total is rounded, so that
// the widths of a run of characters add up to the run's width within a pixel; whole-pixel widths
// of single characters (GetTextExtentPoint32, which rounds up) would drift wider with every one.
// fit (when given) gets how many characters lie within maxExtent; size gets the whole text's
// partial extent and the cell height.
bool GetTextExtentExPoint(HDC dc, const std::string& text, int maxExtent, int* fit, std::vector<int>* dx,
                          SIZE* size);
bool GetTextMetrics(HDC dc, TEXTMETRIC* tm);
std::string GetTextFace(HDC dc);
// Extra pixels after every character of later text output and measurement; returns the previous
// value (0x80000000 for an invalid context).
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
// Pairs of characters whose advance the selected font changes, worked out from the font as the
// advance of the pair less the advances of its two characters, for the printable ASCII
// characters (rounded to whole pixels; pairs of 0 are left out). With pairs null or count 0 the
// result is the number of pairs; otherwise up to count pairs are copied and their number returned.
struct KERNINGPAIR {
    uint16_t wFirst = 0;
    uint16_t wSecond = 0;
    int32_t iKernAmount = 0;
};
uint32_t GetKerningPairs(HDC dc, uint32_t count, KERNINGPAIR* pairs);
// The characters of the basic multilingual plane that the selected font draws, as ranges. With gs
// null the result is the size in bytes that the whole set needs; otherwise gs (which the caller
// made that large, 4-byte aligned) is filled and the same size returned. 0 for an invalid context.
struct WCRANGE {
    uint16_t wcLow = 0;
    uint16_t cGlyphs = 0;
};
struct GLYPHSET {
    uint32_t cbThis = 0;
    uint32_t flAccel = 0;
    uint32_t cGlyphsSupported = 0;
    uint32_t cRanges = 0;
    WCRANGE ranges[1];
};
uint32_t GetFontUnicodeRanges(HDC dc, GLYPHSET* gs);
// Makes the fonts of a font file available to this process; the number of fonts added (0 when the
// file cannot be read or holds none).
int AddFontResource(const std::string& file);
// The symbol fonts "Wingdings" and "Webdings" (also "... Regular") are not installed here, but
// listed (Screen->Fonts) and drawn: the codes of theirs that the library uses (below 256, given as
// the characters U+0000..U+00FF) are measured and drawn as the Unicode symbols they stand for, in
// an installed font that has them (the nearest such symbol where no installed font has the exact
// one). Other characters of those faces draw as in the default font.
[[nodiscard]] bool IsSymbolFont(const std::string& face);
// The names of the symbol fonts, to be listed among the installed ones.
[[nodiscard]] std::vector<std::string> SymbolFontNames();
// The codes of a symbol font that have a symbol, ascending; none for another font.
[[nodiscard]] std::vector<char32_t> SymbolFontCodes(const std::string& face);
// The character drawn for a code of a symbol font; 0 when the face is none or the code has none.
[[nodiscard]] char32_t SymbolFontCharacter(const std::string& face, char32_t code);
// Whether an installed font has a glyph for the character.
[[nodiscard]] bool FontCoversCharacter(char32_t ch);
inline constexpr uint32_t DT_LEFT = 0x0000;
inline constexpr uint32_t DT_CENTER = 0x0001;
inline constexpr uint32_t DT_RIGHT = 0x0002;
inline constexpr uint32_t DT_VCENTER = 0x0004;
inline constexpr uint32_t DT_BOTTOM = 0x0008;
inline constexpr uint32_t DT_WORDBREAK = 0x0010;
inline constexpr uint32_t DT_SINGLELINE = 0x0020;
inline constexpr uint32_t DT_NOCLIP = 0x0100;
inline constexpr uint32_t DT_CALCRECT = 0x0400;
// Height of the text drawn; with DT_CALCRECT r receives the box and nothing is drawn. Without
// DT_SINGLELINE, CR LF, CR and LF each break the line.
int DrawText(HDC dc, const std::string& text, TRect* r, uint32_t format);

// ---- blits ----
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop);
// Stretched blits work out only the part of the destination box that lands on the picture and the
// clip region, each pixel as the whole stretch gives it; source pixels outside the source picture
// read as zero (black). They fail when that part needs a picture of over 2 GB at 32 bits a pixel
// (a shrinking world transform makes a small picture a large logical area). StretchBlt's HALFTONE
// averages the area behind each target pixel and interpolates an enlargement; the other modes
// pick the nearest pixel; negative sizes mirror.
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, uint32_t rop);
// Stretches with HALFTONE's averages; the source rectangle must lie inside the source picture.
// With AC_SRC_ALPHA a source with an alpha channel blends per pixel (averaged premultiplied).
bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);
// Copies (stretched as StretchBlt does) every source pixel that is not of the transparent colour.
bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    COLORREF transparent);

// ---- gradients ----
// Colours in 16 bits per channel; the high byte is what is drawn.
struct TRIVERTEX {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t Red = 0;
    uint16_t Green = 0;
    uint16_t Blue = 0;
    uint16_t Alpha = 0;
};
struct GRADIENT_RECT {
    uint32_t UpperLeft = 0;
    uint32_t LowerRight = 0;
};
struct GRADIENT_TRIANGLE {
    uint32_t Vertex1 = 0;
    uint32_t Vertex2 = 0;
    uint32_t Vertex3 = 0;
};
inline constexpr uint32_t GRADIENT_FILL_RECT_H = 0;
inline constexpr uint32_t GRADIENT_FILL_RECT_V = 1;
inline constexpr uint32_t GRADIENT_FILL_TRIANGLE = 2;
// Rectangles (mesh of GRADIENT_RECT) shaded left to right or top to bottom, or triangles (mesh of
// GRADIENT_TRIANGLE) shaded between their corners, drawn in software: every pixel whose centre lies
// inside gets the linear blend at that centre; alpha is not used. Coordinates go through the world
// transform, drawing through the clip. Non-zero on success; 0 for an invalid context, a vertex
// index out of range or an unknown mode. The system offers it from "msimg32.dll", bound by name.
int GradientFill(HDC dc, TRIVERTEX* vertices, uint32_t nVertex, void* mesh, uint32_t nMesh, uint32_t mode);
using TGradientFillProc = int (*)(HDC, TRIVERTEX*, uint32_t, void*, uint32_t, uint32_t);

// ---- regions and clipping (regions are in device coordinates) ----
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const TRect* r);
// Elliptic, polygon and path regions more than 100000 pixels tall, 2^29 wide or reaching beyond
// the coordinate range are not made: the result is null (PathToRegion and SelectClipPath fail).
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const TPoint* pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const TPoint* pts, const int* counts, int polygons, int fillMode);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, TRect* r);
bool PtInRegion(HRGN rgn, int x, int y);
bool EqualRgn(HRGN a, HRGN b);
bool FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
// The rectangles that make up the region, top to bottom.
int GetRegionRects(HRGN rgn, TRect* rects, int max);
int SelectClipRgn(HDC dc, HRGN rgn); // a copy; null removes the clip
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, TRect* r);
// 1 when dc has a clip region (copied into rgn), 0 when it has none, -1 on error.
int GetClipRgn(HDC dc, HRGN rgn);
bool PtVisible(HDC dc, int x, int y);

// ---- paths ----
bool BeginPath(HDC dc);
bool EndPath(HDC dc);
bool AbortPath(HDC dc);
bool CloseFigure(HDC dc);
bool StrokePath(HDC dc);
bool FillPath(HDC dc);
bool StrokeAndFillPath(HDC dc);
HRGN PathToRegion(HDC dc);
bool SelectClipPath(HDC dc, int mode);

// ---- system metrics and colours ----
// Sizes of the window system's parts, in pixels: the screen, the frame of a framed form (its title
// bar SM_CYCAPTION, its edges SM_CXFRAME and SM_CYFRAME, a line SM_CXBORDER), the sunken edge of an
// edit box (SM_CXEDGE), the scroll bars of the editors (the widget style's), icons and cursors.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CXVSCROLLARROW = 20; // not used: the arrows are the scroll bar's width
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CYMENU = 15;
// 0 for an index not listed.
int GetSystemMetrics(int index);
// The system's colours of the parts of the user interface (0x00BBGGRR), from the desktop's palette.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_MENUHILIGHT = 29;
// 0 (black) for an index not listed.
TColor GetSysColor(int index);

// ---- icons and cursors ----
// An icon is a picture with an alpha channel (a cursor also has a hot spot). Icons made for the
// caller are destroyed by it; shared ones (the theme's cursors) belong to the layer, and
// destroying them does nothing.
inline constexpr uint32_t DI_MASK = 0x0001;  // the icon's shape in black
inline constexpr uint32_t DI_IMAGE = 0x0002; // its colours without the shape
inline constexpr uint32_t DI_NORMAL = 0x0003;
inline constexpr uint32_t DI_DEFAULTSIZE = 0x0008;
// Draws the icon with its top-left corner at (x, y), blended through its alpha channel. A width or
// height of 0 is the icon's own size, or with DI_DEFAULTSIZE the system's icon size; other sizes
// scale it. With flickerFree the box is filled with that brush first. step (the frame of an
// animated cursor) is not used. False for an invalid context or icon.
bool DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, uint32_t step, HBRUSH flickerFree,
                uint32_t flags);
// DrawIconEx at the system's icon size.
bool DrawIcon(HDC dc, int x, int y, HICON icon);
bool DestroyIcon(HICON icon);
bool DestroyCursor(HCURSOR cursor);
// Own size and hot spot of an icon; false when the handle is not an icon.
bool GetIconSize(HICON icon, int& width, int& height, TPoint& hotSpot);

// ---- resources and clipboard ----
// The program's raw-data resource of that name: the file of that name in the "resources" folder
// beside the program; false when there is none.
bool LoadRCData(const std::string& name, std::string& bytes);
// Puts a device-independent bitmap (a 40-byte info header followed by bottom-up rows) on the
// clipboard; false when the clipboard cannot take it.
bool SetClipboardDIB(const void* data, uint32_t size);

// ---- paths read back and regions as rectangle lists ----
// A path is read back once EndPath has closed it. Text output between BeginPath and EndPath adds
// the outlines of its glyphs (with the character extra and the alignment of ordinary output).
inline constexpr uint8_t PT_CLOSEFIGURE = 0x01;
inline constexpr uint8_t PT_LINETO = 0x02;
inline constexpr uint8_t PT_BEZIERTO = 0x04;
inline constexpr uint8_t PT_MOVETO = 0x06;
// Turns the curves of the closed path into lines (within half a pixel); false without one.
bool FlattenPath(HDC dc);
// The points of the closed path in logical coordinates, each with its type: PT_MOVETO starts a
// figure, PT_LINETO and PT_BEZIERTO (three points a curve) follow; the last point of a closed
// figure has PT_CLOSEFIGURE added, and the figure does not repeat its first point. With a null
// buffer or count 0 the result is the number of points; it is -1 without a closed path or when
// count is too small for them.
int GetPath(HDC dc, TPoint* pts, uint8_t* types, int count);

// Region data: the header and then nCount rectangles [left, right) x [top, bottom), banded top to
// bottom and left to right within a band. sizeof(RGNDATA) is 36, as callers size their buffers.
inline constexpr uint32_t RDH_RECTANGLES = 1;
struct RGNDATAHEADER {
    uint32_t dwSize = 32;
    uint32_t iType = RDH_RECTANGLES;
    uint32_t nCount = 0;
    uint32_t nRgnSize = 0;
    TRect rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[4];
    // The rectangles that follow the header.
    TRect* rects() { return reinterpret_cast<TRect*>(Buffer); }
    const TRect* rects() const { return reinterpret_cast<const TRect*>(Buffer); }
};
static_assert(sizeof(RGNDATAHEADER) == 32 && sizeof(RGNDATA) == 36);
// The region of the union of the rectangles of data (count bytes), in any order, overlapping or
// not; empty rectangles add nothing. With xf the region is transformed. Null when data is not a
// header of 32 bytes and type RDH_RECTANGLES followed by its nCount rectangles within count.
HRGN ExtCreateRegion(const XFORM* xf, uint32_t count, const RGNDATA* data);
// The region as data: with data null the number of bytes it needs (32 + 16 per rectangle);
// otherwise count when the data fits in count bytes, else 0.
uint32_t GetRegionData(HRGN rgn, uint32_t count, RGNDATA* data);
// Paints with the brush the pixels of the region that lie within w columns or h rows (diagonals
// included) of a pixel outside it: the region's border, w pixels wide and h high.
bool FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);
