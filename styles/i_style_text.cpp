// Styled text of the style drawers: straight, turned and several-line text, curved text along a
// chain, translucency, halos and outlines, and the line that stands for text too small to read.
#include "i_style.h"

#include "i_style_internal.h"
#include "r_Font.h"
#include "r_Geom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

using namespace i_style_internal;

namespace {

constexpr double pi = std::numbers::pi;

int roundi(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

TfontMan& fonts() {
    if (!fontman) fontman = new TfontMan();
    return *fontman;
}

TlineMan& lines() {
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

// The letters (code points) of a UTF-8 text.
std::vector<std::string> lettersOf(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        out.push_back(s.substr(i, std::min(n, s.size() - i)));
        i += n;
    }
    return out;
}

TRect intersect(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

TRect unite(const TRect& a, const TRect& b) {
    if (a.Right <= a.Left || a.Bottom <= a.Top) return b;
    if (b.Right <= b.Left || b.Bottom <= b.Top) return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

bool isEmpty(const TRect& r) {
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

// The colour of a halo's stroke.
int haloColour(int effect) {
    switch (effect) {
    case txGrayHalo:
    case txGrayHardHalo:
        return 0xC0C0C0;
    case txBlackHalo:
    case txBlackHardHalo:
        return 0;
    default:
        return 0xFFFFFF;
    }
}

// The outline of s written at (x, y) on the canvas, stroked with a pen of the width and colour.
void strokeText(TCanvas* c, int x, int y, const std::string& s, int width, int colour) {
    const HDC dc = c->Handle();
    BeginPath(dc);
    c->TextOut(x, y, s);
    EndPath(dc);
    const HPEN pen = CreatePen(PS_SOLID, width, static_cast<COLORREF>(colour));
    const HGDIOBJ old = SelectObject(dc, pen);
    StrokePath(dc);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The flattened outline of s written at (x, y) on the canvas, in sixteenths of a pixel: its
// figures, each starting at a PT_MOVETO point.
bool outlineOf(TCanvas* c, int x, int y, const std::string& s, std::vector<TPoint>& pts,
               std::vector<uint8_t>& types) {
    const HDC dc = c->Handle();
    BeginPath(dc);
    c->TextOut(x, y, s);
    EndPath(dc);
    FlattenPath(dc);
    // The path comes back in logical coordinates: through a transform that shrinks sixteen
    // times, they are sixteenths of a pixel.
    const int mode = SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM fine{1.0F / 16, 0, 0, 1.0F / 16, 0, 0};
    int n = SetWorldTransform(dc, &fine) ? GetPath(dc, nullptr, nullptr, 0) : -1;
    if (n > 0) {
        pts.resize(static_cast<size_t>(n));
        types.resize(static_cast<size_t>(n));
        n = GetPath(dc, pts.data(), types.data(), n);
    }
    const XFORM identity{};
    SetWorldTransform(dc, &identity);
    if (mode != 0) SetGraphicsMode(dc, mode);
    AbortPath(dc);
    if (n < 0) return false;
    pts.resize(static_cast<size_t>(n));
    types.resize(static_cast<size_t>(n));
    return true;
}

// The squared distance from each pixel's centre of a w x h box to the outline (sixteenths of a
// pixel), where it is less than reach pixels; elsewhere larger than reach squared.
//
// Worked tile by tile: a segment that lies further from every pixel of a tile than the nearest
// segment's farthest reach over the tile (or further than reach) cannot be any of its pixels'
// nearest, and is left out there. The rest are taken in the outline's order as before, so each
// pixel gets the value that all of them would give it, at a cost that grows with the pixels and
// the segments near them rather than with every segment's reach squared.
void distancesTo(const std::vector<TPoint>& pts, const std::vector<uint8_t>& types, int w, int h,
                 double reach, std::vector<float>& d2) {
    d2.assign(static_cast<size_t>(w) * static_cast<size_t>(h), std::numeric_limits<float>::max());
    struct Tseg {
        double ax, ay, bx, by;
        int x0, x1, y0, y1; // the pixels within reach of it, at most
    };
    std::vector<Tseg> segs;
    auto segment = [&](const TPoint& a, const TPoint& b) {
        const double ax = a.X / 16.0, ay = a.Y / 16.0, bx = b.X / 16.0, by = b.Y / 16.0;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - reach - 0.5)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max(ax, bx) + reach - 0.5)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - reach - 0.5)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max(ay, by) + reach - 0.5)));
        if (x0 <= x1 && y0 <= y1) segs.push_back(Tseg{ax, ay, bx, by, x0, x1, y0, y1});
    };
    size_t first = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (types[i] == PT_MOVETO) {
            first = i;
            if (i + 1 == pts.size() || types[i + 1] == PT_MOVETO) segment(pts[i], pts[i]);
            continue;
        }
        segment(pts[i - 1], pts[i]);
        if (types[i] & PT_CLOSEFIGURE) segment(pts[i], pts[first]);
    }
    // The squared distance from (px, py) to a segment.
    const auto toSegment = [](const Tseg& s, double px, double py) {
        const double dx = s.bx - s.ax, dy = s.by - s.ay, ll = dx * dx + dy * dy;
        const double qx = px - s.ax, qy = py - s.ay;
        const double u = ll > 0 ? std::clamp((qx * dx + qy * dy) / ll, 0.0, 1.0) : 0.0;
        const double ex = qx - u * dx, ey = qy - u * dy;
        return ex * ex + ey * ey;
    };
    // The squared distance from a rectangle to a segment (0 where they meet): the least of the
    // segment's ends to the rectangle and the rectangle's corners to the segment, unless the
    // segment crosses the rectangle.
    const auto toBox = [&](const Tseg& s, double l, double t, double r, double b) {
        const auto pointToBox = [&](double x, double y) {
            const double ex = x < l ? l - x : x > r ? x - r : 0, ey = y < t ? t - y : y > b ? y - b : 0;
            return ex * ex + ey * ey;
        };
        double best = std::min(pointToBox(s.ax, s.ay), pointToBox(s.bx, s.by));
        if (best == 0) return 0.0;
        for (const double cx : {l, r})
            for (const double cy : {t, b}) best = std::min(best, toSegment(s, cx, cy));
        // A segment that passes through the rectangle's sides without an end inside it.
        const auto crosses = [&](double x1, double y1, double x2, double y2) {
            const auto side = [&](double px, double py, double qx, double qy, double rx, double ry) {
                return (qx - px) * (ry - py) - (qy - py) * (rx - px);
            };
            const double d1 = side(s.ax, s.ay, s.bx, s.by, x1, y1),
                         d2v = side(s.ax, s.ay, s.bx, s.by, x2, y2);
            const double d3 = side(x1, y1, x2, y2, s.ax, s.ay), d4 = side(x1, y1, x2, y2, s.bx, s.by);
            return ((d1 < 0) != (d2v < 0)) && ((d3 < 0) != (d4 < 0));
        };
        if (crosses(l, t, r, t) || crosses(r, t, r, b) || crosses(r, b, l, b) || crosses(l, b, l, t))
            return 0.0;
        return best;
    };
    // A pixel's value from the segments near it, in the outline's order.
    const auto take = [&](const Tseg& s, int xa, int xb, int ya, int yb) {
        const double dx = s.bx - s.ax, dy = s.by - s.ay, ll = dx * dx + dy * dy;
        for (int yy = std::max(ya, s.y0); yy <= std::min(yb, s.y1); ++yy) {
            const double py = yy + 0.5 - s.ay;
            float* row = d2.data() + static_cast<size_t>(yy) * static_cast<size_t>(w);
            for (int xx = std::max(xa, s.x0); xx <= std::min(xb, s.x1); ++xx) {
                const double px = xx + 0.5 - s.ax;
                const double u = ll > 0 ? std::clamp((px * dx + py * dy) / ll, 0.0, 1.0) : 0.0;
                const double ex = px - u * dx, ey = py - u * dy;
                // A centre right on a stroke's edge is in the stroke, but for the engine's fill
                // leaving it out on the stroke's right side.
                const double d = ex * ex + ey * ey + (ex > 0 ? 1.0 / 1024 : 0);
                if (d < row[xx]) row[xx] = static_cast<float>(d);
            }
        }
    };
    // Tiles small beside the reach, so that a tile's bound leaves few segments in.
    const int tile = reach > 128 ? 32 : 16;
    // Segment by segment over their boxes where that is less work than sorting them out tile by
    // tile (small halos).
    double direct = 0;
    for (const Tseg& s : segs) direct += (s.x1 - s.x0 + 1.0) * (s.y1 - s.y0 + 1.0);
    const double tiles = std::ceil(w / static_cast<double>(tile)) * std::ceil(h / static_cast<double>(tile));
    if (direct <= 16 * tiles * static_cast<double>(segs.size())) {
        for (const Tseg& s : segs) take(s, 0, w - 1, 0, h - 1);
        return;
    }
    const double reach2 = reach * reach;
    std::vector<size_t> near;
    for (int ty = 0; ty < h; ty += tile)
        for (int tx = 0; tx < w; tx += tile) {
            const int tx1 = std::min(w - 1, tx + tile - 1), ty1 = std::min(h - 1, ty + tile - 1);
            const double l = tx + 0.5, t = ty + 0.5, r = tx1 + 0.5, b = ty1 + 0.5;
            // The farthest any pixel of the tile lies from its nearest segment, at most.
            double bound = std::numeric_limits<double>::max();
            for (const Tseg& s : segs) {
                if (s.x1 < tx || s.x0 > tx1 || s.y1 < ty || s.y0 > ty1) continue;
                double far = 0;
                for (const double cx : {l, r})
                    for (const double cy : {t, b}) far = std::max(far, toSegment(s, cx, cy));
                bound = std::min(bound, far);
            }
            if (bound == std::numeric_limits<double>::max()) continue;
            // With room for the nudge below and for rounding.
            const double limit = std::min(bound, reach2) * (1 + 1e-6) + 1.0 / 512;
            near.clear();
            for (size_t i = 0; i < segs.size(); ++i) {
                const Tseg& s = segs[i];
                if (s.x1 < tx || s.x0 > tx1 || s.y1 < ty || s.y0 > ty1) continue;
                if (toBox(s, l, t, r, b) <= limit) near.push_back(i);
            }
            for (const size_t i : near) take(segs[i], tx, tx1, ty, ty1);
        }
}

