/*
 * Keeps a list of the attached monitors with their boxes, names and scale, and converts
 * millimetres to pixels. TmyMonitors::refresh empties the list and has EnumDisplayMonitors call
 * MyMonitorEnumProc, which appends one entry per monitor; setIndex then passes the chosen entry to
 * TscreenInfo::update, whose pixel density px uses. Readers taking an index go through itemOr0, so
 * an index out of range means the first monitor. TscreenInfo2 keeps no list and measures through
 * the screen's device context instead.
 */
#include "r_Monitors.h"

#include "dynlib.h"
#include "r_Font.h"
#include "sysutils.h"

#include <algorithm>
#include <cmath>

namespace {
// Pixels per millimetre at 96 pixels per inch, about 3.78; 1920 pixels then count as 508 mm.
constexpr double defaultPpmm = 96 / 25.4;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int Round(double v) {
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

// ---- routines ----

int getdPI(HMONITOR monitor) {
    // Only a library already in the process is asked: loading it would change the process's
    // scaling awareness on the system the library was made for.
    HMODULE shcore = GetModuleHandle("Shcore");
    if (!shcore) return 96;
    auto proc = reinterpret_cast<TGetDpiForMonitorProc>(GetProcAddress(shcore, "GetDpiForMonitor"));
    if (!proc) return 96;
    uint32_t x = 0, y = 0;
    if (proc(monitor, MDT_RAW_DPI, &x, &y) != 0) return 96;
    return static_cast<int>(x);
}

// primary is left as it was when the monitor can't be queried, but is already set when only the
// device lookup fails and the name comes back empty.
std::string GetMonitorName(HMONITOR monitor, bool& primary) {
    MONITORINFOEX info;
    info.cbSize = sizeof(MONITORINFOEX);
    if (!GetMonitorInfo(monitor, &info)) return {};
    primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    DISPLAY_DEVICE dd;
    if (!EnumDisplayDevices(info.szDevice, 0, &dd, 0)) return {};
    return dd.DeviceString;
}

// data carries the TmyMonitors that refresh is filling; returning true keeps the enumeration
// going.
bool MyMonitorEnumProc(HMONITOR monitor, HDC, TRect* rect, intptr_t data) {
    auto* list = reinterpret_cast<TmyMonitors*>(data);
    auto m = std::make_unique<TmyMonitor>();
    m->handle = reinterpret_cast<intptr_t>(monitor);
    if (rect) m->box = *rect;
    m->name = GetMonitorName(monitor, m->primary);
    m->dpi = getdPI(monitor);
    // The monitor's own display mode (the design read the default display's for every monitor).
    MONITORINFOEX info;
    DEVMODE dm;
    if (GetMonitorInfo(monitor, &info) && EnumDisplaySettings(info.szDevice, ENUM_CURRENT_SETTINGS, &dm)) {
        m->rawwidth = static_cast<int>(dm.dmPelsWidth);
        m->rawheight = static_cast<int>(dm.dmPelsHeight);
    }
    const int w = m->box.Right - m->box.Left;
    // Real pixels per box pixel: a mode 3840 wide shown in a box 1920 wide gives 2. A box without
    // width gives 1 rather than a division by zero.
    m->scalefactor = w != 0 ? static_cast<double>(m->rawwidth) / w : 1;
    list->a.push_back(std::move(m));
    return true;
}

// Enumerates the monitors anew on each call; the fallbacks and smallest size of getBox apply.
void getMonitorRect(int index, TRect& rect) {
    TmyMonitors list;
    rect = list.getBox(index);
}

// ---- TscreenInfo ----

void TscreenInfo::update(TmyMonitor* monitor) {
    try {
        if (!monitor) return;
        double mmw = 0, mmh = 0;
        GetMonitorPhysicalSize(reinterpret_cast<HMONITOR>(monitor->handle), mmw, mmh);
        wid = monitor->box.Right - monitor->box.Left;
        hei = monitor->box.Bottom - monitor->box.Top;
        // A monitor that tells no size would give infinite pixels per millimetre.
        fppmm = mmw > 0 ? wid / mmw : defaultPpmm;
        // Needs fppmm from the line before. An unknown height is derived from the horizontal
        // density, which takes pixels to be square.
        fmmw = mmw > 0 ? mmw : wid / fppmm;
        fmmh = mmh > 0 ? mmh : hei / fppmm;
        fmagnify = 1;
    } catch (...) {
    }
}

int TscreenInfo::px(double mms) const {
    return Round(mms * fppmm);
}

// ---- TmyMonitors ----

TmyMonitors::TmyMonitors() : si(std::make_unique<TscreenInfo>()) {
    refresh();
    setIndex(0);
}

TmyMonitors::~TmyMonitors() {
    clear();
    si.reset();
}

// Destroys the old entries, so pointers to them end here. The index is kept while it still fits
// the new list, otherwise it returns to 0.
void TmyMonitors::refresh() {
    clear();
    EnumDisplayMonitors(nullptr, nullptr, MyMonitorEnumProc, reinterpret_cast<intptr_t>(this));
    if (findex >= getcnt()) setIndex(0);
}

void TmyMonitors::clear() {
    a.clear();
}

// The index is stored even when out of range; si then keeps its previous measurements. onChange
// runs in either case, also for an unchanged index.
void TmyMonitors::setIndex(int Value) {
    findex = Value;
    if (Value >= 0 && Value < getcnt()) si->update(a[static_cast<size_t>(Value)].get());
    if (onChange) onChange(this);
}

// Null only for an empty list, for which each caller has its own default.
const TmyMonitor* TmyMonitors::itemOr0(int index) const {
    if (a.empty()) return nullptr;
    return index >= 0 && index < getcnt() ? a[static_cast<size_t>(index)].get() : a.front().get();
}

int TmyMonitors::getwidth() const {
    const TmyMonitor* m = itemOr0(findex);
    return m ? m->box.Right - m->box.Left : 1920;
}

TRect TmyMonitors::getBox(int index) const {
    const TmyMonitor* m = itemOr0(index);
    TRect r = m ? m->box : Rect(0, 0, 1920, 960);
    // A small box grows to the right and downwards, its top left corner staying put: 100 to 400
    // becomes 100 to 600.
    if (r.Right - r.Left < 500) r.Right = r.Left + 500;
    if (r.Bottom - r.Top < 400) r.Bottom = r.Top + 400;
    return r;
}

std::string TmyMonitors::getName(int index) const {
    const TmyMonitor* m = itemOr0(index);
    return m ? m->name : std::string();
}

namespace {

// Index 0 gives, for example, "1 Screen  (1920 x 1080)"; findFromFullName relies on the number
// ending at the first blank.
std::string fullNameOf(int index, const std::string& name, const TRect& box) {
    return IntToStr(index + 1) + " " + name + "  (" + IntToStr(box.Right - box.Left) + " x " +
           IntToStr(box.Bottom - box.Top) + ")";
}

// The name without the "#n" that tells screens sharing a name apart; empty when it has none.
std::string sharedName(const std::string& name) {
    // "Screen#2" gives "Screen", while "Screen#" and "Screen#2b" give the empty text.
    const size_t hash = name.rfind('#');
    if (hash == std::string::npos || hash + 1 == name.size() ||
        name.find_first_not_of("0123456789", hash + 1) != std::string::npos)
        return {};
    return name.substr(0, hash);
}

} // namespace

std::string TmyMonitors::getFullName(int index) const {
    const TmyMonitor* m = itemOr0(index);
    if (!m) return {};
    // The number falls back together with the entry, so both denote the first monitor.
    return fullNameOf(index >= 0 && index < getcnt() ? index : 0, m->name, m->box);
}

int TmyMonitors::findFromFullName(const std::string& name) const {
    const size_t blank = name.find(' ');
    // Without the leading number, a monitor is still found after its position changed: "2 Screen
    // (1920 x 1080)" matches "1 Screen  (1920 x 1080)".
    const std::string rest = blank == std::string::npos ? name : name.substr(blank + 1);
    // Screens that share a name (the X screens of one display) are told apart by "#n" after it;
    // a name saved before they were bears the shared name alone and still denotes its screen.
    for (const bool shared : {false, true}) {
        std::vector<std::string> full;
        for (int i = 0; i < getcnt(); ++i) {
            const TmyMonitor& m = *a[static_cast<size_t>(i)];
            const std::string own = shared ? sharedName(m.name) : m.name;
            // An empty text holds the place of a monitor without "#n", keeping positions in full
            // equal to those in a.
            full.push_back(shared && own.empty() ? std::string() : fullNameOf(i, own, m.box));
        }
        // Whole matches are tried on all monitors first, since several may share the name and size
        // that the looser search compares.
        for (int i = 0; i < getcnt(); ++i)
            if (!full[static_cast<size_t>(i)].empty() && full[static_cast<size_t>(i)] == name) return i;
        for (int i = 0; i < getcnt(); ++i)
            if (!full[static_cast<size_t>(i)].empty() &&
                full[static_cast<size_t>(i)].find(rest) != std::string::npos)
                return i;
    }
    // No match gives the first monitor, which callers can't tell from a real match with it.
    return 0;
}

// ---- TscreenInfo2 ----

TscreenInfo2::TscreenInfo2() {
    magnify = 1.0;
    refresh();
}

void TscreenInfo2::refresh() {
    HDC dc = GetDC(nullptr);
    pixwidth = GetDeviceCaps(dc, HORZRES);
    pixheight = GetDeviceCaps(dc, VERTRES);
    const int mmw = GetDeviceCaps(dc, HORZSIZE), mmh = GetDeviceCaps(dc, VERTSIZE);
    ReleaseDC(nullptr, dc);
    // A screen that tells no size would give infinite pixels per millimetre.
    ppmm = mmw > 0 ? static_cast<double>(pixwidth) / mmw : defaultPpmm;
    mmwidth = mmw > 0 ? mmw : pixwidth / ppmm;
    mmheight = mmh > 0 ? mmh : pixheight / ppmm;
}

void TscreenInfo2::doRefresh(TObject*) {
    refresh();
}

// A positive length never vanishes: 0.1 mm at 3.78 pixels per millimetre rounds to 0 and becomes
// 1.
int TscreenInfo2::px(double mm) const {
    const int result = Round(mm * ppmm * magnify);
    return result == 0 && mm > 0 ? 1 : result;
}

// Without fontman the font's factor is 1: 10 mm become 10.5 mm, which at 3.78 pixels per
// millimetre and magnify 1 gives 40.
int TscreenInfo2::fontSize(const std::string& fontname, double mm) const {
    return px(mm * (fontman ? fontman->fontfactor(fontname) : 1) * 1.05);
}

int TscreenInfo2::fontSize(TCanvas* canvas, double mm) const {
    return fontSize(canvas->Font.Name, mm);
}
