// Further controls of the set.
#include "r_edit2.h"

#include "r_Font.h"

#include <algorithm>
#include <cmath>

namespace r_edit2 {

// ==== painted slider ====

TsliderLite2::TsliderLite2(TComponent* aowner) : TKXcontrol(aowner) {
    SetBounds(Left(), Top(), os->gp(120), os->gp(24));
    // The handlers capture this, so they work on the control's own fields and forward to the
    // private methods that hold the drag logic.
    OnMouseMove = [this](TObject*, TShiftState sh, int x, int y) { doMouseMove(sh, x, y); };
    OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) { doMouseDown(b, x, y); };
    OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int x, int y) { doMouseUp(x, y); };
    // Setting the value again after a resize clamps it once more and repaints the bar at its new
    // width.
    OnResize = [this](TObject*) { setValue(fvalue); };
}

void TsliderLite2::setBounds(int x, int y) { SetBounds(x, y, Width(), Height()); }

// Sets the value without calling onChange or onTracking, so a value set by the program raises no
// event. With a range of 1..101 and zeroFix 1, the limits are 0 and 100, and 150 becomes 100.
void TsliderLite2::setValue(double Value) {
    // The value is the shown one: the range less the offset a shifted logarithmic range carries.
    const double lo = min - zeroFix, hi = max - zeroFix;
    // Comparisons with NaN are false, so without the explicit test a NaN would pass both limits
    // and reach the painting.
    if (std::isnan(Value) || Value < lo)
        Value = lo;
    else if (Value > hi)
        Value = hi;
    fvalue = Value;
    Invalidate();
}

int TsliderLite2::valuei() const { return r_edit::roundi(fvalue); }

void TsliderLite2::setenable(bool Value) {
    fenable = Value;
    Invalidate();
}

// On a logarithmic scale the decimals follow the raw value, the offset included: 4.26 with zeroFix
// 1 is raw 5.26 and gets one decimal.
std::string TsliderLite2::shown(double value, bool logScale) const {
    if (logScale) {
        const double raw = value + zeroFix;
        return os->DoubleToStrUK(value, raw < 1 ? 2 : raw < 10 ? 1 : 0) + units;
    }
    return os->DoubleToStr(value, decplaces) + units;
}

// Turns the pointer's place into hit, a fraction of 0..1 along the bar, or -1 above the bar or
// when disabled. Off the bar v keeps its last value, which doMouseUp then takes.
void TsliderLite2::doMouseMove(TShiftState, int x, int y) {
    hit = -1;
    if (fenable && y > Height() / 2) {
        // A bar of no width leaves the pointer at the start.
        const int span = Width() - 4;
        // Two pixels are left out at each end: at width 124 the span is 120, and x = 62 gives 0.5.
        hit = span > 0 ? std::clamp((x - 2) / static_cast<double>(span), 0.0, 1.0) : 0.0;
    }
    if (hit >= 0) {
        setCursor(crHandPoint);
        std::string hint;
        if (logarithmic && min > 0 && max > 0) {
            // Interpolates between the logarithms, so equal distances multiply the value equally:
            // halfway along 1..101 is about 10.05, shown as 9.05 with zeroFix 1.
            v = std::exp(std::log(min) + (std::log(max) - std::log(min)) * hit);
            const double shownV = v - zeroFix;
            hint = os->DoubleToStrUK(shownV, shownV < 1 ? 2 : shownV < 10 ? 1 : 0) + units;
        } else if (logarithmic) {
            // A logarithmic range not yet shifted by its first paint: the value stays at the start.
            v = min;
            hint = shown(v - zeroFix, true);
        } else {
            v = min + (max - min) * hit;
            // Snaps to multiples of step counted from zero, not from min: 37.4 with step 5 becomes
            // 35. A step of 0 turns snapping off.
            if (step > 0) v = std::nearbyint(v / step) * step;
            hint = os->DoubleToStr(v - zeroFix, decplaces) + units;
        }
        if (dragging) {
            fvalue = v - zeroFix;
            Invalidate();
            if (onTracking) onTracking(this);
        }
        Hint = dragging ? std::string() : hint;
        ShowHint = !dragging;
    } else {
        setCursor(crDefault);
        Hint.clear();
        ShowHint = false;
    }
}

