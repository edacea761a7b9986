#include "wndclass.h"

#include "formsimpl.h"

#include "sysutils.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::map<std::string, WNDCLASS>& classes() {
    static std::map<std::string, WNDCLASS> table;
    return table;
}

class TplainWindow;
std::set<TplainWindow*>& plainWindows() {
    static std::set<TplainWindow*> all;
    return all;
}

// Whether folder is, or was just made as, a real folder (not a link) of this user that no one else
// may enter: the sockets in it take messages that close the user's windows.
bool userOnlyFolder(const std::string& folder, bool make) {
    if (make) ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// A class name as a file name: letters, digits, '_', '-' and '.' stay, every other byte is "%xx".
std::string socketName(const std::string& className) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (const char ch : className) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '_' || c == '-' || (c == '.' && !s.empty())) {
            s += ch;
        } else {
            s += '%';
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

std::string socketPath(const std::string& className) {
    const std::string folder = WindowFinderFolder();
    return folder.empty() ? std::string() : folder + "/" + socketName(className) + ".window";
}

// The request of another program is one line "message wParam lParam"; the answer one line with the
// result. Only the messages that other programs send to a window are taken.
bool acceptedFromOutside(uint32_t msg) { return msg == WM_CLOSE || msg == WM_COMMAND; }

// ---- TplainWindow ----

class TplainWindow : public TCustomControl {
  public:
    TplainWindow(const WNDCLASS& wc, uint32_t style)
        : TCustomControl(nullptr), fclass(wc.lpszClassName), fproc(wc.lpfnWndProc), fstyle(style) {
        fcolor = wc.hbrBackground;
        fcursor = wc.hCursor;
        plainWindows().insert(this);
    }
    ~TplainWindow() override {
        plainWindows().erase(this);
        stopListening();
        if (finputFilter && qApp) qApp->removeEventFilter(finputFilter.get());
    }
    std::string ClassName() const override { return fclass; }
    std::string UnitName() const override { return "Windows"; }

    const std::string fclass;
    const WNDPROC fproc;
    uint32_t fstyle;
    bool destroyed = false;
    bool inDefault = false;

    bool frameless() const { return !fparent && (fstyle & WS_CAPTION) != WS_CAPTION; }

    void WndProc(TMessage& msg) override {
        if (inDefault || destroyed) {
            TCustomControl::WndProc(msg);
            return;
        }
        msg.Result = fproc(Handle(), msg.Msg, msg.WParam, msg.LParam);
    }
    // The class library's handling, for DefWindowProc.
    void defaultProc(TMessage& msg) {
        const bool was = inDefault;
        inDefault = true;
        try {
            TCustomControl::WndProc(msg);
        } catch (...) {
            inDefault = was;
            throw;
        }
        inDefault = was;
    }

    void listen();
    void stopListening() {
        if (!fserver) return;
        fserver->close();
        fserver.reset();
    }
    void watchChildInput();

  protected:
    void CreateParams(TCreateParams& Params) override {
        TCustomControl::CreateParams(Params);
        // A captioned window keeps the window system's whole title bar, as it always had.
        if (!fparent)
            Params.Style = frameless() ? WS_POPUP
                                       : WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                             WS_THICKFRAME;
    }
    void Paint() override {
        Canvas()->Brush.Color = fcolor;
        Canvas()->FillRect(ClientRect());
    }

  private:
    std::unique_ptr<QLocalServer> fserver;
    std::unique_ptr<QObject> finputFilter;
};

TplainWindow* plainWindowOf(HWND wnd) {
    auto* w = dynamic_cast<TplainWindow*>(FindControl(wnd));
    return w && plainWindows().count(w) ? w : nullptr;
}

void answerRequest(HWND wnd, QLocalSocket* s);

void TplainWindow::listen() {
    const std::string path = socketPath(fclass);
    if (path.empty() || !qApp) return;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(path);
    if (!server->listen(name)) {
        // A socket that no one answers on is left by a program that was killed: it is taken over.
        // One that answers belongs to a window of another program, which keeps it.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) return;
        QLocalServer::removeServer(name);
        if (!server->listen(name)) return;
    }
    const HWND wnd = Handle();
    QLocalServer* srv = server.get();
    QObject::connect(srv, &QLocalServer::newConnection, srv, [srv, wnd] {
        while (srv->hasPendingConnections()) {
            QLocalSocket* s = srv->nextPendingConnection();
            // A connection outlives the server: a window closed by a request answers it after its
            // server is gone. It finds its window again by handle.
            s->setParent(nullptr);
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, wnd] { answerRequest(wnd, s); });
        }
    });
    fserver = std::move(server);
}

