/*
 * Answers Windows-style monitor, display and DPI queries from Qt's list of screens, and keeps a
 * monitor list and a font list for the program. A monitor handle is a place in Qt's current list
 * plus one, so the free functions look the screen up anew on each call. TScreen instead holds
 * monitor objects, which MonitorCount refreshes and the other getters fill when the list is empty.
 * Without a QGuiApplication there are no screens, and queries fail or fall back to fixed values
 * such as 1920 by 1080.
 */
#include "screen.h"

#include "formsimpl.h"
#include "sysutils.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

TScreen* Screen = nullptr;

namespace {
// Windows fonts by the families that the system's font configuration puts in their place, of the
// same metrics, so that layouts and font ids made for them hold.
struct TWindowsTwin {
    const char* windowsName;
    const char* twin;
};
// The twin must be spelt as the font database names the family, since Fonts looks it up by that
// string.
const TWindowsTwin windowsTwins[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Calibri", "Carlito"},
    {"Cambria", "Caladea"},
};

// With no application object, or one that is only a QCoreApplication, the cast gives null and the
// list is empty, which callers treat as having no screens.
QList<QScreen*> screens() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    return QGuiApplication::screens();
}

// Handles are the screen's place in the list, from 1.
QScreen* screenOf(HMONITOR m) {
    const QList<QScreen*> all = screens();
    // A null handle becomes -1 and fails the range test below; handle 1 gives index 0.
    const auto i = reinterpret_cast<intptr_t>(m) - 1;
    return i >= 0 && i < all.size() ? all[i] : nullptr;
}

// Adding 1 keeps the first screen's handle from being null, which stands for no monitor.
HMONITOR handleOf(int index) {
    return reinterpret_cast<HMONITOR>(static_cast<intptr_t>(index) + 1);
}

// Right and bottom are exclusive, so they are built from the size: a screen 1920 wide at 0 gives
// 1920, where QRect::right() would give 1919.
TRect trectOf(const QRect& r) {
    return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// The screen's name, which tells it from the others: screens that have none (the offscreen one)
// are "DISPLAY" and their number, and a name that another screen has too (the X screens of one
// display may all be "screen") gets the screen's number after a '#'.
std::string nameOf(const QScreen* s, int index) {
    const std::string name = s->name().toStdString();
    if (name.empty()) return "DISPLAY" + std::to_string(index + 1);
    const QList<QScreen*> all = screens();
    // Every screen of a shared name gets its number, the first one too: two called "screen" become
    // "screen#1" and "screen#2".
    for (int i = 0; i < all.size(); ++i)
        if (i != index && all[i]->name() == s->name()) return name + "#" + std::to_string(index + 1);
    return name;
}

// Gives -1 for null or for a screen that is no longer in the list.
int indexOf(const QScreen* s) {
    return static_cast<int>(screens().indexOf(const_cast<QScreen*>(s)));
}

bool isPrimary(const QScreen* s) {
    return s && s == QGuiApplication::primaryScreen();
}
} // namespace

// The device context and clip rectangle are ignored. A callback that returns false ends the walk,
// but the result is still true; false means no screens or no callback.
bool EnumDisplayMonitors(HDC, const TRect*, MONITORENUMPROC proc, intptr_t data) {
    const QList<QScreen*> all = screens();
    if (all.isEmpty() || !proc) return false;
    for (int i = 0; i < all.size(); ++i) {
        TRect box = trectOf(all[i]->geometry());
        if (!proc(handleOf(i), nullptr, &box, data)) break;
    }
    return true;
}

bool GetMonitorInfo(HMONITOR monitor, MONITORINFOEX* info) {
    const QScreen* s = screenOf(monitor);
    if (!s || !info) return false;
    info->rcMonitor = trectOf(s->geometry());
    info->rcWork = trectOf(s->availableGeometry());
    info->dwFlags = isPrimary(s) ? MONITORINFOF_PRIMARY : 0;
    info->szDevice = nameOf(s, indexOf(s));
    return true;
}

HMONITOR MonitorFromWindow(HWND wnd, uint32_t flags) {
    const QWidget* w = windowWidget(wnd);
    // The top-level window decides, so a child control gives the monitor of the window it sits in.
    const int i = w ? indexOf(w->window()->screen()) : -1;
    if (i >= 0) return handleOf(i);
    // Any flag other than MONITOR_DEFAULTTONULL falls back to the primary screen.
    if (flags == MONITOR_DEFAULTTONULL || screens().isEmpty()) return nullptr;
    return handleOf(std::max(indexOf(QGuiApplication::primaryScreen()), 0));
}

