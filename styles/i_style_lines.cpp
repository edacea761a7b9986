// Line drawing of the style drawers: strokes with their patterns and casings, the shapes at line
// ends, composite lines with side strokes, effects and symbols, pointer arrows, and hierarchy
// lines.
#include "i_style.h"

#include "i_style_internal.h"
#include "r_Geom.h"
#include "random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

using namespace i_style_internal;

namespace {

// Pixel coordinates made from reals stay within the drawing layer's range; a value that is no
// number becomes 0.
constexpr double coordLimit = (1 << 30) - 1;

int roundi(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -coordLimit, coordLimit)));
}

TlineMan& lines() {
    if (!lineman) lineman = new TlineMan();
    return *lineman;
}

Ttrig& trigs() {
    if (!trig) trig = new Ttrig();
    return *trig;
}

double distance(const TPoint& a, const TPoint& b) {
    return trigs().getdistance(a.X, a.Y, b.X, b.Y);
}

bool isOdd(int k) {
    return k % 2 != 0;
}

// The canvas area that drawing reaches (logical coordinates), widened by margin on every side;
// false when the context cannot tell.
struct Tvisible {
    double left = 0, top = 0, right = -1, bottom = -1;
    bool known = false;

    void take(HDC dc, double margin) {
        TRect r;
        const int kind = dc ? GetClipBox(dc, &r) : ERROR;
        known = kind != ERROR;
        if (kind == NULLREGION || !known) {
            left = top = 0;
            right = bottom = -1;
            return;
        }
        left = r.Left - margin;
        top = r.Top - margin;
        right = r.Right + margin;
        bottom = r.Bottom + margin;
    }
    [[nodiscard]] bool seesPoint(double x, double y, double reach) const {
        return !known || (x >= left - reach && x <= right + reach && y >= top - reach && y <= bottom + reach);
    }
    [[nodiscard]] bool seesBox(double x1, double y1, double x2, double y2) const {
        return !known || (x2 >= left && x1 <= right && y2 >= top && y1 <= bottom);
    }
    // The stretch [from, to] of the segment p1-p2 (as lengths along it, len long) that lies in the
    // area; from = to = len when none does.
    void span(const TPoint& p1, const TPoint& p2, double len, double& from, double& to) const {
        double t0 = 0, t1 = 1;
        const double dx = static_cast<double>(p2.X) - p1.X, dy = static_cast<double>(p2.Y) - p1.Y;
        auto edge = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double t = q / p;
            if (p < 0) {
                if (t > t1) return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0) return false;
                t1 = std::min(t1, t);
            }
            return true;
        };
        if (edge(-dx, p1.X - left) && edge(dx, right - p1.X) && edge(-dy, p1.Y - top) &&
            edge(dy, bottom - p1.Y)) {
            from = t0 * len;
            to = t1 * len;
        } else {
            from = to = len;
        }
    }
    // The places c along the segment p1-p2 (len long) where a mark can set a pixel of the area,
    // as [from, to]; from = to = len when there are none. A mark at c lies within [c + u0, c + u1]
    // along the segment and [v0, v1] across it (to the left of travel): the area, turned to the
    // segment and cut to that band across it, says where along it a mark must lie to reach it.
    void reach(const TPoint& p1, const TPoint& p2, double len, double u0, double u1, double v0, double v1,
               double& from, double& to) const {
        from = to = len;
        const double dx = (static_cast<double>(p2.X) - p1.X) / len,
                     dy = (static_cast<double>(p2.Y) - p1.Y) / len;
        double u[4], v[4];
        const double cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
        for (int i = 0; i < 4; ++i) {
            const double x = cx[i] - p1.X, y = cy[i] - p1.Y;
            u[i] = x * dx + y * dy;
            v[i] = y * dx - x * dy;
        }
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        const auto take = [&](double at) {
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        };
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            if (v[i] >= v0 && v[i] <= v1) take(u[i]);
            for (const double band : {v0, v1})
                if ((v[i] < band) != (v[j] < band))
                    take(u[i] + (band - v[i]) / (v[j] - v[i]) * (u[j] - u[i]));
        }
        if (!(lo <= hi)) return;
        const double a = std::max(lo - u1, 0.0), b = std::min(hi - u0, len);
        if (a <= b) {
            from = a;
            to = b;
        }
    }
};

// A figure filled with the context's brush, not stroked.
void fillFigure(HDC dc, std::initializer_list<TPoint> pts) {
    if (!dc || pts.size() < 2) return;
    BeginPath(dc);
    MoveToEx(dc, pts.begin()->X, pts.begin()->Y, nullptr);
    for (auto p = pts.begin() + 1; p != pts.end(); ++p) LineTo(dc, p->X, p->Y);
    CloseFigure(dc);
    EndPath(dc);
    FillPath(dc);
}

// A disc of the ellipse in the box, filled with the brush and not outlined. (Filled as a path:
// the layer's Ellipse without a pen fills a row fewer than it fills columns.)
void fillEllipse(HDC dc, int left, int top, int right, int bottom) {
    BeginPath(dc);
    Ellipse(dc, left, top, right, bottom);
    EndPath(dc);
    FillPath(dc);
}

} // namespace

// ---- TSimplelineDraw ----

namespace {

// The chain stroked straight on the canvas's pixels (px), where that gives the layer's pixels for
// the pen (width, ends; asPath: stroked as a path's figure alone); false, and nothing drawn, where
// the layer must stroke it.
bool strokeDirectly(TcanvasPixels* px, const Tpoints& xy, int width, bool roundEnds, uint32_t colour,
                    bool asPath = false) {
    if (!px || xy.size() < 2) return false;
    if (width > 1) return wideLine(*px, xy, width, roundEnds, colour, asPath);
    if (xy.size() == 2) {
        if (xy[0] == xy[1]) return false;
        cosmeticLine(*px, xy[0].X, xy[0].Y, xy[1].X, xy[1].Y, colour);
    } else {
        cosmeticPolyline(*px, xy.data(), xy.size(), colour);
    }
    return true;
}

// A pattern shorter than this (pixels) is not walked: the stroke is drawn whole.
constexpr double minRepeat = 1;

} // namespace

// The state of one walk along a chain: where the pattern stands and the piece being walked.
struct TSimplelineDraw::Twalk {
    HDC dc = nullptr;
    TcanvasPixels* px = nullptr; // the canvas's pixels, where pieces are set directly
    bool roundEnds = false;      // the pen of this pass
    bool oneByOne = false;       // the whole chain walked, out of sight too
    bool twoPasses = false;
    int pass = 0;
    COLORREF passColour = 0; // of the last pixels of this pass's pieces
    double c = 0;            // from the segment's start to the next boundary
    int k = -1;              // pattern index of the last boundary passed
    int n = 0;               // 1 after an odd number of symbols placed, else 0
    TPoint pen{};            // where a zig-zag's next line starts
    std::vector<TPoint> piece;
    bool hasEnd = false;
    TPoint endPixel{};
    Tpoints unique; // scratch of addPiece()
    int penWidth = 1;
    Tvisible visible;
    // The current segment: its length, its visible stretch, whether whole pattern repeats may be
    // passed over on it, and whether a boundary was acted on along it.
    double len = 0, from = 0, to = 0;
    bool jumps = false;
    bool actedHere = false;

    // The pass that strokes the piece of that pattern index: with two passes the first piece of
    // the pattern (the dash, or the dot of dots) is the first pass's, the dots of the dotted
    // dashes the second's.
    [[nodiscard]] bool ownPiece(int index) const { return !twoPasses || (index == 0) == (pass == 0); }

    void startPiece(const TPoint& p) {
        piece.clear();
        piece.push_back(p);
        hasEnd = false;
    }

