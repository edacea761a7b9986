// Caption panels: plain and round-cornered boxes, translucent, shadowed and turned, with bubble
// tips and leaders.
#include "i_style.h"

#include "i_style_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace i_style_internal;

namespace {

// Non-finite input gives 0 and the rest is held to plus or minus 1e9, because casting a double
// beyond int's range is undefined. nearbyint follows the current rounding mode: by default halves
// go to the even number, so 2.5 gives 2 and 3.5 gives 4.
int roundi(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

// The point at the angle (degrees, 0 up, clockwise on the screen) and radius about (x, y).
TPoint onCircle(int x, int y, double radius, int degrees) {
    // The cosine is subtracted because y grows downwards: 0 degrees gives (x, y - radius) and 90
    // gives (x + radius, y).
    const double a = degrees * std::numbers::pi / 180;
    return TPoint{x + roundi(radius * std::sin(a)), y - roundi(radius * std::cos(a))};
}

// Drops a point equal to the one before it. With a corner radius of 0 the ten steps of an arc all
// fall on its centre, and this leaves one corner point of them.
void add(Tpoints& a, const TPoint& p) {
    if (a.empty() || a.back() != p) a.push_back(p);
}

// Left and top count as inside, right and bottom do not.
bool inside(const TRect& r, const TPoint& p) {
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Rectangles that do not meet give a result with Right below Left or Bottom below Top, so callers
// clamp the width and height to 0 before sizing a bitmap.
TRect intersect(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// What the canvas shows; empty when nothing.
TRect seenBox(TCanvas* canvas) {
    TRect r;
    const int kind = GetClipBox(canvas->Handle(), &r);
    if (kind == ERROR || kind == NULLREGION) return TRect{0, 0, 0, 0};
    return r;
}

// The region cut out of the canvas's clip (the caller has saved the clip).
void cutOut(HDC dc, HRGN rgn) {
    // The region stays the caller's to delete. A null one leaves the clip as it is.
    if (!rgn) return;
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when the DC has a clip region. Otherwise a huge rectangle stands for
    // the unclipped canvas, since a difference needs something to subtract from.
    if (GetClipRgn(dc, clip) != 1) {
        DeleteObject(clip);
        clip = CreateRectRgn(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29);
    }
    CombineRgn(clip, clip, rgn, RGN_DIFF);
    // SelectClipRgn works on a copy, so the region can be deleted straight afterwards.
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
}

} // namespace

// ---- TrectPanel ----

TrectPanel::TrectPanel() : line(std::make_unique<TSimplelineDraw>()), bm(std::make_unique<TBitmap>()) {
    bm->setPixelFormat(pf24bit);
    // clear() uses line, so it must run after the member has been created.
    clear();
}

TrectPanel::~TrectPanel() = default;

// Resets the settings but not the outline or the work bitmaps, which each Draw fills anew as it
// needs them. Margins and tip size are pixels here, already converted by PixelWidth.
void TrectPanel::clear() {
    TstyleMan& m = manager();
    line->clear();
    colour = 0xFFFFFF;
    opacity = 60;
    arrowType = ahNone;
    arrowPath = 5;
    backType = btRectangle;
    vmargin = m.PixelWidth(1);
    hmargin = m.PixelWidth(2);
    tipsize = m.PixelWidth(3);
    shadow = 0;
}

// A null panel leaves the present settings alone. tipsize, arrowType and arrowPath are not taken
// from the data, so they keep their values from clear() or from whoever set them last.
void TrectPanel::load(TpanelData* panel) {
    if (!panel) return;
    TstyleMan& m = manager();
    colour = painted(panel->colour, panel->tint);
    opacity = panel->opacity;
    backType = panel->backType;
    vmargin = m.PixelWidth(panel->vmargin);
    hmargin = m.PixelWidth(panel->hmargin);
    shadow = m.PixelWidth(panel->shadow);
    line->load(panel->linedata.get());
}

void TrectPanel::Draw(TCanvas* canvas, TRect box, double rotation) {
    Draw(canvas, box, rotation, nullptr);
}

// Builds the outline, turns it, then paints in a fixed order: copy of the backdrop, shadow, fill,
// backdrop blended back, and last the bubble or the leader and border. Rotation is in radians,
// clockwise on the screen. A null tip means neither bubble nor leader.
void TrectPanel::Draw(TCanvas* canvas, TRect box, double rotation, const TPoint* tip) {
    if (!canvas) return;
    TstyleMan& m = manager();
    // A box given inside out is put the right way round first: its corner radius stays positive.
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    const int L = box.Left, T = box.Top, R = box.Right, B = box.Bottom;
    // The outline.
    outline.clear();
    // btNone gets an outline too, though its border is not stroked: the outline still gives the
    // extent and the area that the leader must keep out of.
    if (backType == btNone || backType == btRectangle) {
        outline = {{L, T}, {R, T}, {R, B}, {L, B}, {L, T}};
    } else if (backType == btRoundCornered) {
        // The radius starts at twice the side margin and shrinks to half the height at most: a
        // margin of 6 on a box 20 high starts at 12 and ends at 10. The clamp to 0 covers a
        // negative margin.
        int rho = 2 * hmargin;
        while (rho > (B - T) / 2) --rho;
        rho = std::max(rho, 0);
        add(outline, TPoint{L + rho, T});
        // Arc centres run clockwise from the top right. The last arc ends at 360 degrees on (L +
        // rho, T), the point added first, which closes the outline.
        const struct {
            int x, y, from;
        } arcs[] = {{R - rho - 1, T + rho, 0}, {R - rho - 1, B - rho - 1, 90}, {L + rho, B - rho - 1, 180}, {L + rho, T + rho, 270}};
        for (const auto& arc : arcs)
            for (int a = arc.from; a <= arc.from + 90; a += 10) add(outline, onCircle(arc.x, arc.y, rho, a));
    }
    if (rotation != 0 && std::isfinite(rotation)) {
        // The centre is kept as a double, so that a box of odd width or height turns about its
        // true middle. A rotation that is not finite leaves the outline level.
        const double cx = (L + R) / 2.0, cy = (T + B) / 2.0, c = std::cos(rotation), s = std::sin(rotation);
        for (TPoint& p : outline) {
            const double dx = p.X - cx, dy = p.Y - cy;
            p = TPoint{roundi(cx + dx * c - dy * s), roundi(cy + dx * s + dy * c)};
        }
    }
    // The extent and the working rectangle.
    TRect E = box;
    // The extent comes from the turned points, since a turned box reaches beyond the original one.
    // An empty outline falls back to the box.
    if (!outline.empty()) {
        E = TRect{outline[0].X, outline[0].Y, outline[0].X, outline[0].Y};
        for (const TPoint& p : outline) {
            E.Left = std::min(E.Left, p.X);
            E.Top = std::min(E.Top, p.Y);
            E.Right = std::max(E.Right, p.X);
            E.Bottom = std::max(E.Bottom, p.Y);
        }
    }
    // The margin of 4 pixels also decides when a tip counts as outside: one closer to the extent
    // than that gets no leader.
    TRect W{E.Left - 4, E.Top - 4, E.Right + 4, E.Bottom + 4};
    const bool hasTip = tip != nullptr;
    bool outside = false;
    // W grows to take in the tip and its head, so that the backdrop copied below also covers a
    // bubble's triangle.
    if (tip && (tip->X != 0 || tip->Y != 0) && !inside(W, *tip)) {
        outside = true;
        W = TRect{std::min(W.Left, tip->X - tipsize), std::min(W.Top, tip->Y - tipsize),
                  std::max(W.Right, tip->X + tipsize), std::max(W.Bottom, tip->Y + tipsize)};
    }
    // The shadow falls to the right and down, so W needs room on those two sides alone.
    if (shadow > 0) {
        W.Right += shadow;
        W.Bottom += shadow;
    }
    // The work bitmaps hold only what the canvas shows of W.
    const TRect seen = seenBox(canvas);
    const TRect Wc = intersect(W, seen);
    // A panel wholly off the visible area gives 0 here, which turns the translucent path off.
    const int ww = std::max(0, Wc.Right - Wc.Left), wh = std::max(0, Wc.Bottom - Wc.Top);
    const HDC dc = canvas->Handle();
    const bool bubble = hasTip && arrowType == ahBubble;
    // The bubble's tip triangle.
    Tpoints triangle;
    if (bubble) {
        // The triangle's base runs through the centre, square to the line to the tip, with a
        // half-width of a ninth of the distance. For a centre of (100, 50) and a tip of (100, 140)
        // the base runs from (90, 50) to (110, 50).
        const double mx = (E.Left + E.Right) / 2.0, my = (E.Top + E.Bottom) / 2.0;
        const double dx = mx - tip->X, dy = my - tip->Y;
        triangle = {*tip, {roundi(mx + dy / 9), roundi(my - dx / 9)}, {roundi(mx - dy / 9), roundi(my + dx / 9)}, *tip};
    }
    // Opacity 0 paints no fill and 100 or more paints a plain one, so neither needs the backdrop.
    const bool translucent = opacity > 0 && opacity < 100 && backType != btNone && ww > 0 && wh > 0;
    if (translucent) {
        bm->SetSize(ww, wh);
        // The copy must be taken before the shadow and fill go on the canvas, as it is what gets
        // blended back over them.
        BitBlt(bm->Canvas()->Handle(), 0, 0, ww, wh, dc, Wc.Left, Wc.Top, SRCCOPY);
    }
    if (backType != btNone && opacity > 0 && !outline.empty()) {
        // The shadow's bitmap holds what the canvas shows of W moved by the shadow: cut from W
        // itself, a panel running off the canvas's top or left would lose that much of its shadow.
        const TRect S =
            intersect(TRect{W.Left + shadow, W.Top + shadow, W.Right + shadow, W.Bottom + shadow}, seen);
        const int sw = std::max(0, S.Right - S.Left), sh = std::max(0, S.Bottom - S.Top);
        if (shadow > 0 && sw > 0 && sh > 0 && m.blend) {
            // The shadow bitmap is made at the first shadow drawn and kept for later ones.
            if (!sbm) {
                sbm = std::make_unique<TBitmap>();
                sbm->setPixelFormat(pf24bit);
            }
            sbm->SetSize(sw, sh);
            TCanvas* sc = sbm->Canvas();
            // The bitmap starts as a copy of the canvas, so that outside the black shapes both
            // sides of the blend are alike and nothing changes there.
            BitBlt(sc->Handle(), 0, 0, sw, sh, dc, S.Left, S.Top, SRCCOPY);
            sc->Brush.Style = bsSolid;
            sc->Brush.Color = 0;
            sc->Pen.Style = psClear;
            // Moves canvas points by the shadow and into the bitmap's own coordinates. With a
            // shadow of 4 and S.Left at 100, x = 110 becomes 14, which lands on the canvas at 114.
            const int sx = shadow - S.Left, sy = shadow - S.Top;
            // Takes the points by value, so the outline itself stays in place for the fill and
            // border.
            auto shifted = [sx, sy](Tpoints a) {
                for (TPoint& p : a) p = TPoint{p.X + sx, p.Y + sy};
                return a;
            };
            sc->Polygon(shifted(outline));
            if (bubble) sc->Polygon(shifted(triangle));
            sc->Pen.Style = psSolid;
            m.blend->PercentBlend(canvas, sbm.get(), S.Left, S.Top, 40);
        }
        // The fill goes on at full strength. For a translucent panel the saved backdrop is then
        // blended over it with 100 - opacity, so an opacity of 60 passes 40.
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = colour;
        canvas->Pen.Style = psClear;
        canvas->Polygon(outline);
        if (bubble) canvas->Polygon(triangle);
        canvas->Pen.Style = psSolid;
        if (translucent && m.blend) m.blend->PercentBlend(canvas, bm.get(), Wc.Left, Wc.Top, 100 - opacity);
    }
    // The tip and the border.
    if (bubble) {
        // Box and triangle are joined into one region, so that the frame follows their common edge
        // and does not cross where they meet. CombineRgn needs an existing region to write to,
        // hence the empty one for a short outline.
        HRGN shape = outline.size() >= 3
                         ? CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()), WINDING)
                         : CreateRectRgn(0, 0, 0, 0);
        const HRGN tri = CreatePolygonRgn(triangle.data(), static_cast<int>(triangle.size()), WINDING);
        if (shape && tri) CombineRgn(shape, shape, tri, RGN_OR);
        if (shape) {
            if (opacity >= 100) {
                const HBRUSH fillBrush = CreateSolidBrush(static_cast<COLORREF>(colour));
                FillRgn(dc, shape, fillBrush);
                DeleteObject(fillBrush);
            }
            // A width of 0 or a negative colour means no border.
            if (line->width > 0 && line->colour >= 0) {
                const HBRUSH frame = CreateSolidBrush(static_cast<COLORREF>(line->colour));
                FrameRgn(dc, shape, frame, line->width, line->width);
                DeleteObject(frame);
            }
            DeleteObject(shape);
        }
        if (tri) DeleteObject(tri);
        // The frame above is the bubble's border, so the leader and outline code below is skipped.
        return;
    }
    const TPoint M{roundi((E.Left + E.Right) / 2.0), roundi((E.Top + E.Bottom) / 2.0)};
    // The leader runs from the centre of the extent to the tip, and is drawn when the tip lies
    // beyond W's first margin.
    if (hasTip && arrowType != ahNone && outside && *tip != M) {
        Ttrans clips;
        clips.saveclip(canvas);
        // With the panel's shape cut from the clip, a leader that starts at the centre shows from
        // the panel's edge onwards and does not run across the fill.
        if (outline.size() >= 3) {
            const HRGN shape = CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()), WINDING);
            cutOut(canvas->Handle(), shape);
            if (shape) DeleteObject(shape);
        }
        Tpoints leader;
        double bearing = 0;
        // Fills leader and bearing, which the cases below depend on.
        m.ArrowPath(canvas, tipsize, M.X, M.Y, tip->X, tip->Y, arrowPath, rotation, box, leader, bearing);
        const int tx = tip->X, ty = tip->Y;
        // The leader drawn with a shape cut out round the tip.
        auto leaderWithout = [&](HRGN hole) {
            // Saves the clip a second time, inside the one already saved, so that unclip() brings
            // back the clip without the panel but with the hole open again for the head. The hole
            // is deleted here, so callers pass a new region and keep no handle.
            clips.saveclip(canvas);
            cutOut(canvas->Handle(), hole);
            if (hole) DeleteObject(hole);
            line->Draw(canvas, leader);
            clips.unclip();
        };
        switch (arrowType) {
        case ahSimple:
            line->Draw(canvas, leader);
            break;
        case ahSharpArrow: {
            // The hole stops a thick leader from showing round the sharp point. For a tipsize of
            // 12, e is 3 and the hole is 6 pixels square.
            const int e = tipsize / 4;
            leaderWithout(CreateRectRgn(tx - e, ty - e, tx + e, ty + e));
            // J and K are a step of 2e from the tip back along the bearing. With e = 3 and a
            // bearing of 0 they are 0 and 6, which puts the base corners 12 below the tip and 3.6
            // to either side.
            const double J = 2 * e * std::sin(-bearing), K = 2 * e * std::cos(-bearing);
            canvas->Brush.Style = bsSolid;
            canvas->Brush.Color = line->colour;
            canvas->Pen.Style = psClear;
            canvas->Polygon(Tpoints{{tx, ty},
                                    {roundi(tx + 2 * J - 0.6 * K), roundi(ty + 2 * K + 0.6 * J)},
                                    {roundi(tx + 2 * J + 0.6 * K), roundi(ty + 2 * K - 0.6 * J)},
                                    {tx, ty}});
            // Leaves the brush in the panel's colour and the pen solid, since the filled head
            // needed a clear pen.
            canvas->Brush.Color = colour;
            canvas->Pen.Style = psSolid;
            break;
        }
        case ahBlob: {
            // No hole is needed, as the filled disc covers the leader's end in the same colour.
            line->Draw(canvas, leader);
            const int r = tipsize / 2;
            canvas->Brush.Style = bsSolid;
            canvas->Brush.Color = line->colour;
            canvas->Pen.Style = psClear;
            if (os) os->Ellipse(canvas, tx - r, ty - r, tx + r, ty + r);
            canvas->Brush.Color = colour;
            canvas->Pen.Style = psSolid;
            break;
        }
        case ahRing: {
            // The hole is one pixel wider in radius than the ring: a tipsize of 12 gives 7 and 6.
            // The ring is stroked after the hole has been closed again, or it would be clipped
            // away.
            const int q = tipsize / 2 + 1;
            leaderWithout(CreateEllipticRgn(tx - q, ty - q, tx + q, ty + q));
            Tpoints ring;
            for (int a = 0; a <= 360; a += 30) ring.push_back(onCircle(tx, ty, q - 1, a));
            line->Draw(canvas, ring);
            break;
        }
        default:
            break;
        }
        // Must come before the border: with the panel still cut from the clip, the part of the
        // border lying on the panel would be lost.
        clips.unclip();
    }
    if (backType != btNone) line->Draw(canvas, outline);
}

