#pragma once
// The desktop: the class library's screen object (installed fonts, monitors, work area) and the
// operating system's monitor calls by their Windows names, on the windowing system's screens.
#include "classes.h"
#include "gdi.h"
#include "types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A monitor handle stays valid while the set of screens stays the same.
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

inline constexpr uint32_t MONITORINFOF_PRIMARY = 1;
struct MONITORINFOEX {
    uint32_t cbSize = 0;
    TRect rcMonitor;
    TRect rcWork; // without the panels and docks
    uint32_t dwFlags = 0;
    std::string szDevice; // the screen's name
};
using MONITORENUMPROC = bool (*)(HMONITOR monitor, HDC dc, TRect* box, intptr_t data);
// Calls proc for every monitor in the screens' order (the primary one need not be first) until it
// returns false; dc and clip are not used. False when there is no screen.
bool EnumDisplayMonitors(HDC dc, const TRect* clip, MONITORENUMPROC proc, intptr_t data);
bool GetMonitorInfo(HMONITOR monitor, MONITORINFOEX* info);
inline constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
inline constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;
// The monitor the top-level window of wnd is on, as the windowing system shows it (before it is
// shown: the one it was put on, else the one its middle lies on). For no window: null with
// MONITOR_DEFAULTTONULL, else the primary monitor.
HMONITOR MonitorFromWindow(HWND wnd, uint32_t flags);
// Puts the top-level window of wnd on the monitor, its position then in that monitor's desktop:
// where each screen is a desktop of its own (X screens, each with its own root window), every
// one begins at (0, 0) and a position alone cannot tell which one a window is on. False for no
// window or no such monitor. The layer's own call: the system's monitors share one desktop.
bool SetWindowMonitor(HWND wnd, HMONITOR monitor);
// The monitor's physical width and height in millimetres, as the screen reports them (0 when it
// does not tell); false for an invalid handle. The layer's own call: the system keeps no such
// query and the library reads the size from a device context.
bool GetMonitorPhysicalSize(HMONITOR monitor, double& mmWidth, double& mmHeight);

struct DISPLAY_DEVICE {
    std::string DeviceName;
    std::string DeviceString; // the description: maker and model when the screen tells them
    uint32_t StateFlags = 0;
};
inline constexpr uint32_t DISPLAY_DEVICE_PRIMARY_DEVICE = 4;
// Device index of the named screen (device empty: the index-th screen); false past the last one.
bool EnumDisplayDevices(const std::string& device, uint32_t index, DISPLAY_DEVICE* dd, uint32_t flags);

inline constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
struct DEVMODE {
    uint32_t dmPelsWidth = 0;
    uint32_t dmPelsHeight = 0;
    uint32_t dmDisplayFrequency = 0;
};
// The current mode of a screen by name (empty: the primary one, the default display device).
bool EnumDisplaySettings(const std::string& device, uint32_t mode, DEVMODE* dm);

// The monitor's dots per inch; kind MDT_RAW_DPI (2) is its pixel width over its physical width,
// 96 when the physical width is 0; the other kinds give 96. 0 (S_OK) on success, else an error
// code. The system offers it from "Shcore", bound by name.
inline constexpr int MDT_EFFECTIVE_DPI = 0;
inline constexpr int MDT_RAW_DPI = 2;
int32_t GetDpiForMonitor(HMONITOR monitor, int kind, uint32_t* dpiX, uint32_t* dpiY);
using TGetDpiForMonitorProc = int32_t (*)(HMONITOR, int, uint32_t*, uint32_t*);

inline constexpr uint32_t SPI_GETNONCLIENTMETRICS = 0x0029;
inline constexpr uint32_t SPI_GETWORKAREA = 0x0030;
struct NONCLIENTMETRICS {
    LOGFONT lfMenuFont; // the desktop's general font
};
// SPI_GETWORKAREA fills a TRect (the primary screen's work area), SPI_GETNONCLIENTMETRICS a
// NONCLIENTMETRICS; false for other actions.
bool SystemParametersInfo(uint32_t action, uint32_t param, void* pv, uint32_t winIni);

// ---- TMonitor, TScreen ----

class TMonitor : public TObject {
    KX_CLASS(TMonitor, Forms)
  public:
    HMONITOR Handle = nullptr;
    int MonitorNum = 0;
    TRect BoundsRect;
    TRect WorkareaRect;
    bool Primary = false;
    std::string Name;      // the screen's name
    double mmWidth = 0;    // physical size, 0 when unknown
    double mmHeight = 0;
    int Left() const { return BoundsRect.Left; }
    int Top() const { return BoundsRect.Top; }
    int Width() const { return BoundsRect.Width(); }
    int Height() const { return BoundsRect.Height(); }
};

using TCursor = int; // as forms.h
class TCustomForm;

class TScreen : public TComponent {
    KX_CLASS(TScreen, Forms)
  public:
    TScreen();
    ~TScreen() override;
    // The installed font families, sorted, each once: the windowing system's names without their
    // foundry tag, plus the Windows names of the fonts that the system maps to a metric twin
    // ("Arial", "Times New Roman", "Courier New", "Calibri") when that twin is installed, and the
    // symbol fonts "Webdings" and "Wingdings", drawn from installed fonts (gdi.h). Read once;
    // fonts added later (AddFontResource) are added by their users.
    TStrings* Fonts();
    // The monitors as the screens are now (re-read on every call of MonitorCount, each monitor
    // object updated in place: a TMonitor pointer stays valid while its place in the list exists).
    int MonitorCount();
    TMonitor* Monitors(int i);
    TMonitor* PrimaryMonitor();
    int Width();
    int Height();
    TRect WorkAreaRect();
    TRect DesktopRect();
    // The form that is the active window; null when the active window is none of the program's
    // forms (or no window of the program is active).
    TCustomForm* ActiveForm() const;
    // The cursor over all the program's windows (crDefault: each control's own).
    TCursor Cursor() const { return fcursor; }
    void setCursor(TCursor c);
    // The program's cursors by id beside the screen's own (crDefault, crHandPoint ...): a control
    // whose Cursor is such an id above 0 shows that cursor (crDefault and the negative ids keep the
    // screen's own). Null for an id with none; setting one the
    // program made (LoadCursorFromFile) hands it over: it is used until the program ends.
    HCURSOR Cursors(TCursor c) const;
    void setCursors(TCursor c, HCURSOR cursor);

  private:
    TCursor fcursor = 0;
    std::map<TCursor, HCURSOR> fcursors;
    std::unique_ptr<TStringList> ffonts;
    std::vector<std::unique_ptr<TMonitor>> fmonitors;
    void readMonitors();
};
// Made with the application object and freed with it.
extern TScreen* Screen;