    // The end of "on" piece index at p: the piece reaches p, and p's pixel is set (a one-pixel
    // line leaves out its last pixel) in the colour of the pass that strokes the piece.
    void endPiece(const TPoint& p, int index) {
        piece.push_back(p);
        if (!ownPiece(index)) return;
        hasEnd = true;
        endPixel = p;
    }

    // The boundary of odd index kb closes "on" piece kb - 1.
    void finishPiece(int kb) {
        if (kb >= 1 && piece.size() >= 2 && ownPiece(kb - 1) && addPiece(piece.data(), piece.size()) && hasEnd)
            setPixel(endPixel);
        piece.clear();
        hasEnd = false;
    }

    // A zig-zag's line from the pen to p, a piece of its own.
    void lineTo(const TPoint& p) {
        const TPoint line[2] = {pen, p};
        addPiece(line, 2);
        pen = p;
    }

    void setPixel(const TPoint& p) {
        if (!oneByOne && !visible.seesPoint(p.X, p.Y, 0)) return;
        if (px)
            px->set(p.X, p.Y, passColour);
        else
            SetPixel(dc, p.X, p.Y, passColour);
    }

    // Strokes the piece as the layer strokes a path of it alone (a one-pixel pen's as a polyline);
    // false when it is out of sight.
    bool addPiece(const TPoint* given, size_t count) {
        // A point that repeats the one before it adds nothing but a step of no direction, which
        // the engine may cap either way; a piece of no length keeps two points, a dot.
        unique.clear();
        for (size_t i = 0; i < count; ++i)
            if (unique.empty() || !(given[i] == unique.back())) unique.push_back(given[i]);
        if (unique.size() == 1) unique.push_back(unique[0]);
        TRect box{unique[0].X, unique[0].Y, unique[0].X, unique[0].Y};
        for (const TPoint& q : unique) {
            box.Left = std::min(box.Left, q.X);
            box.Right = std::max(box.Right, q.X);
            box.Top = std::min(box.Top, q.Y);
            box.Bottom = std::max(box.Bottom, q.Y);
        }
        if (!visible.seesBox(box.Left, box.Top, box.Right, box.Bottom)) return false;
        const auto colour = static_cast<uint32_t>(passColour) & 0xFFFFFF;
        const int n = static_cast<int>(unique.size());
        // A piece of no length: a wide pen's end (the layer's path strokes nothing for it).
        if (unique[0] == unique[1] && n == 2) {
            if (px && penWidth > 1)
                dotOfNoLength(*px, unique[0], penWidth, roundEnds, colour);
            else
                Polyline(dc, unique.data(), n);
            return true;
        }
        if (strokeDirectly(px, unique, penWidth, roundEnds, colour, true)) return true;
        if (penWidth <= 1) {
            Polyline(dc, unique.data(), n);
        } else {
            BeginPath(dc);
            Polyline(dc, unique.data(), n);
            EndPath(dc);
            StrokePath(dc);
        }
        return true;
    }

    // The segment p1-p2 begins; repeat is the pattern's length when whole repeats may be passed
    // over where the segment is out of sight, else 0.
    void segment(const TPoint& p1, const TPoint& p2, double length, double repeat) {
        len = length;
        actedHere = false;
        // Passing over pays only on segments many repeats long.
        jumps = repeat > 0 && visible.known && len > 8 * repeat;
        if (jumps) visible.span(p1, p2, len, from, to);
    }

    // Passes c over whole repeats of the pattern while it lies out of sight before or after the
    // visible stretch, keeping one repeat in hand either side; the number of repeats passed, 0
    // for none. Only after a boundary was acted on along the segment, so that whatever joins the
    // boundaries (a zig-zag's lines, a piece round its vertex) stays out of sight too.
    double jump(double repeat) {
        if (!jumps || !actedHere) return 0;
        double limit = 0;
        if (c < from)
            limit = from;
        else if (c > to)
            limit = len;
        else
            return 0;
        const double r = std::floor((limit - c) / repeat) - 1;
        if (!(r >= 1)) return 0;
        c += r * repeat;
        return r;
    }
};

TSimplelineDraw::TSimplelineDraw() : fwalk(std::make_unique<Twalk>()) {
    clear();
}

TSimplelineDraw::~TSimplelineDraw() {
    if (fpen) DeleteObject(fpen);
}

void TSimplelineDraw::clear() {
    TstyleMan& m = manager();
    width = m.PixelWidth(0.2);
    colour = 0;
    autocolour = 0;
    dotcolour = -1;
    ftype = ltSolid;
    backcolour = -1;
    dash = 4;
    dot = 1;
    gap = 2;
    backwidth = 0;
    steps = 0;
    step.clear();
    patternRepeat = 0;
    hasSecondSymbol = false;
}

void TSimplelineDraw::load(TLineData* ld) {
    clear();
    ftype = ltNone;
    if (!ld) {
        settype(ltNone);
        return;
    }
    TstyleMan& m = manager();
    width = m.PixelWidth(ld->width);
    colour = painted(ld->colour, ld->tint);
    dotcolour = ld->dotcolour == -1 || ld->linetype == ltDots ? colour : painted(ld->dotcolour, ld->dottint);
    // Written back, so that the part says what is drawn; a value that is no number is too small.
    if (!(ld->gap >= 0.1)) ld->gap = 2.0;
    if (!(ld->dot >= 0.1)) ld->dot = 0.1;
    if (!(ld->dash >= 0.3)) ld->dash = 3.0;
    if (!(ld->spacing >= 0.3)) ld->spacing = 2.0;
    gap = m.PixelWidthD(ld->gap, 2);
    dot = m.PixelWidthD(ld->width); // a dot is as long as the line is wide
    dash = m.PixelWidthD(ld->dash, 3);
    spacing = m.PixelWidthD(ld->spacing, 3);
    if (ld->withBackLine) {
        backcolour = painted(ld->backcolour, ld->backtint);
        if (ld->linetype == ltSymbol) {
            backwidth = m.PixelWidth(ld->backextrawidth);
        } else {
            backwidth = m.PixelWidth(ld->width + ld->backextrawidth);
            if (ld->backextrawidth > 0 && backwidth < width + 2) backwidth = width + 2;
        }
    } else {
        backcolour = -1;
    }
    autocolour = ld->autocolour;
    settype(ld->linetype);
}

void TSimplelineDraw::settype(int value) {
    ftype = value;
    const double x = dot / 2 + gap;
    switch (value) {
    case ltDashed:
        step = {dash, gap};
        break;
    case ltDots:
        step = {0, gap + dot};
        break;
    case ltDotDash:
        step = {dash, x, 1, x};
        break;
    case ltDotDotDash:
        step = {dash, x, 0, gap + dot, 0, x};
        break;
    case ltSymbol:
        step = {spacing / 2, spacing / 2};
        offset = 1;
        break;
    case ltZigZag:
        step = {dash, dash};
        offset = gap;
        break;
    default:
        step.clear();
    }
    steps = static_cast<int>(step.size());
    patternRepeat = 0;
    for (const double s : step) patternRepeat += s;
}

HPEN TSimplelineDraw::geometricPen(int penWidth, int penColour, uint32_t caps) {
    if (!fpen || fpenWidth != penWidth || fpenColour != penColour || fpenCaps != caps) {
        if (fpen) DeleteObject(fpen);
        LOGBRUSH lb;
        lb.lbStyle = BS_SOLID;
        lb.lbColor = static_cast<COLORREF>(penColour) & 0xFFFFFF;
        fpen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | caps | PS_JOIN_ROUND,
                            static_cast<uint32_t>(std::max(penWidth, 1)), &lb, 0, nullptr);
        fpenWidth = penWidth;
        fpenColour = penColour;
        fpenCaps = caps;
    }
    return fpen;
}

