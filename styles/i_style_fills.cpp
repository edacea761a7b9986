// Area fills of the style drawers: tints, hatching, lattices of symbols and dots, edge bands and
// second fills.
#include "i_style.h"

#include "i_style_internal.h"
#include "random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace i_style_internal;

namespace {

constexpr int stampSize = 210;            // pixels a symbol is rendered at for its stamp
constexpr int stampBox = stampSize + 12;  // the stamp bitmap's side
constexpr double coordLimit = (1 << 29); // pixel coordinates of a fill stay within this
constexpr int maxStampHalf = 512;         // half the side of the largest symbol a fill stamps

bool isHatch(int type) {
    return type >= ftLeftHatch && type <= ftOffsetHatch;
}

int clampi(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -coordLimit, coordLimit));
}

// A box corner from a real position: rounded half up, so that a shift by whole pixels moves it by
// as many.
int corner(double v) {
    return clampi(std::floor(v + 0.5));
}

int roundi(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -coordLimit, coordLimit)));
}

// The canvas area drawing reaches; the whole coordinate range when the context cannot tell, empty
// (right < left) when nothing is visible.
TRect seenBox(TCanvas* canvas) {
    TRect r;
    const int kind = GetClipBox(canvas->Handle(), &r);
    if (kind == ERROR) return TRect{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};
    if (kind == NULLREGION) return TRect{0, 0, -1, -1};
    return r;
}

TRect intersect(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// A 24-bit work bitmap of at least the size.
void need24(std::unique_ptr<TBitmap>& bm, int width, int height) {
    if (!bm) {
        bm = std::make_unique<TBitmap>();
        bm->setPixelFormat(pf24bit);
    }
    if (bm->Width() < width || bm->Height() < height)
        bm->SetSize(std::max(bm->Width(), width), std::max(bm->Height(), height));
}

} // namespace

// ---- TfillDraw ----

TfillDraw::TfillDraw()
    : hatch1(std::make_unique<TSimplelineDraw>()), hatch2(std::make_unique<TSimplelineDraw>()),
      symbol1(std::make_unique<TsymbolDraw>()), symbol2(std::make_unique<TsymbolDraw>()) {
    for (auto* bm : {&graybm, &bm1a, &bm2a, &bm1, &bm2}) {
        *bm = std::make_unique<TBitmap>();
        (*bm)->setPixelFormat(pf24bit);
    }
    clear();
}

TfillDraw::~TfillDraw() = default;

void TfillDraw::clear() {
    const TstyleMan& m = manager();
    opacity = m.defOpacity;
    colour = m.defaultColour;
    if (filltype >= ftLeftHatch && filltype != ftDots) {
        hatch1->clear();
        hatch2->clear();
    }
    if (filltype == ftSymbols) {
        symbol1->clear();
        symbol2->clear();
    }
    filltype = ftSolid;
    secondSD = nullptr;
    secondFd.reset();
}

