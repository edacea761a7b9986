#include "r_wait2.h"

#include "screen.h"
#include "wndclass.h"

#include <chrono>
#include <cmath>

namespace r_wait2 {
TwaitWin* ww = nullptr;
bool forceShowPercent = false;
TWinControl* ownerWin = nullptr;
TWinControl* hostwin = nullptr;
TNotifyEvent waitNotify;
} // namespace r_wait2

using namespace r_wait2;

namespace {

constexpr COLORREF backColour = 0x78503C;
constexpr COLORREF barColour = 0xEAC8AC;
constexpr COLORREF white = 0xFFFFFF;

// A font of character height `height` pixels in the face, as the painter draws with it.
HFONT getfont(int height, const std::string& face) {
    LOGFONT lf;
    lf.lfHeight = -height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = 0;        // ANSI
    lf.lfClipPrecision = 16; // CLIP_LH_ANGLES
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = 4;
    lf.lfFaceName = face;
    return CreateFontIndirect(&lf);
}

// The width of text in a font of that height, as the window's canvas measures it.
int textWidth(int height, const std::string& face, const std::string& text) {
    if (text.empty()) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = getfont(height, face);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE sz;
    GetTextExtentPoint32(dc, text, &sz);
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return sz.cx;
}

// The window of the wait window unless its owner has freed it.
TwaitWin* liveWindow() {
    if (ww && !isLiveObject(ww)) ww = nullptr;
    return ww;
}

} // namespace

// ---- TwaitThread ----

TwaitThread::TwaitThread(HWND window, HDC windowDC, bool percentShown, const std::string& face)
    : TThread(true), dc1(windowDC), win(window), withPercent(percentShown), fontname(face) {
    FreeOnTerminate = false;
}

TwaitThread::~TwaitThread() {
    if (Started()) {
        finishPainting();
        WaitFor();
    }
    releaseResources();
}

void TwaitThread::setCaption(const std::string& value) {
    std::lock_guard lock(flock);
    caption = value;
}

void TwaitThread::setCaption2(const std::string& value) {
    std::lock_guard lock(flock);
    caption2 = value;
}

void TwaitThread::setPercent(double value) {
    std::lock_guard lock(flock);
    percent = value;
}

void TwaitThread::setWithPercent(bool value) {
    std::lock_guard lock(flock);
    withPercent = value;
}

std::string TwaitThread::getCaption() {
    std::lock_guard lock(flock);
    return caption;
}

std::string TwaitThread::getCaption2() {
    std::lock_guard lock(flock);
    return caption2;
}

double TwaitThread::getPercent() {
    std::lock_guard lock(flock);
    return percent;
}

void TwaitThread::pause() {
    std::lock_guard lock(flock);
    fpaused = true;
}

void TwaitThread::resume() {
    {
        std::lock_guard lock(flock);
        fpaused = false;
    }
    fwake.notify_all();
    if (!Started()) Start();
}

bool TwaitThread::paused() {
    std::lock_guard lock(flock);
    return fpaused;
}

void TwaitThread::finishPainting() {
    {
        std::lock_guard lock(flock);
        finish = true;
    }
    OnTerminate = nullptr;
    Terminate();
    {
        std::lock_guard lock(flock);
        fpaused = false;
    }
    fwake.notify_all();
}

void TwaitThread::loadPictures() {
    const std::string dir = os ? os->basedir() : std::string();
    if (dir.empty() || !os->FileExists(dir + "mini1.bmp")) return;
    std::unique_ptr<TrawBitmap24>* pics[5] = {&rat1, &rat2, &rat3, &rat4, &rat5};
    for (int i = 0; i < 5; ++i) {
        *pics[i] = std::make_unique<TrawBitmap24>();
        // A missing later picture stays empty.
        (void)(*pics[i])->loadfromFile(dir + "mini" + std::to_string(i + 1) + ".bmp");
    }
}

TRect TwaitThread::barRect(const TRect& client) {
    TRect r = Rect(10, 50, client.Right - 10, 64);
    if (r.Right - r.Left > 400) {
        r.Right = (client.Left + client.Right) / 2 + 200;
        r.Left = r.Right - 400;
    }
    return r;
}

