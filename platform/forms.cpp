#include "forms.h"
#include "gdiimpl.h"
#include "icons.h"
#include "screen.h"
#include "sysutils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>

TApplication* Application = nullptr;

// ---- cursors ----

namespace {
// Each cursor id as the windowing system shows it on a control, and the names the cursor themes
// give its picture (the classic X names first, then the newer ones).
struct TCursorShape {
    TCursor id;
    Qt::CursorShape shape;
    std::array<const char*, 4> names; // unused places are null
};

const TCursorShape cursorShapes[] = {
    {crDefault, Qt::ArrowCursor, {"left_ptr", "default", "arrow"}},
    {crNone, Qt::BlankCursor, {}},
    {crArrow, Qt::ArrowCursor, {"left_ptr", "default", "arrow"}},
    {crCross, Qt::CrossCursor, {"crosshair", "cross", "tcross"}},
    {crIBeam, Qt::IBeamCursor, {"xterm", "text", "ibeam"}},
    {crSizeNESW, Qt::SizeBDiagCursor, {"fd_double_arrow", "nesw-resize", "size_bdiag"}},
    {crSizeNS, Qt::SizeVerCursor, {"sb_v_double_arrow", "ns-resize", "v_double_arrow", "size_ver"}},
    {crSizeNWSE, Qt::SizeFDiagCursor, {"bd_double_arrow", "nwse-resize", "size_fdiag"}},
    {crSizeWE, Qt::SizeHorCursor, {"sb_h_double_arrow", "ew-resize", "h_double_arrow", "size_hor"}},
    {crUpArrow, Qt::UpArrowCursor, {"sb_up_arrow", "up-arrow", "center_ptr"}},
    {crHourGlass, Qt::WaitCursor, {"watch", "wait"}},
    {crDrag, Qt::DragCopyCursor, {"dnd-copy", "copy"}},
    {crNoDrop, Qt::ForbiddenCursor, {"dnd-no-drop", "no-drop", "crossed_circle", "not-allowed"}},
    {crHSplit, Qt::SplitHCursor, {"col-resize", "sb_h_double_arrow", "split_h"}},
    {crVSplit, Qt::SplitVCursor, {"row-resize", "sb_v_double_arrow", "split_v"}},
    {crMultiDrag, Qt::DragCopyCursor, {"dnd-copy", "copy"}},
    {crSQLWait, Qt::WaitCursor, {"watch", "wait"}},
    {crNo, Qt::ForbiddenCursor, {"crossed_circle", "not-allowed", "forbidden"}},
    {crAppStart, Qt::BusyCursor, {"left_ptr_watch", "progress"}},
    {crHelp, Qt::WhatsThisCursor, {"question_arrow", "help", "whats_this"}},
    {crHandPoint, Qt::PointingHandCursor, {"hand2", "pointer", "pointing_hand", "hand1"}},
    {crSizeAll, Qt::SizeAllCursor, {"fleur", "move", "all-scroll", "size_all"}},
};

const TCursorShape* cursorShape(TCursor c) {
    for (const TCursorShape& s : cursorShapes)
        if (s.id == c) return &s;
    return nullptr;
}
} // namespace

HCURSOR ScreenCursor(TCursor c) {
    const TCursorShape* s = cursorShape(c);
    if (!s) return nullptr;
    std::vector<std::string> names;
    for (const char* n : s->names)
        if (n) names.emplace_back(n);
    return names.empty() ? nullptr : LoadThemeCursor(names);
}

// ---- TApplication ----

class TApplicationImpl {
  public:
    std::unique_ptr<QApplication> app;
};

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), fimpl(std::make_unique<TApplicationImpl>()) {
    // The library scales its sizes itself.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    fimpl->app = std::make_unique<QApplication>(argc, argv);
    Application = this;
    if (!Screen) Screen = new TScreen();
}

TApplication::~TApplication() {
    if (Application == this) Application = nullptr;
    delete Screen;
    Screen = nullptr;
    fimpl->app.reset();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::ProcessMessagesFor(uint32_t ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Sleep(1);
    }
}

void TApplication::Run() {
    if (!fterminated) QApplication::exec();
}

