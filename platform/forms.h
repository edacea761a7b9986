#pragma once
// The class library's application object, timers and controls, on the windowing system.
#include "classes.h"
#include "graphics.h"
#include "winapi.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- TApplication ----
class TApplicationImpl;
class QImage;
class TControl;
class TWinControl;
class THintWindow;

// What the hint mechanism tells the application's OnShowHint handler, which may change it.
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint CursorPos;        // screen coordinates
    TRect CursorRect;        // the control's client area, in its client coordinates
    int HintMaxWidth = 0;
    int ReshowTimeout = 0;   // ms until another control's hint shows after this one; 0: HintPause
    int HideTimeout = 0;     // ms the hint stays; 0: HintHidePause
    std::string HintStr;
};
using TShowHintEvent = std::function<void(std::string& HintStr, bool& CanShow, THintInfo& HintInfo)>;
using TMessageEvent = std::function<void(tagMSG& Msg, bool& Handled)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using THintWindowClass = std::function<THintWindow*()>;

enum TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };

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

    // Every message the message loop takes from the queue (input of the library's windows and
    // posted messages) goes to OnMessage first; Handled stops it there.
    TMessageEvent OnMessage;
    // Every exception that escapes an event handler ends here (EAbort silently); without a handler
    // its text is shown in a message box.
    TExceptionEvent OnException;
    void HandleException(TObject* Sender, const std::exception& E);
    // Hints: the pop-up text of a control whose ShowHint is set, shown after HintPause ms at rest
    // and hidden after HintHidePause ms, in a window made by HintWindowClass (a plain THintWindow
    // when empty). Changing the class takes effect with the next hint.
    bool ShowHint() const { return fshowHint; }
    void setShowHint(bool v);
    THintWindowClass HintWindowClass;
    TShowHintEvent OnShowHint;
    int HintPause = 500;
    int HintHidePause = 2500;
    void CancelHint();
    // Shows at once the hint of the control at the screen point (when it shows hints), as if the
    // mouse had rested there.
    void ActivateHint(const TPoint& CursorPos);
    // The hint window on show now; null when none is shown.
    THintWindow* HintWindow() const;
    TPopupMode ModalPopupMode = pmNone;
    // The program's main window, when the program has made one; closing it ends the message loop.
    TWinControl* MainForm = nullptr;
    // The application's windows gain the input (one of them becomes the active window) or lose it
    // to another program.
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    // Whether one of the application's windows is active now.
    bool Active() const;

  private:
    friend class TApplicationImpl;
    friend class TMessageFilter;
    friend void SimulateAppActivation(bool active);
    std::unique_ptr<TApplicationImpl> fimpl;
    bool fterminated = false;
    bool fshowHint = true;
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

// n pixels of 24-bit BGR (blue first) to 32-bit ones, 0xFFRRGGBB: how a frame reaches the window.
void Bgr24ToRgb32(const uint8_t* src, uint32_t* dst, int n);
// The same for rows of width pixels, each stride bytes after the last: a block of the frame into the
// window's store. The pixels may be written past the processor's caches (the display server reads
// them, not the program); they are in memory when the call returns.
void Bgr24ToRgb32Rows(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                      int rows);

// A timer's schedule with a fixed phase, as the system's periodic timers keep it: ticks fall on
// the grid phase + k * period (the 1/64 s clock itself for short intervals, the start for longer
// ones). A tick that comes late, after a handler that overran, is delivered at once and stands for
// the ticks missed meanwhile: the next one is due on the grid again, and ticks never queue up.
class TtimerSchedule {
  public:
    // Started at nowUs with this interval: the first tick is the grid's next after nowUs.
    void start(uint64_t nowUs, uint32_t interval);
    // A tick delivered at nowUs: the next one is due at the grid's first point after nowUs.
    void fired(uint64_t nowUs);
    // When the next tick is due.
    [[nodiscard]] uint64_t dueUs() const { return fdue; }
    // The wait from nowUs until the next tick, 0 when it is due already.
    [[nodiscard]] uint64_t waitUs(uint64_t nowUs) const { return fdue > nowUs ? fdue - nowUs : 0; }
    [[nodiscard]] uint32_t interval() const { return finterval; }

  private:
    uint64_t fphase = 0, fperiod = systemTickUs, fdue = 0;
    uint32_t finterval = 0;
};