bool SetWindowMonitor(HWND wnd, HMONITOR monitor) {
    QWidget* w = windowWidget(wnd);
    QScreen* s = screenOf(monitor);
    if (!w || !s) return false;
    // On a virtual desktop spanning several screens Qt does not move the window for this call; its
    // position has to be set separately.
    w->window()->setScreen(s);
    return true;
}

// A size of 0 means that Qt does not know it. The outputs are left untouched when the handle is
// not valid.
bool GetMonitorPhysicalSize(HMONITOR monitor, double& mmWidth, double& mmHeight) {
    const QScreen* s = screenOf(monitor);
    if (!s) return false;
    mmWidth = std::max(0.0, s->physicalSize().width());
    mmHeight = std::max(0.0, s->physicalSize().height());
    return true;
}

// An empty device name walks the screens by index. A named device has a single entry, at index 0,
// so a caller counting up until false stops after it.
bool EnumDisplayDevices(const std::string& device, uint32_t index, DISPLAY_DEVICE* dd, uint32_t) {
    const QList<QScreen*> all = screens();
    const QScreen* s = nullptr;
    if (device.empty()) {
        if (index < static_cast<uint32_t>(all.size())) s = all[static_cast<int>(index)];
    } else if (index == 0) {
        for (int i = 0; i < all.size(); ++i)
            if (nameOf(all[i], i) == device) s = all[i];
    }
    if (!s || !dd) return false;
    dd->DeviceName = nameOf(s, indexOf(s));
    const std::string maker = Trim(s->manufacturer().toStdString());
    const std::string model = Trim(s->model().toStdString());
    // The outer Trim removes the blank left over when maker or model is missing.
    dd->DeviceString = Trim(maker + " " + model);
    if (dd->DeviceString.empty()) dd->DeviceString = dd->DeviceName;
    dd->StateFlags = isPrimary(s) ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0;
    return true;
}

bool EnumDisplaySettings(const std::string& device, uint32_t, DEVMODE* dm) {
    const QScreen* s = nullptr;
    if (device.empty()) {
        if (!screens().isEmpty()) s = QGuiApplication::primaryScreen();
    } else {
        const QList<QScreen*> all = screens();
        for (int i = 0; i < all.size(); ++i)
            if (nameOf(all[i], i) == device) s = all[i];
    }
    if (!s || !dm) return false;
    dm->dmPelsWidth = static_cast<uint32_t>(s->geometry().width());
    dm->dmPelsHeight = static_cast<uint32_t>(s->geometry().height());
    // Rounded, so that 59.94 Hz is reported as 60.
    dm->dmDisplayFrequency = static_cast<uint32_t>(std::lround(s->refreshRate()));
    return true;
}

int32_t GetDpiForMonitor(HMONITOR monitor, int kind, uint32_t* dpiX, uint32_t* dpiY) {
    const QScreen* s = screenOf(monitor);
    if (!s || !dpiX || !dpiY) return static_cast<int32_t>(0x80070057); // E_INVALIDARG
    uint32_t x = 96, y = 96;
    // Only the raw kind is measured; other kinds give 96. A screen 1920 wide and 344 mm across
    // gives 1920 * 25.4 / 344, rounded to 142. An axis of unknown size keeps 96.
    if (kind == MDT_RAW_DPI) {
        const QSizeF mm = s->physicalSize();
        if (mm.width() > 0) x = static_cast<uint32_t>(std::lround(s->geometry().width() * 25.4 / mm.width()));
        if (mm.height() > 0) y = static_cast<uint32_t>(std::lround(s->geometry().height() * 25.4 / mm.height()));
    }
    *dpiX = x;
    *dpiY = y;
    return 0;
}

// The action decides what pv must point to: a TRect for the work area, a NONCLIENTMETRICS for the
// metrics, of which only the menu font is filled.
bool SystemParametersInfo(uint32_t action, uint32_t, void* pv, uint32_t) {
    if (!pv) return false;
    if (action == SPI_GETWORKAREA) {
        const QScreen* s = screens().isEmpty() ? nullptr : QGuiApplication::primaryScreen();
        *static_cast<TRect*>(pv) = s ? trectOf(s->availableGeometry()) : Rect(0, 0, 1920, 1080);
        return true;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* m = static_cast<NONCLIENTMETRICS*>(pv);
        m->lfMenuFont = LOGFONT();
        // A negative height is the character height in pixels: 12 pixels are 9 points at 96 DPI.
        m->lfMenuFont.lfHeight = -12;
        m->lfMenuFont.lfFaceName = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                       ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString()
                                       : std::string("Arial");
        return true;
    }
    return false;
}