std::string TwaitThread::percentText(double percent) {
    return std::to_string(static_cast<int>(std::nearbyint(std::min(percent, 100.0)))) + "%";
}

void TwaitThread::prepare() {
    rb = std::make_unique<TrawBitmap24>();
    if (!GetClientRect(win, t)) t = Rect(0, 0, 0, 0);
    rb->setsize(t.Width(), t.Height());
    font1 = getfont(13, fontname);
    font2 = getfont(11, fontname);
    br = CreateSolidBrush(backColour);
    br1 = CreateSolidBrush(barColour);
    takeBitmapDC();
}

void TwaitThread::takeBitmapDC() {
    bar = barRect(t);
    dc = rb->dc();
    if (!dc) return;
    save = SelectObject(dc, font1);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetTextColor(dc, white);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
}

void TwaitThread::drawFrame() {
    if (!rb) return;
    // A window resized since the last frame gets a frame bitmap of its new size.
    if (TRect now; GetClientRect(win, now) && now != t) {
        if (dc && save) SelectObject(dc, save);
        save = nullptr;
        t = now;
        rb->setsize(t.Width(), t.Height());
        takeBitmapDC();
    }
    if (!dc) return;
    FillRect(dc, &t, br);
    if (drawWithPercent && drawPercent >= 0) {
        FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        const double pc = std::min(drawPercent, 100.0);
        if (pc > 0) {
            TrawBitmap24* pics[5] = {rat1.get(), rat2.get(), rat3.get(), rat4.get(), rat5.get()};
            TrawBitmap24* pic = pics[cnt % 5];
            if (rat1 && !rat1->isEmpty() && pic && !pic->isEmpty()) {
                // The picture walks along the bar, entering at its left end, and is cut at its ends.
                const int span = bar.Right - bar.Left + rat1->width();
                const int pos = static_cast<int>(std::nearbyint(span * pc / 100));
                for (int row = 0; row < pic->height(); ++row)
                    for (int col = 0; col < pic->width(); ++col) {
                        const int x = bar.Left - pic->width() + pos + col;
                        if (x < bar.Left || x > bar.Right) continue;
                        Tbgr c;
                        pic->getPixel(col, row, c);
                        rb->setPixel(x, bar.Top + row, c);
                    }
            } else {
                const TRect filled =
                    Rect(bar.Left, bar.Top,
                         bar.Left + static_cast<int>(std::nearbyint((bar.Right - bar.Left) * pc / 100)), bar.Bottom);
                FillRect(dc, &filled, br1);
            }
        }
        TextOut(dc, t.Right / 2, bar.Bottom + 2, percentText(drawPercent));
    }
    if (!drawCaption.empty()) {
        TextOut(dc, t.Right / 2, 6, drawCaption);
        SIZE sz;
        GetTextExtentPoint32(dc, drawCaption, &sz);
        // A row of growing dots after the caption.
        for (int i = 1; i <= cnt % 10; ++i) rb->setPixel(t.Right / 2 + sz.cx / 2 + 4 * i, 18, static_cast<int>(white));
        if (!drawCaption2.empty()) {
            SelectObject(dc, font2);
            SetTextColor(dc, 0xDCDCDC);
            TextOut(dc, t.Right / 2, 24, drawCaption2);
            SetTextColor(dc, white);
            SelectObject(dc, font1);
        }
    } else {
        for (int i = 1; i <= cnt % 15; ++i) {
            const int x = 12 * i + 10, y = t.Bottom - 20;
            Ellipse(dc, x - 1, y - 1, x + 2, y + 2);
        }
    }
}

bool TwaitThread::takeFrameState() {
    std::unique_lock lock(flock);
    fwake.wait(lock, [this] { return !fpaused || Terminated(); });
    if (Terminated()) return false;
    drawCaption = caption;
    drawCaption2 = caption2;
    drawPercent = percent;
    drawWithPercent = withPercent;
    return true;
}