void TApplication::Terminate() {
    fterminated = true;
    QCoreApplication::quit();
}

std::string TApplication::ExeName() const { return ParamStr0(); }

// ---- TTimer ----

uint64_t TimerPeriodUs(uint32_t interval) { return interval < 16 ? systemTickUs : uint64_t(interval) * 1000; }

uint64_t NextTimerTickUs(uint64_t nowUs, uint32_t interval) {
    if (interval >= 16) return nowUs + uint64_t(interval) * 1000;
    return (nowUs / systemTickUs + 1) * systemTickUs;
}

namespace {
uint64_t monotonicUs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

class TTimerImpl {
  public:
    QTimer* timer = new QTimer;
    bool firing = false;
    bool* onFreed = nullptr;
    // Short intervals fire once per clock tick: each firing asks for the next tick.
    void scheduleTick(uint32_t interval) {
        const uint64_t now = monotonicUs();
        const uint64_t waitUs = NextTimerTickUs(now, interval) - now;
        timer->start(static_cast<int>((waitUs + 999) / 1000));
    }
};

TTimer::TTimer(TComponent* aowner) : TComponent(aowner), fimpl(std::make_unique<TTimerImpl>()) {
    fimpl->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(fimpl->timer, &QTimer::timeout, [this] { fire(); });
    update();
}

TTimer::~TTimer() {
    fimpl->timer->stop();
    fimpl->timer->disconnect();
    // Freed from inside its own handler, the windowing system still holds the timer for the rest
    // of that event, so it goes on the next turn of the message loop.
    if (fimpl->onFreed) *fimpl->onFreed = true;
    if (fimpl->firing) fimpl->timer->deleteLater();
    else delete fimpl->timer;
}

void TTimer::setEnabled(bool v) {
    if (v == fenabled) return;
    fenabled = v;
    update();
}

void TTimer::setInterval(uint32_t v) {
    if (v == finterval) return;
    finterval = v;
    update();
}

void TTimer::update() {
    fimpl->timer->stop();
    if (!fenabled || finterval == 0) return;
    fimpl->timer->setSingleShot(finterval < 16);
    if (finterval < 16) fimpl->scheduleTick(finterval);
    else fimpl->timer->start(static_cast<int>(finterval));
}

void TTimer::fire() {
    if (fenabled && finterval > 0 && finterval < 16) fimpl->scheduleTick(finterval);
    if (!OnTimer) return;
    bool* firing = &fimpl->firing;
    *firing = true;
    TNotifyEvent handler = OnTimer; // the handler may free this timer
    bool freed = false;
    fimpl->onFreed = &freed;
    handler(this);
    if (!freed) {
        *firing = false;
        fimpl->onFreed = nullptr;
    }
}

// ---- widgets ----

class TWidgetImpl : public QWidget {
  public:
    TWidgetImpl(TWinControl* c, QWidget* parent) : QWidget(parent), control(c) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
    }
    TWinControl* control;

