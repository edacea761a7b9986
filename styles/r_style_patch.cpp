// The style manager's legend patches (a style shown small in a box), the strips of colour ranges
// and the preview pictures of the styles of a set.
#include "r_style.h"

#include "i_style.h"
#include "r_Geom.h"
#include "r_style_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using r_style_internal::painted;
using r_style_internal::roundPixel;

namespace {

// Draws small samples of styles: patches for legends, strips for colour ranges and preview bitmaps
// for style records. Everything ends in the long form of Patch, which loads the parts of the
// current definition, fstyleDef, into the manager's shared drawing objects (symbol, line, fill,
// caption, text), adjusts those and draws them in the box. RangePatch and UpdatePreview work on a
// temporary definition on the stack and hold a TkeepCurrent, so that the manager's earlier style
// and scales are back before that definition is gone. A style therefore has to be current before
// Patch is called.
constexpr TColor black = 0x000000;
constexpr TColor silver = 0xC0C0C0;


// The grey of the rounded mean of the three channels, each channel a third rounded on its own
// sum; -1 stays -1.
int roundedGrey(int colour) {
    // Masking a negative value would turn -1 into white: its three low bytes are 255 each.
    if (colour < 0) return colour;
    const double r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // Channels 255, 128 and 0 add up to 127.67 here and give 128, where truncatedGrey gives 127.
    const int v = std::clamp(roundPixel(r / 3 + g / 3 + b / 3), 0, 255);
    return v | (v << 8) | (v << 16);
}

// The grey of the truncated mean of the three channels.
int truncatedGrey(int colour) {
    if (colour < 0) return colour;
    // Integer division drops the remainder: 255, 128 and 0 sum to 383, which gives 127.
    const int v = ((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)) / 3;
    return v | (v << 8) | (v << 16);
}

// Whether the lines hold a line of the key.
bool holdsKey(const TStringList* lines, const std::string& key) {
    // A missing list counts as one without the key. The search below is for a substring, so the
    // key is also found inside a longer key or in a value.
    if (!lines) return false;
    for (int i = 0; i < lines->Count(); ++i)
        if (lines->Strings(i).find(key) != std::string::npos) return true;
    return false;
}

// A closed rectangle through the corners of the box's pixels.
Tpoints rectangleRing(const TRect& b) {
    // Right and bottom lie one pixel outside the box, as in FillRect, so a box from 0 to 10 gets
    // its corners at 0 and 9. The first corner is repeated to close the ring.
    return {{b.Left, b.Top}, {b.Right - 1, b.Top}, {b.Right - 1, b.Bottom - 1}, {b.Left, b.Bottom - 1}, {b.Left, b.Top}};
}

// A part's value changed for the length of one drawing and put back after it, so that a patch
// shows a limited value without changing the style.
template <class T> struct Tlimited {
    T* field;
    T saved;
    // A null pointer makes the whole guard do nothing, which lets callers pass a part that may be
    // absent.
    Tlimited(T* f, T limit) : field(f), saved(f ? *f : T{}) {
        // The limit works downwards only: with a limit of 8 a size of 12 becomes 8 and a size of 5
        // stays 5.
        if (field && *field > limit) *field = limit;
    }
    // The field must outlive the guard, and a change made to it in between is overwritten here.
    ~Tlimited() {
        if (field) *field = saved;
    }
    // A copy would write the saved value back a second time, perhaps after the part itself is
    // gone.
    Tlimited(const Tlimited&) = delete;
    Tlimited& operator=(const Tlimited&) = delete;
};

} // namespace

// ---- TstyleMan: legend patches ----

bool TstyleMan::Patch(TCanvas* canvas, const TRect& box, double ppmm) {
    // Without a border, fillOnly makes the long form draw a dotted outline round an area instead.
    return Patch(canvas, box, ppmm, !fillOnly, true);
}