// A soft halo of s written at (x, y) on the halo bitmap, over the background back of the same
// size: strokes of the widths along the letters' outlines (the widest first) in the colour, each
// followed by a blend of the background back at q %, and at last one at final %. Worked out from
// each pixel's distance to the outline in place of stroking: the narrowest stroke that reaches a
// pixel decides its value (a stroke w wide reaches w / 2 from the outline; a hair line, half a
// pixel). False when the outline could not be had.
bool softHalo(TBitmap& halo, TBitmap& back, int x, int y, const std::string& s,
              const std::vector<int>& widths, int colour, int q, int final) {
    const int w = halo.Width(), h = halo.Height();
    if (back.Width() != w || back.Height() != h || widths.empty()) return false;
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    if (!outlineOf(halo.Canvas(), x, y, s, pts, types)) return false;
    const size_t k = widths.size();
    std::vector<float> d2;
    distancesTo(pts, types, w, h, widths.front() / 2.0, d2);
    std::vector<double> reach2(k);
    for (size_t j = 0; j < k; ++j) reach2[j] = widths[j] * widths[j] / 4.0;
    // The blends of the layer: percent as a constant alpha rounded half to even, and each channel
    // (b * a + v * (255 - a) + 127) / 255 for background b over value v.
    auto alphaOf = [](int percent) { return static_cast<int>(std::nearbyint(percent * 255 / 100.0)); };
    const int aq = alphaOf(q), af = alphaOf(final);
    auto mix = [](int b, int v, int a) { return (b * a + v * (255 - a) + 127) / 255; };
    // What a background channel becomes where stroke j was the last to reach it: the halo
    // colours are greys, so one table serves every channel.
    const int stroke = colour & 0xFF;
    std::vector<std::array<uint8_t, 256>> after(k);
    for (size_t j = 0; j < k; ++j)
        for (int b = 0; b < 256; ++b) {
            int v = stroke;
            for (size_t i = j; i < k; ++i) v = mix(b, v, aq);
            after[j][static_cast<size_t>(b)] = static_cast<uint8_t>(mix(b, v, af));
        }
    for (int yy = 0; yy < h; ++yy) {
        auto* out = static_cast<uint8_t*>(halo.ScanLine(yy));
        const auto* in = static_cast<const uint8_t*>(back.ScanLine(yy));
        if (!out || !in) return false;
        const float* row = d2.data() + static_cast<size_t>(yy) * static_cast<size_t>(w);
        for (int xx = 0; xx < w; ++xx, out += 3, in += 3) {
            const double d = row[xx];
            if (d > reach2[0]) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                continue;
            }
            size_t j = k - 1;
            while (d > reach2[j]) --j;
            const std::array<uint8_t, 256>& lut = after[j];
            out[0] = lut[in[0]];
            out[1] = lut[in[1]];
            out[2] = lut[in[2]];
        }
    }
    return true;
}

} // namespace