void TfillDraw::load(Tstyledef* sd) {
    TstyleMan& m = manager();
    TFillData* f = sd && sd->Fill ? sd->Fill.get() : m.defFill.get();
    secondFd.reset();
    secondSD = nullptr;
    if (!f) return;
    filltype = f->filltype;
    opacity = f->opacity;
    colour = painted(f->colour, f->tint);
    edgecolour = painted(f->edgecolour, f->edgetint);
    edgewidth = m.PixelWidth(f->edgewidth);
    edgeopacity = f->edgeopacity;
    edgegraded = f->edgegraded;
    edgeOut = f->edgeout;
    symbol1->clear();
    symbol2->clear();
    hassecondhatch = f->hassecondhatch;
    auto loadHatch = [&](TSimplelineDraw& h, TLineData* part) {
        h.load(part ? part : m.defLine.get());
        if (h.autocolour > 0 && os) h.colour = os->FadeColour(colour < 0 ? 0 : colour, 0, h.autocolour);
    };
    if (isHatch(filltype)) {
        loadHatch(*hatch1, f->hatch.get());
        if (hassecondhatch) loadHatch(*hatch2, f->hatch2.get());
    } else if (filltype == ftSymbols) {
        randomness = f->randomness;
        hassecondsymbol = f->hassecondsymbol;
        symbolsspillout = f->symbolsspillout;
        symbol1->load(f->symbol ? f->symbol.get() : m.defSymbol.get());
        if (hassecondsymbol) symbol2->load(f->symbol2 ? f->symbol2.get() : m.defSymbol.get());
    } else if (filltype == ftDots) {
        dotsize = m.PixelWidthD(f->dotsize);
        dotsizerandomness = f->dotsizerandomness;
        randomness = f->dotspacerandomness;
        dotspacing = m.PixelWidthD(f->dotspacing);
        dotcolour = f->dotcolour;
        dottint = f->dottint;
    }
    secondSD = f->secondSD.get();
    // A style whose second fill is itself (or leads back to it) would nest without end.
    if (secondSD && secondSD != sd && secondSD->Fill && secondSD->Fill.get() != f) {
        secondFd = std::make_unique<TfillDraw>();
        secondFd->load(secondSD);
    }
}

TfillDraw::Tpitch TfillDraw::getPitch() const {
    Tpitch t;
    if (filltype == ftSymbols)
        t.p1 = symbol1->spacing;
    else if (filltype == ftDots)
        t.p1 = dotspacing;
    else
        t.p1 = hatch1->spacing;
    if (hassecondhatch && isHatch(filltype)) {
        t.p2 = hatch2->spacing;
        t.P = t.p1 + t.p2;
    } else {
        t.p2 = t.p1;
        t.P = t.p1;
    }
    if (filltype == ftDots) t.P = std::max(t.P, 3.0);
    if (filltype == ftSymbols) t.P = std::max(t.P, 6.0);
    if (filltype == ftSymbols || filltype == ftDots) t.p2 = t.P * std::sqrt(3.0) / 2;
    return t;
}

void TfillDraw::adjustbox(TRect& box, const Tpitch& pt, bool lattice) const {
    const double yp = lattice ? pt.p2 : pt.P;
    const double mpp = view->mp();
    if (!(mpp > 0) || !std::isfinite(mpp)) return;
    const double gx = 2 * pt.P * mpp, gy = 2 * yp * mpp;
    double wx = 0, wy = 0;
    view->worldXY(wx, wy, (box.Left + box.Right) / 2.0, (box.Top + box.Bottom) / 2.0);
    wx = std::round(wx / gx) * gx;
    wy = std::round(wy / gy) * gy;
    double cx = 0, cy = 0;
    view->screenXYd(wx, wy, cx, cy);
    const double hw = (std::trunc(box.Width() / 2.0 / (2 * pt.P)) + 2) * 2 * pt.P;
    const double hh = (std::trunc(box.Height() / 2.0 / (2 * yp)) + 2) * 2 * yp;
    box = TRect{corner(cx - hw), corner(cy - hh), corner(cx + hw), corner(cy + hh)};
}

