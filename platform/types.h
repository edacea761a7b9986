#pragma once
// Basic value types of the class library and the operating system, as the rest of the code names them.
#include <cstdint>
#include <functional>
#include <string>

class TObject;

using TDateTime = double; // days since 1899-12-30, time of day as the fraction
using TColor = int32_t;   // 0x00BBGGRR, -1 = no colour

inline constexpr TColor clNone = -1;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBtnFace = 0xF0F0F0;
inline constexpr TColor clYellow = 0x00FFFF;

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
inline TPoint Point(int x, int y) { return TPoint{x, y}; }

using TNotifyEvent = std::function<void(TObject*)>;

// A window handle: an opaque reference to a window of the layer; null is "no window".
struct HWND__;
using HWND = HWND__*;
