// Screen scaling and monitors of the environment object.
#include "r_base.h"
#include "r_dpi.h"
#include "r_Font.h"
#include "registry.h"
#include "stdctrls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int RoundI(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Truncation toward zero of a size that may be far out of range (a zero correction).
int TruncI(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

bool insideRect(const TRect& r, int x, int y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

void rescaleFont(TFont& font, double factor, const std::string& name) {
    font.setSize(RoundI(font.Size() * factor));
    font.Name = name;
}

} // namespace

double Tos::getdpi() {
    if (ffdpi == 0) {
        int raw = getdPI(Screen ? Screen->PrimaryMonitor() : nullptr);
        if (raw < 96) raw = 96;
        ffdpi = raw;
        fffontMagnification = ffdpi / 96.0;
        fRawPpmm = ffdpi / 25.4;
        fppmm = fRawPpmm;
    }
    return std::max(ffdpi, 96) / fcorrect;
}

double Tos::getppmm() const {
    return fppmm / fcorrect;
}

double Tos::fontMagnification() const {
    // Before a monitor is selected (or with none) its magnification is 0, which would make every
    // size 0: the process-wide magnification stands alone then.
    const double m = monitors && monitors->si && monitors->si->fmagnify != 0 ? monitors->si->fmagnify : 1;
    return fffontMagnification * m;
}

double Tos::magnified(double size) const {
    return fontMagnification() * size / fcorrect * uiMagnify * userFontMagnification;
}

double Tos::gpd(double pixels) const {
    double result = magnified(pixels);
    if (fauto != 0) result *= std::abs(fauto);
    return result;
}

int Tos::gp(double pixels) const {
    return TruncI(std::nearbyint(gpd(pixels)));
}

int Tos::gp(int pixels) const {
    return growPixels(pixels);
}

int Tos::growPixels(int pixels) const {
    return gp(static_cast<double>(pixels));
}

int Tos::shrinkPixels(int pixels) const {
    return TruncI(std::nearbyint(pixels / fontMagnification() * fcorrect / uiMagnify));
}

int Tos::pixels(double mms) const {
    const int result = TruncI(std::nearbyint(getppmm() * mms));
    return result == 0 && mms > 0 ? 1 : result;
}

int Tos::fontsize(double fonttypefactor, double height) const {
    return TruncI(magnified(fonttypefactor * height));
}

int Tos::fontsize(double height) const {
    double factor = fontTypeFactor;
    if (ffontname == "Lato" || ffontname == "Tahoma") factor *= 1.05;
    return fontsize(factor, height);
}

int Tos::fontsize() const {
    return std::max(fontsize(8.0), 5);
}

int Tos::fontsize(const std::string& name, double height) {
    // The named font with its own size factor; the earlier font and its factors come back as they
    // were (setting them through setfontname again would replace an empty or uninstalled name).
    const std::string old = ffontname;
    const double factor = fontTypeFactor, top = fontTypeTopFactor, base = fontTypeBaseline;
    setfontname(name);
    const int result = fontsize(height);
    ffontname = old;
    fontTypeFactor = factor;
    fontTypeTopFactor = top;
    fontTypeBaseline = base;
    return result;
}

int Tos::ArialFontSize(double height) const {
    if (fauto != 0) height *= std::abs(fauto);
    return TruncI(magnified(height));
}

void Tos::setdesignWidth(int Value) {
    fauto = Value > 0 ? (Screen ? Screen->Width() : 1920) / 1920.0 : 0;
}

void Tos::UseWindowsfontScaling() {
    TRegistry reg;
    reg.setRootKey(HKEY_CURRENT_USER);
    int applied = 96;
    if (reg.OpenKeyReadOnly("\\Control Panel\\Desktop\\WindowMetrics")) applied = reg.ReadInteger("AppliedDPI");
    fauto = -applied / 96.0;
}

void Tos::setfontname(const std::string& Value) {
    TStrings* installed = Screen ? Screen->Fonts() : nullptr;
    auto isInstalled = [installed](const std::string& n) { return installed && installed->IndexOf(n) >= 0; };
    std::string name = Value;
    if (name.empty() || !isInstalled(name)) {
        if (!fdeffontname.empty()) name = fdeffontname;
        if (fontman) name = fontman->getFontName(name);
        if (!isInstalled(name)) {
            NONCLIENTMETRICS metrics;
            if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
                name = metrics.lfMenuFont.lfFaceName;
        }
    }
    ffontname = name;
    if (fontman) {
        double pttomm = 0, lower = 0;
        fontTypeFactor = fontman->fontfactor(name, fontTypeTopFactor, fontTypeBaseline, pttomm, lower);
    }
}

void Tos::RescaleControl(TWinControl* win) {
    if (!win) return;
    const double factor = oldmagnification != 0 ? fffontMagnification / oldmagnification : 1;
    for (int i = win->ControlCount() - 1; i >= 0; --i) {
        TControl* c = win->Controls(i);
        const std::string cls = c->ClassName();
        if (auto* combo = dynamic_cast<TComboBox*>(c)) combo->ItemHeight = RoundI(combo->ItemHeight * factor);
        if (cls == "TKXbutton") {
            rescaleFont(c->Font, factor, ffontname);
            if (auto* w = dynamic_cast<TWinControl*>(c)) PostMessage(w->Handle(), 0x8001, 0, 0);
        }
        if (cls == "TLabel" || cls == "TListBox") rescaleFont(c->Font, factor, ffontname);
        if (cls == "TStringGrid") {
            auto* grid = static_cast<TStringGrid*>(c);
            rescaleFont(c->Font, factor, ffontname);
            grid->DefaultRowHeight = fontsize(14.0);
            for (int col = 0; col < grid->ColCount(); ++col) grid->setColWidths(col, gp(grid->ColWidths(col)));
        }
        if (cls == "TCheckBox") c->ParentColor = true;
        if (cls == "TRadioButton") {
            rescaleFont(c->Font, factor, ffontname);
            c->ParentColor = true;
        }
        if (auto* w = dynamic_cast<TWinControl*>(c)) RescaleControl(w);
    }
}

int Tos::hitbox(const TRect& box, int x, int y, int snap, int& cursor) const {
    cursor = crDefault;
    const TRect grown = Rect(box.Left - snap, box.Top - snap, box.Right + snap, box.Bottom + snap);
    if (!insideRect(grown, x, y)) return 0;
    int code = 0;
    if (insideRect(Rect(box.Left - snap, box.Top - snap, box.Right + snap, box.Top + snap), x, y)) code |= 1;
    if (insideRect(Rect(box.Left - snap, box.Top - snap, box.Left + snap, box.Bottom + snap), x, y)) code |= 2;
    if (insideRect(Rect(box.Left - snap, box.Bottom - snap, box.Right + snap, box.Bottom + snap), x, y)) code |= 4;
    if (insideRect(Rect(box.Right - snap, box.Top - snap, box.Right + snap, box.Bottom + snap), x, y)) code |= 8;
    if (insideRect(box, x, y)) code += 512;
    if (code == 512) {
        cursor = crSizeAll;
    } else {
        switch (code & 15) {
        case 1:
        case 4:
            cursor = crSizeNS;
            break;
        case 2:
        case 8:
            cursor = crSizeWE;
            break;
        case 3:
        case 12:
            cursor = crSizeNWSE;
            break;
        case 6:
        case 9:
            cursor = crSizeNESW;
            break;
        default:
            cursor = crDefault;
        }
    }
    return code;
}

int Tos::hitbox(const TRect& box, int x, int y, int snap) const {
    int cursor = 0;
    return hitbox(box, x, y, snap, cursor);
}

TRect Tos::workarea() const {
    if (!Screen || Screen->MonitorCount() == 0) {
        TRect r;
        SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    }
    if (!useAllMonitors) return Screen->Monitors(0)->WorkareaRect;
    TRect r = Screen->Monitors(0)->WorkareaRect;
    for (int i = 1; i < Screen->MonitorCount(); ++i) {
        const TRect w = Screen->Monitors(i)->WorkareaRect;
        r = Rect(std::min(r.Left, w.Left), std::min(r.Top, w.Top), std::max(r.Right, w.Right),
                 std::max(r.Bottom, w.Bottom));
    }
    return r;
}