// What one drawing works with.
struct TtextDraw::Tstate {
    TCanvas* canvas = nullptr;
    const Tpoints* a = nullptr;
    int TextHeight = 0;
    int H = 0; // pixels
    int F = 0; // the font's height, pixels
    int hjustify = 0;
    int vjustify = 0;
    double rotation = 0;
    const std::string* value = nullptr;
    Tview* view = nullptr;
    const TRect* pbox = nullptr;
    double maxgap = 0;
    const Txyvalues* original = nullptr;
    bool justExtent = false;
    int penWidth = 1; // of the outline
    bool saved = false;
    int extra = 0; // letter spacing, pixels
};

TtextDraw::TtextDraw() : trans(std::make_unique<Ttrans>()) {
    font = fonts().SansSerif().empty() ? "Arial" : fonts().SansSerif();
}

TtextDraw::~TtextDraw() = default;

void TtextDraw::clear() {
    const TstyleMan& m = manager();
    font = m.defFontName;
    bold = italic = outline = underline = false;
    colour = 0;
    opacity = 100;
    outlinecolour = 0;
    outlinewidth = 3;
    height = m.defFontSize;
    percentsize = 100;
}

void TtextDraw::load(TFontData* fd) {
    TstyleMan& m = manager();
    if (!fd) fd = m.defFont.get();
    if (!fd) return;
    font = fd->font;
    bold = fd->bold;
    italic = fd->italic;
    outline = fd->outline;
    underline = fd->underline;
    colour = painted(fd->colour, fd->tint);
    outlinecolour = painted(fd->outlinecolour, fd->outlinetint);
    opacity = fd->opacity;
    outlinewidth = fd->outlinewidth;
    effect = fd->effect;
    height = fd->percentSize * fd->height / 100.0;
    percentsize = fd->percentSize;
}

