// The small slider and the value entry.
#include "r_edit.h"

#include "r_Font.h"

#include <algorithm>
#include <cmath>

namespace r_edit {

// ---- TsliderLite ----

TsliderLite::TsliderLite(TComponent* aowner) : TKXcontrol(aowner) {
    bm = std::make_unique<TBitmap>();
    backColour = dlgColour;
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnResize = [this](TObject* s) { doResize(s); };
}

TsliderLite::~TsliderLite() = default;

// A positive Value also sets the step to one unit of the last shown decimal, so 2 gives a step of
// 0.01. Zero or less changes the shown decimals alone and leaves fstep as it was.
void TsliderLite::setdecplaces(int Value) {
    fdecplaces = Value;
    if (Value > 0) fstep = std::pow(10.0, -Value);
}

// The early return skips the redraw when nothing changes. Otherwise the position is set to itself,
// because setposition ends in draw() and so repaints the bitmap in the new colours.
void TsliderLite::setEnabled(bool Value) {
    if (Value == fenable) return;
    fenable = Value;
    TKXcontrol::setEnabled(Value);
    setposition(position());
}

void TsliderLite::setprohibit(bool Value) {
    fprohibit = Value;
    setEnabled(!Value);
}

void TsliderLite::setvarious(bool Value) {
    fVarious = Value;
    setposition(position());
}

// Undoes the logarithm that setposition stored in fpos. With min 0, max 100 and raw 50, fpos is
// ln(50.5), and (50.5 - 1) / 99 * 100 gives 50 again. A raw at or above max is returned directly,
// since fpos was computed from a value cut to max and would lose the excess that allowHigher
// permits.
double TsliderLite::position() const {
    if (!logarithmic || raw >= max || max <= min) return raw;
    return min + (std::exp(fpos) - 1) / 99 * (max - min);
}

int TsliderLite::valueToX(double v) const {
    const int W = box.Width() - thumbW;
    if (max <= min) return thumbW;
    v = std::clamp(v, min, max);
    if (logarithmic) return roundi(thumbW + W * std::log((v - min) / (max - min) * 99 + 1) / std::log(100.0));
    return roundi(W * (v - min) / (max - min) + thumbW);
}

double TsliderLite::xToValue(int x) const {
    const int W = box.Width() - thumbW;
    // A track of no width leaves the value at the start.
    if (W <= 0) return min;
    double c = 0;
    if (logarithmic)
        c = (std::exp(std::log(100.0) * (x - thumbW) / W) - 1) / 99;
    else
        c = (x - thumbW / 2 - thumbW) / static_cast<double>(W);
    // std::clamp needs its upper bound to be no less than the lower one, hence the inner std::max
    // for a max below min.
    return std::clamp(min + c * (max - min), min, std::max(min, max));
}

// The value is limited first and then rounded to a multiple of fstep, so with a step of 0.1 an
// input of 3.14159 is kept as 3.1. A step of zero or less switches rounding off. With allowHigher,
// raw may exceed max, while fpos is taken from the part up to max so that the thumb stays on the
// track.
void TsliderLite::setposition(double Value) {
    double v = Value;
    if (v < min) v = min;
    if (v > max && !allowHigher) v = max;
    raw = fstep > 0 ? std::nearbyint(v / fstep) * fstep : v;
    const double f = std::min(raw, max);
    if (logarithmic && max > min) {
        fpos = std::log((f - min) / (max - min) * 99 + 1);
    } else {
        fpos = f;
        // A linear 0 to 100 slider without units becomes a percentage. The text is stored in
        // units, so it stays there if the range changes later.
        if (min == 0 && max == 100 && units.empty()) units = "%";
    }
    draw();
}

// Renders the whole control into bm and, on the way, sets downBox, upBox, box and editBox, which
// the mouse handlers test against. Anything that changes the size, range, units or margin needs a
// redraw before clicks match the picture again.
void TsliderLite::draw() {
    const int w = Width();
    const int h = Height();
    if (bm->Width() != w || bm->Height() != h) bm->SetSize(std::max(1, w), std::max(1, h));
    TCanvas* c = bm->Canvas();
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Style = 0;
    c->Font.Color = fontColour;
    // A rightMargin of zero means the margin is measured: the wider of the min and max texts plus
    // 2 pixels, plus the units.
    int R = rightMargin;
    if (R == 0) {
        R = std::max(c->TextWidth(os->DoubleToStr(min, fdecplaces)) + 2, c->TextWidth(os->DoubleToStr(max, fdecplaces)) + 2);
        if (!units.empty()) R += c->TextWidth(units);
    }
    c->Brush.Style = bsSolid;
    c->Brush.Color = backColour;
    c->FillRect(Rect(0, 0, w, h));
    downBox = Rect(0, 1, thumbW + 1, h - 1);
    upBox = Rect(w - R - thumbW - 2, 1, w - R, h - 1);
    box = Rect(thumbW, 1, w - R - thumbW, h - 1);
    c->Pen.Color = fenable ? 0 : 0x808080;
    c->Font.Color = fenable ? fontColour : 0x808080;
    const std::string text = os->DoubleToStr(raw, fdecplaces);
    // With an edit attached the number goes there, and editBox is emptied so that no click can
    // fall inside it and open the value box.
    if (edit) {
        edit->setText(text);
        editBox = TRect{};
    } else {
        c->Brush.Style = bsClear;
        fontman->CaptionR(c, upBox, text + units);
        c->Brush.Style = bsSolid;
        editBox = Rect(upBox.Right, upBox.Top, w, upBox.Bottom);
    }
    c->Brush.Color = fVarious ? varColour : fenable ? 0xFFFFFF : 0xFAFAFA;
    if (fenable) c->Pen.Color = 0x808080;
    c->Rectangle(box);
    // The nine marks stand at equal tenths of the value range, so on the logarithmic track they
    // crowd together towards the right.
    if (logarithmic && max > min) {
        c->Pen.Color = 0xC0C0C0;
        for (int i = 1; i <= 9; ++i) {
            const int x = valueToX(min + i / 10.0 * (max - min));
            c->MoveTo(x, box.Top + 1);
            c->LineTo(x, box.Bottom - 1);
        }
    }
    c->Pen.Color = fenable ? 0 : 0x808080;
    c->Brush.Color = backColour;
    c->Rectangle(upBox);
    c->Rectangle(downBox);
    const int tri = fenable ? 0xEAC8AC : 0xC0C0C0;
    c->Brush.Color = tri;
    c->Pen.Color = tri;
    const int hh = upBox.Width() - 6;
    const int m = (upBox.Top + upBox.Bottom) / 2;
    c->Polygon({Point(upBox.Right - 3 - hh, m - hh), Point(upBox.Right - 3, m), Point(upBox.Right - 3 - hh, m + hh)});
    c->Polygon({Point(downBox.Left + 1 + hh, m - hh), Point(downBox.Left + 1, m), Point(downBox.Left + 1 + hh, m + hh)});
    const int x = valueToX(std::min(raw, max));
    if (x > thumbW + 1) {
        c->Brush.Color = fenable ? os->FadeColour(0xEAC8AC, 0xFFFFFF, 70) : 0xDCDCDC;
        c->FillRect(Rect(thumbW + 1, 2, x, h - 2));
        c->Pen.Color = fenable ? 0x808080 : 0xC0C0C0;
        c->MoveTo(box.Left, 1);
        c->LineTo(x, 1);
        c->MoveTo(box.Left, h - 2);
        c->LineTo(x, h - 2);
    }
    thumb = Rect(x - 1, 0, x + thumbW, h);
    c->Brush.Color = fenable ? 0xEAC8AC : 0xC0C0C0;
    c->Pen.Color = fenable ? 0 : 0x808080;
    c->Rectangle(thumb);
    if (fprohibit) {
        c->Pen.Color = 0x0000FF;
        // Each stroke runs at 45 degrees from the left edge to the bottom edge, so the red
        // hatching stays within the leftmost h pixels.
        for (int y = 0; y < h; y += 3) {
            c->MoveTo(0, y);
            c->LineTo(h - y, h);
        }
    }
    Invalidate();
}

void TsliderLite::Paint() {
    TKXcontrol::Paint();
    Canvas()->Draw(0, 0, bm.get());
}

void TsliderLite::doResize(TObject*) {
    bm->SetSize(std::max(1, Width()), std::max(1, Height()));
    setposition(raw);
}

namespace {
// Left and top belong to the rectangle, right and bottom do not, so an empty rectangle contains no
// point.
bool inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }
} // namespace

