#pragma once
// The class library's application object, timers and controls, on the windowing system.
#include "classes.h"
#include "graphics.h"
#include "winapi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- TApplication ----
class TApplicationImpl;
class QImage;

class TApplication : public TComponent {
    KX_CLASS(TApplication, Forms)
  public:
    // Makes the one application object of the process and the windowing system's application.
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    void ProcessMessages();
    // Processes messages for about ms milliseconds (tests use it to let timers fire).
    void ProcessMessagesFor(uint32_t ms);
    void Run();
    void Terminate();
    bool Terminated() const { return fterminated; }
    std::string ExeName() const;
    std::string Title;

  private:
    std::unique_ptr<TApplicationImpl> fimpl;
    bool fterminated = false;
};
extern TApplication* Application;

// ---- TTimer ----
class TTimerImpl;

// The class library's timer on its own platform never fires faster than the system clock's tick
// of 1/64 s, and its ticks fall on that clock: an interval under 16 ms fires every 15.625 ms, at
// the clock's next tick; longer intervals are kept. Code that turns or moves things per tick
// relies on that rate.
inline constexpr uint64_t systemTickUs = 15625;
// The period a timer of this interval fires at, in microseconds.
uint64_t TimerPeriodUs(uint32_t interval);
// When a timer of this interval started at nowUs (monotonic microseconds) fires first.
uint64_t NextTimerTickUs(uint64_t nowUs, uint32_t interval);

class TTimer : public TComponent {
    KX_CLASS(TTimer, ExtCtrls)
  public:
    explicit TTimer(TComponent* aowner);
    ~TTimer() override;
    bool Enabled() const { return fenabled; }
    void setEnabled(bool v);
    uint32_t Interval() const { return finterval; }
    void setInterval(uint32_t v);
    // The period it fires at, in microseconds (0 when it does not fire).
    uint64_t ScheduledPeriodUs() const { return fenabled && finterval > 0 ? TimerPeriodUs(finterval) : 0; }
    TNotifyEvent OnTimer;

  private:
    friend class TTimerImpl;
    std::unique_ptr<TTimerImpl> fimpl;
    bool fenabled = true;
    uint32_t finterval = 1000;
    void update();
    void fire();
};

// ---- controls ----
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
using TShiftState = uint8_t; // bits: 1 shift, 2 alt, 4 ctrl, 8 left, 16 right, 32 middle
using TMouseEvent = std::function<void(TObject*, TMouseButton, TShiftState, int, int)>;
using TMouseMoveEvent = std::function<void(TObject*, TShiftState, int, int)>;
using TMouseWheelEvent = std::function<void(TObject*, TShiftState, int, TPoint, bool&)>;

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
// The screen's cursor of a cursor id, as the cursor theme draws it (icons.h LoadThemeCursor):
// shared, never destroyed by the caller. Null for crNone, an unknown id, or when the theme has no
// such cursor (there may be no cursor theme at all, as on a machine without a desktop).
HCURSOR ScreenCursor(TCursor c);

class TWinControl;
class TWidgetImpl;

class TControl : public TComponent {
    KX_CLASS(TControl, Controls)
  public:
    explicit TControl(TComponent* aowner);
    ~TControl() override;

    TWinControl* Parent() const { return fparent; }
    virtual void setParent(TWinControl* p);
    int Left() const { return fleft; }
    int Top() const { return ftop; }
    int Width() const { return fwidth; }
    int Height() const { return fheight; }
    void setLeft(int v) { SetBounds(v, ftop, fwidth, fheight); }
    void setTop(int v) { SetBounds(fleft, v, fwidth, fheight); }
    void setWidth(int v) { SetBounds(fleft, ftop, v, fheight); }
    void setHeight(int v) { SetBounds(fleft, ftop, fwidth, v); }
    virtual void SetBounds(int l, int t, int w, int h);
    TRect BoundsRect() const { return Rect(fleft, ftop, fleft + fwidth, ftop + fheight); }
    TRect ClientRect() const { return Rect(0, 0, fwidth, fheight); }
    bool Visible() const { return fvisible; }
    virtual void setVisible(bool v);
    bool Enabled() const { return fenabled; }
    void setEnabled(bool v) { fenabled = v; }
    TColor Color() const { return fcolor; }
    void setColor(TColor c);
    TCursor Cursor() const { return fcursor; }
    virtual void setCursor(TCursor c) { fcursor = c; }
    std::string Caption() const { return fcaption; }
    virtual void setCaption(const std::string& s) { fcaption = s; }
    virtual void Invalidate() {}
    // The control's font (its text and, for the library's controls, their captions' font).
    TFont Font;
    bool ParentColor = false;

    // Sends a message to the control and returns its result.
    intptr_t Perform(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    virtual void WndProc(TMessage& msg);

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

  protected:
    friend class TWinControl;
    virtual void Resize() {
        if (OnResize) OnResize(this);
    }
    TWinControl* fparent = nullptr;
    int fleft = 0, ftop = 0, fwidth = 0, fheight = 0;
    bool fvisible = true;
    bool fenabled = true;
    TColor fcolor = clBtnFace;
    TCursor fcursor = crDefault;
    std::string fcaption;
};

class TWinControl : public TControl {
    KX_CLASS(TWinControl, Controls)
  public:
    explicit TWinControl(TComponent* aowner);
    ~TWinControl() override;
    int ControlCount() const { return static_cast<int>(fcontrols.size()); }
    TControl* Controls(int i) const { return fcontrols[i]; }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);

    HWND Handle();
    bool HandleAllocated() const;
    void HandleNeeded() { Handle(); }
    void SetBounds(int l, int t, int w, int h) override;
    void setVisible(bool v) override;
    void setCursor(TCursor c) override;
    void setCaption(const std::string& s) override;
    void Invalidate() override;
    void Repaint();
    void Show() { setVisible(true); }
    void Hide() { setVisible(false); }
    void SetFocus();

    // Called by the layer when the window must be painted.
    virtual void PaintWindow();

    TWidgetImpl* widgetImpl() const { return fwidget.get(); }

  protected:
    virtual void CreateHandle();
    void DestroyHandle();

  private:
    std::vector<TControl*> fcontrols;
    std::unique_ptr<TWidgetImpl> fwidget;
};

// The windowed control of a window handle; null when the handle is not a control's window.
TWinControl* FindControl(HWND wnd);
// Queues the message to the window's control, handled by the user-interface thread's message
// loop after the messages before it; dropped when the control is gone by then. False for a handle
// that is not a control's window.
bool PostMessage(HWND wnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Marks the rectangle of the window's client area (all of it when r is null) for repainting;
// erase is not used (the library's controls never erase their background).
bool InvalidateRect(HWND wnd, const TRect* r, bool erase);

// A windowed control that paints itself through its canvas; the canvas draws into a picture the
// size of the control, which the window then shows.
class TCustomControl : public TWinControl {
    KX_CLASS(TCustomControl, Controls)
  public:
    explicit TCustomControl(TComponent* aowner);
    ~TCustomControl() override;
    TCanvas* Canvas() { return &fcanvas; }
    void PaintWindow() override;
    // Paints into the control's picture without a window (used where no display is drawn, and by tests).
    void PaintTo();
    // The last painted picture's pixel, clNone outside.
    TColor PaintedPixel(int x, int y) const;

  protected:
    virtual void Paint() {}

  private:
    TCanvas fcanvas;
    std::unique_ptr<QImage> fpicture;
    HDC fpictureDC = nullptr; // the context drawing into fpicture
    void preparePicture();
};
