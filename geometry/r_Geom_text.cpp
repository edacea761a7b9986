// Text outlines laid into a path, straight or along a curve.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r_Geom_internal;

// ---- text path ----

namespace {

// The baseline's offset below the anchor in pixels for a vertical justification code: 0 centres
// the ascent on the anchor, 100..499 raise the baseline by (code - 100)% of the height, 500..899
// lower it by (code - 500)% plus one height; other codes keep the baseline on the anchor.
int baselineOffset(int vJustify, int TextHeight) {
    if (vJustify == 0) return TextHeight / 2;
    if (vJustify >= 100 && vJustify < 500)
        return -static_cast<int>(std::nearbyint((vJustify - 100) / 100.0 * TextHeight));
    if (vJustify >= 500 && vJustify < 900)
        return static_cast<int>(std::nearbyint(((vJustify - 500) / 100.0 + 1) * TextHeight));
    return 0;
}

// Text drawn at (x, y) of the device context with the canvas's font, without moving the pen: a
// pen move inside a path bracket is no part of the outline.
void pathText(TCanvas* canvas, int x, int y, const std::string& text) {
    const HDC dc = canvas->RequiredState();
    TextOut(dc, x, y, text);
}

} // namespace

void TlineMan::GetTextPath(TCanvas* canvas, const std::string& fontname, const Tpoints& a, int TextHeight,
                           int hJustify, int vJustify, double rotation, const std::string& value, Tview* view,
                           double maxgap, const Txyvalues& original) {
    if (!canvas || value.empty()) return;
    const std::vector<std::string> chars = utf8Characters(value);
    const int n = static_cast<int>(chars.size());
    if (count(a) >= 2) rotation = trig->arcTan(a[1].Y - a[0].Y, a[1].X - a[0].X);
    // The font scaled so that its ascent above the internal leading is TextHeight pixels; a font
    // without such an ascent is taken at TextHeight.
    canvas->Font.Name = fontname;
    canvas->Font.setHeight(100);
    HDC dc = canvas->RequiredState();
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const int ascent = tm.tmAscent - tm.tmInternalLeading;
    const double height = ascent > 0 ? TextHeight * 100.0 / ascent : static_cast<double>(TextHeight);
    canvas->Font.setHeight(static_cast<int>(std::nearbyint(std::clamp(height, -1e6, 1e6))));
    dc = canvas->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    const bool spaced = hJustify >= 0 && hJustify <= 2 && maxgap != 0 && n > 1;
    if (spaced) SetTextCharacterExtra(dc, static_cast<int>(std::nearbyint(TextHeight / 100.0 * maxgap)));
    const int cx = canvas->TextExtent(value).cx;
    const int yi = baselineOffset(vJustify, TextHeight);
    Ttrans trans;
    if (hJustify < 1000 || count(a) < 2 || !view) {
        // Straight: from the anchor along the rotation.
        const double ax = a.empty() ? 0 : a[0].X, ay = a.empty() ? 0 : a[0].Y;
        trans.move(canvas, ax, ay, rotation);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        int xi = 0;
        if (hJustify == 0) xi = -(cx / 2);
        if (hJustify == 2) xi = -cx;
        BeginPath(dc);
        pathText(canvas, xi, yi, value);
        EndPath(dc);
        if (spaced) SetTextCharacterExtra(dc, 0);
        trans.clear();
        return;
    }
    // Along the curve: each character centred on its place, turned with the curve there.
    curve->setXY(original);
    const double T = curve->total;
    const double mp = view->mp();
    const double F = T - cx * mp;
    // The gap between characters in world units; maxgap is a percentage of the text's height.
    const double worldHeight = TextHeight * mp;
    double s = 0, offset = 0;
    if (n >= 2) {
        s = F / (n - 1);
        if (!(worldHeight > 0 && maxgap >= s / worldHeight * 100)) {
            s = maxgap / 100 * worldHeight;
            // Placed by the length the letters and their gaps leave free, so that 1100 centres
            // the text and 1200 ends it on the curve's end.
            offset = (hJustify - 1000) / 100.0 * (F - s * (n - 1)) / 2;
        }
    } else {
        offset = (hJustify - 1000) / 100.0 * F / 2;
    }
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    BeginPath(dc);
    if (T > 0) {
        std::string before;
        for (int k = 0; k < n; ++k) {
            const int wpx = canvas->TextExtent(chars[static_cast<size_t>(k)]).cx;
            const double along =
                offset + (k == 0 ? 0 : canvas->TextExtent(before).cx * mp + k * s) + wpx * mp / 2;
            before += chars[static_cast<size_t>(k)];
            const double u = std::clamp(along / T, 0.0, 1.0);
            double wx = 0, wy = 0;
            curve->getXY(wx, wy, u);
            int sx = 0, sy = 0;
            view->screenXY(wx, wy, sx, sy);
            // The curve's direction is a screen angle, as the straight text's rotation is: turned by
            // it, each letter stands upright on the curve. A further quarter turn would lay the
            // letters across the curve.
            trans.move(canvas, sx, sy, curve->getDirection(u));
            pathText(canvas, -(wpx / 2), yi, chars[static_cast<size_t>(k)]);
            trans.clear();
        }
    }
    EndPath(dc);
}

bool TlineMan::GetTextBounds(const std::string& fontname, double TextHeight, int hJustify, int vJustify,
                             double rotation, const std::string& value, double maxgap, const Txyvalues& xy,
                             double& x1, double& y1, double& x2, double& y2) {
    if (xy.empty() || value.empty() || !(TextHeight > 0) || !std::isfinite(TextHeight)) return false;
    // A view of 100 pixels to the text height, xy[0] at pixel (0, 0).
    Tview view;
    view.setmp(TextHeight / 100);
    const double mp = view.mp();
    view.centrex = xy[0].x;
    view.centrey = xy[0].y;
    view.box = TRect{0, 0, 0, 0};
    Tpoints a;
    view.screenXY(xy, a);
    TBitmap bm;
    bm.SetSize(100, 100);
    TCanvas* canvas = bm.Canvas();
    GetTextPath(canvas, fontname, a, static_cast<int>(std::nearbyint(TextHeight / mp)), hJustify, vJustify,
                rotation, value, &view, maxgap, xy);
    const HDC dc = canvas->Handle();
    FlattenPath(dc);
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0) return false;
    std::vector<TPoint> pts(static_cast<size_t>(n));
    std::vector<uint8_t> types(static_cast<size_t>(n));
    if (GetPath(dc, pts.data(), types.data(), n) != n) return false;
    // Every point of the flattened outline, a figure's closing point (line and close) too; a move
    // that no line follows outlines nothing.
    bool any = false;
    int X = 0, Y = 0, X2 = 0, Y2 = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t t = types[static_cast<size_t>(i)] & ~PT_CLOSEFIGURE;
        if (t != PT_LINETO && t != PT_MOVETO) continue;
        if (t == PT_MOVETO && (i + 1 == n || types[static_cast<size_t>(i) + 1] == PT_MOVETO)) continue;
        const TPoint& p = pts[static_cast<size_t>(i)];
        if (!any) {
            X = X2 = p.X;
            Y = Y2 = p.Y;
            any = true;
            continue;
        }
        X = std::min(X, p.X);
        X2 = std::max(X2, p.X);
        Y = std::min(Y, p.Y);
        Y2 = std::max(Y2, p.Y);
    }
    if (!any) return false;
    x1 = X * mp + xy[0].x;
    y1 = xy[0].y - Y2 * mp;
    x2 = X2 * mp + xy[0].x;
    y2 = xy[0].y - Y * mp;
    return true;
}
