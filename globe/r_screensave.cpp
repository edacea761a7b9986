/*
 * Reads and writes the user's screen saver setting and starts the wall clock program. A path goes
 * through DosName before it is stored, and the product's own path goes through it again in
 * saverIsCurrent, so that both sides of that comparison have the same form. launchWallClock works
 * apart from the setting: it closes a running window, checks that the program is there and only
 * then starts it.
 */
#include "r_screensave.h"

#include "process.h"
#include "r_fileBase.h"
#include "registry.h"
#include "sysutils.h"
#include "wndclass.h"

namespace {
const char* const desktopKey = "\\Control Panel\\Desktop";
const char* const saverValue = "SCRNSAVE.EXE";
} // namespace

std::string getSaverName() {
    TRegistry reg;
    reg.setRootKey(HKEY_CURRENT_USER);
    std::string result;
    if (reg.OpenKeyReadOnly(desktopKey)) result = reg.ReadString(saverValue);
    reg.CloseKey();
    return result;
}

bool setSaverName(const std::string& name) {
    std::string target;
    if (!name.empty()) {
        target = DosName(name);
        // A file that is not there is no screen saver: the current setting stays.
        if (target.empty()) return false;
    }
    TRegistry reg(KEY_WRITE);
    reg.setRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(desktopKey, false)) {
        // Installing a saver file into the desktop's own list has no counterpart here.
        return false;
    }
    bool ok = true;
    try {
        // An empty target can only come from an empty name here, since a missing file has already
        // returned above.
        if (!target.empty()) reg.WriteString(saverValue, target);
        else reg.DeleteValue(saverValue);
    } catch (const ERegistryException&) {
        ok = false;
    }
    reg.CloseKey();
    return ok;
}

std::string DosName(const std::string& name) { return r_fileBase::FileExists(name) ? name : std::string(); }

std::string productSaverName() { return r_fileBase::LocationOf(CSIDL_SYSTEM) + "meridane_saver.scr"; }

bool saverIsCurrent() {
    const std::string current = getSaverName();
    // Without the test for empty, an unset saver would equal the empty string DosName gives when
    // the product's file is missing.
    return !current.empty() && SameText(current, DosName(productSaverName()));
}

std::string wallClockProgram(const std::string& baseDir) {
    return IncludeTrailingPathDelimiter(baseDir) + saverProgramName;
}

bool launchWallClock(const std::string& baseDir, std::string& report) {
    // SendMessage returns only after the window has handled WM_CLOSE, so the old clock has its
    // turn before the new one starts.
    if (const HWND running = FindWindow(saverClassName)) SendMessage(running, WM_CLOSE, 0, 0);
    const std::string program = wallClockProgram(baseDir);
    if (!FileExists(program)) {
        report = program + " was not found";
        return false;
    }
    const bool started = StartProgram(program, {"wall"});
    report = program + (started ? " started" : " could not be started");
    return started;
}