// ---- TScreen ----

TScreen::TScreen() : TComponent(nullptr) {}

TScreen::~TScreen() = default;

// Built once and owned by TScreen. The first call must come after the QGuiApplication exists,
// since the list made then is kept, even an empty one.
TStrings* TScreen::Fonts() {
    if (ffonts) return ffonts.get();
    ffonts = std::make_unique<TStringList>();
    // Duplicates are only recognised in a sorted list, so sorting is switched on before the first
    // Add.
    ffonts->setSorted(true);
    ffonts->Duplicates = dupIgnore;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QString& family : QFontDatabase::families()) {
            std::string name = family.toStdString();
            // Families that several foundries offer come as "Name [foundry]": the name alone.
            const size_t tag = name.find(" [");
            if (tag != std::string::npos && name.back() == ']') name.erase(tag);
            if (!name.empty()) ffonts->Add(name);
        }
        // Runs after the installed families are in, because a Windows name is listed only if its
        // twin was found.
        for (const TWindowsTwin& t : windowsTwins)
            if (ffonts->IndexOf(t.twin) >= 0) ffonts->Add(t.windowsName);
        // The symbol fonts draw their symbols from the installed fonts (gdi.h).
        for (const std::string& name : SymbolFontNames()) ffonts->Add(name);
    }
    return ffonts.get();
}

void TScreen::readMonitors() {
    // The monitor objects are updated in place, so that a TMonitor taken earlier stays valid as
    // long as its place in the list exists; only places beyond the screens' count go.
    const QList<QScreen*> all = screens();
    // Shrinking destroys the objects at the end, so pointers to them must not be kept across a
    // refresh. The remaining ones are refilled by place and may then describe another screen.
    if (fmonitors.size() > static_cast<size_t>(all.size())) fmonitors.resize(static_cast<size_t>(all.size()));
    while (fmonitors.size() < static_cast<size_t>(all.size())) fmonitors.push_back(std::make_unique<TMonitor>());
    for (int i = 0; i < all.size(); ++i) {
        TMonitor* m = fmonitors[static_cast<size_t>(i)].get();
        m->Handle = handleOf(i);
        m->MonitorNum = i;
        m->BoundsRect = trectOf(all[i]->geometry());
        m->WorkareaRect = trectOf(all[i]->availableGeometry());
        m->Primary = isPrimary(all[i]);
        m->Name = nameOf(all[i], i);
        m->mmWidth = std::max(0.0, all[i]->physicalSize().width());
        m->mmHeight = std::max(0.0, all[i]->physicalSize().height());
    }
}

// Reads Qt's screens on every call, so this is the way to pick up a changed screen setup before
// using the other getters.
int TScreen::MonitorCount() {
    readMonitors();
    return static_cast<int>(fmonitors.size());
}

// An index out of range gives null.
TMonitor* TScreen::Monitors(int i) {
    if (fmonitors.empty()) readMonitors();
    return i >= 0 && i < static_cast<int>(fmonitors.size()) ? fmonitors[static_cast<size_t>(i)].get() : nullptr;
}

TMonitor* TScreen::PrimaryMonitor() {
    if (fmonitors.empty()) readMonitors();
    for (const auto& m : fmonitors)
        if (m->Primary) return m.get();
    // When no monitor is marked primary the first one stands in; null means there are no screens.
    return fmonitors.empty() ? nullptr : fmonitors.front().get();
}

int TScreen::Width() {
    const TMonitor* m = PrimaryMonitor();
    return m ? m->Width() : 1920;
}

int TScreen::Height() {
    const TMonitor* m = PrimaryMonitor();
    return m ? m->Height() : 1080;
}

TRect TScreen::WorkAreaRect() {
    const TMonitor* m = PrimaryMonitor();
    return m ? m->WorkareaRect : Rect(0, 0, 1920, 1080);
}

TRect TScreen::DesktopRect() {
    if (fmonitors.empty()) readMonitors();
    if (fmonitors.empty()) return Rect(0, 0, 1920, 1080);
    // Starts from a real monitor rather than an empty rectangle, which would pull 0,0 into the
    // result. A screen spanning 0 to 1920 with another at -1280 to 0 gives Left -1280 and Right
    // 1920.
    TRect r = fmonitors.front()->BoundsRect;
    for (const auto& m : fmonitors) {
        r.Left = std::min(r.Left, m->BoundsRect.Left);
        r.Top = std::min(r.Top, m->BoundsRect.Top);
        r.Right = std::max(r.Right, m->BoundsRect.Right);
        r.Bottom = std::max(r.Bottom, m->BoundsRect.Bottom);
    }
    return r;
}