void TSimplelineDraw::Draw(TCanvas* canvas, const Tpoints& xy) {
    if (!canvas || xy.size() < 2 || ftype == ltNone) return;
    fcanvas = canvas;
    const TstyleMan& m = manager();
    // The canvas's own pixels, where the strokes are set directly as the layer would set them.
    TcanvasPixels pixels;
    TcanvasPixels* px = pixels.take(canvas) ? &pixels : nullptr;
    // (The canvas's pen has round ends and joins when wider than a pixel.)
    if (backcolour != -1 && (m.roadstatus == 0 || m.roadstatus == 1) &&
        !strokeDirectly(px, xy, backwidth, true, static_cast<uint32_t>(backcolour) & 0xFFFFFF)) {
        canvas->Pen.Width = backwidth;
        canvas->Pen.Color = backcolour;
        canvas->Pen.Style = psSolid;
        canvas->Polyline(xy);
    }
    if (m.roadstatus == 1) return;
    canvas->Pen.Width = width;
    canvas->Pen.Color = colour;
    canvas->Pen.Style = psSolid;
    const bool dotted = ftype == ltDots || ftype == ltDotDash || ftype == ltDotDotDash;
    const bool twoPasses = dotted && (width > 1 || colour != dotcolour);
    HDC dc = canvas->RequiredState();
    if (!dc) return;
    // Dots keep the plain pen, whose round ends make each piece of no length a dot.
    HPEN mine = width > 1 && ftype != ltDots ? geometricPen(width, colour, PS_ENDCAP_FLAT) : nullptr;
    const HGDIOBJ plain = mine ? SelectObject(dc, mine) : nullptr;
    auto restore = [&] {
        if (mine && GetCurrentObject(dc, OBJ_PEN) == mine) SelectObject(dc, plain);
    };
    const bool walks = steps > 0 && patternRepeat >= minRepeat;
    if (ftype == ltSolid || (!walks && ftype != ltSymbol && steps > 0)) {
        // A pattern too fine to walk looks solid.
        if (!strokeDirectly(px, xy, width, false, static_cast<uint32_t>(colour) & 0xFFFFFF))
            Polyline(dc, xy.data(), static_cast<int>(xy.size()));
        restore();
        return;
    }
    if (!walks) {
        restore();
        return;
    }
    // The walk's state is taken for the drawing, so that a symbol handler drawing with this
    // drawer again walks with a state of its own.
    std::unique_ptr<Twalk> held = std::move(fwalk);
    if (!held) held = std::make_unique<Twalk>();
    Twalk& w = *held;
    w.dc = dc;
    w.px = px;
    // Dots keep the canvas's plain pen, which has round ends when wider than a pixel.
    w.roundEnds = ftype == ltDots;
    w.oneByOne = pieceByPiece;
    w.penWidth = width;
    w.twoPasses = twoPasses;
    w.pass = 0;
    w.passColour = static_cast<COLORREF>(colour) & 0xFFFFFF;
    // Walked piece by piece, the whole chain is walked and every piece stroked.
    double reach = std::max(width, backwidth) / 2.0 + 2 + (ftype == ltZigZag ? std::abs(offset) : 0);
    // Symbols reach as far as their drawer says; the drawer's own circles a quarter of a step.
    if (ftype == ltSymbol) reach = onSymbol ? symbolReach : std::abs(step[0]) / 4 + 2;
    w.visible.take(pieceByPiece || !(reach >= 0) ? nullptr : dc, std::isfinite(reach) ? reach : 0);
    doline(w, xy);
    restore();
    if (twoPasses) {
        canvas->Pen.Color = dotcolour;
        dc = canvas->RequiredState();
        HPEN round = width > 1 ? geometricPen(width, dotcolour, PS_ENDCAP_ROUND) : nullptr;
        const HGDIOBJ before = round ? SelectObject(dc, round) : nullptr;
        w.dc = dc;
        w.roundEnds = true;
        w.pass = 1;
        w.passColour = static_cast<COLORREF>(dotcolour) & 0xFFFFFF;
        doline(w, xy);
        if (round && GetCurrentObject(dc, OBJ_PEN) == round) SelectObject(dc, before);
    }
    fwalk = std::move(held);
}

void TSimplelineDraw::doline(Twalk& w, const Tpoints& xy) {
    w.c = 0;
    if (ftype == ltSymbol) {
        // The symbols are centred on the chain: the spare length is split between its ends.
        const double q = lines().linelength(xy) / spacing;
        w.c = (q - std::trunc(q)) * spacing / 2;
    }
    w.k = -1;
    w.n = 0;
    w.pen = xy[0];
    w.piece.clear();
    w.hasEnd = false;
    const bool dashed = ftype >= ltDashed && ftype <= ltDotDotDash;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const TPoint& p1 = xy[i];
        const TPoint& p2 = xy[i + 1];
        const double len = distance(p1, p2);
        // A segment of no length holds no boundary and has no direction.
        if (!(len > 0)) continue;
        if (ftype == ltZigZag)
            doZigZag(w, p1, p2, len);
        else if (ftype == ltSymbol)
            doSymbol(w, p1, p2, len);
        else
            doSegment(w, p1, p2, len);
        w.c -= len;
    }
    if (ftype == ltZigZag) {
        w.lineTo(xy.back());
    } else if (dashed) {
        // An "on" piece still open ends with the chain.
        if (!isOdd(w.k)) ++w.k;
        w.finishPiece(w.k);
    }
}

namespace {

// The boundary at distance c along the segment p1-p2 of length len.
TPoint boundary(const TPoint& p1, const TPoint& p2, double c, double len) {
    const double t = c / len;
    return TPoint{roundi(p1.X + t * (static_cast<double>(p2.X) - p1.X)),
                  roundi(p1.Y + t * (static_cast<double>(p2.Y) - p1.Y))};
}

} // namespace

void TSimplelineDraw::doSegment(Twalk& w, const TPoint& p1, const TPoint& p2, double len) {
    w.segment(p1, p2, len, patternRepeat);
    while (w.c < len) {
        if (w.jump(patternRepeat) > 0) continue;
        const TPoint p = boundary(p1, p2, w.c, len);
        if (isOdd(w.k)) {
            // The end of an "off" piece: the "on" piece before it is stroked, the next begins.
            w.finishPiece(w.k);
            w.startPiece(p);
        } else {
            // Also where the piece ends on the segment's first point: a dot there (the first of a
            // dotted chain, or one on a vertex) is its end pixel alone.
            w.endPiece(p, w.k);
        }
        w.actedHere = true;
        if (++w.k >= steps) w.k = 0;
        w.c += step[static_cast<size_t>(w.k)];
    }
    // Inside an "on" piece: it follows the chain round the vertex.
    if (!isOdd(w.k)) w.piece.push_back(p2);
}

void TSimplelineDraw::doZigZag(Twalk& w, const TPoint& p1, const TPoint& p2, double len) {
    w.segment(p1, p2, len, patternRepeat);
    while (w.c < len) {
        // One peak a repeat: the side alternates with every one passed over.
        if (const double r = w.jump(patternRepeat); r > 0) {
            if (std::fmod(r, 2) == 1) offset = -offset;
            continue;
        }
        if (isOdd(w.k)) {
            const TPoint p = boundary(p1, p2, w.c, len);
            if (w.k == -1)
                w.pen = p;
            else
                w.lineTo(p);
        } else {
            const double t = w.c / len;
            const double ex = static_cast<double>(p2.X) - p1.X, ey = static_cast<double>(p2.Y) - p1.Y;
            const double x = p1.X + t * ex, y = p1.Y + t * ey;
            const TPoint peak{roundi(x - offset * ey / len), roundi(y + offset * ex / len)};
            offset = -offset;
            // Also a peak on the segment's first point (a vertex): without it the wave would run
            // flat past the vertex.
            w.lineTo(peak);
            w.setPixel(peak);
        }
        w.actedHere = true;
        if (++w.k >= steps) w.k = 0;
        w.c += step[static_cast<size_t>(w.k)];
    }
}

