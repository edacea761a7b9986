// The frame bitmap with canvas (Tbm24) and the environment object's canvas drawing helpers.
#include "r_base.h"
#include "r_Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- canvas drawing helpers ----

// ==== frame bitmap with canvas ====

Tbm24::Tbm24() {
    // The handler captures this, so it stays valid only while the object keeps its address. It
    // passes size changes to doChangeSize, which gives an existing canvas the current device
    // context.
    onChangeSize = [this](TObject* sender) { doChangeSize(sender); };
}

Tbm24::~Tbm24() {
    // The canvas carries a callback into this object, so it is dealt with here, in the
    // destructor's body, while dc() can still be called. With an environment object it goes
    // through unassign instead of being reset directly.
    if (os)
        os->unassign(cv, false);
    else
        cv.reset();
}

// Makes the canvas on first use. It stays owned by this object, so callers must not delete the
// pointer or keep it beyond the bitmap's life.
TCanvas* Tbm24::getcv() {
    if (!cv) {
        cv = std::make_unique<TCanvas>();
        // Whenever the device context was released, the canvas asks for the new one.
        cv->OnHandleNeeded = [this] { return dc(); };
        cv->setHandle(dc());
    }
    return cv.get();
}

// Without a canvas there is nothing to update: getcv fetches the context current at the time it
// makes one.
void Tbm24::doChangeSize(TObject*) {
    if (cv) cv->setHandle(dc());
}

// Clears the stale handle so that the canvas can't draw on a released context. The canvas itself
// survives and gets a new handle through OnHandleNeeded.
void Tbm24::dcReleased() {
    if (cv) cv->setHandle(nullptr);
}

void Tbm24::Draw(TCanvas* target) { Draw(target, 0, 0); }

void Tbm24::Draw(TCanvas* target, int x, int y) {
    if (target) TrawBitmap24::Draw(target->Handle(), x, y);
}

void Tbm24::DrawExtract(TCanvas* target, const TRect& source, const TRect& targetBox) {
    if (target) TrawBitmap24::DrawExtract(target->Handle(), source, targetBox);
}

// ==== end of frame bitmap with canvas ====

// ---- Tos: canvas drawing helpers ----

namespace {

// Fits W x H into a box of w x h, centred: the fitted size and the margin on each side.
bool fitIntoBox(int W, int H, int w, int h, int& fw, int& fh, int& mx, int& my) {
    // On false the four outputs are left unset, so callers must test the result before reading
    // them.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return false;
    // Compares the proportions by cross-multiplying, in 64 bits so that large sizes don't
    // overflow. A 400 x 200 picture in a 300 x 100 box gives 60000 >= 40000: the height fills the
    // box, fw is 200 and mx is 50.
    if (int64_t{w} * H >= int64_t{W} * h) {
        fh = h;
        fw = static_cast<int>(std::nearbyint(static_cast<double>(W) * h / H));
        mx = (w - fw) / 2;
        my = 0;
    } else {
        // The box is relatively narrower here, so the width fills it. The same 400 x 200 picture
        // in a 100 x 100 box becomes 100 x 50 with my at 25.
        fw = w;
        fh = static_cast<int>(std::nearbyint(static_cast<double>(H) * w / W));
        mx = 0;
        my = (h - fh) / 2;
    }
    return true;
}

// The two margins beside or above and below a fitted picture, in the canvas's brush.
void fillMargins(TCanvas* canvas, const TRect& box, int mx, int my) {
    // fitIntoBox sets at least one of the two margins to 0, so a single pair of strips is enough.
    if (mx > 0) {
        canvas->FillRect(TRect{box.Left, box.Top, box.Left + mx, box.Bottom});
        canvas->FillRect(TRect{box.Right - mx, box.Top, box.Right, box.Bottom});
    } else if (my > 0) {
        canvas->FillRect(TRect{box.Left, box.Top, box.Right, box.Top + my});
        canvas->FillRect(TRect{box.Left, box.Bottom - my, box.Right, box.Bottom});
    }
}

} // namespace

// Hands out one shared scratch bitmap, still owned by this object. It may be larger than requested
// and hold earlier drawing, so callers must work with their own width and height, and a later call
// may resize it.
TBitmap* Tos::gettempbm(int width, int height) {
    if (!tempbm) {
        tempbm = std::make_unique<TBitmap>();
        tempbm->setPixelFormat(pf24bit);
    }
    // Each side only grows: a 100 x 50 bitmap asked for 60 x 80 becomes 100 x 80. This avoids
    // reallocating when requests of different sizes alternate.
    const int w = std::max(tempbm->Width(), width), h = std::max(tempbm->Height(), height);
    if (w != tempbm->Width() || h != tempbm->Height()) tempbm->SetSize(w, h);
    return tempbm.get();
}

