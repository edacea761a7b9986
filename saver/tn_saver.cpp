#include "tn_saver.h"

#include "forms.h"
#include "r_LiteIni.h"
#include "r_Monitors.h"
#include "r_base.h"
#include "r_fileBase.h"
#include "r_log.h"
#include "screen.h"
#include "sysutils.h"
#include "tn_SunSettings.h"
#include "tn_dataFolder.h"
#include "tn_earth.h"
#include "wndclass.h"

#include <cstdlib>
#include <memory>

namespace tn_saver {

TwallPageFactory wallPageFactory;
TiniLite* settingsIni = nullptr;
TWinControl* page = nullptr;
TPoint startPos;

namespace {
HWND saverWindow = nullptr;
int lockHandle = -1;
// The application's message hook before the saver's own was put in front of it.
TMessageEvent chainedHook;

void releaseLock() {
    if (lockHandle >= 0) r_fileBase::FileClose(lockHandle);
    lockHandle = -1;
}

// Whether a pointer at p, on the screen, has moved far enough from where it was at the start.
bool movedAway(TPoint p) {
    if (startPos == noPosition) {
        startPos = p;
        return false;
    }
    return std::abs(p.X - startPos.X) > moveLimit || std::abs(p.Y - startPos.Y) > moveLimit;
}

// Every mouse move over a window of the program, the globe's, the clock's and the logo's alike,
// passes here with the pointer's place on the screen.
void watchMoves(tagMSG& msg, bool& handled) {
    if (chainedHook) chainedHook(msg, handled);
    // Posted: the window goes by its own procedure, not inside the hook of a message for a
    // control it holds.
    if (msg.message == WM_MOUSEMOVE && saverWindow && movedAway(msg.pt)) PostMessage(saverWindow, WM_CLOSE, 0, 0);
}

void unhook() {
    if (!Application || !saverWindow) return;
    Application->OnMessage = chainedHook;
    chainedHook = nullptr;
    saverWindow = nullptr;
}

// The settings ini of the window's life; a file that cannot be read gives an empty ini.
TiniLite* openSettings() {
    try {
        return new TiniLite(tn_dataFolder::dataFolder() + "locations.txt");
    } catch (const std::exception&) {
        return new TiniLite("");
    }
}

std::string settingOf(const std::string& key) {
    const std::unique_ptr<TiniLite> ini(openSettings());
    return ini->readString("settings", key, "");
}

// D becomes the configuration folder with a fresh log of the saver's own: the main program may be
// running with its log there.
void useConfigFolder(const std::string& dir) {
    r_log::logname = logName;
    ForceDirectories(dir);
    const std::string own = dir + logName + ".txt";
    if (FileExists(own)) DeleteFile(own);
    os->fconfig = IncludeTrailingPathDelimiter(dir);
    os->fsettings->Clear();
}
} // namespace

TsaverMode saverMode(const std::vector<std::string>& args) {
    if (args.empty()) return smFullScreen;
    const std::string a = UpperCase(args[0]);
    if (a.rfind("/P", 0) == 0 || a.rfind("-P", 0) == 0 || (!a.empty() && a[0] == 'P')) return smPreview;
    return smFullScreen;
}

std::string lockFile() {
    const std::string folder = WindowFinderFolder();
    return (folder.empty() ? tn_dataFolder::dataFolder() : IncludeTrailingPathDelimiter(folder)) + lockName;
}

int SaverMain(const std::vector<std::string>& args) {
    if (!os) os = new Tos();
    // The data folder D is the main program's, and so is the one-off move of the old one.
    tn_dataFolder::moveOldDataFolder();
    if (saverMode(args) == smPreview) return 0;

    // The look for a running saver and the making of this one's window are one step: a second
    // start finds the file held until this window is gone.
    // Without a file to hold (a folder that cannot be written), the look alone decides.
    int f = -1;
    ForceDirectories(ExtractFilePath(lockFile()));
    if (r_fileBase::Fileamend(f, lockFile()) && !r_fileBase::FileTryLock(f)) {
        r_fileBase::FileClose(f);
        return 0;
    }
    lockHandle = f;
    if (FindWindow(className)) {
        releaseLock();
        return 0;
    }
    const std::string monitor = settingOf("screensaver monitor");
    TRect box;
    HMONITOR handle = nullptr;
    {
        TmyMonitors monitors;
        const int index = monitor.empty() ? 0 : monitors.findFromFullName(monitor);
        box = monitors.getBox(index);
        if (index < monitors.count()) handle = reinterpret_cast<HMONITOR>(monitors.getItem(index)->handle);
    }
    // Without a window nothing would end the loop.
    if (CreateSaverWindow(box.Left + 50, box.Top + 50, 1300, "Meridane", 800, handle)) RunMessageLoop();

    delete page; // its renderer and clock wait for their workers
    page = nullptr;
    if (settingsIni) settingsIni->changed = false; // the saver writes no settings
    delete settingsIni;
    settingsIni = nullptr;
    UnregisterClass(className);
    unhook();
    releaseLock();
    return 0;
}

HWND CreateSaverWindow(int x, int y, int width, const std::string& title, int height, HMONITOR monitor) {
    settingsIni = openSettings();
    const std::vector<std::string> fixes = checkSettings(settingsIni);
    WNDCLASS wc;
    wc.lpszClassName = className;
    wc.lpfnWndProc = SaverWndProc;
    wc.hCursor = crArrow;
    wc.hbrBackground = clBlack;
    RegisterClass(wc);
    const HWND wnd = CreateWindow(className, title, 0, x, y, width, height, nullptr);
    if (!wnd) return nullptr;
    SetWindowLong(wnd, GWL_STYLE, GetWindowLong(wnd, GWL_STYLE) ^ static_cast<intptr_t>(WS_CAPTION));
    if (monitor) SetWindowMonitor(wnd, monitor);
    ShowWindow(wnd, SW_SHOWMAXIMIZED);
    TRect client;
    GetClientRect(wnd, client);
    // The pointer's place now, the top-left corner (0, 0) as any other; only a window system that
    // keeps the pointer to itself tells it with the first move.
    startPos = WindowSystemPlacesWindows() ? noPosition : GetCursorPos();

    // A base folder without the frame files gives way to the saver's own folder.
    const std::string base = settingsIni->readString("settings", "base directory", "");
    const std::string usable = usableBaseDir(base, os->basedir());
    if (!usable.empty()) os->setBaseDir(usable);
    useConfigFolder(tn_dataFolder::dataFolder());
    os->setAppname("Meridane");
    if (!base.empty() && usable != base)
        ::log("the base directory " + base + " holds no frame file: the saver's folder " + usable +
              " is used instead");
    for (const std::string& line : fixes) ::log("settings: " + line);

    if (wallPageFactory) {
        page = wallPageFactory(wnd, os->basedir(), settingsIni);
    } else {
        auto* globePage = new TglobePage(wnd, os->basedir(), settingsIni);
        globePage->ec->saverWnd = wnd;
        page = globePage;
    }
    if (page) page->SetBounds(0, 0, client.Width(), client.Height());
    ShowCursor(false);
    // The mouse is the wall clock's while it runs: with the cursor hidden a click meant to end it
    // may land on another monitor, where another program's window would take it.
    SetCapture(wnd);
    if (Application && !saverWindow) {
        chainedHook = Application->OnMessage;
        Application->OnMessage = watchMoves;
    }
    saverWindow = wnd;
    return wnd;
}

intptr_t SaverWndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_DESTROY:
        // The mouse goes back to the other programs at once, not when this one has ended.
        if (GetCapture() == window) ReleaseCapture();
        // The next saver may start now: this window can no longer be found.
        if (window == saverWindow) {
            unhook();
            releaseLock();
        }
        if (GetWindowLong(window, GWL_HWNDPARENT) == 0) PostQuitMessage(0);
        return 0;
    case WM_PAINT: break; // the page paints itself
    case WM_COMMAND:
        if (wParam == endCommand) DestroyWindow(window);
        break;
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN: DestroyWindow(window); break;
    case WM_MOUSEMOVE: {
        // The place in the window's client area, as the globe forwards it, on the screen.
        TPoint p = Point(static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF),
                         static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF));
        ClientToScreen(window, p);
        if (movedAway(p)) DestroyWindow(window);
        break;
    }
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace tn_saver