void TSimplelineDraw::doSymbol(Twalk& w, const TPoint& p1, const TPoint& p2, double len) {
    symboldx = (static_cast<double>(p2.X) - p1.X) / len;
    symboldy = (static_cast<double>(p2.Y) - p1.Y) / len;
    w.segment(p1, p2, len, patternRepeat);
    // Nothing joins one symbol to the next: repeats out of sight are passed over from the start.
    w.actedHere = true;
    while (w.c < len) {
        // One symbol a repeat: the second symbols and the sides alternate with every one passed.
        if (const double r = w.jump(patternRepeat); r > 0) {
            if (std::fmod(r, 2) == 1) {
                offset = -offset;
                w.n = w.n == 0 ? 1 : 0;
            }
            continue;
        }
        if (isOdd(w.k)) {
            const TPoint p = boundary(p1, p2, w.c, len);
            if (w.visible.seesPoint(p.X, p.Y, 0)) {
                symbolx = p.X;
                symboly = p.Y;
                isSecondSymbol = hasSecondSymbol && w.n != 0;
                if (onSymbol) {
                    onSymbol(this);
                } else {
                    const int r = roundi(step[0] / 4);
                    Ellipse(w.dc, p.X - r, p.Y - r, p.X + r, p.Y + r);
                }
            }
            offset = -offset;
            w.n = w.n == 0 ? 1 : 0;
        }
        if (++w.k >= steps) w.k = 0;
        w.c += step[static_cast<size_t>(w.k)];
    }
}

void TSimplelineDraw::DrawPath(TCanvas* canvas) {
    HDC dc = canvas ? canvas->Handle() : nullptr;
    if (!dc || !FlattenPath(dc)) return;
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0) return;
    std::vector<TPoint> pts(static_cast<size_t>(n));
    std::vector<uint8_t> types(static_cast<size_t>(n));
    if (GetPath(dc, pts.data(), types.data(), n) != n) return;
    Tpoints chain;
    for (int i = 0; i < n; ++i) {
        if ((types[static_cast<size_t>(i)] & ~PT_CLOSEFIGURE) == PT_MOVETO && !chain.empty()) {
            Draw(canvas, chain);
            chain.clear();
        }
        chain.push_back(pts[static_cast<size_t>(i)]);
    }
    Draw(canvas, chain);
}

// ---- TlineEnd ----

namespace {

// Half-width and length of an arrow end of half-size f.
void arrowShape(int endType, int f, int& a, int& b) {
    a = f;
    b = f;
    if (endType == leSquatArrow) b = f / 2;
    if (endType == leMediumArrow) a = f / 2;
    if (endType == leFineArrow) a = f / 4;
}

bool isArrowEnd(int endType) {
    return endType >= leArrow && endType <= leFineArrow;
}

// Points of the quarter arc of radius g about (cx, cy) from angle a0 to a1 (radians, y down),
// both ends included.
void fillet(Tpoints& out, double cx, double cy, double g, double a0, double a1) {
    const int n = std::clamp(static_cast<int>(std::ceil(g / 2)), 2, 64);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        out.push_back(TPoint{roundi(cx + g * std::cos(a)), roundi(cy + g * std::sin(a))});
    }
}

// The hammerhead of half-length h and half-thickness p in the end's turned space: a crossbar 2h
// long at the end point, with rounded inner corners into the line; its whole outline, and its
// halves from the stem (where the line meets it) to (0, -p), the -x half and the +x half.
struct Thammer {
    Tpoints outline, minusX, plusX;

    Thammer(int h, int p) {
        int g = 3 * p > h - 3 ? h - p - 3 : 2 * p;
        g = std::max(g, 0); // no fillet when the bar is too short for one
        constexpr double pi = std::numbers::pi;
        Tpoints plusFillet, minusFillet;
        fillet(plusFillet, p + g, p + g, g, -pi / 2, -pi); // (p + g, p) to (p, p + g)
        fillet(minusFillet, -p - g, p + g, g, 0, -pi / 2); // (-p, p + g) to (-p - g, p)
        outline = {{0, -p}, {h, -p}, {h, p}};
        outline.insert(outline.end(), plusFillet.begin(), plusFillet.end());
        outline.insert(outline.end(), minusFillet.begin(), minusFillet.end());
        outline.insert(outline.end(), {{-h, p}, {-h, -p}, {0, -p}});
        minusX = minusFillet;
        minusX.insert(minusX.end(), {{-h, p}, {-h, -p}, {0, -p}});
        plusX.assign(plusFillet.rbegin(), plusFillet.rend());
        plusX.insert(plusX.end(), {{h, p}, {h, -p}, {0, -p}});
    }
};

} // namespace

TlineEnd::TlineEnd(TlineDraw* aline)
    : bm(std::make_unique<TBitmap>()), line(aline), trans(std::make_unique<Ttrans>()) {
    bm->setPixelFormat(pf24bit);
}

TlineEnd::~TlineEnd() = default;

void TlineEnd::load(TlineEndData* led) {
    if (!led) {
        clear();
        return;
    }
    endType = led->endType;
    size = manager().PixelWidthD(led->size);
}

void TlineEnd::clear() {
    endType = leNone;
}

bool TlineEnd::place(TCanvas* canvas, int x1, int y1) {
    fplaced = false;
    HDC dc = canvas ? canvas->Handle() : nullptr;
    TRect seen;
    if (!dc || GetClipBox(dc, &seen) == ERROR) return false;
    // The square of 2r + 1 about the end, cut to what the canvas shows: a size read from a file
    // can ask for any square, and only this part of it can reach the canvas.
    double r = std::nearbyint(0.75 * size);
    if (!(r >= 0)) r = 0;
    r = std::min(r, coordLimit);
    const auto left = static_cast<int>(std::max<double>(x1 - r, seen.Left));
    const auto top = static_cast<int>(std::max<double>(y1 - r, seen.Top));
    const auto right = static_cast<int>(std::min<double>(x1 + r + 1, seen.Right));
    const auto bottom = static_cast<int>(std::min<double>(y1 + r + 1, seen.Bottom));
    if (right <= left || bottom <= top) return false;
    box = TRect{left, top, right, bottom};
    bm->SetSize(right - left, bottom - top);
    if (bm->Width() != right - left || bm->Height() != bottom - top) return false;
    bmbox = TRect{0, 0, bm->Width(), bm->Height()};
    fplaced = true;
    return true;
}