void TfillDraw::Draw(TCanvas* canvas, TRect box) {
    if (!canvas) return;
    TstyleMan& m = manager();
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    const TRect seen = seenBox(canvas);
    const TRect given = box;
    bool patterned = filltype >= ftLeftHatch && filltype <= ftDots;
    Tpitch pt;
    double D = 0;
    if (patterned) {
        pt = getPitch();
        if (!(pt.P >= 1) || !std::isfinite(pt.P)) {
            patterned = false;
        } else {
            if (filltype <= ftDiamondHatch) {
                pt.p1 /= std::numbers::sqrt2;
                pt.p2 /= std::numbers::sqrt2;
                pt.P /= std::numbers::sqrt2;
                const double cx = (box.Left + box.Right) / 2.0, cy = (box.Top + box.Bottom) / 2.0;
                const double half = std::numbers::sqrt2 * std::hypot(box.Width(), box.Height()) / 2;
                box = TRect{corner(cx - half), corner(cy - half), corner(cx + half), corner(cy + half)};
            }
            if (view) adjustbox(box, pt, filltype == ftSymbols || filltype == ftDots);
            D = std::hypot(box.Width(), box.Height());
        }
    }
    // The tint.
    if (filltype != ftEmpty && colour != -1 && opacity > 0 && m.blend) {
        if (!pa.empty()) {
            const int edge = os ? os->FadeColour(colour, edgecolour, edgeopacity) : edgecolour;
            m.blend->Tint(canvas, given, pa, pp, colour, edge, edgewidth, edgegraded, opacity);
        } else {
            const TRect t = intersect(given, seen);
            if (t.Right > t.Left && t.Bottom > t.Top) tint(canvas, t);
        }
    }
    pa.clear();
    pp.clear();
    if (patterned) {
        if (isHatch(filltype))
            hatches(canvas, box, pt, D);
        else
            dosymbols(canvas, box, pt);
    }
    if (secondFd) secondFd->Draw(canvas, box);
}

// The tint of the box: the fill colour blended over it at the opacity, on the canvas's own pixels
// where the drawers draw those as the layer does (a tint of one colour needs no stretched picture
// of it), else by the blender.
void TfillDraw::tint(TCanvas* canvas, const TRect& box) {
    TcanvasPixels px;
    if (!px.take(canvas)) {
        manager().blend->Tint(canvas, box, colour, opacity);
        return;
    }
    const int alpha = static_cast<int>(std::nearbyint(std::min(opacity, 100) * 255 / 100.0));
    px.blend(box, static_cast<uint32_t>(colour), alpha);
}

// One hatch line: the first stroke, or the second for odd lines with two strokes. A solid hair
// line along an axis is a rectangle of its pixels, another is set straight on the canvas's pixels
// where that can be done (a map's many small areas each cross a dozen hatch lines): the pixels of
// the stroke, at a fraction of the cost.
void TfillDraw::hatchLine(TCanvas* canvas, TcanvasPixels* px, int index, int x1, int y1, int x2, int y2) {
    TSimplelineDraw& h = hassecondhatch && index % 2 != 0 ? *hatch2 : *hatch1;
    const TstyleMan& m = manager();
    if (h.linetype() == ltSolid && h.width <= 1 && h.backcolour == -1 && m.roadstatus == 0 && h.colour >= 0 &&
        !h.pieceByPiece) {
        if (x1 == x2 || y1 == y2) {
            const TRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
            canvas->Brush.Style = bsSolid;
            canvas->Brush.Color = h.colour;
            canvas->FillRect(r);
            return;
        }
        if (px) {
            cosmeticLine(*px, x1, y1, x2, y2, static_cast<uint32_t>(h.colour));
            return;
        }
    }
    h.Draw(canvas, Tpoints{{x1, y1}, {x2, y2}});
}