bool TtextDraw::Draw(TCanvas* canvas, int x, int y, int TextHeight, const std::string& value, const TRect* pbox) {
    return Draw(canvas, Tpoints{{x, y}}, TextHeight, 0, 0, 0, value, nullptr, pbox, 0, nullptr, false);
}

bool TtextDraw::Draw(TCanvas* canvas, const Tpoints& a, int TextHeight, int hjustify, int vjustify, double rotation,
                     const std::string& value, Tview* view, const TRect* pbox, double maxgap,
                     const Txyvalues* original, bool justExtent) {
    if (!canvas || a.empty()) return false;
    TFont oldFont;
    oldFont.Assign(canvas->Font);
    if (selected) {
        outlinecolour = 0;
        outlinePixelwidth = 1;
        colour = 0x00FFFF;
    }
    Tstate st;
    st.canvas = canvas;
    st.a = &a;
    st.TextHeight = TextHeight;
    st.H = roundi(percentsize * static_cast<double>(TextHeight) / 100);
    st.hjustify = hjustify;
    st.vjustify = vjustify;
    st.rotation = std::isfinite(rotation) ? rotation : 0;
    st.value = &value;
    st.view = view;
    st.pbox = pbox;
    st.maxgap = maxgap;
    st.original = original;
    st.justExtent = justExtent;
    const bool result = st.H >= 4;
    TFontStyles style = 0;
    if (bold) style |= fsBold;
    if (italic) style |= fsItalic;
    if (underline) style |= fsUnderline;
    canvas->Font.Name = font;
    canvas->Font.Color = colour;
    canvas->Font.Style = style;
    canvas->Font.Orientation = 0;
    if (hjustify == hjCurved && a.size() >= 2) {
        if (st.H > 0) {
            canvas->Font.setHeight(fonts().fontHeight(canvas, st.H));
            st.F = std::abs(canvas->Font.Height());
            doCurveText(st);
        }
        if (selected) outlinePixelwidth = 0;
        return result;
    }
    if (a.size() >= 2)
        st.rotation = std::atan2(static_cast<double>(a[1].Y) - a[0].Y, static_cast<double>(a[1].X) - a[0].X);
    if (!isTextObject) opacity = 100;
    const bool wasOutline = outline;
    if (outline || outlinePixelwidth >= 1) {
        outline = true;
        st.penWidth = outlinePixelwidth >= 1 ? outlinePixelwidth : std::max(1, roundi(st.H * outlinewidth / 100));
    }
    if (st.H <= 3) {
        doMiniLine(st);
        return false;
    }
    canvas->Font.setHeight(fonts().fontHeight(canvas, st.H));
    st.F = std::abs(canvas->Font.Height());
    canvas->Brush.Style = bsClear;
    const HDC dc = canvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    if (lettersOf(value).size() == 1 && hjustify == hjCurved) st.hjustify = 1;
    if (st.hjustify >= 0 && st.hjustify <= 2 && maxgap != 0 && lettersOf(value).size() >= 2) {
        st.extra = roundi(st.H / 100.0 * maxgap);
        SetTextCharacterExtra(dc, st.extra);
    }
    // The block of lines and its offset.
    const int n = list && list->Count() > 1 ? list->Count() : 1;
    const int T = n * st.H + roundi((n - 1) * st.H * 0.4);
    int v = 0;
    if (vjustify == 0)
        v = -(T / 2);
    else if (vjustify >= 100 && vjustify < 500)
        v = -roundi((vjustify - 100) / 100.0 * T);
    else if (vjustify >= 500 && vjustify < 900)
        v = -roundi(((vjustify - 500) / 100.0 + 1) * T);
    if (n == 1) {
        showtext(st, a[0].X, a[0].Y, v, n == 1 && list && list->Count() == 1 ? list->Strings(0) : value, nullptr);
    } else {
        // Each line's shift left of the anchor; the largest places them all.
        double S = 0;
        for (int i = 0; i < n; ++i) {
            const double w = canvas->TextWidth(list->Strings(i));
            double s = 0;
            if (multiLineJustify == 1)
                s = w / 2;
            else if (multiLineJustify == 2)
                s = -w / 2;
            else if (multiLineJustify <= 0)
                s = hjustify == 0 ? w / 2 : hjustify == 2 ? w : 0;
            if (std::abs(s) > std::abs(S)) S = s;
        }
        TRect all{};
        for (int i = 0; i < n; ++i) {
            const std::string& line = list->Strings(i);
            // With the lines ending together, each starts a further line width left.
            int shift = roundi(S);
            if (multiLineJustify == 2) shift += canvas->TextWidth(line);
            showtext(st, a[0].X, a[0].Y, v + roundi((n - 1 - i) * 1.4 * st.H), line, S != 0 ? &shift : nullptr);
            all = unite(all, fextent);
        }
        fextent = all;
    }
    SetTextCharacterExtra(dc, 0);
    if (wasOutline || outline || selected) {
        outlinePixelwidth = 0;
        outline = false;
    }
    canvas->Font.Assign(oldFont);
    canvas->Brush.Style = bsSolid;
    return result;
}