void TlineEnd::turn(int x1, int y1, int x2, int y2) {
    // The end point becomes the origin and +y points into the line; -x lies on the right of the
    // direction of travel at the start and on its left at the finish.
    const double a = trigs().arcTan(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    trans->move(bm->Canvas(), static_cast<double>(x1) - box.Left, static_cast<double>(y1) - box.Top, -a);
}

void TlineEnd::PreDraw(TCanvas* canvas, int x1, int y1, int x2, int y2) {
    fplaced = false;
    if (endType == leNone || endType == leJunction || endType == leRoundabout) return;
    if (!place(canvas, x1, y1)) return;
    const TstyleMan& m = manager();
    const TSimplelineDraw* base = line ? line->base.get() : nullptr;
    if (base && (base->backwidth < 1 || m.roadstatus >= 2)) return;
    // A road junction has no shape: the copy back would change nothing.
    if (endType == leRoadJunction) return;
    TCanvas* c = bm->Canvas();
    HDC bmdc = c->Handle();
    BitBlt(bmdc, 0, 0, bm->Width(), bm->Height(), canvas->Handle(), box.Left, box.Top, SRCCOPY);
    c->Pen.Style = psSolid;
    c->Pen.Width = base ? base->backwidth - base->width : canvas->Pen.Width;
    c->Pen.Color = base ? base->backcolour : canvas->Pen.Color;
    c->Brush.Style = bsSolid;
    c->Brush.Color = base ? base->backcolour : canvas->Brush.Color;
    const int f = roundi(size / 2);
    const int half = base ? roundi(base->width / 2.0) : 0;
    turn(x1, y1, x2, y2);
    if (endType == leBlob || endType == leRing) {
        c->Ellipse(-f, -f, f + 1, f + 1);
    } else if (isArrowEnd(endType)) {
        int a = 0, b = 0;
        arrowShape(endType, f, a, b);
        a = std::max(a, half);
        c->Polygon({{0, 0}, {-a, b}, {a, b}, {0, 0}});
    } else if (endType == leHammerhead) {
        c->Polygon(Thammer(f, base ? half : f / 3).outline);
    } else if (endType == leTail) {
        const int a = std::max(f, half);
        c->Polyline({{0, 0}, {-a, f}, {a, f}});
    }
    trans->clear();
    BitBlt(canvas->Handle(), box.Left, box.Top, bm->Width(), bm->Height(), bmdc, 0, 0, SRCCOPY);
}

void TlineEnd::Draw(TCanvas* canvas, int x1, int y1, int x2, int y2) {
    if (endType == leNone || endType == leJunction || endType == leRoundabout) return;
    // Nothing is drawn in the casing pass, nor for a road junction: the white bitmap would leave
    // the canvas as it is.
    if (!fplaced || !canvas || manager().roadstatus == 1 || endType == leRoadJunction) return;
    TSimplelineDraw* base = line ? line->base.get() : nullptr;
    TSimplelineDraw* nearSide = line ? (isStart ? line->right.get() : line->left.get()) : nullptr;
    TSimplelineDraw* farSide = line ? (isStart ? line->left.get() : line->right.get()) : nullptr;
    TCanvas* c = bm->Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xFFFFFF;
    c->FillRect(bmbox);
    c->Brush.Color = base ? base->colour : canvas->Brush.Color;
    c->Pen.Style = psClear;
    const int q = std::max(1, roundi(size / 2));
    const int half = base ? roundi(base->width / 2.0) : 0;
    HDC bmdc = c->RequiredState();
    turn(x1, y1, x2, y2);
    if (endType == leBlob || endType == leRing) {
        if (endType == leRing) {
            const int inner = q - std::max(1, roundi(size / 8));
            BeginPath(bmdc);
            Ellipse(bmdc, -q, -q, q + 1, q + 1);
            Ellipse(bmdc, -inner, -inner, inner + 1, inner + 1);
            EndPath(bmdc);
            SetPolyFillMode(bmdc, ALTERNATE);
            FillPath(bmdc);
        } else {
            fillEllipse(bmdc, -q, -q, q + 1, q + 1);
        }
        // The side strokes round the circle: the near side round its -x half from the tip to the
        // radial towards the line's edge, the far side round the +x half back to the tip.
        const int k = std::max(1, half);
        auto arc = [&](TSimplelineDraw* side, int xs, int ys, int xe, int ye) {
            if (!side || side->linetype() == ltNone) return;
            BeginPath(bmdc);
            Arc(bmdc, -q, -q, q + 1, q + 1, xs, ys, xe, ye);
            EndPath(bmdc);
            side->DrawPath(c);
        };
        arc(nearSide, 0, -q, -k, q);
        arc(farSide, k, q, 0, -q);
    } else if (isArrowEnd(endType)) {
        int a = 0, b = 0;
        arrowShape(endType, q, a, b);
        a = std::max(a, half);
        c->Polygon({{0, 0}, {-a, b}, {a, b}, {0, 0}});
        if (nearSide) nearSide->Draw(c, {{0, 0}, {-a, b}, {-half, b}});
        if (farSide) farSide->Draw(c, {{0, 0}, {a, b}, {half, b}});
    } else if (endType == leHammerhead) {
        const Thammer hammer(q, base ? half : q / 3);
        c->Polygon(hammer.outline);
        if (nearSide) nearSide->Draw(c, hammer.minusX);
        if (farSide) farSide->Draw(c, hammer.plusX);
    } else if (endType == leTail && base) {
        // Two chevrons in the base stroke's own manner.
        const int a = std::max(q / 2, half);
        BeginPath(bmdc);
        MoveToEx(bmdc, -a, a, nullptr);
        LineTo(bmdc, 0, 2 * a);
        LineTo(bmdc, a, a);
        MoveToEx(bmdc, -a, 2 * a, nullptr);
        LineTo(bmdc, 0, 3 * a);
        LineTo(bmdc, a, 2 * a);
        EndPath(bmdc);
        base->DrawPath(c);
    }
    trans->clear();
    c->Pen.Style = psSolid;
    TransparentBlt(canvas->Handle(), box.Left, box.Top, bm->Width(), bm->Height(), c->Handle(), 0, 0,
                   bm->Width(), bm->Height(), 0xFFFFFF);
}

// ---- TlineDraw ----

// The state of one effect line: the effect, its sizes in pixels, the pass and the marks so far.
struct TlineDraw::Tmarks {
    TCanvas* canvas = nullptr;
    HDC dc = nullptr;
    const TeffectData* effect = nullptr;
    int type = 0;
    double w = 0; // mark width
    double s = 0; // spacing
    bool centre = false;
    int phase = 0;
    int m = 0;
    // Where a mark's pixels lie about its place: along the segment and to the left of travel.
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    // The embankment's ticks, one between each two points placed: those in sight, each with the
    // number of ticks out of sight before it (each of which would have drawn its random width).
    struct Ttick {
        xyrec a, b;
        int64_t unseenBefore = 0;
    };
    std::vector<Ttick> ticks;
    bool placed = false; // a point is placed
    xyrec last{};        // the last point placed
    int64_t unseen = 0;  // ticks out of sight since the last tick in sight
    Tvisible visible;

    // A point of the embankment: the tick from the last one is kept when it can be in sight.
    void place(const xyrec& p, bool seen) {
        if (placed) {
            const double len = trigs().getdistance(last.x, last.y, p.x, p.y);
            if (seen) {
                ticks.push_back(Ttick{last, p, unseen});
                unseen = 0;
            } else if (len > 0) {
                ++unseen;
            }
        }
        last = p;
        placed = true;
    }
};

TlineDraw::TlineDraw()
    : trans(std::make_unique<Ttrans>()), base(std::make_unique<TSimplelineDraw>()),
      left(std::make_unique<TSimplelineDraw>()), right(std::make_unique<TSimplelineDraw>()),
      centre(std::make_unique<TSimplelineDraw>()), symbol1(std::make_unique<TsymbolDraw>()),
      symbol2(std::make_unique<TsymbolDraw>()), start(std::make_unique<TlineEnd>(this)),
      finish(std::make_unique<TlineEnd>(this)), buffer(std::make_unique<TbufferLite>()),
      righteffect(std::make_unique<TeffectData>(nullptr)), lefteffect(std::make_unique<TeffectData>(nullptr)),
      centreeffect(std::make_unique<TeffectData>(nullptr)) {
    base->onSymbol = [this](TObject* sender) { doLineSymbol(sender); };
    start->isStart = true;
    clear();
}

TlineDraw::~TlineDraw() = default;

void TlineDraw::clear() {
    base->clear();
    for (TSimplelineDraw* side : {right.get(), left.get(), centre.get()}) {
        side->clear();
        side->settype(ltNone);
    }
    righteffect->clear();
    lefteffect->clear();
    centreeffect->clear();
    symbol1->clear();
    symbol2->clear();
    start->clear();
    finish->clear();
}

void TlineDraw::load(Tstyledef* sd) {
    if (!sd || !sd->Line) {
        clear();
        return;
    }
    TFancyLineData& L = *sd->Line;
    base->load(L.base.get());
    base->hasSecondSymbol = L.hassecondsymbol;
    if (!L.base) base->clear();
    right->load(L.right.get());
    centre->load(L.centre.get());
    left->load(L.left.get());
    // Without a symbol part the drawer keeps what it had.
    if (L.symbol) symbol1->load(L.symbol.get());
    if (L.symbol2) symbol2->load(L.symbol2.get());
    symbolorientation = L.symbolOrientation;
    righteffect->assign(L.righteffect.get());
    lefteffect->assign(L.lefteffect.get());
    centreeffect->assign(L.centreeffect.get());
    start->load(L.startEnd.get());
    finish->load(L.finishEnd.get());
}

void TlineDraw::Draw(TCanvas* acanvas, const Tpoints& xy, bool closed) {
    if (!acanvas || xy.size() < 2) return;
    canvas = acanvas;
    placesVisited = 0;
    const TstyleMan& m = manager();
    const TPoint& first = xy[0];
    const TPoint& second = xy[1];
    const TPoint& last = xy.back();
    const TPoint& beforeLast = xy[xy.size() - 2];
    if (!closed) {
        start->PreDraw(canvas, first.X, first.Y, second.X, second.Y);
        finish->PreDraw(canvas, last.X, last.Y, beforeLast.X, beforeLast.Y);
    }
    // A symbol is drawn within the box of its size about its place, turned with the line at the
    // most: its whole size (more than half the box's diagonal) and a pen reach past the place.
    double symbolReach = std::abs(symbol1->size);
    if (base->hasSecondSymbol) symbolReach = std::max(symbolReach, std::abs(symbol2->size));
    base->symbolReach = symbolReach + 4;
    if (base->linetype() != ltNone) base->Draw(canvas, xy);
    if (m.roadstatus != 1) {
        if (centre->linetype() != ltNone) centre->Draw(canvas, xy);
        if (centreeffect->effectType != efNone)
            Lineeffect(canvas, xy, *centreeffect, centre->width, manager().colourFromName(centreeffect->colourStr), false, true);
        if (right->linetype() != ltNone || righteffect->effectType != efNone) sides(xy, closed, true);
        if (left->linetype() != ltNone || lefteffect->effectType != efNone) sides(xy, closed, false);
    }
    if (!closed) {
        start->Draw(canvas, first.X, first.Y, second.X, second.Y);
        finish->Draw(canvas, last.X, last.Y, beforeLast.X, beforeLast.Y);
    }
}

void TlineDraw::sides(const Tpoints& xy, bool closed, bool isRight) {
    char step = 'a';
    try {
        // Half the base's whole width: its casing's when it has one.
        const double h = base->backcolour >= 0 ? base->backwidth / 2.0 : base->width / 2.0;
        buffer->execute(xy, isRight ? -h : h, closed);
        step = 'c';
        TSimplelineDraw& stroke = isRight ? *right : *left;
        const TeffectData& effect = isRight ? *righteffect : *lefteffect;
        step = 'd';
        if (stroke.linetype() != ltNone)
            for (const Tpoints& chain : buffer->resultsi) stroke.Draw(canvas, chain);
        step = 'e';
        if (effect.effectType != efNone) {
            const int colour = manager().colourFromName(effect.colourStr);
            for (const Tpoints& chain : buffer->resultsi) {
                Tpoints even = chain;
                // Points no more than 6 pixels apart, unless that would take millions of them.
                if (lines().linelength(even) <= 6e6) lines().resample(even, 6);
                // The left side's marks are placed backwards, so they point away from the line too.
                Lineeffect(canvas, even, effect, stroke.width, colour, !isRight, false);
            }
        }
    } catch (const std::exception&) {
        // The left side says where it failed, and the ends are drawn still.
        if (isRight) throw;
        yo(std::string("left line draw: ") + step);
    }
}

void TlineDraw::doLineSymbol(TObject* sender) {
    auto* stroke = dynamic_cast<TSimplelineDraw*>(sender);
    if (!stroke) return;
    TsymbolDraw* d = stroke->isSecondSymbol ? symbol2.get() : symbol1.get();
    TCanvas* c = stroke->fcanvas;
    const int x = stroke->symbolx, y = stroke->symboly;
    const double dx = stroke->symboldx, dy = stroke->symboldy;
    switch (symbolorientation) {
    case 0:
        d->Draw(c, x, y);
        break;
    case 1: // the symbol's vertical axis along the line
        d->Draw(c, x, y, dx, -dy);
        break;
    case 2: // its horizontal axis along the line
        d->Draw(c, x, y, dy, dx);
        break;
    default:
        break;
    }
}

void TlineDraw::Lineeffect(TCanvas* acanvas, const Tpoints& xy, const TeffectData& effect, int penwidth,
                           int effectColour, bool reverse, bool centreEffect) {
    if (!acanvas || xy.size() < 2) return;
    TstyleMan& m = manager();
    Tmarks mk;
    mk.w = m.PixelWidthD(effect.width, 3);
    mk.s = m.PixelWidthD(effect.spacing, 4);
    if (!(mk.w > 0) || !(mk.s > 0)) return;
    mk.canvas = acanvas;
    mk.effect = &effect;
    mk.type = effect.effectType;
    mk.centre = centreEffect;
    Tpoints chain = xy;
    if (reverse) std::reverse(chain.begin(), chain.end());
    acanvas->Pen.Style = psSolid;
    acanvas->Pen.Color = effectColour;
    acanvas->Pen.Width = penwidth;
    acanvas->Brush.Style = bsSolid;
    acanvas->Brush.Color = effectColour;
    mk.dc = acanvas->RequiredState();
    // The canvas widened by a pen's width; each mark's reach about its place is its own.
    mk.visible.take(mk.dc, std::max(penwidth, 1) + 2);
    markReach(mk);
    mk.phase = 0;
    acanvas->MoveTo(chain[0].X, chain[0].Y);
    doLine(mk, chain);
    if (mk.type == efDiamonds) {
        mk.phase = 1;
        acanvas->MoveTo(chain[0].X, chain[0].Y);
        doLine(mk, chain);
    }
    if (mk.type == efEmbankment) doEmbankment(mk);
}

void TlineDraw::doLine(Tmarks& mk, const Tpoints& xy) {
    // Every redraw of an effect line draws the same random variations.
    RandSeed = 0;
    mk.m = 0;
    double c = 0;
    const TeffectData& e = *mk.effect;
    // Without random spacing the marks repeat every two spacings (two, so that alternating marks
    // stay in step), and whole such repeats out of sight are passed over, with the random widths
    // their marks would have drawn.
    const bool regular = e.randomspacing == 0;
    const double repeat = 2 * mk.s;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const TPoint& p1 = xy[i];
        const TPoint& p2 = xy[i + 1];
        const double len = distance(p1, p2);
        if (!(len > 0)) continue;
        const double ex = static_cast<double>(p2.X) - p1.X, ey = static_cast<double>(p2.Y) - p1.Y;
        const double dx = ex / len, dy = ey / len;
        double from = 0, to = len;
        if (mk.visible.known) mk.visible.reach(p1, p2, len, mk.u0, mk.u1, mk.v0, mk.v1, from, to);
        const bool jumps = regular && mk.visible.known && len > 8 * repeat;
        bool markedHere = false;
        while (c < len) {
            if (jumps && markedHere && (c < from || c > to)) {
                const double r = std::floor(((c < from ? from : len) - c) / repeat) - 1;
                if (r >= 1) {
                    c += r * repeat;
                    const auto passed = static_cast<int64_t>(2 * r);
                    if (mk.type == efEmbankment)
                        mk.unseen += passed;
                    else if (e.randomwidth != 0)
                        RandomSkip(static_cast<uint64_t>(passed));
                    continue;
                }
            }
            const double x = p1.X + c / len * ex, y = p1.Y + c / len * ey;
            const bool seen = c >= from && c <= to;
            ++placesVisited;
            if (mk.type == efEmbankment)
                mk.place(xyrec{x, y}, seen);
            else
                drawIt(mk, roundi(x), roundi(y), dx, dy, seen);
            markedHere = true;
            double next = mk.s;
            if (e.randomspacing != 0) next = mk.s * (1 + (Random() - 0.5) * e.randomspacing / 100);
            // A random variation of 200 per cent or more could stop or turn the walk back.
            c += std::max(next, 1.0);
        }
        c -= len;
    }
    if (mk.placed) {
        const TPoint& end = xy.back();
        mk.place(xyrec{static_cast<double>(end.X), static_cast<double>(end.Y)},
                 mk.visible.seesPoint(end.X, end.Y, mk.u1));
    }
}