  protected:
    void paintEvent(QPaintEvent*) override { control->PaintWindow(); }
    void resizeEvent(QResizeEvent* e) override {
        if (!control->widgetImpl()) return;
        if (control->Width() != e->size().width() || control->Height() != e->size().height())
            control->SetBounds(control->Left(), control->Top(), e->size().width(), e->size().height());
    }
    static uintptr_t keys(const QMouseEvent* e) {
        uintptr_t k = 0;
        if (e->buttons() & Qt::LeftButton) k |= 1;
        if (e->buttons() & Qt::RightButton) k |= 2;
        if (e->modifiers() & Qt::ShiftModifier) k |= 4;
        if (e->modifiers() & Qt::ControlModifier) k |= 8;
        return k;
    }
    static intptr_t pos(const QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        return static_cast<intptr_t>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
    }
    void mousePressEvent(QMouseEvent* e) override {
        control->Perform(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, keys(e), pos(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        control->Perform(e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, keys(e), pos(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override { control->Perform(WM_MOUSEMOVE, keys(e), pos(e)); }
    void enterEvent(QEnterEvent*) override {
        if (control->OnMouseEnter) control->OnMouseEnter(control);
    }
    void leaveEvent(QEvent*) override { control->Perform(WM_MOUSELEAVE, 0, 0); }
    void wheelEvent(QWheelEvent* e) override {
        const QPoint g = e->globalPosition().toPoint();
        const auto delta = static_cast<int16_t>(e->angleDelta().y());
        control->Perform(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16,
                         static_cast<intptr_t>((g.x() & 0xFFFF) | ((g.y() & 0xFFFF) << 16)));
    }
};

// ---- TControl ----

TControl::TControl(TComponent* aowner) : TComponent(aowner) {}

TControl::~TControl() {
    if (fparent) fparent->RemoveControl(this);
}

void TControl::setParent(TWinControl* p) {
    if (p == fparent) return;
    if (fparent) fparent->RemoveControl(this);
    if (p) p->InsertControl(this);
}

void TControl::SetBounds(int l, int t, int w, int h) {
    const bool resized = w != fwidth || h != fheight;
    fleft = l;
    ftop = t;
    fwidth = std::max(0, w);
    fheight = std::max(0, h);
    if (resized) Resize();
}

void TControl::setVisible(bool v) { fvisible = v; }

void TControl::setColor(TColor c) {
    fcolor = c;
    Invalidate();
}

intptr_t TControl::Perform(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    TMessage m{msg, wparam, lparam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& msg) {
    const int x = static_cast<int16_t>(msg.LParam & 0xFFFF);
    const int y = static_cast<int16_t>((msg.LParam >> 16) & 0xFFFF);
    TShiftState shift = 0;
    if (msg.WParam & 4) shift |= 1;
    if (msg.WParam & 8) shift |= 4;
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
        if (OnMouseDown) OnMouseDown(this, mbLeft, shift | 8, x, y);
        break;
    case WM_RBUTTONDOWN:
        if (OnMouseDown) OnMouseDown(this, mbRight, shift | 16, x, y);
        break;
    case WM_LBUTTONUP: {
        TNotifyEvent click = OnClick; // the up handler may change the handlers
        if (OnMouseUp) OnMouseUp(this, mbLeft, shift, x, y);
        if (click) click(this);
        break;
    }
    case WM_RBUTTONUP:
        if (OnMouseUp) OnMouseUp(this, mbRight, shift, x, y);
        break;
    case WM_MOUSEMOVE:
        if (OnMouseMove) OnMouseMove(this, shift, x, y);
        break;
    case WM_MOUSELEAVE:
        if (OnMouseLeave) OnMouseLeave(this);
        break;
    case WM_MOUSEWHEEL:
        if (OnMouseWheel) {
            bool handled = false;
            OnMouseWheel(this, shift, static_cast<int16_t>(msg.WParam >> 16), Point(x, y), handled);
            msg.Result = handled ? 1 : 0;
        }
        break;
    default: break;
    }
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* aowner) : TControl(aowner) {}

TWinControl::~TWinControl() {
    // Child controls go first, while this control still exists as their parent.
    while (!fcontrols.empty()) {
        TControl* c = fcontrols.back();
        fcontrols.pop_back();
        c->fparent = nullptr;
        delete c;
    }
    DestroyHandle();
}

void TWinControl::InsertControl(TControl* c) {
    if (!c) return;
    fcontrols.push_back(c);
    c->fparent = this;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->fwidget && fwidget) {
        w->fwidget->setParent(fwidget.get());
        w->fwidget->setVisible(w->Visible());
    }
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(fcontrols.begin(), fcontrols.end(), c);
    if (it != fcontrols.end()) fcontrols.erase(it);
    if (c && c->fparent == this) c->fparent = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->fwidget) w->fwidget->setParent(nullptr);
}

void TWinControl::CreateHandle() {
    QWidget* parentWidget = nullptr;
    if (fparent) parentWidget = reinterpret_cast<QWidget*>(fparent->Handle());
    fwidget = std::make_unique<TWidgetImpl>(this, parentWidget);
    fwidget->setGeometry(fleft, ftop, fwidth, fheight);
    if (!fcaption.empty()) fwidget->setWindowTitle(QString::fromStdString(fcaption));
    if (fparent) fwidget->setVisible(fvisible);
}

void TWinControl::DestroyHandle() {
    if (!fwidget) return;
    std::unique_ptr<TWidgetImpl> w = std::move(fwidget);
    w.reset();
}

HWND TWinControl::Handle() {
    if (!fwidget) CreateHandle();
    return reinterpret_cast<HWND>(static_cast<QWidget*>(fwidget.get()));
}

bool TWinControl::HandleAllocated() const { return fwidget != nullptr; }

void TWinControl::SetBounds(int l, int t, int w, int h) {
    TControl::SetBounds(l, t, w, h);
    if (fwidget && fwidget->geometry() != QRect(fleft, ftop, fwidth, fheight))
        fwidget->setGeometry(fleft, ftop, fwidth, fheight);
}

void TWinControl::setVisible(bool v) {
    TControl::setVisible(v);
    if (fwidget) fwidget->setVisible(v);
}

void TWinControl::setCursor(TCursor c) {
    TControl::setCursor(c);
    const TCursorShape* s = cursorShape(c);
    if (fwidget) fwidget->setCursor(s ? s->shape : Qt::ArrowCursor);
}

void TWinControl::setCaption(const std::string& s) {
    TControl::setCaption(s);
    if (fwidget && !fparent) fwidget->setWindowTitle(QString::fromStdString(s));
}

void TWinControl::Invalidate() {
    if (fwidget) fwidget->update();
}

void TWinControl::Repaint() {
    if (fwidget) fwidget->repaint();
}

void TWinControl::SetFocus() {
    if (fwidget) fwidget->setFocus();
}

void TWinControl::PaintWindow() {}

TWinControl* FindControl(HWND wnd) {
    if (!wnd) return nullptr;
    auto* w = dynamic_cast<TWidgetImpl*>(reinterpret_cast<QWidget*>(wnd));
    return w ? w->control : nullptr;
}

bool PostMessage(HWND wnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    if (!FindControl(wnd)) return false;
    QPointer<QWidget> target(reinterpret_cast<QWidget*>(wnd));
    QMetaObject::invokeMethod(
        qApp,
        [target, msg, wparam, lparam] {
            if (!target) return;
            if (TWinControl* c = FindControl(reinterpret_cast<HWND>(target.data()))) c->Perform(msg, wparam, lparam);
        },
        Qt::QueuedConnection);
    return true;
}

bool InvalidateRect(HWND wnd, const TRect* r, bool) {
    if (!FindControl(wnd)) return false;
    auto* w = reinterpret_cast<QWidget*>(wnd);
    if (r)
        w->update(QRect(r->Left, r->Top, r->Width(), r->Height()));
    else
        w->update();
    return true;
}

// ---- TCustomControl ----

TCustomControl::TCustomControl(TComponent* aowner) : TWinControl(aowner) {}
TCustomControl::~TCustomControl() {
    fcanvas.setHandle(nullptr);
    if (fpictureDC) DeleteDC(fpictureDC);
}

void TCustomControl::preparePicture() {
    const int w = std::max(1, Width()), h = std::max(1, Height());
    if (!fpicture || fpicture->width() != w || fpicture->height() != h) {
        fcanvas.setHandle(nullptr);
        if (fpictureDC) DeleteDC(fpictureDC);
        fpicture = std::make_unique<QImage>(w, h, QImage::Format_RGB32);
        fpicture->fill(Qt::white);
        fpictureDC = CreateImageDC(fpicture.get());
    }
    fcanvas.setHandle(fpictureDC);
    fcanvas.ResetClip();
}

TColor TCustomControl::PaintedPixel(int x, int y) const {
    if (!fpictureDC) return clNone;
    const COLORREF c = GetPixel(fpictureDC, x, y);
    return c == CLR_INVALID ? clNone : static_cast<TColor>(c);
}

void TCustomControl::PaintTo() {
    preparePicture();
    Paint();
}

void TCustomControl::PaintWindow() {
    PaintTo();
    if (auto* w = widgetImpl()) {
        QPainter p(w);
        p.drawImage(0, 0, *fpicture);
    }
}
