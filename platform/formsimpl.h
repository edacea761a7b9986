#pragma once
// Inside the layer only: the windowing system's widget of a library window, and what any thread
// may learn of a window.
#include "forms.h"
#include "types.h"
#include "winapi.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

// Null for no window.
QWidget* windowWidget(HWND wnd);
// Any thread: the window's client size as the user-interface thread last set it; false for no
// window.
bool WindowClientSize(HWND wnd, int& width, int& height);
// Any thread: the X window of the window itself; 0 while it has none (or windows are not X windows).
uint32_t WindowNativeId(HWND wnd);
// User-interface thread: gives the window an X window of its own (its ancestors stay as they are),
// so that pictures put there reach it from any thread; nothing where windows are not X windows.
void MakeNativeWindow(HWND wnd);

namespace forms_internal {

// A menu on show takes the program's input first (menus.cpp): true when it took the event.
bool MenuLoopFilter(QObject* obj, QEvent* e);

// A caption as shown: each "&" that marks the next character as its accelerator left out ("&&"
// shows one "&").
std::string withoutAccelerators(const std::string& s);

// The result of WM_KEYDOWN when a handler took the key (set it to 0).
inline constexpr intptr_t keyTaken = -1;

// Typing to find an item of a list or tree, as the system's own do: the characters typed within a
// second of each other make one prefix, matched without regard to case. The search starts at the
// current item, or after it while one character (or the same one again and again) was typed, so
// that typing a letter again moves on; it wraps round.
class TTypeAhead {
  public:
    // The index of the item found for the character typed (WM_CHAR), or -1.
    int find(char32_t ch, int current, int count, const std::function<std::string(int)>& textOf);