// One line at the anchor (x, y), o pixels higher (a larger o lies higher); shift: how far left of
// the anchor it starts (none: by hjustify).
void TtextDraw::showtext(Tstate& st, int x, int y, int o, const std::string& s, const int* shift) {
    TCanvas* c = st.canvas;
    const int w = c->TextWidth(s);
    int h = 0;
    if (shift)
        h = *shift;
    else if (st.hjustify == 0)
        h = w / 2;
    else if (st.hjustify == 2)
        h = w;
    const double r = st.rotation;
    int rx = x - h, ry = y - o;
    if (r != 0) {
        rx = x + roundi(o * std::sin(r) - h * std::cos(r));
        ry = y - roundi(o * std::cos(r) + h * std::sin(r));
    }
    const HDC dc = c->Handle();
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    c->Font.Orientation = r != 0 ? -roundi(r * 1800 / pi) : 0;
    inkBox(c, rx, ry, s, TA_LEFT | TA_BASELINE, st.extra, fextent);
    const bool drawing = !st.justExtent;
    st.saved = false;
    if (drawing && ((opacity > 0 && opacity < 100) || effect != txNone)) {
        if (!saveBackground(st)) {
            c->Font.Orientation = 0;
            return;
        }
        if (effect != txNone) doeffect(st, rx, ry, s);
    }
    if (drawing) {
        c->Font.Color = colour;
        c->Brush.Style = bsClear;
        c->TextOut(rx, ry, s);
    }
    if (st.saved) {
        if (opacity < 100 && effect != txNone && manager().blend) {
            // Translucent letters over a solid halo: the background comes back over the glyphs only.
            const int tw = t.Right - t.Left, th = t.Bottom - t.Top;
            if (!mask) mask = std::make_unique<TBitmap>();
            mask->setPixelFormat(pf1bit);
            mask->SetSize(tw, th);
            TCanvas* mc = mask->Canvas();
            mc->Brush.Style = bsSolid;
            mc->Brush.Color = 0xFFFFFF;
            mc->FillRect(TRect{0, 0, tw, th});
            mc->Font.Assign(c->Font);
            mc->Font.Color = 0;
            mc->Brush.Style = bsClear;
            SetTextAlign(mc->Handle(), TA_LEFT | TA_BASELINE);
            SetBkMode(mc->Handle(), TRANSPARENT);
            mc->TextOut(rx - t.Left, ry - t.Top, s);
            mc->Brush.Style = bsSolid;
            manager().blend->PercentBlend(c, temp.get(), t.Left, t.Top, tw, th, 100 - opacity, mask.get(), true);
        } else {
            blendBack(c, 100 - opacity);
        }
    }
    if (outline && drawing) strokeText(c, rx, ry, s, st.penWidth, outlinecolour);
    c->Font.Orientation = 0;
}

