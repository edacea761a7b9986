// The slider with its value edit and end strip.
#include "r_edit.h"
#include "r_edit_internal.h"

#include "r_Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace r_edit {

namespace {
// Hours as "h:mm", the minutes truncated; a time before midnight with its sign in front, the hours
// of a value beyond a day as they are.
std::string timeText(double x) {
    if (!std::isfinite(x)) return std::string();
    if (x < 0) {
        const std::string t = timeText(-x);
        return t == "0:00" ? t : "-" + t;
    }
    const double hours = std::trunc(x);
    // A hair over, so that 7.05 (7.04999... in binary) gives 7:03.
    const int minutes = std::clamp(static_cast<int>((x - hours) * 60 + 1e-9), 0, 59);
    char h[400];
    std::snprintf(h, sizeof h, "%.0f", hours);
    return std::string(h) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes);
}

bool wholeNumber(const std::string& s, int& v) {
    // At most four digits, so v stays at 9999 or below and cannot overflow. Signs and blanks are
    // refused like the rest that is no digit.
    if (s.empty() || s.size() > 4) return false;
    v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    return true;
}
} // namespace

Tslider::Tslider(TComponent* aowner) : TCustomControl(aowner) { init(); }

Tslider::Tslider(TComponent* aowner, TScrollBar* dummy) : TCustomControl(aowner) {
    init();
    if (!dummy) return;
    SetBounds(dummy->Left(), dummy->Top(), dummy->Width(), dummy->Height());
    dummy->setVisible(false);
    fscroll = dummy;
    // The hidden scroll bar follows the slider through this handler, so assigning another onChange
    // later cuts that link.
    onChange = [this](TObject*) {
        if (fscroll) fscroll->setPosition(position());
    };
}

