#include "tn_saver.h"

#include "forms.h"
#include "r_LiteIni.h"
#include "r_Monitors.h"
#include "r_base.h"
#include "r_fileBase.h"
#include "r_log.h"
#include "sysutils.h"
#include "tn_earth.h"
#include "wndclass.h"

#include <cstdlib>
#include <memory>

namespace tn_saver {

TwallPageFactory wallPageFactory;
TiniLite* settingsIni = nullptr;
TWinControl* page = nullptr;
int lastX = 0, lastY = 0;

namespace {
// The settings ini of the window's life; a file that cannot be read gives an empty ini.
TiniLite* openSettings() {
    try {
        return new TiniLite(dataDir() + "locations.txt");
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

std::string dataDir() { return IncludeTrailingPathDelimiter(os->documents) + "Corvath/Tarnwell/Globe/"; }

void moveOldDataFolder() {
    const std::string shared = r_fileBase::LocationOfProgramData() + "Tarnwell/";
    const std::string old = shared + "globe/";
    if (DirectoryExists(old)) {
        const std::string d = dataDir();
        os->MakeDirectory(d);
        TStringList files;
        os->ShortFileList(old, "*", &files);
        for (int i = 0; i < files.Count(); ++i) {
            const std::string name = ExtractFileName(files.Strings(i));
            if (os->copyfile(old + name, d + name)) os->deletefile(old + name);
        }
        RemoveDir(old);
    }
    if (DirectoryExists(shared)) RemoveDir(shared); // only when empty
}

int SaverMain(const std::vector<std::string>& args) {
    if (!os) os = new Tos();
    moveOldDataFolder();
    if (saverMode(args) == smPreview) return 0;

    if (FindWindow(className)) return 0;
    const std::string monitor = settingOf("screensaver monitor");
    TRect box;
    {
        TmyMonitors monitors;
        box = monitors.getBox(monitor.empty() ? 0 : monitors.findFromFullName(monitor));
    }
    // Without a window nothing would end the loop.
    if (CreateSaverWindow(box.Left + 50, box.Top + 50, 1300, "Meridane", 800)) RunMessageLoop();

    delete page; // its renderer and clock wait for their workers
    page = nullptr;
    if (settingsIni) settingsIni->changed = false; // the saver writes no settings
    delete settingsIni;
    settingsIni = nullptr;
    UnregisterClass(className);
    return 0;
}

HWND CreateSaverWindow(int x, int y, int width, const std::string& title, int height) {
    settingsIni = openSettings();
    lastX = 0;
    lastY = 0;
    WNDCLASS wc;
    wc.lpszClassName = className;
    wc.lpfnWndProc = SaverWndProc;
    wc.hCursor = crArrow;
    wc.hbrBackground = clBlack;
    RegisterClass(wc);
    const HWND wnd = CreateWindow(className, title, 0, x, y, width, height, nullptr);
    if (!wnd) return nullptr;
    SetWindowLong(wnd, GWL_STYLE, GetWindowLong(wnd, GWL_STYLE) ^ static_cast<intptr_t>(WS_CAPTION));
    ShowWindow(wnd, SW_SHOWMAXIMIZED);
    TRect client;
    GetClientRect(wnd, client);

    const std::string base = settingsIni->readString("settings", "base directory", "");
    if (!base.empty()) os->setBaseDir(base);
    useConfigFolder(dataDir());
    os->setAppname("Meridane");

    if (wallPageFactory) {
        page = wallPageFactory(wnd, os->basedir(), settingsIni);
    } else {
        auto* globePage = new TglobePage(wnd, os->basedir(), settingsIni);
        globePage->ec->saverWnd = wnd;
        page = globePage;
    }
    if (page) page->SetBounds(0, 0, client.Width(), client.Height());
    ShowCursor(false);
    return wnd;
}

intptr_t SaverWndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_DESTROY:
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
        const int x = static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFFF);
        const int y = static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
        // A recorded 0 stands for no position yet: the move is only recorded.
        if (lastX != 0 && lastY != 0 && (std::abs(x - lastX) > 10 || std::abs(y - lastY) > 10))
            DestroyWindow(window);
        lastX = x;
        lastY = y;
        break;
    }
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

} // namespace tn_saver