void TtextDraw::inkBox(TCanvas* canvas, int x, int y, const std::string& s, uint32_t align, int extra, TRect& box) {
    const TFont& f = canvas->Font;
    for (const Tinked& k : finked)
        if (k.height == f.Height() && k.orientation == f.Orientation && k.style == f.Style && k.extra == extra &&
            k.align == align && k.text == s && k.font == f.Name) {
            box = TRect{k.box.Left + x, k.box.Top + y, k.box.Right + x, k.box.Bottom + y};
            return;
        }
    fonts().TextExtent(canvas, x, y, s, box);
    if (finked.size() >= 64) finked.clear();
    finked.push_back(Tinked{s, f.Name, f.Height(), f.Style, f.Orientation, extra, align,
                            TRect{box.Left - x, box.Top - y, box.Right - x, box.Bottom - y}});
}

// The background under the text (and its halo) into temp; false when none of it may change.
bool TtextDraw::saveBackground(Tstate& st) {
    TCanvas* c = st.canvas;
    t = fextent;
    if (st.pbox) t = intersect(t, *st.pbox);
    if (isEmpty(t)) return false;
    if (effect != txNone) {
        const int g = st.F / 2;
        t = TRect{t.Left - g, t.Top - g, t.Right + g, t.Bottom + g};
    }
    // Only what the canvas shows is saved: a work bitmap never outgrows the canvas.
    TRect seen;
    const int kind = GetClipBox(c->Handle(), &seen);
    if (kind == NULLREGION) return false;
    if (kind != ERROR) t = intersect(t, seen);
    if (isEmpty(t)) return false;
    if (!temp) {
        temp = std::make_unique<TBitmap>();
        temp->setPixelFormat(pf24bit);
    }
    temp->SetSize(t.Right - t.Left, t.Bottom - t.Top);
    BitBlt(temp->Canvas()->Handle(), 0, 0, t.Right - t.Left, t.Bottom - t.Top, c->Handle(), t.Left, t.Top, SRCCOPY);
    st.saved = true;
    return true;
}