class TTimer : public TComponent {
    KX_CLASS(TTimer, ExtCtrls)
  public:
    explicit TTimer(TComponent* aowner);
    ~TTimer() override;
    bool Enabled() const { return fenabled; }
    // Stopped and started again inside its own handler with the same interval, the timer keeps
    // its phase: the tick after a handler that overran comes at once, not a whole period later.
    void setEnabled(bool v);
    uint32_t Interval() const { return finterval; }
    void setInterval(uint32_t v);
    // The period it fires at, in microseconds (0 when it does not fire).
    uint64_t ScheduledPeriodUs() const { return fenabled && finterval > 0 ? TimerPeriodUs(finterval) : 0; }
    // When it fires next, on its clock (0 when it does not fire).
    uint64_t NextTickUs() const;
    TNotifyEvent OnTimer;
    // Monotonic microseconds; the system's steady clock unless a test puts its own in.
    std::function<uint64_t()> clockUs;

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
class QWidget;

// The edges of its parent a control keeps its distance to (kept for the owner's layout).
using TAnchors = uint8_t;
inline constexpr TAnchors akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;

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
    // The inside of the control: its bounds without the frame that a framed form's window has.
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    int ClientWidth() const;
    int ClientHeight() const;
    void setClientWidth(int v);
    void setClientHeight(int v);
    // The frame's thickness on each side (all 0 for a control without one).
    virtual TRect FrameMargins() const { return TRect{}; }
    bool Visible() const { return fvisible; }
    virtual void setVisible(bool v);
    bool Enabled() const { return fenabled; }
    // A windowed control's window takes no input while it (or a parent) is disabled.
    virtual void setEnabled(bool v) { fenabled = v; }
    TColor Color() const { return fcolor; }
    virtual void setColor(TColor c);
    // Font was changed: the control takes it (the standard controls apply it to their window).
    virtual void FontChanged() { Invalidate(); }
    TAnchors Anchors = akLeft | akTop;
    TCursor Cursor() const { return fcursor; }
    virtual void setCursor(TCursor c) { fcursor = c; }
    std::string Caption() const { return fcaption; }
    virtual void setCaption(const std::string& s) { fcaption = s; }
    virtual void Invalidate() {}
    // The control's font (its text and, for the library's controls, their captions' font).
    TFont Font;
    bool ParentColor = false;
    // The control's pop-up hint text and whether it is shown.
    std::string Hint;
    bool ShowHint = false;
    // A point of the control's client area in screen coordinates, and back.
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;

    // Sends a message to the control and returns its result.
    intptr_t Perform(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    virtual void WndProc(TMessage& msg);

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnClick;
    // A second left press soon after the first (WM_LBUTTONDBLCLK), after its OnMouseDown.
    TNotifyEvent OnDblClick;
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

// Window styles a control asks for when its window is made (CreateParams).
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
// A window that never becomes the active window nor takes the focus (menus).
inline constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

struct TCreateParams {
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
};

using TKeyEvent = std::function<void(TObject*, uint16_t& Key, TShiftState)>;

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
    // Taken out of its parent (null), a control loses its window.
    void setParent(TWinControl* p) override;
    void setVisible(bool v) override;
    void setCursor(TCursor c) override;
    void setCaption(const std::string& s) override;
    void Invalidate() override;
    void Repaint();
    void Show() { setVisible(true); }
    void Hide() { setVisible(false); }
    // Puts the window above its sibling windows.
    void BringToFront();
    void SetFocus();
    void setEnabled(bool v) override;

    // Called by the layer when the window must be painted.
    virtual void PaintWindow();
    // Key messages go to OnKeyDown and OnKeyUp (after the form's preview); a WM_KEYDOWN whose key
    // a handler set to 0 is taken, and the window's own handling (an editor's) does not see it.
    // WM_SETFOCUS and WM_KILLFOCUS fire OnEnter and OnExit.
    void WndProc(TMessage& msg) override;
    bool Focused() const;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    // The window gained or lost the keyboard focus.
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    QWidget* widgetImpl() const { return fwidget.get(); }
    // Stays above the other programs' windows (SetWindowPos with HWND_TOPMOST).
    bool topmost = false;
    // Tab and Shift+Tab move the keyboard focus to the window (in the order the windows were made),
    // as they do to an editor; set before the window is made.
    bool TabStop = false;

  protected:
    virtual void CreateHandle();
    // The widget of the window: a plain one that the control paints, unless a control brings the
    // system's own (an editor).
    virtual QWidget* CreateWindowWidget(QWidget* parent);
    // The window was made (its widget exists and is registered), or is about to go.
    virtual void WindowCreated() {}
    virtual void WindowDestroying() {}
    // The styles of the window to be made: a child window by default; a top-level control makes a
    // plain window, or a frameless one for WS_POPUP without WS_CAPTION.
    virtual void CreateParams(TCreateParams& Params);
    // Destroys the window, its child windows first; the control stays (and makes a window again
    // when one is needed).
    void DestroyHandle();
    // Where the window's widget goes: the bounds, or for a top-level window with a frame the
    // inside of its frame.
    void placeWidget();

  private:
    std::vector<TControl*> fcontrols;
    std::unique_ptr<QWidget> fwidget;
    HWND fhandle = nullptr;
    TControl* fmouseCapture = nullptr; // the child without a window that a button went down on
};

// Marks the rectangle of the window's client area (all of it when r is null) for repainting;
// erase is not used (the library's controls never erase their background).
bool InvalidateRect(HWND wnd, const TRect* r, bool erase);
// Paints what is marked for repainting in the window (and the other windows of its top-level
// window) now, in one paint of only those parts; false for no window.
bool UpdateWindow(HWND wnd);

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
    // Paints the visible controls without a window of their own over the picture.
    void PaintControls();
    // A control whose whole face is one picture in a memory context (a bitmap's) hands that context
    // here: the window shows it at origin with a single copy, without painting the control's own
    // picture, and fills the rest of the client area with the colour value rest. Null (the
    // default): the window shows what Paint draws.
    virtual HDC DirectPicture(TPoint& /*origin*/, TColor& /*rest*/) { return nullptr; }