void Tos::tick(TCanvas* canvas, int x, int y) {
    if (!canvas) return;
    // Three copies of the stroke, one pixel apart vertically, thicken the tick without touching
    // the pen width.
    for (int dy : {0, -1, 1})
        canvas->Polyline({TPoint{x, y + gp(7) + dy}, TPoint{x + gp(2), y + gp(9) + dy}, TPoint{x + gp(7), y + gp(1) + dy}});
}

TRect Tos::tick(TCanvas* canvas, const TRect& box) {
    if (!canvas) return box;
    canvas->Pen.Color = canvas->Font.Color;
    const int a = gp(4);
    canvas->Pen.Width = 2;
    // The centre lies half the box's height from its right edge, so the tick sits in a square at
    // the right end. With box 0,0,100,20 and a = 4, c is 2 and the points are (86,10), (88,14) and
    // (94,6).
    const int cx = box.Right - (box.Bottom - box.Top) / 2, cy = (box.Top + box.Bottom) / 2, c = (2 * a) / 3;
    canvas->Polyline({TPoint{cx - a, cy}, TPoint{cx - a + c, cy + a}, TPoint{cx + a, cy - a}});
    canvas->Pen.Width = 1;
    return TRect{cx - c, cy - a - 2, cx + a + 2, cy + a + 2};
}

// Returns the area of the cross with 2 pixels added on each side. It does so for a null canvas
// too, so the area can be obtained without drawing. With box 0,0,100,20 and a = 4 the result is
// 84,4,96,16.
TRect Tos::drawCloseCross(TCanvas* canvas, const TRect& box, int semiwidth) {
    const int a = gp(semiwidth);
    const int cx = box.Right - (box.Bottom - box.Top) / 2, cy = (box.Top + box.Bottom) / 2;
    if (canvas) {
        canvas->Pen.Color = canvas->Font.Color;
        canvas->Pen.Width = 2;
        canvas->MoveTo(cx - a, cy - a);
        canvas->LineTo(cx + a, cy + a);
        canvas->MoveTo(cx - a, cy + a);
        canvas->LineTo(cx + a, cy - a);
        canvas->Pen.Width = 1;
    }
    return TRect{cx - a - 2, cy - a - 2, cx + a + 2, cy + a + 2};
}

TRect Tos::drawCloseCross(TCanvas* canvas, const TRect& box) {
    return drawCloseCross(canvas, box, 4);
}

TRect Tos::drawRightArrow(TCanvas* canvas, const TRect& box, bool open) {
    TRect result = box;
    // The result is the strip gp(16) wide at the right end of the box. It is set before the
    // checks, so it is also valid when nothing can be drawn.
    result.Left = box.Right - gp(16);
    if (!canvas || !fontman) return result;
    const std::string oldName = canvas->Font.Name;
    canvas->Font.Name = "Arial";
    canvas->Font.setSize(fontsize(7.0));
    const uint32_t oldAlign = fontman->align(canvas, 6);
    // The text is the UTF-8 form of a left-pointing triangle when open and of a right-pointing one
    // otherwise. It is centred gp(8) from the right edge, the middle of the returned strip.
    fontman->VCentredText(canvas, box.Right - gp(8), (box.Top + box.Bottom) / 2, open ? "\xE2\x97\x84" : "\xE2\x96\xBA");
    fontman->align(canvas, static_cast<int>(oldAlign));
    canvas->Font.Name = oldName;
    return result;
}

// The offsets are plain pixels that don't pass through gp, so the symbol keeps its size whatever
// gp returns.
void Tos::anchor(TCanvas* canvas, int x, int y) {
    if (!canvas) return;
    canvas->MoveTo(x, y - 8);
    canvas->LineTo(x, y + 10);
    canvas->Polyline({TPoint{x - 7, y + 5}, TPoint{x - 5, y + 7}, TPoint{x, y + 8}, TPoint{x + 5, y + 7},
                      TPoint{x + 8, y + 5}});
    canvas->MoveTo(x - 6, y - 4);
    canvas->LineTo(x + 6, y - 4);
    // LineTo leaves out its end point, so with a one-pixel pen this bar covers x - 1 to x + 1,
    // evenly about the shaft.
    canvas->MoveTo(x - 1, y - 8);
    canvas->LineTo(x + 2, y - 8);
}