void TwaitThread::Execute() {
    prepare();
    while (takeFrameState()) {
        drawFrame();
        bool done;
        {
            std::unique_lock lock(flock);
            fwake.wait_for(lock, std::chrono::milliseconds(200), [this] { return Terminated(); });
            done = finish;
        }
        if (!done && dc) BitBlt(dc1, 0, 0, t.Width(), t.Height(), dc, 0, 0, SRCCOPY);
        ++cnt;
        fframes = cnt;
        if (cnt % 10 == 0) PostMessage(win, WM_USER, 0, 0);
    }
    releaseResources();
}

void TwaitThread::releaseResources() {
    if (dc && save) SelectObject(dc, save);
    save = nullptr;
    dc = nullptr;
    for (HGDIOBJ* h : {&font1, &font2, &br, &br1}) {
        if (*h) DeleteObject(*h);
        *h = nullptr;
    }
    rb.reset();
    rat1.reset();
    rat2.reset();
    rat3.reset();
    rat4.reset();
    rat5.reset();
    if (dc1) ReleaseDC(win, dc1);
    dc1 = nullptr;
}

// ---- TwaitWin ----

TwaitWin::TwaitWin(TWinControl* aowner) : TKXcontrol(aowner) {
    // The painter fills every frame with this colour: the window shows it before the first copy.
    colour = static_cast<TColor>(backColour);
    setColor(colour);
    withBackground = true;
    fshowPercent = forceShowPercent;
    fpercent = -1;
    SetBounds((Screen ? Screen->Width() - 500 : 0) / 2, (Screen ? Screen->Height() - 100 : 0) / 3, 500, 100);
    Show();
    // The window's context is taken here, on the user-interface thread, so that the window has
    // what the painter needs to reach the screen before this thread turns to its long work.
    wt = std::make_unique<TwaitThread>(Handle(), GetDC(Handle()), forceShowPercent, os ? os->fontname() : "");
    wt->loadPictures();
    waitNotify = [this](TObject* sender) { doPercent(sender); };
    BringToFront();
}

TwaitWin::~TwaitWin() {
    // The painter ends before the window goes: it copies nothing more and is waited for.
    wt.reset();
    if (ww == this) {
        ww = nullptr;
        waitNotify = nullptr;
    }
}

void TwaitWin::setcaption(const std::string& value) {
    if (value == fcaption) return;
    fcaption = value;
    if (frunning) wt->pause();
    wt->setCaption(fcaption);
    wt->setPercent(fpercent);
    start();
}

void TwaitWin::setpercent(double value) {
    if (os) os->ClearNull();
    if (std::trunc(fpercent) == std::trunc(value)) return;
    fpercent = value;
    if (value < 0) return;
    if (frunning) wt->pause();
    if (fcaption.empty()) fcaption = "Processing";
    if (wt->getCaption() != fcaption) wt->setCaption(fcaption);
    wt->setPercent(fpercent);
    start();
}

void TwaitWin::setShowPercent(bool value) {
    fshowPercent = value;
    wt->setWithPercent(value);
}

void TwaitWin::start() {
    forceShowPercent = false;
    const std::string face = os ? os->fontname() : "";
    const std::string caption2 = wt->getCaption2();
    int w = std::max(textWidth(13, face, wt->getCaption()), textWidth(12, face, caption2)) + 80;
    w = std::max(w, 200);
    if (fshowPercent) w = std::max(w, 400);
    // The next caption always restarts the window.
    fcaption.clear();
    const int h = fshowPercent ? 90 : (caption2.empty() ? 40 : 48);
    TWinControl* mainForm = Application ? Application->MainForm : nullptr;
    TPoint at;
    if (mainForm && hostwin) {
        at = mainForm->ScreenToClient(
            hostwin->ClientToScreen(Point((hostwin->Width() - w) / 2, (hostwin->Height() - h) / 2)));
    } else if (mainForm) {
        // Centred across the monitor that shows the main form, a third of the way down. The box is
        // a child of that form: centred on the primary monitor it lay outside a form on another
        // one, where no one saw it.
        TRect mon = Rect(0, 0, Screen ? Screen->Width() : w, Screen ? Screen->Height() : h);
        MONITORINFOEX info;
        if (HMONITOR m = MonitorFromWindow(mainForm->Handle(), MONITOR_DEFAULTTOPRIMARY);
            m && GetMonitorInfo(m, &info))
            mon = info.rcMonitor;
        at = mainForm->ScreenToClient(
            Point(mon.Left + (mon.Width() - w) / 2, mon.Top + (mon.Height() - h) / 3));
    } else {
        at = Point(((ownerWin ? ownerWin->Width() : w) - w) / 2, 40);
    }
    SetBounds(at.X, at.Y, w, h);
    if (os) os->ClearNull();
    frunning = true;
    Show();
    BringToFront();
    wt->resume();
}