// A press on the track moves the thumb there at once, but onTrack waits for the first move and
// onChange for the release.
void TsliderLite::doMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft || !inside(box, x, y)) return;
    setposition(xToValue(x));
    dragging = true;
}

void TsliderLite::doMouseMove(TObject*, TShiftState, int x, int y) {
    if (dragging) {
        // The pointer is kept on the track as a confined cursor would be.
        x = std::clamp(x, box.Left, std::max(box.Left, box.Right - 1));
        setposition(xToValue(x));
        if (onTrack) onTrack(this);
        return;
    }
    const bool over = inside(upBox, x, y) || inside(downBox, x, y) || inside(box, x, y);
    setCursor(over ? crHandPoint : crDefault);
    if (fwithHint && inside(box, x, y)) {
        // While no drag is on, the hint previews the value that a click at this point would be
        // converted from.
        Hint = os->DoubleToStr(xToValue(x), fdecplaces) + units;
        ShowHint = true;
    } else {
        Hint.clear();
        ShowHint = false;
    }
}

void TsliderLite::doMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbRight) {
        valueBox();
        return;
    }
    if (dragging) {
        x = std::clamp(x, box.Left, std::max(box.Left, box.Right - 1));
        setposition(xToValue(x));
        // The flag is cleared before onChange runs, so a handler already finds the drag finished.
        dragging = false;
        if (onChange) onChange(this);
        return;
    }
    if (inside(downBox, x, y)) {
        // Stepping relies on setposition for the limits: at min the value stays put, yet onChange
        // is still called.
        setposition(position() - fstep);
        if (onChange) onChange(this);
    } else if (inside(upBox, x, y)) {
        setposition(position() + fstep);
        if (onChange) onChange(this);
    } else if (inside(editBox, x, y)) {
        valueBox();
    }
}

