#include "winapi.h"
#include "process.h"
#include "sysutils.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

namespace {
// A process started without HOME (a service, "env -i") is given the home folder that the user
// database names for its user, as a login would have: without it the window system's library
// takes the root folder for the home ("//Documents"). Set for the whole process, so that every
// folder and every program it starts agree.
void setHomeWhenMissing() {
    if (const char* home = std::getenv("HOME"); home && *home) return;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        ::setenv("HOME", pw->pw_dir, 1);
}
// The user's folder of that kind ("DOCUMENTS", "DESKTOP", "PICTURES") as user-dirs.dirs names it
// and xdg-user-dir reads it: the last line for the kind counts, its value in double quotes with
// backslash escapes, "$HOME" or "${HOME}" at its start standing for the home folder. fallback
// (under the home folder) when the file names none, or names a folder that is not absolute: an
// empty or relative value would put the user's files in whatever folder the program runs in.
std::string xdgUserDir(const std::string& kind, const std::string& fallback) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirs);
    const std::string key = "XDG_" + kind + "_DIR=";
    std::string line, value;
    bool named = false;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.compare(0, key.size(), key) != 0) continue;
        std::string v = t.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        std::string plain;
        for (const char* h : {"${HOME}", "$HOME"})
            if (v.compare(0, std::strlen(h), h) == 0) {
                plain = home;
                v = v.substr(std::strlen(h));
                break;
            }
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) ++i;
            plain += v[i];
        }
        value = plain;
        named = true;
    }
    if (!named || value.empty() || value[0] != '/') return home + fallback;
    return value;
}
} // namespace

std::string SpecialFolderPath(int csidl) {
    setHomeWhenMissing();
    QString path;
    switch (csidl) {
    case CSIDL_DESKTOP: return ExcludeTrailingPathDelimiter(xdgUserDir("DESKTOP", "/Desktop"));
    case CSIDL_PERSONAL: return ExcludeTrailingPathDelimiter(xdgUserDir("DOCUMENTS", "/Documents"));
    case CSIDL_APPDATA: path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); break;
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case CSIDL_FONTS: path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fonts"; break;
    case CSIDL_PICTURES: return ExcludeTrailingPathDelimiter(xdgUserDir("PICTURES", "/Pictures"));
    case CSIDL_PROFILE: path = QStandardPaths::writableLocation(QStandardPaths::HomeLocation); break;
    case CSIDL_SYSTEM: return "/usr/bin";
    case CSIDL_PROGRAM_FILES: return "/opt";
    default: return {};
    }
    return ExcludeTrailingPathDelimiter(path.toStdString());
}

uint32_t RegisterWindowMessage(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, uint32_t, std::less<>> ids;
    std::lock_guard<std::mutex> guard(lock);
    const std::string key = LowerCase(name); // registered names are not case-sensitive
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    const uint32_t id = 0xC000 + static_cast<uint32_t>(ids.size());
    ids.emplace(key, id);
    return id;
}

namespace {
bool nonInteractive = false;
bool offscreenInteractive = false;
std::function<void(const std::string&)>& messageLogger() {
    static std::function<void(const std::string&)> logger;
    return logger;
}

int defaultAnswer(uint32_t flags) {
    const uint32_t kind = flags & 0x0F;
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    switch (kind) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL: return second ? IDNO : IDYES;
    default: return IDOK;
    }
}
} // namespace

void setNonInteractive(bool on) { nonInteractive = on; }

void setOffscreenInteractive(bool on) { offscreenInteractive = on; }

bool isNonInteractive() {
    if (nonInteractive || qApp == nullptr) return true;
    if (offscreenInteractive) return false;
    return QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal";
}

void setMessageLogger(std::function<void(const std::string&)> logger) { messageLogger() = std::move(logger); }

void ReportToLog(const std::string& line) {
    if (messageLogger()) messageLogger()(line);
}

void ReportUnshownBox(const std::string& caption, const std::string& text) {
    const std::string line = "message box [" + caption + "] " + text;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (messageLogger()) messageLogger()(line);
}

int MessageBox(HWND, const std::string& text, const std::string& caption, uint32_t flags) {
    if (isNonInteractive()) {
        ReportUnshownBox(caption, text);
        return defaultAnswer(flags);
    }
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    const uint32_t kind = flags & 0x0F;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (kind == MB_OKCANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if (kind == MB_YESNO) buttons = QMessageBox::Yes | QMessageBox::No;
    if (kind == MB_YESNOCANCEL) buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    box.setStandardButtons(buttons);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

// ---- clipboard ----

bool SetClipboardText(const std::string& text) {
    if (!qApp) return false;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    return true;
}

std::string GetClipboardText() {
    if (!qApp) return {};
    return QGuiApplication::clipboard()->text().toStdString();
}

// ---- sounds ----

namespace {
std::function<void(const std::string&)>& soundRecorder() {
    static std::function<void(const std::string&)> recorder;
    return recorder;
}

// The sound server's player when there is one, else the sound card's.
QString soundPlayer() {
    static const QString player = [] {
        QString p = QStandardPaths::findExecutable("paplay");
        if (p.isEmpty()) p = QStandardPaths::findExecutable("aplay");
        return p;
    }();
    return player;
}
} // namespace

void setSoundRecorder(std::function<void(const std::string&)> recorder) { soundRecorder() = std::move(recorder); }

bool PlaySound(const std::string& file, uint32_t flags) {
    if (file.empty() || !FileExists(file)) return false;
    if (soundRecorder()) {
        soundRecorder()(file);
        return true;
    }
    if (isNonInteractive()) return false;
    const QString player = soundPlayer();
    if (player.isEmpty()) return false;
    QStringList args;
    if (player.endsWith("aplay") && !player.endsWith("paplay")) args << "-q";
    args << QString::fromStdString(file);
    if (flags & SND_ASYNC) return QProcess::startDetached(player, args);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(player, args);
    if (!p.waitForStarted(5000)) return false;
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MessageBeep(uint32_t) {
    if (soundRecorder()) {
        soundRecorder()("beep");
        return true;
    }
    if (!qApp || isNonInteractive()) return false;
    QApplication::beep();
    return true;
}

bool ClipCursor(const TRect*) { return true; }

// ---- memory ----

bool GlobalMemoryStatus(uint64_t& totalPhys, uint64_t& availPhys) {
    totalPhys = 0;
    availPhys = 0;
    std::ifstream f("/proc/meminfo");
    if (!f) return false;
    std::string line;
    bool total = false, avail = false;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string key;
        uint64_t kb = 0;
        if (!(in >> key >> kb)) continue;
        if (key == "MemTotal:") {
            totalPhys = kb * 1024;
            total = true;
        } else if (key == "MemAvailable:") {
            availPhys = kb * 1024;
            avail = true;
        }
    }
    if (avail && availPhys > totalPhys) availPhys = totalPhys;
    return total && avail;
}

TOSVersion GetVersionInfo() {
    TOSVersion v;
    v.Major = 10;
    v.Minor = 0;
    v.NT = true;
    v.AMD64 = QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
    return v;
}
