#include "forms.h"
#include "endrequest.h"
#include "formsimpl.h"
#include "gdiimpl.h"
#include "icons.h"
#include "menus.h"
#include "screen.h"
#include "sysutils.h"
#include "unicode.h"
#include "wndclass.h"
#include "x11.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <mutex>
#include <unordered_map>

TApplication* Application = nullptr;

using namespace forms_internal;

// ---- exceptions of event handlers ----

void forms_internal::guarded(TObject* sender, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(sender, e);
    } catch (...) {
        if (Application) Application->HandleException(sender, Exception("unknown exception"));
    }
}

// ---- the table of windows ----

namespace {
// Every window of the library has an id that is never given out again: a handle kept after its
// window is gone finds nothing instead of another window.
struct TWindowEntry {
    TWinControl* control;
    QWidget* widget;
    // What other threads may ask of the window: its client size and its own X window (0: none).
    int width = 0;
    int height = 0;
    uint32_t nativeId = 0;
};

std::unordered_map<uintptr_t, TWindowEntry>& windowTable() {
    static std::unordered_map<uintptr_t, TWindowEntry> table;
    return table;
}
std::unordered_map<const QWidget*, uintptr_t>& widgetIds() {
    static std::unordered_map<const QWidget*, uintptr_t> ids;
    return ids;
}
// Windows are made and destroyed on the user-interface thread, but any thread may post a message.
std::mutex& windowTableLock() {
    static std::mutex lock;
    return lock;
}
uintptr_t nextWindowId = 0x100;

HWND registerWindow(TWinControl* c, QWidget* w) {
    std::lock_guard<std::mutex> guard(windowTableLock());
    const uintptr_t id = nextWindowId;
    nextWindowId += 4;
    windowTable()[id] = {c, w, c->Width(), c->Height(), 0};
    widgetIds()[w] = id;
    return reinterpret_cast<HWND>(id);
}

HWND captureWindow = nullptr; // the window that has the mouse capture

// Drops what waits in the queue for a window that goes (the windowing system drops its events).
void forgetQueuedMessages(HWND wnd);

void unregisterWindow(HWND wnd) {
    if (wnd && wnd == captureWindow) captureWindow = nullptr;
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
    if (it == windowTable().end()) return;
    widgetIds().erase(it->second.widget);
    windowTable().erase(it);
    // Under the table's lock, as a message is queued: none can come for the window after this.
    forgetQueuedMessages(wnd);
}

// The entry of a window; both null when there is no such window.
TWindowEntry entryOf(HWND wnd) {
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
    return it == windowTable().end() ? TWindowEntry{nullptr, nullptr} : it->second;
}

QWidget* widgetOf(HWND wnd) { return entryOf(wnd).widget; }

void setWindowSize(HWND wnd, int width, int height) {
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
    if (it == windowTable().end()) return;
    it->second.width = width;
    it->second.height = height;
}

// After the window was shown, moved or raised: a window with an X window of its own is drawn into
// from other threads, so the windowing system must tell the server now, not when the
// user-interface thread next waits for input.
void windowChanged(const QWidget* w) {
    if (w && w->internalWinId() != 0) X11FlushWindowSystem();
}

} // namespace

HWND forms_internal::windowOfWidget(const QWidget* w) {
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = widgetIds().find(w);
    return it == widgetIds().end() ? nullptr : reinterpret_cast<HWND>(it->second);
}

namespace {

// The library window that holds the widget: itself or its nearest registered parent.
HWND enclosingWindow(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (HWND h = windowOfWidget(w)) return h;
    return nullptr;
}
} // namespace

QWidget* windowWidget(HWND wnd) { return widgetOf(wnd); }

bool WindowClientSize(HWND wnd, int& width, int& height) {
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
    if (it == windowTable().end()) return false;
    width = it->second.width;
    height = it->second.height;
    return true;
}

uint32_t WindowNativeId(HWND wnd) {
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
    return it == windowTable().end() ? 0 : it->second.nativeId;
}

void MakeNativeWindow(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    if (!w || !X11Windows()) return;
    if (!w->isWindow()) {
        // Only this window gets an X window: its parents keep being drawn as the windowing system
        // draws them.
        w->setAttribute(Qt::WA_DontCreateNativeAncestors);
        w->setAttribute(Qt::WA_NativeWindow);
    }
    const auto id = static_cast<uint32_t>(w->winId());
    {
        std::lock_guard<std::mutex> guard(windowTableLock());
        auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
        if (it != windowTable().end()) it->second.nativeId = id;
    }
    X11FlushWindowSystem();
}

namespace {
// The program's top-level windows, in the order they were made.
std::vector<HWND> topLevelWindows() {
    std::vector<uintptr_t> ids;
    {
        std::lock_guard<std::mutex> guard(windowTableLock());
        for (const auto& [id, e] : windowTable())
            if (e.widget && e.widget->isWindow()) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    std::vector<HWND> out;
    for (uintptr_t id : ids) out.push_back(reinterpret_cast<HWND>(id));
    return out;
}

// Tells every top-level window; one freed by an earlier one's handling is skipped.
void tellTopLevelWindows(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    for (HWND wnd : topLevelWindows())
        if (TWinControl* c = FindControl(wnd)) c->Perform(msg, wParam, lParam);
}
} // namespace

bool IsIconic(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    return w && w->window()->isMinimized();
}

bool IsZoomed(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    return w && w->window()->isMaximized();
}

bool WindowSystemPlacesWindows() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool StartSystemMove(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    QWindow* win = w ? w->window()->windowHandle() : nullptr;
    return win && win->startSystemMove();
}

bool StartSystemResize(HWND wnd, int edges) {
    QWidget* w = widgetOf(wnd);
    QWindow* win = w ? w->window()->windowHandle() : nullptr;
    if (!win || edges == 0) return false;
    Qt::Edges e;
    if (edges & EDGE_LEFT) e |= Qt::LeftEdge;
    if (edges & EDGE_TOP) e |= Qt::TopEdge;
    if (edges & EDGE_RIGHT) e |= Qt::RightEdge;
    if (edges & EDGE_BOTTOM) e |= Qt::BottomEdge;
    return win->startSystemResize(e);
}

bool SendMessageTimeout(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam, uint32_t, uint32_t,
                        uintptr_t* result) {
    if (result) *result = 0;
    if (wnd == HWND_BROADCAST) {
        tellTopLevelWindows(msg, wParam, lParam);
        return true;
    }
    if (!FindControl(wnd)) return false;
    const intptr_t r = SendMessage(wnd, msg, wParam, lParam);
    if (result) *result = static_cast<uintptr_t>(r);
    return true;
}

TWinControl* FindControl(HWND wnd) { return entryOf(wnd).control; }

bool IsWindow(HWND wnd) { return entryOf(wnd).control != nullptr; }

std::string GetClassName(HWND wnd) {
    TWinControl* c = entryOf(wnd).control;
    return c ? c->ClassName() : std::string();
}

HWND WindowFromPoint(TPoint screenPoint) {
    if (!qApp) return nullptr;
    const QPoint g(screenPoint.X, screenPoint.Y);
    if (HWND h = enclosingWindow(QApplication::widgetAt(g))) return h;
    // Without a window manager to ask (offscreen), the visible top-level windows are searched.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->geometry().contains(g)) continue;
        QWidget* child = top->childAt(top->mapFromGlobal(g));
        if (HWND h = enclosingWindow(child ? child : top)) return h;
    }
    return nullptr;
}

TWinControl* FindVCLWindow(TPoint screenPoint) { return FindControl(WindowFromPoint(screenPoint)); }

bool ClientToScreen(HWND wnd, TPoint& point) {
    QWidget* w = widgetOf(wnd);
    if (!w) return false;
    const QPoint g = w->mapToGlobal(QPoint(point.X, point.Y));
    point = Point(g.x(), g.y());
    return true;
}

bool ScreenToClient(HWND wnd, TPoint& point) {
    QWidget* w = widgetOf(wnd);
    if (!w) return false;
    const QPoint c = w->mapFromGlobal(QPoint(point.X, point.Y));
    point = Point(c.x(), c.y());
    return true;
}

intptr_t SendMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    TWinControl* c = FindControl(wnd);
    return c ? c->Perform(msg, wParam, lParam) : SendRemoteMessage(wnd, msg, wParam, lParam);
}

TCustomForm* TScreen::ActiveForm() const {
    if (!qApp) return nullptr;
    return dynamic_cast<TCustomForm*>(FindControl(windowOfWidget(QApplication::activeWindow())));
}

TWinControl* ActiveControl() {
    if (!qApp) return nullptr;
    return FindControl(enclosingWindow(QApplication::focusWidget()));
}

HWND ActiveModalWindow() {
    if (!qApp) return nullptr;
    return enclosingWindow(QApplication::activeModalWidget());
}