void TwaitWin::stop() {
    wt->pause();
    fcaption.clear();
    fpercent = -1;
    frunning = false;
    Hide();
}

void TwaitWin::pause() {
    wt->pause();
    frunning = false;
}

void TwaitWin::resume() {
    frunning = true;
    wt->resume();
}

void TwaitWin::forceRefresh() {
    if (frunning) wt->pause();
    wt->setPercent(fpercent);
    wt->resume();
}

void TwaitWin::doPercent(TObject* sender) {
    if (!fshowPercent) setShowPercent(true);
    if (auto* o = dynamic_cast<TkxObject*>(sender)) setpercent(o->percent());
    else if (auto* c = dynamic_cast<TKXcontrol*>(sender)) setpercent(c->percent());
}

void TwaitWin::WndProc(TMessage& msg) {
    if (msg.Msg == WM_USER) {
        if (os) os->ClearNull();
        return;
    }
    TKXcontrol::WndProc(msg);
}

// ---- unit routines ----

namespace r_wait2 {

bool supressWait() {
    return (!Application || !Application->MainForm) && !ownerWin;
}

void wait(const std::string& text) {
    wait(text, std::string());
}

void wait(const std::string& text, const std::string& text2) {
    if (supressWait()) return;
    try {
        if (!liveWindow()) ww = new TwaitWin(Application && Application->MainForm ? Application->MainForm : ownerWin);
        if (!text.empty()) {
            ww->wt->setCaption2(text2);
            ww->setcaption(text);
        } else {
            ww->stop();
            ww->wt->setCaption("");
            ww->wt->setCaption2("");
        }
    } catch (const std::exception&) {
        ::log("wait failed");
    }
}

void wait(const std::string& text, double percent) {
    if (supressWait()) return;
    forceShowPercent = true;
    wait(text, std::string(), percent);
}

void wait(const std::string& text, const std::string& text2, double percent) {
    if (supressWait()) return;
    if (!liveWindow()) {
        ww = new TwaitWin(Application && Application->MainForm ? Application->MainForm : ownerWin);
        ::log("wait created");
    }
    if (!text.empty()) {
        ww->setShowPercent(true);
        ww->fcaption = text;
        ww->wt->setCaption2(text2);
        ww->setpercent(percent);
    } else {
        ww->stop();
        ww->wt->setCaption("");
        ww->wt->setCaption2("");
        ww->setShowPercent(false);
    }
}

void waitHide() {
    if (supressWait()) return;
    if (liveWindow()) {
        try {
            ww->stop();
        } catch (...) {
        }
        try {
            ww->wt->setCaption("");
            ww->wt->setCaption2("");
        } catch (...) {
        }
    }
    forceShowPercent = false;
}

void r_wait2_initialization() {
    ww = nullptr;
    forceShowPercent = false;
    ownerWin = nullptr;
    hostwin = nullptr;
    waitNotify = nullptr;
}

void r_wait2_finalization() {
    if (liveWindow()) {
        ww->stop();
        TwaitWin* w = ww;
        ww = nullptr;
        delete w;
    }
    waitNotify = nullptr;
    ownerWin = nullptr;
    hostwin = nullptr;
}

} // namespace r_wait2