void answerRequest(HWND wnd, QLocalSocket* s) {
    if (!s->canReadLine()) {
        if (s->bytesAvailable() > 256) s->abort(); // no request is that long
        return;
    }
    const std::string line = s->readLine(256).trimmed().toStdString();
    unsigned long msg = 0, wParam = 0;
    long lParam = 0;
    intptr_t result = 0;
    QPointer<QLocalSocket> alive(s);
    if (std::sscanf(line.c_str(), "%lu %lu %ld", &msg, &wParam, &lParam) == 3 &&
        acceptedFromOutside(static_cast<uint32_t>(msg)) && plainWindowOf(wnd) && !plainWindowOf(wnd)->destroyed)
        result = SendMessage(wnd, static_cast<uint32_t>(msg), wParam, lParam);
    // The window may be gone now (its server closed first, so a program started next finds none);
    // the connection lives on its own and answers.
    if (!alive) return;
    s->write((std::to_string(result) + "\n").c_str());
    s->flush();
    s->disconnectFromServer();
}

// Key presses and left-button presses in the controls inside the window reach the window's
// procedure first, whatever control has the focus.
class TchildInput : public QObject {
  public:
    explicit TchildInput(TplainWindow* w) : window(w) {}
    TplainWindow* window;
    bool eventFilter(QObject* obj, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::MouseButtonPress) return false;
        auto* target = qobject_cast<QWidget*>(obj);
        QWidget* top = windowWidget(window->Handle());
        if (!target || !top || target == top || !top->isAncestorOf(target) || window->destroyed) return false;
        uint32_t msg = WM_KEYDOWN;
        uintptr_t wParam = 0;
        intptr_t lParam = 1;
        if (t == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
                wParam = static_cast<uintptr_t>(key);
            else if (key == Qt::Key_Escape)
                wParam = VK_ESCAPE;
        } else {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) return false;
            const QPoint p = top->mapFromGlobal(me->globalPosition().toPoint());
            msg = WM_LBUTTONDOWN;
            wParam = MK_LBUTTON;
            lParam = static_cast<intptr_t>((static_cast<uint32_t>(p.x()) & 0xFFFF) |
                                           (static_cast<uint32_t>(p.y()) & 0xFFFF) << 16);
        }
        const HWND wnd = window->Handle();
        window->Perform(msg, wParam, lParam);
        // A window that went with the input keeps it from the control inside.
        return !IsWindow(wnd) || window->destroyed;
    }
};

void TplainWindow::watchChildInput() {
    if (!qApp || finputFilter) return;
    finputFilter = std::make_unique<TchildInput>(this);
    qApp->installEventFilter(finputFilter.get());
}

// Windows destroyed but not yet freed: a window may be destroyed inside its own event, so it is
// freed on the next turn of the message loop, or when its class goes.
void freeWindow(TplainWindow* w) {
    if (plainWindows().count(w)) delete w;
}

// ---- windows of other programs ----

// Handles of windows of other programs: never equal to a handle of this program's windows, which
// are multiples of four.
std::mutex remoteLock;
std::map<uintptr_t, std::string>& remoteWindows() {
    static std::map<uintptr_t, std::string> table;
    return table;
}
uintptr_t nextRemoteId = 0x102;

int cursorCount = 0;
bool quitPending = false;
int quitCode = 0;

} // namespace

// ---- window classes ----

bool RegisterClass(const WNDCLASS& wc) {
    if (wc.lpszClassName.empty() || !wc.lpfnWndProc || classes().count(wc.lpszClassName)) return false;
    classes()[wc.lpszClassName] = wc;
    return true;
}