// ---- TcaptionDraw ----

TcaptionDraw::TcaptionDraw()
    : panel(std::make_unique<TrectPanel>()), text(std::make_unique<TtextDraw>()),
      symbol(std::make_unique<TsymbolDraw>()), arrow(std::make_unique<TarrowDraw>()),
      list(std::make_unique<TStringList>()) {
    // dodraw takes "none", like an empty type, to mean that there is no symbol.
    symbol->symbolType = "none";
}

TcaptionDraw::~TcaptionDraw() = default;

void TcaptionDraw::load(TcaptionData* cap) {
    // Null data resets the caption to a plain one without a symbol. The caption's text is not
    // touched.
    if (!cap) {
        labeloffsetX = labelOffsetY = arrowx = arrowy = rotation = 0;
        location = lcHorizontal;
        text->clear();
        panel->clear();
        symbol->clear();
        symbol->symbolType = "none";
        arrow->clear();
        hjustify = vjustify = 0;
        fchartname.clear();
        return;
    }
    text->load(cap->font.get());
    panel->load(cap->panel.get());
    // Cleared first, so that a symbol from an earlier load does not linger when the new data has
    // none.
    symbol->clear();
    symbol->symbolType = "none";
    if (cap->symbol && !cap->symbol->symbolType.empty() && cap->symbol->symbolType != "none")
        symbol->load(cap->symbol.get());
    arrow->load(cap->arrow.get());
    location = cap->location;
    lineJustify = cap->lineJustify;
    rotation = cap->rotation;
    labeloffsetX = cap->labeloffsetX;
    // Objects of obType 1 take their own vertical offset; without fsd the general one is used.
    labelOffsetY = cap->fsd && cap->fsd->obType == 1 ? cap->pointLabelOffsetY : cap->labelOffsetY;
    hjustify = cap->font ? cap->font->hJustify : 0;
    vjustify = cap->font ? cap->font->vjustify : 0;
}