  private:
    TCanvas fcanvas;
    std::unique_ptr<QImage> fpicture;
    HDC fpictureDC = nullptr; // the context drawing into fpicture
    void preparePicture();
};

// ---- TGraphicControl and TLabel ----
// A control without a window of its own: its parent paints it after itself, and routes the mouse
// messages over it to it (in its own client coordinates).
class TGraphicControl : public TControl {
    KX_CLASS(TGraphicControl, Controls)
  public:
    explicit TGraphicControl(TComponent* aowner);
    // The parent's canvas while the control paints; null otherwise.
    TCanvas* Canvas() const { return fcanvas; }
    void PaintOn(TCanvas* canvas);
    void Invalidate() override;

  protected:
    virtual void Paint() {}

  private:
    TCanvas* fcanvas = nullptr;
};

// ---- THintWindow ----
// The pop-up window of hints: a top-level window that does not take the focus, with a frame line
// when its style has WS_BORDER.
class THintWindow : public TCustomControl {
    KX_CLASS(THintWindow, Controls)
  public:
    explicit THintWindow(TComponent* aowner);
    ~THintWindow() override;
    // Shows the window over Rect (screen coordinates) with the text.
    virtual void ActivateHint(const TRect& Rect, const std::string& AHint);
    // The box the hint needs, at (0, 0).
    virtual TRect CalcHintRect(int MaxWidth, const std::string& AHint);
    void ReleaseHandle();
    TCanvas* canvas() { return Canvas(); }

  protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void PaintWindow() override;
};