// Runs the entry dialog modally with a copy of the slider's range, decimals and units. valueEdit
// points at the dialog only while it is open. The result goes through setposition, so a typed
// number is still rounded to the step.
void TsliderLite::valueBox() {
    auto* ve = new TvalueEdit();
    valueEdit = ve;
    ve->min = min;
    ve->max = allowHigher ? 2147483647.0 : max;
    ve->decplaces = fdecplaces;
    ve->value = position();
    ve->units = units;
    if (ve->execute() == mrOk) {
        setposition(ve->value);
        if (onChange) onChange(this);
    }
    valueEdit = nullptr;
    delete ve;
}

// ---- TvalueEdit ----

TvalueEdit::TvalueEdit() {
    SetBounds(Left(), Top(), os->gp(200), os->gp(60));
    edit = new Tedit(this);
    edit->setParent(this);
    edit->onChange = [this](TObject* s) { check(s); };
    // The text is filled in just before showing because the caller sets value, min, max and
    // decplaces after construction.
    onPreShow = [this](TObject*) { edit->setText(os->DoubleToStr(value, decplaces)); check(this); };
    OnResize = [this](TObject* s) {
        doResize(s);
        edit->SetBounds(os->gp(50), os->gp(8), os->gp(80), os->gp(20));
    };
    edit->SetBounds(os->gp(50), os->gp(8), os->gp(80), os->gp(20));
}

TvalueEdit::~TvalueEdit() = default;

// Runs at each change of the text. value is overwritten only by a number within min..max, so it
// keeps the last acceptable entry, while a bad text tints the field and disables the OK button.
void TvalueEdit::check(TObject*) {
    double v = 0;
    const bool ok = os->StrToDouble(edit->text(), v) && v >= min && v <= max;
    if (ok) {
        value = v;
        edit->setColor(0xFFFFFF);
    } else {
        edit->setColor(os->FadeColour(0x0000FF, 0xFFFFFF, 10));
    }
    okbut->setEnabled(ok);
}

int TvalueEdit::execute() {
    const TPoint p = GetCursorPos();
    return TmodalControl::execute(p.X, p.Y - Height() / 2);
}

void TvalueEdit::Paint() {
    TmodalControl::Paint();
    TCanvas* c = Canvas();
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Brush.Style = bsClear;
    fontman->CaptionL(c, edit, os->wd("general", "Value"));
    if (!units.empty()) fontman->CaptionR(c, edit, units);
    c->Brush.Style = bsSolid;
}

} // namespace r_edit