std::string TcaptionDraw::caption() const {
    return list->Text();
}

void TcaptionDraw::setcaption(const std::string& value) {
    list->setText(value);
    // The list is filled even when only the symbol will be drawn, because the symbol with uid 20
    // reads its first line.
    justSymbol = value.empty() || value == "just_symbol";
}

// noTip in tipx alone marks the tip as absent; the 0 passed for tipy is then not looked at.
TRect TcaptionDraw::draw(TCanvas* canvas, int xi, int yi) {
    return dodraw(canvas, xi, yi, noTip, 0, 0, 0, 0, false);
}

TRect TcaptionDraw::draw(TCanvas* canvas, int xi, int yi, int tipx, int tipy) {
    return dodraw(canvas, xi, yi, tipx, tipy, 0, 0, 0, false);
}

TRect TcaptionDraw::draw(TCanvas* canvas, int xi, int yi, int tipx, int tipy, double r, double offsety,
                         double offsetpercent) {
    return dodraw(canvas, xi, yi, tipx, tipy, r, offsety, offsetpercent, false);
}

// Takes the same path as draw but stops before the panel and text are painted. For a symbol alone
// it returns the extent the symbol already holds.
TRect TcaptionDraw::measure(TCanvas* canvas, int xi, int yi, int tipx, int tipy, double r, double offsety,
                            double offsetpercent) {
    return dodraw(canvas, xi, yi, tipx, tipy, r, offsety, offsetpercent, true);
}