// ---- TCustomForm and TForm ----
enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// The buttons of a framed form's title bar.
using TBorderIcons = uint8_t;
inline constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition : uint8_t { poDesigned, poDefault, poScreenCenter, poMainFormCenter };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// A top-level window. Unless its border style is bsNone it has a frame: its bounds are the outside
// of the frame (the title bar SM_CYCAPTION and the edges SM_CXFRAME/SM_CYFRAME of GetSystemMetrics),
// ClientWidth and ClientHeight the inside; with bsSingle or bsDialog the user cannot resize it, and
// the title bar shows the BorderIcons. ShowModal shows it above the application's other windows and runs the
// message loop until ModalResult is set (or the form is hidden); in non-interactive mode it shows
// nothing and returns mrNone at once. Shown, a form is made the active window. With KeyPreview
// its OnKeyDown and OnKeyUp see the keys of every control inside it first (a key set to 0 there
// goes no further); its OnMouseWheel gets the wheel turns its controls leave unhandled.
// Close asks OnClose (caHide unless it says otherwise; caNone keeps the form) and hides it; the
// application's main form closed ends the message loop. WM_CLOSE and the window system's close
// (the title bar's button, a window manager's command) call Close.
class TCustomForm : public TCustomControl {
    KX_CLASS(TCustomForm, Forms)
  public:
    explicit TCustomForm(TComponent* aowner);
    ~TCustomForm() override;
    TFormBorderStyle BorderStyle = bsSizeable;
    TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormStyle FormStyle = fsNormal;
    TPosition Position = poDesigned;
    bool KeyPreview = false;
    int ModalResult = mrNone;
    // The window drawn AlphaBlendValue/255 opaque over what lies below it, where the window system
    // composes windows (not on a plain X server such as Xvfb, where it stays opaque).
    bool AlphaBlend() const { return falphaBlend; }
    void setAlphaBlend(bool v);
    int AlphaBlendValue() const { return falphaValue; }
    void setAlphaBlendValue(int v);
    virtual int ShowModal();
    void Close();
    void setVisible(bool v) override;
    void WndProc(TMessage& msg) override;
    TRect FrameMargins() const override;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    // The form is shown (made visible, also by ShowModal).
    TNotifyEvent OnShow;

  protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void WindowCreated() override;

  private:
    bool falphaBlend = false;
    int falphaValue = 255;
    void applyOpacity();
};

class TForm : public TCustomForm {
    KX_CLASS(TForm, Forms)
  public:
    using TCustomForm::TCustomForm;
};

// ---- windows and messages ----
inline constexpr uint32_t WM_FONTCHANGE = 0x001D;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_NCACTIVATE = 0x0086;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
// WM_SYSCOMMAND's commands (the low four bits of wParam are the system's own).
inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_MAXIMIZE = 0xF030;
inline constexpr uintptr_t SC_RESTORE = 0xF120;
// The screen saver is about to start (nothing here sends it).
inline constexpr uintptr_t SC_SCREENSAVE = 0xF140;
// WM_SIZE's wParam.
inline constexpr uintptr_t SIZE_RESTORED = 0;
inline constexpr uintptr_t SIZE_MINIMIZED = 1;
inline constexpr uintptr_t SIZE_MAXIMIZED = 2;
// What the windowing layer tells top-level windows of its own accord (WM_DISPLAYCHANGE all of them;
// the others the window concerned):
// - WM_NCACTIVATE (wParam 1 or 0) when the window becomes the active window or stops being it;
// - WM_DISPLAYCHANGE when a screen is added or removed or changes its geometry;
// - WM_SIZE (SIZE_MINIMIZED, SIZE_MAXIMIZED or SIZE_RESTORED, lParam the client width and height)
//   when the window system minimises, maximises, restores or resizes the window; its default
//   handling takes the new size. Sizes set by the program itself (SetBounds) send no WM_SIZE.
// WM_SYSCOMMAND with SC_MINIMIZE, SC_MAXIMIZE or SC_RESTORE asks the window system for that state.
// A top-level window minimised by the window system (or a child of one).
bool IsIconic(HWND wnd);
bool IsZoomed(HWND wnd);
// True where the window system keeps the placement of windows to itself (Wayland): a frameless
// window then moves and resizes by asking the window system to follow the pointer.
bool WindowSystemPlacesWindows();
// The window system moves, or resizes by the given edges, the top-level window of wnd while the
// pressed button stays down; false where it cannot.
inline constexpr int EDGE_LEFT = 1, EDGE_TOP = 2, EDGE_RIGHT = 4, EDGE_BOTTOM = 8;
bool StartSystemMove(HWND wnd);
bool StartSystemResize(HWND wnd, int edges);
// HWND_BROADCAST as the target of SendMessageTimeout: every top-level window of the program.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);
inline constexpr uint32_t SMTO_NORMAL = 0;
inline constexpr uint32_t SMTO_ABORTIFHUNG = 2;
// SendMessage with a time limit; the program's windows answer at once, so the limit is not used.
// To HWND_BROADCAST: each top-level window gets it in turn; result stays 0. False for no window.
bool SendMessageTimeout(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam, uint32_t flags,
                        uint32_t timeoutMs, uintptr_t* result);