namespace {
uint64_t monotonicUs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

// ---- input state ----

namespace forms_internal {
struct TKeyState {
    bool down = false;
    bool pressed = false; // went down since the last query
};
std::array<TKeyState, 256>& keyStates() {
    static std::array<TKeyState, 256> states;
    return states;
}
TPoint lastCursorPos;
bool cursorSeen = false; // some mouse or wheel input has reached the program

void setKey(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    TKeyState& k = keyStates()[static_cast<size_t>(vk)];
    if (down) k.pressed = true;
    k.down = down;
}

// Virtual keys and the windowing system's keys, both ways.
struct TKeyPair {
    int vk;
    int qt;
};
const TKeyPair keyPairs[] = {
    {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab},        {VK_RETURN, Qt::Key_Return},
    {VK_RETURN, Qt::Key_Enter},   {VK_SHIFT, Qt::Key_Shift},    {VK_CONTROL, Qt::Key_Control},
    {VK_MENU, Qt::Key_Alt},       {VK_PAUSE, Qt::Key_Pause},    {VK_ESCAPE, Qt::Key_Escape},
    {VK_SPACE, Qt::Key_Space},    {VK_PRIOR, Qt::Key_PageUp},   {VK_NEXT, Qt::Key_PageDown},
    {VK_END, Qt::Key_End},        {VK_HOME, Qt::Key_Home},      {VK_LEFT, Qt::Key_Left},
    {VK_UP, Qt::Key_Up},          {VK_RIGHT, Qt::Key_Right},    {VK_DOWN, Qt::Key_Down},
    {VK_INSERT, Qt::Key_Insert},  {VK_DELETE, Qt::Key_Delete},  {VK_OEM_PLUS, Qt::Key_Plus},
    {VK_OEM_PLUS, Qt::Key_Equal}, {VK_OEM_COMMA, Qt::Key_Comma}, {VK_OEM_MINUS, Qt::Key_Minus},
    {VK_OEM_PERIOD, Qt::Key_Period},
};

// The keypad's keys have virtual keys of their own.
int keypadKey(int qt) {
    if (qt >= Qt::Key_0 && qt <= Qt::Key_9) return VK_NUMPAD0 + (qt - Qt::Key_0);
    switch (qt) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
    }
}

int virtualKeyOf(int qt, bool keypad) {
    if (keypad)
        if (int k = keypadKey(qt)) return k;
    if ((qt >= Qt::Key_A && qt <= Qt::Key_Z) || (qt >= Qt::Key_0 && qt <= Qt::Key_9)) return qt;
    if (qt >= Qt::Key_F1 && qt <= Qt::Key_F24) return VK_F1 + (qt - Qt::Key_F1);
    for (const TKeyPair& p : keyPairs)
        if (p.qt == qt) return p.vk;
    return 0;
}

// The windowing system's key of a virtual key, and whether it is a keypad key.
int qtKeyOf(int vk, bool& keypad) {
    keypad = false;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        keypad = true;
        return Qt::Key_0 + (vk - VK_NUMPAD0);
    }
    keypad = true;
    switch (vk) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    default: keypad = false;
    }
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + (vk - VK_F1);
    for (const TKeyPair& p : keyPairs)
        if (p.vk == vk) return p.qt;
    return Qt::Key_unknown;
}

uintptr_t mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    uintptr_t k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// The window message of a mouse event: a move, or a button's press, double click or release (the
// middle button's double click is a press).
uint32_t mouseMessage(QEvent::Type type, Qt::MouseButton b) {
    const bool left = b == Qt::LeftButton, right = b == Qt::RightButton;
    switch (type) {
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
    default: return WM_MOUSEMOVE;
    }
}

std::string withoutAccelerators(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

intptr_t packPoint(int x, int y) {
    return static_cast<intptr_t>(static_cast<uint32_t>(x & 0xFFFF) | (static_cast<uint32_t>(y & 0xFFFF) << 16));
}

std::u32string typedCharacters(const QKeyEvent* e) {
    std::u32string out;
    const QString text = e->text();
    for (char32_t c : text.toStdU32String())
        if (c != 0x7F) out += c; // Delete types nothing
    if (!out.empty()) return out;
    const int key = e->key();
    if (e->modifiers() & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) out += static_cast<char32_t>(key - Qt::Key_A + 1);
        return out;
    }
    switch (key) {
    case Qt::Key_Backspace: out += U'\b'; break;
    case Qt::Key_Tab: out += U'\t'; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: out += U'\r'; break;
    case Qt::Key_Escape: out += U'\x1b'; break;
    default: break;
    }
    return out;
}

int TTypeAhead::find(char32_t ch, int current, int count, const std::function<std::string(int)>& textOf) {
    // The pause after which typing starts a new prefix.
    constexpr uint32_t typingPause = 1000;
    const uint32_t now = GetTickCount();
    if (now - flast > typingPause) ftyped.clear();
    flast = now;
    ftyped += unicodeLower(ch);
    if (count <= 0) return -1;
    const bool oneCharacter = ftyped.find_first_not_of(ftyped[0]) == std::u32string::npos;
    const std::u32string prefix = oneCharacter ? ftyped.substr(0, 1) : ftyped;
    const int start = std::clamp(oneCharacter ? current + 1 : current, 0, count);
    for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        const std::u32string text = utf8ToU32(utf8Lower(textOf(i)));
        if (text.compare(0, prefix.size(), prefix) == 0) return i;
    }
    return -1;
}
} // namespace forms_internal

bool GetAsyncKeyStateNow(int vk) { return vk > 0 && vk <= 255 && keyStates()[static_cast<size_t>(vk)].down; }

int16_t GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    TKeyState& k = keyStates()[static_cast<size_t>(vk)];
    const int16_t result = static_cast<int16_t>((k.down ? 0x8000 : 0) | (k.pressed ? 1 : 0));
    k.pressed = false;
    return result;
}

TPoint GetCursorPos() {
    // Before any input has reached the program, the pointer where the windowing system has it. On
    // X11 each question is a round trip to the display server, and the turning globe asks on every
    // frame: an answer stands for 100 ms. Only a pointer outside the program's windows moves
    // unseen meanwhile; over them it sends input, and from then on the input's position is used.
    if (!cursorSeen && QGuiApplication::platformName() != "offscreen") {
        static TPoint asked;
        static uint64_t askedUs = 0;
        static bool answered = false;
        const uint64_t now = monotonicUs();
        if (!answered || now - askedUs >= 100000) {
            const QPoint p = QCursor::pos();
            asked = Point(p.x(), p.y());
            askedUs = now;
            answered = true;
        }
        return asked;
    }
    return lastCursorPos;
}

bool SetCursorPos(int x, int y) {
    // Wayland keeps the pointer to itself: a program cannot move it there.
    if (WindowSystemPlacesWindows()) return false;
    if (QGuiApplication::platformName() != "offscreen") QCursor::setPos(x, y);
    lastCursorPos = Point(x, y);
    cursorSeen = true;
    return true;
}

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

namespace {
// What the windowing system shows for a cursor id: the program's own cursor of that id, else the
// screen's shape.
QCursor qtCursor(TCursor c) {
    if (Screen && c > 0)
        if (HCURSOR own = Screen->Cursors(c)) {
            QImage image;
            QPoint hot;
            if (IconImage(own, image, hot)) return QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
        }
    const TCursorShape* s = cursorShape(c);
    return QCursor(s ? s->shape : Qt::ArrowCursor);
}
} // namespace

void TScreen::setCursor(TCursor c) {
    if (c == fcursor) return;
    fcursor = c;
    if (!QGuiApplication::instance()) return;
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (c != crDefault) QGuiApplication::setOverrideCursor(qtCursor(c));
}

HCURSOR TScreen::Cursors(TCursor c) const {
    auto it = fcursors.find(c);
    return it == fcursors.end() ? nullptr : it->second;
}

void TScreen::setCursors(TCursor c, HCURSOR cursor) {
    if (cursor) fcursors[c] = cursor;
    else fcursors.erase(c);
}

HCURSOR ScreenCursor(TCursor c) {
    const TCursorShape* s = cursorShape(c);
    if (!s) return nullptr;
    std::vector<std::string> names;
    for (const char* n : s->names)
        if (n) names.emplace_back(n);
    return names.empty() ? nullptr : LoadThemeCursor(names);
}

// ---- posted messages and the message hook ----

namespace {
// The program's message queue: messages posted to a window, and input held back for later, in the
// order they came. Each waits for its turn as an event in the windowing system's queue, which
// carries only its id: a message taken from here first (PeekMessage) is never delivered.
struct TQueuedMessage {
    uint64_t id;
    HWND wnd;
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;
    bool input; // delivered as input of the windowing system
};
std::mutex& queueLock() {
    static std::mutex lock;
    return lock;
}
std::deque<TQueuedMessage>& messageQueue() {
    static std::deque<TQueuedMessage> queue;
    return queue;
}
uint64_t nextMessageId = 1;
// A held-back button press was taken from the queue: the release that follows it goes too.
bool absorbNextRelease = false;

class TPostedMessage : public QEvent {
  public:
    static QEvent::Type kind() {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    explicit TPostedMessage(uint64_t i) : QEvent(kind()), id(i) {}
    uint64_t id;
};

// Queues the message; false for no window.
bool enqueue(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam, bool input) {
    // Posted under the table's lock: a window is taken off the table before it is destroyed, so the
    // widget lives while the message is queued for it (Qt drops it when the widget goes).
    std::lock_guard<std::mutex> guard(windowTableLock());
    auto it = windowTable().find(reinterpret_cast<uintptr_t>(wnd));
    if (it == windowTable().end()) return false;
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> q(queueLock());
        id = nextMessageId++;
        messageQueue().push_back({id, wnd, msg, wParam, lParam, GetTickCount(), input});
    }
    QCoreApplication::postEvent(it->second.widget, new TPostedMessage(id));
    return true;
}

void forgetQueuedMessages(HWND wnd) {
    std::lock_guard<std::mutex> q(queueLock());
    auto& queue = messageQueue();
    queue.erase(std::remove_if(queue.begin(), queue.end(), [wnd](const TQueuedMessage& m) { return m.wnd == wnd; }),
                queue.end());
}

// Takes the message of that id off the queue; false when it is no longer there.
bool dequeue(uint64_t id, TQueuedMessage& out) {
    std::lock_guard<std::mutex> q(queueLock());
    auto& queue = messageQueue();
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->id == id) {
            out = *it;
            queue.erase(it);
            return true;
        }
    return false;
}

} // namespace