// Lays the text out at the anchor, adds the panel's margins, moves the box to its place and then
// paints panel and text about its centre. With no canvas, with lcNone or with unreadable text it
// returns an empty box at the anchor.
TRect TcaptionDraw::dodraw(TCanvas* canvas, int xi, int yi, int tipx, int tipy, double r, double offsety,
                           double offsetpercent, bool measureOnly) {
    TRect box{xi, yi, xi, yi};
    if (!canvas || location == lcNone) return box;
    TstyleMan& m = manager();
    SetBkMode(canvas->Handle(), TRANSPARENT);
    const bool hasSymbol = !symbol->symbolType.empty() && symbol->symbolType != "none";
    // The symbol alone.
    if (justSymbol || symbol->symbolType == "split circle") {
        if (measureOnly) return symbol->extent;
        // Name and figure must be set before symbol->Draw below. An empty list or a missing os
        // gives an empty string.
        if (symbol->symb && symbol->symb->uid == 20) {
            symbol->symb->fontname = list->Count() > 0 ? list->Strings(0) : std::string();
            symbol->symb->ch = os ? os->DoubleToStrUK(m.pendingArea / 10000, 2) : std::string();
        }
        symbol->Draw(canvas, xi, yi);
        return symbol->extent;
    }
    const int H = m.PixelWidth(std::abs(text->height));
    // A symbol above the text: the text's box begins a third of its height and half the symbol
    // below the symbol's centre.
    if (hasSymbol && !measureOnly) {
        // The inner call has measureOnly set, which skips this branch, so the recursion goes one
        // level deep.
        const TRect measured = dodraw(canvas, xi, yi, tipx, tipy, r, offsety, offsetpercent, true);
        symbol->Draw(canvas, xi, yi);
        // Puts the top of the text's box at the wanted distance below the symbol's centre. With H
        // = 12, size = 10, yi = 100 and a measured top of 92, yi grows by 9 + 8 to 117 and the top
        // lands on 109.
        yi += static_cast<int>(std::lround(H / 3.0 + symbol->size / 2)) + yi - measured.Top;
    }
    // The text's box centred on the anchor.
    text->list = list.get();
    // The last argument asks for layout without drawing; the box is then read from extent(). The
    // list is lent to text for the call alone and stays owned by the caption.
    const bool readable = text->Draw(canvas, Tpoints{{xi, yi}}, H, 0, 0, 0, caption(), nullptr, nullptr, 0,
                                     nullptr, true);
    text->list = nullptr;
    if (!readable) return box;
    box = text->extent();
    const bool hasPanel = panel->backType != btNone;
    // With a panel the text's own effect is switched off for this draw. Both ways out below must
    // put it back, or the next caption without a panel would lose it.
    const int savedEffect = text->effect;
    if (hasPanel) {
        box = TRect{box.Left - panel->hmargin, box.Top - panel->vmargin, box.Right + panel->hmargin,
                    box.Bottom + panel->vmargin + 1};
        text->effect = txNone;
    }
    // Placement beside the anchor.
    const int w = box.Right - box.Left, hgt = box.Bottom - box.Top;
    // A fixed distance plus a share of the height: offsety 3 and offsetpercent 50 with a height of
    // 20 give 13.
    const double d = offsety + offsetpercent * hgt / 100;
    // A panel's outline runs through the box's right column and bottom row, so its pixels reach a
    // pixel past the box there: a panel above or to the left of its anchor moves that much further
    // off, or its last row or column would lie on the line it stands beside.
    const int drawnEdge = hasPanel ? 1 : 0;
    double dx = 0, dy = 0;
    switch (location) {
    case lcHorizontal:
        // 1 puts the box to the right of the anchor, 2 to the left, and other values leave it
        // centred.
        if (hjustify == 1)
            dx = w / 2.0 + d;
        else if (hjustify == 2)
            dx = -(w / 2.0 + d);
        if (vjustify == 100)
            dy = -hgt / 2.0;
        else if (vjustify == 500)
            dy = hgt / 2.0;
        break;
    case lcAbove:
        // Half the height is not added here, unlike half the width at the sides: the box clears
        // its anchor through offsetpercent, where 50 stands for half its height.
        dy = -(d + drawnEdge);
        break;
    case lcBelow:
        dy = d;
        break;
    case lcLeft:
        dx = -(w / 2.0 + d + drawnEdge);
        break;
    case lcRight:
        dx = w / 2.0 + d;
        break;
    default:
        break;
    }
    // The box is turned about its centre with the caption: the move lies in the caption's own
    // axes, so that a caption above or below a sloping line clears it as on a level one.
    const double upright =
        std::abs(r) > std::numbers::pi / 2 ? r + (r > 0 ? -std::numbers::pi : std::numbers::pi) : r;
    // Past a quarter turn either way, upright is half a turn less, so an r of 3 becomes about
    // -0.14 and the text does not stand on its head.
    const bool turned = upright != 0 && std::isfinite(upright);
    if (turned) {
        const double c = std::cos(upright), s = std::sin(upright);
        // Held in tx because the next line still needs the old dx.
        const double tx = dx * c - dy * s;
        dy = dx * s + dy * c;
        dx = tx;
    }
    // An offset that is not finite leaves the box at the anchor.
    if (std::isfinite(dx) && std::isfinite(dy)) {
        // A turned box is rounded away from the anchor, so that it comes no nearer to it.
        const auto whole = [turned](double v) {
            // A turned move of -3.2 becomes -4, while a level one becomes -3.
            return turned ? roundi(v > 0 ? std::ceil(v) : std::floor(v)) : roundi(v);
        };
        const int mx = whole(dx), my = whole(dy);
        box = TRect{box.Left + mx, box.Top + my, box.Right + mx, box.Bottom + my};
    }
    if (measureOnly) {
        text->effect = savedEffect;
        return box;
    }
    // The panel (a panel of no shape draws its leader alone).
    TRect result = box;
    // A tip on the anchor itself counts as none. The panel is turned by r and not by upright: the
    // two differ by half a turn, which lays the rectangle on itself.
    const TPoint tip{tipx, tipy};
    if (tipx == noTip || (tipx == xi && tipy == yi))
        panel->Draw(canvas, box, r);
    else
        panel->Draw(canvas, box, r, &tip);
    // Adds the column and row of pixels that the outline draws past the box. measure() returns the
    // box without them.
    if (hasPanel) result = TRect{box.Left, box.Top, box.Right + 1, box.Bottom + 1};
    // The text, never upside down.
    text->list = list.get();
    // A single line has nothing to justify against.
    text->multiLineJustify = list->Count() >= 2 ? hjustify : 0;
    r = upright;
    const TPoint centre{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2};
    // The text is centred on the moved box, so panel and text turn about the same point.
    text->Draw(canvas, Tpoints{centre}, H, 0, 0, std::isfinite(r) ? r : 0, caption(), nullptr, nullptr, 0, nullptr,
               false);
    text->list = nullptr;
    text->effect = savedEffect;
    // Read after the real drawing, so that it takes in the text's final place and turn.
    if (!hasPanel) result = text->extent();
    return result;
}