void TfillDraw::hatches(TCanvas* canvas, const TRect& box, const Tpitch& pt, double D) {
    const TRect seen = seenBox(canvas);
    if (seen.Right < seen.Left) return;
    TcanvasPixels pixels;
    TcanvasPixels* px = pixels.take(canvas) ? &pixels : nullptr;
    // How far a stroke reaches beside its line.
    const double reach =
        std::max(hatch1->width, hatch1->backwidth) / 2.0 + std::max(hatch2->width, hatch2->backwidth) / 2.0 + 2;
    const double P = pt.P;
    const double x0 = std::trunc(box.Left / P) * P, y0 = std::trunc(box.Top / P) * P;
    auto vertical = [&] {
        int i = 0;
        for (double x = x0; x <= box.Right; ++i) {
            if (x >= seen.Left - reach && x <= seen.Right + reach)
                hatchLine(canvas, px, i, roundi(x), roundi(y0), roundi(x), box.Bottom);
            x += i % 2 == 0 ? pt.p1 : pt.p2;
        }
    };
    auto horizontal = [&](bool offset) {
        double h = hatch1->patternRepeat / 2;
        if (!(h > 0)) h = P / 2;
        int i = 0;
        for (double y = y0; y <= box.Bottom; ++i) {
            if (y >= seen.Top - reach && y <= seen.Bottom + reach) {
                const double from = offset && i % 2 != 0 ? x0 - h : x0;
                hatchLine(canvas, px, i, roundi(from), roundi(y), box.Right, roundi(y));
            }
            y += i % 2 == 0 ? pt.p1 : pt.p2;
        }
    };
    const double midx = (box.Left + box.Right) / 2.0, midy = (box.Top + box.Bottom) / 2.0;
    // Whether the diagonal through (x, y) comes within reach of what is seen: the corners of the
    // seen box, widened by the reach, lie on both sides of it (or on it). A line that does not
    // would change no pixel; a small area on a large map crosses few of its lines.
    const double sx[2] = {seen.Left - reach, seen.Right + reach}, sy[2] = {seen.Top - reach, seen.Bottom + reach};
    auto inReach = [&](double x, double y, bool left) {
        double lo = 0, hi = 0;
        for (int k = 0; k < 4; ++k) {
            const double dx = sx[k % 2] - x, dy = sy[k / 2] - y;
            const double side = left ? dx - dy : dx + dy;
            lo = k == 0 ? side : std::min(lo, side);
            hi = k == 0 ? side : std::max(hi, side);
        }
        return lo <= 1 && hi >= -1;
    };
    auto diagonal = [&](bool left) {
        int i = 0;
        double x = box.Left, y = midy;
        while (x < midx) {
            if (inReach(x, y, left)) {
                if (left)
                    hatchLine(canvas, px, i, roundi(x - P), roundi(y - P), roundi(x + D + P),
                              roundi(y + D + P));
                else
                    hatchLine(canvas, px, i, roundi(x - P), roundi(y + P), roundi(x + D + P),
                              roundi(y - D - P));
            }
            const double s = i % 2 == 0 ? pt.p1 : pt.p2;
            x += s;
            y += left ? -s : s;
            ++i;
        }
    };
    switch (filltype) {
    case ftVerticalHatch:
        vertical();
        break;
    case ftHorizontalHatch:
        horizontal(false);
        break;
    case ftOffsetHatch:
        horizontal(true);
        break;
    case ftCrossHatch:
        vertical();
        horizontal(false);
        break;
    case ftLeftHatch:
        diagonal(true);
        break;
    case ftRightHatch:
        diagonal(false);
        break;
    case ftDiamondHatch:
        diagonal(true);
        diagonal(false);
        break;
    default:
        break;
    }
}

namespace {

// The shares of the cells of a row of `from` cells behind each of `to` cells when the row is
// shrunk by averages (the area behind each cell).
std::vector<std::vector<std::pair<int, float>>> shrinkShares(int from, int to) {
    std::vector<std::vector<std::pair<int, float>>> out(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
        const double lo = t * scale, hi = (t + 1) * scale;
        for (int k = static_cast<int>(std::floor(lo)); k < std::min(from, static_cast<int>(std::ceil(hi))); ++k) {
            const double overlap = std::min<double>(k + 1, hi) - std::max<double>(k, lo);
            if (overlap > 0) out[static_cast<size_t>(t)].emplace_back(k, static_cast<float>(overlap / scale));
        }
    }
    return out;
}

} // namespace