bool forms_internal::passToHook(tagMSG& m) {
    if (!Application || !Application->OnMessage) return false;
    bool handled = false;
    const TMessageEvent hook = Application->OnMessage;
    guarded(Application, [&] { hook(m, handled); });
    return handled;
}

tagMSG forms_internal::queuedMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    tagMSG m;
    m.hwnd = wnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = lastCursorPos;
    return m;
}

bool PostMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    return enqueue(wnd, msg, wParam, lParam, false);
}

void PostInputMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    enqueue(wnd, msg, wParam, lParam, true);
}

bool PeekMessage(tagMSG& msg, HWND wnd, uint32_t first, uint32_t last, uint32_t remove) {
    std::lock_guard<std::mutex> q(queueLock());
    auto& queue = messageQueue();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (wnd && it->wnd != wnd) continue;
        if ((first != 0 || last != 0) && (it->msg < first || it->msg > last)) continue;
        msg.hwnd = it->wnd;
        msg.message = it->msg;
        msg.wParam = it->wParam;
        msg.lParam = it->lParam;
        msg.time = it->time;
        msg.pt = lastCursorPos;
        if (remove & PM_REMOVE) {
            if (it->input && it->msg == WM_LBUTTONDOWN) absorbNextRelease = true;
            if (it->input && it->msg == WM_LBUTTONUP) absorbNextRelease = false;
            queue.erase(it);
        }
        return true;
    }
    return false;
}

// ---- mouse capture ----

namespace {
// The windowing system's own grab follows the capture where there is a display, so that the
// capture sees the mouse over other programs' windows too.
bool grabsOnTheDisplay() { return QGuiApplication::platformName() != "offscreen"; }
} // namespace

HWND SetCapture(HWND wnd) {
    const HWND old = captureWindow;
    if (!FindControl(wnd)) return old;
    if (old == wnd) return old;
    if (QWidget* w = widgetOf(old); w && grabsOnTheDisplay()) w->releaseMouse();
    captureWindow = wnd;
    if (QWidget* w = widgetOf(wnd); w && w->isVisible() && grabsOnTheDisplay()) w->grabMouse();
    if (TWinControl* c = FindControl(old)) guarded(c, [&] { c->Perform(WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(wnd)); });
    return old;
}

bool ReleaseCapture() {
    const HWND old = captureWindow;
    if (!old) return true;
    captureWindow = nullptr;
    if (QWidget* w = widgetOf(old); w && grabsOnTheDisplay()) w->releaseMouse();
    if (TWinControl* c = FindControl(old)) guarded(c, [&] { c->Perform(WM_CAPTURECHANGED, 0, 0); });
    return true;
}

HWND GetCapture() { return FindControl(captureWindow) ? captureWindow : nullptr; }

// ---- placement ----

int MapWindowPoints(HWND from, HWND to, TPoint* points, uint32_t count) {
    TPoint origin = Point(0, 0), target = Point(0, 0);
    if (from && !ClientToScreen(from, origin)) return 0;
    if (to && !ClientToScreen(to, target)) return 0;
    const int dx = origin.X - target.X, dy = origin.Y - target.Y;
    for (uint32_t i = 0; points && i < count; ++i) {
        points[i].X += dx;
        points[i].Y += dy;
    }
    return static_cast<int>((static_cast<uint32_t>(dx) & 0xFFFF) | (static_cast<uint32_t>(dy) << 16));
}

bool EnableWindow(HWND wnd, bool enable) {
    TWinControl* c = FindControl(wnd);
    if (!c) return false;
    const bool wasDisabled = !c->Enabled();
    c->setEnabled(enable);
    return wasDisabled;
}

bool IsWindowEnabled(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    return w && w->isEnabled();
}

// The application's filter of every event: input to the library's windows becomes the queued
// window messages of the class library's message loop, seen by Application.OnMessage before the
// window gets them; posted messages are delivered here. The key and button states are kept from
// all input, whatever window it is for.
class TMessageFilter : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* e) override;
};

// ---- TApplication ----

class TApplicationImpl {
  public:
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TMessageFilter> filter;
    bool active = false; // the application state last told
    // Hints: the window the mouse rests on, the hint window on show and when it went.
    HWND hintWnd = nullptr;
    THintWindow* hintWindow = nullptr;
    bool hintShown = false;
    int reshowTimeout = 0;
    QTimer showTimer;
    QTimer hideTimer;
    uint32_t hiddenAt = 0;
    TPoint hintCursor;
    void mouseMoved(HWND wnd, TPoint screen);
    // The application became active or stopped being so.
    void activation(TApplication* app, bool now);
    void showHint();
    void hideHint();
    void freeHintWindow();
};

void TApplicationImpl::mouseMoved(HWND wnd, TPoint screen) {
    hintCursor = screen;
    if (wnd == hintWnd) return;
    const bool recent = hintShown || GetTickCount() - hiddenAt < 100;
    hideHint();
    hintWnd = wnd;
    TWinControl* c = FindControl(wnd);
    if (!c || !c->ShowHint || c->Hint.empty() || !Application || !Application->ShowHint()) return;
    showTimer.start(recent ? (reshowTimeout > 0 ? reshowTimeout : 50) : std::max(0, Application->HintPause));
}

void TApplicationImpl::activation(TApplication* app, bool now) {
    if (now == active) return;
    active = now;
    tellTopLevelWindows(WM_ACTIVATEAPP, now ? 1 : 0, 0);
    const TNotifyEvent handler = now ? app->OnActivate : app->OnDeactivate;
    if (handler) guarded(app, [&] { handler(app); });
}

void TApplicationImpl::showHint() {
    TWinControl* c = FindControl(hintWnd);
    if (!c || !Application) return;
    std::string text = c->Hint;
    bool canShow = true;
    THintInfo info;
    info.HintControl = c;
    info.CursorPos = hintCursor;
    info.CursorRect = c->ClientRect();
    info.HintMaxWidth = 300;
    info.HideTimeout = Application->HintHidePause;
    info.HintStr = text;
    if (Application->OnShowHint) {
        const TShowHintEvent handler = Application->OnShowHint;
        guarded(Application, [&] { handler(text, canShow, info); });
    }
    if (!canShow || text.empty() || !FindControl(hintWnd)) return;
    freeHintWindow();
    guarded(Application, [&] {
        hintWindow = Application->HintWindowClass ? Application->HintWindowClass() : new THintWindow(nullptr);
        if (!hintWindow) return;
        TRect r = hintWindow->CalcHintRect(info.HintMaxWidth, text);
        const int x = info.CursorPos.X, y = info.CursorPos.Y + 20;
        r = Rect(x, y, x + r.Width(), y + r.Height());
        hintWindow->ActivateHint(r, text);
        hintShown = true;
    });
    reshowTimeout = info.ReshowTimeout;
    if (info.HideTimeout > 0) hideTimer.start(info.HideTimeout);
}

void TApplicationImpl::hideHint() {
    showTimer.stop();
    hideTimer.stop();
    if (hintShown) hiddenAt = GetTickCount();
    hintShown = false;
    if (hintWindow) hintWindow->ReleaseHandle();
}

