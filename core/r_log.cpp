#include "r_log.h"

#include "r_fileBase.h"
#include "sysutils.h"

#include <cerrno>
#include "winapi.h"

#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

// Adds tail to a file that holds exactly bytes bytes: what was last saved there. A file that is
// missing, or changed since, is left alone (false), to be written whole.
bool appendTo(const std::string& name, int64_t& bytes, const std::string& tail) {
    const int f = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (f < 0) return false;
    struct stat st {};
    bool ok = ::fstat(f, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes;
    size_t done = 0;
    while (ok && done < tail.size()) {
        const ssize_t n = ::write(f, tail.data() + done, tail.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(f) == 0 && ok;
    if (ok) bytes += static_cast<int64_t>(tail.size());
    return ok;
}

} // namespace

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
    if (saveEachTime) saveNew();
    if (list->Count() > 1000) purge();
}

std::string Tlog::userFile() const {
    return fuserDir + userName + " " + startTime + ".txt";
}

void Tlog::save() {
    if (!list) return;
    savedLines = -1;
    try {
        // A missing folder is made: a log that never reaches its file tells nothing after a crash.
        bool ok = true;
        if (fname.empty()) {
            ForceDirectories(logdir);
            ok = list->SaveToFile(logdir + r_log::logname + ".txt");
        }
        if (!fuserDir.empty()) {
            ForceDirectories(fuserDir);
            ok = list->SaveToFile(userFile()) && ok;
        }
        if (ok) {
            int64_t bytes = 0;
            for (int i = 0; i < list->Count(); ++i)
                bytes += static_cast<int64_t>(list->Strings(i).size()) + 2; // CR LF
            logBytes = userBytes = bytes;
            savedLines = list->Count();
        }
    } catch (...) {
    }
}

// The lines added since the last save are appended to the files, which then hold the bytes that
// save would write, without rewriting and flushing the whole file for every line. Whatever stands
// in the way (no save yet, a purge, a file changed or gone) makes it a whole save.
void Tlog::saveNew() {
    if (savedLines < 0 || savedLines > list->Count()) {
        save();
        return;
    }
    std::string tail;
    for (int i = savedLines; i < list->Count(); ++i) tail += list->Strings(i) + sLineBreak;
    bool ok = true;
    if (fname.empty()) ok = appendTo(logdir + r_log::logname + ".txt", logBytes, tail);
    if (ok && !fuserDir.empty()) ok = appendTo(userFile(), userBytes, tail);
    if (ok)
        savedLines = list->Count();
    else
        save();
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
    savedLines = -1; // the files still hold the long list: the next save writes them whole
}

void Tlog::setName(const std::string& Value) {
    if (list) saveTo(Value);
    list.reset();
    fname = Value;
}

void Tlog::setUserDir(const std::string& Value) {
    // An empty folder means no copy: as a folder it would be the root, whose old text files
    // would be deleted and which would get the copies.
    fuserDir = Value.empty() ? std::string() : IncludeTrailingPathDelimiter(Value);
    savedLines = -1; // no copy there yet
    if (fuserDir.empty()) return;
    TStringList files;
    r_fileBase::FileList(fuserDir, "txt", files);
    const TDateTime now = Now();
    for (int i = 0; i < files.Count(); ++i) {
        // File times are UTC; the age compares against local now as the archive rule has it.
        if (r_fileBase::FileDateTime(files.Strings(i)) + limit < now) ::DeleteFile(files.Strings(i));
    }
}