void TlineDraw::markReach(Tmarks& mk) const {
    const TeffectData& e = *mk.effect;
    // The widest a random width makes a mark, and the longest step a random spacing takes.
    const double w = mk.w * (1 + std::abs(e.randomwidth) / 200.0);
    const double s = std::max(mk.s * (1 + std::abs(e.randomspacing) / 200.0), 1.0);
    // Figures drawn in a turned frame lie within this of the place: a cross's arms, an arrow
    // head's barbs, a foot's toes.
    const double turned = 1.2 * w;
    double u0 = 0, u1 = 0, v0 = 0, v1 = w;
    switch (mk.type) {
    case efLines:
        break;
    case efSlopedLines:
        u1 = w;
        break;
    case efHedge:
    case efBeads:
        u0 = -w / 2;
        u1 = w / 2;
        break;
    case efZigzag:
    case efDiamonds:
        // A peak and the lines to the places either side of it.
        u0 = -s;
        u1 = s;
        v0 = -w;
        break;
    case efEmbankment:
        // The tick from the place before, anywhere round a turn of the chain.
        u0 = v0 = -(s + turned);
        u1 = v1 = s + turned;
        break;
    default:
        u0 = v0 = -turned;
        u1 = v1 = turned;
        break;
    }
    // Centred marks are moved half their width to the right of travel (sloped lines as far back).
    if (mk.centre && mk.type != efDiamonds && mk.type != efArrowHead && mk.type != efFootsteps) {
        v0 -= w / 2;
        if (mk.type == efSlopedLines) u0 -= w / 2;
    }
    // The whole pixels the places and ends round to.
    mk.u0 = u0 - 2;
    mk.u1 = u1 + 2;
    mk.v0 = v0 - 2;
    mk.v1 = v1 + 2;
}