void TApplicationImpl::freeHintWindow() {
    THintWindow* w = hintWindow;
    hintWindow = nullptr;
    delete w;
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), fimpl(std::make_unique<TApplicationImpl>()) {
    // The library scales its sizes itself.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    fimpl->app = std::make_unique<QApplication>(argc, argv);
    Application = this;
    if (!Screen) Screen = new TScreen();
    fimpl->filter = std::make_unique<TMessageFilter>();
    fimpl->app->installEventFilter(fimpl->filter.get());
    if (!PopupList) PopupList = new TPopupList();
    fimpl->showTimer.setSingleShot(true);
    fimpl->hideTimer.setSingleShot(true);
    QObject::connect(&fimpl->showTimer, &QTimer::timeout, [this] { fimpl->showHint(); });
    // The application's activation: OnActivate when it becomes active, OnDeactivate when it stops.
    QObject::connect(fimpl->app.get(), &QGuiApplication::applicationStateChanged,
                     [this](Qt::ApplicationState st) { fimpl->activation(this, st == Qt::ApplicationActive); });
    // Screens added, removed or changed are a display change for every top-level window.
    auto watch = [](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, [] { tellTopLevelWindows(WM_DISPLAYCHANGE, 0, 0); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(fimpl->app.get(), &QGuiApplication::screenAdded, [watch](QScreen* screen) {
        watch(screen);
        tellTopLevelWindows(WM_DISPLAYCHANGE, 0, 0);
    });
    QObject::connect(fimpl->app.get(), &QGuiApplication::screenRemoved,
                     [] { tellTopLevelWindows(WM_DISPLAYCHANGE, 0, 0); });
    QObject::connect(&fimpl->hideTimer, &QTimer::timeout, [this] {
        fimpl->hideHint();
        fimpl->hintWnd = nullptr;
    });
    installEndRequests(fimpl->app.get());
}

TApplication::~TApplication() {
    fimpl->showTimer.stop();
    fimpl->hideTimer.stop();
    fimpl->freeHintWindow();
    delete PopupList;
    PopupList = nullptr;
    if (fimpl->app && fimpl->filter) fimpl->app->removeEventFilter(fimpl->filter.get());
    if (Application == this) Application = nullptr;
    delete Screen;
    Screen = nullptr;
    fimpl->filter.reset();
    fimpl->app.reset();
}

void TApplication::HandleException(TObject* Sender, const std::exception& E) {
    if (dynamic_cast<const EAbort*>(&E)) return;
    if (OnException) {
        const TExceptionEvent handler = OnException;
        try {
            handler(Sender, E);
        } catch (...) {
            // The last resort failed: the message loop goes on.
        }
        return;
    }
    MessageBox(nullptr, E.what(), Title.empty() ? ExtractFileName(ExeName()) : Title, MB_OK | MB_ICONERROR);
}

void TApplication::setShowHint(bool v) {
    fshowHint = v;
    if (!v) CancelHint();
}

void TApplication::CancelHint() {
    fimpl->hideHint();
    fimpl->hintWnd = nullptr;
}

void TApplication::ActivateHint(const TPoint& CursorPos) {
    fimpl->hideHint();
    fimpl->hintCursor = CursorPos;
    fimpl->hintWnd = WindowFromPoint(CursorPos);
    TWinControl* c = FindControl(fimpl->hintWnd);
    if (!c || !c->ShowHint || c->Hint.empty() || !fshowHint) return;
    fimpl->showHint();
}

THintWindow* TApplication::HintWindow() const { return fimpl->hintShown ? fimpl->hintWindow : nullptr; }

bool TMessageFilter::eventFilter(QObject* obj, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == TPostedMessage::kind()) {
        TQueuedMessage q;
        if (!dequeue(static_cast<TPostedMessage*>(e)->id, q)) return true;
        auto* widget = qobject_cast<QWidget*>(obj);
        const HWND wnd = windowOfWidget(widget);
        if (!wnd) return true;
        if (q.input) {
            // Held-back mouse input arrives as the windowing system delivers input.
            SimulateMouse(wnd, q.msg, GET_X_LPARAM(q.lParam), GET_Y_LPARAM(q.lParam), q.wParam);
            return true;
        }
        tagMSG m = queuedMessage(wnd, q.msg, q.wParam, q.lParam);
        m.time = q.time;
        if (passToHook(m)) return true;
        if (TWinControl* c = FindControl(wnd)) guarded(c, [&] { c->Perform(m.message, m.wParam, m.lParam); });
        return true;
    }
    // A menu on show takes the input first; the cursor's position is kept all the same.
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        const QPoint g = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        lastCursorPos = Point(g.x(), g.y());
    }
    if (MenuLoopFilter(obj, e)) return true;
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: break;
    case QEvent::ApplicationDeactivate:
        // Releases are not seen while another program has the input.
        for (TKeyState& k : keyStates()) k.down = false;
        if (Application) Application->CancelHint();
        return false;
    default: return false;
    }
    auto* widget = qobject_cast<QWidget*>(obj);
    if (!widget) return false;
    const HWND wnd = windowOfWidget(widget);
    tagMSG m;
    bool isMouseMove = false;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool down = type == QEvent::KeyPress;
        if (!down && k->isAutoRepeat()) return false;
        const int vk = virtualKeyOf(k->key(), k->modifiers() & Qt::KeypadModifier);
        if (!k->isAutoRepeat() || !down) setKey(vk, down);
        if (!wnd || vk == 0) return false;
        intptr_t lParam = 1;
        if (!down) lParam |= intptr_t(3) << 30;
        else if (k->isAutoRepeat()) lParam |= intptr_t(1) << 30;
        m = queuedMessage(wnd, down ? WM_KEYDOWN : WM_KEYUP, static_cast<uintptr_t>(vk), lParam);
    } else if (type == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        const QPoint g = w->globalPosition().toPoint();
        lastCursorPos = Point(g.x(), g.y());
        cursorSeen = true;
        if (!wnd) return false;
        const auto delta = static_cast<uint16_t>(static_cast<int16_t>(w->angleDelta().y()));
        m = queuedMessage(wnd, WM_MOUSEWHEEL, mouseKeys(w->buttons(), w->modifiers()) | (uintptr_t(delta) << 16),
                          packPoint(g.x(), g.y()));
    } else {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint g = me->globalPosition().toPoint();
        lastCursorPos = Point(g.x(), g.y());
        cursorSeen = true;
        const Qt::MouseButton b = me->button();
        const int vk = b == Qt::LeftButton ? VK_LBUTTON : b == Qt::RightButton ? VK_RBUTTON
                                                        : b == Qt::MiddleButton ? VK_MBUTTON : 0;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            setKey(vk, true);
            absorbNextRelease = false;
        }
        if (type == QEvent::MouseButtonRelease) {
            setKey(vk, false);
            if (b == Qt::LeftButton && absorbNextRelease) {
                absorbNextRelease = false;
                return true;
            }
        }
        const uint32_t msg = mouseMessage(type, b);
        const HWND capture = GetCapture();
        if (capture && capture != wnd) {
            // The window with the capture gets the mouse, in its own client coordinates.
            TPoint p = Point(g.x(), g.y());
            ScreenToClient(capture, p);
            m = queuedMessage(capture, msg, mouseKeys(me->buttons(), me->modifiers()), packPoint(p.X, p.Y));
            if (Application && msg != WM_MOUSEMOVE) Application->CancelHint();
            if (!passToHook(m))
                if (TWinControl* c = FindControl(capture)) guarded(c, [&] { c->Perform(m.message, m.wParam, m.lParam); });
            return true;
        }
        if (!wnd) return false;
        const QPoint p = me->position().toPoint();
        isMouseMove = msg == WM_MOUSEMOVE;
        m = queuedMessage(wnd, msg, mouseKeys(me->buttons(), me->modifiers()), packPoint(p.x(), p.y()));
    }
    if (Application) {
        if (isMouseMove) Application->fimpl->mouseMoved(wnd, lastCursorPos);
        else Application->CancelHint();
    }
    return passToHook(m);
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

bool TApplication::Active() const { return fimpl->active; }

// ---- TTimer ----

uint64_t TimerPeriodUs(uint32_t interval) { return interval < 16 ? systemTickUs : uint64_t(interval) * 1000; }

uint64_t NextTimerTickUs(uint64_t nowUs, uint32_t interval) {
    TtimerSchedule s;
    s.start(nowUs, interval);
    return s.dueUs();
}

void TtimerSchedule::start(uint64_t nowUs, uint32_t interval) {
    finterval = interval;
    fperiod = TimerPeriodUs(interval);
    fphase = interval < 16 ? 0 : nowUs;
    fdue = fphase;
    fired(nowUs);
}

void TtimerSchedule::fired(uint64_t nowUs) {
    // Delivered early, a tick still stands for the one due.
    nowUs = std::max(nowUs, fdue);
    fdue = fphase + ((nowUs - fphase) / fperiod + 1) * fperiod;
}

class TTimerImpl {
  public:
    QTimer* timer = new QTimer;
    TtimerSchedule schedule;
    bool firing = false;
    bool* onFreed = nullptr;
    // Armed for the schedule's next tick, at once when that is due already.
    void arm(uint64_t nowUs) {
        timer->start(static_cast<int>((schedule.waitUs(nowUs) + 999) / 1000));
    }
};