void Tos::NullFill(TCanvas* canvas, const TRect& box, int colour, int backColour) {
    if (!canvas) return;
    canvas->Brush.Color = colour;
    canvas->Brush.Style = bsCross;
    const HDC dc = canvas->RequiredState();
    // GDI paints the gaps of a hatched brush in the background colour, and only in OPAQUE mode.
    // Both settings therefore have to be in place before FillRect, and both are put back
    // afterwards.
    const COLORREF oldBk = SetBkColor(dc, static_cast<COLORREF>(backColour));
    const int oldMode = SetBkMode(dc, OPAQUE);
    canvas->FillRect(box);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBk);
    // Later fills rely on a solid brush: drawPage, for one, sets only the colour before it paints
    // the page.
    canvas->Brush.Style = bsSolid;
}

void Tos::NullFill(TCanvas* canvas, const TRect& box) {
    // Colours are in GDI order, with blue in the high byte: 0xFFF0E1 is red E1, green F0, blue FF,
    // a pale blue.
    NullFill(canvas, box, 0xFFF0E1, 0xFFFAF0);
}

void Tos::PaleFill(TCanvas* canvas, const TRect& box) {
    NullFill(canvas, box, 0xF5F5F5, 0xFFFFFF);
}

void Tos::drawHatch(TCanvas* canvas, const TRect& box, int hatch, int gap) {
    // Codes 2 and 3 are the falling and rising diagonals and 4 is both; 5 is vertical, 6
    // horizontal and 7 both. Other codes draw nothing.
    if (!canvas || gap <= 0 || hatch < 2 || hatch > 7) return;
    // Diagonals are spaced along the x axis, so the step is longer by the square root of 2 to keep
    // them gap apart at right angles. A gap of 10 gives a step of 14.
    const int step = hatch <= 4 ? static_cast<int>(std::nearbyint(std::sqrt(2.0) * gap)) : gap;
    if (step <= 0) return;
    const int h = box.Bottom - box.Top;
    auto quot = [](int64_t a, int64_t b) { return a / b; }; // truncates toward zero, as div does
    if (hatch <= 4) {
        // Each diagonal moves h to the right over the box's height, so the starts begin about h
        // left of it. With Left 100, h 50 and step 14 the first x is 14 * (3 + 1) = 56, which ends
        // at 106. Starts are multiples of step, so neighbouring boxes with the same top and bottom
        // continue one pattern. The lines run past the box's sides, and cutting them there is left
        // to the canvas's clipping.
        for (int64_t x = step * (quot(int64_t{box.Left} - h, step) + 1); x < box.Right; x += step) {
            const int xi = static_cast<int>(x);
            if (hatch != 3) {
                canvas->MoveTo(xi, box.Top);
                canvas->LineTo(xi + h, box.Bottom);
            }
            if (hatch != 2) {
                canvas->MoveTo(xi, box.Bottom);
                canvas->LineTo(xi + h, box.Top);
            }
        }
        return;
    }
    // Starts are multiples of the gap here too, and a line falling exactly on Left is skipped:
    // with Left 100 and gap 10 the first is at 110.
    if (hatch == 5 || hatch == 7)
        for (int64_t x = step * (quot(box.Left, step) + 1); x < box.Right; x += step) {
            canvas->MoveTo(static_cast<int>(x), box.Top);
            canvas->LineTo(static_cast<int>(x), box.Bottom);
        }
    if (hatch == 6 || hatch == 7)
        for (int64_t y = step * (quot(box.Top, step) + 1); y < box.Bottom; y += step) {
            canvas->MoveTo(box.Left, static_cast<int>(y));
            canvas->LineTo(box.Right, static_cast<int>(y));
        }
}

void Tos::drawPage(TCanvas* canvas, const TRect& viewbox, const TRect& page) {
    if (!canvas) return;
    const int base = 0x786450;
    // Painted from back to front: the surroundings, then the shadow, then the page, which covers
    // the part of the shadow beneath it.
    NullFill(canvas, viewbox, FadeColour(base, 0xFFFFFF, 75), FadeColour(base, 0xFFFFFF, 80));
    TRect r{page.Left + 16, page.Top + 16, page.Right + 16, page.Bottom + 16};
    // Each pass is 2 pixels smaller at the right and bottom and overpaints the one before, leaving
    // narrow bands there as a soft edge. The fade values fall from 70 to 56 for the lines and from
    // 76 to 62 for the ground.
    for (int i = 0; i <= 7; ++i) {
        NullFill(canvas, r, FadeColour(base, 0xFFFFFF, 70 - 2 * i), FadeColour(base, 0xFFFFFF, 76 - 2 * i));
        r.Right -= 2;
        r.Bottom -= 2;
    }
    canvas->Brush.Color = clWhite;
    canvas->FillRect(page);
}