void TlineDraw::drawIt(Tmarks& mk, int x, int y, double dx, double dy, bool seen) {
    const TeffectData& e = *mk.effect;
    TCanvas* c = mk.canvas;
    double w = mk.w;
    if (e.randomwidth != 0) w = w * (1 + (Random() - 0.5) * e.randomwidth / 100);
    const int type = mk.type;
    const bool joined = type == efZigzag || type == efDiamonds;
    // Marks on their own are not drawn out of sight; the zig-zags join theirs, so they are all
    // drawn.
    if (!joined && !seen) {
        ++mk.m;
        return;
    }
    // Centre effects reach w outward from a point moved w/2 to the left of travel, so that they
    // are centred on the line.
    if (mk.centre && type != efDiamonds && type != efArrowHead && type != efFootsteps) {
        if (type == efSlopedLines) {
            const double x0 = x, y0 = y;
            x = roundi(x0 + dy * w / 2 - dx * w / 2);
            y = roundi(y0 - dx * w / 2 - dy * w / 2);
        } else {
            const double x0 = x;
            x = roundi(x0 + dy * w / 2);
            y = roundi(y - dx * w / 2);
        }
    }
    const bool odd = isOdd(mk.m);
    switch (type) {
    case efZigzag:
    case efDiamonds: {
        const double v = mk.phase == 1 ? -w : w;
        if (odd)
            c->LineTo(roundi(x - dy * v), roundi(y + dx * v));
        else
            c->LineTo(x, y);
        break;
    }
    case efBeads: {
        const int r = roundi(w / 2);
        const int cx = roundi(x - dy * w / 2), cy = roundi(y + dx * w / 2);
        fillEllipse(c->RequiredState(), cx - r, cy - r, cx + r, cy + r);
        break;
    }
    case efCrosses:
    case efDiagonalCrosses: {
        trans->move(c, x, y, dy, dx, 1);
        const int rw = roundi(w), hw = roundi(w / 2);
        if (type == efCrosses) {
            c->MoveTo(0, 0);
            c->LineTo(0, rw);
            c->MoveTo(-hw, hw);
            c->LineTo(hw, hw);
        } else {
            c->MoveTo(-hw, 0);
            c->LineTo(hw, rw);
            c->MoveTo(hw, 0);
            c->LineTo(-hw, rw);
        }
        trans->clear();
        break;
    }
    case efHedge: {
        const double k = 0.35 * w;
        c->MoveTo(x, y);
        c->LineTo(roundi(x - dy * w + dx * k), roundi(y + dx * w + dy * k));
        c->MoveTo(x, y);
        c->LineTo(roundi(x - dy * w), roundi(y + dx * w));
        c->MoveTo(x, y);
        c->LineTo(roundi(x - dy * w - dx * k), roundi(y + dx * w - dy * k));
        break;
    }
    case efArrowHead:
        trans->move(c, x, y, dy, dx, roundi(w) / 200.0);
        fillFigure(c->RequiredState(), {{0, 0}, {-150, 100}, {-100, 0}, {-150, -100}, {0, 0}});
        trans->clear();
        break;
    case efLines:
        c->MoveTo(x, y);
        c->LineTo(roundi(x - dy * w), roundi(y + dx * w));
        break;
    case efSlopedLines:
        c->MoveTo(x, y);
        c->LineTo(roundi(x - dy * w + dx * w), roundi(y + dx * w + dy * w));
        break;
    case efFootsteps: {
        // Left and right feet in turn, each turned 15 degrees off the line.
        const double a = std::atan2(dy, dx) + (odd ? 1 : -1) * 0.2617993877991494;
        const int f = odd ? -1 : 1;
        trans->move(c, x, y, std::sin(a), std::cos(a), roundi(w) / 100.0);
        HDC dc = c->RequiredState();
        fillFigure(dc, {{0, 30 * f},
                        {5, 45 * f},
                        {15, 48 * f},
                        {30, 50 * f},
                        {40, 46 * f},
                        {55, 44 * f},
                        {65, 42 * f},
                        {65, 18 * f},
                        {55, 16 * f},
                        {40, 14 * f},
                        {30, 10 * f},
                        {15, 12 * f},
                        {5, 15 * f},
                        {0, 30 * f}});
        fillFigure(dc, {{72, 43 * f},
                        {85, 46 * f},
                        {97, 41 * f},
                        {100, 30 * f},
                        {97, 19 * f},
                        {85, 14 * f},
                        {72, 17 * f},
                        {72, 43 * f}});
        trans->clear();
        break;
    }
    default: // zipper, bands, random lines and dots have no marks here
        break;
    }
    ++mk.m;
}