TTimer::TTimer(TComponent* aowner) : TComponent(aowner), fimpl(std::make_unique<TTimerImpl>()) {
    fimpl->timer->setTimerType(Qt::PreciseTimer);
    fimpl->timer->setSingleShot(true);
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

uint64_t TTimer::NextTickUs() const {
    return fenabled && finterval > 0 ? fimpl->schedule.dueUs() : 0;
}

void TTimer::update() {
    fimpl->timer->stop();
    if (!fenabled || finterval == 0) return;
    const uint64_t now = clockUs ? clockUs() : monotonicUs();
    // Inside its own handler the schedule of the tick being handled goes on.
    if (!fimpl->firing || fimpl->schedule.interval() != finterval) fimpl->schedule.start(now, finterval);
    fimpl->arm(now);
}

void TTimer::fire() {
    if (!fenabled || finterval == 0) return;
    const uint64_t now = clockUs ? clockUs() : monotonicUs();
    fimpl->schedule.fired(now);
    fimpl->arm(now);
    if (!OnTimer) return;
    bool* firing = &fimpl->firing;
    *firing = true;
    TNotifyEvent handler = OnTimer; // the handler may free this timer
    bool freed = false;
    fimpl->onFreed = &freed;
    guarded(this, [&] { handler(this); });
    if (!freed) {
        *firing = false;
        fimpl->onFreed = nullptr;
    }
}

// ---- widgets ----

using TWidgetImpl = TWindowWidget<QWidget>;

void forms_internal::windowResized(TWinControl* c, QWidget* w, int clientWidth, int clientHeight) {
    if (c->ClientWidth() == clientWidth && c->ClientHeight() == clientHeight) return;
    // A size the program did not set: the window system's, told to a top-level window.
    if (w->isWindow()) {
        guarded(c, [&] {
            c->Perform(WM_SIZE, w->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, packPoint(clientWidth, clientHeight));
        });
    } else {
        guarded(c, [&] { c->SetBounds(c->Left(), c->Top(), clientWidth, clientHeight); });
    }
}

void forms_internal::windowStateChanged(TWinControl* c, QWidget* w, QEvent* e, bool& toldActive) {
    if (!w->isWindow()) return;
    if (e->type() == QEvent::ActivationChange) {
        // Told once per change: a hidden window that loses the input was told when it was hidden.
        const bool now = w->isActiveWindow() && w->isVisible();
        if (now == toldActive) return;
        toldActive = now;
        guarded(c, [&] { c->Perform(WM_NCACTIVATE, now ? 1 : 0, 0); });
    } else if (e->type() == QEvent::WindowStateChange) {
        const auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        const Qt::WindowStates was = sc->oldState(), now = w->windowState();
        const intptr_t size = packPoint(w->width(), w->height());
        // Maximising and restoring from it change the size: their resize events tell them.
        if ((now & Qt::WindowMinimized) && !(was & Qt::WindowMinimized))
            guarded(c, [&] { c->Perform(WM_SIZE, SIZE_MINIMIZED, size); });
        else if (!(now & Qt::WindowMinimized) && (was & Qt::WindowMinimized))
            guarded(c, [&] {
                c->Perform(WM_SIZE, (now & Qt::WindowMaximized) ? SIZE_MAXIMIZED : SIZE_RESTORED, size);
            });
    }
}

void forms_internal::windowClosing(TWinControl* c, QWidget* w, QCloseEvent* e) {
    // The window system's close goes through the form's Close, which decides.
    if (!w->isWindow() || !dynamic_cast<TCustomForm*>(c)) return;
    e->ignore();
    guarded(c, [&] { c->Perform(WM_CLOSE, 0, 0); });
}

void forms_internal::windowHidden(TWinControl* c, QWidget* w, bool& toldActive) {
    if (w->isWindow() && toldActive) {
        toldActive = false;
        guarded(c, [&] { c->Perform(WM_NCACTIVATE, 0, 0); });
    }
}

void forms_internal::windowMoved(TWinControl* c, const QWidget* w) {
    // A top-level window moved by the window system: its bounds follow (a frame's outside).
    if (w->parentWidget()) return;
    const QRect g = w->geometry();
    const TRect m = c->FrameMargins();
    if (g.x() - m.Left != c->Left() || g.y() - m.Top != c->Top())
        c->SetBounds(g.x() - m.Left, g.y() - m.Top, c->Width(), c->Height());
}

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

void TControl::setVisible(bool v) {
    // Told again what it is, a control asks for no repaint of its parent.
    const bool changed = v != fvisible;
    fvisible = v;
    if (changed && fparent) fparent->Invalidate();
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
    if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->widgetImpl()) {
        const QPoint g = w->widgetImpl()->mapToGlobal(QPoint(p.X, p.Y));
        return Point(g.x(), g.y());
    }
    if (fparent) return fparent->ClientToScreen(Point(p.X + fleft, p.Y + ftop));
    const TRect m = FrameMargins();
    return Point(p.X + fleft + m.Left, p.Y + ftop + m.Top);
}

int TControl::ClientWidth() const {
    const TRect m = FrameMargins();
    return std::max(0, fwidth - m.Left - m.Right);
}

int TControl::ClientHeight() const {
    const TRect m = FrameMargins();
    return std::max(0, fheight - m.Top - m.Bottom);
}

void TControl::setClientWidth(int v) {
    const TRect m = FrameMargins();
    SetBounds(fleft, ftop, v + m.Left + m.Right, fheight);
}

void TControl::setClientHeight(int v) {
    const TRect m = FrameMargins();
    SetBounds(fleft, ftop, fwidth, v + m.Top + m.Bottom);
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    const TPoint origin = ClientToScreen(Point(0, 0));
    return Point(p.X - origin.X, p.Y - origin.Y);
}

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
    const int x = GET_X_LPARAM(msg.LParam);
    const int y = GET_Y_LPARAM(msg.LParam);
    TShiftState shift = 0;
    if (msg.WParam & 4) shift |= 1;
    if (msg.WParam & 8) shift |= 4;
    switch (msg.Msg) {
    case WM_LBUTTONDOWN:
        if (OnMouseDown) OnMouseDown(this, mbLeft, shift | 8, x, y);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (OnMouseDown) OnMouseDown(this, mbRight, shift | 16, x, y);
        break;
    case WM_LBUTTONDBLCLK: {
        const TNotifyEvent dbl = OnDblClick; // the down handler may change the handlers
        if (OnMouseDown) OnMouseDown(this, mbLeft, shift | 8, x, y);
        if (dbl) dbl(this);
        break;
    }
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
    case WM_MOUSEWHEEL: {
        bool handled = false;
        if (OnMouseWheel) OnMouseWheel(this, shift, static_cast<int16_t>(msg.WParam >> 16), Point(x, y), handled);
        // A turn the control leaves goes to its parent, up to the form.
        if (!handled && fparent) handled = fparent->Perform(msg.Msg, msg.WParam, msg.LParam) != 0;
        msg.Result = handled ? 1 : 0;
        break;
    }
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
        w->placeWidget();
        w->fwidget->setVisible(w->Visible());
    } else if (w && fwidget && w->Visible()) {
        // A visible control joining a parent that has its window gets its own window now.
        w->HandleNeeded();
    }
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(fcontrols.begin(), fcontrols.end(), c);
    if (it != fcontrols.end()) fcontrols.erase(it);
    if (c && c->fparent == this) c->fparent = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->fwidget) {
        w->fwidget->hide();
        w->fwidget->setParent(nullptr);
    }
}

void TWinControl::setParent(TWinControl* p) {
    const bool hadParent = fparent != nullptr;
    TControl::setParent(p);
    // A control taken out of its parent loses its window: it never turns into a top-level window.
    if (hadParent && !p) DestroyHandle();
}