void TtextDraw::blendBack(TCanvas* canvas, int percent) {
    if (percent <= 0 || !temp || !manager().blend) return;
    manager().blend->PercentBlend(canvas, temp.get(), t.Left, t.Top, percent);
}

// The halo of a line of text at its reference point, before its letters.
void TtextDraw::doeffect(Tstate& st, int x, int y, const std::string& s) {
    TCanvas* c = st.canvas;
    const HDC dc = c->Handle();
    const int stroke = haloColour(effect);
    if (effect >= txHalo && effect <= txBlackHalo) {
        const int e = roundi(0.8 * st.F);
        const int k = std::clamp(e / 3, 3, 10);
        const int q = roundi(10 - (k - 3) * 6.0 / 7);
        const int final = effect == txHalo ? 15 : effect == txGrayHalo ? 50 : 75;
        if (!st.saved || !temp) return;
        // Worked out on a copy of the box from the saved background, then put back.
        const int w = t.Right - t.Left, h = t.Bottom - t.Top;
        if (!halo) {
            halo = std::make_unique<TBitmap>();
            halo->setPixelFormat(pf24bit);
        }
        halo->SetSize(w, h);
        TCanvas* hc = halo->Canvas();
        const HDC hdc = hc->Handle();
        hc->Font.Assign(c->Font);
        hc->Brush.Style = bsClear;
        SetTextAlign(hdc, GetTextAlign(dc));
        SetTextCharacterExtra(hdc, st.extra);
        SetBkMode(hdc, TRANSPARENT);
        // k strokes along the letters' outlines, each narrower than the one before, each followed
        // by a blend of the background back at q %, and at last one at final %.
        std::vector<int> widths(static_cast<size_t>(k));
        for (int j = 1; j <= k; ++j)
            widths[static_cast<size_t>(j - 1)] = std::max(1, roundi(e * (k + 1.0 - j) / k));
        if (softHalo(*halo, *temp, x - t.Left, y - t.Top, s, widths, stroke, q, final))
            BitBlt(dc, t.Left, t.Top, w, h, hdc, 0, 0, SRCCOPY);
        hc->Brush.Style = bsSolid;
    } else if (effect >= txHardHalo && effect <= txBlackHardHalo) {
        int d = std::max(4, roundi(0.25 * st.F));
        if (d % 2 != 0) ++d;
        strokeText(c, x, y, s, d, stroke);
    }
}

// Curved text: the letters spread along the smooth curve through the chain, each turned to the
// curve's direction at its centre. The world chain and the view place it on the map; without
// them the pixel chain itself is the curve.
void TtextDraw::doCurveText(Tstate& st) {
    TCanvas* c = st.canvas;
    const std::vector<std::string> letters = lettersOf(*st.value);
    fextent = TRect{};
    if (letters.empty()) return;
    const bool onMap = st.view && st.original && st.original->size() >= 2;
    Tsinuous& curve = *lines().curve;
    if (onMap) {
        curve.setXY(*st.original);
    } else {
        curve.setXYi(*st.a);
    }
    const double L = curve.total;
    // A chain of no length has no direction to write along.
    if (!(L > 0) || !std::isfinite(L)) return;
    const double m = onMap ? st.view->mp() : 1.0;
    if (!(m > 0)) return;
    const double W = c->TextWidth(*st.value);
    const size_t n = letters.size();
    double g = n < 2 ? 0 : (L - W * m) / static_cast<double>(n - 1);
    double s = 0;
    if (st.maxgap > 0 && g / m > st.maxgap / 100 * st.H) {
        g = st.maxgap / 100 * st.H * m;
        s = (L - W * m) / 2 * (st.hjustify - hjCurved) / 100.0;
    }
    const HDC dc = c->Handle();
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    c->Brush.Style = bsClear;
    const double viewTurn = onMap ? st.view->rotation * pi / 180 : 0;
    struct Tplace {
        int x, y;
        double r;
        size_t i;
    };
    std::vector<Tplace> places;
    std::string before;
    for (size_t i = 0; i < n; ++i) {
        const std::string& ch = letters[i];
        if (ch != " ") {
            const double along = s + c->TextWidth(before) * m + static_cast<double>(i) * g + c->TextWidth(ch) * m / 2;
            const double u = std::min(1.0, std::max(0.0, along / L));
            double wx = 0, wy = 0;
            curve.getXY(wx, wy, u);
            int px = 0, py = 0;
            if (onMap) {
                st.view->screenXY(wx, wy, px, py);
            } else {
                px = roundi(wx);
                py = roundi(wy);
            }
            places.push_back(Tplace{px, py, curve.getDirection(u) + viewTurn, i});
        }
        before += ch;
    }
    if (effect != txNone && !st.justExtent)
        for (const Tplace& p : places) dotextOut(st, p.x, p.y, p.r, letters[p.i], true);
    TRect all{};
    for (const Tplace& p : places) {
        dotextOut(st, p.x, p.y, p.r, letters[p.i], false);
        all = unite(all, fextent);
    }
    fextent = all;
    c->Font.Orientation = 0;
}