// The symbol rendered at the stamp size into a white bitmap, white to be left out, and its plan
// for a square of the side on the canvas: the canvas's square stretched (nearest pixels) to the
// stamp's size, the stamp laid over it with its white left out, and the whole shrunk back into
// the square by averages.
void TfillDraw::stamp(TsymbolDraw& sd, TBitmap& bm, Tplan& plan, int side) const {
    bm.SetSize(stampBox, stampBox);
    TCanvas* c = bm.Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xFFFFFF;
    c->FillRect(TRect{0, 0, stampBox, stampBox});
    const double size = sd.size;
    sd.size = stampSize;
    sd.Draw(c, stampBox / 2, stampBox / 2);
    sd.size = size;
    plan = Tplan{};
    plan.side = side;
    if (side < 1) return;
    const auto shares = shrinkShares(stampBox, side);
    // The square's pixel each stamp column (row) was stretched from.
    std::vector<int> nearest(stampBox);
    for (int u = 0; u < stampBox; ++u)
        nearest[static_cast<size_t>(u)] = std::min(side - 1, ((2 * u + 1) * side - 1) / (2 * stampBox));
    const size_t n = static_cast<size_t>(side) * side;
    plan.base.assign(3 * n, 0.0f);
    plan.first.reserve(n + 1);
    std::vector<float> canvasShare(n, 0.0f);
    std::vector<int> touched;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const size_t at = static_cast<size_t>(j) * side + i;
            plan.first.push_back(static_cast<uint32_t>(plan.cells.size()));
            touched.clear();
            for (const auto& [v, wv] : shares[static_cast<size_t>(j)]) {
                const auto* row = static_cast<const uint8_t*>(bm.ScanLine(v));
                for (const auto& [u, wu] : shares[static_cast<size_t>(i)]) {
                    const uint8_t* p = row + 3 * u;
                    const float w = wu * wv;
                    if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) {
                        const int cell = nearest[static_cast<size_t>(v)] * side + nearest[static_cast<size_t>(u)];
                        if (canvasShare[static_cast<size_t>(cell)] == 0) touched.push_back(cell);
                        canvasShare[static_cast<size_t>(cell)] += w;
                    } else {
                        for (int ch = 0; ch < 3; ++ch) plan.base[3 * at + ch] += p[ch] * w;
                    }
                }
            }
            for (int cell : touched) {
                plan.cells.push_back(Tcell{cell, canvasShare[static_cast<size_t>(cell)]});
                canvasShare[static_cast<size_t>(cell)] = 0;
            }
        }
    plan.first.push_back(static_cast<uint32_t>(plan.cells.size()));
}