// Draws the current style into the box and returns false when there is no style, no canvas or no
// drawing for the object type. With enabled false the symbol, line and fill colours go through
// roundedGrey. The member ppmm keeps the value given here, so a caller that needs the old one has
// to save it.
bool TstyleMan::Patch(TCanvas* canvas, const TRect& box, double aPpmm, bool withborder, bool enabled) {
    Tstyledef* sd = fstyleDef;
    if (!sd || !canvas) return false;
    ppmm = aPpmm;
    const auto grey = [enabled](int colour) { return enabled ? colour : roundedGrey(colour); };
    const int cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
    bool result = true;
    switch (sd->obType) {
    case 1: {
        symbol->load(sd->Symbol.get());
        // A symbol is scaled to the box unless its real size is wanted: a box 20 pixels high gives
        // a size of 16.
        if (!actualSizePointsInPatch) symbol->size = roundPixel((box.Bottom - box.Top) * 0.8);
        symbol->colour = grey(symbol->colour);
        symbol->Draw(canvas, cx, cy);
        break;
    }
    case 2: {
        Tpoints pts;
        if (sd->straightPreview) {
            pts = {{box.Left, cy}, {box.Right, cy}};
        } else {
            // Thirteen points trace one full sine wave across the box, with a quarter of its
            // height as amplitude. In a box 120 wide and 40 high, point 3 is at x 30 and 10 pixels
            // below the middle.
            for (int i = 0; i <= 12; ++i)
                pts.push_back(TPoint{box.Left + roundPixel((box.Right - box.Left) * i / 12.0),
                                     roundPixel((box.Top + box.Bottom) / 2.0 +
                                            (box.Bottom - box.Top) * std::sin(i * std::numbers::pi / 6) / 4)});
        }
        line->load(sd);
        line->base->colour = grey(line->base->colour);
        line->Draw(canvas, pts, false);
        if (holdsKey(sd->thisdef.get(), "caption.symbol.type") && sd->cap) {
            int x = cx, y = cy;
            // Halfway along either sample line is the centre of the box, which x and y already
            // hold, so other percentages alone need the path measured.
            if (sd->cap->lineJustify != 50) {
                if (!lineman) lineman = new TlineMan();
                lineman->LinePercentPoint(x, y, pts, sd->cap->lineJustify);
            }
            // The guard must come before the load and last until the symbol is drawn; the style's
            // own size returns at the end of this block.
            Tlimited<double> size(sd->cap->symbol ? &sd->cap->symbol->size : nullptr, 8.0);
            caption->load(sd->cap.get());
            caption->setcaption("just_symbol");
            caption->draw(canvas, x, y);
        }
        break;
    }
    case 6:
    case 53: {
        TRect pb = box;
        // Type 53 shares its box: in one from 0 to 100 the fill takes 0 to 50 and the symbol is
        // centred at 75.
        if (sd->obType == 53) pb.Right = (box.Left + box.Right) / 2;
        Tpoints outline;
        TFillData* fd = sd->Fill.get();
        // Patterned or half-transparent fills need the fill object, while an opaque solid one is a
        // plain FillRect below. A solid fill of opacity 0 meets neither condition and paints
        // nothing.
        if (fd && ((fd->opacity > 0 && fd->opacity < 100) || fd->filltype != ftSolid)) {
            {
                // The limit spans just the load, so the definition has its own edge width back
                // before anything is drawn.
                Tlimited<double> edge(&fd->edgewidth, 4.0);
                fill->load(sd);
            }
            fill->view = nullptr;
            fill->colour = grey(fill->colour);
            // An area is shown as an ellipse when it has a border and its style does not ask for a
            // rectangle.
            const bool round = !(sd->rectangularPreview || !withborder);
            Tpoints ellipse;
            if (round) {
                // Steps of 15 degrees give 25 points, the last falling on the first to close the
                // ring. For a box 100 by 50 at the origin, point 0 is (100, 25) and point 6 is
                // (50, 50).
                for (int i = 0; i <= 24; ++i)
                    ellipse.push_back(TPoint{
                        roundPixel((pb.Right - pb.Left) * std::cos(i * std::numbers::pi / 12) / 2 + (pb.Left + pb.Right) / 2),
                        roundPixel((pb.Top + pb.Bottom) * 0.5 + (pb.Bottom - pb.Top) * std::sin(i * std::numbers::pi / 12) / 2)});
                outline = ellipse;
            }
            const auto clipEllipse = [&](int mode) {
                HRGN r = CreatePolygonRgn(ellipse.data(), static_cast<int>(ellipse.size()), ALTERNATE);
                if (r) {
                    ExtSelectClipRgn(canvas->Handle(), r, mode);
                    // ExtSelectClipRgn works on a copy of the region, so the handle is still ours
                    // to delete.
                    DeleteObject(r);
                }
            };
            // The box has to be the clip before the ellipse is combined with it, because RGN_AND
            // narrows the clip in force.
            trans->clip(canvas, pb.Left, pb.Top, pb.Right, pb.Bottom);
            if (round) clipEllipse(RGN_AND);
            // An edge drawn inwards follows the box, not the ellipse, and the border line further
            // down then takes this outline too. The single entry in pp is the point count of the
            // one ring in pa, which is 5.
            if (fill->edgewidth >= 1 && !fill->edgeOut) {
                outline = rectangleRing(pb);
                fill->pa = outline;
                fill->pp = TiList{static_cast<int>(outline.size())};
            }
            fill->Draw(canvas, pb);
            // An outer edge lies beyond the box, so the clip to the box must go first. Cutting the
            // box out of the new clip then keeps the edge off the fill already painted.
            if (withborder && fill->edgeOut && fill->edgewidth > 0) {
                trans->unclip();
                trans->saveclip(canvas);
                ExcludeClipRect(canvas->Handle(), pb.Left, pb.Top, pb.Right, pb.Bottom);
                if (round) {
                    clipEllipse(RGN_DIFF);
                    fill->DrawPerimeter(canvas, outline, pb);
                } else {
                    fill->DrawPerimeter(canvas, pb);
                }
            }
            // Ends whichever clip is in force, the one to the box or the one saved for an outer
            // edge.
            trans->unclip();
        } else if (!fd || fd->opacity > 0) {
            const TFillData& f = fd ? *fd : *defFill;
            canvas->Brush.Style = bsSolid;
            canvas->Brush.Color = grey(painted(f.colour, f.tint));
            canvas->FillRect(pb);
        }
        // Still empty for a plain fill and for a rectangular one without an inner edge.
        if (outline.empty()) outline = rectangleRing(pb);
        if (withborder) {
            line->load(sd);
            line->base->colour = grey(line->base->colour);
            line->Draw(canvas, outline, true);
        } else if (fillOnly) {
            canvas->Pen.Style = psDot;
            canvas->Pen.Width = 1;
            canvas->Pen.Color = black;
            // Polyline leaves the inside untouched, and the ring closes itself because its first
            // point is repeated.
            canvas->Polyline(outline);
            canvas->Pen.Style = psSolid;
        }
        // For areas the symbol may also come from the definition this style is based on; the line
        // case above looks at the style's own text alone.
        if (sd->cap && (holdsKey(sd->thisdef.get(), "caption.symbol.type") ||
                        holdsKey(sd->basedondef.get(), "caption.symbol.type"))) {
            Tlimited<double> size(sd->cap->symbol ? &sd->cap->symbol->size : nullptr, 8.0);
            caption->load(sd->cap.get());
            caption->setcaption("just_symbol");
            if (caption->symbol->symbolType != "none") {
                trans->clip(canvas, pb.Left, pb.Top, pb.Right, pb.Bottom);
                caption->draw(canvas, (pb.Left + pb.Right) / 2, (pb.Top + pb.Bottom) / 2);
                trans->unclip();
            }
        }
        if (sd->obType == 53) {
            symbol->load(sd->Symbol.get());
            // Beside a fill the symbol takes the full height of the box, whatever
            // actualSizePointsInPatch says.
            symbol->size = box.Bottom - box.Top;
            symbol->colour = grey(symbol->colour);
            symbol->Draw(canvas, (pb.Right + box.Right) / 2, cy);
        }
        break;
    }
    case 20: {
        text->load(sd->Text.get());
        text->Draw(canvas, cx, cy, (box.Bottom - box.Top) / 2, sd->caption, &box);
        break;
    }
    default:
        result = false;
        break;
    }
    // Reached for an unknown type as well; the early return at the top is the one way past it.
    DefaultCanvas(canvas);
    return result;
}