// Returns the bar's length in pixels, or 0 when nothing was drawn.
int Tos::DrawMiniScaleBar(TCanvas* canvas, int x, int y, int maxwidth, double scale, bool isLL) {
    if (!canvas || !(scale > 0) || !std::isfinite(scale) || maxwidth <= 0 || !units) return 0;
    // Pixels per millimetre, taken from the screen's resolution when fppmm isn't set.
    const double p = fppmm > 0 ? fppmm : ScreenPixelsPerInch / 25.4;
    int subdivs = 0;
    const double step = units->appropriateGrid(scale, maxwidth / p, subdivs);
    if (!(step > 0)) return 0;
    // One pixel stands for scale / (p * 1000) metres. At scale 10000 and p = 4 that is 2.5 m, so a
    // step of 500 m is 200 pixels long.
    const double len0 = std::nearbyint(step / (scale / (p * 1000)));
    // Bounds the length before the cast to int. The test is written negated so that NaN is
    // rejected as well.
    if (!(std::fabs(len0) < 1073741823.0)) return 0;
    const int len = static_cast<int>(len0);
    canvas->Pen.Width = 1;
    canvas->Polyline({TPoint{x, y - 7}, TPoint{x, y}, TPoint{x + len, y}, TPoint{x + len, y - 7}});
    // The end marks belong to the outline above, so only the inner ones are drawn. Each is worked
    // out from the full length, so rounding errors don't add up; with ten parts the middle mark is
    // taller.
    for (int i = 1; i < subdivs; ++i) {
        const int px = static_cast<int>(std::nearbyint(static_cast<double>(len) / subdivs * i + x));
        canvas->MoveTo(px, y);
        canvas->LineTo(px, subdivs == 10 && i == 5 ? y - 6 : y - 4);
    }
    canvas->Font.Name = ffontname.empty() ? canvas->Font.Name : ffontname;
    canvas->Font.setSize(fontsize(8.0));
    canvas->Font.Style = 0;
    canvas->Font.Color = canvas->Pen.Color;
    if (fontman) fontman->align(canvas, 6);
    std::string label;
    // isLL only changes the unit shown, not the step. Lengths change to kilometres from 2000
    // upwards, so a step of 1000 is still labelled in metres.
    if (isLL)
        label = DoubleToString(step, step < 0.01 ? 6 : 3) + "\xC2\xB0";
    else if (step < 2000)
        label = DoubleToString(step, 2) + "m";
    else
        label = DoubleToString(step / 1000, 2) + "km";
    if (fontman) {
        fontman->BaseTextOut(canvas, x, y - 9, "0");
        fontman->BaseTextOut(canvas, x + len, y - 9, label);
    }
    return len;
}

int Tos::DrawMiniScaleBar(TCanvas* canvas, int x, int y, int maxwidth, double scale) {
    return DrawMiniScaleBar(canvas, x, y, maxwidth, scale, false);
}

int Tos::TextWidthBracket(TCanvas* canvas, const std::string& value, const std::string& bracketvalue) {
    if (!canvas) return 0;
    int w = canvas->TextWidth(value);
    // Measures the same two spaces and brackets that TextOutBracket prints, so the two must be
    // changed together.
    if (!bracketvalue.empty()) w += canvas->TextWidth("  [" + bracketvalue + "]");
    return w;
}

void Tos::TextOutBracket(TCanvas* canvas, int x, int y, const std::string& value, const std::string& bracketvalue) {
    if (!canvas) return;
    // The plain case keeps the caller's alignment; only the bracketed text below needs to manage
    // its own.
    if (bracketvalue.empty()) {
        canvas->TextOut(x, y, value);
        return;
    }
    const HDC dc = canvas->RequiredState();
    // The pieces are placed by their left edges, so the alignment is set to left while they are
    // measured and drawn.
    const uint32_t old = SetTextAlign(dc, TA_LEFT | TA_TOP);
    const int w1 = canvas->TextWidth(value + "  [");
    const int w2 = w1 + canvas->TextWidth(bracketvalue);
    // TA_CENTER shares a bit with TA_RIGHT, so all its bits are compared; right-aligned text must
    // not pass as centred. The start then moves left by half the total: w2 = 80 and a closing
    // bracket of 4 give 42.
    if ((old & TA_CENTER) == TA_CENTER)
        x -= static_cast<int>(std::nearbyint((w2 + canvas->TextWidth("]")) / 2.0));
    canvas->TextOut(x, y, value + "  [");
    const TColor colour = canvas->Font.Color;
    canvas->Font.Color = 0xFF0000;
    canvas->TextOut(x + w1, y, bracketvalue);
    canvas->Font.Color = colour;
    canvas->TextOut(x + w2, y, "]");
    SetTextAlign(canvas->Handle(), old);
}