void Tslider::init() {
    cx = os->gp(50);
    setCursor(crHandPoint);
    edit = new Tedit(this);
    edit->setParent(this);
    edit->Font.Name = os->fontname();
    edit->Font.setSize(os->fontsize());
    edit->FontChanged();
    edit->setText("50");
    edit->onChange = [this](TObject* s) { doEdit(s); };
    fcolour = Parent() ? static_cast<int>(Parent()->Color()) : dlgColour;
    edit->colour = fcolour;
    OnResize = [this](TObject* s) { doResize(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseLeave = [this](TObject* s) { doMouseLeave(s); };
    // Comes last, as a resize leads to doResize, which needs the edit to exist.
    SetBounds(Left(), Top(), Width() > 0 ? Width() : os->gp(150), 14);
}

Tslider::~Tslider() {
    delete ph;
    ph = nullptr;
    delete bm;
    delete grad;
    // The timer was made without an owner, so it has to be deleted here, while edit has the slider
    // as its owner.
    delete timer;
}

void Tslider::setcolour(int Value) {
    fcolour = Value;
    edit->colour = Value;
    Invalidate();
}

void Tslider::setvarious(bool Value) {
    fvarious = Value;
    edit->setvarious(Value);
    Invalidate();
}

void Tslider::refreshSize() {
    edit->Font.Name = os->fontname();
    edit->Font.setSize(os->fontsize(magnify * 8));
    edit->FontChanged();
}

std::string Tslider::valueText(double x) const {
    switch (format) {
    case 0: return os->DoubleToStr(x, decplaces);
    case 1: return timeText(x);
    case 2: return os->DoubleToString(x, decplaces) + "%";
    default: return os->DoubleToString(x, decplaces);
    }
}

std::string Tslider::hintText(double x) const {
    if (format == 1) return timeText(x);
    if (format != 0 && format != 2) return std::string();
    const double range = max - min;
    // The narrower the range, the more decimals: 0 to 4 gives two, 0 to 10 one, 0 to 100 none.
    const int n = range < 5 ? 2 : range < 20 ? 1 : 0;
    std::string s = os->DoubleToString(x, n);
    if (!units.empty())
        s += " " + units;
    else if (format == 2)
        s += "%";
    return s;
}

bool Tslider::parse(const std::string& text, double& value) const {
    switch (format) {
    case 0: return os->StrToDouble(text, value);
    case 2: {
        std::string s = text;
        if (!s.empty() && s.back() == '%') s.pop_back();
        return os->StrToDouble(s, value);
    }
    case 1: {
        const size_t colon = text.find(':');
        if (colon == std::string::npos || colon == 0) return false;
        int h = 0, m = 0;
        if (!wholeNumber(text.substr(0, colon), h) || !wholeNumber(text.substr(colon + 1), m)) return false;
        if (h > 23 || m > 59) return false;
        // "7:30" gives 7.5, and "7:5" means five past seven. "24:00" was refused above, with value
        // left untouched.
        value = h + m / 60.0;
        return true;
    }
    default: return false;
    }
}

int Tslider::position() const { return roundi(positionD()); }

double Tslider::positionD() const {
    // fposition holds the logarithm in logarithmic mode and the plain value otherwise, so after a
    // change of logarithmic the position has to be set again to mean the same.
    if (!logarithmic) return fposition;
    return fzero ? 0.0 : std::exp(fposition);
}

void Tslider::showValue(double x) {
    // The rounding touches the text, not the stored position. Steps count from 0, not from min: a
    // step of 5 shows 12 as 10, since 12 / 5 = 2.4 rounds to 2.
    if (fstep > 0) x = std::nearbyint(x / fstep) * fstep;
    edit->setText(valueText(x));
}

void Tslider::setpositionD(double Value) {
    // No number has no place on the bar: the position stays.
    if (std::isnan(Value)) return;
    // std::clamp needs an upper bound not below the lower one; with max below min, the result is
    // min.
    double x = std::clamp(Value, min, std::max(min, max));
    if (!logarithmic) {
        fposition = x;
        fzero = false;
    } else if (x <= 0) {
        // 0 has no logarithm: it is kept as such, and reads back as 0 (while 1 reads as 1).
        fposition = 0;
        fzero = true;
    } else {
        fposition = std::log(x);
        fzero = false;
    }
    // The position is stored already, so a failure while showing it does not undo the change.
    try {
        showValue(x);
        Invalidate();
        edit->Invalidate();
    } catch (...) {
    }
}

double Tslider::mapped(int x) const {
    const int W = Width() - cx;
    // A bar of no width, or an empty or unusable range, leaves the value at the start.
    if (W <= 0) return min;
    // With a width of 200 and cx 50, x = 75 gives 0.5: that is 50 on a range of 0 to 100, and 10
    // on a logarithmic one of 1 to 100. An x outside the bar gives less than 0 or more than 1, and
    // setpositionD clamps the resulting value.
    const double f = x / static_cast<double>(W);
    // Interpolated from both ends: the difference of the widest ranges is no finite number.
    if (!logarithmic) return std::lerp(min, max, f);
    if (min <= 0 || max <= 0) return min;
    return std::exp(std::log(min) + (std::log(max) - std::log(min)) * f);
}

int Tslider::confined(int x) const {
    // From a press on the bar until the release, x is held on the bar, so a drag that runs over
    // the edit or the arrows goes on moving the value instead of reaching them.
    if (!fconfined) return x;
    return std::clamp(x, 0, std::max(0, Width() - cx - 1));
}

void Tslider::startTimer(uint32_t interval) {
    if (!timer) {
        timer = new TTimer(nullptr);
        timer->setEnabled(false);
        timer->setInterval(interval);
        timer->OnTimer = [this](TObject* s) { doEdit(s); };
    }
    timer->setEnabled(true);
}

void Tslider::stopTimer() {
    if (timer) timer->setEnabled(false);
}

void Tslider::hideHint() {
    if (ph) ph->hide();
}

void Tslider::doEdit(TObject* sender) {
    // The timer and the edit share this handler. A tick applies the value that typing or dragging
    // left in pending.
    if (timer && sender == timer) {
        stopTimer();
        pending = std::clamp(pending, min, std::max(min, max));
        setpositionD(pending);
        if (onChange) onChange(this);
        return;
    }
    // A change of the text stops the waiting timer, so with a delay each keystroke starts the wait
    // anew and "25" typed quickly arrives as one change. Text that does not parse leaves the timer
    // stopped and the position as it was.
    stopTimer();
    double value = 0;
    if (parse(edit->text(), value)) {
        pending = value;
        // Only a change made under the focus counts as typed, as showValue writes to the edit as
        // well.
        if (edit->Focused()) {
            if (delayPeriod > 0) {
                startTimer(editDelayPeriod > 0 ? editDelayPeriod : 800);
            } else {
                setpositionD(pending);
                if (onChange) onChange(this);
            }
        }
    }
    Invalidate();
}

void Tslider::doMouseDown(TObject*, TMouseButton, TShiftState, int x, int) {
    delete ph;
    ph = nullptr;
    if (x < Width() - cx) {
        // A press on the bar moves the position but leaves onChange to doMouseUp. The arrows call
        // it right here, as doMouseUp returns early for the end strip.
        fconfined = true;
        setpositionD(mapped(x));
    } else if (x > Width() - 8) {
        setpositionD(farrow);
        if (onChange) onChange(this);
    }
}

void Tslider::doMouseMove(TObject*, TShiftState shift, int x, int y) {
    fdragging = false;
    x = confined(x);
    const int h = Height();
    // With the focus in the edit, hovering must not overwrite what is being typed, so the bar's
    // part below is skipped.
    if (x >= Width() - cx || edit->Focused()) {
        if (x > Width() - 8) {
            if (!timerRunning()) showValue(positionD());
            const double d = std::pow(10.0, -decplaces);
            std::string word;
            // The height decides which arrow is meant, and farrow keeps the value for doMouseDown
            // to set. At a height of 20, y from 0 to 3 means max, 4 to 9 up, 10 to 16 down, and 17
            // on min; with decplaces 1, up and down differ by 0.1 from the position.
            if (y < 0.2 * h) {
                farrow = max;
                word = "Max";
            } else if (y < 0.5 * h) {
                farrow = positionD() + d;
                word = "Up";
            } else if (y <= 0.8 * h) {
                farrow = positionD() - d;
                word = "Down";
            } else {
                farrow = min;
                word = "Min";
            }
            if (fstep > 0) farrow = std::nearbyint(farrow / fstep) * fstep;
            Hint = os->wd("general", word) + ": " + hintText(farrow);
            ShowHint = true;
            if (!Hint.empty() && Application && HandleAllocated()) Application->ActivateHint(ClientToScreen(Point(x, y)));
        } else {
            hideHint();
        }
        return;
    }
    double v = mapped(x);
    if (fstep > 0) v = std::nearbyint(v / fstep) * fstep;
    // Hovering previews the value under the cursor without moving the position; doMouseLeave puts
    // the text back.
    if (!timerRunning()) showValue(v);
    fdragging = (shift & 8) || fleftHeld;
    // While the timer runs, further moves are dropped, so a drag gives at most one change per
    // delay; doMouseUp sets the final value.
    if (fdragging && !timerRunning()) {
        hideHint();
        pending = v;
        if (delayPeriod > 0) {
            startTimer(delayPeriod);
        } else {
            setpositionD(pending);
            if (onChange) onChange(this);
        }
    }
}

void Tslider::doMouseUp(TObject*, TMouseButton, TShiftState, int x, int) {
    // Stopped first, so that a drag value still waiting cannot arrive after the final one. Below,
    // x has to be confined before fconfined is cleared.
    stopTimer();
    hideHint();
    x = confined(x);
    fconfined = false;
    fdragging = false;
    if (x >= Width() - cx) return;
    if (Application) Application->ProcessMessages();
    setpositionD(mapped(x));
    // Snaps to an end within tolerance percent of the range: on 0 to 100 with a tolerance of 2, 98
    // and above give 100, 2 and below give 0. The last pixel of a bar 150 wide, 149, maps only to
    // 99.33 by itself.
    if (!logarithmic && tolerance > 0) {
        const double p = positionD();
        if (p >= std::lerp(min, max, (100 - tolerance) / 100.0))
            setpositionD(max);
        else if (p <= std::lerp(min, max, tolerance / 100.0))
            setpositionD(min);
    }
    if (onChange) onChange(this);
}

void Tslider::doMouseLeave(TObject*) {
    hideHint();
    showValue(positionD());
}

void Tslider::doResize(TObject*) {
    try {
        const int E = edit->Height();
        edit->SetBounds(Width() - cx + os->gp(magnify * 4), (Height() - E) / 2, cx - os->gp(magnify * 12), E);
    } catch (...) {
    }
}

void Tslider::WndProc(TMessage& msg) {
    // A move tells the buttons held in its wParam.
    if (msg.Msg == WM_MOUSEMOVE) fleftHeld = (msg.WParam & MK_LBUTTON) != 0;
    if (msg.Msg == 0x8001) {
        doResize(this);
        edit->Font.Name = os->fontname();
        edit->Font.setSize(os->fontsize());
        edit->FontChanged();
        return;
    }
    TCustomControl::WndProc(msg);
}

void Tslider::Paint() {
    try {
        TCanvas* c = Canvas();
        const int w = Width();
        const int h = Height();
        const int W = w - cx;
        const TRect bar = Rect(0, 3, W, h - 3);
        c->Brush.Style = bsSolid;
        c->Brush.Color = fcolour;
        c->FillRect(Rect(0, 0, w, 3));
        c->FillRect(Rect(0, h - 3, w, h));
        c->FillRect(Rect(W, 0, w, h));
        const int textColour = Enabled() ? 0 : 0xC0C0C0;
        edit->Font.Color = textColour;
        c->Font.Name = "Arial";
        c->Font.setSize(os->ArialFontSize(magnify * 6));
        c->Font.Color = textColour;
        // min or max may have changed since the position was stored, so it is clamped again for
        // drawing.
        const double p = std::clamp(positionD(), min, std::max(min, max));
        c->Brush.Style = bsClear;
        SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
        c->Font.Color = Enabled() && p == max ? 0xC0C0C0 : textColour;
        c->TextOut(w - os->gp(3), 0, "\u25B2");
        c->Font.Color = Enabled() && p == min ? 0xC0C0C0 : textColour;
        c->TextOut(w - os->gp(3), h - os->gp(magnify * 8), "\u25BC");
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        c->Brush.Style = bsSolid;
        int s = 0;
        if (logarithmic) {
            // s is the position in pixels inside the border, W - 2 at most. With W = 152, p = 10
            // on a range of 1 to 100 gives half of 150, which is 75. An empty or unusable range
            // leaves it at 0.
            if (min > 0 && max > min && p > 0) s = roundi((std::log(p) - std::log(min)) / (std::log(max) - std::log(min)) * (W - 2));
        } else if (max > min) {
            // Halved first, so that the widest ranges have a finite width.
            s = roundi((p / 2 - min / 2) / (max / 2 - min / 2) * (W - 2));
        }
        c->Brush.Color = fvarious ? varColour : Enabled() ? 0xFFFFFF : 0xF5F5F5;
        c->Pen.Color = Enabled() ? 0x808080 : 0xC0C0C0;
        c->Rectangle(bar);
        if (!fvarious) {
            if (bargrad1 == bargrad2) {
                c->Brush.Color = Enabled() ? barcolour : 0xC0C0C0;
                c->FillRect(Rect(1, 4, s + 1, h - 4));
            } else {
                if (!grad) grad = new Tgradient();
                grad->gradBoxH(c, Rect(1, 4, W - 1, h - 4), bargrad1, bargrad2);
                if (barIntensity != 100)
                    grad->gradBoxH(c, Rect(1, (h - 8) / 2 + 4, W - 1, h - 4),
                                   os->FadeColour(0xFFFFFF, bargrad1, barIntensity),
                                   os->FadeColour(0xFFFFFF, bargrad2, barIntensity));
                // The gradient covers the whole bar whatever the value, so the position is marked
                // by a white line between two black ones.
                c->Pen.Color = 0xFFFFFF;
                c->MoveTo(s, 4);
                c->LineTo(s, h - 4);
                c->Pen.Color = 0;
                c->MoveTo(s - 1, 4);
                c->LineTo(s - 1, h - 4);
                c->MoveTo(s + 1, 4);
                c->LineTo(s + 1, h - 4);
            }
        }
    } catch (...) {
    }
}

} // namespace r_edit
