#pragma once
// A 24-bit section of w x h pixels with its own context, filled with a colour.
#include "gdi.h"

struct Picture {
    Picture(int w, int h, COLORREF fill) {
        BITMAPINFO bi;
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
        HBRUSH b = CreateSolidBrush(fill);
        const TRect all = Rect(0, 0, w, h);
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    ~Picture() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    HBITMAP bm;
    HDC dc;
    HGDIOBJ old;
};