void Tos::setTextHeight(TCanvas* canvas, int h) {
    if (!canvas) return;
    const std::string& n = canvas->Font.Name;
    // Correction factor per font; names not listed keep 1.
    double f = 1.0;
    if (n == "Webdings" || n == "Wingdings" || n == "Webdings Regular" || n == "Wingdings Regular")
        f = 1.06;
    else if (n == "Times New Roman")
        f = 1.18;
    else if (n == "Arial")
        f = 1.1;
    const int oldHeight = canvas->Font.Height();
    // Metrics describe the font currently in the context, so the trial height is set first. A
    // large trial size keeps rounding in the whole-number metrics small, and a negative height
    // asks for character height without internal leading.
    canvas->Font.setHeight(-1000);
    TEXTMETRIC tm;
    GetTextMetrics(canvas->RequiredState(), &tm);
    const int capital = tm.tmAscent - tm.tmInternalLeading;
    // A font without capital height (ascent equal to its leading) cannot be sized this way.
    if (capital <= 0) {
        canvas->Font.setHeight(oldHeight);
        return;
    }
    // Scales the trial result to the wanted height: with h = 20, capital = 800 and factor 1.1, 20
    // * 1000 / 800 * 1.1 = 27.5, which is set as -28.
    canvas->Font.setHeight(-static_cast<int>(std::nearbyint(h * 1000.0 / capital * f)));
}

void Tos::textOut(TCanvas* canvas, int x, int y, const std::string& s) {
    if (canvas) TextOut(canvas->RequiredState(), x, y, s);
}

void Tos::textOutMultiline(TCanvas* canvas, int x, int y, const std::string& s) {
    if (!canvas) return;
    // Font heights may be negative, as setTextHeight leaves them, so the line step uses the
    // absolute value.
    const int step = std::abs(canvas->Font.Height());
    std::string line;
    for (char c : s) {
        // An empty line still moves y on: in "a||b" the b lands two steps below the a.
        if (c == '\r' || c == '|') {
            textOut(canvas, x, y, line);
            y += step;
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) textOut(canvas, x, y, line);
}

void Tos::CharOut(TCanvas* canvas, const std::string& fontname, int x, int y, uint16_t code) {
    if (!canvas) return;
    const std::string old = canvas->Font.Name;
    canvas->Font.Name = fontname;
    const HDC dc = canvas->RequiredState();
    // Keeps the background visible around the character. The mode and the font name are both
    // restored afterwards.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    std::string s;
    utf8Append(s, code);
    TextOut(dc, x, y, s);
    SetBkMode(dc, oldMode);
    canvas->Font.Name = old;
}

void Tos::CharOut(TCanvas* canvas, int x, int y, uint16_t code) {
    CharOut(canvas, "Arial", x, y, code);
}

// Smooths the edge by drawing at twice the size over an enlarged copy of the background, then
// shrinking the result back onto the canvas.
void Tos::Ellipse(TCanvas* canvas, int x1, int y1, int x2, int y2) {
    if (!canvas) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const int pw = std::max(canvas->Pen.Width, 1), hw = pw / 2;
    // The area includes the pen's width, and 64 bits keep the sums and the product below from
    // overflowing. With x from 10 to 30 and a pen of 3, w is 24 and the work bitmap 48 wide.
    const int64_t w = int64_t{x2} + pw - x1 + 1, h = int64_t{y2} + pw - y1 + 1;
    TRect clip;
    GetClipBox(canvas->Handle(), &clip);
    const bool inside = x1 - hw >= clip.Left && y1 - hw >= clip.Top && x2 + hw + 1 <= clip.Right &&
                        y2 + hw + 1 <= clip.Bottom;
    // The work bitmap is twice the ellipse's size: an ellipse reaching beyond the canvas, or one too
    // large for that, is drawn plainly. So is one on a turned or scaled canvas: the work bitmap's
    // square would come back turned, its corners laid over the canvas.
    bool turned = false;
    // A world transform other than the identity can be in force only in advanced graphics mode.
    if (GetGraphicsMode(canvas->Handle()) == GM_ADVANCED) {
        XFORM xf{};
        turned = GetWorldTransform(canvas->Handle(), &xf) &&
                 (xf.eM11 != 1 || xf.eM12 != 0 || xf.eM21 != 0 || xf.eM22 != 1);
    }
    if (!inside || turned || w * h > 4096 * 4096) {
        canvas->Ellipse(x1, y1, x2, y2);
        return;
    }
    if (!ebm) {
        ebm = std::make_unique<TBitmap>();
        ebm->setPixelFormat(pf24bit);
    }
    const int ew = static_cast<int>(w * 2), eh = static_cast<int>(h * 2);
    ebm->SetSize(ew, eh);
    const HDC e = ebm->dc(), dc = canvas->Handle();
    // Enlarging by exactly two without blending turns each pixel into a 2 x 2 block, so untouched
    // background averages back to its own colour.
    SetStretchBltMode(e, COLORONCOLOR);
    ::StretchBlt(e, 0, 0, ew, eh, dc, x1 - hw, y1 - hw, static_cast<int>(w), static_cast<int>(h), SRCCOPY);
    TCanvas* ec = ebm->Canvas();
    ec->Brush.Assign(canvas->Brush);
    ec->Pen.Assign(canvas->Pen);
    ec->Pen.Width = pw * 2;
    // The doubled pen reaches pw to either side of the outline, so an inset of pw keeps the whole
    // stroke inside the bitmap.
    ec->Ellipse(pw, pw, ew - pw, eh - pw);
    // HALFTONE averages the blocks while shrinking, which is what softens the edge.
    SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, x1 - hw, y1 - hw, static_cast<int>(w), static_cast<int>(h), e, 0, 0, ew, eh, SRCCOPY);
}