bool UnregisterClass(const std::string& className) {
    if (!classes().count(className)) return false;
    std::vector<TplainWindow*> gone;
    for (TplainWindow* w : plainWindows()) {
        if (w->fclass != className) continue;
        if (!w->destroyed) return false;
        gone.push_back(w);
    }
    for (TplainWindow* w : gone) freeWindow(w);
    classes().erase(className);
    return true;
}

HWND CreateWindow(const std::string& className, const std::string& title, uint32_t style, int x, int y,
                  int width, int height, HWND parent) {
    const auto it = classes().find(className);
    if (it == classes().end()) return nullptr;
    TWinControl* parentControl = nullptr;
    if (parent && !(parentControl = FindControl(parent))) return nullptr;
    // An overlapped window (no popup or child style) always has a caption.
    if (!parentControl && !(style & WS_POPUP)) style |= WS_CAPTION;
    auto* w = new TplainWindow(it->second, style);
    w->setCaption(title);
    w->SetBounds(x, y, std::max(0, width), std::max(0, height));
    if (parentControl) {
        w->setParent(parentControl);
    } else {
        w->setVisible(false);
    }
    const HWND wnd = w->Handle();
    w->setCursor(it->second.hCursor);
    w->watchChildInput();
    if (!parentControl) w->listen();
    return wnd;
}

bool DestroyWindow(HWND wnd) {
    TplainWindow* w = plainWindowOf(wnd);
    if (!w || w->destroyed) return false;
    w->destroyed = true;
    w->stopListening();
    if (QWidget* q = windowWidget(wnd)) q->hide();
    w->fproc(wnd, WM_DESTROY, 0, 0);
    // The controls inside belong to their owners, who free them.
    while (w->ControlCount() > 0) w->Controls(w->ControlCount() - 1)->setParent(nullptr);
    QTimer::singleShot(0, qApp, [w] { freeWindow(w); });
    return true;
}

intptr_t DefWindowProc(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    TplainWindow* w = plainWindowOf(wnd);
    if (!w) return 0;
    if (msg == WM_CLOSE) {
        DestroyWindow(wnd);
        return 0;
    }
    TMessage m{msg, wParam, lParam, 0};
    w->defaultProc(m);
    return m.Result;
}

intptr_t GetWindowLong(HWND wnd, int index) {
    TplainWindow* w = plainWindowOf(wnd);
    if (!w) return 0;
    if (index == GWL_STYLE) return static_cast<intptr_t>(w->fstyle);
    return 0; // GWL_HWNDPARENT: no window here has an owner
}

intptr_t SetWindowLong(HWND wnd, int index, intptr_t value) {
    TplainWindow* w = plainWindowOf(wnd);
    if (!w || index != GWL_STYLE) return 0;
    const intptr_t old = static_cast<intptr_t>(w->fstyle);
    w->fstyle = static_cast<uint32_t>(value);
    if (QWidget* q = windowWidget(wnd); q && !w->Parent()) {
        const bool shown = q->isVisible();
        // The decoration follows the style whole: a window that lost its caption keeps no
        // title-bar hints, which would still give it a frame.
        const Qt::WindowFlags keep = q->windowFlags() & Qt::WindowStaysOnTopHint;
        q->setWindowFlags(Qt::Window | keep |
                          (w->frameless() ? Qt::WindowFlags(Qt::FramelessWindowHint)
                                          : Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                                Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        if (shown) q->show();
    }
    return old;
}

bool ShowWindow(HWND wnd, int cmd) {
    TplainWindow* w = plainWindowOf(wnd);
    if (!w || w->destroyed) return false;
    QWidget* q = windowWidget(wnd);
    const bool was = q && q->isVisible();
    if (cmd == SW_HIDE) {
        w->setVisible(false);
        return was;
    }
    if (cmd == SW_SHOWMAXIMIZED && q && !w->Parent()) {
        // The screen the window was put on when it holds the window's corner (screens of their
        // own all begin at (0, 0)), else the one that holds the corner.
        const QPoint corner(w->Left(), w->Top());
        QScreen* screen = q->screen();
        if (!screen || !screen->geometry().contains(corner)) screen = QGuiApplication::screenAt(corner);
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect g = w->frameless() ? screen->geometry() : screen->availableGeometry();
            w->SetBounds(g.x(), g.y(), g.width(), g.height());
        }
        w->setVisible(true);
        if (w->frameless()) q->showFullScreen();
        else q->showMaximized();
        // The offscreen platform has no stacking to change.
        if (QGuiApplication::platformName() != "offscreen") {
            q->raise();
            q->activateWindow();
        }
        return was;
    }
    w->setVisible(true);
    return was;
}

bool GetClientRect(HWND wnd, TRect& r) {
    int w = 0, h = 0;
    if (!WindowClientSize(wnd, w, h)) return false;
    r = Rect(0, 0, w, h);
    return true;
}

int ShowCursor(bool show) {
    const int before = cursorCount;
    cursorCount += show ? 1 : -1;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (before >= 0 && cursorCount < 0) QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        if (before < 0 && cursorCount >= 0) QGuiApplication::restoreOverrideCursor();
    }
    return cursorCount;
}

