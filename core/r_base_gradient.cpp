// Gradients (Tgradient).
#include "r_base.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ==== Tgradient ====

Tgradient::Tgradient() {
    h = GetModuleHandle("msimg32.dll");
    if (!h) h = LoadLibrary("msimg32.dll");
    pt = h ? GetProcAddress(h, "GradientFill") : nullptr;
}

Tgradient::~Tgradient() = default;

int Tgradient::GradientFill(HDC dc, void* vertices, uint32_t nVertex, void* mesh, uint32_t nMesh, uint32_t mode) {
    if (!pt) return 0;
    try {
        return reinterpret_cast<Tdll>(pt)(dc, static_cast<TRIVERTEX*>(vertices), nVertex, mesh, nMesh, mode);
    } catch (...) {
        return 0;
    }
}

void Tgradient::sc(int index, int x, int y, int colour) {
    TRIVERTEX& v = corners[static_cast<size_t>(index)];
    v.x = x;
    v.y = y;
    v.Red = static_cast<uint16_t>((colour & 0xFF) * 256);
    v.Green = static_cast<uint16_t>(((colour >> 8) & 0xFF) * 256);
    v.Blue = static_cast<uint16_t>(((colour >> 16) & 0xFF) * 256);
    v.Alpha = 0xFF00;
}

void Tgradient::tr(int index, int v1, int v2, int v3) {
    GRADIENT_TRIANGLE& t = tri[static_cast<size_t>(index)];
    t.Vertex1 = static_cast<uint32_t>(v1);
    t.Vertex2 = static_cast<uint32_t>(v2);
    t.Vertex3 = static_cast<uint32_t>(v3);
}

void Tgradient::flatFill(TCanvas* canvas, const TRect& box, int c1, int c2) {
    const TColor colour = canvas->Brush.Color;
    const TBrushStyle style = canvas->Brush.Style;
    int middle = 0;
    if (os) {
        middle = os->FadeColour(c1, c2, 50);
    } else {
        uint8_t r = 0, g = 0, b = 0;
        ::FadeColour(c1 & 0xFF, (c1 >> 8) & 0xFF, (c1 >> 16) & 0xFF, c2 & 0xFF, (c2 >> 8) & 0xFF, (c2 >> 16) & 0xFF, 50,
                     r, g, b);
        middle = r | (g << 8) | (b << 16);
    }
    canvas->Brush.Color = middle;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(box);
    canvas->Brush.Color = colour;
    canvas->Brush.Style = style;
}

void Tgradient::rectGradient(TCanvas* canvas, const TRect& box, int c1, int c2, uint32_t mode) {
    corners.assign(2, TRIVERTEX());
    sc(0, box.Left, box.Top, c1);
    sc(1, box.Right, box.Bottom, c2);
    GRADIENT_RECT mesh{0, 1};
    if (GradientFill(canvas->Handle(), corners.data(), 2, &mesh, 1, mode) == 0) flatFill(canvas, box, c1, c2);
}

void Tgradient::gradBox(TCanvas* canvas, const TRect& box, int colourTop, int colourBottom) {
    if (box.Bottom <= box.Top) return;
    rectGradient(canvas, box, colourTop, colourBottom, GRADIENT_FILL_RECT_V);
}

void Tgradient::gradBoxH(TCanvas* canvas, const TRect& box, int colourLeft, int colourRight) {
    rectGradient(canvas, box, colourLeft, colourRight, GRADIENT_FILL_RECT_H);
}

void Tgradient::gradepoly(TCanvas* canvas, const void* buf, uint16_t NumOfPoints, int seedx, int seedy,
                          int edgecolour, int seedColour) {
    // One point makes no triangle, and none would make a negative count of them.
    const int n = NumOfPoints;
    if (n < 2 || !buf) return;
    const auto* pts = static_cast<const int32_t*>(buf);
    corners.assign(static_cast<size_t>(n) + 1, TRIVERTEX());
    for (int i = 0; i < n; ++i) sc(i, pts[2 * i], pts[2 * i + 1], edgecolour);
    sc(n, seedx, seedy, seedColour);
    tri.assign(static_cast<size_t>(n) - 1, GRADIENT_TRIANGLE());
    for (int i = 0; i < n - 1; ++i) tr(i, i, i + 1, n);
    GradientFill(canvas->Handle(), corners.data(), static_cast<uint32_t>(n) + 1, tri.data(),
                 static_cast<uint32_t>(n) - 1, GRADIENT_FILL_TRIANGLE);
    corners.clear();
    tri.clear();
}

void Tgradient::GradientTriangle(TCanvas* canvas, int x1, int y1, int c1, int x2, int y2, int c2, int x3, int y3,
                                 int c3) {
    corners.assign(4, TRIVERTEX());
    sc(0, x1, y1, c1);
    sc(1, x2, y2, c2);
    sc(2, x3, y3, c3);
    sc(3, x1, y1, c1);
    tri.assign(1, GRADIENT_TRIANGLE());
    tr(0, 0, 1, 2);
    GradientFill(canvas->Handle(), corners.data(), 4, tri.data(), 1, GRADIENT_FILL_TRIANGLE);
    corners.clear();
    tri.clear();
}

// ==== end of Tgradient ====