namespace {

// GDI reads as many points as the counts add up to, so negative counts and sums beyond the array
// are refused. The sum is 64-bit to avoid wrapping. Surplus points and an empty count list are
// accepted.
bool ringsUsable(const Tpoints& a, const TiList& polys) {
    int64_t sum = 0;
    for (int n : polys) {
        if (n < 0) return false;
        sum += n;
    }
    return sum <= static_cast<int64_t>(a.size()) && !a.empty();
}

} // namespace

void Tos::polyline(HDC dc, const Tpoints& a, const TiList& polys) {
    if (!ringsUsable(a, polys)) return;
    // With one count or none, all points form a single line and the count itself isn't used.
    if (polys.size() > 1) {
        // PolyPolyline wants unsigned counts, hence the copy; PolyPolygon takes the int list as it
        // is.
        std::vector<uint32_t> counts(polys.begin(), polys.end());
        PolyPolyline(dc, a.data(), counts.data(), static_cast<int>(counts.size()));
    } else {
        Polyline(dc, a.data(), static_cast<int>(a.size()));
    }
}

void Tos::polygon(HDC dc, const Tpoints& a, const TiList& polys) {
    if (!ringsUsable(a, polys)) return;
    if (polys.size() > 1)
        PolyPolygon(dc, a.data(), polys.data(), static_cast<int>(polys.size()));
    else
        Polygon(dc, a.data(), static_cast<int>(a.size()));
}

void Tos::polyline(TCanvas* canvas, const Tpoints& a, const TiList& polys) {
    if (!canvas || !ringsUsable(a, polys)) return;
    if (polys.size() > 1)
        polyline(canvas->RequiredState(), a, polys);
    else
        canvas->Polyline(a);
}

void Tos::polygon(TCanvas* canvas, const Tpoints& a, const TiList& polys) {
    if (!canvas || !ringsUsable(a, polys)) return;
    if (polys.size() > 1)
        polygon(canvas->RequiredState(), a, polys);
    else
        canvas->Polygon(a);
}

void Tos::polygon(TCanvas* canvas, const Tpoints& a, const TiList& polys, int opacity) {
    if (!canvas) return;
    // Clipped to the canvas's own drawable area, which the target may be smaller or larger than the
    // screen.
    TRect clip;
    GetClipBox(canvas->Handle(), &clip);
    polygon(canvas, clip, a, polys, opacity);
}