// ---- the message loop ----

void PostQuitMessage(int code) {
    quitPending = true;
    quitCode = code;
    // Queued, as the quit message is: what was posted before it is handled first.
    if (qApp) QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

int RunMessageLoop() {
    if (!qApp) return 0;
    if (quitPending) {
        // The quit came before the loop ran (its queued call went by outside a loop).
        QCoreApplication::processEvents();
        quitPending = false;
        return quitCode;
    }
    const int code = QApplication::exec();
    quitPending = false;
    return code;
}

// ---- finding windows ----

std::string WindowFinderFolder() {
    const std::string runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/' && userOnlyFolder(runtime, false)) {
        const std::string folder = runtime + "/Corvath-windows";
        if (userOnlyFolder(folder, true)) return folder;
    }
    std::string temp = GetEnvironmentVariable("TMPDIR");
    if (temp.empty() || temp[0] != '/') temp = "/tmp";
    const std::string folder = temp + "/Corvath-" + GetUserName() + "-windows";
    return userOnlyFolder(folder, true) ? folder : std::string();
}

HWND FindWindow(const std::string& className, const std::string& title) {
    for (TplainWindow* w : plainWindows())
        if (w->fclass == className && !w->destroyed && !w->Parent() && (title.empty() || w->Caption() == title))
            return w->Handle();
    if (!qApp) return nullptr;
    const std::string path = socketPath(className);
    if (path.empty()) return nullptr;
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(path));
    if (!probe.waitForConnected(1000)) return nullptr;
    probe.disconnectFromServer();
    std::lock_guard<std::mutex> guard(remoteLock);
    for (const auto& [id, p] : remoteWindows())
        if (p == path) return reinterpret_cast<HWND>(id);
    const uintptr_t id = nextRemoteId;
    nextRemoteId += 4;
    remoteWindows()[id] = path;
    return reinterpret_cast<HWND>(id);
}

intptr_t SendRemoteMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(remoteLock);
        const auto it = remoteWindows().find(reinterpret_cast<uintptr_t>(wnd));
        if (it == remoteWindows().end()) return 0;
        path = it->second;
    }
    if (!acceptedFromOutside(msg)) return 0;
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(path));
    if (!s.waitForConnected(1000)) return 0;
    const std::string request = std::to_string(msg) + " " + std::to_string(wParam) + " " + std::to_string(lParam) + "\n";
    s.write(request.c_str());
    if (!s.waitForBytesWritten(1000)) return 0;
    // The other program answers when its window has handled the message; a few seconds at most.
    QDeadlineTimer deadline(4000);
    while (!s.canReadLine()) {
        if (deadline.hasExpired() || s.state() != QLocalSocket::ConnectedState) break;
        s.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (!s.canReadLine()) return 0;
    return static_cast<intptr_t>(std::strtoll(s.readLine(64).constData(), nullptr, 10));
}