namespace {
// The windowing system's flags of a top-level window of these styles.
Qt::WindowFlags topLevelFlags(const TCreateParams& p, bool topmost) {
    Qt::WindowFlags f = Qt::Window;
    // A window that never takes the input is of the kind that no windowing system activates: the
    // tooltip's (the offscreen one activates every other window it shows).
    if (p.ExStyle & WS_EX_NOACTIVATE)
        f = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    else if (p.ExStyle & WS_EX_TOOLWINDOW)
        f = Qt::ToolTip;
    if ((p.Style & WS_CAPTION) != WS_CAPTION) {
        if (p.Style & WS_POPUP) f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (p.Style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (p.Style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
        if (p.Style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
    }
    if ((p.ExStyle & WS_EX_TOPMOST) || topmost) f |= Qt::WindowStaysOnTopHint;
    return f;
}

// Whether the user may resize a top-level window of these styles.
bool sizeable(const TCreateParams& p) {
    return (p.Style & WS_CAPTION) != WS_CAPTION || (p.Style & WS_THICKFRAME);
}
} // namespace

void TWinControl::CreateParams(TCreateParams& Params) {
    Params.Style = fparent ? 0 : WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    Params.ExStyle = 0;
}

QWidget* TWinControl::CreateWindowWidget(QWidget* parent) { return new TWidgetImpl(this, parent); }

void TWinControl::CreateHandle() {
    QWidget* parentWidget = nullptr;
    if (fparent) {
        fparent->HandleNeeded();
        // Making the parent's window makes the windows of its visible children, this one too.
        if (fwidget) return;
        parentWidget = fparent->widgetImpl();
    }
    fwidget.reset(CreateWindowWidget(parentWidget));
    if (!parentWidget) {
        TCreateParams params;
        CreateParams(params);
        fwidget->setWindowFlags(topLevelFlags(params, topmost));
        if (params.ExStyle & WS_EX_NOACTIVATE) fwidget->setAttribute(Qt::WA_ShowWithoutActivating);
        if (params.ExStyle & WS_EX_TOOLWINDOW) {
            fwidget->setAttribute(Qt::WA_ShowWithoutActivating);
            fwidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    fhandle = registerWindow(this, fwidget.get());
    placeWidget();
    if (!fcaption.empty()) fwidget->setWindowTitle(QString::fromStdString(fcaption));
    if (fcursor != crDefault) fwidget->setCursor(qtCursor(fcursor));
    if (!fenabled) fwidget->setEnabled(false);
    if (TabStop) fwidget->setFocusPolicy(Qt::StrongFocus);
    WindowCreated();
    if (fparent) fwidget->setVisible(fvisible);
    for (TControl* c : std::vector<TControl*>(fcontrols))
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible() && !w->fwidget) w->HandleNeeded();
}

void TWinControl::placeWidget() {
    if (!fwidget) return;
    const bool top = fwidget->isWindow();
    const TRect m = top ? FrameMargins() : TRect{};
    const int cw = std::max(0, fwidth - m.Left - m.Right), ch = std::max(0, fheight - m.Top - m.Bottom);
    if (fhandle) setWindowSize(fhandle, cw, ch);
    if (top) {
        TCreateParams params;
        CreateParams(params);
        if (sizeable(params)) {
            fwidget->setMinimumSize(0, 0);
            fwidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            fwidget->setFixedSize(cw, ch);
        }
    }
    const QRect g(fleft + m.Left, ftop + m.Top, cw, ch);
    if (fwidget->geometry() != g) {
        fwidget->setGeometry(g);
        windowChanged(fwidget.get());
    }
}

void TWinControl::DestroyHandle() {
    if (!fwidget) return;
    for (TControl* c : fcontrols)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    WindowDestroying();
    unregisterWindow(fhandle);
    fhandle = nullptr;
    std::unique_ptr<QWidget> w = std::move(fwidget);
    w.reset();
}

HWND TWinControl::Handle() {
    if (!fwidget) CreateHandle();
    return fhandle;
}

bool TWinControl::Focused() const { return fwidget && fwidget->hasFocus(); }

namespace {
bool isMouseMessage(uint32_t msg) {
    return msg == WM_MOUSEMOVE || (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONUP);
}
} // namespace

void TWinControl::WndProc(TMessage& msg) {
    if (isMouseMessage(msg.Msg)) {
        // A control without a window of its own gets the mouse messages over it, in its own client
        // coordinates; the one a button went down on keeps them until the button is up.
        const int x = GET_X_LPARAM(msg.LParam);
        const int y = GET_Y_LPARAM(msg.LParam);
        TControl* target = nullptr;
        if (fmouseCapture == this) {
            // A button went down on the window itself: it keeps the mouse until the button is up.
            if (msg.Msg == WM_LBUTTONUP || msg.Msg == WM_RBUTTONUP || msg.Msg == WM_MBUTTONUP) fmouseCapture = nullptr;
        } else if (fmouseCapture &&
                   std::find(fcontrols.begin(), fcontrols.end(), fmouseCapture) != fcontrols.end()) {
            target = fmouseCapture;
        } else {
            fmouseCapture = nullptr;
            for (int i = ControlCount() - 1; i >= 0 && !target; --i) {
                TControl* c = fcontrols[static_cast<size_t>(i)];
                if (dynamic_cast<TWinControl*>(c) || !c->Visible() || !c->Enabled()) continue;
                if (x >= c->Left() && x < c->Left() + c->Width() && y >= c->Top() && y < c->Top() + c->Height())
                    target = c;
            }
        }
        const bool press = msg.Msg == WM_LBUTTONDOWN || msg.Msg == WM_RBUTTONDOWN || msg.Msg == WM_LBUTTONDBLCLK ||
                           msg.Msg == WM_RBUTTONDBLCLK;
        if (target) {
            if (press) fmouseCapture = target;
            if (msg.Msg == WM_LBUTTONUP || msg.Msg == WM_RBUTTONUP) fmouseCapture = nullptr;
            TMessage m = msg;
            m.LParam = packPoint(x - target->Left(), y - target->Top());
            target->WndProc(m);
            msg.Result = m.Result;
            return;
        }
        if (press || msg.Msg == WM_MBUTTONDOWN) fmouseCapture = this;
    }
    if (msg.Msg == WM_KEYDOWN || msg.Msg == WM_KEYUP) {
        TShiftState shift = 0;
        if (GetAsyncKeyStateNow(VK_SHIFT)) shift |= 1;
        if (GetAsyncKeyStateNow(VK_MENU)) shift |= 2;
        if (GetAsyncKeyStateNow(VK_CONTROL)) shift |= 4;
        auto key = static_cast<uint16_t>(msg.WParam);
        // The form that holds the control previews its keys.
        TWinControl* top = this;
        while (top->Parent()) top = top->Parent();
        if (auto* form = dynamic_cast<TCustomForm*>(top); form && form != this && form->KeyPreview) {
            const TKeyEvent preview = msg.Msg == WM_KEYDOWN ? form->OnKeyDown : form->OnKeyUp;
            if (preview) preview(form, key, shift);
            if (key == 0) {
                msg.Result = keyTaken;
                return;
            }
        }
        const TKeyEvent handler = msg.Msg == WM_KEYDOWN ? OnKeyDown : OnKeyUp;
        if (handler) handler(this, key, shift);
        if (key == 0) msg.Result = keyTaken;
        return;
    }
    if (msg.Msg == WM_SETFOCUS || msg.Msg == WM_KILLFOCUS) {
        const TNotifyEvent handler = msg.Msg == WM_SETFOCUS ? OnEnter : OnExit;
        if (handler) handler(this);
        return;
    }
    if (msg.Msg == WM_SIZE) {
        // The new client size: a framed form's bounds keep their frame around it.
        const int w = static_cast<uint16_t>(msg.LParam & 0xFFFF), h = static_cast<uint16_t>((msg.LParam >> 16) & 0xFFFF);
        const TRect m = FrameMargins();
        if (msg.WParam != SIZE_MINIMIZED && (w != ClientWidth() || h != ClientHeight()))
            SetBounds(fleft, ftop, w + m.Left + m.Right, h + m.Top + m.Bottom);
        return;
    }
    if (msg.Msg == WM_SYSCOMMAND) {
        QWidget* top = fwidget ? fwidget->window() : nullptr;
        if (!top) return;
        switch (msg.WParam & 0xFFF0) {
        case SC_MINIMIZE: top->showMinimized(); break;
        case SC_MAXIMIZE: top->showMaximized(); break;
        case SC_RESTORE: top->showNormal(); break;
        default: break;
        }
        return;
    }
    TControl::WndProc(msg);
}

bool TWinControl::HandleAllocated() const { return fwidget != nullptr; }

void TWinControl::SetBounds(int l, int t, int w, int h) {
    TControl::SetBounds(l, t, w, h);
    placeWidget();
}

void TWinControl::setEnabled(bool v) {
    TControl::setEnabled(v);
    if (fwidget) fwidget->setEnabled(v);
}

// ---- SetWindowPos ----

bool SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, uint32_t flags) {
    TWinControl* c = FindControl(wnd);
    QWidget* w = widgetOf(wnd);
    if (!c || !w) return false;
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        const int left = (flags & SWP_NOMOVE) ? c->Left() : x, top = (flags & SWP_NOMOVE) ? c->Top() : y;
        const int width = (flags & SWP_NOSIZE) ? c->Width() : cx, height = (flags & SWP_NOSIZE) ? c->Height() : cy;
        c->SetBounds(left, top, width, height);
    }
    if (!(flags & SWP_NOZORDER)) {
        if ((insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) && w->isWindow()) {
            const bool on = insertAfter == HWND_TOPMOST;
            if (on != c->topmost || on != w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                c->topmost = on;
                // The windowing system takes the flag when the window is shown again.
                const bool shown = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
                if (shown) w->show();
            }
        }
        if (insertAfter == HWND_BOTTOM) w->lower();
        else if (insertAfter != HWND_NOTOPMOST && QGuiApplication::platformName() != "offscreen") w->raise();
    }
    if (flags & SWP_SHOWWINDOW) c->setVisible(true);
    if (flags & SWP_HIDEWINDOW) c->setVisible(false);
    windowChanged(w);
    return true;
}

void TWinControl::setVisible(bool v) {
    TControl::setVisible(v);
    if (fwidget) {
        fwidget->setVisible(v);
        windowChanged(fwidget.get());
    } else if (v && fparent && fparent->HandleAllocated()) {
        HandleNeeded();
    } else if (v && !fparent) {
        // A top-level window shown before it was made: made now, and shown.
        HandleNeeded();
        if (fwidget) {
            fwidget->setVisible(true);
            windowChanged(fwidget.get());
        }
    }
}

void TWinControl::BringToFront() {
    if (!fwidget) return;
    fwidget->raise();
    // Qt restacks a child only when its place among its siblings changes, but a sibling given an X
    // window after this one was raised lies above it on the server all the same (the wait window
    // under a page that its thread drew into later): the server is told anew.
    if (!fwidget->isWindow() && fwidget->internalWinId() != 0)
        if (QWindow* native = fwidget->windowHandle()) native->raise();
    windowChanged(fwidget.get());
}

void TWinControl::setCursor(TCursor c) {
    TControl::setCursor(c);
    if (fwidget) fwidget->setCursor(qtCursor(c));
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
    HandleNeeded();
    if (fwidget->focusPolicy() == Qt::NoFocus) fwidget->setFocusPolicy(Qt::StrongFocus);
    if (QWidget* top = fwidget->window(); top && top->isVisible()) top->activateWindow();
    fwidget->setFocus();
}

void TWinControl::PaintWindow() {}

bool InvalidateRect(HWND wnd, const TRect* r, bool) {
    QWidget* w = widgetOf(wnd);
    if (!w) return false;
    if (r)
        w->update(QRect(r->Left, r->Top, r->Width(), r->Height()));
    else
        w->update();
    return true;
}

bool UpdateWindow(HWND wnd) {
    QWidget* w = widgetOf(wnd);
    if (!w) return false;
    // The marked parts wait in one request of the top-level window: handled here, not later.
    QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
    return true;
}

namespace {
// Brings a top-level window to the front; the offscreen platform has no stacking to change.
void raiseWindow(QWidget* w) {
    if (QGuiApplication::platformName() != "offscreen") w->raise();
}
} // namespace

// ---- TCustomControl ----

TCustomControl::TCustomControl(TComponent* aowner) : TWinControl(aowner) {}
TCustomControl::~TCustomControl() {
    fcanvas.setHandle(nullptr);
    if (fpictureDC) DeleteDC(fpictureDC);
}

void TCustomControl::preparePicture() {
    const int w = std::max(1, ClientWidth()), h = std::max(1, ClientHeight());
    if (!fpicture || fpicture->width() != w || fpicture->height() != h) {
        fcanvas.setHandle(nullptr);
        if (fpictureDC) DeleteDC(fpictureDC);
        fpicture = std::make_unique<QImage>(MakeLargeImage(w, h));
        if (fpicture->isNull()) fpicture = std::make_unique<QImage>(w, h, QImage::Format_RGB32);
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
    PaintControls();
}

void TCustomControl::PaintControls() {
    for (int i = 0; i < ControlCount(); ++i) {
        auto* g = dynamic_cast<TGraphicControl*>(Controls(i));
        if (g && g->Visible()) {
            fcanvas.ResetClip();
            g->PaintOn(&fcanvas);
        }
    }
}

namespace {
// Rows of 24-bit BGR pixels to 32-bit ones (0xFFRRGGBB), four pixels from three words at a time.
void bgr24ToRgb32Plain(const uint8_t* src, uint32_t* dst, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4, src += 12, dst += 4) {
        uint32_t w0, w1, w2;
        std::memcpy(&w0, src, 4);
        std::memcpy(&w1, src + 4, 4);
        std::memcpy(&w2, src + 8, 4);
        dst[0] = 0xFF000000u | (w0 & 0xFFFFFFu);
        dst[1] = 0xFF000000u | (w0 >> 24) | ((w1 & 0xFFFFu) << 8);
        dst[2] = 0xFF000000u | (w1 >> 16) | ((w2 & 0xFFu) << 16);
        dst[3] = 0xFF000000u | (w2 >> 8);
    }
    for (; i < n; ++i, src += 3, ++dst) dst[0] = 0xFF000000u | uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with one byte shuffle per four pixels. A load takes 16 bytes for the 12 of four
// pixels, so the last pixels of a row, where it would reach past the row, go the plain way.
__attribute__((target("ssse3"))) void bgr24ToRgb32Shuffle(const uint8_t* src, uint32_t* dst, int n) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 6 <= n; i += 4, src += 12, dst += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
    bgr24ToRgb32Plain(src, dst, n - i);
}

// Eight pixels a step: the first twelve bytes' pixels from one load, the next four from a load that
// ends at the eighth pixel, so nothing past the row is read. A row's first pixels and its last eight
// are written by stores of eight that overlap the others with the same values, so that with stream
// the stores between go past the caches whole and aligned (for a picture that the display server
// reads, not this program); the caller fences them.
template <bool stream>
__attribute__((target("avx2"))) void bgr24ToRgb32Avx2(const uint8_t* src, uint32_t* dst, int n) {
    if (n < 8) {
        bgr24ToRgb32Plain(src, dst, n);
        return;
    }
    const __m256i order = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7,
                                           8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    auto eight = [&](int i) __attribute__((target("avx2"), always_inline)) {
        const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 3 * i + 8),
                                              reinterpret_cast<const __m128i*>(src + 3 * i));
        return _mm256_or_si256(_mm256_shuffle_epi8(v, order), alpha);
    };
    int i = 0;
    if constexpr (stream) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), eight(0));
        i = static_cast<int>((32 - (reinterpret_cast<uintptr_t>(dst) & 31)) & 31) / 4;
        for (; i + 8 <= n; i += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), eight(i));
    } else {
        for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), eight(i));
    }
    if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), eight(n - 8));
}