void Tos::polygon(TCanvas* canvas, const TRect& cliprect, const Tpoints& a, const TiList& polys, int opacity) {
    if (!canvas || !ringsUsable(a, polys)) return;
    // From 100 up no blending is needed, and the canvas's own brush and pen draw the shape.
    if (opacity > 99) {
        polygon(canvas, a, polys);
        return;
    }
    if (!blend) blend = std::make_unique<Tblend>();
    // ringsUsable has refused an empty array, so a[0] exists.
    TRect bb{a[0].X, a[0].Y, a[0].X, a[0].Y};
    for (const TPoint& p : a) {
        bb.Left = std::min(bb.Left, p.X);
        bb.Top = std::min(bb.Top, p.Y);
        bb.Right = std::max(bb.Right, p.X);
        bb.Bottom = std::max(bb.Bottom, p.Y);
    }
    // Limits the area to be tinted to the part of the shape's bounds within the clip rectangle.
    bb = TRect{std::max(bb.Left, cliprect.Left), std::max(bb.Top, cliprect.Top), std::min(bb.Right, cliprect.Right),
               std::min(bb.Bottom, cliprect.Bottom)};
    // An empty count list is turned into one ring holding every point.
    blend->Tint(canvas, bb, a, polys.empty() ? TiList{static_cast<int>(a.size())} : polys, canvas->Brush.Color,
                opacity);
    // The outline comes after the tint, so the pen's line lies on top and isn't blended with it.
    polyline(canvas, a, polys);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used, int bmwidth, int bmheight,
                      int stretchMode) {
    // Set first, so a call that can't draw reports an empty area at the box's corner.
    used = TRect{box.Left, box.Top, box.Left, box.Top};
    int fw, fh, mx, my;
    if (!canvas || !bm || !fitIntoBox(bmwidth, bmheight, box.Width(), box.Height(), fw, fh, mx, my)) return;
    fillMargins(canvas, box, mx, my);
    const HDC dc = canvas->RequiredState();
    // Only the top left bmwidth x bmheight part is read, so a scratch bitmap larger than its
    // picture can be passed.
    SetStretchBltMode(dc, stretchMode);
    ::StretchBlt(dc, box.Left + mx, box.Top + my, fw, fh, bm->dc(), 0, 0, bmwidth, bmheight, SRCCOPY);
    used = TRect{box.Left + mx, box.Top + my, box.Left + mx + fw, box.Top + my + fh};
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used, int bmwidth, int bmheight) {
    BitmapToBox(canvas, bm, box, used, bmwidth, bmheight, HALFTONE);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used) {
    if (bm) BitmapToBox(canvas, bm, box, used, bm->Width(), bm->Height(), HALFTONE);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box) {
    TRect used;
    BitmapToBox(canvas, bm, box, used);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, int bmwidth, int bmheight) {
    TRect used;
    BitmapToBox(canvas, bm, box, used, bmwidth, bmheight, HALFTONE);
}

namespace {

// The fitted picture through an intermediate bitmap, drawn with the canvas's Draw; no margins.
void drawFitted(TCanvas* canvas, std::unique_ptr<TBitmap>& bbm, HDC src, int W, int H, const TRect& box,
                int transparentColour) {
    int fw, fh, mx, my;
    if (!canvas || !src || !fitIntoBox(W, H, box.Width(), box.Height(), fw, fh, mx, my)) return;
    if (!bbm) {
        bbm = std::make_unique<TBitmap>();
        bbm->setPixelFormat(pf24bit);
    }
    // The bitmap is kept between calls and resized each time to the fitted picture.
    bbm->SetSize(fw, fh);
    SetStretchBltMode(bbm->dc(), HALFTONE);
    ::StretchBlt(bbm->dc(), 0, 0, fw, fh, src, 0, 0, W, H, SRCCOPY);
    // A negative colour means an opaque picture; zero and above is the colour left out when
    // drawing.
    bbm->Transparent = transparentColour >= 0;
    bbm->TransparentColor = transparentColour >= 0 ? transparentColour : clNone;
    canvas->Draw(box.Left + mx, box.Top + my, bbm.get());
    // The bitmap is shared by later calls, so the flag must not stay set.
    bbm->Transparent = false;
}

} // namespace

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, int transparentColour) {
    if (bm) drawFitted(canvas, bbm, bm->dc(), bm->Width(), bm->Height(), box, transparentColour);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, bool transparent) {
    // Here transparent only means that the margins stay unpainted: -1 leads to drawFitted with no
    // colour left out. The other branch fills them with the canvas's brush.
    if (transparent)
        BitmapToBox(canvas, bm, box, -1);
    else
        BitmapToBox(canvas, bm, box);
}

void Tos::BitmapToBox(TCanvas* canvas, Tbm24* bm, const TRect& box) {
    if (bm && !bm->isEmpty()) drawFitted(canvas, bbm, bm->dc(), bm->width(), bm->height(), box, -1);
}