// The stamp over the canvas's pixels of the symbol's square (x - k, y - k, x + k, y + k).
void TfillDraw::doSymbol(TCanvas* canvas, int x, int y, bool second) {
    const Tplan& plan = second ? fplan2 : fplan1;
    TBitmap& work = second ? *bm2a : *bm1a;
    const int side = plan.side, k = side / 2;
    if (side < 1) return;
    if (work.Width() != side || work.Height() != side) work.SetSize(side, side);
    // What lies off the canvas reads as black.
    TCanvas* wc = work.Canvas();
    wc->Brush.Style = bsSolid;
    wc->Brush.Color = 0;
    wc->FillRect(TRect{0, 0, side, side});
    BitBlt(wc->Handle(), 0, 0, side, side, canvas->Handle(), x - k, y - k, SRCCOPY);
    std::vector<uint8_t>& px = fsquare;
    px.resize(3 * static_cast<size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        std::memcpy(px.data() + 3 * static_cast<size_t>(j) * side, work.ScanLine(j), 3 * static_cast<size_t>(side));
    for (int j = 0; j < side; ++j) {
        auto* out = static_cast<uint8_t*>(work.ScanLine(j));
        for (int i = 0; i < side; ++i) {
            const size_t at = static_cast<size_t>(j) * side + i;
            float c[3] = {plan.base[3 * at], plan.base[3 * at + 1], plan.base[3 * at + 2]};
            for (uint32_t e = plan.first[at]; e < plan.first[at + 1]; ++e) {
                const uint8_t* p = px.data() + 3 * static_cast<size_t>(plan.cells[e].at);
                for (int ch = 0; ch < 3; ++ch) c[ch] += p[ch] * plan.cells[e].share;
            }
            for (int ch = 0; ch < 3; ++ch)
                out[3 * i + ch] = static_cast<uint8_t>(std::clamp(std::nearbyint(c[ch]), 0.0f, 255.0f));
        }
    }
    BitBlt(canvas->Handle(), x - k, y - k, side, side, wc->Handle(), 0, 0, SRCCOPY);
}

void TfillDraw::dosymbols(TCanvas* canvas, TRect box, const Tpitch& pt) {
    RandSeed = 1;
    const bool symbols = filltype == ftSymbols;
    const double P = pt.P, p2 = pt.p2;
    const TRect seen = seenBox(canvas);
    int reach = 0;
    int brush = 0;
    if (symbols) {
        // Each stamp keeps its own symbol's size. Symbols larger than a screen are not stamped:
        // their plans would take gigabytes.
        const auto sideOf = [](double size) {
            const int k = roundi(size / 2);
            return k >= 1 && k <= maxStampHalf ? 2 * k : 0;
        };
        stamp(*symbol1, *bm1, fplan1, sideOf(symbol1->size));
        if (hassecondsymbol) stamp(*symbol2, *bm2, fplan2, sideOf(symbol2->size));
        reach = std::max(fplan1.side, hassecondsymbol ? fplan2.side : 0) / 2 + 1;
    } else {
        brush = painted(dotcolour, dottint);
        reach = static_cast<int>(std::ceil(dotsize * (1 + 4 * std::max(0.0, dotsizerandomness) / 100))) + 1;
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = brush;
    }
    const int grow = roundi(P);
    box = TRect{clampi(static_cast<double>(box.Left) - grow), clampi(static_cast<double>(box.Top) - grow),
                clampi(static_cast<double>(box.Right) + grow), clampi(static_cast<double>(box.Bottom) + grow)};
    // Rows wholly out of sight are passed over with their random values drawn, so that what is
    // seen is the same as in a fill of the whole box; a row's places are worked out only where a
    // place can reach what is seen.
    const double jitter = randomness > 0 ? P * randomness / 100 : 0;
    const double sway = jitter / 2 + reach;
    const HDC dc = canvas->Handle();
    std::vector<TPoint> spill1, spill2;
    int row = 0;
    for (double y = std::trunc(box.Top / p2) * p2; y <= box.Bottom; y += p2, ++row) {
        const double startx = std::trunc(box.Left / P) * P - (row % 2 != 0 ? P / 2 : 0);
        const bool rowSeen = y + sway >= seen.Top && y - sway <= seen.Bottom;
        int count = row;
        for (double x = startx; x < box.Right; x += P, ++count) {
            double jx = x, jy = y;
            if (randomness > 0) {
                jx += (Random() - 0.5) * jitter;
                jy += (Random() - 0.5) * jitter;
            }
            double u = 0;
            if (!symbols) u = Random();
            if (!rowSeen || jx + reach < seen.Left || jx - reach > seen.Right) continue;
            const int xi = roundi(jx), yi = roundi(jy);
            if (symbols) {
                const bool second = hassecondsymbol && count % 2 != 0;
                if (!symbolsspillout)
                    doSymbol(canvas, xi, yi, second);
                else if (PtVisible(dc, xi, yi))
                    (second ? spill2 : spill1).push_back(TPoint{xi, yi});
            } else {
                const int s = std::max(1, roundi((1 + u * 4 * dotsizerandomness / 100) * dotsize));
                if (s == 1)
                    SetPixel(dc, xi, yi, static_cast<COLORREF>(brush));
                else
                    canvas->FillRect(TRect{xi, yi, xi + s - 1, yi + s - 1});
            }
        }
    }
    if (symbols && symbolsspillout) {
        // Stamped without the area's clip, so that they overhang its outline; the clip comes back.
        const HRGN saved = CreateRectRgn(0, 0, 0, 0);
        const bool hadClip = GetClipRgn(dc, saved) == 1;
        SelectClipRgn(dc, nullptr);
        for (const TPoint& p : spill1) doSymbol(canvas, p.X, p.Y, false);
        for (const TPoint& p : spill2) doSymbol(canvas, p.X, p.Y, true);
        SelectClipRgn(dc, hadClip ? saved : nullptr);
        DeleteObject(saved);
    }
}

void TfillDraw::DrawPerimeter(TCanvas* canvas, const Tpoints& a, const TiList& polys, const TRect& xybox) {
    if (!canvas || edgewidth <= 0 || a.empty()) return;
    int total = 0;
    for (int n : polys) {
        if (n < 0) return;
        total += n;
    }
    if (total > static_cast<int>(a.size()) || total == 0) return;
    // The band's box, cut to what is seen on the canvas: the grey bitmap never outgrows it.
    const TRect grown{clampi(static_cast<double>(xybox.Left) - edgewidth),
                      clampi(static_cast<double>(xybox.Top) - edgewidth),
                      clampi(static_cast<double>(xybox.Right) + edgewidth),
                      clampi(static_cast<double>(xybox.Bottom) + edgewidth)};
    const TRect box = intersect(grown, seenBox(canvas));
    const int w = box.Right - box.Left, h = box.Bottom - box.Top;
    if (w < 1 || h < 1) return;
    need24(graybm, w, h);
    TCanvas* g = graybm->Canvas();
    const HDC gdc = g->Handle();
    g->Brush.Style = bsSolid;
    g->Brush.Color = 0;
    g->FillRect(TRect{0, 0, w, h});
    Tpoints shifted(a.begin(), a.begin() + total);
    for (TPoint& p : shifted) {
        p.X = clampi(static_cast<double>(p.X) - box.Left);
        p.Y = clampi(static_cast<double>(p.Y) - box.Top);
    }
    const bool clipped = !edgeOut;
    if (clipped) {
        const HRGN rgn = CreatePolyPolygonRgn(shifted.data(), polys.data(), static_cast<int>(polys.size()), ALTERNATE);
        SelectClipRgn(gdc, rgn);
        if (rgn) DeleteObject(rgn);
    }
    auto stroke = [&](int width, int grey) {
        const HPEN pen = CreatePen(PS_SOLID, width, static_cast<COLORREF>(grey));
        const HGDIOBJ old = SelectObject(gdc, pen);
        Tpoints ring;
        size_t at = 0;
        for (int n : polys) {
            if (n >= 2) {
                ring.assign(shifted.begin() + static_cast<std::ptrdiff_t>(at),
                            shifted.begin() + static_cast<std::ptrdiff_t>(at + n));
                ring.push_back(ring.front());
                Polyline(gdc, ring.data(), static_cast<int>(ring.size()));
            }
            at += static_cast<size_t>(n);
        }
        SelectObject(gdc, old);
        DeleteObject(pen);
    };
    if (edgegraded) {
        for (int s = edgewidth; s >= 1; --s) {
            const int grey = os ? os->FadeColour(0xFFFFFF, 0, s * 100.0 / edgewidth) : 0;
            stroke(s, grey);
        }
    } else {
        stroke(edgewidth, 0xFFFFFF);
    }
    if (clipped) SelectClipRgn(gdc, nullptr);
    if (manager().blend) manager().blend->Texture(canvas, graybm.get(), edgecolour, edgeopacity, box.Left, box.Top, w, h);
}

void TfillDraw::DrawPerimeter(TCanvas* canvas, const Tpoints& a, const TRect& xybox) {
    DrawPerimeter(canvas, a, TiList{static_cast<int>(a.size())}, xybox);
}

void TfillDraw::DrawPerimeter(TCanvas* canvas, const TRect& xybox) {
    const Tpoints ring{{xybox.Left, xybox.Top},
                       {xybox.Left, xybox.Bottom},
                       {xybox.Right, xybox.Bottom},
                       {xybox.Right, xybox.Top},
                       {xybox.Left, xybox.Top}};
    DrawPerimeter(canvas, ring, xybox);
}
