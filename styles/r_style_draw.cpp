// The style manager's drawing of map objects and captions: polygons with their fills, edge bands,
// selection and boundaries, polylines with their markers, point symbols, text objects, and
// captions at points and along lines, all in pixels on a view's canvas in the current style.
#include "r_style.h"

#include "i_style.h"
#include "i_style_internal.h"
#include "r_Geom.h"
#include "r_RgnMake.h"
#include "r_style_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using r_style_internal::painted;
using r_style_internal::roundPixel;

namespace {

constexpr TColor black = 0x000000;
constexpr TColor yellow = 0x00FFFF;
constexpr TColor red = 0x0000FF;
constexpr TColor blue = 0xFF0000;
constexpr int selectionPen = 8;

// The ring counts of a polygon: one ring of all points when polys is empty.
TiList ringsOf(const Tpoints& a, const TiList& polys) {
    if (!polys.empty()) return polys;
    return TiList{static_cast<int>(a.size())};
}

// Whether the counts cover no more than the points (each ring drawn on its own reads within a).
bool countsFit(const Tpoints& a, const TiList& rings) {
    size_t n = 0;
    for (const int c : rings) {
        if (c < 0) return false;
        n += static_cast<size_t>(c);
    }
    return n <= a.size();
}

// Each ring as its own chain of points.
template <class F> void forEachRing(const Tpoints& a, const TiList& rings, F&& f) {
    size_t at = 0;
    for (const int c : rings) {
        const auto n = static_cast<size_t>(c);
        if (at + n > a.size()) return;
        f(Tpoints(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
    }
}


} // namespace

// ---- TstyleMan: canvas defaults ----

void TstyleMan::DefaultCanvas(TCanvas* canvas) {
    if (!canvas) return;
    canvas->Pen.Width = 1;
    canvas->Pen.Style = psSolid;
    canvas->Pen.Color = black;
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = clWhite;
    canvas->Font.Name = "Arial";
    canvas->Font.setSize(9);
    canvas->Font.Style = 0;
    // The text drawer writes from the baseline; the canvas's own text starts at its top-left.
    SetTextAlign(canvas->Handle(), TA_LEFT | TA_TOP);
}

// ---- TstyleMan: polygons ----

namespace {

// What one polygon drawing works with: the view's canvas, the rings and the region of the polygon
// (the region maker's own; freed when the drawing ends, so that no region outlives the call).
struct TpolyJob {
    TstyleMan& m;
    Tview* view;
    TCanvas* c;
    const Tpoints& a;
    TiList rings;
    HRGN polygon = nullptr; // the polygon's region; owned
    HRGN region = nullptr;  // the polygon's region, combined with clipR; owned
    bool made = false;

    TpolyJob(TstyleMan& man, Tview* v, const Tpoints& pts, const TiList& polys)
        : m(man), view(v), c(v->canvas), a(pts), rings(ringsOf(pts, polys)) {}
    ~TpolyJob() {
        if (region) DeleteObject(region);
        if (polygon) DeleteObject(polygon);
        // The maker keeps its last region until the next one; a map's polygons are many.
        if (m.rm && m.rm->r) {
            DeleteObject(m.rm->r);
            m.rm->r = nullptr;
        }
    }
    TpolyJob(const TpolyJob&) = delete;
    TpolyJob& operator=(const TpolyJob&) = delete;

    // The polygon's region within the view's box and what the canvas can show (made once); null
    // when no pixel is set. Bounded by the canvas, it takes no more room nor time for a view far
    // larger than the canvas.
    HRGN polygonRegion() {
        if (made) return polygon;
        made = true;
        if (!m.rm) return nullptr;
        const TRect& vb = view->xyBox;
        // Only the polygon's own bounds are drawn and scanned: the region is the same.
        if (!lineman) lineman = new TlineMan();
        TRect b{};
        lineman->bounds(b.Left, b.Top, b.Right, b.Bottom, a);
        b.Left = std::max(b.Left, vb.Left);
        b.Top = std::max(b.Top, vb.Top);
        b.Right = std::min(b.Right, vb.Right - 1);
        b.Bottom = std::min(b.Bottom, vb.Bottom - 1);
        int width = 0, height = 0;
        const bool picture = i_style_internal::pictureSize(c, width, height);
        TRect can{};
        if (picture)
            can = TRect{0, 0, width, height};
        else
            GetClipBox(c->Handle(), &can);
        b.Left = std::max(b.Left, can.Left);
        b.Top = std::max(b.Top, can.Top);
        b.Right = std::min(b.Right, can.Right - 1);
        b.Bottom = std::min(b.Bottom, can.Bottom - 1);
        if (b.Right < b.Left || b.Bottom < b.Top) return nullptr;
        const TiList counts = rings.size() > 1 ? rings : TiList{};
        if (!picture || !i_style_internal::directPixelsOn() ||
            !i_style_internal::polygonRegion(a, counts, b, width, height, polygon))
            polygon = m.rm->CopyRgn(m.rm->PolyRgn(b.Left, b.Top, b.Right, b.Bottom, a, counts));
        return polygon;
    }

    // The canvas clipped to the polygon (and clipR); false when there is no region.
    bool clipToPolygon() {
        HRGN p = polygonRegion();
        if (!p) return false;
        if (!region) {
            region = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(region, p, nullptr, RGN_COPY);
            if (m.clipR) CombineRgn(region, region, m.clipR, RGN_AND);
        }
        SelectClipRgn(c->Handle(), region);
        return true;
    }

    void restoreClip() { SelectClipRgn(c->Handle(), m.clipR); }

    // The canvas clipped to the view's box outside the polygon (and within clipR).
    void clipOutside() {
        const TRect& vb = view->xyBox;
        HRGN out = CreateRectRgn(vb.Left, vb.Top, vb.Right, vb.Bottom);
        if (HRGN p = polygonRegion()) CombineRgn(out, out, p, RGN_DIFF);
        if (m.clipR) CombineRgn(out, out, m.clipR, RGN_AND);
        SelectClipRgn(c->Handle(), out);
        DeleteObject(out);
    }

    // Every ring as a closed line with an 8-pixel yellow pen; clipped to the polygon only its inner
    // half shows.
    void highlight() {
        if (m.selectedShowVertices) return;
        c->Pen.Style = psSolid;
        c->Pen.Width = selectionPen;
        c->Pen.Color = yellow;
        forEachRing(a, rings, [this](Tpoints ring) {
            if (ring.size() < 2) return;
            if (!(ring.front() == ring.back())) ring.push_back(ring.front());
            c->Polyline(ring);
        });
        c->Pen.Width = 1;
    }

    // The polygon in the current pen and brush: a half tint of its area and its outline as lines
    // (quick transparent and ghost modes), else filled.
    void outline() {
        if (!countsFit(a, rings)) return;
        if (m.quicktransparent || m.ghost) {
            const int colour = c->Brush.Color;
            if (clipToPolygon()) {
                if (m.selected) highlight();
                TRect seen{};
                GetClipBox(c->Handle(), &seen);
                if (m.blend && !seen.IsEmpty()) m.blend->Tint(c, seen, colour, 50);
                restoreClip();
            }
            if (rings.size() > 1) {
                const std::vector<uint32_t> counts(rings.begin(), rings.end());
                PolyPolyline(c->RequiredState(), a.data(), counts.data(), static_cast<int>(counts.size()));
            } else {
                c->Polyline(a);
            }
            return;
        }
        if (rings.size() > 1)
            PolyPolygon(c->RequiredState(), a.data(), rings.data(), static_cast<int>(rings.size()));
        else
            c->Polygon(a);
        if (m.selected && clipToPolygon()) {
            highlight();
            restoreClip();
        }
    }

    // The fill part drawn clipped to the polygon, the outer edge band outside it; false when no
    // region could be made, and nothing more is drawn then.
    bool styledFill() {
        TfillDraw& fd = *m.fill;
        fd.load(m.styleDef());
        fd.view = view;
        const TRect& vb = view->xyBox;
        if (fd.edgewidth > 0 && fd.edgeOut) {
            clipOutside();
            fd.DrawPerimeter(c, a, rings, vb);
            restoreClip();
        }
        if (!clipToPolygon()) return false;
        if (!m.selectedShowVertices) {
            if (fd.edgewidth > 0 && !fd.edgeOut) {
                fd.pa = a;
                fd.pp = rings;
                fd.Draw(c, vb);
            } else if (fd.opacity > 0 || fd.filltype != ftSolid) {
                fd.Draw(c, vb);
            }
        }
        if (m.selected) highlight();
        restoreClip();
        return true;
    }
};

} // namespace

void TstyleMan::Polygon(Tview* view, const TpolyPoints& a) {
    Tpoints all;
    TiList polys;
    for (const Tpoints& ring : a) {
        all.insert(all.end(), ring.begin(), ring.end());
        polys.push_back(static_cast<int>(ring.size()));
    }
    Polygon(view, all, polys);
}

void TstyleMan::Polygon(Tview* view, const Tpoints& a, const TiList& polys) {
    if (!view || !view->canvas) return;
    ppmm = view->fppmm;
    if (invisible) return;
    TCanvas* c = view->canvas;
    if (a.size() < 4) {
        if (!a.empty()) c->setPixels(a.front().X, a.front().Y, black);
        return;
    }
    TpolyJob job(*this, view, a, polys);
    if (quickpolys || ghost) {
        if (ghost) {
            c->Brush.Style = bsSolid;
            c->Brush.Color = 0xE6E6E6;
            c->Pen.Color = ghostcolour;
            c->Pen.Style = psDot;
            c->Pen.Width = 1;
        }
        job.outline();
        return;
    }
    const TFillData* fd = fstyleDef && fstyleDef->Fill ? fstyleDef->Fill.get() : defFill.get();
    if ((fd->opacity > 0 && fd->opacity < 100) || fd->filltype != ftSolid || fd->edgewidth > 0) {
        if (!job.styledFill()) return;
    } else if (fd->opacity > 0) {
        c->Brush.Style = bsSolid;
        c->Brush.Color = painted(fd->colour, fd->tint);
        c->Pen.Style = psClear;
        job.outline();
        c->Pen.Style = psSolid;
    }
    selected = false;
    if (supressBoundaries) return;
    if (job.rings.size() <= 1)
        Polyline(view, a, true);
    else
        forEachRing(a, job.rings, [&](const Tpoints& ring) {
            if (!ring.empty()) Polyline(view, ring, true);
        });
}

// ---- TstyleMan: polylines ----

namespace {

// The unit direction across the line at point i, as (nx, ny); false for a point without one.
bool directionAt(const Tpoints& a, size_t i, bool closed, double& nx, double& ny) {
    const size_t n = a.size();
    const auto across = [&](double dx, double dy) {
        const double len = std::hypot(dx, dy);
        if (len == 0) return false;
        nx = dy / len;
        ny = -dx / len;
        return true;
    };
    if (closed && i == 0) return false;
    if (!closed && i == 0) return across(a[1].X - a[0].X, a[1].Y - a[0].Y);
    if (!closed && i == n - 1) return across(a[n - 1].X - a[n - 2].X, a[n - 1].Y - a[n - 2].Y);
    const TPoint& prev = a[i - 1];
    const TPoint& next = i == n - 1 ? a[1] : a[i + 1];
    const double la = std::hypot(a[i].X - prev.X, a[i].Y - prev.Y);
    const double lb = std::hypot(next.X - a[i].X, next.Y - a[i].Y);
    if (la == 0 || lb == 0) return false;
    // The unit step back along the previous segment and on along the next.
    const double ax = (prev.X - a[i].X) / la, ay = (prev.Y - a[i].Y) / la;
    const double bx = (next.X - a[i].X) / lb, by = (next.Y - a[i].Y) / lb;
    return across(bx - ax, by - ay);
}

// A direction marker: a filled triangle on a white 20 x 20 picture, scaled into a 10 x 10 picture
// whose white is transparent.
std::unique_ptr<TBitmap> vertexPicture(TColor colour) {
    TBitmap big;
    big.setPixelFormat(pf24bit);
    big.SetSize(20, 20);
    TCanvas* c = big.Canvas();
    c->Brush.Color = clWhite;
    c->FillRect(TRect{0, 0, 20, 20});
    c->Brush.Color = colour;
    c->Pen.Color = colour;
    c->Polygon({{10, 0}, {13, 20}, {7, 20}});
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(10, 10);
    bm->Canvas()->Brush.Color = clWhite;
    bm->Canvas()->FillRect(TRect{0, 0, 10, 10});
    if (os) os->BitmapToBox(bm->Canvas(), &big, TRect{0, 0, 10, 10});
    bm->Transparent = true;
    bm->TransparentColor = clWhite;
    return bm;
}

void redSquares(TCanvas* c, const Tpoints& a) {
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Pen.Color = red;
    c->Brush.Style = bsSolid;
    c->Brush.Color = red;
    for (const TPoint& p : a) c->FillRect(TRect{p.X - 1, p.Y - 1, p.X + 2, p.Y + 2});
}

} // namespace

void TstyleMan::Polyline(Tview* view, const Tpoints& a, const TiList& polys) {
    if (polys.size() > 1) {
        forEachRing(a, polys, [&](const Tpoints& ring) { Polyline(view, ring, false); });
        return;
    }
    Polyline(view, a, false);
}

void TstyleMan::Polyline(Tview* view, const Tpoints& a) {
    Polyline(view, a, false);
}

void TstyleMan::Polyline(Tview* view, const Tpoints& a, bool closed) {
    if (!view || !view->canvas) return;
    ppmm = view->fppmm;
    if (a.size() < 2) return;
    TCanvas* c = view->canvas;
    const auto endMarkers = [&] {
        c->Pen.Style = psSolid;
        c->Pen.Width = 1;
        c->Pen.Color = red;
        c->Brush.Style = bsSolid;
        c->Brush.Color = yellow;
        for (const TPoint& p : {a.front(), a.back()}) c->Ellipse(p.X - 4, p.Y - 4, p.X + 4, p.Y + 4);
    };
    if (quickpolys || ghost) {
        if (ghost) {
            c->Pen.Color = ghostcolour;
            c->Pen.Style = psDot;
            c->Pen.Width = 1;
        }
        c->Polyline(a);
        if (showLineEnds) endMarkers();
        return;
    }
    if (selectedShowVertices) {
        c->Pen.Style = psDot;
        c->Pen.Width = 1;
        c->Pen.Color = blue;
        c->Brush.Style = bsClear;
        c->Polyline(a);
        c->Brush.Style = bsSolid;
        redSquares(c, a);
        return;
    }
    if (selected) {
        c->Pen.Style = psSolid;
        c->Pen.Width = selectionPen;
        c->Pen.Color = yellow;
        c->Polyline(a);
        c->Pen.Width = 1;
    }
    line->load(fstyleDef);
    line->Draw(c, a, closed);
    if (showvertices == 1) {
        redSquares(c, a);
    } else if (showvertices == 2) {
        if (!vertexBM) vertexBM = vertexPicture(0xEAC8AC);
        if (!vertexBM2) vertexBM2 = vertexPicture(blue);
        for (size_t i = 0; i < a.size(); ++i) {
            double nx = 0, ny = 0;
            if (!directionAt(a, i, closed, nx, ny)) {
                c->Pen.Style = psSolid;
                c->Pen.Width = 1;
                c->Pen.Color = red;
                c->Brush.Style = bsClear;
                c->Ellipse(a[i].X - 6, a[i].Y - 6, a[i].X + 6, a[i].Y + 6);
                c->Brush.Style = bsSolid;
                continue;
            }
            TBitmap* bm = i == 0 || i == a.size() - 1 ? vertexBM2.get() : vertexBM.get();
            trans->move(c, a[i].X, a[i].Y, nx, -ny);
            c->Draw(-(bm->Width() / 2), 0, bm);
            trans->clear();
        }
    } else if (showvertices == 3) {
        c->Pen.Style = psSolid;
        c->Pen.Width = 1;
        c->Pen.Color = blue;
        for (size_t i = 0; i < a.size(); ++i) {
            double nx = 0, ny = 0;
            if (!directionAt(a, i, closed, nx, ny)) continue;
            c->MoveTo(a[i].X, a[i].Y);
            c->LineTo(roundPixel(a[i].X - 6 * nx), roundPixel(a[i].Y - 6 * ny));
        }
    }
    if (showLineEnds) endMarkers();
}

// ---- TstyleMan: points and text objects ----

void TstyleMan::Point(Tview* view, int x, int y, Tstyledef* sd) {
    setStyleDef(sd);
    Point(view, x, y);
}

void TstyleMan::Point(Tview* view, int x, int y) {
    if (!view || !view->canvas) return;
    ppmm = view->fppmm;
    TCanvas* c = view->canvas;
    if (fstyleDef) symbol->load(fstyleDef->Symbol.get());
    if (selected) {
        c->Pen.Style = psSolid;
        c->Pen.Width = selectionPen;
        c->Pen.Color = yellow;
        c->Ellipse(x - 10, y - 10, x + 10, y + 10);
        c->Pen.Width = 1;
    }
    symbol->Draw(c, x, y);
}

void TstyleMan::TextObject(Tview* view, const Tpoints& a, int TextHeight, int hJustify, int Vjustify,
                           double rotation, const std::string& value, double maxgap, const Txyvalues* original) {
    if (!view || !view->canvas) return;
    ppmm = view->fppmm;
    if (fstyleDef) text->load(fstyleDef->Text.get());
    if (quickpolys || ghost) text->colour = ghostcolour;
    text->selected = selected;
    const TRect box = view->xyBox;
    text->Draw(view->canvas, a, TextHeight, hJustify, Vjustify, rotation, value, view, &box, maxgap, original,
               false);
    text->selected = false;
}

void TstyleMan::TextObject(Tview* view, int x, int y, int TextHeight, const std::string& value) {
    if (!view || !view->canvas) return;
    ppmm = view->fppmm;
    if (fstyleDef && fstyleDef->Text) text->load(fstyleDef->Text.get());
    const TRect box = view->xyBox;
    text->Draw(view->canvas, x, y, TextHeight, value, &box);
}

void TstyleMan::TextObject(Tview* view, const Txyvalues& xy, Tstyledef* sd) {
    if (!view || !view->canvas || !sd || xy.empty()) return;
    Tpoints a;
    a.reserve(xy.size());
    for (const xyrec& p : xy) {
        int xi = 0, yi = 0;
        view->screenXY(p.x, p.y, xi, yi);
        a.push_back(TPoint{xi, yi});
    }
    setStyleDef(sd);
    const TFontData& fd = sd->Text ? *sd->Text : *defFont;
    const double mp = view->mp();
    const int height = mp > 0 ? roundPixel(fd.height / mp) : 0;
    const double rotation = xy.size() >= 2 ? std::atan2(xy[1].y - xy[0].y, xy[1].x - xy[0].x) : 0;
    TextObject(view, a, height, fd.hJustify, fd.vjustify, rotation, sd->caption, 0, &xy);
}

// ---- TstyleMan: captions ----

namespace {

std::string withoutSections(const std::string& value) {
    static const std::string section = "\xC2\xA7"; // the section sign in UTF-8
    std::string s = value;
    for (size_t at = s.find(section); at != std::string::npos; at = s.find(section, at)) s.erase(at, section.size());
    return s;
}

bool hasCaptionSymbol(const Tstyledef* sd) {
    return sd && sd->cap && sd->cap->symbol && !sd->cap->symbol->symbolType.empty() &&
           sd->cap->symbol->symbolType != "none";
}

} // namespace

void TstyleMan::DrawCaption(Tview* vw, int x, int y, const std::string& value) {
    DrawCaption(vw, x, y, noTip, 0, 0, value);
}

void TstyleMan::DrawCaption(Tview* vw, int x, int y, int tipx, int tipy, const std::string& value) {
    DrawCaption(vw, x, y, tipx, tipy, 0, value);
}

void TstyleMan::DrawCaption(Tview* vw, int x, int y, int tipx, int tipy, double rotation, const std::string& value) {
    if (!vw || !vw->canvas) return;
    ppmm = vw->fppmm;
    const std::string s = withoutSections(value);
    if (s.empty() && !hasCaptionSymbol(fstyleDef)) return;
    // The default symbol part would give a caption without one a solid circle meanwhile.
    defSymbol->symbolType = "none";
    caption->load(fstyleDef ? fstyleDef->cap.get() : nullptr);
    caption->setcaption(s);
    LastCaptionBox = caption->draw(vw->canvas, x, y, tipx, tipy, rotation, 0, 0);
    LastCaptionAngle = rotation;
    defSymbol->symbolType = "solid circle";
}

TRect TstyleMan::MeasureCaption(Tview* vw, int x, int y, int tipx, int tipy, double rotation,
                                const std::string& value) {
    if (!vw || !vw->canvas || value.empty()) return TRect{};
    ppmm = vw->fppmm;
    caption->load(fstyleDef ? fstyleDef->cap.get() : nullptr);
    caption->setcaption(value);
    return caption->measure(vw->canvas, x, y, tipx, tipy, rotation, 0, 0);
}

void TstyleMan::DrawLineCaption(Tview* vw, int x, int y, double dx, double dy, const std::string& value) {
    if (!vw || !vw->canvas) return;
    ppmm = vw->fppmm;
    const std::string s = withoutSections(value);
    TcaptionData* cap = fstyleDef ? fstyleDef->cap.get() : nullptr;
    int location = lcHorizontal;
    if (s.empty()) {
        if (!hasCaptionSymbol(fstyleDef)) return;
    } else if (cap && cap->location != 0) {
        location = cap->location;
    }
    double angle = std::isfinite(dx) && std::isfinite(dy) ? std::atan2(dy, dx) : 0;
    if (angle > std::numbers::pi) angle -= 2 * std::numbers::pi;
    // The width of the line the caption stands beside.
    double w = 0.2;
    if (fstyleDef && fstyleDef->Line && fstyleDef->Line->base) {
        const TLineData& b = *fstyleDef->Line->base;
        w = b.linetype == ltSymbol ? 0 : b.width;
        if (b.withBackLine) w += b.backextrawidth;
    }
    const double offset = cap ? PixelWidthD(w / 2 + cap->labelOffsetY) : 0;
    switch (location) {
    case lcHorizontal:
        if (cap) caption->load(cap);
        caption->setcaption(s);
        caption->panel->arrowPath = 0;
        LastCaptionBox = caption->draw(vw->canvas, x, y, x, y, 0, 0, 0);
        LastCaptionAngle = 0;
        break;
    case lcOnLine:
        caption->panel->arrowPath = 0;
        DrawCaption(vw, x, y, x, y, angle, s);
        LastCaptionAngle = angle;
        break;
    case lcAbove:
    case lcBelow:
    case lcLeft:
    case lcRight: {
        caption->load(cap);
        caption->setcaption(s);
        if (location == lcBelow) {
            dx = -dx;
            dy = -dy;
        }
        if (std::abs(angle) > std::numbers::pi / 2) {
            angle += angle > 0 ? -std::numbers::pi : std::numbers::pi;
            dx = -dx;
            dy = -dy;
        }
        caption->panel->arrowPath = 0;
        if (location == lcAbove || location == lcBelow) {
            // Moved off the line by the offset and half its height at once, along its turned normal.
            LastCaptionBox = caption->draw(vw->canvas, x, y, x, y, angle, offset, 50);
        } else {
            const double len = std::hypot(dx, dy);
            const double ux = len > 0 ? dx / len : 0, uy = len > 0 ? dy / len : 0;
            LastCaptionBox = caption->draw(vw->canvas, x + roundPixel(uy * offset),
                                           y - roundPixel(ux * offset), x, y, angle, 0, 50);
        }
        LastCaptionAngle = angle;
        break;
    }
    default:
        break;
    }
}