void TlineDraw::doEmbankment(Tmarks& mk) {
    const TeffectData& e = *mk.effect;
    TCanvas* c = mk.canvas;
    // Every tick of some length draws its random width, in sight or not, so that the generator
    // goes on as it would had all been drawn.
    auto width = [&] { return e.randomwidth != 0 ? mk.w * (1 + (Random() - 0.5) * e.randomwidth / 100) : mk.w; };
    for (const Tmarks::Ttick& t : mk.ticks) {
        if (e.randomwidth != 0) RandomSkip(static_cast<uint64_t>(t.unseenBefore));
        const double len = trigs().getdistance(t.a.x, t.a.y, t.b.x, t.b.y);
        if (!(len > 0)) continue;
        const double dx = (t.b.x - t.a.x) / len, dy = (t.b.y - t.a.y) / len;
        const double w = width();
        // A tapering tick w long, pointing outward.
        trans->move(c, roundi((t.a.x + t.b.x) / 2), roundi((t.a.y + t.b.y) / 2), dy, dx, w / 100);
        fillFigure(c->RequiredState(), {{20, 0}, {10, 5}, {8, 20}, {0, 100}, {-8, 20}, {-10, 5}, {-20, 0}, {20, 0}});
        trans->clear();
    }
    if (e.randomwidth != 0) RandomSkip(static_cast<uint64_t>(mk.unseen));
    mk.ticks.clear();
    mk.unseen = 0;
    mk.placed = false;
}

// ---- TarrowDraw ----

TarrowDraw::TarrowDraw() = default;

TarrowDraw::~TarrowDraw() = default;

void TarrowDraw::load(TarrowData* ad) {
    if (!ad) ad = manager().defArrow.get();
    if (!ad) return;
    curved = ad->curved;
    colour = ad->colour;
    linewidth = ad->linewidth;
    size = ad->size;
    tipType = ad->tipType;
}

void TarrowDraw::clear() {
    load(nullptr);
}

void TarrowDraw::Draw(TCanvas* canvas, int tipx, int tipy, int endx, int endy) {
    Draw(canvas, Tpoints{{tipx, tipy}, {endx, endy}});
}

void TarrowDraw::Draw(TCanvas* canvas, const Tpoints& a) {
    if (!canvas) return;
    if (!trans) trans = std::make_unique<Ttrans>();
    TstyleMan& m = manager();
    canvas->Pen.Style = psSolid;
    canvas->Pen.Color = colour;
    canvas->Pen.Width = m.PixelWidth(linewidth);
    if (a.size() < 2) return;
    Tpoints shaft;
    if (curved && a.size() > 2) {
        Tsinuous& curve = *lines().curve;
        curve.setXYi(a);
        shaft.reserve(51);
        for (int i = 0; i <= 50; ++i) {
            double x = 0, y = 0;
            curve.getXY(x, y, i / 50.0);
            shaft.push_back(TPoint{roundi(x), roundi(y)});
        }
    } else {
        shaft = a;
    }
    const bool masked = tipType >= ahBubble;
    if (masked) {
        // The shaft stays out of a circle round the tip, so it does not show through the head.
        trans->saveclip(canvas);
        const double r = m.PixelWidth(tipType == ahSharpArrow ? size / 4 : size / 2);
        const TPoint& tip = a[0];
        if (HRGN hole = CreateEllipticRgn(roundi(tip.X - r), roundi(tip.Y - r), roundi(tip.X + r + 1.0),
                                          roundi(tip.Y + r + 1.0))) {
            ExtSelectClipRgn(canvas->Handle(), hole, RGN_DIFF);
            DeleteObject(hole);
        }
    }
    canvas->Polyline(shaft);
    if (masked) trans->unclip();
    // The head points along the shaft's first step off the tip; a shaft that never leaves the tip
    // has no direction for a head. (A short curve's first steps round onto the tip.)
    const TPoint& tip = shaft[0];
    const auto behind = std::find_if(shaft.begin() + 1, shaft.end(),
                                     [&](const TPoint& p) { return p.X != tip.X || p.Y != tip.Y; });
    if (behind != shaft.end()) arrowHead(canvas, tip.X, tip.Y, behind->X, behind->Y);
}

void TarrowDraw::arrowHead(TCanvas* canvas, int tipx, int tipy, int px, int py) {
    if (!canvas || tipType < ahBubble) return;
    if (!trans) trans = std::make_unique<Ttrans>();
    const double d = trigs().getdistance(tipx, tipy, px, py);
    TstyleMan& m = manager();
    const int w = m.PixelWidth(size);
    if (!(d > 0) || w < 1) return;
    canvas->Pen.Width = 1;
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = colour;
    // A frame of 200 units per head size, its x axis from the tip towards the point behind it.
    trans->move(canvas, tipx, tipy, (static_cast<double>(py) - tipy) / d,
                (static_cast<double>(px) - tipx) / d, w / 200.0);
    HDC dc = canvas->RequiredState();
    switch (tipType) {
    case ahArrow:
        fillFigure(dc, {{0, 0}, {173, 100}, {173, -100}, {0, 0}});
        break;
    case ahSharpArrow:
        fillFigure(dc, {{0, 0}, {200, 100}, {100, 0}, {200, -100}, {0, 0}});
        break;
    case ahBlob:
        canvas->Ellipse(-100, -100, 100, 100);
        break;
    case ahRing: {
        // About as thick as the shaft is wide; a shaft wider than the head makes a disc.
        const int q = std::clamp(100 - roundi(200 * linewidth / size), 0, 100);
        BeginPath(dc);
        Ellipse(dc, -100, -100, 100, 100);
        if (q > 0) Ellipse(dc, -q, -q, q, q);
        EndPath(dc);
        SetPolyFillMode(dc, ALTERNATE);
        FillPath(dc);
        break;
    }
    default: // a bubble is the shaft's gap alone
        break;
    }
    trans->clear();
}

// ---- ThierarchyLines ----

ThierarchyLines::ThierarchyLines() : flist(std::make_unique<TStringList>()) {}

ThierarchyLines::~ThierarchyLines() = default;

void ThierarchyLines::loadDefs(const TStrings* list) {
    flist->Clear();
    if (list) flist->Assign(*list);
}

void ThierarchyLines::clear() {
    flist->Clear();
}

void ThierarchyLines::DrawHierarchicalLine(Tview* vw, int level, const Txyvalues& xy) {
    if (!vw || !styledef || !line) return;
    Tpoints a;
    vw->screenXY(xy, a);
    TstyleMan& m = manager();
    m.ppmm = vw->fppmm;
    styledef->clear();
    styledef->obType = 2;
    if (level >= 0 && level < flist->Count()) {
        std::string text = flist->Strings(level);
        while (!text.empty()) {
            std::string pair = os->GetnextEx(text, ',');
            const std::string key = os->GetnextEx(pair, '=');
            std::string value = os->Trim(pair);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (!key.empty()) styledef->setProperty(key, value);
        }
    } else {
        // The built-in levels: ever thinner, dashed from level 2, gray past level 4.
        struct Tprop {
            const char* key;
            const char* value;
        };
        static constexpr Tprop levels[][4] = {
            {{"line.width", "2"}},
            {{"line.width", "1"}},
            {{"line.width", "0.5"}, {"line.type", "dashed"}},
            {{"line.width", "0.3"}, {"line.type", "dashed"}, {"line.gap", "2"}},
            {{"line.width", "0.2"}, {"line.type", "dashed"}, {"line.gap", "3"}, {"line.dash", "1"}},
        };
        if (level >= 0 && level < static_cast<int>(std::size(levels))) {
            for (const Tprop& p : levels[level])
                if (p.key) styledef->setProperty(p.key, p.value);
        } else {
            styledef->setProperty("line.colour", "gray");
        }
    }
    line->load(styledef);
    line->Draw(vw->canvas, a, lines().closed(xy));
}