  private:
    std::u32string ftyped;
    uint32_t flast = 0;
};

// Runs an event handler; an exception that escapes it goes to the application's handler, as the
// class library's window procedure does, and never into the windowing system.
void guarded(TObject* sender, const std::function<void()>& handler);
intptr_t packPoint(int x, int y);
uintptr_t mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
// The window message of a mouse event: a move, or a button's press, double click or release.
uint32_t mouseMessage(QEvent::Type type, Qt::MouseButton b);
// The virtual key of a key of the windowing system (0 for none).
int virtualKeyOf(int qt, bool keypad);
// The characters a key press types, as WM_CHAR codes: its text, or for the keys that type a
// control character (Backspace, Tab, Enter, Escape, Ctrl with a letter) that character.
std::u32string typedCharacters(const QKeyEvent* e);
// The library window of the widget itself; null when it is none.
HWND windowOfWidget(const QWidget* w);
// Hands a queued message to Application.OnMessage; true when the handler handled it.
bool passToHook(tagMSG& m);
tagMSG queuedMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// The window system's placement of a top-level window changed it: tells the control.
void windowMoved(TWinControl* c, const QWidget* w);
void windowResized(TWinControl* c, QWidget* w, int clientWidth, int clientHeight);
void windowStateChanged(TWinControl* c, QWidget* w, QEvent* e, bool& toldActive);
void windowClosing(TWinControl* c, QWidget* w, QCloseEvent* e);
void windowHidden(TWinControl* c, QWidget* w, bool& toldActive);
void windowPainted(TWinControl* c, QWidget* w);

// A library window on a widget of the windowing system: plain (QWidget, painted by the control) or
// one of the system's editors (QLineEdit, QPlainTextEdit), which paints and edits itself. Input
// becomes the control's window messages; an editor then does its own part of it.
template <class Base> class TWindowWidget : public Base {
  public:
    static constexpr bool plain = std::is_same_v<Base, QWidget>;
    TWindowWidget(TWinControl* c, QWidget* parent) : Base(parent), control(c) {
        if constexpr (plain) {
            this->setAttribute(Qt::WA_OpaquePaintEvent);
            this->setAttribute(Qt::WA_NoSystemBackground);
        }
        this->setMouseTracking(true);
    }
    TWinControl* control;

  protected:
    // The message's result.
    intptr_t perform(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
        intptr_t r = 0;
        guarded(control, [&] { r = control->Perform(msg, wparam, lparam); });
        return r;
    }
    bool attached() const { return control->widgetImpl() == this; }
    void paintEvent(QPaintEvent* e) override {
        if constexpr (plain) {
            (void)e;
            guarded(control, [&] { control->PaintWindow(); });
            if (HWND self = windowOfWidget(this)) paintWindowContexts(self);
        } else {
            Base::paintEvent(e);
        }
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        if (attached()) windowResized(control, this, this->width(), this->height());
    }
    void changeEvent(QEvent* e) override {
        Base::changeEvent(e);
        if (attached()) windowStateChanged(control, this, e, toldActive);
    }
    void closeEvent(QCloseEvent* e) override {
        if (attached()) windowClosing(control, this, e);
    }
    void hideEvent(QHideEvent* e) override {
        Base::hideEvent(e);
        if (attached()) windowHidden(control, this, toldActive);
    }
    void moveEvent(QMoveEvent* e) override {
        Base::moveEvent(e);
        if (attached()) windowMoved(control, this);
    }
    static uintptr_t keys(const QMouseEvent* e) { return mouseKeys(e->buttons(), e->modifiers()); }
    static intptr_t pos(const QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        return packPoint(p.x(), p.y());
    }
    void mousePressEvent(QMouseEvent* e) override {
        perform(mouseMessage(QEvent::MouseButtonPress, e->button()), keys(e), pos(e));
        if constexpr (!plain)
            if (attached()) Base::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        perform(mouseMessage(QEvent::MouseButtonRelease, e->button()), keys(e), pos(e));
        if constexpr (!plain)
            if (attached()) Base::mouseReleaseEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        perform(WM_MOUSEMOVE, keys(e), pos(e));
        if constexpr (!plain)
            if (attached()) Base::mouseMoveEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        perform(mouseMessage(QEvent::MouseButtonDblClick, e->button()), keys(e), pos(e));
        if constexpr (!plain)
            if (attached()) Base::mouseDoubleClickEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        Base::enterEvent(e);
        if (control->OnMouseEnter) {
            const TNotifyEvent handler = control->OnMouseEnter;
            guarded(control, [&] { handler(control); });
        }
    }
    void leaveEvent(QEvent* e) override {
        Base::leaveEvent(e);
        perform(WM_MOUSELEAVE, 0, 0);
    }
    void wheelEvent(QWheelEvent* e) override {
        const QPoint g = e->globalPosition().toPoint();
        const auto delta = static_cast<int16_t>(e->angleDelta().y());
        const intptr_t handled =
            perform(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16, packPoint(g.x(), g.y()));
        if constexpr (!plain)
            if (!handled && attached()) Base::wheelEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        if (attached()) perform(WM_SETFOCUS, 0, 0);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        if (attached()) perform(WM_KILLFOCUS, 0, 0);
    }
    // WM_KEYDOWN, then a WM_CHAR for each character the key types; false when the control took
    // the key itself (set it to 0), so that an editor does not see it.
    bool keyDown(QKeyEvent* e) {
        const int vk = virtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (vk != 0 && perform(WM_KEYDOWN, static_cast<uintptr_t>(vk), 1) == keyTaken) return false;
        return attached();
    }
    void keyPressEvent(QKeyEvent* e) override {
        e->accept();
        if (!keyDown(e)) return;
        for (char32_t ch : typedCharacters(e)) {
            if (!attached()) return;
            perform(WM_CHAR, ch, 1);
        }
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        e->accept();
        if (e->isAutoRepeat()) return;
        const int vk = virtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (vk != 0) perform(WM_KEYUP, static_cast<uintptr_t>(vk), 1);
        if constexpr (!plain)
            if (attached()) Base::keyReleaseEvent(e);
    }
    void paintWindowContexts(HWND self);
    bool toldActive = false;
};

} // namespace forms_internal

// Paints onto the window's widget the last pictures of its window contexts (gdi_window.cpp).
void PaintWindowContexts(HWND wnd, QWidget* widget);

template <class Base> void forms_internal::TWindowWidget<Base>::paintWindowContexts(HWND self) {
    PaintWindowContexts(self, this);
}