void TsliderLite2::doMouseDown(TMouseButton, int x, int y) {
    // Runs before dragging is set, so the press works out hit and v but leaves the value as it is
    // until a move or the release.
    doMouseMove(0, x, y);
    if (hit < 0) return;
    dragging = true;
    save = fvalue;
}

void TsliderLite2::doMouseUp(int x, int y) {
    if (!dragging) return;
    // Dragging is still true here, so a release over the bar gives a last onTracking before
    // onChange.
    doMouseMove(0, x, y);
    dragging = false;
    fvalue = v - zeroFix;
    Invalidate();
    if (onChange) onChange(this);
}

void TsliderLite2::Paint() {
    TKXcontrol::Paint();
    setproc("paint");
    TCanvas* c = Canvas();
    const int w = Width();
    const int h = Height();
    t = Rect(0, h / 2, w, h);
    seterr("a");
    // Zero has no logarithm, so a range of 0..100 becomes 1..101 with zeroFix 1. As min is then 1,
    // later paints don't shift it again.
    if (logarithmic && min == 0) {
        min = 1;
        max = max + 1;
        zeroFix = 1;
    }
    int p = 0;
    const bool logOk = logarithmic && min > 0 && max > min;
    // The x of a raw value on the logarithmic bar.
    const auto logX = [&](double raw) {
        return r_edit::roundi((std::log(raw) - std::log(min)) / (std::log(max) - std::log(min)) * w);
    };
    // With an empty range neither branch runs and p stays 0, which avoids a division by zero.
    if (logOk) {
        p = logX(std::max(fvalue + zeroFix, min));
    } else if (!logarithmic && max > min) {
        p = r_edit::roundi((fvalue - min) / (max - min) * w);
    }
    int back = dlgColour;
    if (forcedColour >= 0)
        back = forcedColour;
    else if (auto* k = dynamic_cast<TKXcontrol*>(Parent()))
        back = k->colour;
    c->Brush.Style = bsSolid;
    c->Brush.Color = back;
    c->FillRect(ClientRect());
    c->Brush.Color = os->FadeColour(dlgColour, 0xFFFFFF, 55);
    c->FillRect(t);
    c->Brush.Color = os->FadeColour(dlgColour, fenable ? 0xFF0000 : 0, 15);
    c->FillRect(Rect(0, t.Top, p, t.Bottom));
    seterr("b");
    c->Brush.Style = bsClear;
    c->Pen.Color = fenable ? os->FadeColour(dlgColour, 0xFF0000, 50) : 0x808080;
    c->Rectangle(t);
    if (logOk) {
        // Nine ticks at tenths of the range, crowding to the right: for 1..101 on a bar 120 wide,
        // the first stands for 11 and falls at x = 62.
        for (int i = 1; i <= 9; ++i) {
            const int x = logX(min + i / 10.0 * (max - min));
            c->MoveTo(x, t.Top);
            c->LineTo(x, t.Bottom);
        }
    }
    seterr("c");
    const std::string valueText = logarithmic ? shown(fvalue, true) : shown(fvalue, false);
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Style = 0;
    c->Font.Color = fenable ? 0 : 0x808080;
    SetTextAlign(c->Handle(), TA_CENTER | TA_BASELINE);
    fontman->VCentredText(c, w / 2, (t.Top + t.Bottom) / 2, valueText);
    c->Font.Color = fenable ? fontcolour : disabledFontColour;
    fontman->BaseTextOut(c, w / 2, t.Top - os->gp(2), caption);
    c->Font.setSize(os->fontsize(7.0));
    const std::string suffix = units == "%" ? "%" : "";
    const std::string lo = minCaption.empty() ? os->DoubleToStr(min - zeroFix, decplaces) + suffix : minCaption;
    const std::string hi = maxCaption.empty() ? os->DoubleToStr(max - zeroFix, decplaces) + suffix : maxCaption;
    SetTextAlign(c->Handle(), TA_LEFT | TA_BASELINE);
    fontman->BaseTextOut(c, 0, t.Top - os->gp(2), lo);
    SetTextAlign(c->Handle(), TA_RIGHT | TA_BASELINE);
    fontman->BaseTextOut(c, w, t.Top - os->gp(2), hi);
    // The alignment belongs to the device context, so it is put back for whatever draws there
    // next.
    SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
    c->Brush.Style = bsSolid;
    setproc("");
}

} // namespace r_edit2