void Tos::GraphicToBox(TCanvas* canvas, TBitmap* g, const TRect& box) {
    int fw, fh, mx, my;
    if (!canvas || !g || !fitIntoBox(g->Width(), g->Height(), box.Width(), box.Height(), fw, fh, mx, my)) return;
    if (!stripBM) {
        stripBM = std::make_unique<TBitmap>();
        stripBM->setPixelFormat(pf24bit);
    }
    stripBM->SetSize(fw, fh);
    SetStretchBltMode(stripBM->dc(), HALFTONE);
    stripBM->Canvas()->StretchDraw(TRect{0, 0, fw, fh}, g);
    // The strip already has the fitted size, so this second fit keeps it and adds the margins: 400
    // x 200 in a 300 x 100 box gives a 200 x 100 strip with 50 on each side.
    BitmapToBox(canvas, stripBM.get(), box);
}

void Tos::GraphicToBox(TCanvas* canvas, TBitmap* g, const TRect& box, int transparentColour) {
    if (!canvas || !g || g->Empty()) return;
    if (!stripBM) {
        stripBM = std::make_unique<TBitmap>();
        stripBM->setPixelFormat(pf24bit);
    }
    stripBM->SetSize(g->Width(), g->Height());
    // The ground is filled with the key colour before drawing, so whatever the graphic leaves
    // uncovered is dropped again when the strip is drawn.
    stripBM->Canvas()->Brush.Color = transparentColour;
    stripBM->Canvas()->FillRect(TRect{0, 0, g->Width(), g->Height()});
    stripBM->Canvas()->Draw(0, 0, g);
    BitmapToBox(canvas, stripBM.get(), box, transparentColour);
}

TRect Tos::MetafileToBox(TCanvas* canvas, TMetafile* emf, const TRect& box, bool transparent) {
    int fw, fh, mx, my;
    if (!emf || !fitIntoBox(emf->MMWidth, emf->MMHeight, box.Width(), box.Height(), fw, fh, mx, my))
        return TRect{box.Left, box.Top, box.Left, box.Top};
    if (canvas && !transparent) fillMargins(canvas, box, mx, my);
    // Only the place is worked out; the caller plays the metafile into it. The right and bottom
    // are measured back from the box, so the area meets the margin strips exactly even when the
    // spare width is odd.
    return TRect{box.Left + mx, box.Top + my, box.Right - mx, box.Bottom - my};
}

TRect Tos::MetafileToBox(TCanvas* canvas, TMetafile* emf, const TRect& box) {
    return MetafileToBox(canvas, emf, box, false);
}

std::unique_ptr<TBitmap> Tos::OLEtoBmp(const std::string&, double) {
    return nullptr;
}

std::unique_ptr<TMetafile> Tos::OLEtoMetafile(const std::string&) {
    return nullptr;
}

bool Tos::PtInRect(const TRect& rect, int x, int y) const {
    // Left and top edges belong to the rectangle, right and bottom don't, so adjoining rectangles
    // never both claim a point.
    return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

int Tos::boxHit(const TRect& t, int x, int y, int margin) const {
    const TRect outer{t.Left - margin, t.Top - margin, t.Right + margin, t.Bottom + margin};
    if (!PtInRect(outer, x, y)) return 0;
    // Result bits: 1 inside, 2 left edge, 4 top, 8 right, 16 bottom; 0 is a miss. For a box
    // 10,10,50,50 with margin 3, (11,30) gives 3 and (8,8) gives 6, a corner hit from outside.
    // Boxes narrower than the margins can report opposite edges together.
    int result = PtInRect(t, x, y) ? 1 : 0;
    if (x < t.Left + margin) result |= 2;
    if (y < t.Top + margin) result |= 4;
    if (x > t.Right - margin) result |= 8;
    if (y > t.Bottom - margin) result |= 16;
    return result;
}

int Tos::boxHit(const TRect& t, int x, int y) const {
    return boxHit(t, x, y, 3);
}

void Tos::partialDraw(Tview* view) {
    if (!onPartialDraw || !view || !view->bm()) return;
    const uint32_t now = GetTickCount();
    // At most one partial draw per half second or so. The unsigned difference stays right when the
    // tick counter wraps: from 0xFFFFFF00 to 0x200 is 768 ms.
    if (now - drawCnt <= 500) return;
    // Stored before the callback, so the time spent drawing counts towards the interval and a
    // nested call within it returns at once.
    drawCnt = now;
    onPartialDraw(view->bm());
}

// ---- end of Tos: canvas drawing helpers ----