// Window handles are ids given out once: the handle of a window that is gone never names another,
// so a stored handle finds its control or nothing.
TWinControl* FindControl(HWND wnd);
bool IsWindow(HWND wnd);
// The class name of the window's control; empty for no window.
std::string GetClassName(HWND wnd);
// The innermost visible window of the library at a screen point; null over no window of ours.
HWND WindowFromPoint(TPoint screenPoint);
// The library's control at a screen point (the one that owns WindowFromPoint).
TWinControl* FindVCLWindow(TPoint screenPoint);
bool ClientToScreen(HWND wnd, TPoint& point);
bool ScreenToClient(HWND wnd, TPoint& point);
// The cursor's position in screen coordinates, as last seen by the message loop.
TPoint GetCursorPos();
// Moves the pointer to the screen point (GetCursorPos reads it back); false, and nothing moves,
// where the window system keeps the pointer to itself (Wayland).
bool SetCursorPos(int x, int y);
// Queues the message for the window: the message loop takes it in turn, passes it to
// Application.OnMessage and, unless handled there, to the control. False for no window.
bool PostMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Hands the message to the control at once (not through OnMessage); a window of another program
// that FindWindow found gets it through its program and answers (wndclass.h). 0 for no window.
intptr_t SendMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// The key's state from the input the message loop has seen: 0x8000 while it is held, bit 0 when it
// went down since the previous query of this key (which clears that bit). Mouse buttons are
// VK_LBUTTON, VK_RBUTTON and VK_MBUTTON.
int16_t GetAsyncKeyState(int vk);
// Whether the key is held now; the went-down bit of GetAsyncKeyState stays as it is.
bool GetAsyncKeyStateNow(int vk);
// The control that has the keyboard focus (the class library's active control); null for none.
TWinControl* ActiveControl();

// ---- mouse capture ----
// While a window has the capture, every mouse message of the program's windows goes to it, in its
// client coordinates (on a display also the moves over other programs). SetCapture returns the
// window that had it; the one that loses it gets WM_CAPTURECHANGED. A window that goes loses it.
HWND SetCapture(HWND wnd);
bool ReleaseCapture();
HWND GetCapture();

// ---- placement ----
// Maps count points from the client coordinates of one window to another's; null stands for the
// screen. The result packs the horizontal shift (low word) and the vertical one (high word).
int MapWindowPoints(HWND from, HWND to, TPoint* points, uint32_t count);
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
// Moves and sizes the window (its bounds, a framed form's outside) and sets its place among the
// windows: HWND_TOPMOST keeps a top-level window above other programs' windows, HWND_NOTOPMOST
// ends that, HWND_TOP raises it. False for no window.
bool SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, uint32_t flags);
// A window's input switched on or off (its control's Enabled); the result is whether it was
// disabled before.
bool EnableWindow(HWND wnd, bool enable);
bool IsWindowEnabled(HWND wnd);

// ---- the message queue ----
inline constexpr uint32_t PM_NOREMOVE = 0x0000;
inline constexpr uint32_t PM_REMOVE = 0x0001;
// The first message waiting in the program's queue for the window (null: any window) whose number
// lies in first..last (both 0: any): messages posted (PostMessage) and input held back for later
// (the mouse press that closed a menu). With PM_REMOVE it leaves the queue and is never delivered;
// a held-back button press taken so takes the release that follows it along. False, and nothing
// waits, when there is none: the call never waits.
bool PeekMessage(tagMSG& msg, HWND wnd, uint32_t first, uint32_t last, uint32_t remove);
// Holds back a mouse message of input for the window: it is delivered as input on the next turn of
// the message loop, unless PeekMessage takes it first.
void PostInputMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// The window shown modally now (the innermost); null when none is.
HWND ActiveModalWindow();

// Synthetic input, delivered as the windowing system delivers real input (through the message loop,
// so Application.OnMessage sees it first). Positions are in the window's client coordinates;
// keys are virtual keys.
void SimulateMouse(HWND wnd, uint32_t msg, int x, int y, uintptr_t keys = 0);
void SimulateKey(HWND wnd, int vk, bool down);
// A key that types ch, pressed and released (as a keyboard layout or an input method delivers
// characters that have no key of their own).
void SimulateChar(HWND wnd, char32_t ch);
// The application becomes active, or another program takes the input, as the window system tells
// it: Application.OnActivate or OnDeactivate, and WM_ACTIVATEAPP to every top-level window.
void SimulateAppActivation(bool active);
void SimulateWheel(HWND wnd, int delta, int x, int y);