// What the processor offers for the conversion, asked once.
enum class TconvertPath { plain, shuffle, avx2 };
TconvertPath convertPath() {
    static const TconvertPath path = __builtin_cpu_supports("avx2")    ? TconvertPath::avx2
                                     : __builtin_cpu_supports("ssse3") ? TconvertPath::shuffle
                                                                       : TconvertPath::plain;
    return path;
}
#endif
} // namespace

void Bgr24ToRgb32(const uint8_t* src, uint32_t* dst, int n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    switch (convertPath()) {
    case TconvertPath::avx2:
        bgr24ToRgb32Avx2<false>(src, dst, n);
        return;
    case TconvertPath::shuffle:
        bgr24ToRgb32Shuffle(src, dst, n);
        return;
    case TconvertPath::plain:
        break;
    }
#endif
    bgr24ToRgb32Plain(src, dst, n);
}

void Bgr24ToRgb32Rows(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                      int rows) {
    if (width <= 0) return;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (convertPath() == TconvertPath::avx2) {
        for (int y = 0; y < rows; ++y)
            bgr24ToRgb32Avx2<true>(src + y * srcStride,
                                   reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + y * dstStride),
                                   width);
        // The streamed stores reach memory before anything written after them.
        _mm_sfence();
        return;
    }
#endif
    for (int y = 0; y < rows; ++y)
        Bgr24ToRgb32(src + y * srcStride, reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + y * dstStride),
                     width);
}

namespace {
// Copies a 24-bit picture at origin (widget coordinates) straight into the window's store where
// the window system asks for paint; false where the store is not a plain 32-bit picture that the
// painter reaches by a shift alone, which leaves the copy to the painter.
bool copyToStore(QPainter& p, const QWidget* w, const QImage& img, QPoint origin) {
    if (img.format() != QImage::Format_BGR888 || !p.paintEngine()) return false;
    QPaintDevice* dev = p.paintEngine()->paintDevice();
    if (!dev || dev->devType() != QInternal::Image) return false;
    auto* store = static_cast<QImage*>(dev);
    const QImage::Format f = store->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        store->devicePixelRatio() != 1.0)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return false;
    const QPoint shift(qRound(t.dx()), qRound(t.dy()));
    QRegion area = p.paintEngine()->systemClip();
    if (area.isEmpty()) area = QRegion(w->rect().translated(shift));
    area &= QRect(origin + shift, img.size());
    area &= store->rect();
    // Written through the painter's own memory: the store is never detached from the window.
    auto* bits = const_cast<uchar*>(store->constBits());
    const qsizetype stride = store->bytesPerLine();
    for (const QRect& r : area) {
        const int sx = r.left() - origin.x() - shift.x();
        const uchar* from = img.constScanLine(r.top() - origin.y() - shift.y()) + 3 * sx;
        Bgr24ToRgb32Rows(from, img.bytesPerLine(), reinterpret_cast<uint32_t*>(bits + r.top() * stride) + r.left(),
                         stride, r.width(), r.height());
    }
    return true;
}
} // namespace

void TCustomControl::PaintWindow() {
    auto* w = widgetImpl();
    TPoint origin = Point(0, 0);
    TColor rest = clBlack;
    const HDC direct = w ? DirectPicture(origin, rest) : nullptr;
    if (const QImage* img = direct ? ImageOfDC(direct) : nullptr; img && !img->isNull()) {
        // One pass from the picture to the window's store: only the part the window system asks
        // for is copied, and the store's own format is written without a picture in between.
        QPainter p(w);
        if (!copyToStore(p, w, *img, QPoint(origin.X, origin.Y))) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(origin.X, origin.Y, *img);
        }
        const QRegion outside = QRegion(w->rect()) - QRect(origin.X, origin.Y, img->width(), img->height());
        if (!outside.isEmpty()) {
            const auto c = static_cast<uint32_t>(rest);
            const QColor colour(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
            for (const QRect& r : outside) p.fillRect(r, colour);
        }
        return;
    }
    PaintTo();
    if (w) {
        QPainter p(w);
        p.drawImage(0, 0, *fpicture);
    }
}

// ---- TGraphicControl ----

TGraphicControl::TGraphicControl(TComponent* aowner) : TControl(aowner) {}

void TGraphicControl::PaintOn(TCanvas* canvas) {
    fcanvas = canvas;
    try {
        Paint();
    } catch (...) {
        fcanvas = nullptr;
        throw;
    }
    fcanvas = nullptr;
}

void TGraphicControl::Invalidate() {
    if (fparent) fparent->Invalidate();
}

// ---- THintWindow ----

THintWindow::THintWindow(TComponent* aowner) : TCustomControl(aowner) {
    fvisible = false;
    fcolor = 0xE1FFFF; // the system's pale yellow of tooltips
}

THintWindow::~THintWindow() = default;

