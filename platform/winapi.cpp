#include "winapi.h"
#include "sysutils.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>
#include <map>
#include <mutex>

std::string SpecialFolderPath(int csidl) {
    QString path;
    switch (csidl) {
    case CSIDL_DESKTOP: path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); break;
    case CSIDL_PERSONAL: path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
    case CSIDL_APPDATA: path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); break;
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case CSIDL_FONTS: path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fonts"; break;
    case CSIDL_PICTURES: path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); break;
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

bool isNonInteractive() {
    return nonInteractive || qApp == nullptr || QGuiApplication::platformName() == "offscreen" ||
           QGuiApplication::platformName() == "minimal";
}

void setMessageLogger(std::function<void(const std::string&)> logger) { messageLogger() = std::move(logger); }

int MessageBox(HWND, const std::string& text, const std::string& caption, uint32_t flags) {
    if (isNonInteractive()) {
        const std::string line = "message box [" + caption + "] " + text;
        std::fprintf(stderr, "%s\n", line.c_str());
        if (messageLogger()) messageLogger()(line);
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

TOSVersion GetVersionInfo() {
    TOSVersion v;
    v.Major = 10;
    v.Minor = 0;
    v.NT = true;
    v.AMD64 = QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
    return v;
}
