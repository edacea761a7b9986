#pragma once
// The monitors of the desktop with their boxes, names, dots per inch and physical size, the
// current monitor's screen information, and the screen size that the environment object keeps.
#include "classes.h"
#include "graphics.h"
#include "screen.h"
#include "types.h"

#include <memory>
#include <string>
#include <vector>

// One monitor of the desktop.
class TmyMonitor : public TObject {
    KX_CLASS(TmyMonitor, r_Monitors)
  public:
    intptr_t handle = 0;
    TRect box;
    int dpi = 96;
    // Pixel size of the monitor's current display mode.
    int rawwidth = 0;
    int rawheight = 0;
    double scalefactor = 1;
    bool primary = false;
    std::string name;
};

// The physical size of the current monitor.
class TscreenInfo : public TObject {
    KX_CLASS(TscreenInfo, r_Monitors)
  public:
    // Millimetres, pixel size and pixels per millimetre from the monitor's own physical size; a
    // monitor that reports 0 mm is taken at 96 dots per inch.
    void update(TmyMonitor* monitor);
    [[nodiscard]] int px(double mms) const;

    int fdpi = 0;
    double fppmm = 0;
    double fmmw = 0;
    double fmmh = 0;
    double fmagnify = 0; // 1 once a monitor was selected
    int wid = 0;
    int hei = 0;
};

class TmyMonitors : public TObject {
    KX_CLASS(TmyMonitors, r_Monitors)
  public:
    // Reads the monitors and selects monitor 0.
    TmyMonitors();
    ~TmyMonitors() override;
    void refresh();
    void clear();
    int currentIndex() const { return findex; }
    void setIndex(int Value);
    TscreenInfo* screenInfo() const { return si.get(); }
    [[nodiscard]] int count() const { return getcnt(); }
    [[nodiscard]] int getcnt() const { return static_cast<int>(a.size()); }
    [[nodiscard]] int widthPx() const { return getwidth(); }
    // The caller keeps index in range.
    [[nodiscard]] TmyMonitor* getItem(int index) const { return a[static_cast<size_t>(index)].get(); }
    [[nodiscard]] int getwidth() const;
    // The monitor's box (monitor 0 for an index out of range, 0, 0, 1920, 960 without monitors),
    // at least 500 x 400.
    [[nodiscard]] TRect getBox(int index) const;
    [[nodiscard]] std::string getName(int index) const;
    // "1 name  (1920 x 1080)".
    [[nodiscard]] std::string getFullName(int index) const;
    // The monitor a saved full name denotes: the exact name, else the first whose full name holds
    // the saved one without its number, else the same with the "#n" that tells screens sharing a
    // name apart left out (names saved before those screens were told apart), else 0.
    [[nodiscard]] int findFromFullName(const std::string& name) const;

    std::vector<std::unique_ptr<TmyMonitor>> a;
    std::unique_ptr<TscreenInfo> si;
    int findex = 0;
    TNotifyEvent onChange;

  private:
    [[nodiscard]] const TmyMonitor* itemOr0(int index) const;
};

// The screen size the environment object keeps.
class TscreenInfo2 : public TObject {
    KX_CLASS(TscreenInfo2, r_Monitors)
  public:
    TscreenInfo2();
    // From the screen's device context; a screen that reports 0 mm is taken at 96 dots per inch.
    void refresh();
    void doRefresh(TObject* sender);
    [[nodiscard]] int px(double mm) const;
    int fontSize(const std::string& fontname, double mm) const;
    int fontSize(TCanvas* canvas, double mm) const;

    double magnify = 1.0;
    int pixwidth = 0;
    int pixheight = 0;
    double mmwidth = 0;
    double mmheight = 0;
    double ppmm = 0;
};

// Raw dots per inch of a monitor (its pixel width over its physical width); 96 when unknown.
[[nodiscard]] int getdPI(HMONITOR monitor);
// The description of the display behind the monitor; primary tells whether it is the primary
// one. Empty, and primary unchanged, when the monitor cannot be read.
std::string GetMonitorName(HMONITOR monitor, bool& primary);
// Appends the monitor to the TmyMonitors passed in data; always true.
bool MyMonitorEnumProc(HMONITOR monitor, HDC dc, TRect* rect, intptr_t data);
void getMonitorRect(int index, TRect& rect);