// One letter of curved text centred at (x, y), turned by r; in the effect pass its halo.
void TtextDraw::dotextOut(Tstate& st, int x, int y, double r, const std::string& letter, bool effectPass) {
    TCanvas* c = st.canvas;
    const HDC dc = c->Handle();
    const int hh = st.TextHeight / 2;
    const int shift = st.vjustify == 100 ? -hh : st.vjustify == 500 ? hh : 0;
    t = TRect{x - hh, y - hh, x + hh, y + hh};
    c->Font.Orientation = r != 0 ? -roundi(r * 1800 / pi) : 0;
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    // The baseline half the capitals' height below the centre, across the letter's direction.
    const double down = shift + fonts().VisualFontHeight(c) / 2;
    const int bx = x - roundi(down * std::sin(r)), by = y + roundi(down * std::cos(r));
    if (effectPass) {
        Tstate one = st;
        inkBox(c, bx, by, letter, TA_CENTER | TA_BASELINE, 0, fextent);
        if (effect >= txHalo && effect <= txBlackHalo) {
            // The letter's own background over its box comes back between the strokes.
            fextent = unite(fextent, t);
            if (!saveBackground(one)) return;
        }
        doeffect(one, bx, by, letter);
        return;
    }
    inkBox(c, bx, by, letter, TA_CENTER | TA_BASELINE, 0, fextent);
    if (st.justExtent) return;
    c->Font.Color = colour;
    c->TextOut(bx, by, letter);
    if (outlinePixelwidth >= 1) strokeText(c, bx, by, letter, outlinePixelwidth, outlinecolour);
}

// Text too small to read: a line of its length in the text colour.
void TtextDraw::doMiniLine(Tstate& st) {
    TCanvas* c = st.canvas;
    const Tpoints& a = *st.a;
    c->Font.setHeight(fonts().fontHeight(c, 100));
    const double w = c->TextWidth(*st.value) * st.H / 100.0;
    c->Font.setHeight(std::min(-1, fonts().fontHeight(c, std::max(1, st.H))));
    double x1 = 0, x2 = 0;
    int half = std::max(10, roundi(w));
    switch (st.hjustify) {
    case 1:
        x2 = w;
        break;
    case 2:
        x2 = -roundi(w);
        break;
    case hjCurved: {
        const double len = a.size() >= 2 ? std::hypot(static_cast<double>(a[1].X) - a[0].X,
                                                      static_cast<double>(a[1].Y) - a[0].Y)
                                         : 0;
        x2 = len;
        half = roundi(len);
        break;
    }
    default:
        x1 = -roundi(w / 2);
        x2 = w / 2;
        break;
    }
    const double cr = std::cos(st.rotation), sr = std::sin(st.rotation);
    const TPoint p0{a[0].X + roundi(x1 * cr), a[0].Y + roundi(x1 * sr)};
    const TPoint p1{a[0].X + roundi(x2 * cr), a[0].Y + roundi(x2 * sr)};
    if (!st.justExtent) {
        c->Pen.Style = psSolid;
        c->Pen.Width = 1;
        c->Pen.Color = colour;
        c->MoveTo(p0.X, p0.Y);
        c->LineTo(p1.X, p1.Y);
    }
    fextent = TRect{a[0].X - half, a[0].Y - half, a[0].X + half, a[0].Y + half};
}