// ---- TstyleMan: colour-range strips ----

namespace {

// The current style, pixels per millimetre and ground scale of the manager put back when a
// drawing that chose its own ends.
struct TkeepCurrent {
    TstyleMan& m;
    Tstyledef* sd;
    double ppmm, mp;
    explicit TkeepCurrent(TstyleMan& man) : m(man), sd(man.fstyleDef), ppmm(man.ppmm), mp(man.currentMp) {}
    ~TkeepCurrent() {
        // When the saved style is the manager's own default definition, null is passed in place of
        // its address. The two scales are written afterwards, so the saved values stand whatever
        // setStyleDef does to them.
        m.setStyleDef(sd == m.defStyleDef.get() ? nullptr : sd);
        m.ppmm = ppmm;
        m.currentMp = mp;
    }
    TkeepCurrent(const TkeepCurrent&) = delete;
    TkeepCurrent& operator=(const TkeepCurrent&) = delete;
};

} // namespace

void TstyleMan::RangePatch(TCanvas* canvas, const TRect& box, Tstylesetrec* ssr, TcolourRange* cr, double ppmm) {
    RangePatch(canvas, box, ssr, cr, ppmm, true);
}

// Paints a framed paper box, cuts its width into equal cells, one per band, and fills them by the
// range's type: colours and gradients directly, fills, lines and points as style patches. Without
// a style set the style cells stay blank, while colour bands still draw.
void TstyleMan::RangePatch(TCanvas* canvas, const TRect& box, Tstylesetrec* ssr, TcolourRange* cr, double aPpmm,
                           bool enabled) {
    if (!canvas || !cr) return;
    const TColor paper = enabled ? clWhite : silver;
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = paper;
    canvas->Rectangle(box);
    const int n = cr->getCount();
    // An empty range shows as the blank box, and xAt below never divides by zero.
    if (n == 0) return;
    const std::string& type = cr->rangeType();
    // Intensity fades towards white, so 30 asks for a fade of 70 percent. For a disabled strip the
    // result is turned grey afterwards.
    const auto colourOf = [&](int colour, int intensity) {
        const int c = os ? os->FadeColour(colour, 0xFFFFFF, 100 - intensity) : colour;
        return enabled ? c : truncatedGrey(c);
    };
    // Each edge is worked out from the whole width, so rounding does not add up: 100 pixels in
    // three bands split at 0, 33, 67 and 100.
    const auto xAt = [&](int i) { return roundPixel((box.Right - box.Left) * static_cast<double>(i) / n + box.Left); };
    // A band's style as a patch, in its colour and size.
    const auto stylePatch = [&](const Tbandrec& b, TRect bb, int colour, double size) {
        if (!ssr) return;
        Tstyledef sd;
        sd.ssr = ssr;
        const std::string name = b.stylename.empty() ? "default" : b.stylename;
        // A style the set cannot supply leaves the cell as plain paper.
        if (!ssr->getStyleDef(&sd, ObjectCode(type), name)) return;
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = paper;
        canvas->Pen.Color = silver;
        canvas->Pen.Style = psSolid;
        canvas->Pen.Width = 1;
        canvas->Rectangle(bb);
        if (type != "fill") {
            const int h = os ? os->gp(2) : 2, v = os ? os->gp(6) : 6;
            bb = TRect{bb.Left + h, bb.Top + v, bb.Right - h, bb.Bottom - v};
        }
        sd.obType = type == "fill" ? 6 : type == "line" ? 2 : 1;
        // Points alone take the range's size and colour. Size 0 and colour -1 leave the style's
        // own values in place.
        if (sd.obType == 1) {
            if (size != 0 && os) sd.setProperty("symbol.size", os->DoubleToStrUK(size, 6));
            if (colour != -1) sd.setProperty("symbol.colour", std::to_string(colour));
        }
        // Makes Patch fill the whole cell instead of an ellipse.
        sd.rectangularPreview = true;
        // Declared after sd and so destroyed before it, which keeps the manager from being left
        // with a pointer to a dead local.
        TkeepCurrent keep(*this);
        const double screen = os ? os->getppmm() : 4.0;
        ppmm = screen;
        // A preview scale of 10000 at 4 pixels per millimetre gives 2.5. Patch later replaces ppmm
        // with aPpmm, but currentMp keeps this value while it draws.
        currentMp = screen > 0 ? sd.previewscale / (screen * 1000) : 1;
        setStyleDef(&sd);
        Patch(canvas, bb, aPpmm, true, enabled);
    };
    for (int i = 0; i < n; ++i) {
        const Tbandrec& b = *cr->getItem(i);
        // Cells after the first start one pixel early, so that neighbouring frames share a line
        // instead of doubling it.
        const TRect bb{xAt(i) - (i > 0 ? 1 : 0), box.Top, xAt(i + 1), box.Bottom};
        const int start = colourOf(b.minColour, b.minIntensity);
        if (type == "colour") {
            if (!cr->grad) cr->grad = std::make_unique<Tgradient>();
            if (b.mode == 0) {
                canvas->Brush.Style = bsSolid;
                canvas->Brush.Color = start;
                canvas->FillRect(bb);
            } else if (b.mode == 1 || i + 1 == n) {
                // The last band has no neighbour to grade into, so it runs to its own end colour
                // in mode 2 as well.
                cr->grad->gradBoxH(canvas, bb, start, colourOf(b.maxColour, b.maxIntensity));
            } else if (b.mode == 2) {
                const Tbandrec& next = *cr->getItem(i + 1);
                cr->grad->gradBoxH(canvas, bb, start, colourOf(next.minColour, next.minIntensity));
            }
            continue;
        }
        if (type != "fill" && type != "point" && type != "line") continue;
        actualSizePointsInPatch = true;
        // A point band whose two ends differ is shown as two symbols, its start on the left and
        // its end on the right, with an arrow between them.
        const bool split = type == "point" && (b.minsize != b.maxsize || b.minColour != b.maxColour ||
                                               b.minIntensity != b.maxIntensity);
        if (!split) {
            stylePatch(b, bb, start, b.minsize);
            continue;
        }
        const int mid = (bb.Left + bb.Right) / 2;
        stylePatch(b, TRect{bb.Left, bb.Top, mid, bb.Bottom}, start, b.minsize);
        stylePatch(b, TRect{mid, bb.Top, bb.Right, bb.Bottom}, colourOf(b.maxColour, b.maxIntensity), b.maxsize);
        arrowBetween(canvas, mid, (bb.Top + bb.Bottom) / 2, os ? os->fontsize() : 9);
    }
    if (n > 1 && type != "fill") {
        const HPEN pen = os ? os->dottedpen(0x808080) : nullptr;
        const HDC dc = canvas->Handle();
        const HGDIOBJ old = pen ? SelectObject(dc, pen) : nullptr;
        for (int i = 1; i < n; ++i) {
            if (pen) {
                MoveToEx(dc, xAt(i), box.Top, nullptr);
                LineTo(dc, xAt(i), box.Bottom);
            }
        }
        if (pen) {
            // A pen still selected into a device context must not be deleted, so the old one goes
            // back first.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
}

// Draws an arrow centred on x, y and puts the font's height and style back afterwards. The font
// name becomes the environment's when there is one, otherwise the caller's.
void TstyleMan::arrowBetween(TCanvas* canvas, int x, int y, int points) {
    const std::string font = canvas->Font.Name;
    const int height = canvas->Font.Height();
    const TFontStyles style = canvas->Font.Style;
    canvas->Font.Name = "Wingdings";
    canvas->Font.setSize(std::max(1, points));
    canvas->Font.Style = 0;
    canvas->Font.Color = black;
    const std::string arrow = "\xC3\xA8"; // code 0xE8 of the symbol font
    // Measured after the font is set, because the centring depends on the symbol font's own
    // extent.
    const SIZE s = canvas->TextExtent(arrow);
    canvas->Brush.Style = bsClear;
    canvas->TextOut(x - s.cx / 2, y - s.cy / 2, arrow);
    canvas->Brush.Style = bsSolid;
    canvas->Font.Name = os ? os->fontname() : font;
    canvas->Font.setHeight(height);
    canvas->Font.Style = style;
}

// ---- TstyleMan: previews ----

void TstyleMan::UpdatePreview(Tstylerec* sr) {
    if (!sr || !sr->fssr) return;
    if (sr->obType != 1 && sr->obType != 2 && sr->obType != 6 && sr->obType != 20) return;
    // Areas get a margin for an edge drawn outside the box. The bitmap grows to 140 by 66 and the
    // patch inside it is 124 by 50.
    const int margin = sr->obType == 6 ? 8 : 0;
    Tstyledef sd;
    sd.ssr = sr->fssr;
    // Made after the temporary definition, so that the one current before is current again
    // before the temporary one is freed.
    TkeepCurrent keep(*this);
    // The bitmap is made once and reused, so a pointer handed out by getPreview stays good across
    // refreshes.
    if (!sr->fpreview) sr->fpreview = std::make_unique<TBitmap>();
    TBitmap& bm = *sr->fpreview;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(140, 50 + 2 * margin);
    sr->fssr->apply(sr, &sd);
    TCanvas* c = bm.Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = clWhite;
    c->FillRect(TRect{0, 0, bm.Width(), bm.Height()});
    Patch(c, TRect{margin, margin, bm.Width() - margin, bm.Height() - margin}, os ? os->getppmm() : 4.0);
}

void TstyleMan::UpdatePreviews(Tstylesetrec* ssr) {
    if (!ssr) return;
    for (int i = 0; i < ssr->count(); ++i) UpdatePreview(ssr->getrec(i));
}

// ---- Tstylerec: previews ----

TBitmap* Tstylerec::getPreview() {
    // Built on first use and then kept, so a changed style needs refreshPreview to show. The
    // record owns the bitmap. The result is null for a record without a set or of a type that has
    // no preview.
    if (!fpreview) refreshPreview();
    return fpreview.get();
}

void Tstylerec::refreshPreview() {
    r_style_internal::manager().UpdatePreview(this);
}