void THintWindow::CreateParams(TCreateParams& Params) {
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& AHint) {
    TRect r = Rect(0, 0, MaxWidth > 0 ? MaxWidth : 300, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return Rect(0, 0, 1, 1);
    HGDIOBJ old = SelectObject(dc, Canvas()->Font.Handle());
    DrawText(dc, AHint, &r, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    DeleteDC(dc);
    return Rect(0, 0, r.Width() + 6, r.Height() + 2);
}

void THintWindow::ActivateHint(const TRect& Rect, const std::string& AHint) {
    setCaption(AHint);
    SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    HandleNeeded();
    setVisible(true);
    if (auto* w = widgetImpl()) raiseWindow(w);
    Invalidate();
}

void THintWindow::ReleaseHandle() {
    setVisible(false);
    DestroyHandle();
}

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Color = fcolor;
    c->Brush.Style = bsSolid;
    c->FillRect(ClientRect());
    TRect r = Rect(2, 1, Width() - 2, Height() - 1);
    HDC dc = c->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, fcaption, &r, DT_WORDBREAK);
}

void THintWindow::PaintWindow() {
    TCustomControl::PaintTo();
    TCreateParams params;
    CreateParams(params);
    if (params.Style & WS_BORDER) {
        // The frame line the system draws around a window with a border.
        Canvas()->Brush.Color = clBlack;
        Canvas()->FrameRect(ClientRect());
    }
    TCustomControl::PaintWindow();
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* aowner) : TCustomControl(aowner) {
    fvisible = false;
    fwidth = 320;
    fheight = 240;
}

TCustomForm::~TCustomForm() = default;

void TCustomForm::CreateParams(TCreateParams& Params) {
    Params.Style = WS_POPUP;
    if (BorderStyle != bsNone) {
        Params.Style = WS_CAPTION | WS_BORDER;
        if (BorderIcons & biSystemMenu) {
            Params.Style |= WS_SYSMENU;
            if (BorderIcons & biMinimize) Params.Style |= WS_MINIMIZEBOX;
            if (BorderIcons & biMaximize) Params.Style |= WS_MAXIMIZEBOX;
        }
        if (BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin) Params.Style |= WS_THICKFRAME;
    }
    Params.ExStyle = FormStyle == fsStayOnTop ? WS_EX_TOPMOST : 0;
}

TRect TCustomForm::FrameMargins() const {
    if (fparent || BorderStyle == bsNone) return TRect{};
    const int edge = GetSystemMetrics(SM_CXFRAME), bottom = GetSystemMetrics(SM_CYFRAME);
    return Rect(edge, GetSystemMetrics(SM_CYCAPTION) + bottom, edge, bottom);
}

void TCustomForm::setAlphaBlend(bool v) {
    falphaBlend = v;
    applyOpacity();
}

void TCustomForm::setAlphaBlendValue(int v) {
    falphaValue = std::clamp(v, 0, 255);
    applyOpacity();
}

void TCustomForm::applyOpacity() {
    QWidget* w = widgetImpl();
    if (w && w->isWindow()) w->setWindowOpacity(falphaBlend ? falphaValue / 255.0 : 1.0);
}

void TCustomForm::WindowCreated() {
    TCustomControl::WindowCreated();
    applyOpacity();
}

void TCustomForm::Paint() {
    Canvas()->Brush.Color = fcolor;
    Canvas()->Brush.Style = bsSolid;
    Canvas()->FillRect(ClientRect());
    if (OnPaint) OnPaint(this);
}

void TCustomForm::Close() {
    TCloseAction action = caHide;
    if (OnClose) {
        const TCloseEvent handler = OnClose;
        handler(this, action);
    }
    if (action == caNone) return;
    if (action == caMinimize) {
        Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    }
    ModalResult = mrCancel;
    setVisible(false);
    if (Application && Application->MainForm == this) Application->Terminate();
}

void TCustomForm::setVisible(bool v) {
    if (!v) {
        TCustomControl::setVisible(v);
        return;
    }
    HandleNeeded();
    const bool wasShown = widgetImpl() && widgetImpl()->isVisible();
    if (!wasShown && OnShow) OnShow(this);
    TCustomControl::setVisible(true);
    // Shown, the form becomes the active window (also where no window manager gives it the input);
    // tests activate it themselves.
    if (QWidget* w = widgetImpl(); w && w->isWindow() && !isNonInteractive()) {
        raiseWindow(w);
        w->activateWindow();
    }
}

void TCustomForm::WndProc(TMessage& msg) {
    if (msg.Msg == WM_CLOSE) {
        Close();
        return;
    }
    TCustomControl::WndProc(msg);
}

int TCustomForm::ShowModal() {
    ModalResult = mrNone;
    if (isNonInteractive()) return mrNone;
    HandleNeeded();
    QWidget* w = widgetImpl();
    TCreateParams params;
    CreateParams(params);
    w->setWindowFlags(topLevelFlags(params, topmost));
    if (Position == poScreenCenter || Position == poMainFormCenter) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            SetBounds(g.x() + (g.width() - fwidth) / 2, g.y() + (g.height() - fheight) / 2, fwidth, fheight);
        }
    }
    placeWidget();
    w->setWindowModality(Qt::ApplicationModal);
    w->setFocusPolicy(Qt::StrongFocus);
    setVisible(true);
    raiseWindow(w);
    w->activateWindow();
    w->setFocus();
    QEventLoop loop;
    while (ModalResult == mrNone && widgetImpl() && widgetImpl()->isVisible() &&
           !(Application && Application->Terminated()))
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    if (QWidget* still = widgetImpl()) {
        // Hidden first: the windowing system drops a window from its modal ones when it hides a
        // modal window, and would keep one that is made non-modal while shown.
        still->hide();
        still->setWindowModality(Qt::NonModal);
    }
    fvisible = false;
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return ModalResult;
}

// ---- synthetic input ----

namespace {
Qt::KeyboardModifiers heldModifiers() {
    Qt::KeyboardModifiers m;
    if (GetAsyncKeyStateNow(VK_SHIFT)) m |= Qt::ShiftModifier;
    if (GetAsyncKeyStateNow(VK_CONTROL)) m |= Qt::ControlModifier;
    if (GetAsyncKeyStateNow(VK_MENU)) m |= Qt::AltModifier;
    return m;
}
} // namespace

void SimulateMouse(HWND wnd, uint32_t msg, int x, int y, uintptr_t keys) {
    QWidget* w = widgetOf(wnd);
    if (!w) return;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (msg) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
    case WM_RBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
    case WM_MBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::MiddleButton; break;
    case WM_MBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::MiddleButton; break;
    default: break;
    }
    Qt::MouseButtons buttons;
    if (keys & MK_LBUTTON) buttons |= Qt::LeftButton;
    if (keys & MK_RBUTTON) buttons |= Qt::RightButton;
    if (keys & MK_MBUTTON) buttons |= Qt::MiddleButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
    if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
    Qt::KeyboardModifiers mods = heldModifiers();
    if (keys & MK_SHIFT) mods |= Qt::ShiftModifier;
    if (keys & MK_CONTROL) mods |= Qt::ControlModifier;
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent ev(type, local, global, button, buttons, mods);
    QApplication::sendEvent(w, &ev);
}

void SimulateKey(HWND wnd, int vk, bool down) {
    QWidget* w = widgetOf(wnd);
    if (!w) return;
    bool keypad = false;
    const int key = qtKeyOf(vk, keypad);
    Qt::KeyboardModifiers mods = heldModifiers();
    if (keypad) mods |= Qt::KeypadModifier;
    QString text;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE) text = QChar(vk).toLower();
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) text = QChar('0' + (vk - VK_NUMPAD0));
    if (vk == VK_SUBTRACT || vk == VK_OEM_MINUS) text = "-";
    if (vk == VK_DECIMAL || vk == VK_OEM_PERIOD) text = ".";
    QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &ev);
}

void SimulateChar(HWND wnd, char32_t ch) {
    QWidget* w = widgetOf(wnd);
    if (!w) return;
    const std::u32string one(1, ch);
    const QString text = QString::fromStdU32String(one);
    int key = Qt::Key_unknown;
    if (ch >= 0x20 && ch < 0x7F) key = static_cast<int>(QChar(static_cast<char16_t>(ch)).toUpper().unicode());
    if (ch == U'\b') key = Qt::Key_Backspace;
    if (ch == U'\r') key = Qt::Key_Return;
    if (ch == U'\t') key = Qt::Key_Tab;
    if (ch == 0x1B) key = Qt::Key_Escape;
    QKeyEvent down(QEvent::KeyPress, key, heldModifiers(), text);
    QApplication::sendEvent(w, &down);
    if (!widgetOf(wnd)) return;
    QKeyEvent up(QEvent::KeyRelease, key, heldModifiers(), text);
    QApplication::sendEvent(w, &up);
}

void SimulateAppActivation(bool active) {
    if (Application) Application->fimpl->activation(Application, active);
}

void SimulateWheel(HWND wnd, int delta, int x, int y) {
    QWidget* w = widgetOf(wnd);
    if (!w) return;
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local);
    QWheelEvent ev(local, global, QPoint(), QPoint(0, delta), Qt::NoButton, heldModifiers(), Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(w, &ev);
}
