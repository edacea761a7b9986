#include "r_log.h"

#include "r_fileBase.h"
#include "sysutils.h"
#include "winapi.h"

#include <fcntl.h>
#include <unistd.h>

namespace r_log {
Tlog* log = nullptr;
std::string logname = "log";

std::string str2(int v) { return v >= 0 && v < 10 ? "0" + IntToStr(v) : IntToStr(v); }

std::string SQLtimestamp() {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    const TDateTime now = Now();
    DecodeDate(now, y, mo, d);
    DecodeTime(now, h, mi, s, ms);
    return IntToStr(y) + "-" + str2(mo) + "-" + str2(d) + " " + str2(h) + "-" + str2(mi) + "-" + str2(s);
}

void r_log_initialization() {
    log = nullptr;
    logname = "log";
}

void r_log_finalization() {
    delete log;
    log = nullptr;
    logname.clear();
}
} // namespace r_log

// ---- Tlog ----

Tlog::Tlog(const std::string& dir) : list(std::make_unique<TStringList>()) {
    logcnt = GetTickCount();
    userName = GetUserName();
    startTime = r_log::SQLtimestamp();
    logdir = dir.empty() ? r_fileBase::LocationOf(CSIDL_PERSONAL) + "Corvath/" : IncludeTrailingPathDelimiter(dir);
    list->Add(userName + " " + ParamStr0() + "  " + startTime);
}

Tlog::~Tlog() {
    if (list) {
        save();
    } else if (!fname.empty()) {
        log("finishing log");
        r_fileBase::copyFile(fname, logdir + r_log::logname + ".txt");
    }
}

void Tlog::log(const std::string& s) {
    // Text stays UTF-8 here: the file is read back by our own tools, and nothing is lost.
    const std::string line = IntToStr(static_cast<uint32_t>(GetTickCount() - logcnt)) + " " + s;
    if (!list) {
        int f = -1;
        if (!r_fileBase::Fileamend(f, fname)) return;
        ::lseek(f, 0, SEEK_END);
        const std::string bytes = line + "\r";
        r_fileBase::FileWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
        r_fileBase::FileClose(f);
        return;
    }
    list->Add(line);
    if (saveEachTime) save();
    if (list->Count() > 1000) purge();
}

void Tlog::save() {
    if (!list) return;
    try {
        // A missing folder is made: a log that never reaches its file tells nothing after a crash.
        if (fname.empty()) {
            ForceDirectories(logdir);
            list->SaveToFile(logdir + r_log::logname + ".txt");
        }
        if (!fuserDir.empty()) {
            ForceDirectories(fuserDir);
            list->SaveToFile(fuserDir + userName + " " + startTime + ".txt");
        }
    } catch (...) {
    }
}

void Tlog::saveTo(const std::string& filename) {
    if (!list) return;
    try {
        list->SaveToFile(filename);
    } catch (...) {
    }
}

void Tlog::takebreath() {
    if (!list) return;
    list->BeginUpdate();
    list->Add("dummy");
    list->Delete(list->Count() - 1);
    list->EndUpdate();
}

void Tlog::purge() {
    if (!list) return;
    temp = std::make_unique<TStringList>();
    temp->Add(list->Strings(0));
    if (list->Count() > 1) temp->Add(list->Strings(1));
    temp->Add("purged");
    for (int i = 800; i < list->Count(); ++i) temp->Add(list->Strings(i));
    list = std::move(temp);
}

void Tlog::setName(const std::string& Value) {
    if (list) saveTo(Value);
    list.reset();
    fname = Value;
}

void Tlog::setUserDir(const std::string& Value) {
    fuserDir = IncludeTrailingPathDelimiter(Value);
    TStringList files;
    r_fileBase::FileList(fuserDir, "txt", files);
    const TDateTime now = Now();
    for (int i = 0; i < files.Count(); ++i) {
        // File times are UTC; the age compares against local now as the archive rule has it.
        if (r_fileBase::FileDateTime(files.Strings(i)) + limit < now) ::DeleteFile(files.Strings(i));
    }
}
