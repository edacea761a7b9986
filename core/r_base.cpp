#include "r_base.h"

#include "r_ColourBase.h"
#include "r_Data.h"
#include "r_date.h"
#include "r_dpi.h"
#include "r_Font.h"
#include "r_fileBase.h"
#include "r_LiteIni.h"
#include "r_log.h"
#include "r_colour.h"
#include "r_blitSoft.h"
#include "r_ColourBase.h"
#include "icons.h"
#include "process.h"
#include "registry.h"
#include "screen.h"
#include "stdctrls.h"
#include "unicode.h"
#include "units.h"
#include "winapi.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <cstring>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

// ==== TkxObject and TKXcontrol ====

namespace {

// The library objects alive now, so that a delayed call can tell whether its sender still exists.
std::unordered_set<const TObject*>& liveObjects() {
    static std::unordered_set<const TObject*> set;
    return set;
}

// Takes entries off the top of the procedure-name stack until one pushed by ob is on top (or the
// stack is empty), keeping procOb in step with the top entry.
void unwindProcStack(const TObject* ob) {
    if (!os || !os->procnames || os->procOb == ob) return;
    TStringList& st = *os->procnames;
    if (st.Count() == 0) return;
    st.Delete(st.Count() - 1);
    os->procOb = st.Count() > 0 ? st.Objects(st.Count() - 1) : nullptr;
    while (st.Count() > 0 && st.Objects(st.Count() - 1) != ob) {
        st.Delete(st.Count() - 1);
        os->procOb = st.Count() > 0 ? st.Objects(st.Count() - 1) : nullptr;
    }
}

} // namespace

bool isLiveObject(const TObject* ob) { return ob && liveObjects().count(ob) > 0; }

// ---- TkxObject ----

TkxObject::TkxObject() { liveObjects().insert(this); }

TkxObject::TkxObject(const std::string& aid) : id(aid) { liveObjects().insert(this); }

TkxObject::~TkxObject() {
    liveObjects().erase(this);
    if (os && os != this) os->forgetProcOwner(this);
}

void TkxObject::setpercent(int Value) {
    fpercent = Value;
    if (finishPC == 0) finishPC = 100;
    if (startPc > 0 || finishPC < 100)
        fpercent = static_cast<int>(std::nearbyint(Value / 100.0 * (finishPC - startPc) + startPc));
    if (onPercent) {
        onPercent(this);
    } else if (os && os != this) {
        os->TkxObject::setpercent(fpercent);
    }
}

void TkxObject::seterr(const std::string& Value) {
    unwindProcStack(this);
    std::string v = Value;
    if (!v.empty() && fprocname.empty()) v = UnitName() + "." + ClassName() + "." + v;
    ferr = v;
    if (os) os->err = v;
}

void TkxObject::setproc(const std::string& Value) {
    const std::string v = Value.empty() ? Value : ClassName() + "." + Value;
    fprocname = v;
    if (os) {
        os->procOb = this;
        os->setproc(v);
    }
    seterr("");
    if (v.empty()) extraLogging = false;
}

void TkxObject::log(const std::string& s) {
    if (logging) ::log(UnitName() + "." + ClassName() + "." + s);
}

void TkxObject::logEx(const std::string& s) {
    if (extraLogging) log(s);
}

// ---- TKXcontrol ----

TKXcontrol::TKXcontrol(TComponent* aowner) : TCustomControl(aowner) {
    liveObjects().insert(this);
    if (auto* p = dynamic_cast<TWinControl*>(aowner)) setParent(p);
    try {
        HandleNeeded();
    } catch (...) {
    }
    finishPC = 100;
    colour = dlgColour;
    setColor(dlgColour);
    logging = true;
}

TKXcontrol::~TKXcontrol() {
    liveObjects().erase(this);
    if (os) os->forgetProcOwner(this);
}

void TKXcontrol::sethand(bool Value) {
    fhand = Value;
    setCursor(Value ? crHandPoint : crDefault);
}

void TKXcontrol::setPercent(int Value) {
    fpercent = Value;
    if (startPc > 0 || finishPC < 100)
        fpercent = static_cast<int>(std::nearbyint(Value / 100.0 * (finishPC - startPc) + startPc));
    if (onPercent) onPercent(this);
}

void TKXcontrol::seterr(const std::string& Value) {
    ferr = Value;
    try {
        unwindProcStack(this);
        std::string v = Value;
        if (!v.empty() && fprocname.empty()) v = UnitName() + "." + ClassName() + "." + v;
        ferr = v;
        if (os) os->err = v;
    } catch (...) {
        if (os) os->err = ClassName() + " error error " + ferr;
    }
}

void TKXcontrol::setproc(const std::string& Value) {
    const std::string v = Value.empty() ? Value : UnitName() + "." + ClassName() + "." + Value;
    fprocname = v;
    if (os) {
        os->procOb = this;
        os->setproc(v);
    }
    seterr("");
    if (v.empty()) extraLogging = false;
}

void TKXcontrol::log(const std::string& s) {
    if (logging) ::log(UnitName() + "." + ClassName() + "." + s);
}

void TKXcontrol::logEx(const std::string& s) {
    if (extraLogging) log(s);
}

void TKXcontrol::reenter() {
    if (onReenter) onReenter(this);
}

void TKXcontrol::takeMouse() {
    const TMouseEvent down = OnMouseDown, up = OnMouseUp;
    const TNotifyEvent click = OnClick;
    OnMouseDown = nullptr;
    OnMouseUp = nullptr;
    OnClick = nullptr;
    Perform(WM_LBUTTONDOWN, 0, 0);
    Perform(WM_LBUTTONUP, 0, 0);
    OnMouseDown = down;
    OnMouseUp = up;
    OnClick = click;
}

void TKXcontrol::WndProc(TMessage& msg) {
    if (msg.Msg == WM_ERASEBKGND) {
        msg.Result = 1; // the background is never erased: Paint covers it
        return;
    }
    TCustomControl::WndProc(msg);
}

void TKXcontrol::Paint() {
    TCustomControl::Paint();
    if (os && !os->ffontname.empty()) Canvas()->Font.Name = os->ffontname;
    if (withBackground) {
        for (int i = 0; i < ControlCount(); ++i) {
            const TControl* c = Controls(i);
            if (c->Visible()) Canvas()->ExcludeClipRect(c->BoundsRect());
        }
        Canvas()->Brush.Color = colour;
        Canvas()->Brush.Style = bsSolid;
        Canvas()->FillRect(ClientRect());
    }
    if (onPostPaint) onPostPaint(this);
}

// ==== end of TkxObject and TKXcontrol ====

// ==== Tos ====

namespace {

// The deferred releases and delayed events still waiting; whatever is left at exit is freed by the
// unit's finalization.
std::vector<TTimer*>& pendingReleases() {
    static std::vector<TTimer*> list;
    return list;
}
std::vector<TDelayedEvent*>& pendingEvents() {
    static std::vector<TDelayedEvent*> list;
    return list;
}

template <class T> void forget(std::vector<T*>& list, T* p) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == p) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The program file's name without its extension; a name without one stays whole.
std::string programBaseName(const std::string& path) {
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int windowsVersionCode(const TOSVersion& v) {
    if (v.Major == 4 && v.Minor == 0) return v.NT ? 96 : 95;
    if (v.Major == 4 && v.Minor == 10) return 98;
    if (v.Major == 4 && v.Minor == 90) return 99;
    if (v.Major == 5 && v.Minor == 0) return 100;
    if (v.Major == 5 && v.Minor == 1) return 101;
    if (v.Major == 6 && v.Minor <= 2) return 102 + v.Minor;
    return 90;
}

} // namespace

// ---- creation, folders and configuration ----

Tos::Tos(double magnify) {
    appTitle = "Corvath";
    std::mt19937 gen(std::random_device{}());
    sessionID = std::uniform_int_distribution<uint32_t>(0, 9999998)(gen);
    wm_corvath = RegisterWindowMessage("wm_corvath");
    fffontMagnification = 1;
    userFontMagnification = 1;
    oldmagnification = 1;
    fontTypeFactor = 1;
    fontTypeTopFactor = 0.25;
    maxPercent = 100;
    const std::string program = ParamStr0();
    setBaseDir(ExtractFilePath(program));
    fapp = programBaseName(program);
    for (char& c : fapp)
        if (c == ' ') c = '_';
    ftempdir = fbasedir;
    fsettings = std::make_unique<TStringList>();
    setconfig(fbasedir);
    setAppDir(r_fileBase::LocationOf(CSIDL_LOCAL_APPDATA) + "Corvath/");
    CommonAppDir = fappdir;
    ForceDirectories(CommonAppDir);
    epsgDir = fappdir + "epsg/";
    documents = r_fileBase::LocationOf(CSIDL_PERSONAL);
    const TFormatSettings& fs = FormatSettings();
    thousandseparator = fs.ThousandSeparator ? fs.ThousandSeparator : U',';
    decimalseparator = fs.DecimalSeparator ? fs.DecimalSeparator : U'.';
    getDateman();
    fcorrect = magnify != 0 ? 1 / magnify : 1;
    random = std::make_unique<Trandom>();
    const TOSVersion v = GetVersionInfo();
    fwinID = windowsVersionCode(v);
    if (fwinID == 101 || (fwinID >= 102 && fwinID <= 104)) f64 = v.AMD64;
    useOEM = true;
    procnames = std::make_unique<TStringList>();
    WindowsUserName = GetUserName();
    makeHelperObjects();
}

Tos::~Tos() {
    removeMessageHook();
    log("destroying Tos");
    if (!discardchanges) {
        if (fsettings && fsettings->Count() > 0) {
            fsettings->Sort();
            const std::string file = fconfig + fapp + ".settings";
            std::string old;
            // An unchanged list leaves its file alone, so its date tells when settings last changed.
            if (!ReadFileBytes(file, old) || old != encodeTextBytes(fsettings->Text(), fsettings->Encoding))
                fsettings->SaveToFile(file);
        }
        if (flingua) {
            flingua->Sort();
            flingua->SaveToFile(flinguafile);
            flingua.reset();
        }
    }
    try {
        releaseHelperObjects();
        procnames.reset();
        log("destroyed Tos");
    } catch (...) {
        winYo("! ");
    }
    if (r_log::log) {
        Tlog* l = r_log::log;
        r_log::log = nullptr;
        delete l;
    }
    logging = false;
}

void Tos::setBaseDir(const std::string& Value) {
    fbasedir = IncludeTrailingPathDelimiter(Value);
    // The folder above: the text up to the separator before the final one; the root stays itself.
    const size_t last = fbasedir.size() - 1;
    const size_t prev = last == 0 ? std::string::npos : fbasedir.find_last_of("/\\", last - 1);
    parentdir = prev == std::string::npos ? fbasedir.substr(0, 1) : fbasedir.substr(0, prev + 1);
    if (parentdir.empty() || !IsPathDelimiter(parentdir.back())) parentdir = std::string(1, PathDelim);
    addonDir = parentdir + "add-ons/";
    resourcedir = DirectoryExists(fbasedir + "resources") ? fbasedir + "resources/" : fbasedir;
}

void Tos::setconfig(const std::string& Value) {
    // Compared as folders: the same folder with or without its trailing separator must not reload
    // the list and drop settings that are not saved yet.
    const std::string folder = IncludeTrailingPathDelimiter(Value);
    if (folder == fconfig) return;
    if (!fconfig.empty() && FileExists(fconfig + "log.txt")) DeleteFile(fconfig + "log.txt");
    fconfig = folder;
    fsettings->Clear();
    const std::string file = fconfig + fapp + ".settings";
    if (FileExists(file)) fsettings->LoadFromFile(file);
    ForceDirectories(fconfig);
    if (FileExists(fconfig + "log.txt")) DeleteFile(fconfig + "log.txt");
}

void Tos::setAppDir(const std::string& Value) {
    fappdir = IncludeTrailingPathDelimiter(Value);
    ForceDirectories(fappdir);
}

void Tos::setTempDir(const std::string& Value) {
    if (FileExists(ftempdir + "log.txt")) DeleteFile(ftempdir + "log.txt");
    ftempdir = Value;
    ForceDirectories(ftempdir);
    if (FileExists(ftempdir + "log.txt")) DeleteFile(ftempdir + "log.txt");
    WriteFileBytes(ftempdir + "log.txt", ParamStr0());
}

void Tos::setstatus(const std::string& Value) {
    fstatusStr = Value;
    if (onStatus) onStatus(this);
}

void Tos::initDirectories(const std::string& progName, bool inMyDocuments, bool underCorvath) {
    const std::string common = r_fileBase::LocationOf(CSIDL_COMMON_APPDATA) + "Corvath/";
    commonDataDir = common + "common data/";
    epsgDir = commonDataDir + "epsg/";
    std::string dir;
    if (inMyDocuments) {
        if (underCorvath) {
            dir = documents + "Corvath/" + progName + "/";
            commonDataDir = documents + "Corvath/common data/";
        } else {
            dir = documents + progName + "/";
            commonDataDir = dir + "common data/";
        }
        epsgDir = commonDataDir + "epsg/";
    } else {
        ForceDirectories(common + WindowsUserName + "/");
        dir = common + WindowsUserName + "/" + progName + "/";
    }
    ForceDirectories(dir);
    ForceDirectories(commonDataDir);
    ForceDirectories(epsgDir);
    setconfig(dir);
    CommonAppDir = dir;
    setAppDir(dir);
    ForceDirectories(dir + "log/");
    ForceDirectories(dir + "log/archive/");
    if (!r_log::log) {
        r_log::log = new Tlog(fconfig + "log/");
        r_log::log->setUserDir(fconfig + "log/archive/");
        r_log::log->saveEachTime = true;
    }
}


// ---- progress, errors and the procedure-name stack ----

void Tos::doPercent(TObject* sender) {
    if (supressPercent || !onPercent || !sender) return;
    if (auto* c = dynamic_cast<TKXcontrol*>(sender)) {
        const int v = static_cast<int>(std::nearbyint(c->percent() * (maxPercent - minPercent) / 100.0 + minPercent));
        TkxObject::setpercent(v);
        if (onPercent) onPercent(this);
        if (c->onPercent) c->onPercent(this);
    } else if (auto* o = dynamic_cast<TkxObject*>(sender)) {
        const int v = static_cast<int>(std::nearbyint(o->percent() * (maxPercent - minPercent) / 100.0 + minPercent));
        o->setpercent(v);
        if (onPercent) onPercent(o);
        if (o->onPercent) o->onPercent(o);
    }
}

void Tos::setproc(const std::string& Value) {
    if (!procnames) return;
    if (!Value.empty()) {
        procnames->AddObject(Value, procOb);
    } else if (procnames->Count() > 0) {
        procnames->Delete(procnames->Count() - 1);
    }
    err.clear();
}

std::string Tos::getProc() const {
    std::string result;
    if (!procnames) return result;
    for (int i = 0; i < procnames->Count(); ++i) {
        if (i > 0) result += ":";
        result += procnames->Strings(i);
        const TObject* o = procnames->Objects(i);
        if (!isLiveObject(o)) continue;
        if (const auto* c = dynamic_cast<const TKXcontrol*>(o)) {
            result += " [" + c->err() + "]]";
        } else if (const auto* k = dynamic_cast<const TkxObject*>(o)) {
            result += " [[" + k->err() + "]";
        }
    }
    return result;
}

void Tos::forgetProcOwner(const TObject* ob) {
    if (!procnames) return;
    for (int i = procnames->Count() - 1; i >= 0; --i)
        if (procnames->Objects(i) == ob) procnames->Delete(i);
    if (procOb == ob) procOb = procnames->Count() > 0 ? procnames->Objects(procnames->Count() - 1) : nullptr;
}

// ---- object release and delayed events ----

bool Tos::unassignObject(TObject*& ob, bool showerror, const std::string& context) {
    bool result = true;
    std::string step = "unassigning";
    if (!ob) return true;
    std::string cls;
    std::string unit;
    try {
        step = "Class not determined";
        cls = ob->ClassName();
        unit = ob->UnitName();
        step = cls;
        bool freed = false;
        try {
            if (cls == "TStringList") {
                // Its change handler may belong to an object that is gone already.
                auto* sl = static_cast<TStringList*>(ob);
                sl->OnChange = nullptr;
                sl->OnChanging = nullptr;
                sl->Clear();
            }
            freed = true;
            ob->BeforeDestruction();
            delete ob;
            lastUnassign = cls + " ";
        } catch (...) {
            if (!freed) throw;
            // The release step failed: the object goes all the same, and the failure is told.
            delete ob;
            std::string ctx = context.empty() ? std::string() : "context: " + context + "\r";
            if (showerror)
                winYo(ctx + "unassign: " + cls + " \r" + unit + "." + cls + "  " + unit + " previous: " + lastUnassign);
            log(ctx + "unassign: " + cls + " |" + unit + "." + cls + "  |previous: " + lastUnassign);
            result = false;
        }
        ob = nullptr;
    } catch (...) {
        log("unassign error A: " + step + " |" + context);
    }
    return result;
}

void Tos::unassignLater(TObject* ob, int delayMs) {
    if (!ob) return;
    auto* t = new TTimer(nullptr);
    t->setEnabled(false);
    t->setInterval(static_cast<uint32_t>(std::max(delayMs, 1)));
    t->Tag = reinterpret_cast<intptr_t>(ob);
    t->OnTimer = [this](TObject* s) { doUnassignTimer(s); };
    pendingReleases().push_back(t);
    t->setEnabled(true);
}

void Tos::doUnassignTimer(TObject* sender) {
    auto* t = dynamic_cast<TTimer*>(sender);
    if (!t) return;
    t->setEnabled(false);
    forget(pendingReleases(), t);
    delete reinterpret_cast<TObject*>(t->Tag);
    delete t;
}

void Tos::unassignTimer(TTimer*& timer) {
    try {
        if (timer) {
            timer->setEnabled(false);
            unassign(timer);
        }
    } catch (...) {
    }
    timer = nullptr;
}

void Tos::delay(uint32_t milliseconds) {
    // Sleeps for what is left rather than spinning on the tick count.
    r_fileBase::delay(milliseconds);
}

void Tos::delay(uint32_t milliseconds, const TNotifyEvent& event) { new TDelayedEvent(milliseconds, event); }

void Tos::delay(uint32_t milliseconds, const TNotifyEvent& event, const std::string& logHint) {
    (new TDelayedEvent(milliseconds, event))->key = logHint;
}

void Tos::delay(uint32_t milliseconds, const TNotifyEvent& event, TObject* sender) {
    (new TDelayedEvent(milliseconds, event))->setSender(sender);
}

void Tos::delay(uint32_t milliseconds, const TNotifyEvent& event, TObject* sender, const std::string& logHint) {
    auto* d = new TDelayedEvent(milliseconds, event);
    d->setSender(sender);
    d->key = logHint;
}

// ---- message boxes ----

void Tos::winYo(const std::string& s) { MessageBox(nullptr, s, appTitle, MB_OK | MB_ICONQUESTION); }

// ---- text utilities ----

namespace {

// The UTF-8 form of one character.
std::string charText(char32_t c) {
    std::string s;
    utf8Append(s, c);
    return s;
}

// Byte length of the character that starts at byte i.
size_t charLengthAt(const std::string& s, size_t i) {
    size_t j = i;
    utf8Next(s, j);
    return j - i;
}

void removeChar(std::string& s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
}

// Name and code of every drawing and editing tool, in code order.
struct ToolName {
    int code;
    const char* name;
};
constexpr ToolName toolNames[] = {
    {1, "pan"},
    {2, "zoom"},
    {3, "data"},
    {5, "rectangle"},
    {6, "polygon"},
    {7, "line"},
    {8, "point"},
    {9, "circle"},
    {10, "ellipse"},
    {11, "text"},
    {12, "edit"},
    {14, "rotate"},
    {15, "tape"},
    {16, "cutter"},
    {18, "paintbrush"},
    {21, "select"},
    {22, "reparent"},
    {33, "image"},
    {47, "vertical line"},
    {48, "horizontal line"},
    {50, "reference point"},
    {52, "edit hit"},
    {53, "edit drag"},
    {54, "no cutter"},
    {55, "snap"},
    {56, "join"},
    {57, "hit cutter"},
    {61, "add"},
    {62, "erase"},
    {63, "modify"},
    {64, "plot"},
    {65, "flood-fill"},
};

// The extension of a file name as stored names compare it: the text after the last '.', ASCII
// letters in lower case, without the dot.
std::string lowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The class library's integer reading: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after '$', "0x" or 'x'; nothing may follow. Decimal values must lie in the
// signed range of the given width; hexadecimal ones fill its bits ($FFFFFFFF is -1 in 32 bits).
bool readInteger(const std::string& s, int bits, int64_t& v) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size()) return false;
    const uint64_t limit = hex ? (bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1)
                               : (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        uint64_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        if (value > (limit - d) / base) return false;
        value = value * base + d;
    }
    if (hex) {
        // The digits are the bit pattern of the target width.
        const uint64_t r = negative ? 0 - value : value;
        v = bits == 64 ? static_cast<int64_t>(r)
                       : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(r)));
    } else {
        v = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    }
    return true;
}

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

} // namespace

charSet makeCharSet(const std::string& chars) {
    charSet result;
    for (size_t i = 0; i < chars.size();) {
        const char32_t c = utf8Next(chars, i);
        if (c < 256) result.set(c);
    }
    return result;
}

std::string Tos::Trim(const std::string& S) const {
    return ::Trim(S);
}

std::string Tos::strip(const std::string& s, const std::bitset<256>& exclude) const {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t c = utf8Next(s, i);
        if (c >= 256 || !exclude.test(c)) result.append(s, from, i - from);
    }
    return result;
}

bool Tos::StrEqual(const std::string& a, const std::string& b) const {
    return utf8CompareText(a, b) == 0;
}

std::string Tos::StrPas(const char16_t* Str) const {
    return Str ? u16ToUtf8(std::u16string_view(Str)) : std::string();
}

bool Tos::IsWideString(const std::string& s) const {
    for (size_t i = 0; i < s.size();)
        if (utf8Next(s, i) > 255) return true;
    return false;
}

std::string Tos::GetnextEx(std::string& s, char32_t ch, bool removeQuotes) const {
    std::string token;
    if (s.empty()) return token;
    // Only a blank at either end makes the text trimmed first, so a text that begins with a tab
    // and a quote is cut at its first separator.
    if (s.front() == ' ' || s.back() == ' ') s = Trim(s);
    const std::string sep = charText(ch);
    size_t i = s.find(sep); // byte index of the separator
    if (i == std::string::npos) {
        token = Trim(s);
        s.clear();
    } else {
        if (i > 0) {
            token = s.substr(0, i);
            if (token.find("=\"") != std::string::npos) {
                // A quoted value (name="a, b"): the token runs to the first quote from the last
                // character before the separator on.
                const size_t j = s.find('"', i - 1);
                if (j != std::string::npos) {
                    token = s.substr(0, j + 1);
                    i = j + 1;
                }
            } else if (token.front() == '"' && token.back() != '"') {
                // A quoted token that holds the separator runs to the next quote.
                const size_t q = s.find('"', i);
                const size_t end = q == std::string::npos ? s.size() : q;
                token += s.substr(i, end - i);
                token += '"';
                i = end + 1;
            }
            token = Trim(token);
        }
        // The character at i (the separator, or the one after a closing quote) is dropped.
        if (i < s.size() && i + charLengthAt(s, i) < s.size())
            s = Trim(s.substr(i + charLengthAt(s, i)));
        else
            s.clear();
    }
    if (removeQuotes) removeChar(token, '"');
    return token;
}

std::string Tos::GetnextEx(std::string& s, char32_t ch) const {
    return GetnextEx(s, ch, true);
}

std::string Tos::getnext(std::string& s) const {
    return GetnextEx(s, U',');
}

std::string Tos::getnextdot(std::string& s) const {
    return GetnextEx(s, U'.');
}

std::string Tos::getLast(std::string& s, char32_t ch) const {
    std::string result;
    const size_t p = s.rfind(charText(ch));
    if (p == std::string::npos) {
        result = s;
        s.clear();
    } else {
        result = s.substr(p + charText(ch).size());
        s.erase(p);
    }
    return result;
}

int Tos::addListID(TStrings* list, const std::string& item, intptr_t id) const {
    return list->AddId(item, id);
}

intptr_t Tos::ListID(const TStrings* list, uint32_t index) const {
    // An index past INT_MAX is out of the list all the same.
    return list->Ids(index > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(index));
}

int Tos::ListIndexOfID(const TStrings* list, intptr_t id) const {
    for (int i = 0; i < list->Count(); ++i)
        if (list->Ids(i) == id) return i;
    return -1;
}

void Tos::AmendListID(TStrings* list, int index, intptr_t id) const {
    list->setIds(index, id);
}

std::string Tos::UniqueName(const TStrings* list, const std::string& rawname, int option) const {
    if (!list || list->Count() == 0) return rawname;
    const bool byName = list->Strings(0).find('=') != std::string::npos;
    auto present = [&](const std::string& candidate) {
        return byName ? list->IndexOfName(candidate) >= 0 : list->IndexOf(candidate) >= 0;
    };
    std::string result = rawname;
    for (int64_t n = 1; present(result); ++n) {
        const std::string count = IntToStr(n);
        result = option == 1   ? rawname + "_" + count
                 : option == 2 ? rawname + count
                               : rawname + " (" + count + ")";
    }
    return result;
}

std::string Tos::UniqueName(const TStrings* list, const std::string& rawname) const {
    return UniqueName(list, rawname, 0);
}

std::string Tos::UniqueName(const std::string& dir, const std::string& rawname) const {
    const std::string ext = lowerExtension(rawname);
    // A name without an extension keeps every character and gets no dot; it is compared with
    // the files that have no extension either.
    const int cut = ext.empty() ? 0 : utf8Length(ext) + 1;
    auto withoutTail = [cut](const std::string& name) { return utf8Copy(name, 0, utf8Length(name) - cut); };
    TStringList names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const bool hasDot = name.find('.') != std::string::npos;
        if (ext.empty() ? !hasDot : hasDot && lowerExtension(name) == ext) names.Add(withoutTail(name));
    }
    const std::string stem = UniqueName(&names, withoutTail(rawname));
    return ext.empty() ? stem : stem + "." + ext;
}

std::string Tos::encodeToHTML(const std::string& s) const {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t c = utf8Next(s, i);
        if (c < 256) {
            result.append(s, from, i - from);
        } else {
            for (char16_t unit : utf8ToU16(s.substr(from, i - from))) result += "&#" + IntToStr(unit) + ";";
        }
    }
    return result;
}

std::string Tos::decodeFromHTML(const std::string& s) const {
    // Worked on UTF-16 units, since a character outside the basic plane arrives as two
    // references. The '&' of a reference that is not a number is held as a mark outside the
    // range of units, so that it stays as it is and the search moves past it.
    constexpr char32_t heldAmp = 0x110000;
    std::u32string text;
    for (char16_t u : utf8ToU16(s)) text += u;
    static constexpr std::u32string_view names[] = {U"&amp;", U"&quot;", U"&apos;", U"&lt;", U"&gt;"};
    static constexpr char32_t chars[] = {U'&', U'"', U'\'', U'<', U'>'};
    // One pass replaces each entity everywhere, in table order; true when it changed the text.
    auto entities = [&text] {
        bool changed = false;
        for (int e = 0; e < 5; ++e)
            for (size_t p = text.find(names[e]); p != std::u32string::npos; p = text.find(names[e], p + 1)) {
                text.replace(p, names[e].size(), 1, chars[e]);
                changed = true;
            }
        return changed;
    };
    // Whether an entity covers position p: a replaced reference may complete one there.
    auto entityAround = [&text](size_t p) {
        for (size_t k = p >= 5 ? p - 5 : 0; k <= p; ++k)
            for (std::u32string_view n : names)
                if (text.compare(k, n.size(), n) == 0 && k + n.size() > p) return true;
        return false;
    };
    // The search is repeated after each pass over the entities, as a pass may form a new
    // reference ("&amp;#65;" gives "A"). Every round replaces or holds one reference, or ends.
    // A pass runs only while the text may hold an entity, and the search starts again from the
    // front only after a pass changed something: otherwise nothing before the last reference
    // changed, and the results are those of a full pass and search each round.
    bool mayHoldEntities = true;
    size_t from = 0;
    do {
        const size_t p = text.find(U"&#", from);
        if (p != std::u32string::npos) {
            const size_t semi = text.find(U';', p + 2);
            int64_t code = 0;
            bool numeric = semi != std::u32string::npos && semi > p + 2;
            std::string number;
            for (size_t k = p + 2; numeric && k < semi; ++k) {
                if (text[k] >= 0x80)
                    numeric = false;
                else
                    number += static_cast<char>(text[k]);
            }
            if (numeric) {
                if (number[0] == 'x' || number[0] == 'X') number = "$" + number.substr(1);
                numeric = readInteger(number, 32, code);
            }
            if (numeric) {
                text.replace(p, semi - p + 1, 1, static_cast<char32_t>(static_cast<uint64_t>(code) & 0xFFFF));
                mayHoldEntities = mayHoldEntities || entityAround(p);
                from = p > 0 ? p - 1 : 0; // a '#' may follow an '&' before it
            } else {
                text[p] = heldAmp;
                from = p;
            }
        }
        if (mayHoldEntities) {
            mayHoldEntities = entities();
            if (mayHoldEntities) from = 0;
        }
    } while (text.find(U"&#", from) != std::u32string::npos);
    std::u16string units;
    units.reserve(text.size());
    for (char32_t c : text) units += c == heldAmp ? u'&' : static_cast<char16_t>(c);
    return u16ToUtf8(units);
}

std::string Tos::Bartext(const std::string& s) const {
    std::string result;
    if (s.empty()) return result;
    if (s.find("\r\n") != std::string::npos) {
        result.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                result += '|';
                ++i;
            } else {
                result += s[i];
            }
        }
    } else if (s.find('\n') == std::string::npos) {
        result = s;
        std::replace(result.begin(), result.end(), '\r', '|');
    } else {
        result = s;
        removeChar(result, '\r');
        std::replace(result.begin(), result.end(), '\n', '|');
    }
    return result;
}

std::string Tos::deBarText(const std::string& s) const {
    std::string result;
    result.reserve(s.size());
    for (char c : s) {
        if (c == '|')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}

std::string Tos::hexFromStr(const std::string& s) const {
    std::string result;
    for (char16_t unit : utf8ToU16(s)) result += IntToHex(unit, 2);
    return result;
}

std::string Tos::hexToStr(const std::string& hex) const {
    std::string result;
    const std::u32string chars = utf8ToU32(hex);
    for (size_t i = 0; i + 1 < chars.size(); i += 2) {
        const int hi = hexDigit(chars[i]), lo = hexDigit(chars[i + 1]);
        utf8Append(result, hi < 0 || lo < 0 ? 0 : static_cast<char32_t>(hi * 16 + lo));
    }
    return result;
}

std::string Tos::hexFromMem(TMemoryStream* mem) const {
    std::string result;
    if (!mem) return result;
    const auto* p = static_cast<const uint8_t*>(static_cast<const TMemoryStream*>(mem)->Memory());
    const int64_t n = mem->Size();
    result.reserve(static_cast<size_t>(n) * 2);
    for (int64_t k = 0; k < n; ++k) result += IntToHex(p[k], 2);
    return result;
}

void Tos::memFromHex(TMemoryStream* mem, const std::string& s, int offset) const {
    if (!mem) return;
    // Only '0'-'9' and 'A'-'F' are digits: stored blobs are upper case.
    auto digit = [](char32_t c) {
        if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
        if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
        return 0;
    };
    const std::u32string chars = utf8ToU32(s);
    const int64_t from = std::max(offset, 0);
    const int64_t count = std::max<int64_t>((static_cast<int64_t>(chars.size()) - from) / 2, 0);
    mem->setSize(count);
    auto* p = static_cast<uint8_t*>(mem->Memory());
    for (int64_t k = 0; k < count; ++k)
        p[k] = static_cast<uint8_t>(digit(chars[from + 2 * k]) * 16 + digit(chars[from + 2 * k + 1]));
}

void Tos::memFromHex(TMemoryStream* mem, const std::string& s) const {
    memFromHex(mem, s, 0);
}

bool Tos::bitset(uint32_t v, uint8_t bit) const {
    return bit < 32 && ((v >> bit) & 1u) != 0;
}

uint32_t Tos::setBit(uint32_t v, uint8_t bit, bool setOn) const {
    if (bit >= 32) return v;
    const uint32_t mask = 1u << bit;
    return setOn ? v | mask : v & ~mask;
}

void* Tos::GetOffset(void* buf, intptr_t Offset) const {
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(buf) + static_cast<uintptr_t>(Offset));
}

std::string Tos::toolname(uint32_t id) const {
    for (const ToolName& t : toolNames)
        if (static_cast<uint32_t>(t.code) == id) return t.name;
    return "none";
}

int Tos::toolcode(const std::string& name) const {
    if (name == "data" || name == "data query") return 21;
    if (name == "reference point") return 0;
    for (const ToolName& t : toolNames)
        if (name == t.name) return t.code;
    return 0;
}

// ---- number, boolean and colour text ----

namespace {

// More decimals than any double can show before its 18 significant digits end in zeros.
constexpr int maxDecimals = 350;

// d in fixed notation with decplaces decimals and '.' as the point: the value taken to 18
// significant digits, then rounded at the last kept decimal, a following digit of 5 or more
// away from zero (0.125 gives 0.13 with 2 decimals, 2.5 gives 3 with none).
std::string fixedText(double d, int decplaces) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
    decplaces = std::clamp(decplaces, 0, maxDecimals);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific, 17);
    const std::string sci(buf, res.ptr); // d.ddddddddddddddddde±x
    const size_t e = sci.find('e');
    const std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    const int pointPos = std::atoi(sci.c_str() + e + 1) + 1; // digits before the decimal point
    std::string intPart, frac;
    if (pointPos > 0) {
        const size_t n = static_cast<size_t>(pointPos);
        intPart = n >= digits.size() ? digits + std::string(n - digits.size(), '0') : digits.substr(0, n);
        if (n < digits.size()) frac = digits.substr(n);
    } else {
        intPart = "0";
        frac = std::string(static_cast<size_t>(std::min(-pointPos, decplaces + 1)), '0') + digits;
    }
    frac.resize(static_cast<size_t>(decplaces) + 1, '0');
    const bool roundUp = frac.back() >= '5';
    std::string kept = intPart + frac.substr(0, static_cast<size_t>(decplaces));
    if (roundUp) {
        int k = static_cast<int>(kept.size()) - 1;
        while (k >= 0 && kept[k] == '9') kept[k--] = '0';
        if (k >= 0)
            ++kept[k];
        else
            kept.insert(kept.begin(), '1');
    }
    const size_t intLen = kept.size() - static_cast<size_t>(decplaces);
    size_t lead = 0;
    while (lead + 1 < intLen && kept[lead] == '0') ++lead;
    kept.erase(0, lead);
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string result = d < 0 && !zero ? "-" : "";
    result += kept;
    if (decplaces > 0) result.insert(result.size() - static_cast<size_t>(decplaces), 1, '.');
    return result;
}

} // namespace

std::string Tos::DoubleToStr(double d, int decplaces, char32_t separator) const {
    std::string result = fixedText(d, decplaces);
    const size_t point = result.find('.');
    if (point != std::string::npos && separator != U'.') result.replace(point, 1, charText(separator));
    return result;
}

std::string Tos::DoubleToStr(double d, int decplaces) const {
    return DoubleToStr(d, decplaces, UKformatDecimals ? U'.' : decimalseparator);
}

std::string Tos::DoubleToStr(double d) const {
    return DoubleToStr(d, 6);
}

std::string Tos::DoubleToStr(double d, char32_t separator) const {
    return DoubleToStr(d, 6, separator);
}

std::string Tos::DoubleToStrUK(double d, int decplaces) const {
    return fixedText(d, decplaces);
}

std::string Tos::DoubleToStrUK(double d) const {
    return fixedText(d, 6);
}

int Tos::getdecplaces(double d, int max) const {
    if (max <= 0 || !std::isfinite(d) || d == std::trunc(d)) return 0;
    const std::string text = DoubleToStr(d, max);
    int zeros = 0;
    for (size_t k = text.size(); k > 0 && text[k - 1] == '0'; --k) ++zeros;
    return std::max(max - zeros, 0);
}

int Tos::getdecplaces(double d) const {
    return getdecplaces(d, 10);
}

std::string Tos::DoubleToString(double d, int maxdecplaces, char32_t separator) const {
    return DoubleToStr(d, getdecplaces(d, maxdecplaces), separator);
}

std::string Tos::DoubleToString(double d, int maxdecplaces) const {
    return DoubleToStr(d, getdecplaces(d, maxdecplaces));
}

std::string Tos::DoubleToStringUK(double d, int maxdecplaces) const {
    return DoubleToStrUK(d, getdecplaces(d, maxdecplaces));
}

std::string Tos::CardinalToStr(uint32_t c) const {
    return std::to_string(c);
}

bool Tos::StrToDouble(const std::string& s, double& d) const {
    if (UKformatDecimals) return StrToDoubleUK(s, d);
    if (s.empty()) return false;
    std::string t;
    t.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t c = utf8Next(s, i);
        if (c == thousandseparator) continue;
        if (c == decimalseparator)
            t += '.';
        else
            t.append(s, from, i - from);
    }
    return TryStrToFloatDot(t, d);
}

double Tos::StrToDouble(const std::string& s) const {
    double d = 0;
    return StrToDouble(s, d) ? d : 0;
}

bool Tos::StrToDoubleUK(const std::string& s, double& d) const {
    if (s.empty()) return false;
    std::string t = s;
    removeChar(t, ',');
    return TryStrToFloatDot(t, d);
}

double Tos::StrToDoubleUK(const std::string& s) const {
    double d = 0;
    return StrToDoubleUK(s, d) ? d : 0;
}

bool Tos::IsNumeric(const std::string& s) const {
    double d = 0;
    return StrToDouble(s, d);
}

int Tos::StrToInt(const std::string& s) const {
    int64_t v = 0;
    return readInteger(s, 32, v) ? static_cast<int>(v) : 0;
}

bool Tos::StrToInt(const std::string& s, int& i) const {
    int64_t v = 0;
    i = readInteger(s, 32, v) ? static_cast<int>(v) : -99999999;
    return i != -99999999;
}

uint32_t Tos::StrToCardinal(const std::string& s) const {
    int64_t v = 0;
    if (!readInteger(s, 64, v)) throw EConvertError("'" + s + "' is not a valid integer value");
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

bool Tos::StrToCardinal(const std::string& s, uint32_t& c) const {
    int64_t v = 0;
    if (!readInteger(s, 64, v) || v < 0) return false;
    c = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return true;
}

std::string Tos::BoolAsStr(bool value) const {
    return value ? "yes" : "no";
}

namespace {
std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
} // namespace

bool Tos::StrAsBool(const std::string& value) const {
    const std::string v = asciiLower(value);
    return v == "yes" || v == "true" || v == "1" || v == "y" || v == "t";
}

std::string Tos::fuzzyBoolAsStr(uint8_t value) const {
    switch (value) {
    case 0:
        return "no";
    case 1:
        return "yes";
    case 3:
        return "maybe";
    default:
        return "unknown";
    }
}

uint8_t Tos::StrAsFuzzyBool(const std::string& value) const {
    const std::string v = asciiLower(value);
    if (v == "yes" || v == "true" || v == "1" || v == "y" || v == "t") return 1;
    if (v == "no" || v == "false" || v == "0" || v == "n" || v == "f") return 0;
    if (v == "maybe") return 3;
    return 2;
}

int Tos::strToRGB(const std::string& s) const {
    std::string rest = s;
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string token = GetnextEx(rest, U',');
        if (!token.empty()) result |= (StrToInt(token) & 0xFF) << shift;
    }
    return result;
}

bool Tos::isEqual(double a, double b, double snap) const {
    return std::fabs(a - b) < snap;
}

bool Tos::isEqual(double a, double b) const {
    return isEqual(a, b, 0.000001);
}

char32_t Tos::GetLocaleChar(int lctype, char32_t def) const {
    const std::string v = GetLocaleInfoString(lctype);
    if (v.empty()) return def;
    size_t i = 0;
    return utf8Next(v, i);
}

std::string Tos::shortenedFilename(TCanvas* canvas, int maxwidth, const std::string& filename) const {
    if (filename.empty() || !canvas) return filename;
    const TFont& f = canvas->Font;
    return MinimizeName(filename, maxwidth, [&f](const std::string& text) {
        return FontTextWidth(f.Name, f.Size(), f.Bold(), f.Italic(), text);
    });
}

// ---- key=value settings lists ----

namespace {

// The name of an entry as keys are matched: before the first '=', trimmed, A-Z folded. A line
// without '=' is no entry at all: were its name taken as empty, the empty key would find it, and
// a write with that key would overwrite a plain line.
bool entryKey(const std::string& line, std::string& key) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = asciiLower(Trim(line.substr(0, eq)));
    return true;
}

std::string entryValue(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

} // namespace

int Tos::IndexOfKey(const TStrings* list, const std::string& key) const {
    if (!list) return -1;
    const std::string k = asciiLower(key);
    std::string name;
    for (int i = 0; i < list->Count(); ++i)
        if (entryKey(list->Strings(i), name) && name == k) return i;
    return -1;
}

int Tos::IndexOfValue(const TStrings* list, const std::string& value) const {
    if (!list) return -1;
    const std::string v = utf8Lower(value);
    for (int i = 0; i < list->Count(); ++i)
        if (utf8Lower(Trim(entryValue(list->Strings(i)))) == v) return i;
    return -1;
}

void Tos::clearKey(TStrings* list, const std::string& key) const {
    const int i = IndexOfKey(list, key);
    if (i >= 0) list->Delete(i);
}

std::string Tos::ReadS(const TStrings* list, const std::string& key, const std::string& def) const {
    const int i = IndexOfKey(list, key);
    return i < 0 ? def : Trim(entryValue(list->Strings(i)));
}

std::string Tos::ReadS(const std::string& list, const std::string& key, const std::string& def) const {
    TStringList lines;
    lines.setText(list);
    return ReadS(&lines, key, def);
}

int Tos::readRGB(const TStrings* list, const std::string& key, int def) const {
    std::string s = ReadS(list, key, "0,0,0");
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string token = GetnextEx(s, U',');
        const int part = token.empty() ? (def >> shift) & 0xFF : StrToInt(token) & 0xFF;
        result |= part << shift;
    }
    return result;
}

double Tos::ReadD(const TStrings* list, const std::string& key, double def) const {
    const std::string s = ReadS(list, key, DoubleToStr(def));
    // Lists store doubles with '.', whatever the locale: such a value is read as stored, so that a
    // locale with ',' as its decimal separator does not take the point for a thousands separator.
    // A value with a comma is one a person typed, in the locale form.
    double d = 0;
    if (s.find(',') == std::string::npos && StrToDoubleUK(s, d)) return d;
    return StrToDouble(s);
}

double Tos::ReadDUK(const TStrings* list, const std::string& key, double def) const {
    return StrToDoubleUK(ReadS(list, key, DoubleToStrUK(def)));
}

int Tos::ReadI(const TStrings* list, const std::string& key, int def) const {
    return StrToInt(ReadS(list, key, IntToStr(def)));
}

uint32_t Tos::ReadC(const TStrings* list, const std::string& key, uint32_t def) const {
    return StrToCardinal(ReadS(list, key, CardinalToStr(def)));
}

void Tos::WriteS(TStrings* list, const std::string& key, const std::string& value) const {
    if (!list) return;
    if (!r_LiteIni::keyFits(key)) {
        ::log("WriteS: the key \"" + r_LiteIni::oneLine(key) + "\" cannot be stored; not written");
        return;
    }
    const std::string line = key + "=" + r_LiteIni::oneLine(value);
    list->BeginUpdate();
    const int i = IndexOfKey(list, key);
    if (i < 0)
        list->Add(line);
    else
        list->setStrings(i, line);
    list->EndUpdate();
}

void Tos::WriteS(std::string& list, const std::string& key, const std::string& value) const {
    TStringList lines;
    lines.setText(list);
    WriteS(&lines, key, value);
    list = lines.Text();
}

void Tos::WriteI(TStrings* list, const std::string& key, int value) const {
    WriteS(list, key, IntToStr(value));
}

void Tos::WriteDUK(TStrings* list, const std::string& key, double value) const {
    WriteS(list, key, DoubleToStrUK(value));
}

void Tos::numberSort(TStrings* list, bool alphaSort) const {
    if (!list || list->Count() < 2) return;
    std::vector<double> numbers;
    TStringList others;
    bool fractions = false;
    for (int i = 0; i < list->Count(); ++i) {
        double d = 0;
        if (StrToDouble(list->Strings(i), d)) {
            // After the numbers equal to it, so that equal values keep their order.
            numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), d), d);
            if (d != std::trunc(d)) fractions = true;
        } else {
            others.Add(list->Strings(i));
        }
    }
    if (alphaSort) others.Sort();
    list->BeginUpdate();
    list->Clear();
    for (double d : numbers) list->Add(fractions ? DoubleToString(d, 12) : DoubleToStr(d, 0));
    for (int i = 0; i < others.Count(); ++i) list->Add(others.Strings(i));
    list->EndUpdate();
}

// ---- translation lookup ----

namespace {

std::string checkquotes(std::string text) {
    std::replace(text.begin(), text.end(), '"', '~');
    return text;
}

std::string reversequotes(std::string text) {
    std::replace(text.begin(), text.end(), '~', '"');
    return text;
}

} // namespace

std::string Tos::wd(const std::string& group, const std::string& term) {
    std::string result = term;
    const std::string working = checkquotes(term);
    if (onLingua) {
        linguaGroup = group;
        linguaTerm = working;
        onLingua(this);
        return reversequotes(linguaTerm);
    }
    if (flingua) {
        const std::string key = group.empty() ? working : group + "." + working;
        // A key with '=' or a line break cannot be one key=value line of the file: it would
        // never be found again and would add a line at every call.
        if (key.find_first_of("=\r\n") == std::string::npos) {
            const int i = flingua->IndexOfName(key);
            if (i < 0) {
                flingua->Add(key + "=\"" + working + "\"");
            } else {
                result = flingua->ValueFromIndex(i);
                if (result.size() >= 2 && result.front() == '"' && result.back() == '"')
                    result = result.substr(1, result.size() - 2);
                else if (result == "\"")
                    result.clear();
            }
        }
        result = reversequotes(result);
    }
    return result;
}

std::string Tos::wd(const std::string& term) {
    return wd(std::string(), term);
}

void Tos::setLanguage(const std::string& filename) {
    unassign(flingua);
    flingua = std::make_unique<TStringList>();
    if (::FileExists(filename)) flingua->LoadFromFile(filename);
    flinguafile = filename;
}

bool Tos::isUK() const {
    return asciiLower(GetLocaleInfoString(LOCALE_SENGCOUNTRY)) == "united kingdom";
}

// ---- files and folders ----

namespace {

bool isDelim(char c) {
    return c == '/' || c == '\\';
}

size_t lastDelim(const std::string& name) {
    return name.find_last_of("/\\");
}

// Mask matching of a folder search: '*' and '?' match without regard to case, a mask ending in
// ".*" also takes names without a dot, and one ending in a plain '.' takes only names without one.
bool globMatch(const std::u32string& name, size_t n, const std::u32string& mask, size_t m) {
    size_t starN = std::u32string::npos, starM = std::u32string::npos;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == U'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u32string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

bool maskMatches(const std::string& name, const std::string& mask) {
    const std::u32string n = utf8ToU32(utf8Lower(name));
    const std::u32string m = utf8ToU32(utf8Lower(mask));
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, U".*") == 0)
        return globMatch(n, 0, m, 0) || globMatch(n, 0, m.substr(0, m.size() - 2), 0);
    if (!m.empty() && m.back() == U'.')
        return n.find(U'.') == std::u32string::npos && globMatch(n, 0, m.substr(0, m.size() - 1), 0);
    return globMatch(n, 0, m, 0);
}

bool nameLess(const std::string& a, const std::string& b) {
    const int c = CompareText(a, b);
    return c != 0 ? c < 0 : a < b;
}

enum TentryKind : uint8_t { ekFile, ekFolder };

// The visible entries of a folder of one kind (links followed), sorted by name without regard to
// case. Dot-files are hidden and so are never listed.
std::vector<std::string> folderEntries(const std::string& dir, TentryKind kind) {
    std::vector<std::string> result;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return result;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        if (::stat((dir + name).c_str(), &st) != 0) continue;
        if (kind == ekFile ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) result.push_back(name);
    }
    ::closedir(d);
    std::sort(result.begin(), result.end(), nameLess);
    return result;
}

// The identity of a folder, so that walks through linked folders visit each folder once.
std::pair<dev_t, ino_t> folderId(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

using TfolderIds = std::set<std::pair<dev_t, ino_t>>;

bool isSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(ExcludeTrailingPathDelimiter(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct timespec toTimespec(TDateTime utc) {
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(DateTimeToUnix(utc));
    return ts;
}

bool writeAll(int f, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(f, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

bool Tos::FileExists(const std::string& FileName) const {
    return r_fileBase::FileExists(FileName);
}

bool Tos::DirectoryExists(std::string Dir) const {
    if (Dir.empty()) return false;
    if (Dir.size() > 1 && isDelim(Dir.back())) Dir.pop_back();
    // The drive test: here the one root is '/', and a name beginning with '\' is a network path,
    // which does not exist on this system.
    if (Dir[0] == '\\') return ::DirectoryExists(Dir);
    if (Dir[0] != '/') return false;
    struct statvfs vfs {};
    if (::statvfs("/", &vfs) != 0 || vfs.f_blocks == 0) return false;
    return ::DirectoryExists(Dir);
}

std::string Tos::ExtractFilePath(const std::string& FileName) const {
    return r_fileBase::ExtractFilePath(FileName);
}

std::string Tos::ExtractFileName(const std::string& FileName) const {
    const size_t p = lastDelim(FileName);
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string Tos::ExtractFilePrefix(const std::string& FileName) const {
    const std::string name = ExtractFileName(FileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Tos::ExtractFileExt(const std::string& FileName) const {
    const std::string name = ExtractFileName(FileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : asciiLower(name.substr(dot + 1));
}

void Tos::appendBackslash(std::string& dir) const {
    if (!dir.empty() && !isDelim(dir.back())) dir += PathDelim;
}

bool Tos::MakeDirectory(std::string Dir) {
    bool result = true;
    if (Dir.empty()) return result;
    try {
        if (isDelim(Dir.back())) Dir.pop_back();
        // The root (now empty) and a bare name count as done.
        // Any folder counts as existing here, also one named by a relative path.
        if (!Dir.empty() && !::DirectoryExists(Dir) && ExtractFilePath(Dir) != Dir) {
            result = MakeDirectory(ExtractFilePath(Dir)) && ::CreateDir(Dir);
            if (!result) log("?? make directory failed: " + Dir);
        }
    } catch (...) {
        result = false;
        log("** make directory failed: " + Dir);
    }
    return result;
}

bool Tos::ValidFilename(const std::string& Filename, bool NewDirAllowed) {
    try {
        if (utf8Length(Filename) <= 4) return false;
        for (size_t i = 0; i < Filename.size(); ++i) {
            const char c = Filename[i];
            if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|') return false;
            if (c == ':' && i != 1) return false;
        }
        const std::string dir = ExtractFilePath(Filename);
        if (DirectoryExists(dir)) return true;
        return NewDirAllowed && MakeDirectory(dir);
    } catch (...) {
        return false;
    }
}

bool Tos::fileOpen(int& f, const std::string& filename) const {
    return r_fileBase::fileOpen(f, filename);
}

bool Tos::fileamend(int& f, const std::string& filename) const {
    return r_fileBase::Fileamend(f, filename);
}

bool Tos::fileCreate(int& f, const std::string& filename) const {
    return r_fileBase::fileCreate(f, filename);
}

int Tos::filePosition(int f) const {
    return r_fileBase::FilePosition(f);
}

bool Tos::fileEnd(int f) const {
    return filePosition(f) >= filesize(f);
}

int Tos::filesize(int f) const {
    return r_fileBase::filesize(f);
}

bool Tos::FileSeek(int f, int position) const {
    return r_fileBase::FileSeek(f, position);
}

uint32_t Tos::FileRead(int f, void* v, uint32_t size) const {
    return static_cast<uint32_t>(std::max(0, r_fileBase::FileRead(f, v, size)));
}

bool Tos::FileWrite(int f, const void* v, uint32_t size) const {
    return r_fileBase::FileWrite(f, v, size);
}

bool Tos::FileClose(int f) const {
    return r_fileBase::FileClose(f);
}

uint32_t Tos::getfilesize(const std::string& filename) const {
    int f = -1;
    if (!FileExists(filename) || !fileOpen(f, filename)) return 0;
    struct stat st {};
    const bool ok = ::fstat(f, &st) == 0;
    FileClose(f);
    return ok ? static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX)) : 0;
}

std::string Tos::getfilesizeStr(uint32_t size) const {
    if (size < 1024) return std::to_string(size) + " bytes";
    if (size >= 1048576) return DoubleToStr(size / 1048576.0, 2) + " Mb";
    return DoubleToStr(size / 1024.0, 2) + " Kb";
}

std::string Tos::getfilesizeStr(const std::string& filename) const {
    return getfilesizeStr(getfilesize(filename));
}

TDateTime Tos::FileDateTime(const std::string& filename) const {
    return r_fileBase::FileDateTime(filename);
}

TDateTime Tos::FileLastModified(const std::string& filename) const {
    return r_fileBase::FileLastModified(filename);
}

bool Tos::SetDateTime(const std::string& FileName, TDateTime dtCreation, TDateTime dtLastAccessTime,
                      TDateTime dtLastWriteTime) const {
    (void)dtCreation;
    if (FileName.empty()) return false;
    const struct timespec times[2] = {toTimespec(LocalToUtc(r_fileBase::dosResolution(dtLastAccessTime))),
                                      toTimespec(LocalToUtc(r_fileBase::dosResolution(dtLastWriteTime)))};
    return ::utimensat(AT_FDCWD, FileName.c_str(), times, 0) == 0;
}

TDateTime Tos::GetDirectoryDate(std::string Folder) const {
    if (Folder.size() > 1 && isDelim(Folder.back())) Folder.pop_back();
    TDateTime created = 0, written = 0;
    if (Folder.empty() || !FileGetTimes(Folder, created, written)) return 0;
    return r_fileBase::dosResolution(UtcToLocal(written));
}

std::string Tos::ReadTextFile(const std::string& filename) const {
    std::string bytes;
    if (!FileExists(filename) || !ReadFileBytes(filename, bytes) || bytes.size() < 2) return {};
    TTextEncoding encoding = teNone;
    return decodeTextBytes(bytes, encoding);
}

bool Tos::WriteTextFile(const std::string& filename, const std::string& s) const {
    if (filename.empty()) return false;
    try {
        return WriteFileAtomic(filename, s);
    } catch (...) {
        return false;
    }
}

void Tos::AppendToTextFile(const std::string& filename, const std::string& s) const {
    if (filename.empty() || FileInUse(filename)) return;
    const int f = ::open(filename.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (f < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_END;
    lock.l_len = static_cast<off_t>(s.size());
    const bool locked = !s.empty() && ::fcntl(f, F_SETLKW, &lock) == 0;
    writeAll(f, s.data(), s.size());
    if (locked) {
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        ::fcntl(f, F_SETLK, &lock);
    }
    ::close(f);
}

bool Tos::readOnlyFile(const std::string& filename) const {
    return FileExists(filename) && FileIsReadOnly(filename);
}

void Tos::clearReadOnly(const std::string& filename) const {
    if (FileExists(filename)) FileSetReadOnly(filename, false);
}

bool Tos::FileInUse(const std::string& fName) const {
    if (!FileExists(fName)) return false;
    if (FileIsReadOnly(fName)) return true;
    const int f = ::open(fName.c_str(), O_RDWR | O_CLOEXEC);
    if (f < 0) return true;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(f, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(f);
    return locked;
}

bool Tos::IsDirectoryWriteable(const std::string& dir) const {
    std::string name = dir;
    appendBackslash(name);
    name += "chk.tmp";
    const int f = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (f < 0) return false;
    ::unlink(name.c_str());
    ::close(f);
    return true;
}

bool Tos::deletefile(const std::string& filename) {
    try {
        return !filename.empty() && ::unlink(filename.c_str()) == 0;
    } catch (...) {
        log("** delete file failed: " + filename);
        return false;
    }
}

bool Tos::copyfile(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    try {
        if (!FileExists(source) || target.empty()) return false;
        std::error_code ec;
        if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) || ec) return false;
        // The copy keeps the original's last-write time, as the system's file copy does.
        const auto written = fs::last_write_time(source, ec);
        if (!ec) fs::last_write_time(target, written, ec);
        return true;
    } catch (...) {
        log("** copy file failed: " + source + " -> " + target);
        return false;
    }
}

void Tos::copyDirectory(std::string source, std::string target) {
    // Linked folders are followed, each folder once, so that a link back up the tree ends. Each
    // folder made counts as seen too: a target inside the source is not copied into itself.
    TfolderIds seen;
    std::function<void(std::string, std::string)> copy = [&](std::string from, std::string to) {
        if (!seen.insert(folderId(from)).second) return;
        MakeDirectory(to);
        seen.insert(folderId(to));
        appendBackslash(from);
        appendBackslash(to);
        TStringList items;
        ShortFileList(from, "*", &items);
        for (int i = 0; i < items.Count(); ++i) copyfile(from + items.Strings(i), to + items.Strings(i));
        SubDirListShort(from, &items);
        for (int i = 0; i < items.Count(); ++i) copy(from + items.Strings(i), to + items.Strings(i));
    };
    copy(source, target);
}

bool Tos::clearDirectory(std::string path, bool removeit) {
    appendBackslash(path);
    bool ok = true;
    TStringList items;
    FileList(path, "*", &items);
    for (int i = 0; i < items.Count(); ++i)
        if (!deletefile(items.Strings(i))) ok = false;
    SubDirList(path, &items);
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& sub = items.Strings(i);
        // A linked folder goes as a link; what it points to is not cleared.
        if (isSymlink(sub) ? ::unlink(sub.c_str()) != 0 : !clearDirectory(sub, true)) ok = false;
    }
    if (ok && removeit) return ::RemoveDir(path);
    return ok;
}

bool Tos::FileListEx(std::string dir, std::string prefix, const std::string& ext, TStrings* items,
                     bool shortformat) const {
    if (!items) return false;
    items->Clear();
    if (dir.empty()) return false;
    if (prefix.empty()) prefix = "*";
    appendBackslash(dir);
    const std::vector<std::string> files = folderEntries(dir, ekFile);
    std::string exts = ext;
    bool first = true;
    while (first || !exts.empty()) {
        first = false;
        const size_t comma = exts.find(',');
        const std::string one = Trim(exts.substr(0, comma));
        exts = comma == std::string::npos ? std::string() : exts.substr(comma + 1);
        const std::string mask = prefix + "." + one;
        for (const std::string& name : files)
            if (maskMatches(name, mask)) items->Add(shortformat ? name : dir + name);
    }
    return items->Count() > 0;
}

bool Tos::FileList(const std::string& dir, const std::string& ext, TStrings* items) const {
    return FileListEx(dir, "*", ext, items, false);
}

bool Tos::ShortFileList(const std::string& dir, const std::string& ext, TStrings* items) const {
    return FileListEx(dir, "*", ext, items, true);
}

bool Tos::doSubDir(std::string dir, TStrings* items, bool longname) const {
    if (!items) return false;
    items->Clear();
    if (dir.empty()) return false;
    appendBackslash(dir);
    for (const std::string& name : folderEntries(dir, ekFolder)) items->Add(longname ? dir + name : name);
    return items->Count() > 0;
}

bool Tos::SubDirList(const std::string& dir, TStrings* items) const {
    return doSubDir(dir, items, true);
}

bool Tos::SubDirListShort(const std::string& dir, TStrings* items) const {
    return doSubDir(dir, items, false);
}

bool Tos::FileListWithSubdirs(const std::string& dir, const std::string& prefix, const std::string& ext,
                              TStrings* items) const {
    if (!items) return false;
    items->Clear();
    TfolderIds seen;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        if (!seen.insert(folderId(folder)).second) return;
        TStringList found;
        FileListEx(folder, prefix, ext, &found, false);
        items->AddStrings(found);
        TStringList subs;
        SubDirList(folder, &subs);
        for (int i = 0; i < subs.Count(); ++i) walk(subs.Strings(i));
    };
    walk(dir);
    return items->Count() > 0;
}

int Tos::FileCountWithSubdirs(const std::string& dir, const std::string& ext) const {
    int result = 0;
    TfolderIds seen;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        if (!seen.insert(folderId(folder)).second) return;
        TStringList found;
        FileList(folder, ext, &found);
        result += found.Count();
        SubDirList(folder, &found);
        for (int i = 0; i < found.Count(); ++i) walk(found.Strings(i));
    };
    walk(dir);
    return result;
}

// ---- path tokens, temporary and automatic file names ----

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// The folder above a folder: the text without its trailing delimiter, cut after the last
// delimiter that remains; empty when none remains.
std::string parentFolder(std::string dir) {
    if (!dir.empty() && isDelim(dir.back())) dir.pop_back();
    const size_t p = lastDelim(dir);
    return p == std::string::npos ? std::string() : dir.substr(0, p + 1);
}

// Any entry of that name, a dangling link included, makes the name taken.
bool nameTaken(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

} // namespace

bool Tos::checkpath(const std::string& refname, std::string& filename, bool asDir) {
    auto exists = [&](const std::string& name) { return asDir ? DirectoryExists(name) : FileExists(name); };
    static const std::string tPath = "<path>", tData = "<my data>", tRoot = "<root>",
                             tParent = "<root parent>", tDocs = "<mydocs>";
    if (startsWith(filename, tPath)) {
        const std::string folder = refname.empty() ? refname : ExtractFilePath(refname);
        filename = folder + filename.substr(tPath.size());
        return exists(filename);
    }
    if (startsWith(filename, tData)) {
        if (defaultDataDir.empty())
            defaultDataDir = LocationOf(CSIDL_PERSONAL) + wd("general", "My Maps") + PathDelim;
        filename = defaultDataDir + filename.substr(tData.size());
        return exists(filename);
    }
    if (startsWith(filename, tRoot)) {
        filename = fbasedir + filename.substr(tRoot.size());
        return exists(filename);
    }
    if (startsWith(filename, tParent)) {
        filename = parentdir + filename.substr(tParent.size());
        return exists(filename);
    }
    if (startsWith(filename, tDocs)) {
        filename = LocationOf(CSIDL_PERSONAL) + filename.substr(tDocs.size());
        return exists(filename);
    }
    if (exists(filename)) return true;
    if (exists(fbasedir + filename)) {
        filename = fbasedir + filename;
        return true;
    }
    filename.clear();
    return false;
}

bool Tos::checkpath(const std::string& refname, std::string& filename) {
    return checkpath(refname, filename, false);
}

bool Tos::checkpath(std::string& filename) {
    return checkpath(std::string(), filename, false);
}

std::string Tos::checkPathReverse(const std::string& refname, const std::string& filename) const {
    const std::pair<std::string, const char*> folders[] = {
        {refname.empty() ? std::string() : ExtractFilePath(refname), "<path>"},
        {defaultDataDir, "<my data>"},
        {fbasedir, "<root>"},
        {parentdir, "<root parent>"},
        {LocationOf(CSIDL_PERSONAL), "<mydocs>"},
    };
    for (const auto& [folder, token] : folders)
        if (startsWith(filename, folder)) return token + filename.substr(folder.size());
    return filename;
}

std::string Tos::checkPathReverse(const std::string& filename) const {
    return checkPathReverse(std::string(), filename);
}

std::string Tos::detoken(const std::string& rootdir, const std::string& path) const {
    static const std::string tRoot = "<root>", tParent = "<root parent>", tDocs = "<mydocs>";
    if (rootdir.empty()) return path;
    if (startsWith(path, tRoot)) {
        std::string root = rootdir;
        appendBackslash(root);
        return root + path.substr(tRoot.size());
    }
    if (startsWith(path, tParent)) return parentFolder(rootdir) + path.substr(tParent.size());
    if (startsWith(path, tDocs)) return LocationOf(CSIDL_PERSONAL) + path.substr(tDocs.size());
    return path;
}

std::string Tos::enToken(std::string rootdir, const std::string& path) const {
    if (rootdir.empty()) return path;
    appendBackslash(rootdir);
    if (startsWith(path, rootdir)) return "<root>" + path.substr(rootdir.size());
    const std::string parent = parentFolder(rootdir);
    if (startsWith(path, parent)) return "<root parent>" + path.substr(parent.size());
    const std::string docs = LocationOf(CSIDL_PERSONAL);
    if (startsWith(path, docs)) return "<mydocs>" + path.substr(docs.size());
    return path;
}

namespace {

// Whether folder (no trailing separator) is, or was just made as, a real folder (not a link) of
// this user that no one else may write to. Anyone can make a name in the shared temporary folder
// first: a link there, or a folder of another user holding links, would have the program's
// temporary files written, and cleared, wherever that user chose.
bool privateFolder(const std::string& folder, bool make = true) {
    if (make) ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string Tos::getTempDir() {
    // The folder chosen is checked again on every call, and chosen anew when it no longer passes.
    if (!ftempfiledir.empty() && !privateFolder(ExcludeTrailingPathDelimiter(ExtractFilePath(
                                     ExcludeTrailingPathDelimiter(ftempfiledir)))))
        ftempfiledir.clear();
    if (ftempfiledir.empty()) {
        // The system's temporary folder is shared by every user, so each user gets a folder of
        // their own in it; when that name is taken by something this user cannot trust, the
        // user's runtime folder, else the user's cache folder, holds the temporary files.
        std::string temp = GetEnvironmentVariable("TMPDIR");
        if (temp.empty()) temp = "/tmp";
        appendBackslash(temp);
        ForceDirectories(temp);
        std::vector<std::string> places{temp + "Corvath-" + GetUserName()};
        const std::string runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.empty() && privateFolder(ExcludeTrailingPathDelimiter(runtime), false))
            places.push_back(IncludeTrailingPathDelimiter(runtime) + "Corvath-temp");
        std::string cache = GetEnvironmentVariable("XDG_CACHE_HOME");
        const std::string home = GetEnvironmentVariable("HOME");
        if (cache.empty() && !home.empty()) cache = IncludeTrailingPathDelimiter(home) + ".cache";
        if (!cache.empty() && ForceDirectories(cache))
            places.push_back(IncludeTrailingPathDelimiter(cache) + "Corvath-temp");
        for (const std::string& place : places)
            if (privateFolder(place)) {
                ftempfiledir = place + "/" + fapp + "/";
                break;
            }
        if (ftempfiledir.empty()) {
            ::log("** no private temporary folder: " + places.front() + " is not this user's own");
            return {};
        }
    }
    MakeDirectory(ftempfiledir);
    return ftempfiledir;
}

std::string Tos::tempfilename(const std::string& ext) {
    const std::string dir = getTempDir();
    const std::string e = ext.empty() ? std::string("tmp") : ext;
    for (int n = 1;; ++n) {
        const std::string name = dir + std::to_string(sessionID) + "-" + std::to_string(n) + "." + e;
        if (!nameTaken(name)) return name;
    }
}

std::string Tos::tempfilename() {
    return tempfilename("tmp");
}

std::string Tos::autofilename(const std::string& dir, const std::string& prefix, const std::string& ext) {
    MakeDirectory(dir);
    const std::string e = ext.empty() ? std::string("tmp") : ext;
    for (int n = 1;; ++n) {
        const std::string name =
            dir + (prefix.empty() ? std::string() : prefix + "-") + std::to_string(n) + "." + e;
        if (!nameTaken(name)) return name;
    }
}

std::string Tos::autofilename(const std::string& dir, const std::string& ext) {
    return autofilename(dir, "", ext);
}

void Tos::clearTempDir() {
    const std::string dir = getTempDir();
    if (!dir.empty()) clearDirectory(dir, false);
}

// ---- shell, shortcuts and blob formats ----

std::string Tos::LocationOf(int code) const {
    return r_fileBase::LocationOf(code);
}

namespace {

// Splits a command line at blanks; double quotes keep an argument together and are dropped.
std::vector<std::string> splitArguments(const std::string& line) {
    std::vector<std::string> result;
    std::string arg;
    bool quoted = false, inArg = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) result.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) result.push_back(arg);
    return result;
}

// ---- desktop entries ----
// A value is written with the escapes of desktop-entry strings; an Exec value quotes each argument
// and doubles its '%' before that.

std::string escapeEntryValue(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescapeEntryValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string quoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return out + "\"";
}

// The arguments of an Exec value (already unescaped as a string); field codes such as %f drop out.
std::vector<std::string> execArguments(const std::string& exec) {
    std::vector<std::string> result;
    std::string arg;
    bool quoted = false, inArg = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            arg += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) result.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) result.push_back(arg);
    std::vector<std::string> args;
    for (const std::string& a : result) {
        if (a.size() == 2 && a[0] == '%' && a[1] != '%') continue;
        std::string plain;
        for (size_t i = 0; i < a.size(); ++i) {
            plain += a[i];
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        }
        args.push_back(plain);
    }
    return args;
}

std::string fileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string urlPath(const std::string& url) {
    std::string out;
    for (size_t i = 7; i < url.size(); ++i) {
        int v = 0;
        if (url[i] == '%' && i + 2 < url.size() &&
            std::from_chars(url.data() + i + 1, url.data() + i + 3, v, 16).ptr == url.data() + i + 3) {
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

std::string desktopName(std::string name) {
    if (asciiLower(name.size() >= 4 ? name.substr(name.size() - 4) : name) == ".lnk")
        name = name.substr(0, name.size() - 4) + ".desktop";
    return name;
}

} // namespace

void Tos::RefreshAssociations() const {}

bool Tos::ExecAndWait(std::string ExecuteFile, const std::string& ParamString) const {
    if (ExecuteFile.size() >= 2 && ExecuteFile.front() == '"' && ExecuteFile.back() == '"')
        ExecuteFile = ExecuteFile.substr(1, ExecuteFile.size() - 2);
    const std::vector<std::string> args = splitArguments(ParamString);
    // The program runs and is waited for on a worker thread, while this thread keeps handling the
    // application's messages; so other user-interface code may run during the wait.
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        try {
            int exitCode = 0;
            result = RunAndWait(ExecuteFile, args, exitCode);
        } catch (...) {
            result = false;
        }
        done = true;
    });
    // The worker is joined on every way out, an exception from a message handler included. While
    // the application is terminating no more messages are handled; the program is waited for, as
    // the layer's wait cannot be cut short without a time limit fixed at its start.
    struct Joiner {
        std::thread& t;
        ~Joiner() {
            if (t.joinable()) t.join();
        }
    } joiner{worker};
    while (!done && Application && !Application->Terminated()) {
        Application->ProcessMessages();
        Sleep(5);
    }
    worker.join();
    return result;
}

bool Tos::RegisterOCX(const std::string&) const {
    return false;
}

std::string Tos::GetShortcutTarget(const std::string& LinkFileName) const {
    std::string name = LinkFileName;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        name = desktopName(name);
        if (::lstat(name.c_str(), &st) != 0) return {};
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
        if (ec) return {};
        if (target.is_absolute()) return target.string();
        return (std::filesystem::path(ExtractFilePath(name)) / target).lexically_normal().string();
    }
    if (!S_ISREG(st.st_mode) || st.st_size > 1000000) return {};
    TStringList lines;
    lines.setText(ReadTextFile(name));
    bool inEntry = false;
    std::string type, exec, url;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = Trim(lines.Strings(i));
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inEntry || eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = unescapeEntryValue(Trim(line.substr(eq + 1)));
        if (key == "Type")
            type = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "URL")
            url = value;
    }
    if (type == "Link") return url.compare(0, 7, "file://") == 0 ? urlPath(url) : url;
    if (type == "Application") {
        const std::vector<std::string> args = execArguments(exec);
        return args.empty() ? std::string() : args.front();
    }
    return {};
}

bool Tos::MakeShortcut(std::string LinkFileName, const std::string& target, const std::string& params) const {
    LinkFileName = desktopName(LinkFileName);
    struct stat st {};
    const bool program =
        ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0;
    std::string text = "[Desktop Entry]\n";
    text += "Name=" + escapeEntryValue(ExtractFilePrefix(LinkFileName)) + "\n";
    if (program) {
        std::string exec = quoteExecArgument(target);
        if (!params.empty()) {
            std::string p;
            for (const char c : params) p += c == '%' ? std::string("%%") : std::string(1, c);
            exec += " " + p;
        }
        text += "Type=Application\n";
        text += "Exec=" + escapeEntryValue(exec) + "\n";
        const std::string dir = ExtractFilePath(target);
        if (dir != target) text += "Path=" + escapeEntryValue(dir) + "\n";
    } else {
        text += "Type=Link\n";
        text +=
            "URL=" + escapeEntryValue(target.find("://") != std::string::npos ? target : fileUrl(target)) +
            "\n";
    }
    if (!WriteTextFile(LinkFileName, text)) return false;
    // Desktops start only the entries that their owner may run.
    if (program) ::chmod(LinkFileName.c_str(), 0755);
    return true;
}

int Tos::blobFormat(const void* pt, int64_t size, std::string& name) const {
    name.clear();
    if (!pt || size <= 0) return 0;
    const auto* b = static_cast<const uint8_t*>(pt);
    const std::string head(reinterpret_cast<const char*>(b), static_cast<size_t>(std::min<int64_t>(size, 6)));
    int result = 0;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
        result = file_jpeg;
    } else if (head.compare(0, 2, "BM") == 0) {
        result = file_bmp;
    } else if (head.compare(0, 4, "%PDF") == 0) {
        result = file_pdf;
    } else if (head.size() >= 4 && head.compare(1, 3, "PNG") == 0) {
        result = file_png;
    } else if (head == "KXNOTE") {
        result = file_kxnotes;
    } else if (head == "KXBLOB" && size >= 10) {
        int32_t n = 0;
        std::memcpy(&n, b + 6, 4);
        // The stored name must lie wholly inside the blob.
        if (n > 0 && n <= (size - 10) / 2) {
            std::u16string wide(static_cast<size_t>(n), u'\0');
            std::memcpy(wide.data(), b + 10, static_cast<size_t>(n) * 2);
            name = u16ToUtf8(wide);
            result = getFileType(name);
        }
    }
    return result == 0 ? file_jpeg : result;
}

int Tos::blobFormat(const void* pt, int64_t size) const {
    std::string name;
    return blobFormat(pt, size, name);
}

void Tos::SaveBitmap(TBitmap* bm, TMemoryStream* mem) const {
    if (!bm || !mem) return;
    int w = 0, h = 0, bpp = 0, rowL = 0;
    void* bits = nullptr;
    // An empty bitmap leaves an empty stream rather than headers' room holding the old bytes.
    if (bm->Empty() || !GetBitmapInfo(bm->Handle(), w, h, bpp, rowL, bits)) {
        mem->Clear();
        return;
    }
    mem->setSize(static_cast<int64_t>(rowL) * h + 54);
    mem->setPosition(0);
    bm->SaveToStream(*mem);
}

bool Tos::BlobsEqual(TMemoryStream* msOne, TMemoryStream* msTwo) const {
    if (!msOne || !msTwo) return msOne == msTwo;
    const int64_t n = msOne->Size();
    if (n != msTwo->Size()) return false;
    return n == 0 || std::memcmp(msOne->Memory(), msTwo->Memory(), static_cast<size_t>(n)) == 0;
}

bool Tos::isEqual(const void* a, const void* b, int size) const {
    if (size <= 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

// ---- zip archives and streams ----

// ---- file-type table ----

namespace {

struct TfileTypeRow {
    int code;
    const char* keys[2];
    const char* ext;
    const char* description; // empty: made from the extension
};

// Keys are compared in this order and a later match wins.
const TfileTypeRow fileTypeRows[] = {
    {0, {}, "*", "Any file (*.*)"},
    {1, {"dra", "dr$"}, "dra", "Corvath Drawing file (*.dra)"},
    {2, {"loc"}, "loc", "Corvath location file (*.loc)"},
    {3, {"bmp"}, "bmp", "Windows bitmap (*.bmp)"},
    {4, {"tiff", "tif"}, "tif", "Tagged Image File Format (*.tif)"},
    {5, {"jpg", "jpeg"}, "jpg", "JPEG Image (*.jpg)"},
    {6, {"shp"}, "shp", "ArcView Shape file (*.shp)"},
    {7, {"dxf"}, "dxf", "AutoCAD drawing exchange (*.dxf)"},
    {8, {"mif"}, "mif", "MapInfo interchange (*.mif)"},
    {9, {"ntf"}, "ntf", "Ordnance Survey (*.ntf)"},
    {10, {"htm"}, "htm", "Web page (*.htm)"},
    {11, {"ter"}, "ter", "Corvath terrain (*.ter)"},
    {12, {"rst"}, "rst", "Idrisi raster image (*.rst)"},
    {13, {"doq"}, "doq", "USGS Digital Orthoquad (*.doq)"},
    {14, {"ecw", "ncm"}, "ecw", "Enhanced Compression Wavelet (*.ecw)"},
    {15, {"dbf"}, "dbf", "dBase/FoxPro data file (*.dbf)"},
    {16, {"mdb"}, "mdb", "Microsoft Access database (*.mdb)"},
    {17, {"geo"}, "geo", "Geographic data file (*.geo)"},
    {18, {"emf"}, "emf", "Enhanced metafile (*.emf)"},
    {19, {"rtf"}, "rtf", "Rich text (*.rtf)"},
    {20, {"txt"}, "txt", "ASCII text file (*.txt)"},
    {21, {"mpk"}, "*", ""},
    {22, {"xy"}, "xy", "XY coordinate list (*.xy)"},
    {23, {"stl"}, "stl", "Stereolithography model (*.stl)"},
    {24, {"xls"}, "xls", "Excel workbook (*.xls)"},
    {25, {"zip"}, "zip", "Zip archive (*.zip)"},
    {26, {"pmf"}, "pmf", "Corvath page file (*.pmf)"},
    {27, {"csv"}, "csv", "Comma separated variables (*.csv)"},
    {28, {"ntf_ll"}, "ntf", "Ordnance Survey Land-Line (*.ntf)"},
    {29, {"ntf_contours"}, "ntf", "Ordnance Survey Contours (*.ntf)"},
    {30, {"ntf_dtm"}, "ntf", "Ordnance Survey DTM (*.ntf)"},
    {31, {"adf", "arcinfo"}, "adf", "ArcInfo coverage (*.adf, arc.*)"},
    {32, {"doc"}, "doc", "Word document (*.doc)"},
    {33, {"pdf"}, "pdf", "Adobe Acrobat (*.pdf)"},
    {34, {"wpt"}, "wpt", ""},
    {35, {"dll"}, "dll", "Dynamic link library (*.dll)"},
    {36, {"elk"}, "elk", "Corvath elevation file (*.elk)"},
    {37, {"clp"}, "clp", "Corvath clipboard file (*.clp)"},
    {38, {"rub"}, "rub", "Corvath rubber-band file (*.rub)"},
    {39, {"syb"}, "syb", "Corvath symbol file (*.syb)"},
    {40, {"kxs"}, "kxs", "Corvath settings (*.kxs)"},
    {41, {"ntf_oscar"}, "ntf", "Ordnance Survey Oscar (*.ntf)"},
    {42, {"log"}, "log", "Log file (*.log)"},
    {43, {"mtx"}, "mtx", "Matrix file (*.mtx)"},
    {44, {"grd"}, "grd", "Arc Grid (*.grd)"},
    {45, {"srf"}, "srf", "Surfer grid (*.srf)"},
    {46, {"ap_csv"}, "csv", "Address point (*.csv)"},
    {47, {"exe"}, "exe", ""},
    {48, {"e00"}, "e00", "ArcInfo export (*.e00)"},
    {49, {"dlg"}, "dlg", "USGS Digital Line Graph (*.dlg)"},
    {50, {"grs"}, "grs", "GRASS vector (*.grs)"},
    {51, {"ini"}, "ini", "Settings file (*.ini)"},
    {52, {"rt1"}, "rt1", "TIGER/Line file (*.rt1)"},
    {53, {"vxp"}, "vxp", "Vector exchange file (*.vxp)"},
    {54, {"kxe"}, "kxe", "Corvath extension (*.kxe)"},
    {55, {"ktb"}, "ktb", "Corvath table (*.ktb)"},
    {56, {"trk"}, "trk", "GPS track (*.trk)"},
    {57, {"mst"}, "mst", "Corvath map style (*.mst)"},
    {58, {"mtk"}, "mtk", "Corvath map task (*.mtk)"},
    {59, {"tra"}, "tra", "Corvath traverse (*.tra)"},
    {61, {"xyz"}, "xyz", "XYZ point file (*.xyz)"},
    {62, {"dem"}, "*", "USGS DEM (*.*)"},
    {63, {"ddf"}, "ddf", "SDTS data definition (*.ddf)"},
    {64, {"tri"}, "tri", "Triangulated network (*.tri)"},
    {65, {"smp"}, "smp", "Sample points (*.smp)"},
    {66, {"lin"}, "lin", "Line file (*.lin)"},
    {67, {"map"}, "map", "Map file (*.map)"},
    {68, {"nes"}, "nes", "Orthoquad north-east quarter (*.nes)"},
    {69, {"ses"}, "ses", "Orthoquad south-east quarter (*.ses)"},
    {70, {"sws"}, "sws", "Orthoquad south-west quarter (*.sws)"},
    {71, {"nws"}, "nws", "Orthoquad north-west quarter (*.nws)"},
    {72, {"gpl"}, "gpl", ""},
    {73, {"gml"}, "gml", "Geography Markup Language (*.gml)"},
    {74, {"svg"}, "svg", "Scalable Vector Graphics (*.svg)"},
    {75, {"bna"}, "bna", "Atlas boundary file (*.bna)"},
    {76, {"dat"}, "dat", "Data file (*.dat)"},
    {77, {"apr"}, "apr", "ArcView project (*.apr)"},
    {78, {"img"}, "img", "ERDAS Imagine image (*.img)"},
    {79, {"hgt"}, "hgt", "SRTM height file (*.hgt)"},
    {80, {"ptp"}, "ptp", "Corvath point table (*.ptp)"},
    {81, {"mat"}, "mat", "Material file (*.mat)"},
    {82, {"act"}, "act", "Action file (*.act)"},
    {83, {"sfb"}, "sfb", "Corvath survey field book (*.sfb)"},
    {84, {}, "asc", "EDX DEM (*.asc)"},
    {85, {"xml"}, "xml", "XML document (*.xml)"},
    {86, {"vot"}, "vot", "Corvath volume table (*.vot)"},
    {87, {"vog"}, "vog", "Corvath volume grid (*.vog)"},
    {88, {"vod"}, "vod", "Corvath volume data (*.vod)"},
    {89, {"sdf"}, "sdf", "Spatial data file (*.sdf)"},
    {90, {"svb"}, "svb", "Corvath survey book (*.svb)"},
    {91, {"plh"}, "plh", "Corvath plan header (*.plh)"},
    {92, {"svk"}, "svk", "Corvath survey key (*.svk)"},
    {93, {"sva"}, "sva", "Corvath survey archive (*.sva)"},
    {94, {"svp"}, "svp", "Corvath survey points (*.svp)"},
    {95, {"svn"}, "svn", "Corvath survey notes (*.svn)"},
    {96, {"svs"}, "*", "Corvath survey set (*.*)"},
    {97, {"mbk"}, "mbk", "Corvath map bookmarks (*.mbk)"},
    {98, {"mpp"}, "mpp", "Corvath map page (*.mpp)"},
    {99, {"vol"}, "vol", "Corvath volumes (*.vol)"},
    {100, {"jp2"}, "jp2", "JPEG 2000 image (*.jp2)"},
    {101, {"kxdra"}, "KXdra", "Corvath 4 Drawing file (*.KXdra)"},
    {102, {"svt"}, "svt", "Corvath survey table (*.svt)"},
    {103, {"svtp"}, "svtp", "Corvath survey template (*.svtp)"},
    {104, {"styles"}, "styles", "Corvath styles (*.styles)"},
    {105, {"projection"}, "projection", "Corvath projection (*.projection)"},
    {106, {"textpanel"}, "textpanel", "Corvath text panel (*.textpanel)"},
    {107, {"scalebar"}, "scalebar", "Corvath scale bar (*.scalebar)"},
    {108, {"north"}, "north", "Corvath north arrow (*.north)"},
    {109, {"title"}, "title", "Corvath title (*.title)"},
    {110, {"legend"}, "legend", "Corvath legend (*.legend)"},
    {111, {"word"}, "word", "Corvath word list (*.word)"},
    {112, {"image"}, "image", "Corvath image (*.image)"},
    {113, {"page"}, "page", "Corvath page (*.page)"},
    {114, {"ps"}, "ps", "PostScript (*.ps)"},
    {115, {"eps"}, "eps", "Encapsulated PostScript (*.eps)"},
    {116, {"vector"}, "vector", "Corvath vector layer (*.vector)"},
    {117, {"layers"}, "layers", "Corvath layers (*.layers)"},
    {118, {"mapproject"}, "mapproject", "Corvath map project (*.mapproject)"},
    {119, {"multi"}, "multi", "Corvath multiple layers (*.multi)"},
    {120, {"surface"}, "surface", "Corvath surface (*.surface)"},
    {121, {"palette"}, "palette", "Corvath palette (*.palette)"},
    {122, {"dsn"}, "dsn", "ODBC data source (*.dsn)"},
    {123, {"datalink"}, "datalink", "Corvath data link (*.datalink)"},
    {124, {"picklist"}, "picklist", "Corvath pick list (*.picklist)"},
    {125, {"kml"}, "kml", "Keyhole Markup Language (*.kml)"},
    {126, {"kmz"}, "kmz", "Zipped Keyhole Markup Language (*.kmz)"},
    {127, {"featurelist"}, "featurelist", "Corvath feature list (*.featurelist)"},
    {128, {"symbol"}, "symbol", "Corvath symbol (*.symbol)"},
    {129, {"symbols"}, "symbols", "Corvath symbols (*.symbols)"},
    {130, {"kxcolour"}, "KXcolour", "Corvath colours (*.KXcolour)"},
    {131, {"sid"}, "sid", "MrSID image (*.sid)"},
    {132, {"html"}, "html", "Web page (*.html)"},
    {133, {"view"}, "view", "Corvath view (*.view)"},
    {135, {"topo"}, "topo", "Corvath topology (*.topo)"},
    {136, {"kxxml"}, "kxxml", "Corvath XML (*.kxxml)"},
    {137, {"mdf"}, "mdf", "SQL Server database (*.mdf)"},
    {138, {"myd"}, "myd", "MySQL table (*.myd)"},
    {139, {"oracle"}, "oracle", "Oracle database (*.oracle)"},
    {140, {"png"}, "png", "Portable Network Graphics (*.png)"},
    {141, {"time"}, "time", "Corvath time series (*.time)"},
    {142, {"avi"}, "avi", "Video clip (*.avi)"},
    {143, {"db3"}, "db", "SQLite database (*.db)"},
    {144, {"ado"}, "ado", "ADO data source (*.ado)"},
    {145, {"kxform"}, "KXform", "Corvath form (*.KXform)"},
    {146, {"gpx"}, "gpx", "GPS exchange format (*.gpx)"},
    {147, {"kxbits"}, "KXbits", "Corvath bitmap tiles (*.KXbits)"},
    {148, {"kxter"}, "KXter", "Corvath terrain model (*.KXter)"},
    {149, {"kxstyle"}, "KXstyle", "Corvath style (*.KXstyle)"},
    {150, {"kxtemplate"}, "KXtemplate", "Corvath template (*.KXtemplate)"},
    {152, {"kxlayer"}, "KXlayer", "Corvath layer (*.KXlayer)"},
    {153, {"kxsymbol"}, "KXsymbol", "Corvath symbol set (*.KXsymbol)"},
    {154, {"asc"}, "asc", "Arc Grid (*.asc)"},
    {155, {"kxrange"}, "KXrange", "Corvath colour range (*.KXrange)"},
    {156, {"kxnotes"}, "KXnotes", "Corvath notes (*.KXnotes)"},
    {157, {"kxdatum"}, "KXdatum", "Corvath datum (*.KXdatum)"},
    {158, {"kxproj"}, "KXproj", "Corvath projection settings (*.KXproj)"},
    {159, {"kxlist"}, "KXlist", "Corvath list (*.KXlist)"},
    {160, {"docx"}, "docx", "Word 2007 document (*.docx)"},
    {161, {"gif"}, "gif", "Graphics Interchange Format (*.gif)"},
    {162, {"xlsx"}, "xlsx", "Excel 2007 workbook (*.xlsx)"},
    {163, {"accdb"}, "accdb", "Access 2007 database (*.accdb)"},
    {164, {"kxproject"}, "KXproject", "Corvath project (*.KXproject)"},
    {165, {"vml"}, "vml", "Vector Markup Language (*.vml)"},
    {166, {"wms"}, "wms", "Web Map Service (*.wms)"},
    {167, {"mp3"}, "mp3", "MP3 audio (*.mp3)"},
    {168, {"mov"}, "mov", "QuickTime movie (*.mov)"},
    {169, {"qt"}, "qt", "QuickTime movie (*.qt)"},
    {170, {"kxtokens"}, "KXtokens", "Corvath tokens (*.KXtokens)"},
    {171, {"kxlingua"}, "KXlingua", "Corvath language file (*.KXlingua)"},
    {172, {"kxwebmap"}, "KXwebmap", "Corvath web map (*.KXwebmap)"},
    {173, {"kxprojection"}, "KXprojection", "Corvath projection definition (*.KXprojection)"},
    {174, {"kxsight"}, "KXsight", "Corvath sight lines (*.KXsight)"},
    {175, {"kxbands"}, "KXbands", "Corvath colour bands (*.KXbands)"},
    {176, {"kxcontext"}, "KXcontext", "Corvath context (*.KXcontext)"},
    {177, {"kxnet"}, "KXnet", "Corvath network (*.KXnet)"},
    {178, {"kxnal"}, "KXnal", "Corvath network analysis (*.KXnal)"},
    {179, {"kxwms"}, "KXwms", "Corvath web map layer (*.KXwms)"},
    {180, {"swf"}, "swf", "Flash movie (*.swf)"},
    {181, {"kxstyles"}, "KXstyles", "Corvath style sets (*.KXstyles)"},
    {182, {"osm"}, "osm", "OpenStreetMap data (*.osm)"},
    {183, {"kxlegend"}, "kxlegend", "Corvath legend (*.kxlegend)"},
    {184, {"kxcollar"}, "kxcollar", "Corvath map collar (*.kxcollar)"},
    {185, {"kxpage"}, "kxpage", "Corvath page layout (*.kxpage)"},
    {186, {"kxweb"}, "KXweb", "Web-based file (*.KXweb)"},
    {187, {"tab"}, "tab", "MapInfo table (*.tab)"},
    {188, {"kxscript"}, "kxscript", "Corvath script (*.kxscript)"},
    {189, {"kxtri"}, "KXtri", "Corvath triangulation (*.KXtri)"},
    {190, {"wmf"}, "wmf", "Windows metafile (*.wmf)"},
    {191, {"kxtree"}, "KXtree", "Corvath tree (*.KXtree)"},
    {192, {"brindle"}, "Brindle", "Brindle file (*.Brindle)"},
    {193, {"views"}, "Views", "Corvath views (*.Views)"},
    {194, {"kxroad"}, "KXroad", "Corvath road design (*.KXroad)"},
    {195, {"bz"}, "bz", "Bzip archive (*.bz)"},
    {196, {"camera"}, "camera", "Corvath camera (*.camera)"},
    {197, {"ukbase"}, "ukbase", "UK base map (*.ukbase)"},
    {198, {"landform"}, "landform", "Landform panel (*.landform)"},
    {199, {"template"}, "template", "Map template (*.template)"},
    {200, {"tokens"}, "tokens", "Token list (*.tokens)"},
    {201, {"prj"}, "prj", "Projection file (*.prj)"},
    {202, {"basemap"}, "basemap", "Base map (*.basemap)"},
    {203, {"gaz"}, "gaz", "Gazetteer (*.gaz)"},
    {204, {"obj"}, "obj", "Wavefront 3D object (*.obj)"},
    {205, {"script"}, "script", "Script (*.script)"},
    {206, {"colours"}, "colours", "Colour list (*.colours)"},
    {207, {"shortcuts"}, "shortcuts", "Shortcut list (*.shortcuts)"},
    {208, {"criteria"}, "criteria", "Selection criteria (*.criteria)"},
    {209, {"gz"}, "gz", "g-Zipped file (*.gz)"},
    {210, {"j2k"}, "j2k", "JPEG 2000 codestream (*.j2k)"},
    {211, {"gpkg"}, "gpkg", "GeoPackage (*.gpkg)"},
    {212, {"analysis"}, "analysis", "Analysis (*.analysis)"},
    {213, {"terstyle"}, "terstyle", "Terrain style (*.terstyle)"},
    {214, {"geojson"}, "geojson", "GeoJSON (*.geojson)"},
    {215, {"kxtiles"}, "KXtiles", "Corvath image tiles (*.KXtiles)"},
    {216, {"locations"}, "locations", "Corvath locations (*.locations)"},
    {217, {"wmts"}, "wmts", "Web Map Tile Service (*.wmts)"},
    {218, {"wkt"}, "wkt", "Well-known text (*.wkt)"},
    {219, {"trees"}, "trees", "Tree survey (*.trees)"},
    {220, {"brindledb"}, "brindledb", "Brindle database (*.brindledb)"},
    {221, {"terdb"}, "terdb", "Terrain database (*.terdb)"},
    {222, {"db"}, "db", "SQLite database (*.db)"},
    {223, {"wnp"}, "wnp", "Corvath window positions (*.wnp)"},
    {224, {"fields"}, "fields", "Field list (*.fields)"},
    {225, {"dradb"}, "dradb", "Corvath Drawing 2 (*.draDb)"},
    {254, {"\\"}, "", "directory"},
    {255, {"*"}, "*", "Any file (*.*)"},
};

const TfileTypeRow* fileTypeRow(int code) {
    for (const TfileTypeRow& row : fileTypeRows)
        if (row.code == code) return &row;
    return nullptr;
}

// The key of a name: a backslash for a folder, the whole name when it has no dot, "htm" for a web address,
// otherwise the text after the last dot.
std::string fileTypeKey(const std::string& name) {
    const std::string lower = LowerCase(name);
    if (isDelim(lower.back())) return "\\";
    const size_t dot = lower.rfind('.');
    if (dot == std::string::npos) return lower;
    if (lower.compare(0, 4, "http") == 0) return "htm";
    return lower.substr(dot + 1);
}

bool isDOQ(const std::string& name) {
    static const std::string header = "BEGIN_USGS_DOQ_HEADER";
    int f = -1;
    if (!r_fileBase::FileExists(name) || !r_fileBase::fileOpen(f, name)) return false;
    std::string start(header.size(), '\0');
    const int n = r_fileBase::FileRead(f, start.data(), static_cast<uint32_t>(start.size()));
    r_fileBase::FileClose(f);
    return n == static_cast<int>(header.size()) && start == header;
}

// File classes by code: 1 vector, 2 bitmap, 3 data, 4 terrain, 5 resource, 6 remote.
int fileClassOf(int code) {
    struct Range {
        int from, to, cls;
    };
    static const Range ranges[] = {
        {1, 2, 1},     {6, 9, 1},     {28, 28, 1},   {48, 50, 1},   {52, 53, 1},   {73, 73, 1},
        {75, 75, 1},   {90, 90, 1},   {101, 101, 1}, {114, 116, 1}, {125, 126, 1}, {146, 146, 1},
        {165, 165, 1}, {182, 182, 1}, {187, 187, 1}, {211, 211, 1}, {214, 214, 1}, {219, 219, 1},
        {3, 5, 2},     {12, 14, 2},   {100, 100, 2}, {131, 131, 2}, {140, 140, 2}, {147, 147, 2},
        {166, 166, 2}, {179, 179, 2}, {210, 210, 2}, {215, 215, 2}, {15, 16, 3},   {24, 24, 3},
        {27, 27, 3},   {137, 139, 3}, {143, 143, 3}, {222, 222, 3}, {11, 11, 4},   {30, 30, 4},
        {44, 44, 4},   {61, 62, 4},   {79, 79, 4},   {102, 102, 4}, {120, 120, 4}, {148, 148, 4},
        {154, 154, 4}, {189, 189, 4}, {204, 204, 4}, {221, 221, 4}, {10, 10, 5},   {142, 142, 5},
        {152, 152, 5}, {167, 178, 5}, {180, 180, 5}, {183, 185, 5}, {188, 188, 5}, {191, 203, 5},
        {205, 209, 5}, {212, 213, 5}, {216, 218, 5}, {220, 220, 5}, {223, 224, 5}, {186, 186, 6},
    };
    for (const Range& r : ranges)
        if (code >= r.from && code <= r.to) return r.cls;
    return 0;
}

} // namespace

int Tos::getFileTypeEx(const std::string& name, int Default) const {
    if (name.empty()) return 0;
    int result = Default;
    const std::string key = fileTypeKey(name);
    for (const TfileTypeRow& row : fileTypeRows)
        for (const char* k : row.keys)
            if (k && key == k) result = row.code;
    if (result == 0 && name.find('.') != std::string::npos && isDOQ(name)) result = file_doq;
    return result;
}

int Tos::getFileType(const std::string& name) const {
    return getFileTypeEx(name, 0);
}

std::string Tos::getEXT(int ftype) const {
    const TfileTypeRow* row = fileTypeRow(ftype);
    return row ? row->ext : "*";
}

std::string Tos::fileDescription(int code) {
    const TfileTypeRow* row = fileTypeRow(code);
    std::string text;
    if (row && row->description[0] != '\0') {
        text = row->description;
    } else {
        const std::string ext = getEXT(code);
        text = UpperCase(ext) + " file (*." + ext + ")";
    }
    return wd("file types", text);
}

int Tos::FileClass(int fType) const {
    return fType >= 0 && fType <= 224 ? fileClassOf(fType) : 0;
}

std::string Tos::fileclassName(int value) const {
    switch (value) {
    case file_class_vector:
        return "vector";
    case file_class_bitmap:
        return "bitmap";
    case file_class_dem:
        return "terrain";
    default:
        return {};
    }
}

HICON Tos::getIcon(int fType, bool small) const {
    SHFILEINFO info;
    const uint32_t flags =
        SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | (small ? SHGFI_SMALLICON : 0);
    if (!SHGetFileInfo("." + getEXT(fType), FILE_ATTRIBUTE_NORMAL, &info, flags)) return nullptr;
    return info.hIcon;
}

std::unique_ptr<TBitmap> Tos::CursorToBitmap(int cursor) const {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(32, 32);
    TCanvas* canvas = bm->Canvas();
    canvas->Brush.Color = clRed;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(Rect(0, 0, 32, 32));
    if (HCURSOR c = ScreenCursor(cursor)) DrawIcon(canvas->Handle(), 0, 0, c);
    return bm;
}

// ---- colour fading and pens ----

// ---- data-type names, viewing files, unzip and file associations ----

std::string Tos::dataTypeStr(int ftType) const { return columnTypeName(ftType); }

int Tos::dataTypeFromStr(const std::string& s) const {
    if (s == "multi-line string") return 19;
    if (s == "datetime") return 11;
    if (s == "date") return 9;
    if (s == "double") return 6;
    if (s == "boolean") return 5;
    if (s == "integer") return 3;
    return 1;
}

int Tos::genericType(int ftType) const {
    switch (ftType) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 52: return 3;
    case 6:
    case 26:
    case 27:
    case 28: return 6;
    case 15:
    case 17:
    case 29:
    case 54:
    case 61:
    case 67: return 15;
    default: return 1;
    }
}

namespace {

// The user's data folder and the shared ones, by the desktop's base-directory rules.
std::string xdgDataHome() {
    const char* d = std::getenv("XDG_DATA_HOME");
    if (d && *d == '/') return d;
    const char* h = std::getenv("HOME");
    return std::string(h ? h : "") + "/.local/share";
}

std::vector<std::string> xdgDirs(const char* var, const std::string& fallback) {
    const char* v = std::getenv(var);
    std::string s = v && *v ? v : fallback;
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t colon = s.find(':', start);
        const std::string d = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!d.empty() && d.front() == '/') dirs.push_back(d);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return dirs;
}

std::vector<std::string> xdgDataDirs() {
    std::vector<std::string> dirs{xdgDataHome()};
    for (const std::string& d : xdgDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) dirs.push_back(d);
    return dirs;
}

std::vector<std::string> textLines(const std::string& name) {
    std::string bytes;
    std::vector<std::string> lines;
    if (!ReadFileBytes(name, bytes)) return lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The MIME type of an extension by the shared MIME database's weighted globs; the first folder
// with a match of the highest weight wins.
std::string mimeTypeOfExtension(const std::string& ext) {
    std::string best;
    int bestWeight = -1;
    const std::string pattern = "*." + ext;
    for (const std::string& dir : xdgDataDirs()) {
        for (const std::string& line : textLines(dir + "/mime/globs2")) {
            if (line.empty() || line[0] == '#') continue;
            const size_t a = line.find(':');
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const size_t c = line.find(':', b + 1);
            const std::string glob = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            const bool caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
            if (caseSensitive ? glob != pattern : !SameText(glob, pattern)) continue;
            int weight = 0;
            if (!TryStrToInt(line.substr(0, a), weight)) continue;
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(a + 1, b - a - 1);
            }
        }
    }
    return best;
}

// The desktop entries listed for a MIME type in a section of an applications list.
std::vector<std::string> listedApps(const std::string& file, const std::string& section, const std::string& type) {
    std::vector<std::string> apps;
    bool inSection = false;
    for (const std::string& raw : textLines(file)) {
        const std::string line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (!inSection || line.compare(0, type.size() + 1, type + "=") != 0) continue;
        std::string rest = line.substr(type.size() + 1);
        size_t start = 0;
        while (start < rest.size()) {
            size_t semi = rest.find(';', start);
            if (semi == std::string::npos) semi = rest.size();
            if (semi > start) apps.push_back(rest.substr(start, semi - start));
            start = semi + 1;
        }
    }
    return apps;
}

// The program of a desktop entry's Exec line, found on the search path when not given in full.
std::string programOfEntry(const std::string& id) {
    for (const std::string& dir : xdgDataDirs()) {
        const std::string name = dir + "/applications/" + id;
        if (!FileExists(name)) continue;
        bool inEntry = false;
        for (const std::string& raw : textLines(name)) {
            const std::string line = Trim(raw);
            if (!line.empty() && line.front() == '[') {
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (!inEntry || line.compare(0, 5, "Exec=") != 0) continue;
            std::string exec = Trim(line.substr(5));
            std::string prog;
            if (!exec.empty() && exec.front() == '"') {
                const size_t q = exec.find('"', 1);
                prog = exec.substr(1, q == std::string::npos ? std::string::npos : q - 1);
            } else {
                prog = exec.substr(0, exec.find(' '));
            }
            if (prog.empty()) return "";
            if (prog.front() == '/') return FileExists(prog) ? prog : "";
            for (const std::string& p : xdgDirs("PATH", "/usr/local/bin:/usr/bin:/bin")) {
                const std::string full = p + "/" + prog;
                if (::access(full.c_str(), X_OK) == 0 && FileExists(full)) return full;
            }
            return "";
        }
        return "";
    }
    return "";
}

} // namespace

bool Tos::ViewFile(const std::string& filename) { return ViewFile(filename, "", false); }

bool Tos::ViewFile(const std::string& filename, const std::string& parameters) {
    return ViewFile(filename, parameters, false);
}

bool Tos::ViewFile(const std::string& filename, const std::string& parameters, bool hidden) {
    (void)hidden; // no minimised start through the desktop here
    std::string name = filename;
    auto open = [this](const std::string& target) { return onShellOpen ? onShellOpen(target) : ShellOpen(target); };
    if (name.find(".kxlink") != std::string::npos) {
        name = ReadTextFile(name);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == '\x14')) name.pop_back();
        if (name.compare(0, 4, "http") == 0) {
            gotoWeb(name);
            return false;
        }
    }
    // The desktop would take a name it cannot find as an address; a missing file is refused.
    if (name.empty() || !FileExists(name)) return false;
    switch (getFileType(name)) {
    case 3:
    case 4:
    case 5:
    case 140:
    case 161:
        open(name); // shown in the picture viewer, not reported as opened
        return false;
    default: break;
    }
    if (parameters.empty()) return open(name);
    const std::string program = GetAssociation(name);
    if (program.empty()) return false;
    std::vector<std::string> args;
    std::string rest = parameters;
    while (!rest.empty()) {
        const std::string a = GetnextEx(rest, U' ');
        if (!a.empty()) args.push_back(a);
    }
    args.push_back(name);
    return StartProgram(program, args, ExtractFilePath(name));
}

bool Tos::unzip(const std::string& source, const std::string& targetdir) {
    std::string err;
    return ShellUnzip(source, targetdir, "", err);
}

std::string Tos::UnzipGZ(const std::string& source, const std::string& ext) {
    const std::string target = source.substr(0, source.size() >= 2 ? source.size() - 2 : 0) + ext;
    std::string packed;
    if (!ReadFileBytes(source, packed)) throw EFOpenError("Cannot open file \"" + source + "\"");
    z_stream zs{};
    if (inflateInit2(&zs, 31) != Z_OK) throw EReadError("Cannot decompress \"" + source + "\"");
    std::string bytes;
    zs.next_in = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    char chunk[65536];
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        bytes.append(chunk, sizeof chunk - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw EReadError("\"" + source + "\" is not whole gzip data");
    TTextEncoding encoding = teNone;
    const std::string text = decodeTextBytes(bytes, encoding);
    TStringList lines;
    lines.setText(text);
    lines.Encoding = encoding;
    if (!lines.SaveToFile(target)) throw EFCreateError("Cannot create file \"" + target + "\"");
    return target;
}

std::string Tos::GetAssociation(const std::string& FileName) const {
    const std::string ext =
        FileName.find('.') == std::string::npos ? LowerCase(FileName) : ExtractFileExt(FileName);
    if (ext.empty()) return "";
    const std::string type = mimeTypeOfExtension(ext);
    if (type.empty()) return "";
    const char* ch = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string configHome = ch && *ch == '/' ? ch : std::string(home ? home : "") + "/.config";
    std::vector<std::string> lists{configHome + "/mimeapps.list"};
    for (const std::string& d : xdgDirs("XDG_CONFIG_DIRS", "/etc/xdg")) lists.push_back(d + "/mimeapps.list");
    for (const std::string& d : xdgDataDirs()) lists.push_back(d + "/applications/mimeapps.list");
    std::vector<std::string> candidates;
    for (const std::string& l : lists)
        for (const std::string& id : listedApps(l, "Default Applications", type)) candidates.push_back(id);
    for (const std::string& d : xdgDataDirs()) {
        for (const std::string& id : listedApps(d + "/applications/defaults.list", "Default Applications", type))
            candidates.push_back(id);
        for (const std::string& id : listedApps(d + "/applications/mimeinfo.cache", "MIME Cache", type))
            candidates.push_back(id);
    }
    for (const std::string& id : candidates) {
        const std::string program = programOfEntry(id);
        if (!program.empty()) return program;
    }
    return "";
}

bool Tos::AssociateIcon(int ftype, const std::string& icoFile, const std::string& description) {
    const std::string ext = getEXT(ftype);
    if (ext.empty() || ext == "*") return false;
    const std::string type = "application/x-kx-" + LowerCase(ext);
    const std::string iconName = "application-x-kx-" + LowerCase(ext);
    std::string icon;
    if (!ReadFileBytes(icoFile, icon)) return false;
    const std::string iconDir = xdgDataHome() + "/icons/hicolor/48x48/mimetypes/";
    std::error_code ec;
    std::filesystem::create_directories(iconDir, ec);
    std::string iconExt = ExtractFileExt(icoFile);
    const std::string iconPath = iconDir + iconName + (iconExt.empty() ? "" : "." + iconExt);
    std::string installed;
    if (ReadFileBytes(iconPath, installed) && installed == icon) return false;
    if (!WriteFileBytes(iconPath, icon)) return false;
    // The kind of file and its description; a failure here leaves the icon installed.
    const std::string packages = xdgDataHome() + "/mime/packages/";
    std::filesystem::create_directories(packages, ec);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"" + type + "\">\n"
                            "    <comment>" + encodeToHTML(description) + "</comment>\n"
                            "    <icon name=\"" + iconName + "\"/>\n"
                            "    <glob pattern=\"*." + ext + "\"/>\n"
                            "  </mime-type>\n"
                            "</mime-info>\n";
    WriteFileBytes(packages + "KX_" + ext + ".xml", xml);
    return true;
}

// ---- screen scaling and monitors ----

namespace {
int RoundI(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Truncation toward zero of a size that may be far out of range (a zero correction).
int TruncI(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

bool insideRect(const TRect& r, int x, int y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

void rescaleFont(TFont& font, double factor, const std::string& name) {
    font.setSize(RoundI(font.Size() * factor));
    font.Name = name;
}
} // namespace

double Tos::getdpi() {
    if (ffdpi == 0) {
        int raw = getdPI(Screen ? Screen->PrimaryMonitor() : nullptr);
        if (raw < 96) raw = 96;
        ffdpi = raw;
        fffontMagnification = ffdpi / 96.0;
        fRawPpmm = ffdpi / 25.4;
        fppmm = fRawPpmm;
    }
    return std::max(ffdpi, 96) / fcorrect;
}

double Tos::getppmm() const {
    return fppmm / fcorrect;
}

double Tos::fontMagnification() const {
    // Before a monitor is selected (or with none) its magnification is 0, which would make every
    // size 0: the process-wide magnification stands alone then.
    const double m = monitors && monitors->si && monitors->si->fmagnify != 0 ? monitors->si->fmagnify : 1;
    return fffontMagnification * m;
}

double Tos::magnified(double size) const {
    return fontMagnification() * size / fcorrect * uiMagnify * userFontMagnification;
}

double Tos::gpd(double pixels) const {
    double result = magnified(pixels);
    if (fauto != 0) result *= std::abs(fauto);
    return result;
}

int Tos::gp(double pixels) const {
    return TruncI(std::nearbyint(gpd(pixels)));
}

int Tos::gp(int pixels) const {
    return growPixels(pixels);
}

int Tos::growPixels(int pixels) const {
    return gp(static_cast<double>(pixels));
}

int Tos::shrinkPixels(int pixels) const {
    return TruncI(std::nearbyint(pixels / fontMagnification() * fcorrect / uiMagnify));
}

int Tos::pixels(double mms) const {
    const int result = TruncI(std::nearbyint(getppmm() * mms));
    return result == 0 && mms > 0 ? 1 : result;
}

int Tos::fontsize(double fonttypefactor, double height) const {
    return TruncI(magnified(fonttypefactor * height));
}

int Tos::fontsize(double height) const {
    double factor = fontTypeFactor;
    if (ffontname == "Lato" || ffontname == "Tahoma") factor *= 1.05;
    return fontsize(factor, height);
}

int Tos::fontsize() const {
    return std::max(fontsize(8.0), 5);
}

int Tos::fontsize(const std::string& name, double height) {
    // The named font with its own size factor; the earlier font and its factors come back as they
    // were (setting them through setfontname again would replace an empty or uninstalled name).
    const std::string old = ffontname;
    const double factor = fontTypeFactor, top = fontTypeTopFactor, base = fontTypeBaseline;
    setfontname(name);
    const int result = fontsize(height);
    ffontname = old;
    fontTypeFactor = factor;
    fontTypeTopFactor = top;
    fontTypeBaseline = base;
    return result;
}

int Tos::ArialFontSize(double height) const {
    if (fauto != 0) height *= std::abs(fauto);
    return TruncI(magnified(height));
}

void Tos::setdesignWidth(int Value) {
    fauto = Value > 0 ? (Screen ? Screen->Width() : 1920) / 1920.0 : 0;
}

void Tos::UseWindowsfontScaling() {
    TRegistry reg;
    reg.setRootKey(HKEY_CURRENT_USER);
    int applied = 96;
    if (reg.OpenKeyReadOnly("\\Control Panel\\Desktop\\WindowMetrics")) applied = reg.ReadInteger("AppliedDPI");
    fauto = -applied / 96.0;
}

void Tos::setfontname(const std::string& Value) {
    TStrings* installed = Screen ? Screen->Fonts() : nullptr;
    auto isInstalled = [installed](const std::string& n) { return installed && installed->IndexOf(n) >= 0; };
    std::string name = Value;
    if (name.empty() || !isInstalled(name)) {
        if (!fdeffontname.empty()) name = fdeffontname;
        if (fontman) name = fontman->getFontName(name);
        if (!isInstalled(name)) {
            NONCLIENTMETRICS metrics;
            if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
                name = metrics.lfMenuFont.lfFaceName;
        }
    }
    ffontname = name;
    if (fontman) {
        double pttomm = 0, lower = 0;
        fontTypeFactor = fontman->fontfactor(name, fontTypeTopFactor, fontTypeBaseline, pttomm, lower);
    }
}

void Tos::RescaleControl(TWinControl* win) {
    if (!win) return;
    const double factor = oldmagnification != 0 ? fffontMagnification / oldmagnification : 1;
    for (int i = win->ControlCount() - 1; i >= 0; --i) {
        TControl* c = win->Controls(i);
        const std::string cls = c->ClassName();
        if (auto* combo = dynamic_cast<TComboBox*>(c)) combo->ItemHeight = RoundI(combo->ItemHeight * factor);
        if (cls == "TKXbutton") {
            rescaleFont(c->Font, factor, ffontname);
            if (auto* w = dynamic_cast<TWinControl*>(c)) PostMessage(w->Handle(), 0x8001, 0, 0);
        }
        if (cls == "TLabel" || cls == "TListBox") rescaleFont(c->Font, factor, ffontname);
        if (cls == "TStringGrid") {
            auto* grid = static_cast<TStringGrid*>(c);
            rescaleFont(c->Font, factor, ffontname);
            grid->DefaultRowHeight = fontsize(14.0);
            for (int col = 0; col < grid->ColCount(); ++col) grid->setColWidths(col, gp(grid->ColWidths(col)));
        }
        if (cls == "TCheckBox") c->ParentColor = true;
        if (cls == "TRadioButton") {
            rescaleFont(c->Font, factor, ffontname);
            c->ParentColor = true;
        }
        if (auto* w = dynamic_cast<TWinControl*>(c)) RescaleControl(w);
    }
}

int Tos::hitbox(const TRect& box, int x, int y, int snap, int& cursor) const {
    cursor = crDefault;
    const TRect grown = Rect(box.Left - snap, box.Top - snap, box.Right + snap, box.Bottom + snap);
    if (!insideRect(grown, x, y)) return 0;
    int code = 0;
    if (insideRect(Rect(box.Left - snap, box.Top - snap, box.Right + snap, box.Top + snap), x, y)) code |= 1;
    if (insideRect(Rect(box.Left - snap, box.Top - snap, box.Left + snap, box.Bottom + snap), x, y)) code |= 2;
    if (insideRect(Rect(box.Left - snap, box.Bottom - snap, box.Right + snap, box.Bottom + snap), x, y)) code |= 4;
    if (insideRect(Rect(box.Right - snap, box.Top - snap, box.Right + snap, box.Bottom + snap), x, y)) code |= 8;
    if (insideRect(box, x, y)) code += 512;
    if (code == 512) {
        cursor = crSizeAll;
    } else {
        switch (code & 15) {
        case 1:
        case 4:
            cursor = crSizeNS;
            break;
        case 2:
        case 8:
            cursor = crSizeWE;
            break;
        case 3:
        case 12:
            cursor = crSizeNWSE;
            break;
        case 6:
        case 9:
            cursor = crSizeNESW;
            break;
        default:
            cursor = crDefault;
        }
    }
    return code;
}

int Tos::hitbox(const TRect& box, int x, int y, int snap) const {
    int cursor = 0;
    return hitbox(box, x, y, snap, cursor);
}

TRect Tos::workarea() const {
    if (!Screen || Screen->MonitorCount() == 0) {
        TRect r;
        SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    }
    if (!useAllMonitors) return Screen->Monitors(0)->WorkareaRect;
    TRect r = Screen->Monitors(0)->WorkareaRect;
    for (int i = 1; i < Screen->MonitorCount(); ++i) {
        const TRect w = Screen->Monitors(i)->WorkareaRect;
        r = Rect(std::min(r.Left, w.Left), std::min(r.Top, w.Top), std::max(r.Right, w.Right),
                 std::max(r.Bottom, w.Bottom));
    }
    return r;
}

// ---- application message hook, input state and sounds ----

namespace {
// The library control of a window, when it is a TKXcontrol; null for a window that is gone.
TKXcontrol* kxControlOf(HWND wnd) { return dynamic_cast<TKXcontrol*>(FindControl(wnd)); }

// Tells the control about a mouse, key or size event through its onMouseEvent.
void notifyControl(TKXcontrol* c, int code) {
    if (!c || !c->onMouseEvent) return;
    c->mouseEvent = code;
    const TNotifyEvent handler = c->onMouseEvent;
    handler(c);
}

int loWord(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int hiWord(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// Text, list and combo boxes keep their arrow keys.
bool keepsArrowKeys(const TWinControl* c) {
    return dynamic_cast<const TCustomEdit*>(c) || dynamic_cast<const TCustomListBox*>(c) ||
           dynamic_cast<const TCustomComboBox*>(c);
}

void trackMouse(Tos& o, const tagMSG& Msg) {
    if (Msg.hwnd != o.priorWin) {
        // Both windows are looked up again: a window that is gone has no control to tell.
        if (o.priorWin) notifyControl(kxControlOf(o.priorWin), 6);
        notifyControl(kxControlOf(Msg.hwnd), 7);
        o.priorWin = Msg.hwnd;
    }
    TKXcontrol* c = kxControlOf(Msg.hwnd);
    if (!c) return;
    c->mousex = loWord(Msg.lParam);
    c->mousey = hiWord(Msg.lParam);
    int code = 0;
    switch (Msg.message) {
    case WM_MOUSEMOVE: code = 1; break;
    case WM_LBUTTONDOWN: code = 2; break;
    case WM_LBUTTONUP: code = 3; break;
    case WM_RBUTTONDOWN: code = 4; break;
    case WM_RBUTTONUP: code = 5; break;
    default: break;
    }
    notifyControl(c, code);
    if (Msg.message == WM_LBUTTONUP && o.fsizing) notifyControl(kxControlOf(Msg.hwnd), 13);
}

void notifyKey(Tos& o, const tagMSG& Msg) {
    TKXcontrol* c = kxControlOf(o.priorWin);
    if (!c || !c->onMouseEvent) return;
    c->mouseParam = static_cast<int>(Msg.wParam);
    notifyControl(c, Msg.message == WM_KEYDOWN ? 10 : 9);
}

void notifySize(Tos& o, const tagMSG& Msg) {
    TKXcontrol* c = kxControlOf(Msg.hwnd);
    if (!c || !c->onMouseEvent) return;
    c->mouseParam = static_cast<int>(Msg.wParam);
    if (Msg.message == WM_SIZE) {
        c->mousex = static_cast<int>(Msg.lParam & 0xFFFF);
        c->mousey = static_cast<int>((Msg.lParam >> 16) & 0xFFFF);
        notifyControl(c, 11);
    } else {
        o.fsizing = true;
        notifyControl(c, 12);
    }
}

void wheel(Tos& o) {
    const int delta = hiWord(static_cast<intptr_t>(o.lastwparam));
    o.wheelPos = Point(loWord(o.lastLparam), hiWord(o.lastLparam));
    o.wheelWin = WindowFromPoint(o.wheelPos);
    o.wheelCtrl = FindControl(o.wheelWin);
    o.wheelPositive = delta > 0;
    if (auto* c = dynamic_cast<TKXcontrol*>(o.wheelCtrl)) {
        if (c->onMouseWheel2) {
            const TNotifyEvent handler = c->onMouseWheel2;
            handler(c);
            return;
        }
        if (c->onMouseEvent) {
            c->mousex = o.wheelPos.X;
            c->mousey = o.wheelPos.Y;
            c->mouseParam = o.wheelPositive ? 1 : 0;
            notifyControl(c, 8);
            return;
        }
    }
    if (o.onMouseWheel) {
        const TNotifyEvent handler = o.onMouseWheel;
        handler(&o);
    }
}

// A right click in the open list of the library's combo box goes to the combo box.
bool forwardComboListClick(const tagMSG& Msg) {
    if (GetClassName(Msg.hwnd).substr(0, 80) != "ComboLBox" || hiWord(Msg.lParam) <= 0) return false;
    TPoint p = Point(10, -10);
    if (!ClientToScreen(Msg.hwnd, p)) return false;
    TWinControl* c = FindVCLWindow(p);
    if (c) c = c->Parent();
    if (c) c = c->Parent();
    if (!c || c->ClassName() != "TcomboBox") return false;
    PostMessage(c->Handle(), WM_RBUTTONUP, 0, Msg.lParam);
    return true;
}
} // namespace

void Tos::MsgHandler(tagMSG& Msg, bool& Handled) {
    Handled = false;
    if (absorbWin && Msg.message == WM_LBUTTONUP && Msg.hwnd == absorbWin) {
        absorbWin = nullptr;
        Handled = true;
        return;
    }
    lastWindowsMessage = Msg.message;
    lastwparam = static_cast<uint32_t>(Msg.wParam);
    lastLparam = Msg.lParam;
    if (Msg.message == wm_corvath && onWmCorvath) onWmCorvath(this);
    const uint32_t m = Msg.message;
    if ((m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN) && onMouseActivity)
        onMouseActivity(reinterpret_cast<TObject*>(Msg.hwnd));
    switch (m) {
    case WM_MOUSEMOVE:
        trackMouse(*this, Msg);
        if (onMouseMoving) {
            lastMsg = Msg;
            onMouseMoving(reinterpret_cast<TObject*>(Msg.lParam));
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: trackMouse(*this, Msg); break;
    case WM_MOUSEWHEEL: wheel(*this); break;
    case WM_KEYUP: notifyKey(*this, Msg); break;
    case WM_KEYDOWN:
        notifyKey(*this, Msg);
        if (!keepsArrowKeys(FindControl(Msg.hwnd)) &&
            ((Msg.wParam >= VK_LEFT && Msg.wParam <= VK_DOWN) || Msg.wParam == VK_ADD || Msg.wParam == VK_SUBTRACT)) {
            Handled = true;
            arrowCode = static_cast<uint16_t>(Msg.wParam);
            if (onArrowKey) onArrowKey(this);
        }
        break;
    default: break;
    }
    fsizing = false;
    if (m == WM_SIZE || m == WM_SIZING) notifySize(*this, Msg);
    if (m == WM_RBUTTONUP && forwardComboListClick(Msg)) Handled = true;
}

bool Tos::getabort() {
    fabort = fabort || GetAsyncKeyState(VK_ESCAPE) != 0;
    return fabort;
}

void Tos::setabort(bool Value) { fabort = Value || (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

void Tos::absorbMouseUp(HWND win) {
    if (!GetAsyncKeyStateNow(VK_LBUTTON) || !Application) return;
    absorbWin = win;
    while (absorbWin && GetAsyncKeyStateNow(VK_LBUTTON) && Application && !Application->Terminated()) {
        Application->ProcessMessages();
        Sleep(1);
    }
    absorbWin = nullptr;
}

void Tos::toScreen(HWND win, int& x, int& y) const {
    TPoint p = Point(x, y);
    ClientToScreen(win, p);
    x = p.X;
    y = p.Y;
}

bool Tos::isMouseButtonDown() const { return GetAsyncKeyStateNow(VK_LBUTTON); }
bool Tos::isShiftKeyDown() const { return GetAsyncKeyStateNow(VK_SHIFT); }
bool Tos::isControlKeyDown() const { return GetAsyncKeyStateNow(VK_CONTROL); }
bool Tos::isAltKeyDown() const { return GetAsyncKeyStateNow(VK_MENU); }

bool Tos::isEditActive() const { return dynamic_cast<TCustomEdit*>(ActiveControl()) != nullptr; }

bool Tos::checkmenu() {
    const uint32_t now = GetTickCount();
    const bool result = now - menuTickcount > 200;
    menuTickcount = now;
    return result;
}

void Tos::ClearNull() {}

void Tos::sound(int choice) {
    if (nosounds) return;
    std::string name;
    switch (choice) {
    case 1: name = "sound_snap"; break;
    case 2: name = "sound_delete"; break;
    case 3: beep(); return;
    case 4: name = "sound_tada"; break;
    case 5: name = "sound_minibeep"; break;
    case 6: name = "sound_tap"; break;
    case 7: name = "sound_backup"; break;
    case 8: name = "sound_bigdelete"; break;
    default: name = "sound_beep"; break;
    }
    const std::string file = resourcedir + name + ".wav";
    if (!::FileExists(file) || !PlaySound(file, SND_SYNC | SND_FILENAME)) beep();
}

std::string Tos::webTarget(const std::string& base, const std::string& page) {
    std::string b = base;
    if (b.rfind("file:", 0) == 0) {
        // The path of the address, kept as it is: an empty host ("file:///home/...") or none
        // ("file:/home/...") leaves the path; a named host is dropped with its slashes.
        b.erase(0, 5);
        if (b.rfind("//", 0) == 0) {
            b.erase(0, 2);
            if (!b.empty() && b[0] != '/') {
                const size_t slash = b.find('/');
                b = slash == std::string::npos ? std::string() : b.substr(slash);
            }
        }
        std::string decoded;
        for (size_t i = 0; i < b.size(); ++i) {
            if (b.compare(i, 3, "%20") == 0) {
                decoded += ' ';
                i += 2;
            } else {
                decoded += b[i];
            }
        }
        const size_t hash = decoded.find('#');
        b = hash == std::string::npos ? decoded : decoded.substr(0, hash);
    }
    return b + page;
}

void Tos::gotoWeb(const std::string& url) { gotoWeb(url, std::string()); }

void Tos::gotoWeb(const std::string& base, const std::string& page) {
    // The desktop opens the address with the user's browser (or the file's own program).
    const std::string target = webTarget(base, page);
    if (isNonInteractive()) {
        log("gotoWeb " + target);
        return;
    }
    ShellOpen(target);
}

void Tos::setTopic(const std::string& Value) {
    ftopic = Value;
    if (onHelpTopic) onHelpTopic(this);
}

void Tos::Launch(const std::string& exeName, const std::string& commandLine, bool) {
    // A started program shows its own windows: there is no hiding another program's window here.
    if (!StartProgram(exeName, splitArguments(commandLine))) log("Launch failed: " + exeName);
}

void Tos::ReStart(const std::string& commandLine) {
    StartProgram(ParamStr0(), commandLine.empty() ? std::vector<std::string>() : splitArguments(commandLine));
    if (Application) Application->Terminate();
}

bool Tos::windowsServices(TStrings*) { return false; }

void Tos::MemoryStatus(uint32_t& totalMb, uint32_t& usedMb) {
    uint64_t total = 0, avail = 0;
    totalMb = 0;
    usedMb = 0;
    if (!GlobalMemoryStatus(total, avail)) return;
    totalMb = static_cast<uint32_t>(total / 1048576);
    usedMb = static_cast<uint32_t>((total - avail) / 1048576);
}

void Tos::doShowHint(std::string&, bool&, THintInfo& HintInfo) { HintInfo.ReshowTimeout = 50; }

void Tos::installMessageHook() {
    if (!Application) return;
    Application->ModalPopupMode = pmAuto;
    Application->OnMessage = [this](tagMSG& Msg, bool& Handled) { MsgHandler(Msg, Handled); };
    Application->setShowHint(false);
    hintclass = Application->HintWindowClass;
    Application->HintWindowClass = [] { return new TKXhintWindow(nullptr); };
    Application->setShowHint(true);
    Application->OnShowHint = [this](std::string& HintStr, bool& CanShow, THintInfo& HintInfo) {
        doShowHint(HintStr, CanShow, HintInfo);
    };
}

void Tos::removeMessageHook() {
    if (!Application) return;
    Application->OnMessage = nullptr;
    Application->OnShowHint = nullptr;
    Application->CancelHint();
}

// ---- canvas drawing helpers ----

// ==== end of Tos ====

// ==== message form and hint window ====

namespace {
int uiPixels(int n) { return os ? os->gp(n) : n; }

std::string uiFontName() { return os && !os->fontname().empty() ? os->fontname() : std::string("Arial"); }

std::string general(const std::string& term) { return os ? os->wd("general", term) : term; }

// The width of text in the font.
int textWidthIn(TFont& font, const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SIZE size{};
    GetTextExtentPoint32(dc, text, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}
} // namespace

// ---- Tyo ----

Tyo::Tyo() : TCustomForm(nullptr) {
    colour = 0xFFFFFF;
    labelwidth = uiPixels(240);
    cap1 = general("OK");
    lab = new TLabel(this);
    lab->setParent(this);
    lab->Font.Name = uiFontName();
    lab->Font.setSize(fontsize());
    lab->setWordWrap(true);
    lab->setAutoSize(true);
    lab->ShowAccelChar = false;
    lab->setColor(colour);
    FormStyle = fsStayOnTop;
    BorderStyle = bsNone;
    Position = poScreenCenter;
    Font.Assign(lab->Font);
    setCaption(appTitle);
    setCursor(crHandPoint);
    OnResize = [this](TObject* sender) { doResize(sender); };
    auto down = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    auto up = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    auto move = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseDown = down;
    OnMouseUp = up;
    OnMouseMove = move;
    lab->OnMouseDown = down;
    lab->OnMouseUp = up;
    lab->OnMouseMove = move;
    OnKeyDown = [this](TObject* s, uint16_t& key, TShiftState sh) { doKeyDown(s, key, sh); };
    OnKeyUp = [this](TObject* s, uint16_t& key, TShiftState sh) { doKeyUp(s, key, sh); };
}

Tyo::~Tyo() = default;

int Tyo::fontsize() const { return std::max(os ? os->fontsize() : 8, 11); }

std::string Tyo::caption() const { return lab->Caption(); }

void Tyo::setcaption(const std::string& Value) {
    setColor(colour);
    lab->setColor(colour);
    lab->Font.Color = fontcolour;
    lab->setCaption(Value);
    if (lab->Width() < labelwidth) {
        // Wrapped again at the width the form is meant to have.
        lab->setCaption("");
        lab->setHeight(0);
        lab->setWidth(labelwidth);
        lab->setCaption(Value);
        if (lab->Width() < uiPixels(120)) lab->setWidth(uiPixels(120));
    }
    SetBounds(0, 0, lab->Width() + uiPixels(12), lab->Height() + uiPixels(32));
}

void Tyo::doResize(TObject*) {
    HandleNeeded();
    TFont f;
    f.Name = uiFontName();
    f.setSize(fontsize());
    const int w = Width(), h = Height();
    auto place = [&](TRect& box, int right, const std::string& cap) {
        box.Right = right;
        box.Bottom = h - uiPixels(4);
        box.Left = right - uiPixels(8) - textWidthIn(f, cap);
        box.Top = box.Bottom - uiPixels(18);
    };
    place(box1, w - uiPixels(4), cap1);
    if (!cap2.empty()) place(box2, box1.Left - uiPixels(4), cap2);
    if (!cap3.empty()) place(box3, box2.Left - uiPixels(4), cap3);
    lab->SetBounds(uiPixels(6), uiPixels(4), lab->Width(), lab->Height());
}

void Tyo::Paint() {
    TCanvas* c = Canvas();
    c->Font.Name = uiFontName();
    c->Font.setSize(fontsize());
    c->Font.Color = fontcolour;
    c->Brush.Color = colour;
    c->Brush.Style = bsSolid;
    c->Pen.Color = clBlack;
    c->Pen.Style = psSolid;
    c->Pen.Width = 1;
    c->Rectangle(ClientRect());
    c->Pen.Color = fontcolour;
    c->Rectangle(1, 1, Width() - 1, Height() - 1);
    const std::pair<const TRect*, const std::string*> buttons[] = {{&box1, &cap1}, {&box2, &cap2}, {&box3, &cap3}};
    for (const auto& [box, cap] : buttons) {
        if (cap->empty()) continue;
        c->Rectangle(*box);
        if (fontman) fontman->VCentredText(c, box->Left + uiPixels(3), box->Top, box->Bottom, *cap);
        else c->TextOut(box->Left + uiPixels(3), box->Top + uiPixels(2), *cap);
    }
}

void Tyo::doMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    downx = X;
    downy = Y;
    dragging = true;
}

void Tyo::doMouseMove(TObject*, TShiftState, int X, int Y) {
    if (dragging) SetBounds(Left() + X - downx, Top() + Y - downy, Width(), Height());
}

void Tyo::doMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    dragging = false;
    auto inside = [X, Y](const TRect& r) { return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom; };
    if (Button == mbRight) ModalResult = mrCancel;
    else if (inside(box1)) ModalResult = mrOk;
    else if (!cap2.empty() && inside(box2)) ModalResult = mrCancel;
    else if (!cap3.empty() && inside(box3)) ModalResult = mrNo;
}

void Tyo::doKeyDown(TObject*, uint16_t&, TShiftState) { gonedown = true; }

void Tyo::doKeyUp(TObject*, uint16_t&, TShiftState) {
    if (!gonedown) return;
    gonedown = false;
    ModalResult = mrCancel;
}

int Tyo::ShowModal() {
    setColor(colour);
    if (isNonInteractive()) {
        ReportUnshownBox(appTitle, lab->Caption());
        return mrNone;
    }
    // The buttons are laid out again: a caption set after the text has no box yet.
    doResize(this);
    return TCustomForm::ShowModal();
}

// ---- TKXhintWindow ----

TKXhintWindow::TKXhintWindow(TComponent* aowner) : THintWindow(aowner) {}

TKXhintWindow::~TKXhintWindow() = default;

void TKXhintWindow::CreateParams(TCreateParams& Params) {
    THintWindow::CreateParams(Params);
    Params.Style &= ~WS_BORDER;
}

void TKXhintWindow::ActivateHint(const TRect& Rect, const std::string& AHint) {
    THintWindow::ActivateHint(Rect, AHint);
    setcaption(AHint);
}

void TKXhintWindow::setcaption(const std::string& Value) {
    fcaption = Value;
    canvas()->Font.Name = uiFontName();
    canvas()->Font.setSize(os ? os->fontsize(9) : 9);
    if (Value.empty()) {
        SetBounds(Left(), Top(), 1, 1);
        return;
    }
    // Measured as one line, line breaks and all.
    HDC dc = CreateCompatibleDC(nullptr);
    SIZE size{};
    if (dc) {
        HGDIOBJ old = SelectObject(dc, canvas()->Font.Handle());
        GetTextExtentPoint32(dc, Value, &size);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    SetBounds(Left(), Top(), size.cx + uiPixels(9), size.cy + uiPixels(2));
}

void TKXhintWindow::WndProc(TMessage& msg) {
    if (msg.Msg == WM_ERASEBKGND) {
        msg.Result = 1; // never erased: Paint covers the window
        return;
    }
    THintWindow::WndProc(msg);
}

void TKXhintWindow::Paint() {
    THintWindow::Paint();
    TCanvas* c = canvas();
    c->Pen.Color = 0x808080;
    c->Pen.Style = psSolid;
    c->Brush.Color = 0xDCFFFF;
    c->Brush.Style = bsSolid;
    c->Rectangle(ClientRect());
    c->Font.Name = uiFontName();
    c->Font.setSize(os ? os->fontsize(9) : 9);
    c->Font.Color = clBlack;
    c->Brush.Style = bsClear;
    std::string line = fcaption;
    for (char& ch : line)
        if (ch == '\r' || ch == '\n') ch = ' ';
    c->TextOut(uiPixels(4), 0, line);
    c->Brush.Style = bsSolid;
}

// ---- routines ----

void yo(const std::string& s) {
    Tyo f;
    f.colour = 0x800000;
    f.fontcolour = 0xFFFFFF;
    f.setcaption(s);
    f.ShowModal();
}

bool confirm(const std::string& s, int left, int top) {
    Tyo f;
    f.colour = 0x008000;
    f.fontcolour = 0xFFFFFF;
    f.cap1 = general("Yes");
    f.cap2 = general("No");
    f.setcaption(s);
    f.Position = poDesigned;
    f.SetBounds(left, top, f.Width(), f.Height());
    return f.ShowModal() == mrOk;
}

void errmsg(const std::string& s) {
    ClipCursor(nullptr);
    Tyo f;
    f.colour = 0x000080;
    f.fontcolour = 0xFFFFFF;
    f.labelwidth = uiPixels(500);
    f.setcaption(s);
    f.cap2 = "copy to clipboard";
    if (f.ShowModal() == mrCancel) SetClipboardText(s);
}

void errmsg(const TObject* obj, const std::string& s) { errmsg((obj ? obj->ClassName() : std::string("nil")) + " " + s); }

void appcap(const std::string& s) {
    if (Application && Application->MainForm)
        Application->MainForm->setCaption(std::to_string(GetTickCount() % 1000) + "  " + s);
}

void beep() {
    if (os) {
        const std::string file = os->resourcedir + "sound_beep.wav";
        if (::FileExists(file) && PlaySound(file, SND_ASYNC | SND_FILENAME)) return;
    }
    MessageBeep(0);
}

int getdecplaces(double x, int limit) {
    if (limit <= 0 || x - std::trunc(x) == 0) return 0;
    if (!std::isfinite(x)) return 2;
    const std::string text = fixedText(x, limit);
    int zeros = 0;
    for (size_t k = text.size(); k > 0 && text[k - 1] == '0'; --k) ++zeros;
    const int n = limit - zeros;
    return n <= 0 ? limit : n;
}

std::string st(double x) { return fixedText(x, getdecplaces(x, 10)); }

namespace {
void yoLines(std::string text, std::initializer_list<double> values, bool leadingText) {
    std::string s = leadingText ? text : std::string();
    bool first = !leadingText;
    for (double v : values) {
        if (!first) s += '\r';
        s += st(v);
        first = false;
    }
    yo(s);
}
} // namespace

void YoNumbers(const std::string& text, double a, double b, double c, double d, double e, double f) {
    yoLines(text, {a, b, c, d, e, f}, true);
}
void YoNumbers(const std::string& text, double a, double b, double c, double d) { yoLines(text, {a, b, c, d}, true); }
void YoNumbers(const std::string& text, double a, double b, double c) { yoLines(text, {a, b, c}, true); }
void YoNumbers(const std::string& text, double a, double b) { yoLines(text, {a, b}, true); }
void YoNumbers(const std::string& text, double a) { yoLines(text, {a}, true); }
void Numbers(double a, double b, double c) { yoLines({}, {a, b, c}, false); }
void Numbers(double a, double b) { yoLines({}, {a, b}, false); }
void Numbers(double a, double b, double c, double d, double e, double f, double g, double h) {
    yoLines({}, {a, b, c, d, e, f, g, h}, false);
}

// ==== end of message form and hint window ====

// ==== Tgradient ====

Tgradient::Tgradient() {
    h = GetModuleHandle("msimg32.dll");
    if (!h) h = LoadLibrary("msimg32.dll");
    pt = h ? GetProcAddress(h, "GradientFill") : nullptr;
}

Tgradient::~Tgradient() = default;

int Tgradient::GradientFill(HDC dc, void* vertices, uint32_t nVertex, void* mesh, uint32_t nMesh, uint32_t mode) {
    if (!pt) return 0;
    try {
        return reinterpret_cast<Tdll>(pt)(dc, static_cast<TRIVERTEX*>(vertices), nVertex, mesh, nMesh, mode);
    } catch (...) {
        return 0;
    }
}

void Tgradient::sc(int index, int x, int y, int colour) {
    TRIVERTEX& v = corners[static_cast<size_t>(index)];
    v.x = x;
    v.y = y;
    v.Red = static_cast<uint16_t>((colour & 0xFF) * 256);
    v.Green = static_cast<uint16_t>(((colour >> 8) & 0xFF) * 256);
    v.Blue = static_cast<uint16_t>(((colour >> 16) & 0xFF) * 256);
    v.Alpha = 0xFF00;
}

void Tgradient::tr(int index, int v1, int v2, int v3) {
    GRADIENT_TRIANGLE& t = tri[static_cast<size_t>(index)];
    t.Vertex1 = static_cast<uint32_t>(v1);
    t.Vertex2 = static_cast<uint32_t>(v2);
    t.Vertex3 = static_cast<uint32_t>(v3);
}

void Tgradient::flatFill(TCanvas* canvas, const TRect& box, int c1, int c2) {
    const TColor colour = canvas->Brush.Color;
    const TBrushStyle style = canvas->Brush.Style;
    int middle = 0;
    if (os) {
        middle = os->FadeColour(c1, c2, 50);
    } else {
        uint8_t r = 0, g = 0, b = 0;
        ::FadeColour(c1 & 0xFF, (c1 >> 8) & 0xFF, (c1 >> 16) & 0xFF, c2 & 0xFF, (c2 >> 8) & 0xFF, (c2 >> 16) & 0xFF, 50,
                     r, g, b);
        middle = r | (g << 8) | (b << 16);
    }
    canvas->Brush.Color = middle;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(box);
    canvas->Brush.Color = colour;
    canvas->Brush.Style = style;
}

void Tgradient::rectGradient(TCanvas* canvas, const TRect& box, int c1, int c2, uint32_t mode) {
    corners.assign(2, TRIVERTEX());
    sc(0, box.Left, box.Top, c1);
    sc(1, box.Right, box.Bottom, c2);
    GRADIENT_RECT mesh{0, 1};
    if (GradientFill(canvas->Handle(), corners.data(), 2, &mesh, 1, mode) == 0) flatFill(canvas, box, c1, c2);
}

void Tgradient::gradBox(TCanvas* canvas, const TRect& box, int colourTop, int colourBottom) {
    if (box.Bottom <= box.Top) return;
    rectGradient(canvas, box, colourTop, colourBottom, GRADIENT_FILL_RECT_V);
}

void Tgradient::gradBoxH(TCanvas* canvas, const TRect& box, int colourLeft, int colourRight) {
    rectGradient(canvas, box, colourLeft, colourRight, GRADIENT_FILL_RECT_H);
}

void Tgradient::gradepoly(TCanvas* canvas, const void* buf, uint16_t NumOfPoints, int seedx, int seedy,
                          int edgecolour, int seedColour) {
    // One point makes no triangle, and none would make a negative count of them.
    const int n = NumOfPoints;
    if (n < 2 || !buf) return;
    const auto* pts = static_cast<const int32_t*>(buf);
    corners.assign(static_cast<size_t>(n) + 1, TRIVERTEX());
    for (int i = 0; i < n; ++i) sc(i, pts[2 * i], pts[2 * i + 1], edgecolour);
    sc(n, seedx, seedy, seedColour);
    tri.assign(static_cast<size_t>(n) - 1, GRADIENT_TRIANGLE());
    for (int i = 0; i < n - 1; ++i) tr(i, i, i + 1, n);
    GradientFill(canvas->Handle(), corners.data(), static_cast<uint32_t>(n) + 1, tri.data(),
                 static_cast<uint32_t>(n) - 1, GRADIENT_FILL_TRIANGLE);
    corners.clear();
    tri.clear();
}

void Tgradient::GradientTriangle(TCanvas* canvas, int x1, int y1, int c1, int x2, int y2, int c2, int x3, int y3,
                                 int c3) {
    corners.assign(4, TRIVERTEX());
    sc(0, x1, y1, c1);
    sc(1, x2, y2, c2);
    sc(2, x3, y3, c3);
    sc(3, x1, y1, c1);
    tri.assign(1, GRADIENT_TRIANGLE());
    tr(0, 0, 1, 2);
    GradientFill(canvas->Handle(), corners.data(), 4, tri.data(), 1, GRADIENT_FILL_TRIANGLE);
    corners.clear();
    tri.clear();
}

// ==== end of Tgradient ====

// ==== TDelayedEvent ====

TDelayedEvent::TDelayedEvent(uint32_t interval, const TNotifyEvent& event) : fevent(event) {
    log("TdelayedEvent create");
    timer = std::make_unique<TTimer>(nullptr);
    timer->setEnabled(false);
    timer->setInterval(interval);
    timer->OnTimer = [this](TObject* s) { doTimer(s); };
    pendingEvents().push_back(this);
    timer->setEnabled(true);
}

TDelayedEvent::~TDelayedEvent() {
    forget(pendingEvents(), this);
}

void TDelayedEvent::setSender(TObject* s) {
    sender = s;
    fwatchSender = isLiveObject(s);
    senderName = s ? s->ClassName() : std::string();
}

void TDelayedEvent::restart() {
    if (!timer) return;
    timer->setEnabled(false);
    timer->setEnabled(true);
}

void TDelayedEvent::doTimer(TObject*) {
    setproc("doTimer");
    timer.reset();
    if (fwatchSender && !isLiveObject(sender)) {
        log("TdelayedEvent sender gone" + (key.empty() ? std::string() : " key=" + key));
    } else if (fevent) {
        try {
            std::string text = "TdelayedEvent trigger event";
            if (sender) text += " " + senderName;
            if (!key.empty()) text += " key=" + key;
            log(text);
            fevent(sender ? sender : this);
            log("TdelayedEvent event over");
        } catch (...) {
            std::string text = sender ? senderName : std::string("no sender");
            if (!key.empty()) text += " key=" + key;
            log("TdelayedEvent failed " + text);
        }
    }
    setproc("");
    delete this;
}

// ==== end of TDelayedEvent ====

// ==== zip archives and streams ====

namespace {

// Names inside an archive use '/' and never begin with one.
std::string entryName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const size_t first = name.find_first_not_of('/');
    return first == std::string::npos ? std::string() : name.substr(first);
}

constexpr uLong zipMadeByUnix = (3u << 8) | 30u; // host Unix, format 3.0
constexpr uLong zipUtf8Names = 0x800;            // general purpose flag: names are UTF-8

// Adds one file to an open archive, deflated; raises the stream errors of the class library.
void addToArchive(::zipFile z, const std::string& file, const std::string& name) {
    struct stat st {};
    int f = -1;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !r_fileBase::fileOpen(f, file))
        throw EFOpenError("Cannot open file \"" + file + "\"");
    zip_fileinfo info{};
    const time_t written = st.st_mtime;
    struct tm local {};
    localtime_r(&written, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = static_cast<uLong>(st.st_mode & 0xFFFF) << 16;
    const int zip64 = st.st_size >= 0xFFFFFFFFLL ? 1 : 0;
    if (zipOpenNewFileInZip4_64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                zipMadeByUnix, zipUtf8Names, zip64) != ZIP_OK) {
        r_fileBase::FileClose(f);
        throw EWriteError("Cannot add \"" + name + "\" to the archive");
    }
    std::vector<char> chunk(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(f, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (zipWriteInFileInZip(z, chunk.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    r_fileBase::FileClose(f);
    if (zipCloseFileInZip(z) != ZIP_OK || !ok)
        throw EWriteError("Cannot write \"" + name + "\" to the archive");
}

struct TunzEntry {
    unz64_file_pos pos{};
    std::string name; // relative to the target folder, '/' between folders
    bool folder = false;
    bool link = false;
    std::string linkTarget;
    TDateTime written = 0;
};

// The folders and name of an entry, without "." and empty parts; false when the entry would land
// outside the target folder.
bool safeParts(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty() || isDelim(name[0])) return false;
    if (name.size() >= 2 && name[1] == ':') return false; // a drive
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return !parts.empty();
}

// A link's target, read from its folder inside the archive, must stay inside the archive's tree.
bool linkStaysInside(const std::vector<std::string>& parts, const std::string& target) {
    if (target.empty() || isDelim(target[0])) return false;
    int depth = static_cast<int>(parts.size()) - 1;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find_first_of("/\\", start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// Whether the canonical path real is the folder root (canonical, with a trailing '/') or lies in it.
bool within(const std::string& root, const std::string& real) {
    return real + "/" == root || real.compare(0, root.size(), root) == 0;
}

// Makes the folders of rel ('/' between names) under root one at a time, each only once the
// folder holding it proved to lie inside root, so that no link met on the way (made by the
// archive or there before) can have a folder made outside. The real, canonical folder reached;
// empty when a name on the way leads outside root, is not a folder or cannot be made.
std::string makeFoldersInside(const std::string& root, const std::string& rel) {
    std::string real = root.size() > 1 ? root.substr(0, root.size() - 1) : root;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const std::string next = (real == "/" ? real : real + "/") + rel.substr(start, end - start);
        start = end + 1;
        if (::mkdir(next.c_str(), 0777) == 0) {
            real = next; // new, in a real folder inside root
            continue;
        }
        if (errno != EEXIST) return {};
        std::error_code ec;
        real = std::filesystem::canonical(next, ec).string();
        if (ec || !within(root, real) || !std::filesystem::is_directory(real, ec)) return {};
    }
    return real;
}

// Whether the link text target, read in the real folder folder, leads to a place inside root,
// following the links that exist now.
bool linkLandsInside(const std::string& root, const std::string& folder, const std::string& target) {
    std::error_code ec;
    const std::string lands = std::filesystem::weakly_canonical(std::filesystem::path(folder) / target, ec).string();
    return !ec && !target.empty() && !isDelim(target[0]) && within(root, lands);
}

// Reads the current entry's bytes whole; for links, whose text is short.
bool readCurrentEntry(unzFile u, std::string& data, size_t limit) {
    data.clear();
    if (unzOpenCurrentFile(u) != UNZ_OK) return false;
    char chunk[4096];
    int n = 0;
    while ((n = unzReadCurrentFile(u, chunk, sizeof chunk)) > 0 && data.size() <= limit)
        data.append(chunk, n);
    return unzCloseCurrentFile(u) == UNZ_OK && n == 0 && data.size() <= limit;
}

bool extractFile(unzFile u, const std::string& path, std::string& err) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            err = "a folder is in the way of \"" + path + "\"";
            return false;
        }
        ::unlink(path.c_str()); // a link in the way is replaced, never written through
    }
    if (unzOpenCurrentFile(u) != UNZ_OK) {
        err = "cannot read the archive's entry for \"" + path + "\"";
        return false;
    }
    const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = f >= 0;
    if (!ok) err = "cannot create \"" + path + "\"";
    std::vector<char> chunk(1 << 20);
    int n = 0;
    while (ok && (n = unzReadCurrentFile(u, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        if (!writeAll(f, chunk.data(), static_cast<size_t>(n))) {
            ok = false;
            err = "cannot write \"" + path + "\"";
        }
    if (ok && n < 0) {
        ok = false;
        err = "the archive's data for \"" + path + "\" is damaged";
    }
    if (unzCloseCurrentFile(u) != UNZ_OK && ok) {
        ok = false;
        err = "the archive's data for \"" + path + "\" is damaged";
    }
    if (f >= 0 && ::close(f) != 0 && ok) {
        ok = false;
        err = "cannot write \"" + path + "\"";
    }
    return ok;
}

} // namespace

// ---- Tzip ----

Tzip::Tzip() : list(std::make_unique<TStringList>()) {}

Tzip::~Tzip() {
    if (z) zipClose(static_cast<::zipFile>(z), nullptr);
    z = nullptr;
}

void Tzip::add(const std::string& filename) {
    list->Add(filename);
}

void Tzip::add(const std::string& filename, const std::string& newName) {
    list->Add(filename + "|" + newName);
}

void Tzip::zip(const std::string& target) {
    zipList(list.get(), target);
    list->Clear();
}

void Tzip::zipList(TStringList* source, const std::string& target) {
    if (z) zipClose(static_cast<::zipFile>(z), nullptr);
    z = nullptr;
    // Written under a new name in the same folder and renamed over the target when whole, so that
    // a failure leaves an existing archive as it was and the old archive can be one of the sources.
    std::string dest = target;
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        const std::string real = std::filesystem::canonical(target, ec).string();
        if (!ec) dest = real;
    }
    static std::atomic<unsigned> counter{0};
    const std::string prefix =
        ExtractFilePath(dest) + "." + ExtractFileName(dest) + ".~" + std::to_string(::getpid()) + "-";
    std::string temp;
    int made = -1;
    for (int attempt = 0; attempt < 20 && made < 0; ++attempt) {
        temp = prefix + std::to_string(counter++) + ".tmp";
        made = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0 && errno != EEXIST) break;
    }
    if (made < 0) throw EFCreateError("Cannot create file \"" + target + "\"");
    ::close(made);
    z = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!z) {
        ::unlink(temp.c_str());
        throw EFCreateError("Cannot create file \"" + target + "\"");
    }
    try {
        for (int i = 0; source && i < source->Count(); ++i) {
            std::string line = source->Strings(i);
            std::string file;
            if (os) {
                file = os->GetnextEx(line, '|', true);
            } else {
                const size_t bar = line.find('|');
                file = Trim(line.substr(0, bar));
                line = bar == std::string::npos ? std::string() : line.substr(bar + 1);
            }
            std::string name = entryName(Trim(line));
            if (useTempfiles && os) {
                const std::string copy = os->tempfilename(os->ExtractFileExt(file));
                if (!os->copyfile(file, copy)) throw EFOpenError("Cannot open file \"" + file + "\"");
                file = copy;
            }
            if (name.empty()) name = entryName(ExtractFileName(file));
            addToArchive(static_cast<::zipFile>(z), file, name);
        }
    } catch (...) {
        zipClose(static_cast<::zipFile>(z), nullptr);
        z = nullptr;
        ::unlink(temp.c_str());
        throw;
    }
    const int closed = zipClose(static_cast<::zipFile>(z), nullptr);
    z = nullptr;
    struct stat st {};
    if (closed == ZIP_OK && ::stat(dest.c_str(), &st) == 0) {
        [[maybe_unused]] const int mode = ::chmod(temp.c_str(), st.st_mode & 07777); // the old access
    }
    if (closed != ZIP_OK || ::rename(temp.c_str(), dest.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EWriteError("Cannot write file \"" + target + "\"");
    }
}

void Tzip::zipFile(const std::string& source, const std::string& target) {
    TStringList one;
    one.Add(source);
    zipList(&one, target);
}

bool Tzip::unzip(const std::string& source, const std::string& targetdir) {
    err.clear();
    try {
        return ShellUnzip(source, targetdir, "", err);
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

bool ShellUnzip(const std::string& source, const std::string& targetdir, const std::string& filter,
                std::string& err) {
    namespace fs = std::filesystem;
    err.clear();
    std::error_code ec;
    const fs::path rootPath = fs::canonical(targetdir.empty() ? std::string("?") : targetdir, ec);
    if (ec || !fs::is_directory(rootPath, ec)) {
        err = "the folder \"" + targetdir + "\" does not exist";
        return false;
    }
    std::string root = rootPath.string();
    if (root.back() != '/') root += '/';
    struct Closer {
        unzFile u;
        ~Closer() {
            if (u) unzClose(u);
        }
    } archive{unzOpen64(source.c_str())};
    unzFile u = archive.u;
    if (!u) {
        err = "\"" + source + "\" is not a zip archive that can be read";
        return false;
    }

    // First every entry is checked, so that an unsafe archive leaves nothing behind.
    std::vector<TunzEntry> entries;
    for (int rc = unzGoToFirstFile(u); rc == UNZ_OK; rc = unzGoToNextFile(u)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(u, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::string raw(info.size_filename, '\0');
        unzGetCurrentFileInfo64(u, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0);
        if (raw.find('\0') != std::string::npos) {
            err = "unsafe entry name refused: \"" + raw.substr(0, raw.find('\0')) + "\"";
            return false;
        }
        std::vector<std::string> parts;
        if (!safeParts(raw, parts)) {
            if (raw == "/" || raw == "./") continue; // the archive's root itself
            err = "entry outside the target folder refused: \"" + raw + "\"";
            return false;
        }
        if (!filter.empty() && !maskMatches(parts.front(), filter)) continue;
        TunzEntry e;
        unzGetFilePos64(u, &e.pos);
        for (const std::string& p : parts) e.name += (e.name.empty() ? "" : "/") + p;
        e.folder = isDelim(raw.back());
        const uint32_t mode = static_cast<uint32_t>(info.external_fa >> 16);
        e.link = (info.version >> 8) == 3 && S_ISLNK(mode);
        if ((info.flag & 1) != 0) {
            err = "encrypted entry cannot be extracted: \"" + raw + "\"";
            return false;
        }
        if (e.link) {
            if (!readCurrentEntry(u, e.linkTarget, 4096) || !linkStaysInside(parts, e.linkTarget)) {
                err = "link leading out of the target folder refused: \"" + raw + "\"";
                return false;
            }
        }
        TDateTime date = 0, time = 0;
        if (TryEncodeDate(static_cast<int>(info.tmu_date.tm_year), static_cast<int>(info.tmu_date.tm_mon) + 1,
                          static_cast<int>(info.tmu_date.tm_mday), date) &&
            TryEncodeTime(static_cast<int>(info.tmu_date.tm_hour), static_cast<int>(info.tmu_date.tm_min),
                          static_cast<int>(info.tmu_date.tm_sec), 0, time))
            e.written = LocalToUtc(date + time);
        entries.push_back(std::move(e));
    }

    bool result = true;
    auto failed = [&](const std::string& why) {
        if (result) err = why;
        result = false;
    };
    // Links are checked where they really land, as earlier entries may have made links on the way;
    // the places of the links made are kept, as later entries may still turn them outward.
    std::vector<std::string> linksMade;
    for (const TunzEntry& e : entries) {
        const size_t slash = e.name.rfind('/');
        const std::string folders = e.folder ? e.name : slash == std::string::npos ? "" : e.name.substr(0, slash);
        const std::string folder = makeFoldersInside(root, folders);
        if (folder.empty()) {
            failed("\"" + e.name + "\" would land outside the target folder");
            continue;
        }
        if (e.folder) continue;
        const std::string path = (folder == "/" ? folder : folder + "/") + e.name.substr(slash + 1);
        if (e.link) {
            if (!linkLandsInside(root, folder, e.linkTarget)) {
                failed("link leading out of the target folder refused: \"" + e.name + "\"");
                continue;
            }
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
            if (::symlink(e.linkTarget.c_str(), path.c_str()) != 0)
                failed("cannot make the link \"" + path + "\"");
            else
                linksMade.push_back(path);
            continue;
        }
        std::string why;
        if (unzGoToFilePos64(u, &e.pos) != UNZ_OK || !extractFile(u, path, why)) {
            failed(why.empty() ? "cannot read the archive's entry \"" + e.name + "\"" : why);
            continue;
        }
        if (e.written > 0) FileSetLastWrite(path, e.written);
    }
    for (const std::string& path : linksMade) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) continue; // replaced by a later entry
        const fs::path target = fs::read_symlink(path, ec);
        const std::string folder = ec ? std::string() : fs::canonical(fs::path(path).parent_path(), ec).string();
        if (ec || !linkLandsInside(root, folder, target.string())) {
            ::unlink(path.c_str());
            failed("link leading out of the target folder removed: \"" + path + "\"");
        }
    }
    return result;
}

// ---- TPtrStream ----

void TPtrStream::SetPointer(const void* Ptr, int Size) {
    fmemory = static_cast<const uint8_t*>(Ptr);
    fsize = Ptr ? std::max(0, Size) : 0;
    fposition = 0;
}

void TPtrStream::read(void* Buffer, uint32_t count, uint32_t offset) {
    Seek(offset, soFromBeginning);
    ReadBuffer(Buffer, count);
}

int64_t TPtrStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || fposition >= fsize) return 0;
    const int64_t n = std::min(count, fsize - fposition);
    std::memcpy(buffer, fmemory + fposition, static_cast<size_t>(n));
    fposition += n;
    return n;
}

int64_t TPtrStream::Write(const void*, int64_t) {
    return 0;
}

int64_t TPtrStream::Seek(int64_t offset, int origin) {
    const int64_t base = origin == soFromCurrent ? fposition : origin == soFromEnd ? fsize : 0;
    int64_t p = 0;
    if (__builtin_add_overflow(base, offset, &p)) p = offset < 0 ? 0 : INT64_MAX; // saturates
    fposition = std::max<int64_t>(0, p);
    return fposition;
}

void TPtrStream::setSize(int64_t) {
    throw EStreamError("The size of a pointer stream cannot be changed");
}

// ---- Treadstream ----

Treadstream::Treadstream(const std::string& filename) : fname(filename) {
    open();
}

Treadstream::~Treadstream() = default;

void Treadstream::open() {
    mem = std::make_unique<TFileStream>(fname, fmOpenRead);
    const int64_t length = mem->Size();
    fsize = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, UINT32_MAX));
    fBufSize = std::min<uint32_t>(1000000, fsize);
    buf.assign(fBufSize, 0);
    buf.shrink_to_fit();
    fposition = 0;
    bufPosition = 0;
    lastSize = 0;
    loadedBlock = -1;
}

void Treadstream::loadBlock(int64_t block) {
    lastSize = 0;
    loadedBlock = -1;
    if (!mem || fBufSize == 0) return;
    mem->Seek(block * fBufSize, soFromBeginning);
    lastSize = static_cast<uint32_t>(std::max<int64_t>(0, mem->Read(buf.data(), fBufSize)));
    loadedBlock = block;
}

void Treadstream::setPos(uint32_t Value) {
    fposition = Value;
    if (fBufSize == 0) { // an empty file, or no block size: every read goes to the file
        bufPosition = 0;
        return;
    }
    bufPosition = Value % fBufSize;
    const int64_t block = Value / fBufSize;
    if (block != loadedBlock) loadBlock(block);
}

uint32_t Treadstream::read(void* v, uint32_t size) {
    if (!mem || size == 0) return 0;
    const uint32_t next = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(fposition) + size, UINT32_MAX));
    if (fBufSize > 0 && loadedBlock != fposition / fBufSize) setPos(fposition);
    if (fBufSize == 0 || uint64_t(bufPosition) + size > lastSize) {
        const uint32_t n = directread(fposition, v, size);
        setPos(next);
        return n;
    }
    std::memcpy(v, buf.data() + bufPosition, size);
    setPos(next);
    return size;
}

uint32_t Treadstream::directread(uint32_t position, void* v, uint32_t size) {
    if (!mem || size == 0) return 0;
    mem->Seek(position, soFromBeginning);
    return static_cast<uint32_t>(std::max<int64_t>(0, mem->Read(v, size)));
}

void Treadstream::setBufSize(uint32_t Value) {
    if (Value == fBufSize) return;
    fBufSize = Value;
    buf.assign(Value, 0);
    buf.shrink_to_fit();
    // The old block's sizes and offset mean nothing in blocks of the new size: load the block of
    // the current position afresh.
    loadedBlock = -1;
    lastSize = 0;
    setPos(fposition);
}

void Treadstream::setrest(bool Value) {
    if (Value == fresting) return;
    if (Value) {
        mem.reset();
        loadedBlock = -1;
        lastSize = 0;
        fresting = true;
    } else {
        open();
        fresting = false;
        setPos(0);
    }
}

// ---- TwriteStream ----

TwriteStream::TwriteStream(const std::string& filename) : fname(filename) {
    if (!r_fileBase::fileCreate(f, filename)) fail("cannot create");
}

TwriteStream::~TwriteStream() {
    commit();
    if (f >= 0 && !r_fileBase::FileClose(f)) fail("cannot close");
    f = -1;
}

void TwriteStream::fail(const std::string& what) {
    if (failed) return;
    failed = true;
    err = "TwriteStream: " + what + " \"" + fname + "\": " + std::strerror(errno);
    ::log(err);
}

bool TwriteStream::write(const void* buffer, uint32_t size) {
    if (failed) return false;
    // bufsize is public: the buffer is made, or made anew, at the size set now, after the bytes
    // waiting in the old one went out. No buffer (0) writes through a one-byte one.
    const uint32_t wanted = std::max<uint32_t>(bufsize, 1);
    if (!pt || fcapacity != wanted) {
        if (!commit()) return false;
        pt.reset();
        fcapacity = 0;
        try {
            pt = std::make_unique_for_overwrite<uint8_t[]>(wanted);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            fail("no memory for the buffer of");
            return false;
        }
        fcapacity = wanted;
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        const uint32_t n = std::min(size, fcapacity - cnt);
        std::memcpy(pt.get() + cnt, p, n);
        cnt += n;
        p += n;
        size -= n;
        if (cnt == fcapacity && !commit()) return false;
    }
    return true;
}

bool TwriteStream::commit() {
    if (failed) {
        cnt = 0;
        return false;
    }
    if (cnt > 0 && !r_fileBase::FileWrite(f, pt.get(), cnt)) fail("cannot write to");
    cnt = 0;
    return !failed;
}

int64_t TwriteStream::getPos() const {
    const int64_t at = f >= 0 ? ::FileSeek(f, 0, soFromCurrent) : 0;
    return std::max<int64_t>(0, at) + cnt;
}

bool TwriteStream::setPos(int64_t Value) {
    if (!commit()) return false;
    if (::FileSeek(f, Value, soFromBeginning) != Value) {
        fail("cannot move in");
        return false;
    }
    return true;
}

// ==== end of zip archives and streams ====

// ==== helper objects: Tutil, Ttrig, Trandom ====
#include "r_geomBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

Tutil* util = nullptr;
Ttrig* trig = nullptr;

namespace {

constexpr long double halfPiExt = 1.570796326794896619231321691640L;

bool inRange(int index, int count) {
    return index >= 0 && index < count;
}

template <class T> void deleteAt(std::vector<T>& list, int index) {
    if (inRange(index, static_cast<int>(list.size()))) list.erase(list.begin() + index);
}

template <class T> void insertAt(std::vector<T>& list, int index, T value) {
    list.insert(list.begin() + std::clamp(index, 0, static_cast<int>(list.size())), std::move(value));
}

template <class T> void swapAt(std::vector<T>& list, int a, int b) {
    const int n = static_cast<int>(list.size());
    if (inRange(a, n) && inRange(b, n)) std::swap(list[a], list[b]);
}

template <class T> int lastIndex(const std::vector<T>& list) {
    return static_cast<int>(list.size()) - 1;
}

// The first element that a new value must precede: in ascending order the first greater one, in
// descending order the first smaller one; -1 when none.
template <class T, class Key>
int sortedStop(const std::vector<T>& list, double value, bool lowestFirst, Key key) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        const double k = key(list[i]);
        if (lowestFirst ? k > value : k < value) return i;
    }
    return -1;
}

template <class T>
std::vector<T>& appendJoined(std::vector<T>& list, const std::vector<T>& source, bool reverse) {
    if (source.empty()) return list;
    if (&source == &list) {
        const std::vector<T> copy = source;
        return appendJoined(list, copy, reverse);
    }
    const int n = static_cast<int>(source.size());
    const int from = !list.empty() && list.back() == (reverse ? source[n - 1] : source[0]) ? 1 : 0;
    list.reserve(list.size() + static_cast<size_t>(n - from));
    for (int k = from; k < n; ++k) list.push_back(reverse ? source[n - 1 - k] : source[k]);
    return list;
}

} // namespace

// ---- Tutil ----

void Tutil::clear(TiList& list) {
    list.clear();
}
void Tutil::clear(TcList& list) {
    list.clear();
}
void Tutil::clear(Tdlist& list) {
    list.clear();
}
void Tutil::clear(Txyvalues& list) {
    list.clear();
}
void Tutil::clear(Txyzvalues& list) {
    list.clear();
}
void Tutil::clear(Tpoints& list) {
    list.clear();
}
void Tutil::clear(TpolyIlist& list) {
    list.clear();
}
void Tutil::clear(TpolyDlist& list) {
    list.clear();
}
void Tutil::clear(TpolyPoints& list) {
    list.clear();
}
void Tutil::clear(TpolyXyValues& list) {
    list.clear();
}
void Tutil::clear(TpolyPolyXYvalues& list) {
    list.clear();
}
void Tutil::clear(TpolyXyzValues& list) {
    list.clear();
}

// Vector assignment copies nested arrays one by one and leaves a self-copy unchanged.
void Tutil::copy(const TiList& source, TiList& target) {
    target = source;
}
void Tutil::copy(const TcList& source, TcList& target) {
    target = source;
}
void Tutil::copy(const Tdlist& source, Tdlist& target) {
    target = source;
}
void Tutil::copy(const Tpoints& source, Tpoints& target) {
    target = source;
}
void Tutil::copy(const Txyvalues& source, Txyvalues& target) {
    target = source;
}
void Tutil::copy(const Txyzvalues& source, Txyzvalues& target) {
    target = source;
}
void Tutil::copy(const TpolyXyValues& source, TpolyXyValues& target) {
    target = source;
}
void Tutil::copy(const TpolyPolyXYvalues& source, TpolyPolyXYvalues& target) {
    target = source;
}
void Tutil::copy(const TpolyXyzValues& source, TpolyXyzValues& target) {
    target = source;
}
void Tutil::copy(const TpolyIlist& source, TpolyIlist& target) {
    target = source;
}

void Tutil::Delete(TiList& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Tdlist& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Tpoints& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Txyvalues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(Txyzvalues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyXyValues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyPolyXYvalues& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyPoints& list, int index) {
    deleteAt(list, index);
}
void Tutil::Delete(TpolyIlist& list, int index) {
    deleteAt(list, index);
}

// A prior below -1 is taken as -1 (insert at the front).
void Tutil::insert(Tpoints& list, int prior, int x, int y) {
    if (prior >= lastIndex(list))
        add(list, x, y);
    else
        insertAt(list, prior + 1, TPoint{x, y});
}

void Tutil::insert(Txyvalues& list, int prior, double x, double y) {
    if (prior >= lastIndex(list))
        add(list, x, y);
    else
        insertAt(list, prior + 1, xyrec{x, y});
}

void Tutil::insert(Txyzvalues& list, int prior, double x, double y, double z) {
    if (prior >= lastIndex(list))
        add(list, x, y, z);
    else
        insertAt(list, prior + 1, xyzrec{x, y, z});
}

void Tutil::insert(TpolyXyValues& list, int prior, const Txyvalues& xy) {
    if (prior >= lastIndex(list))
        add(list, xy);
    else
        insertAt(list, prior + 1, Txyvalues(xy));
}

void Tutil::insert(TiList& list, int prior, int value) {
    if (prior >= lastIndex(list))
        list.push_back(value);
    else
        insertAt(list, prior + 1, value);
}

void Tutil::insert(Tdlist& list, int prior, double value) {
    if (prior >= lastIndex(list))
        list.push_back(value);
    else
        insertAt(list, prior + 1, value);
}

int Tutil::add(TiList& list, int value) {
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::add(TcList& list, uint32_t value) {
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::add(Tdlist& list, double value) {
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::add(Txyvalues& list, double x, double y) {
    if (!allowduplicates && !list.empty() && list.back().x == x && list.back().y == y) return lastIndex(list);
    list.push_back(xyrec{x, y});
    return lastIndex(list);
}

int Tutil::add(Txyvalues& list, double x, double y, double tolerance) {
    if (!allowduplicates && !list.empty() && std::fabs(x - list.back().x) < tolerance &&
        std::fabs(y - list.back().y) < tolerance)
        return lastIndex(list);
    list.push_back(xyrec{x, y});
    return lastIndex(list);
}

int Tutil::add(Txyvalues& list, const xyrec& xy) {
    return add(list, xy.x, xy.y);
}

int Tutil::add(Txyzvalues& list, double x, double y, double z) {
    if (!allowduplicates && !list.empty() && list.back() == xyzrec{x, y, z}) return lastIndex(list);
    list.push_back(xyzrec{x, y, z});
    return lastIndex(list);
}

int Tutil::add(Tpoints& list, int x, int y) {
    if (!allowduplicates && !list.empty() && list.back() == TPoint{x, y}) return lastIndex(list);
    list.push_back(TPoint{x, y});
    return lastIndex(list);
}

int Tutil::add(TpolyIlist& list, const TiList& value) {
    list.push_back(TiList(value));
    return lastIndex(list);
}

void Tutil::add(TpolyPoints& list, const Tpoints& xy, bool reverse) {
    Tpoints item(xy);
    if (reverse) std::reverse(item.begin(), item.end());
    list.push_back(std::move(item));
}

int Tutil::add(TpolyXyValues& list, const Txyvalues& xy) {
    list.push_back(Txyvalues(xy));
    return lastIndex(list);
}

void Tutil::add(TpolyXyValues& list, const Txyvalues& xy, bool reverse) {
    Txyvalues item(xy);
    if (reverse) std::reverse(item.begin(), item.end());
    list.push_back(std::move(item));
}

void Tutil::add(TpolyXyValues& list, int index, double x, double y) {
    if (index < 0) return;
    if (static_cast<int>(list.size()) < index + 1) list.resize(static_cast<size_t>(index) + 1);
    add(list[index], x, y);
}

void Tutil::add(TpolyXyValues& list, const TpolyXyValues& xy) {
    const TpolyXyValues items(xy); // xy may be list itself
    list.insert(list.end(), items.begin(), items.end());
}

void Tutil::add(TpolyPolyXYvalues& list, const TpolyXyValues& xy) {
    list.push_back(TpolyXyValues(xy));
}

void Tutil::add(TpolyXyzValues& list, const Txyzvalues& xyz) {
    list.push_back(Txyzvalues(xyz));
}

int Tutil::addSorted(Tdlist& list, double value, bool lowestFirst, bool allowduplicates) {
    if (list.empty()) {
        list.push_back(value);
        return 0;
    }
    const int i = sortedStop(list, value, lowestFirst, [](double v) { return v; });
    if (i >= 0) {
        if (!allowduplicates && i > 0 && list[i - 1] == value) return i;
        insertAt(list, i, value);
        return i;
    }
    if (!allowduplicates && list.back() == value) return lastIndex(list);
    list.push_back(value);
    return lastIndex(list);
}

int Tutil::addSorted(Tdlist& list, double value, bool lowestFirst) {
    return addSorted(list, value, lowestFirst, true);
}

int Tutil::addSorted(TiList& list, int value, bool lowestFirst) {
    const int i = sortedStop(list, value, lowestFirst, [](int v) { return static_cast<double>(v); });
    if (i >= 0) {
        insertAt(list, i, value);
        return i;
    }
    list.push_back(value);
    return lastIndex(list);
}

// A value already present is not added again; its first index is the result.
int Tutil::addSorted(TiList& list, int value, bool lowestFirst, bool allowduplicates) {
    if (!allowduplicates) {
        const int found = indexOf(list, value);
        if (found >= 0) return found;
    }
    return addSorted(list, value, lowestFirst);
}

int Tutil::addSorted(Txyzvalues& xyu, double x, double y, double u) {
    const int i = sortedStop(xyu, u, true, [](const xyzrec& p) { return p.z; });
    if (i < 0) return add(xyu, x, y, u);
    if (i > 0 && xyu[i - 1].z == u) return i;
    insertAt(xyu, i, xyzrec{x, y, u});
    return i;
}

int Tutil::addSorted(Txyvalues& xu, double x, double u, bool lowestfirst, bool allowduplicates) {
    const bool kept = this->allowduplicates;
    this->allowduplicates = allowduplicates;
    int result;
    const int i = xu.empty() ? -1 : sortedStop(xu, u, lowestfirst, [](const xyrec& p) { return p.y; });
    if (i < 0)
        result = add(xu, x, u);
    else if (i > 0 && xu[i - 1].y == u && !allowduplicates)
        result = i;
    else {
        insertAt(xu, i, xyrec{x, u});
        result = i;
    }
    this->allowduplicates = kept;
    return result;
}

int Tutil::addSorted(Txyvalues& xu, double x, double u, bool allowduplicates) {
    return addSorted(xu, x, u, true, allowduplicates);
}

int Tutil::addSorted(Txyvalues& xu, double x, double u) {
    return addSorted(xu, x, u, true, false);
}

int Tutil::addSorted(Tpoints& pt, int x, int y) {
    const int i = sortedStop(pt, x, true, [](const TPoint& p) { return static_cast<double>(p.X); });
    if (i < 0) return add(pt, x, y);
    insertAt(pt, i, TPoint{x, y});
    return i;
}

bool Tutil::inList(const TiList& list, int value) const {
    return indexOf(list, value) >= 0;
}

bool Tutil::inList(const Tdlist& list, double value) const {
    return indexOf(list, value) >= 0;
}

bool Tutil::inList(const Tdlist& list, double value, double tolerance) const {
    return std::any_of(list.begin(), list.end(), [&](double v) { return std::fabs(v - value) <= tolerance; });
}

bool Tutil::inList(const Txyvalues& list, double x, double y) const {
    return indexOf(list, x, y) >= 0;
}

bool Tutil::inList(const Txyvalues& list, double x, double y, double snap) const {
    return indexOf(list, x, y, snap) >= 0;
}

namespace {
template <class T, class Pred> int firstIndex(const std::vector<T>& list, Pred pred) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i)
        if (pred(list[i])) return i;
    return -1;
}
} // namespace

int Tutil::indexOf(const TiList& list, int value) const {
    return firstIndex(list, [&](int v) { return v == value; });
}

int Tutil::indexOf(const TcList& list, uint32_t value) const {
    return firstIndex(list, [&](uint32_t v) { return v == value; });
}

int Tutil::indexOf(const Tdlist& list, double value) const {
    return firstIndex(list, [&](double v) { return v == value; });
}

int Tutil::indexOf(const Tpoints& list, int x, int y) const {
    return firstIndex(list, [&](const TPoint& p) { return p.X == x && p.Y == y; });
}

int Tutil::indexOf(const Tpoints& list, int x) const {
    return firstIndex(list, [&](const TPoint& p) { return p.X == x; });
}

int Tutil::indexOf(const Txyvalues& list, const xyrec& value) const {
    return indexOf(list, value.x, value.y);
}

int Tutil::indexOf(const Txyvalues& list, double x, double y) const {
    return firstIndex(list, [&](const xyrec& p) { return p.x == x && p.y == y; });
}

int Tutil::indexOf(const Txyvalues& list, double x, double y, double snap) const {
    return firstIndex(
        list, [&](const xyrec& p) { return std::fabs(p.x - x) <= snap && std::fabs(p.y - y) <= snap; });
}

int Tutil::indexOf(const Txyzvalues& list, double x, double y, double z) const {
    return firstIndex(list, [&](const xyzrec& p) { return p.x == x && p.y == y && p.z == z; });
}

int Tutil::indexOf(const Txyzvalues& list, double x, double y, double z, double xysnap) const {
    return firstIndex(list, [&](const xyzrec& p) {
        return std::fabs(p.x - x) <= xysnap && std::fabs(p.y - y) <= xysnap && p.z == z;
    });
}

int Tutil::indexOf(const TpolyIlist& list, const TiList& value) const {
    return firstIndex(list, [&](const TiList& v) { return v == value; });
}

int Tutil::count(const TiList& list) const {
    return static_cast<int>(list.size());
}
int Tutil::count(const Txyvalues& list) const {
    return static_cast<int>(list.size());
}
int Tutil::count(const TpolyXyValues& list) const {
    return static_cast<int>(list.size());
}

int Tutil::count(int index, const TpolyXyValues& list) const {
    return inRange(index, count(list)) ? static_cast<int>(list[index].size()) : 0;
}

void Tutil::reverse(TiList& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Tdlist& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Tpoints& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Txyvalues& list) {
    std::reverse(list.begin(), list.end());
}
void Tutil::reverse(Txyzvalues& list) {
    std::reverse(list.begin(), list.end());
}

Txyvalues& Tutil::append(Txyvalues& list, const Txyvalues& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

Tpoints& Tutil::append(Tpoints& list, const Tpoints& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

Tdlist& Tutil::append(Tdlist& list, const Tdlist& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

TiList& Tutil::append(TiList& list, const TiList& source, bool reverse) {
    return appendJoined(list, source, reverse);
}

void Tutil::append(Txyvalues& list, const Txyvalues& source) {
    appendJoined(list, source, false);
}

void Tutil::append(std::string& commaStr, const std::string& item) {
    const std::string quoted = item.find(',') != std::string::npos ? "\"" + item + "\"" : item;
    if (commaStr.empty())
        commaStr = quoted;
    else
        commaStr += "," + quoted;
}

bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b) const {
    bool reverse = false;
    return duplicate(a, b, reverse);
}

bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const {
    reverse = false;
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    if (!std::equal(a.begin(), a.end(), b.rbegin())) return false;
    reverse = true;
    return true;
}

void Tutil::swap(int& a, int& b) {
    std::swap(a, b);
}
void Tutil::swap(double& a, double& b) {
    std::swap(a, b);
}
void Tutil::swap(TiList& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(Tdlist& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(Txyvalues& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(Txyzvalues& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(TpolyIlist& list, int a, int b) {
    swapAt(list, a, b);
}
void Tutil::swap(TpolyXyValues& list, int a, int b) {
    swapAt(list, a, b);
}

// ---- Ttrig ----

namespace {

// The cross value of (x, y) against the directed line (x1, y1)-(x2, y2), rounded to a double:
// above 0 left of the direction of travel, below 0 right of it.
double crossValue(double x, double y, double x1, double y1, double x2, double y2) {
    const double c = (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1);
    return c;
}

int Orientation(double x, double y, double x1, double y1, double x2, double y2) {
    const double c = crossValue(x, y, x1, y1, x2, y2);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

void insertAscending(Tdlist& heights, double h) {
    heights.insert(std::upper_bound(heights.begin(), heights.end(), h), h);
}

// One edge against the vertical line through (x, y): true when the point lies on the edge;
// otherwise a crossing height may be added to heights.
bool testX(double x, double y, double ax, double ay, double bx, double by, Tdlist& heights) {
    if ((x == ax && y == ay) || (x == bx && y == by)) return true;
    if (ax == bx && ay == by) return false;
    if (ax == bx) {
        if (x != ax) return false;
        const double t = (y - ay) / (by - ay);
        return t > 0 && t < 1;
    }
    const double t = (x - ax) / (bx - ax);
    if (t < 0 || t > 1) return false;
    const double h = ay + (by - ay) * t;
    if (h == y) return true;
    insertAscending(heights, h);
    return false;
}

// Relative closeness shared by greaterEqual, lesserEqual, greater and lesser.
bool relativelyEqual(double a, double b) {
    const double e = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= e;
}

// Sums of squares and their root in extended precision, rounded once at the end.
double rootOfSquares(long double dx, long double dy, long double dz = 0) {
    return static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

} // namespace

double Ttrig::arcTan(double opposite, double adjacent) const {
    if (adjacent == 0)
        return opposite >= 0 ? static_cast<double>(halfPiExt) : -static_cast<double>(halfPiExt);
    return std::atan2(opposite, adjacent);
}

void Ttrig::sinCos(double angle, double& sinA, double& cosA) const {
    ::sinCos(angle, sinA, cosA);
}

long double Ttrig::ArcCos(long double X) const {
    return ::ArcCos(X);
}

long double Ttrig::ArcSin(long double X) const {
    return ::ArcSin(X);
}

double Ttrig::Tan(double angle) const {
    return std::tan(angle);
}

double Ttrig::in2pi(double value) const {
    return ::in2pi(value);
}

double Ttrig::inPi(double value) const {
    return ::inpi(value);
}

double Ttrig::changeOfDirection(double x1, double y1, double x2, double y2, double x3, double y3) const {
    const double d1 = arcTan(x2 - x1, y2 - y1);
    const double d2 = arcTan(x3 - x2, y3 - y2);
    return inPi(d2 - d1);
}

double Ttrig::AngleFromKnownSides(double a, double b, double c) const {
    if (a >= b + c) return 0;
    const long double la = a, lb = b, lc = c;
    return static_cast<double>(ArcCos((lb * lb + lc * lc - la * la) / (2 * lb * lc)));
}

double Ttrig::AngleBetweenLines(double x1, double y1, double x2, double y2, double x3, double y3) const {
    return AngleFromKnownSides(getdistance(x1, y1, x3, y3), getdistance(x1, y1, x2, y2),
                               getdistance(x2, y2, x3, y3));
}

double Ttrig::AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                                double y3, double z3) const {
    return AngleFromKnownSides(getdistance(x1, y1, z1, x3, y3, z3), getdistance(x1, y1, z1, x2, y2, z2),
                               getdistance(x2, y2, z2, x3, y3, z3));
}

bool Ttrig::equal(double a, double b, double snap) const {
    return std::fabs(a - b) <= snap;
}
bool Ttrig::equal(double a, double b) const {
    return std::fabs(a - b) <= equality;
}
bool Ttrig::equal(const xyrec& a, const xyrec& b) const {
    return equal(a.x, b.x) && equal(a.y, b.y);
}

bool Ttrig::greaterEqual(double a, double b) const {
    return a > b || relativelyEqual(a, b);
}
bool Ttrig::lesserEqual(double a, double b) const {
    return a < b || relativelyEqual(a, b);
}
bool Ttrig::greater(double a, double b) const {
    return a > b && !relativelyEqual(a, b);
}
bool Ttrig::lesser(double a, double b) const {
    return a < b && !relativelyEqual(a, b);
}

bool Ttrig::lessthan(double v, double v1, double v2) const {
    return v < v1 && v < v2;
}
bool Ttrig::lessthan(double v, double v1, double v2, double v3) const {
    return v < v1 && v < v2 && v < v3;
}
bool Ttrig::morethan(double v, double v1, double v2) const {
    return v > v1 && v > v2;
}
bool Ttrig::morethan(double v, double v1, double v2, double v3) const {
    return v > v1 && v > v2 && v > v3;
}

double Ttrig::greatest(double a, double b) const {
    return b > a ? b : a;
}
double Ttrig::greatest(double a, double b, double c) const {
    return greatest(greatest(a, b), c);
}
double Ttrig::greatest(double a, double b, double c, double d) const {
    return greatest(greatest(a, b, c), d);
}
double Ttrig::least(double a, double b) const {
    return b < a ? b : a;
}
double Ttrig::least(double a, double b, double c) const {
    return least(least(a, b), c);
}
double Ttrig::least(double a, double b, double c, double d) const {
    return least(least(a, b, c), d);
}

void Ttrig::order(double& min, double& max) const {
    if (min > max) std::swap(min, max);
}

void Ttrig::order(int& min, int& max) const {
    if (min > max) std::swap(min, max);
}

void Ttrig::swap(double& a, double& b) const {
    std::swap(a, b);
}

double Ttrig::getdistance(double x1, double y1, double x2, double y2) const {
    return rootOfSquares(static_cast<long double>(x2) - x1, static_cast<long double>(y2) - y1);
}

double Ttrig::getdistance(double x1, double y1, double z1, double x2, double y2, double z2) const {
    return rootOfSquares(static_cast<long double>(x2) - x1, static_cast<long double>(y2) - y1,
                         static_cast<long double>(z2) - z1);
}

double Ttrig::getdistance(double x, double y) const {
    return rootOfSquares(x, y);
}

// The box test comes first: this runs in the geometry's inner loops.
bool Ttrig::DistanceLessThan(double x1, double y1, double x2, double y2, double& d) const {
    if (x1 < x2 - d || x1 > x2 + d || y1 < y2 - d || y1 > y2 + d) return false;
    const double dist = getdistance(x1, y1, x2, y2);
    if (!(dist < d)) return false;
    d = dist;
    return true;
}

namespace {
// The nearest point of the segment to (x, y) and its position u along it.
void nearestOnSegment(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xn,
                      double& yn) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    u = len2 == 0 ? 0 : ((x - x1) * dx + (y - y1) * dy) / len2;
    if (u <= 0) {
        xn = x1;
        yn = y1;
    } else if (u >= 1) {
        xn = x2;
        yn = y2;
    } else {
        xn = x1 + dx * u;
        yn = y1 + dy * u;
    }
}
} // namespace

bool Ttrig::DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2, double d) {
    double left = x1, right = x2, bottom = y1, top = y2;
    order(left, right);
    order(bottom, top);
    if (!inBox(x, y, left - d, bottom - d, right + d, top + d)) return false;
    nearestOnSegment(x, y, x1, y1, x2, y2, u, xc, yc);
    return (xc - x) * (xc - x) + (yc - y) * (yc - y) < d * d;
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& pu,
                         double& px, double& py) const {
    nearestOnSegment(x, y, x1, y1, x2, y2, pu, px, py);
    return getdistance(px, py, x, y);
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2) const {
    double pu = 0, px = 0, py = 0;
    return DistanceTo(x, y, x1, y1, x2, y2, pu, px, py);
}

void Ttrig::getCut(double x1, double y1, double x2, double y2, double pu, double& x, double& y) const {
    x = x1 + (x2 - x1) * pu;
    y = y1 + pu * (y2 - y1);
}

bool Ttrig::inBox(double x, double y, double x1, double y1, double x2, double y2) const {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

bool Ttrig::BoxesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                           double y4) const {
    return x3 <= x2 && x4 >= x1 && y3 <= y2 && y4 >= y1;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                         double y4) const {
    return x4 > x1 && x3 < x2 && y4 > y1 && y3 < y2;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                         double y4, boxrec& box) const {
    if (!BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return false;
    box.left = greatest(x1, x3);
    box.right = least(x2, x4);
    box.bottom = greatest(y1, y3);
    box.top = least(y2, y4);
    return true;
}

bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                             double y4) const {
    return ExtentsIntersect(x1, y1, x2, y2, x3, y3, x4, y4, 0);
}

bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                             double y4, double snap) const {
    order(x1, x2);
    order(y1, y2);
    order(x3, x4);
    order(y3, y4);
    return BoxesIntersect(x1 - snap, y1 - snap, x2 + snap, y2 + snap, x3, y3, x4, y4);
}

bool Ttrig::TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3, double x1,
                          double y1, double x2, double y2) const {
    double left = 0, bottom = 0, right = 0, top = 0;
    triangleExtent(tx1, ty1, tx2, ty2, tx3, ty3, left, bottom, right, top);
    return BoxesIntersect(left, bottom, right, top, x1, y1, x2, y2);
}

bool Ttrig::TriangleInBox(int tx1, int ty1, int tx2, int ty2, int tx3, int ty3, const TRect& box) const {
    return TriangleInBox(tx1, ty1, tx2, ty2, tx3, ty3, box.Left, box.Top, box.Right, box.Bottom);
}

void Ttrig::triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3, double& left,
                           double& bottom, double& right, double& top) const {
    left = least(x1, x2, x3);
    right = greatest(x1, x2, x3);
    bottom = least(y1, y2, y3);
    top = greatest(y1, y2, y3);
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2,
                        bool& onTheLine) const {
    const double c = crossValue(x, y, x1, y1, x2, y2);
    onTheLine = c == 0;
    return c < 0;
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2) const {
    return crossValue(x, y, x1, y1, x2, y2) < 0;
}

bool Ttrig::rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2) const {
    return crossValue(x, y, x1, y1, x2, y2) <= 0;
}

bool Ttrig::pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                            double y3) const {
    const int d1 = Orientation(x, y, x1, y1, x2, y2);
    const int d2 = Orientation(x, y, x2, y2, x3, y3);
    const int d3 = Orientation(x, y, x3, y3, x1, y1);
    if (d1 == d2 && d2 == d3) return true;
    return (d1 == 0) + (d2 == 0) + (d3 == 0) >= 2;
}

bool Ttrig::InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                           double y3) const {
    if (lessthan(x, x1, x2, x3) || morethan(x, x1, x2, x3)) return false;
    if (lessthan(y, y1, y2, y3) || morethan(y, y1, y2, y3)) return false;
    Tdlist heights;
    if (testX(x, y, x1, y1, x2, y2, heights)) return true;
    if (testX(x, y, x2, y2, x3, y3, heights)) return true;
    if (testX(x, y, x3, y3, x1, y1, heights)) return true;
    return heights.size() == 2 && heights[0] < y && y < heights[1];
}

// ---- Trandom ----

Trandom::~Trandom() {
    clear();
}

void Trandom::clear() {
    pt.clear();
    currentId = -1;
    lastIndex = -1;
    defStartSeed = 1;
}

void Trandom::setStartSeed(int value) {
    defStartSeed = value;
}

// The cache is consulted only once a stream has been used, so that id -1 on a fresh object is
// looked up like any other id rather than taken for the "none" marker.
int Trandom::getIndex(int id) {
    if (lastIndex >= 0 && id == currentId) return lastIndex;
    int index = -1;
    const int n = static_cast<int>(pt.size());
    for (int i = 0; i < n && index < 0; ++i)
        if (pt[i].X == id) index = i;
    if (index < 0) {
        pt.push_back(TPoint{id, defStartSeed});
        index = n;
        defStartSeed = static_cast<int>(static_cast<uint32_t>(defStartSeed) + 1u);
    }
    currentId = id;
    lastIndex = index;
    return index;
}

namespace {
// The stream's seed steps on 32 bits with wrap-around and is stored back before it is used.
uint32_t stepSeed(TPoint& entry) {
    const uint32_t seed = static_cast<uint32_t>(entry.Y) * 134775813u + 1u;
    entry.Y = static_cast<int>(seed);
    return seed;
}
} // namespace

int Trandom::RandomI(int id, int range) {
    const uint32_t seed = stepSeed(pt[getIndex(id)]);
    return static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(range)) >> 32);
}

double Trandom::RandomD(int id) {
    const uint32_t seed = stepSeed(pt[getIndex(id)]);
    return std::ldexp(static_cast<double>(seed), -32);
}

double Trandom::value(int id) {
    return RandomD(id);
}

int Trandom::value(int id, int range) {
    return RandomI(id, range);
}

// ==== end of helper objects ====

// ==== settings ini ====

namespace {

// A line without its first and its last character (a whole UTF-8 one): the name in a header.
std::string headerName(const std::string& line) {
    const int n = utf8Length(line);
    return n > 2 ? utf8Copy(line, 1, n - 2) : std::string();
}

// The folder above dir (both with their trailing separator); empty for the root and for a
// folder given without a parent.
std::string folderAbove(const std::string& dir) {
    if (dir.empty()) return {};
    const std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.size() == 1 && IsPathDelimiter(d[0])) return {};
    return ExtractFilePath(d);
}

} // namespace

// ---- TKXini ----

TKXini::TKXini(const std::string& filename, bool readOnly) : sec(std::make_unique<TStringList>(true)) {
    setname(filename);
    std::string bytes;
    const bool exists = !filename.empty() && FileExists(filename);
    if (exists && ReadFileBytes(filename, bytes) && !bytes.empty()) {
        TTextEncoding enc = teNone;
        const std::string text = decodeTextBytes(bytes, enc);
        if (!text.empty() && text[0] == '[') {
            // A line ends at LF; every CR is dropped, wherever it stands.
            TStringList lines;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                std::string line = text.substr(start, end - start);
                std::erase(line, '\r');
                lines.Add(line);
                start = end + 1;
            }
            loadfromList(&lines);
            fencoding = enc;
        }
    }
    // A file that is there but could not be read as an ini is kept when the ini is saved over it.
    if (exists && !valid && FileSizeByName(filename) > 0) fforeign = filename;
    if (readOnly) fname.clear();
    watch();
}

TKXini::TKXini(const std::string& filename) : TKXini(filename, false) {}

TKXini::TKXini(TMemoryStream* mem) : sec(std::make_unique<TStringList>(true)) {
    if (mem) {
        const auto* p = static_cast<const char*>(static_cast<const TMemoryStream*>(mem)->Memory());
        TTextEncoding enc = teNone;
        TStringList lines;
        lines.setText(decodeTextBytes(std::string_view(p, static_cast<size_t>(mem->Size())), enc));
        loadfromList(&lines);
    }
    watch();
}

TKXini::TKXini(const TStrings* list) : sec(std::make_unique<TStringList>(true)) {
    loadfromList(list);
    watch();
}

TKXini::TKXini() : sec(std::make_unique<TStringList>(true)) {
    watch();
}

std::unique_ptr<TKXini> TKXini::createEmpty() {
    return std::make_unique<TKXini>();
}

TKXini::~TKXini() {
    try {
        if (changed) save();
    } catch (...) {
        // A destructor never throws; the file is either whole old or whole new.
    }
    try {
        sec.reset();
    } catch (...) {
    }
}

// Every section list and the list of sections report their changes to the ini.
void TKXini::watch() {
    auto report = [this](TObject* sender) { dochange(sender); };
    sec->OnChange = report;
    for (int i = 0; i < sec->Count(); ++i) getSection(i)->OnChange = report;
}

TStringList* TKXini::addSection(int index, const std::string& section) {
    auto lines = std::make_unique<TStringList>();
    lines->OnChange = [this](TObject* sender) { dochange(sender); };
    TStringList* result = lines.get();
    sec->InsertObject(index, section, lines.get());
    lines.release();
    return result;
}

void TKXini::loadfromList(const TStrings* a) {
    auto built = std::make_unique<TStringList>(true);
    TStringList* current = nullptr;
    const int n = a ? a->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const std::string& line = a->Strings(i);
        if (line.empty()) continue;
        if (line[0] == '[') {
            auto lines = std::make_unique<TStringList>();
            current = lines.get();
            built->AddObject(headerName(line), lines.release());
            valid = true;
        } else if (current) {
            current->Add(line);
        }
    }
    sec = std::move(built);
    watch();
}

void TKXini::setname(const std::string& Value) {
    fname = Value;
    fdir = ExtractFilePath(Value);
    fparentDir = folderAbove(fdir);
}

void TKXini::assign(const TKXini* source) {
    if (source == this) return;
    EraseAll();
    if (!source) return;
    for (int i = 0; i < source->sec->Count(); ++i) {
        TStringList* lines = addSection(sec->Count(), source->sec->Strings(i));
        lines->Assign(*source->getSection(i));
    }
}

void TKXini::dochange(TObject* /*sender*/) {
    // An ini that cannot be written at once stays marked, so that a later save tries again.
    if (!autoUpdate || !save()) changed = true;
}

void TKXini::ReadSections(TStrings* list) const {
    if (!list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < sec->Count(); ++i) list->Add(sec->Strings(i));
    list->EndUpdate();
}

bool TKXini::sectionExists(const std::string& section) const {
    return sec->IndexOf(section) >= 0;
}

bool TKXini::valueExists(const std::string& section, const std::string& key) const {
    const TStringList* lines = getSection(section);
    return lines && lines->IndexOfName(key) >= 0;
}

int TKXini::valueCount(const std::string& section) const {
    const TStringList* lines = getSection(section);
    return lines ? lines->Count() : 0;
}

void TKXini::insertSection(int index, const std::string& section) {
    addSection(index, section);
}

void TKXini::EraseSection(const std::string& section) {
    const int i = sec->IndexOf(section);
    if (i >= 0) sec->Delete(i);
}

void TKXini::EraseSection(int index) {
    sec->Delete(index);
}

void TKXini::EraseAll() {
    sec->Clear();
}

void TKXini::ClearSection(const std::string& section) {
    TStringList* lines = getSection(section);
    if (!lines) return;
    lines->BeginUpdate(); // one report, also for a section that was empty already
    lines->Clear();
    lines->EndUpdate();
}

void TKXini::ReadSectionValues(const std::string& section, TStrings* list) {
    sub = getSection(section);
    if (!list) return;
    list->BeginUpdate();
    list->Clear();
    if (sub)
        for (int i = 0; i < sub->Count(); ++i) list->Add(sub->ValueFromIndex(i));
    list->EndUpdate();
}

void TKXini::ReadSectionWithValues(const std::string& section, TStrings* list) const {
    const TStringList* lines = getSection(section);
    if (!lines || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < lines->Count(); ++i) list->Add(lines->Strings(i));
    list->EndUpdate();
}

void TKXini::ReadSection(const std::string& section, TStrings* list) const {
    const TStringList* lines = getSection(section);
    if (!lines || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < lines->Count(); ++i) list->Add(lines->Names(i));
    list->EndUpdate();
}

TStringList* TKXini::ReadSection(const std::string& section) const {
    return getSection(section);
}

TStringList* TKXini::getSection(const std::string& section) const {
    // A section that holds no line is not written to the file, so it must not hide a later
    // section of the same name either: the values read now are the values read after a reload.
    const int first = sec->IndexOf(section);
    if (first < 0) return nullptr;
    for (int i = first; i < sec->Count(); ++i) {
        if (i > first && utf8CompareText(sec->Strings(i), section) != 0) continue; // as IndexOf compares
        TStringList* lines = getSection(i);
        for (int k = 0; k < lines->Count(); ++k)
            if (!lines->Strings(k).empty()) return lines;
    }
    return getSection(first);
}

TStringList* TKXini::getSection(int index) const {
    return static_cast<TStringList*>(sec->Objects(index));
}

TStringList* TKXini::getOrCreateSection(const std::string& section) {
    if (TStringList* lines = getSection(section)) return lines;
    return addSection(sec->Count(), section);
}

void TKXini::WriteSection(const std::string& section, const TStrings* list) {
    TStringList* lines = getOrCreateSection(section);
    if (list == lines) return;
    lines->BeginUpdate();
    lines->Clear();
    if (list)
        for (int i = 0; i < list->Count(); ++i) lines->Add(list->Strings(i));
    lines->EndUpdate();
}

std::string TKXini::readString(const std::string& section, const std::string& key,
                               const std::string& def) const {
    const TStringList* lines = getSection(section);
    return lines ? os->ReadS(lines, key, def) : def;
}

void TKXini::writestring(const std::string& section, const std::string& key, const std::string& value) {
    os->WriteS(getOrCreateSection(section), key, value);
}

void TKXini::writestring(const std::string& section, const std::string& key, const std::string& value,
                         bool clearBlanks) {
    if (clearBlanks && value.empty())
        EraseValue(section, key);
    else
        writestring(section, key, value);
}

void TKXini::writestring(const std::string& section, const std::string& keyvalue) {
    std::string rest = keyvalue;
    const std::string key = os->GetnextEx(rest, U'=');
    writestring(section, key, rest);
}

void TKXini::EraseValue(const std::string& section, const std::string& key) {
    if (TStringList* lines = getSection(section)) os->clearKey(lines, key);
}

std::string TKXini::readOrCreateString(const std::string& section, const std::string& key,
                                       const std::string& def) {
    if (sectionExists(section)) return readString(section, key, def);
    writestring(section, key, def);
    return def;
}

int TKXini::readInteger(const std::string& section, const std::string& key, int def) const {
    return os->StrToInt(readString(section, key, IntToStr(def)));
}

int TKXini::readOrCreateInteger(const std::string& section, const std::string& key, int def) {
    return os->StrToInt(readOrCreateString(section, key, IntToStr(def)));
}

void TKXini::writeInteger(const std::string& section, const std::string& key, int value) {
    writestring(section, key, IntToStr(value));
}

void TKXini::writeCardinal(const std::string& section, const std::string& key, uint32_t value) {
    writestring(section, key, os->CardinalToStr(value));
}

uint32_t TKXini::readCardinal(const std::string& section, const std::string& key, uint32_t def) const {
    return os->StrToCardinal(readString(section, key, os->CardinalToStr(def)));
}

double TKXini::readFloat(const std::string& section, const std::string& key, double def) const {
    const std::string s = readString(section, key, os->DoubleToStr(def, decplaces, U'.'));
    // Stored reals have '.' whatever the locale, so such a value is read as stored: a locale with
    // ',' as decimal separator would otherwise take the point for a thousands separator. A value
    // with a comma was typed by a person, in the locale's form.
    double d = 0;
    if (s.find(',') == std::string::npos && os->StrToDoubleUK(s, d)) return d;
    return os->StrToDouble(s);
}

double TKXini::readFloatUK(const std::string& section, const std::string& key, double def) const {
    return os->StrToDoubleUK(readString(section, key, os->DoubleToStr(def, decplaces, U'.')));
}

void TKXini::writeFloat(const std::string& section, const std::string& key, double value) {
    writestring(section, key, os->DoubleToStr(value, decplaces, U'.'));
}

void TKXini::writeFloatUK(const std::string& section, const std::string& key, double value) {
    writestring(section, key, os->DoubleToStr(value, decplaces, U'.'));
}

int TKXini::RGBstr(const std::string& s) const {
    return os->strToRGB(s);
}

int TKXini::readRGB(const std::string& section, const std::string& key, int def) const {
    std::string s = readString(section, key, "");
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string part = os->GetnextEx(s, U',');
        result |= (part.empty() ? (def >> shift) & 0xFF : os->StrToInt(part) & 0xFF) << shift;
    }
    return result;
}

void TKXini::writeRGB(const std::string& section, const std::string& key, int value) {
    writestring(section, key,
                IntToStr(value & 0xFF) + "," + IntToStr((value >> 8) & 0xFF) + "," +
                    IntToStr((value >> 16) & 0xFF));
}

uint32_t TKXini::readBinaryStream(const std::string& section, const std::string& key,
                                  TMemoryStream* mem) const {
    if (!mem) return 0;
    os->memFromHex(mem, readString(section, key, ""));
    return static_cast<uint32_t>(mem->Size());
}

void TKXini::writeBinaryStream(const std::string& section, const std::string& key, TMemoryStream* mem) {
    writestring(section, key, os->hexFromMem(mem));
}

namespace {
const std::string rootToken = "<root>";
const std::string rootParentToken = "<root parent>";
} // namespace

std::string TKXini::detoken(const std::string& path) const {
    if (path.starts_with(rootToken)) return fdir + path.substr(rootToken.size());
    if (path.starts_with(rootParentToken)) return fparentDir + path.substr(rootParentToken.size());
    return path;
}

std::string TKXini::enToken(const std::string& path) const {
    if (!fdir.empty() && path.starts_with(fdir)) return rootToken + path.substr(fdir.size());
    if (!fparentDir.empty() && path.starts_with(fparentDir))
        return rootParentToken + path.substr(fparentDir.size());
    return path;
}

std::string TKXini::readFilename(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    return detoken(readString(section, key, def));
}

void TKXini::writeFilename(const std::string& section, const std::string& key, const std::string& value) {
    writestring(section, key, enToken(value));
}

void TKXini::writeFilename(const std::string& rootdir, const std::string& section, const std::string& key,
                           const std::string& value) {
    const std::string kept = fdir;
    fdir = rootdir;
    const std::string stored = enToken(value);
    fdir = kept;
    writestring(section, key, stored);
}

std::string TKXini::wd(const std::string& words) const {
    return readString("words", words, words);
}

bool TKXini::save() {
    if (fname.empty()) return false;
    if (!saveAs(fname)) return false;
    changed = false;
    return true;
}

bool TKXini::saveAs(const std::string& filename) {
    if (!autoUpdate) log("TKXini save as " + filename + " " + IntToStr(sec->Count()));
    std::string text;
    for (int i = 0; i < sec->Count(); ++i) {
        const TStringList* lines = getSection(i);
        if (lines->Count() == 0) continue;
        text += "[" + r_LiteIni::oneLine(sec->Strings(i)) + "]" + sLineBreak;
        for (int k = 0; k < lines->Count(); ++k)
            if (!lines->Strings(k).empty()) text += r_LiteIni::oneLine(lines->Strings(k)) + sLineBreak;
        text += sLineBreak;
    }
    // A file that was not read as an ini is kept beside the new one, under the first free backup
    // name.
    std::string keepAs;
    if (!fforeign.empty() && filename == fforeign) {
        keepAs = filename + "_old";
        for (int n = 2; FileExists(keepAs) || DirectoryExists(keepAs); ++n)
            keepAs = filename + "_old" + IntToStr(n);
    }
    // A file read as Windows-1252 is written as UTF-8, so no character is lost.
    const TTextEncoding enc = fencoding == teWindows1252 ? teUtf8 : fencoding;
    std::string error;
    const bool ok = r_LiteIni::replaceFile(filename, encodeTextBytes(text, enc), keepAs, error);
    if (ok && !keepAs.empty()) {
        fforeign.clear();
        log("TKXini kept the previous file as " + keepAs);
    }
    if (!ok)
        log("TKXini save failed: " + error);
    else if (!autoUpdate)
        log("finished saving");
    return ok;
}

void TKXini::saveToList(TStrings* list) const {
    if (!list) return;
    list->BeginUpdate();
    for (int i = 0; i < sec->Count(); ++i) {
        const TStringList* lines = getSection(i);
        if (lines->Count() == 0) continue;
        list->Add("[" + r_LiteIni::oneLine(sec->Strings(i)) + "]");
        for (int k = 0; k < lines->Count(); ++k) list->Add(r_LiteIni::oneLine(lines->Strings(k)));
        list->Add("");
    }
    list->EndUpdate();
}

std::string TKXini::asText() const {
    TStringList lines;
    saveToList(&lines);
    return lines.Text();
}

// ---- application ini ----

TKXini* settings() {
    if (!fsettings) fsettings = new TKXini(applicationIniName());
    return fsettings;
}

void setChanged() {
    if (fsettings && fsettings->readString("settings", "changed", "no") != "yes")
        fsettings->writestring("settings", "changed", "yes");
}

TKXini* Tos::settings() const {
    return ::settings();
}

void Tos::setChanged(TObject* /*sender*/) {
    ::setChanged();
}

// ==== end of settings ini ====

// ==== frame bitmap with canvas ====

Tbm24::Tbm24() {
    onChangeSize = [this](TObject* sender) { doChangeSize(sender); };
}

Tbm24::~Tbm24() {
    if (os)
        os->unassign(cv, false);
    else
        cv.reset();
}

TCanvas* Tbm24::getcv() {
    if (!cv) {
        cv = std::make_unique<TCanvas>();
        // Whenever the device context was released, the canvas asks for the new one.
        cv->OnHandleNeeded = [this] { return dc(); };
        cv->setHandle(dc());
    }
    return cv.get();
}

void Tbm24::doChangeSize(TObject*) {
    if (cv) cv->setHandle(dc());
}

void Tbm24::dcReleased() {
    if (cv) cv->setHandle(nullptr);
}

void Tbm24::Draw(TCanvas* target) { Draw(target, 0, 0); }

void Tbm24::Draw(TCanvas* target, int x, int y) {
    if (target) TrawBitmap24::Draw(target->Handle(), x, y);
}

void Tbm24::DrawExtract(TCanvas* target, const TRect& source, const TRect& targetBox) {
    if (target) TrawBitmap24::DrawExtract(target->Handle(), source, targetBox);
}

// ---- Tos: colour fading and pens ----

namespace {
uint8_t roundChannel(double v) {
    v = std::nearbyint(v);
    if (!(v >= 0)) return 0;
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// A 24-bit bitmap's pixel address, or null outside it or for another format.
uint8_t* pixel24(TBitmap* bm, int xi, int yi) {
    if (!bm || xi < 0 || xi >= bm->Width() || yi < 0 || yi >= bm->Height()) return nullptr;
    if (bm->PixelFormat() != pf24bit && bm->PixelFormat() != pfDevice) return nullptr;
    auto* row = static_cast<uint8_t*>(bm->ScanLine(yi));
    return row ? row + 3 * xi : nullptr;
}

void blendPixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, int opacity) {
    p[0] = roundChannel(p[0] + (b - p[0]) * opacity / 100.0);
    p[1] = roundChannel(p[1] + (g - p[1]) * opacity / 100.0);
    p[2] = roundChannel(p[2] + (r - p[2]) * opacity / 100.0);
}

HPEN extPen(int colour, uint32_t style, int width, std::initializer_list<uint32_t> pattern) {
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = static_cast<COLORREF>(colour);
    const std::vector<uint32_t> p(pattern);
    return ExtCreatePen(style, static_cast<uint32_t>(std::max(width, 1)), &lb, static_cast<uint32_t>(p.size()),
                        p.empty() ? nullptr : p.data());
}

uint32_t nonNegative(int v) { return static_cast<uint32_t>(std::max(v, 0)); }
} // namespace

uint8_t Tos::fadeByte(uint8_t original, uint8_t target, double percent) const {
    return roundChannel((target - original) * percent / 100 + original);
}

int Tos::FadeColour(int original, int target, double percent) const {
    if (target < 0) return -1;
    uint8_t r = 0, g = 0, b = 0;
    FadeColour(original, target, percent > 100 ? 100 : (percent >= 0 ? percent : 0), r, g, b);
    return r + g * 256 + b * 65536;
}

void Tos::FadeColour(int original, int target, double percent, uint8_t& r, uint8_t& g, uint8_t& b) const {
    // Both colours are read bit by bit: -1 gives 255 in every channel.
    const auto o = static_cast<uint32_t>(original), t = static_cast<uint32_t>(target);
    r = fadeByte(o & 0xFF, t & 0xFF, percent);
    g = fadeByte((o >> 8) & 0xFF, (t >> 8) & 0xFF, percent);
    b = fadeByte((o >> 16) & 0xFF, (t >> 16) & 0xFF, percent);
}

int Tos::levelcolour(double level) const { return FadeColour(baseColourHigh, basecolour, level * 3); }

int Tos::SmoothenColour(TBitmap* bm, double x, double y, bool continuous) const {
    if (!bm || !(x >= 0 && x < bm->Width() && y >= 0 && y < bm->Height())) return 0xFFFFFF;
    const int w = bm->Width(), h = bm->Height();
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    auto place = [continuous](int v, int n) {
        if (v < 0) return continuous ? n - 1 : 0;
        if (v >= n) return continuous ? 0 : n - 1;
        return v;
    };
    const struct {
        int dx, dy;
        double weight;
    } parts[4] = {{0, 0, (1 - fx) * (1 - fy)}, {1, 0, fx * (1 - fy)}, {0, 1, (1 - fx) * fy}, {1, 1, fx * fy}};
    double sum[3] = {0, 0, 0}, total = 0;
    TCanvas* cv = bm->Canvas();
    for (const auto& p : parts) {
        const TColor c = cv->Pixels(place(xi + p.dx, w), place(yi + p.dy, h));
        for (int ch = 0; ch < 3; ++ch) sum[ch] += std::nearbyint(((c >> (8 * ch)) & 0xFF) * p.weight);
        total += p.weight;
    }
    if (total <= 0) return 0xFFFFFF;
    return roundChannel(sum[0] / total) + roundChannel(sum[1] / total) * 256 + roundChannel(sum[2] / total) * 65536;
}

void Tos::setPixel24(TBitmap* bm, int xi, int yi, uint8_t r, uint8_t g, uint8_t b) const {
    if (uint8_t* p = pixel24(bm, xi, yi)) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

void Tos::setPixel24(TBitmap* bm, int xi, int yi, uint8_t r, uint8_t g, uint8_t b, int opacity) const {
    if (uint8_t* p = pixel24(bm, xi, yi)) blendPixel(p, r, g, b, opacity);
}

void Tos::setPixel24(TBitmap* bm, void* pt0, int rowL, int xi, int yi, uint8_t r, uint8_t g, uint8_t b,
                     int opacity) const {
    if (!bm || !pt0 || xi < 0 || xi >= bm->Width() || yi < 0 || yi >= bm->Height()) return;
    blendPixel(static_cast<uint8_t*>(GetOffset(pt0, static_cast<intptr_t>(yi) * rowL + 3 * xi)), r, g, b, opacity);
}

HPEN Tos::dottedpen(int colour) const { return extPen(colour, PS_COSMETIC | PS_ALTERNATE, 1, {}); }

HPEN Tos::dottedpen(int colour, int width, int gap) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, width, {nonNegative(width), nonNegative(gap)});
}

HPEN Tos::dottedpensparse(int colour, int gap) const { return dottedpen(colour, 1, gap); }

HPEN Tos::dashpen(int colour, int width, int dash, int gap) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, width, {nonNegative(dash), nonNegative(gap)});
}

HPEN Tos::dashDotPen(int colour, int width, int dash, int dot, int gap) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE, width,
                  {nonNegative(dash), nonNegative(gap), nonNegative(dot), nonNegative(gap)});
}

HPEN Tos::solidpen(int colour) const { return extPen(colour, PS_COSMETIC | PS_SOLID, 1, {}); }

HPEN Tos::solidpen(int colour, int width) const { return extPen(colour, PS_GEOMETRIC | PS_SOLID, width, {}); }

HPEN Tos::solidpenSquare(int colour, int width) const {
    return extPen(colour, PS_GEOMETRIC | PS_ENDCAP_FLAT, width, {});
}

void Tos::dotBox(TCanvas* canvas, int colour, const TRect& box) const {
    if (!canvas) return;
    canvas->Brush.Style = bsClear;
    HPEN pen = dottedpen(colour);
    HDC dc = canvas->RequiredState();
    HGDIOBJ old = dc ? SelectObject(dc, pen) : nullptr;
    canvas->Rectangle(box);
    if (dc) SelectObject(dc, old);
    DeleteObject(pen);
    canvas->Brush.Style = bsSolid;
}

// ==== end of frame bitmap with canvas ====

// ==== units of measure ====

Tunits* units = nullptr;

namespace {

struct UnitNameRec {
    int code;
    const char* stored;
    const char* longName;
    const char* shortName; // null: the long name
    bool longAsIs;
    bool shortAsIs;
};

// Codes 79 and 199 take the custom names; codes 80-84 have a stored name only.
constexpr UnitNameRec unitNames[] = {
    {0, "metric", "metric (automatic)", nullptr, false, false},
    {1, "Kilometres", "Kilometre", "km", false, false},
    {2, "metres", "metre", "m", false, false},
    {3, "centimetres", "centimetre", "cm", false, false},
    {4, "millimetres", "millimetre", "mm", false, false},
    {5, "micrometres", "micrometre", "\xC2\xB5m", false, false},
    {6, "nanometres", "nanometre", "nm", false, false},
    {7, "picometres", "picometre", "pm", false, false},
    {50, "imperial", "imperial (automatic)", nullptr, false, false},
    {51, "miles", "mile", "miles", false, false},
    {52, "yards", "yard", "yd", false, false},
    {53, "feet", "foot", "ft", false, false},
    {54, "inches", "inch", "inches", false, false},
    {55, "points", "point", "pt", false, false},
    {56, "feet and inches", "feet and inches", nullptr, true, false},
    {57, "yards and inches", "yards and inches", nullptr, true, false},
    {58, "miles and yards", "miles and yards", nullptr, true, false},
    {59, "miles and feet", "miles and feet", nullptr, true, false},
    {60, "miles, feet and inches", "miles, feet and inches", nullptr, true, false},
    {61, "miles, yards and inches", "miles, yards and inches", nullptr, true, false},
    {62, "US survey feet", "US survey foot", "survey ft", false, false},
    {63, "chains", "chain", "chains", false, false},
    {80, "uk national grid - km", "", "", true, true},
    {81, "uk national grid - 100m", "", "", true, true},
    {82, "uk national grid - 10m", "", "", true, true},
    {83, "uk national grid - metres", "", "", true, true},
    {84, "ordnance survey land parcel", "", "", true, true},
    {100, "metric area", "metric (automatic)", nullptr, false, false},
    {101, "square kilometres", "square kilometre", "km\xC2\xB2", false, false},
    {102, "hectares", "hectare", "ha", false, false},
    {103, "square metres", "square metre", "m\xC2\xB2", false, false},
    {104, "square centimetres", "square centimetre", "cm\xC2\xB2", false, false},
    {105, "square millimetres", "square millimetre", "mm\xC2\xB2", false, false},
    {106, "square micrometres", "square micrometre", "\xC2\xB5m\xC2\xB2", false, false},
    {107, "square nanometres", "square nanometre", "nm\xC2\xB2", false, false},
    {150, "imperial area", "imperial (automatic)", nullptr, false, false},
    {151, "square miles", "square mile", "mile\xC2\xB2", false, false},
    {152, "acres", "acre", "acre", false, false},
    {153, "square yards", "square yard", "yd\xC2\xB2", false, false},
    {154, "square feet", "square foot", "ft\xC2\xB2", false, false},
    {155, "square inches", "square inch", "inch\xC2\xB2", false, false},
    {156, "square survey feet", "square survey foot", "survey ft\xC2\xB2", false, false},
    {200, "degrees", "degree", "\xC2\xB0", false, true},
    {201, "degrees and minutes", "degrees and minutes", nullptr, false, false},
    {202, "degrees, minutes and seconds", "degrees, minutes, and seconds", nullptr, false, false},
    {203, "radians", "radian", "rad", false, true},
    {204, "minutes", "minute", "'", false, true},
    {205, "seconds", "second", "\"", false, true},
    {206, "grads", "grad", "gon", false, true},
    {207, "pixels", "pixel", "px", false, true},
    {250, "objects", "object", "object", false, false},
};

const UnitNameRec* findUnit(int code) {
    for (const UnitNameRec& u : unitNames)
        if (u.code == code) return &u;
    return nullptr;
}

std::string unitWord(const std::string& term) {
    if (term.empty() || !os) return term;
    return os->wd("units", term);
}

int placesOf(const std::string& s) {
    if (os) return os->StrToInt(s);
    int v = 0;
    const std::string t = Trim(s);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0;
}

int codeOfName(const std::string& name) {
    if (units) return units->unitNameToCode(name);
    const Tunits plain;
    return plain.unitNameToCode(name);
}

std::string storedNameOf(int code) {
    if (units) return units->rawLongUnitsName(code);
    const Tunits plain;
    return plain.rawLongUnitsName(code);
}

// The conversion factor of a code: value in the unit = metric value / factor.
double unitFactor(int code) {
    switch (code) {
    case 1: return 1000;
    case 3: return 0.01;
    case 4: return 0.001;
    case 5: return 0.000001;
    case 6: return 1e-9;
    case 7: return 1e-12;
    case 51: case 58: case 59: case 60: case 61: return 0.9144 * 1760;
    case 52: case 57: return 0.9144;
    case 53: case 56: return 0.9144 / 3;
    case 54: return 0.9144 / 36;
    case 55: return 0.9144 / 2592;
    case 62: return 0.304800609;
    case 63: return 0.9144 * 22;
    case 101: return 1000000;
    case 102: return 10000;
    case 104: return 0.0001;
    case 105: return 0.000001;
    case 106: return 1e-12;
    case 107: return 1e-18;
    case 151: return 0.83612736 * 3097600;
    case 152: return 0.83612736 * 4840;
    case 153: return 0.83612736;
    case 154: return 0.83612736 / 9;
    case 155: return 0.83612736 / 1296;
    case 156: return 0.092903411;
    case 203: return 57.29577951308232;
    case 206: return 360.0 / 400;
    default: return 1;
    }
}

// The neat series and the step series of NeatNumber: values times a power of ten, generated from a
// start by multiplying by the ratio of the next series value to the current one in extended
// precision, so that the values below 100 carry the generator's rounding as stored settings expect.
struct NeatSeries {
    const double* values;
    int count;
    bool wholeFrom100;
};
constexpr double neatValues[] = {1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9};
constexpr double neatValues1[] = {1, 1.25, 1.5, 2, 2.5, 3.5, 5, 7.5};
constexpr double neatValues2[] = {1, 1.25, 2.5, 5};
constexpr double neatValues4[] = {1, 2.5, 5};

struct NeatStepper {
    NeatSeries series;
    double current;
    int index = 0;
    void step() {
        const double next = index + 1 < series.count ? series.values[index + 1] : 10;
        const long double ratio = static_cast<long double>(next) / series.values[index];
        current = static_cast<double>(static_cast<long double>(current) * ratio);
        index = (index + 1) % series.count;
        if (series.wholeFrom100 && current >= 100) current = std::nearbyint(current);
    }
};

// Scales and numbers beyond this have no neat value of their own; the step loops stop there.
constexpr double neatCeiling = 1e300;

double round7(double v) {
    return std::nearbyint(v * 10000000) / 10000000;
}

// The decimal separator of number texts as UTF-8.
std::string utf8Char(char32_t c) {
    std::string s;
    utf8Append(s, c);
    return s;
}

// Whole part of a non-negative finite value as text, without grouping.
std::string wholeText(double v) {
    return os ? os->DoubleToStr(std::trunc(v), 0) : std::to_string(static_cast<long long>(v));
}

} // namespace

// ---- TunitsRec ----

TunitsRec::TunitsRec() {
    clear();
}

void TunitsRec::clear() {
    LinearUnits = 2;
    LinearDecPlaces = 3;
    AreaUnits = 102;
    areaDecPlaces = 2;
    angleUnits = 200;
    angleDecPlaces = 2;
    latlongUnits = 200;
    latlongDecPlaces = 6;
    PaperUnits = 4;
    PaperDecplaces = 2;
    FontUnits = 4;
    FontDecplaces = 2;
    altitudeUnits = 2;
    altitudeDecPlaces = 3;
    osdigits = 8;
}

void TunitsRec::loadFromIni(TKXini* ini) {
    if (!ini) return;
    const std::string s = "units";
    LinearUnits = codeOfName(ini->readString(s, "linear", "metres"));
    LinearDecPlaces = ini->readInteger(s, "linear dec places", 3);
    AreaUnits = codeOfName(ini->readString(s, "area", "hectares"));
    areaDecPlaces = ini->readInteger(s, "area dec places", 2);
    angleUnits = codeOfName(ini->readString(s, "angle", "degrees"));
    angleDecPlaces = ini->readInteger(s, "angle dec places", 2);
    latlongUnits = codeOfName(ini->readString(s, "lat long", "degrees"));
    latlongDecPlaces = ini->readInteger(s, "lat long dec places", 6);
    PaperUnits = codeOfName(ini->readString(s, "paper", "millimetres"));
    PaperDecplaces = ini->readInteger(s, "paper dec places", 2);
    FontUnits = codeOfName(ini->readString(s, "font", "millimetres"));
    FontDecplaces = ini->readInteger(s, "font dec places", 2);
    altitudeUnits = codeOfName(ini->readString(s, "altitude", "metres"));
    altitudeDecPlaces = ini->readInteger(s, "altitude dec places", 3);
    osdigits = ini->readInteger(s, "OS digits", 8);
}

void TunitsRec::saveToIni(TKXini* ini) const {
    if (!ini) return;
    const std::string s = "units";
    ini->writestring(s, "linear", storedNameOf(LinearUnits));
    ini->writeInteger(s, "linear dec places", LinearDecPlaces);
    ini->writestring(s, "area", storedNameOf(AreaUnits));
    ini->writeInteger(s, "area dec places", areaDecPlaces);
    ini->writestring(s, "angle", storedNameOf(angleUnits));
    ini->writeInteger(s, "angle dec places", angleDecPlaces);
    ini->writestring(s, "lat long", storedNameOf(latlongUnits));
    ini->writeInteger(s, "lat long dec places", latlongDecPlaces);
    ini->writestring(s, "paper", storedNameOf(PaperUnits));
    ini->writeInteger(s, "paper dec places", PaperDecplaces);
    ini->writestring(s, "font", storedNameOf(FontUnits));
    ini->writeInteger(s, "font dec places", FontDecplaces);
    ini->writestring(s, "altitude", storedNameOf(altitudeUnits));
    ini->writeInteger(s, "altitude dec places", altitudeDecPlaces);
    ini->writeInteger(s, "OS digits", osdigits);
}

void TunitsRec::saveToList(TStringList* list) const {
    if (!list) return;
    auto i = [](int v) { return std::to_string(v); };
    list->Add("[units]");
    list->Add("linear=" + storedNameOf(LinearUnits));
    list->Add("linear dec places=" + i(LinearDecPlaces));
    list->Add("area=" + storedNameOf(AreaUnits));
    list->Add("area dec places=" + i(areaDecPlaces));
    list->Add("angle=" + storedNameOf(angleUnits));
    list->Add("angle dec places=" + i(angleDecPlaces));
    list->Add("lat long=" + storedNameOf(latlongUnits));
    list->Add("lat long dec places=" + i(latlongDecPlaces));
    list->Add("paper=" + storedNameOf(PaperUnits));
    list->Add("paper dec places=" + i(PaperDecplaces));
    list->Add("font=" + storedNameOf(FontUnits));
    list->Add("font dec places=" + i(FontDecplaces));
    list->Add("altitude=" + storedNameOf(altitudeUnits));
    list->Add("altitude dec places=" + i(altitudeDecPlaces));
    list->Add("OS digits=" + i(osdigits));
    list->Add("");
}

// ---- Tunits: names and storage ----

Tunits::Tunits() {
    setdef("");
}

std::string Tunits::rawLongUnitsName(int unittype) const {
    if (unittype == 79) return customLengthUnit;
    if (unittype == 199) return customAreaUnit;
    const UnitNameRec* u = findUnit(unittype);
    return u ? u->stored : "";
}

std::string Tunits::LongUnitName(int unittype) const {
    if (unittype == 79) return customLengthUnit;
    if (unittype == 199) return customAreaUnit;
    const UnitNameRec* u = findUnit(unittype);
    if (!u) return "";
    return u->longAsIs ? std::string(u->longName) : unitWord(u->longName);
}

std::string Tunits::shortUnitName(int unittype) const {
    if (unittype == 79) return customLengthUnit;
    if (unittype == 199) return customAreaUnit;
    const UnitNameRec* u = findUnit(unittype);
    if (!u || !u->shortName) return LongUnitName(unittype);
    return u->shortAsIs ? std::string(u->shortName) : unitWord(u->shortName);
}

std::string Tunits::LongUnitsName(int unittype) const {
    if (unittype <= 1000) return unitWord(rawLongUnitsName(unittype));
    const std::string one = LongUnitName(unittype - 1000);
    return one.empty() ? "" : "per " + one;
}

int Tunits::unitNameToCode(const std::string& name) const {
    std::string s = name.empty() ? "metres" : LowerCase(name);
    if (s.rfind("per ", 0) == 0) {
        s.erase(0, 4);
        if (s == "foot") return 1053;
        if (s == "square foot") return 1154;
        if (s == "square survey foot") return 1156;
        if (s == "inch") return 1054;
        if (s == "square inch") return 1155;
        return 1000 + unitNameToCode(s + "s");
    }
    const size_t colon = s.find(':');
    if (colon != std::string::npos) s.erase(0, colon + 1);
    s = Trim(s);
    // A name that is only blanks (or a prefix with nothing after it) is metres, like the empty
    // name: an unnamed custom unit must not catch it.
    if (s.empty()) return 2;
    struct Entry {
        const char* name;
        int code;
    };
    static constexpr Entry first[] = {
        {"metric", 0},
        {"metric area", 100},
        {"imperial", 50},
        {"imperial area", 150},
        {"objects", 250},
        {"none", 250},
        {"square kilometres", 101},
        {"hectares", 102},
        {"ha", 102},
        {"square metres", 103},
        {"square centimetres", 104},
        {"square millimetres", 105},
        {"square micrometres", 106},
        {"square nanometres", 107},
        {"square miles", 151},
        {"acres", 152},
        {"square yards", 153},
        {"square feet", 154},
        {"square inches", 155},
        {"square survey feet", 156},
    };
    static constexpr Entry lengths[] = {
        {"kilometres", 1},
        {"km", 1},
        {"metres", 2},
        {"m", 2},
        {"centimetres", 3},
        {"cm", 3},
        {"millimetres", 4},
        {"mm", 4},
        {"micrometres", 5},
        {"nanometres", 6},
        {"picometres", 7},
        {"miles", 51},
        {"yards", 52},
        {"yd", 52},
        {"feet", 53},
        {"ft", 53},
        {"'", 53},
        {"inches", 54},
        {"\"", 54},
        {"points", 55},
        {"pt", 55},
        {"feet and inches", 56},
        {"yards and inches", 57},
        {"miles and yards", 58},
        {"miles and feet", 59},
        {"miles, feet and inches", 60},
        {"miles, yards and inches", 61},
        {"us survey feet", 62},
        {"uk national grid - metres", 83},
        {"uk national grid - 10m", 82},
        {"uk national grid - 100m", 81},
        {"uk national grid - km", 80},
        {"ordnance survey land parcel", 84},
    };
    static constexpr Entry angles[] = {
        {"degrees", 200},
        {"minutes", 204},
        {"seconds", 205},
        {"degrees and minutes", 201},
        {"degrees, minutes and seconds", 202},
        {"radians", 203},
        {"grads", 206},
        {"pixels", 207},
    };
    for (const Entry& e : first)
        if (s == e.name) return e.code;
    // Custom names are compared in lower case too, so a name with capitals is found again.
    if (!customAreaUnit.empty() && s == LowerCase(Trim(customAreaUnit))) return 199;
    for (const Entry& e : lengths)
        if (s == e.name) return e.code;
    if (!customLengthUnit.empty() && s == LowerCase(Trim(customLengthUnit))) return 79;
    for (const Entry& e : angles)
        if (s == e.name) return e.code;
    return -1000;
}

namespace {
struct DefKey {
    const char* key;
    int TunitsRec::*field;
    int def;
    bool isUnit;
};
constexpr DefKey defKeys[] = {
    {"linear", &TunitsRec::LinearUnits, 2, true},
    {"linear places", &TunitsRec::LinearDecPlaces, 3, false},
    {"area", &TunitsRec::AreaUnits, 102, true},
    {"area places", &TunitsRec::areaDecPlaces, 2, false},
    {"angle", &TunitsRec::angleUnits, 200, true},
    {"angle places", &TunitsRec::angleDecPlaces, 2, false},
    {"latlong", &TunitsRec::latlongUnits, 200, true},
    {"latlong places", &TunitsRec::latlongDecPlaces, 6, false},
    {"paper", &TunitsRec::PaperUnits, 4, true},
    {"paper places", &TunitsRec::PaperDecplaces, 2, false},
    {"font", &TunitsRec::FontUnits, 4, true},
    {"font places", &TunitsRec::FontDecplaces, 2, false},
    {"altitude", &TunitsRec::altitudeUnits, 2, true},
    {"altitude places", &TunitsRec::altitudeDecPlaces, 3, false},
    {"os digits", &TunitsRec::osdigits, 8, false},
};
} // namespace

std::string Tunits::getdef() const {
    std::string result;
    for (const DefKey& k : defKeys) {
        const int v = this->*k.field;
        if (v == k.def) continue;
        result += std::string(k.key) + "=" + (k.isUnit ? rawLongUnitsName(v) : std::to_string(v)) + sLineBreak;
    }
    return result;
}

void Tunits::setdef(const std::string& value) {
    clear();
    fixedDecimal = true;
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find_first_of("\r\n", start);
        if (end == std::string::npos) end = value.size();
        const std::string line = value.substr(start, end - start);
        start = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = LowerCase(Trim(line.substr(0, eq)));
        const std::string v = line.substr(eq + 1);
        for (const DefKey& k : defKeys) {
            if (key != k.key) continue;
            if (!k.isUnit)
                this->*k.field = placesOf(v);
            else if (Trim(v).empty() && key == "area")
                AreaUnits = 102;
            else
                this->*k.field = unitNameToCode(v);
            break;
        }
    }
}

// ---- Tunits: numbers and scales ----

std::string Tunits::decimalSep() const {
    if (!os || os->UKformatDecimals) return ".";
    return utf8Char(os->decimalseparator);
}

std::string Tunits::word(const std::string& term) const {
    return unitWord(term);
}

std::string Tunits::suffix(const std::string& term, bool withUnits) const {
    return withUnits ? " " + unitWord(term) : std::string();
}

std::string Tunits::commaize(const std::string& s) const {
    if (utf8Length(s) <= 2) return s;
    std::string dec = ".", thou = ",";
    if (os && !os->UKformatDecimals) {
        dec = utf8Char(os->decimalseparator);
        thou = utf8Char(os->thousandseparator);
    }
    std::string body = s;
    const bool negative = body[0] == '-';
    if (negative) body.erase(0, 1);
    // Positions count from 0 here; the digits before the decimal separator are ASCII.
    const size_t d = std::min(body.find(dec), body.size());
    std::string result;
    result.reserve(body.size() + body.size() / 3 + 1);
    for (size_t p = 0; p < body.size(); ++p) {
        if (p > 0 && p < d && (d - p) % 3 == 0) result += thou;
        result += body[p];
    }
    return negative ? "-" + result : result;
}

std::string Tunits::scalestr(double scale) const {
    if (!std::isfinite(scale) || !os) return "";
    const int places = scale < 0.5 ? 6 : scale < 1 ? 5 : scale < 4 ? 4 : scale < 10 ? 3 : scale < 40 ? 2 : scale < 100 ? 1 : 0;
    return "1: " + commaize(os->DoubleToString(scale, places));
}

std::string Tunits::simpleareaStrEx(double value, int decplaces) const {
    if (!os) return "";
    return commaize(os->DoubleToStr(value, decplaces < 0 ? 2 : decplaces));
}

std::string Tunits::areaStr(double value, bool withUnits) const {
    return areaStrEx(value, areaDecPlaces, withUnits);
}

// ---- Tunits: length, area, coordinate and angle text ----

std::string Tunits::simplelengthStrEx(double value, int decplaces) const {
    if (!os) return "";
    if (decplaces < 0) decplaces = os->getdecplaces(value, 2);
    return commaize(fixedDecimal ? os->DoubleToStr(value, decplaces) : os->DoubleToString(value, decplaces));
}

std::string Tunits::LengthStrEx(double value, int decPlaces, int linearUnits, bool withUnits) {
    if (!std::isfinite(value)) return "";
    const bool negative = value < 0;
    const double v = std::fabs(value);
    const std::string q = "\"";
    std::string s;
    switch (linearUnits) {
    case 0:
        if (v >= 1000) {
            const int places = wantdecplaces ? decPlaces : v < 100000 ? 3 : 0;
            s = simplelengthStrEx(v / 1000, places) + suffix("km", withUnits);
        } else if (v >= 1)
            s = simplelengthStrEx(v, decPlaces) + suffix("m", withUnits);
        else if (v >= 0.001)
            s = simplelengthStrEx(v * 1000, decPlaces) + suffix("mm", withUnits);
        else if (v >= 1e-6)
            s = simplelengthStrEx(v * 1e6, decPlaces) + suffix("\xC2\xB5m", withUnits);
        else if (v >= 1e-9)
            s = simplelengthStrEx(v * 1e9, decPlaces) + suffix("nm", withUnits);
        else if (v >= 1e-12)
            s = simplelengthStrEx(v * 1e12, decPlaces) + suffix("pm", withUnits);
        break;
    case 50: {
        const double y = v / 0.9144;
        if (y >= 176000)
            s = simplelengthStrEx(y / 1760, 0) + suffix("miles", withUnits);
        else if (y >= 1760)
            s = simplelengthStrEx(y / 1760, decPlaces) + suffix("miles", withUnits);
        else if (3 * y >= 100)
            s = simplelengthStrEx(y, decPlaces) + suffix("yds", withUnits);
        else if (3 * y >= 1)
            s = simplelengthStrEx(3 * y, decPlaces) + suffix("ft", withUnits);
        else
            s = simplelengthStrEx(36 * y, decPlaces) + suffix(q, withUnits);
        break;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 51: case 52: case 53: case 54: case 55: case 62: case 63: case 79: case 207: {
        static const std::pair<int, const char*> words[] = {
            {1, "km"}, {2, "m"}, {3, "cm"}, {4, "mm"}, {5, "\xC2\xB5m"}, {6, "nm"}, {7, "pm"}, {51, "miles"},
            {52, "yd"}, {53, "ft"}, {54, "\""}, {55, "pt"}, {62, "ft US"}};
        if (linearUnits == 79) {
            s = simpleareaStrEx(v * customLengthFactor, decPlaces);
            if (withUnits) s += " " + customLengthUnit;
            break;
        }
        s = simplelengthStrEx(v / unitFactor(linearUnits), decPlaces);
        for (const auto& [code, w] : words)
            if (code == linearUnits) s += suffix(w, withUnits);
        break;
    }
    case 56: {
        const double f = v / 0.9144 * 3;
        const double feet = std::trunc(f);
        const std::string inches = simplelengthStrEx((f - feet) * 12, decPlaces);
        s = withUnits ? simplelengthStrEx(feet, 0) + suffix("ft", true) + " " + inches + " " + q
                      : simplelengthStrEx(feet, 0) + ":" + inches;
        break;
    }
    case 57: {
        const double y = v / 0.9144;
        const double yards = std::trunc(y);
        s = simplelengthStrEx(yards, 0) + " " + word("yd") + " " + simplelengthStrEx((y - yards) * 36, decPlaces) + q;
        break;
    }
    case 58: case 59: case 60: case 61: {
        const double m = v / 1609.344;
        const double miles = std::trunc(m);
        const double frac = m - miles;
        const std::string whole = simplelengthStrEx(miles, 0);
        if (linearUnits == 58 || linearUnits == 59) {
            const bool yards = linearUnits == 58;
            const std::string rest = simplelengthStrEx(frac * (yards ? 1760 : 5280), decPlaces);
            s = withUnits ? whole + suffix("miles", true) + " " + rest + suffix(yards ? "yd" : "ft", true)
                          : whole + ":" + rest;
        } else {
            const bool feet = linearUnits == 60;
            const double parts = frac * (feet ? 5280 : 1760);
            const double wholeParts = std::trunc(parts);
            const std::string mid = simplelengthStrEx(wholeParts, 0);
            const std::string inches = simplelengthStrEx((parts - wholeParts) * (feet ? 12 : 36), decPlaces);
            s = withUnits ? whole + suffix("miles", true) + " " + mid + suffix(feet ? "ft" : "yd", true) + " " +
                                inches + q
                          : whole + ":" + mid + ":" + inches;
        }
        break;
    }
    case 200: case 201: case 202:
        s = anglestr(v * 57.29577951308232, withUnits);
        break;
    default:
        s = simplelengthStrEx(v, decPlaces);
        break;
    }
    return negative && !s.empty() ? "-" + s : s;
}

std::string Tunits::LengthStrEx(double value, int decPlaces, bool withUnits) {
    return LengthStrEx(value, decPlaces, LinearUnits, withUnits);
}

std::string Tunits::LengthStr(double value, bool withUnits) {
    return LengthStrEx(value, LinearDecPlaces, LinearUnits, withUnits);
}

std::string Tunits::LengthStrLeast(double value, bool withUnits) {
    std::string s = LengthStrEx(value, LinearDecPlaces, LinearUnits, withUnits);
    std::string unit;
    if (withUnits) {
        const size_t blank = s.find(' ');
        if (blank != std::string::npos) {
            unit = s.substr(blank + 1);
            s.erase(blank);
        }
    }
    const std::string sep = decimalSep();
    while (s.find(sep) != std::string::npos && !s.empty() &&
           (s.back() == '0' || (s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0))) {
        if (s.back() == '0')
            s.pop_back();
        else
            s.erase(s.size() - sep.size());
    }
    if (LinearUnits == 2 && value > 0 && std::fmod(value, 1000) == 0 && s.size() > 4) {
        s.erase(s.size() - 4);
        unit = "Km";
    }
    return withUnits ? s + " " + unit : s;
}

std::string Tunits::altitudeStr(double value, bool withunits) {
    return LengthStrEx(value, altitudeDecPlaces, altitudeUnits, withunits);
}

std::string Tunits::altitudeStr(double value, int decplaces, bool withunits) {
    return LengthStrEx(value, decplaces, altitudeUnits, withunits);
}

std::string Tunits::areaStrEx(double value, int decplaces, bool withUnits) const {
    if (!std::isfinite(value)) return "";
    const std::string sq = "\xC2\xB2";
    auto num = [&](double v, int places, const std::string& w) {
        return simpleareaStrEx(v, places) + suffix(w, withUnits);
    };
    switch (AreaUnits) {
    case 0:
    case 100:
        if (value >= 1e8) return num(value / 1e6, 0, "km" + sq);
        if (value >= 1e6) return num(value / 1e6, 2, "km" + sq);
        if (value >= 1000) return num(value / 10000, decplaces, "ha");
        if (value >= 1) return num(value, decplaces, "m" + sq);
        if (value >= 1e-4) return num(value * 10000, decplaces, "cm" + sq);
        if (value >= 1e-6) return num(value * 1e6, decplaces, "mm" + sq);
        if (value >= 1e-12) return num(value * 1e12, decplaces, "\xC2\xB5m" + sq);
        if (value >= 1e-18) return num(value * 1e18, decplaces, "nm" + sq);
        return "";
    // The imperial automatic area is written the same whether it is stored as 50 or as 150.
    case 50:
    case 150: {
        const double y = value / 0.83612736;
        if (y > 309760000) return num(y / 3097600, 0, "mile" + sq);
        if (y > 3097600) return num(y / 3097600, 2, "mile" + sq);
        if (y > 4840) return num(y / 4840, decplaces, "acres");
        if (y > 1) return num(y, decplaces, "yd" + sq);
        if (9 * y > 1) return num(9 * y, decplaces, "ft" + sq);
        return num(1296 * y, decplaces, "inch" + sq);
    }
    case 101: return num(value / unitFactor(101), decplaces, "km" + sq);
    case 102: return num(value / unitFactor(102), decplaces, "ha");
    case 103: return num(value, decplaces, "m" + sq);
    case 104: return num(value / unitFactor(104), decplaces, "cm" + sq);
    case 105: return num(value / unitFactor(105), decplaces, "mm" + sq);
    case 106: return num(value / unitFactor(106), decplaces, "\xC2\xB5m" + sq);
    case 107: return num(value * 1e18, decplaces, "nm" + sq);
    case 151: return num(value / unitFactor(151), decplaces, "mile" + sq);
    case 152: return num(value / unitFactor(152), decplaces, "acres");
    case 153: return num(value / unitFactor(153), decplaces, "yd" + sq);
    case 154: return num(value / unitFactor(154), decplaces, "ft" + sq);
    case 155: return num(value / unitFactor(155), decplaces, "inch" + sq);
    case 156: return num(value / unitFactor(156), decplaces, "ft" + sq + " US");
    case 199: return simpleareaStrEx(value * customAreaFactor, decplaces) + (withUnits ? " " + customAreaUnit : "");
    default: return "";
    }
}

std::string Tunits::anglestr(double value, int decplaces, bool withUnits, int angleUnits) const {
    if (!std::isfinite(value)) return "";
    const double a = std::fabs(value);
    const std::string sign = value < 0 ? "-" : "";
    const std::string deg = "\xC2\xB0";
    switch (angleUnits) {
    case 200:
        return sign + simplelengthStrEx(a, decplaces) + (withUnits ? deg : "");
    case 202: {
        double d = std::trunc(a);
        const double minutes = (a - d) * 60;
        double m = std::trunc(minutes);
        std::string sec = simplelengthStrEx((minutes - m) * 60, decplaces);
        if (sec.rfind("60", 0) == 0) {
            sec = simplelengthStrEx(0, decplaces);
            m += 1;
            if (m >= 60) {
                m = 0;
                d += 1;
            }
        }
        std::string mm = wholeText(m);
        if (mm.size() < 2) mm = "0" + mm;
        return withUnits ? sign + wholeText(d) + deg + " " + mm + "' " + sec + "\""
                         : sign + wholeText(d) + ":" + mm + ":" + sec;
    }
    case 203:
        return sign + simplelengthStrEx(a * 0.017453292519943295, decplaces) + suffix("radians", withUnits);
    case 206:
        return sign + simplelengthStrEx(a * 400 / 360, decplaces) + suffix("grads", withUnits);
    default: {
        double d = std::trunc(a);
        std::string mm = simplelengthStrEx((a - d) * 60, decplaces);
        if (mm.rfind("60", 0) == 0) {
            mm = simplelengthStrEx(0, decplaces);
            d += 1;
        }
        return withUnits ? sign + wholeText(d) + deg + mm + "'" : sign + wholeText(d) + ":" + mm;
    }
    }
}

std::string Tunits::angleStr(double value, int decplaces, bool withUnits) const {
    return anglestr(value, decplaces, withUnits, angleUnits);
}

std::string Tunits::anglestr(double value, bool withUnits) const {
    return anglestr(value, angleDecPlaces, withUnits, angleUnits);
}

namespace {
// The word, or its first character only.
std::string compassWord(const std::string& w, bool longformat) {
    return longformat ? w : utf8Copy(w, 0, 1);
}
} // namespace

std::string Tunits::EastWestStr(double value, int latLongUnits, int decplaces, bool longformat) {
    const int saved = angleUnits;
    angleUnits = latLongUnits;
    const std::string s = angleStr(std::fabs(value), decplaces, true);
    angleUnits = saved;
    const bool east = value >= 0 || std::isnan(value);
    return s + " " + compassWord(word(east ? "East" : "West"), longformat);
}

std::string Tunits::NorthSouthStr(double value, int latlongunits, int decplaces, bool longformat) {
    const int saved = angleUnits;
    angleUnits = latlongunits;
    const std::string s = angleStr(std::fabs(value), decplaces, true);
    angleUnits = saved;
    const bool north = value >= 0 || std::isnan(value);
    return s + " " + compassWord(word(north ? "North" : "South"), longformat);
}

std::string Tunits::EastWestStr(double value) {
    return EastWestStr(value, latlongUnits, latlongDecPlaces, false);
}

std::string Tunits::NorthSouthStr(double value) {
    return NorthSouthStr(value, latlongUnits, latlongDecPlaces, false);
}

std::string Tunits::EastWestStr(double value, int decplaces) {
    return EastWestStr(value, latlongUnits, decplaces, false);
}

std::string Tunits::NorthSouthStr(double value, int decplaces) {
    return NorthSouthStr(value, latlongUnits, decplaces, false);
}

std::string Tunits::CoordStr(double x, double y, double scale, int format, bool withunits, int decplaces) {
    wantdecplaces = true;
    const int savedPlaces = LinearDecPlaces;
    if (decplaces != 0)
        LinearDecPlaces = decplaces;
    else if (scale != 0)
        LinearDecPlaces = appropriateDecPlaces(scale);
    if (LinearDecPlaces < 0) LinearDecPlaces = 0;
    std::string result;
    if (format >= 80 && format <= 87) {
        result = OrdnanceSurveyStr(x, y, format);
    } else if (format >= 200 && format <= 202) {
        const int savedUnits = latlongUnits, savedLL = latlongDecPlaces;
        latlongUnits = format;
        latlongDecPlaces = decplaces;
        result = EastWestStr(x) + ",  " + NorthSouthStr(y);
        latlongUnits = savedUnits;
        latlongDecPlaces = savedLL;
    } else {
        result = LengthStr(x, withunits) + ", " + LengthStr(y, withunits);
    }
    LinearDecPlaces = savedPlaces;
    wantdecplaces = false;
    return result;
}

std::string Tunits::CoordStr(double x, double y, double scale, int format, bool withunits) {
    return CoordStr(x, y, scale, format, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y, int format, bool withunits) {
    return CoordStr(x, y, 0, format, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y, bool withunits) {
    return CoordStr(x, y, 0, coordinateFormat, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y) {
    return CoordStr(x, y, 0, coordinateFormat, true, 0);
}

std::string Tunits::CoordStr(double x, double y, int decplaces) {
    const int saved = LinearDecPlaces;
    LinearDecPlaces = decplaces;
    const std::string result = CoordStr(x, y, 0, coordinateFormat, true, 0);
    LinearDecPlaces = saved;
    return result;
}

std::string Tunits::OrdnanceSurveyStr(double x, double y, int format) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return "";
    std::string result;
    if (x < 500000)
        result = y < 500000 ? "S" : y < 1000000 ? "N" : "H";
    else
        result = y < 500000 ? "T" : y < 1000000 ? "O" : "J";
    const bool negX = x < 0, negY = y < 0;
    // The remainder stands for the repeated subtraction, which would take forever far away.
    const double e = std::fmod(std::fabs(x), 500000);
    const double n = std::fmod(std::fabs(y), 500000);
    const int c = std::clamp(static_cast<int>(e / 100000), 0, 4);
    const int r = std::clamp(static_cast<int>(n / 100000), 0, 4);
    static const char* rows[] = {"VWXYZ", "QRSTU", "LMNOP", "FGHJK", "ABCDE"};
    result += rows[r][c];
    int digits = 5;
    double divisor = 1;
    switch (format) {
    case 80: digits = 2; divisor = 1000; break;
    case 81: case 85: digits = 3; divisor = 100; break;
    case 82: case 86: digits = 4; divisor = 10; break;
    default: break;
    }
    auto part = [&](double metres, bool negative) {
        std::string s = std::to_string(static_cast<long long>(std::nearbyint(metres / divisor)));
        if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
        return negative ? "-" + s : s;
    };
    const std::string es = part(e - c * 100000.0, negX);
    const std::string ns = part(n - r * 100000.0, negY);
    if (format == 84) return es.substr(2, 2) + ns.substr(2, 2);
    if (format >= 85 && format <= 87) return result + " " + es + " " + ns;
    return result + es + ns;
}

bool Tunits::OrdnanceSurveyToXY(const std::string& name, double& x, double& y) const {
    std::string s;
    for (char ch : UpperCase(name))
        if (ch != ' ') s += ch;
    if (s.size() < 2) return false;
    double ox = 0, oy = 0;
    switch (s[0]) {
    case 'H': oy = 1000000; break;
    case 'N': oy = 500000; break;
    case 'S': break;
    case 'T': ox = 500000; break;
    default: return false;
    }
    static const char* rows[] = {"VWXYZ", "QRSTU", "LMNOP", "FGHJK", "ABCDE"};
    int row = -1, col = -1;
    for (int r = 0; r < 5 && row < 0; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows[r][c] == s[1]) {
                row = r;
                col = c;
                break;
            }
    // The letter I is not used by the grid, and the second character must be a grid letter.
    if (row < 0) return false;
    const std::string digits = s.substr(2);
    const size_t n = digits.size() / 2;
    double scale = 0;
    switch (n) {
    case 2: scale = 1000; break;
    case 3: scale = 100; break;
    case 4: scale = 10; break;
    case 5: scale = 1; break;
    default: return false;
    }
    auto number = [](const std::string& t) {
        long long v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return static_cast<double>(v);
    };
    x = ox + col * 100000.0 + number(digits.substr(0, n)) * scale;
    y = oy + row * 100000.0 + number(digits.substr(n, n)) * scale;
    return true;
}

double Tunits::ToMetric(double value, int unitType) const {
    // The custom units are given per metre (per square metre), so metres are the value divided.
    if (unitType == 79) return customLengthFactor != 0 ? value / customLengthFactor : value;
    if (unitType == 199) return customAreaFactor != 0 ? value / customAreaFactor : value;
    return value * unitFactor(unitType);
}

double Tunits::FromMetric(double value, int unitType) {
    switch (unitType) {
    case 0:
        defaultUnit = value >= 1000 ? 1 : value >= 1 ? 2 : value >= 0.001 ? 4 : value >= 1e-6 ? 5 : value >= 1e-9 ? 6
                    : value >= 1e-12 ? 7 : 0;
        break;
    case 100:
        defaultUnit = value >= 1e6 ? 101 : value >= 10000 ? 102 : value >= 1 ? 103 : value >= 1e-6 ? 105 : 106;
        break;
    case 50:
        defaultUnit = value >= 1760 / 0.9144 ? 51 : value >= 1 / 0.9144 ? 52 : value >= 1.0 / 3 / 0.9144 ? 53 : 54;
        break;
    case 150:
        defaultUnit = value >= 3097600 / 0.83612736 ? 151 : value >= 4840 / 0.83612736 ? 152
                    : value >= 1 / 0.83612736 ? 153 : value >= 1.0 / 9 / 0.83612736 ? 154 : 155;
        break;
    case 79: return value * customLengthFactor;
    case 199: return value * customAreaFactor;
    default: return value / unitFactor(unitType);
    }
    return value / unitFactor(defaultUnit);
}

double Tunits::unitfactor(int code) {
    return FromMetric(1, code);
}

// ---- Tunits: neat scales, grids and dimensions ----

double Tunits::NeatScale(double scale, int roundUp) const {
    if (std::isnan(scale) || scale <= 0.001) return 0.001;
    scale = std::min(scale, neatCeiling);
    NeatStepper s{{neatValues, 14, true}, 0.001};
    double before = 0.001;
    while (scale > s.current) {
        before = s.current;
        s.step();
    }
    if (roundUp == -1) return before;
    if (roundUp == 1) s.step();
    return s.current;
}

double Tunits::NextNeatScale(double currentNeatScale, bool goingUp) const {
    double x = currentNeatScale;
    if (!std::isfinite(x) || x <= 0) return currentNeatScale;
    int e = 0;
    while (x > 10) {
        x /= 10;
        ++e;
    }
    while (x <= 1) {
        x *= 10;
        --e;
    }
    static constexpr double table[] = {1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10};
    static constexpr int keys[] = {0, 15, 20, 25, 30, 35, 40, 50, 60, 70, 75, 80, 90, 100};
    const int i = static_cast<int>(std::nearbyint(x * 10));
    int pos = 0;
    for (int k = 1; k < 14; ++k)
        if (keys[k] == i) pos = k;
    pos += goingUp ? 1 : -1;
    if (pos < 0) {
        pos = 13;
        --e;
    } else if (pos > 13) {
        pos = 0;
        ++e;
    }
    // Dividing by a power of ten keeps 10 x 10^-1 an exact 1.
    return e >= 0 ? table[pos] * std::pow(10.0, e) : table[pos] / std::pow(10.0, -e);
}

double Tunits::NeatNumber(double number, int NeatOption) const {
    NeatSeries series{};
    double start = 0.001;
    bool lastBelow = false;
    bool rounded = false;
    switch (NeatOption) {
    case 0: series = {neatValues, 14, true}; break;
    case 1: series = {neatValues1, 8, true}; break;
    case 2: series = {neatValues2, 4, false}; start = 0.000001; rounded = true; break;
    case 3: series = {neatValues2, 4, false}; lastBelow = true; rounded = true; break;
    case 4: series = {neatValues4, 3, false}; lastBelow = true; rounded = true; break;
    default: return 0.001;
    }
    // Not a number, zero and negative numbers give the start; beyond the ceiling the ceiling's step.
    if (std::isnan(number)) number = start;
    number = std::min(number, neatCeiling);
    NeatStepper s{series, start};
    double before = start;
    while (number > s.current) {
        before = s.current;
        s.step();
    }
    const double result = lastBelow ? before : s.current;
    return rounded ? round7(result) : result;
}

double Tunits::appropriateGrid(double scale, double maxmm, int& subdivs) const {
    subdivs = 1;
    // The spacing only shrinks toward maxmm; without a positive scale and size there is no grid.
    if (!(scale > 0) || !(maxmm > 0) || std::isinf(scale)) return 0;
    double spacing = 500000;
    subdivs = 5;
    int k = 0;
    while (spacing / scale * 1000 > maxmm && spacing > 0) {
        switch (k % 4) {
        case 0: spacing /= 2; subdivs = 5; break;
        case 1: spacing *= 0.8; subdivs = 4; break;
        case 2: spacing /= 2; subdivs = 10; break;
        default: spacing /= 2; subdivs = 5; break;
        }
        ++k;
    }
    return spacing;
}

double Tunits::appropriateGrid(double scale, double maxmm) const {
    int subdivs = 0;
    return appropriateGrid(scale, maxmm, subdivs);
}

int Tunits::appropriateSubDivs(double step) const {
    if (!(step > 0) || !std::isfinite(step)) return 1;
    while (step < 50) step *= 10;
    while (step >= 500) step /= 10;
    switch (static_cast<int>(std::nearbyint(step))) {
    case 50: case 125: case 250: return 5;
    case 100: return 10;
    case 120: case 200: case 400: return 4;
    case 150: case 300: return 3;
    default: return 1;
    }
}

int Tunits::appropriateDecPlaces(double scale, bool fine) const {
    int a;
    if (fine)
        a = scale >= 5000 ? 0 : scale >= 500 ? 1 : scale >= 25 ? 2 : scale >= 2.5 ? 3 : 4;
    else
        a = scale >= 1000 ? 0 : scale >= 100 ? 1 : scale >= 10 ? 2 : scale >= 1 ? 3 : 4;
    switch (LinearUnits) {
    case 0: a = 3; break;
    case 1: a += 3; break;
    case 3: a -= 2; break;
    case 4: a -= 3; break;
    case 50: a = 2; break;
    case 53: a -= 1; break;
    default: break;
    }
    return std::max(a, 0);
}

int Tunits::appropriateLengthUnits(double metres, int& decplaces) const {
    if (metres >= 1 && metres <= 1000) {
        decplaces = metres < 10 ? 3 : metres < 50 ? 2 : metres < 100 ? 1 : 0;
        return 2;
    }
    if (metres > 1000) {
        decplaces = metres < 10000 ? 3 : metres < 50000 ? 2 : metres < 100000 ? 1 : 0;
        return 1;
    }
    decplaces = metres < 0.05 ? 2 : metres < 0.1 ? 1 : 0;
    return 4;
}

std::string Tunits::LinearDim(double metres, int decplaces, bool trim) {
    std::string s = LengthStrEx(metres, decplaces, LinearUnits, false);
    const std::string sep = decimalSep();
    if (trim && decplaces > 1 && s.find(sep) != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0) s.erase(s.size() - sep.size());
    }
    return s;
}

std::string Tunits::imperialDim(double) const {
    return "";
}

std::string Tunits::AppropriateLinearDim(double metres, int decplaces, bool withUnits) {
    FromMetric(metres, 0);
    const int saved = LinearUnits;
    LinearUnits = defaultUnit;
    std::string s = LinearDim(metres, decplaces);
    if (withUnits) s += LinearUnitStr();
    LinearUnits = saved;
    return s;
}

std::string Tunits::AppropriateAreaDim(double metres, int decplaces, bool withUnits) {
    FromMetric(metres, 100);
    const int saved = AreaUnits;
    AreaUnits = defaultUnit;
    const std::string s = areaStrEx(metres, decplaces, withUnits);
    AreaUnits = saved;
    return s;
}

std::string Tunits::PaperDim(double metres) {
    return LengthStrEx(metres, PaperDecplaces, PaperUnits, false);
}

std::string Tunits::FontDim(double metres) {
    return LengthStrEx(metres, FontDecplaces, FontUnits, false);
}

namespace {
double valueIn(const Tunits& u, const std::string& s, int code) {
    double d = 0;
    return os && os->StrToDouble(s, d) ? u.ToMetric(d, code) : 0;
}
} // namespace

double Tunits::LinearValue(const std::string& s) const {
    return valueIn(*this, s, LinearUnits);
}

double Tunits::AreaValue(const std::string& s) const {
    return valueIn(*this, s, AreaUnits);
}

double Tunits::PaperValue(const std::string& s) const {
    return valueIn(*this, s, PaperUnits);
}

double Tunits::FontValue(const std::string& s) const {
    return valueIn(*this, s, FontUnits);
}

// ==== end of units of measure ====

// ==== map view and canvas transform stack ====

namespace {

// Pixels per millimetre of the screen: the environment object's, else the layer's 96 dots an inch.
double screenPpmm() {
    return os && os->fppmm > 0 ? os->fppmm : ScreenPixelsPerInch / 25.4;
}

// Pixel positions from reals stay inside the drawing layer's coordinate range; not a number is 0.
constexpr double pixelLimit = 1073741823.0;
int toPixel(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -pixelLimit, pixelLimit)));
}

// The bearing of (dx, dy) from the +y axis toward +x, and the point at a bearing and distance.
void turnAbout(double cx, double cy, double& x, double& y, double byRadians) {
    const long double dx = x - cx, dy = y - cy;
    const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy));
    const double b = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) + byRadians;
    x = cx + d * std::sin(b);
    y = cy + d * std::cos(b);
}

} // namespace

// ---- Tview ----

Tview::Tview() {
    fppmm = screenPpmm();
    fIsScreen = true;
    snapPixels = 3;
    magnify = 1.0;
    units = ::units;
    setscale(10000);
}

Tview::~Tview() {
    clear();
}

void Tview::clear() {
    views.clear();
    xyValues.clear();
    extent = boxrec{};
    magnify = 1.0;
    fLongTime.reset();
}

TlongTime* Tview::getLongTime() {
    if (!fLongTime) fLongTime = std::make_unique<TlongTime>();
    return fLongTime.get();
}

void Tview::setscale(double x) {
    fscale = x;
    if (!(fscale >= 0.001) || !std::isfinite(fscale)) fscale = 0.001;
    if (neatScale && units) fscale = units->NeatScale(fscale);
    fmp = fscale / (fppmm * 1000);
    mpy = 0;
    fsnap = snapPixels * fmp;
    if (onScale) {
        recordView();
        onScale(this);
    }
}

void Tview::setmp(double x) {
    fmp = x;
    setscale(x * 1000 * fppmm);
}

void Tview::setppmm(double value) {
    fppmm = value;
    fIsScreen = value == screenPpmm();
    setscale(fscale);
}

double Tview::leftx() const {
    return centrex - width() / 2.0 * fmp;
}

double Tview::rightx() const {
    return centrex + width() / 2.0 * fmp;
}

double Tview::topy() const {
    return centrey + height() / 2.0 * my();
}

double Tview::bottomy() const {
    return centrey - height() / 2.0 * my();
}

void Tview::worldXY(double& x, double& y, double xi, double yi) const {
    x = leftx() + (xi - box.Left) * fmp;
    y = topy() - (yi - box.Top) * my();
    rotateXY(x, y);
}

void Tview::screenXYd(double x, double y, double& xd, double& yd) const {
    if (rotation != 0) turnAbout(centrex, centrey, x, y, rotation * M_PI / 180);
    xd = (x - leftx()) / fmp + box.Left;
    yd = (topy() - y) / my() + box.Top;
}

void Tview::screenXY(double x, double y, int& xi, int& yi) const {
    double xd = 0, yd = 0;
    screenXYd(x, y, xd, yd);
    xi = toPixel(xd);
    yi = toPixel(yd);
}

void Tview::screenXYd(const Txyvalues& world, Txyvalues& screen) const {
    screen.resize(world.size());
    for (size_t i = 0; i < world.size(); ++i) screenXYd(world[i].x, world[i].y, screen[i].x, screen[i].y);
}

bool Tview::screenXY(const TpolyXyValues& xy, int& xi, int& yi) const {
    if (xy.empty() || xy[0].empty()) return false;
    screenXY(xy[0][0].x, xy[0][0].y, xi, yi);
    return true;
}

bool Tview::screenXY(const Txyvalues& xy, Tpoints& a) {
    a.resize(xy.size());
    int cnt = 0;
    for (const xyrec& p : xy) {
        TPoint pt;
        screenXY(p.x, p.y, pt.X, pt.Y);
        if (cnt > 0 && a[cnt - 1] == pt) continue;
        if (cnt == 0)
            xyBox = TRect{pt.X, pt.Y, pt.X, pt.Y};
        else {
            xyBox.Left = std::min(xyBox.Left, pt.X);
            xyBox.Top = std::min(xyBox.Top, pt.Y);
            xyBox.Right = std::max(xyBox.Right, pt.X);
            xyBox.Bottom = std::max(xyBox.Bottom, pt.Y);
        }
        a[cnt++] = pt;
    }
    rawXYbox = xyBox;
    xyBox.Left = std::max(xyBox.Left, box.Left);
    xyBox.Top = std::max(xyBox.Top, box.Top);
    xyBox.Right = std::min(xyBox.Right, box.Right);
    xyBox.Bottom = std::min(xyBox.Bottom, box.Bottom);
    a.resize(cnt);
    return cnt > 1;
}

namespace {
const Txyvalues& ringOf(const Txyvalues& r) {
    return r;
}
const Txyvalues& ringOf(const PxyValues& r) {
    static const Txyvalues none;
    return r ? *r : none;
}
} // namespace

// Rings after the first with 3 points or fewer are skipped; one that lost points on the way and
// kept 3 or fewer is taken back. A pixel equal to the last one kept is dropped, across rings too.
template <class Rings>
bool Tview::ringsToPixels(const Rings& xy, Tpoints& a, TiList& polys, int& aCnt, int& pCnt, bool growOnly) {
    size_t total = 0;
    for (const auto& r : xy) total += ringOf(r).size();
    if (!growOnly || a.size() < total) a.resize(total);
    if (!growOnly || polys.size() < xy.size()) polys.resize(xy.size());
    int cnt = 0, pc = 0;
    bool boxStarted = false;
    for (size_t r = 0; r < xy.size(); ++r) {
        const Txyvalues& ring = ringOf(xy[r]);
        if (r > 0 && ring.size() <= 3) continue;
        const int start = cnt;
        for (const xyrec& p : ring) {
            TPoint pt;
            screenXY(p.x, p.y, pt.X, pt.Y);
            if (cnt > 0 && a[cnt - 1] == pt) continue;
            if (!boxStarted) {
                xyBox = TRect{pt.X, pt.Y, pt.X, pt.Y};
                boxStarted = true;
            } else {
                xyBox.Left = std::min(xyBox.Left, pt.X);
                xyBox.Top = std::min(xyBox.Top, pt.Y);
                xyBox.Right = std::max(xyBox.Right, pt.X);
                xyBox.Bottom = std::max(xyBox.Bottom, pt.Y);
            }
            a[cnt++] = pt;
        }
        const int kept = cnt - start;
        if (r > 0 && kept < static_cast<int>(ring.size()) && kept <= 3) {
            cnt = start;
            continue;
        }
        polys[pc++] = kept;
    }
    rawXYbox = xyBox;
    xyBox.Left = std::max(xyBox.Left, box.Left);
    xyBox.Top = std::max(xyBox.Top, box.Top);
    xyBox.Right = std::min(xyBox.Right, box.Right);
    xyBox.Bottom = std::min(xyBox.Bottom, box.Bottom);
    if (!growOnly) {
        a.resize(cnt);
        polys.resize(pc);
    }
    aCnt = cnt;
    pCnt = pc;
    return pc > 0;
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys) {
    int aCnt = 0, pCnt = 0;
    return ringsToPixels(xy, a, polys, aCnt, pCnt, false);
}

bool Tview::screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys) {
    int aCnt = 0, pCnt = 0;
    return ringsToPixels(xy, a, polys, aCnt, pCnt, false);
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int& aCnt, int& pCnt) {
    return ringsToPixels(xy, a, polys, aCnt, pCnt, true);
}

void Tview::rotateXY(double& x, double& y) const {
    if (rotation != 0) turnAbout(centrex, centrey, x, y, -rotation * M_PI / 180);
}

void Tview::RotatedExtent(double& x1, double& y1, double& x2, double& y2) const {
    if (rotation == 0) {
        x1 = leftx();
        y1 = bottomy();
        x2 = rightx();
        y2 = topy();
        return;
    }
    x1 = x2 = centrex;
    y1 = y2 = centrey;
    const double cx[] = {leftx(), rightx(), rightx(), leftx()};
    const double cy[] = {topy(), topy(), bottomy(), bottomy()};
    for (int i = 0; i < 4; ++i) {
        double x = cx[i], y = cy[i];
        rotateXY(x, y);
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
}

void Tview::bounds(double& x1, double& y1, double& x2, double& y2) const {
    if (rotation == 0) {
        x1 = leftx();
        y1 = bottomy();
        x2 = rightx();
        y2 = topy();
        return;
    }
    worldXY(x1, y1, box.Left, box.Top);
    x2 = x1;
    y2 = y1;
    const int px[] = {box.Right, box.Left, box.Right};
    const int py[] = {box.Top, box.Bottom, box.Bottom};
    for (int i = 0; i < 3; ++i) {
        double x = 0, y = 0;
        worldXY(x, y, px[i], py[i]);
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
}

bool Tview::InView(double x, double y, int marginPx) const {
    int xi = 0, yi = 0;
    screenXY(x, y, xi, yi);
    const TRect r{box.Left - marginPx, box.Top - marginPx, box.Right + marginPx, box.Bottom + marginPx};
    return xi >= r.Left && xi < r.Right && yi >= r.Top && yi < r.Bottom;
}

bool Tview::needsClip(double x1, double y1, double x2, double y2, int marginPx) const {
    if (rotation == 0) {
        const double c = marginPx * fmp;
        return !(x1 >= leftx() - c && y1 >= bottomy() - c && x2 <= rightx() + c && y2 <= topy() + c);
    }
    return !(InView(x1, y1, marginPx) && InView(x1, y2, marginPx) && InView(x2, y2, marginPx) &&
             InView(x2, y1, marginPx));
}

bool Tview::reallyMoved() const {
    return std::abs(cursorx - downx) > 3 || std::abs(cursory - downy) > 3;
}

void Tview::saveView(ViewRec& v) const {
    v.centrex = centrex;
    v.centrey = centrey;
    v.rotation = rotation;
    v.ppmm = fppmm;
    v.box = box;
    v.scale = fscale;
    v.canvas = canvas;
}

void Tview::restoreView(const ViewRec& v) {
    box = v.box;
    setppmm(v.ppmm);
    rotation = v.rotation;
    centrex = v.centrex;
    centrey = v.centrey;
    setscale(v.scale);
    canvas = v.canvas;
}

bool Tview::equalView(const ViewRec& v) const {
    return centrex == v.centrex && centrey == v.centrey && rotation == v.rotation && fscale == v.scale &&
           box == v.box;
}

void Tview::recordView() {
    if (!recordViews) return;
    if (views.empty() || views.back().x != centrex || views.back().y != centrey || views.back().z != fmp)
        views.push_back(xyzrec{centrex, centrey, fmp});
}

void Tview::GoToPriorView() {
    if (!recordViews) return;
    const size_t n = views.size();
    if (n < 2) return;
    const xyzrec prior = views[n - 2];
    centrex = prior.x;
    centrey = prior.y;
    views.resize(n - 2);
    setmp(prior.z);
}

void Tview::ZoomToExtent() {
    if (!(extent.left < extent.right && extent.bottom < extent.top) || width() <= 0 || height() <= 0) return;
    centrex = (extent.left + extent.right) / 2;
    centrey = (extent.top + extent.bottom) / 2;
    rotation = 0;
    setmp(std::max((extent.top - extent.bottom) / height(), (extent.right - extent.left) / width()));
}

void Tview::ZoomToExtentPlus() {
    if (!(extent.left < extent.right && extent.bottom < extent.top) || width() <= 0 || height() <= 0) return;
    centrex = (extent.left + extent.right) / 2;
    centrey = (extent.top + extent.bottom) / 2;
    double w = extent.right - extent.left, h = extent.top - extent.bottom;
    if (rotation != 0) {
        const double r = std::hypot(extent.right - extent.left, extent.top - extent.bottom) / 2;
        const double t = std::atan2(extent.right - extent.left, extent.top - extent.bottom);
        const double R = rotation * M_PI / 180;
        const double b[] = {t + R, M_PI - t + R, t + M_PI + R, R - t};
        double minx = 0, maxx = 0, miny = 0, maxy = 0;
        for (int i = 0; i < 4; ++i) {
            const double x = centrex + r * std::sin(b[i]), y = centrey + r * std::cos(b[i]);
            minx = i == 0 ? x : std::min(minx, x);
            maxx = i == 0 ? x : std::max(maxx, x);
            miny = i == 0 ? y : std::min(miny, y);
            maxy = i == 0 ? y : std::max(maxy, y);
        }
        w = maxx - minx;
        h = maxy - miny;
    }
    const double m = std::max(w / width(), h / height());
    const double s = m * fppmm * 1000;
    setscale(units ? units->NeatScale(s) : s);
}

void Tview::assign(Tview* source) {
    if (!source || source == this) return;
    canvas = source->canvas;
    fppmm = source->fppmm != 0 ? source->fppmm : screenPpmm();
    fmp = source->fmp != 0 ? source->fmp : source->fscale / (fppmm * 1000);
    fscale = source->fscale != 0 ? source->fscale : fmp * 1000 * fppmm;
    centrex = source->centrex;
    centrey = source->centrey;
    worldx = source->worldx;
    worldy = source->worldy;
    cursorx = source->cursorx;
    cursory = source->cursory;
    box = source->box;
    rotation = source->rotation;
    crop = source->crop;
    tag = source->tag;
    mpy = source->mpy;
    extent = source->extent;
    xyValues = source->xyValues;
    if (source->fLongTime)
        getLongTime()->assign(source->fLongTime.get());
    else
        fLongTime.reset();
}

// ---- Ttrans ----

void Ttrans::move(TCanvas* canvas, double dx, double dy, double sing, double cosg, double multiplyX,
                  double multiplyY) {
    if (!canvas) return;
    fcanvas = canvas;
    const HDC dc = canvas->Handle();
    XformRec entry;
    entry.mode = SetGraphicsMode(dc, GM_ADVANCED);
    GetWorldTransform(dc, &entry.form);
    a.push_back(entry);
    space.eM11 = static_cast<float>(cosg * multiplyX);
    space.eM12 = static_cast<float>(sing * multiplyX);
    space.eM21 = static_cast<float>(-sing * multiplyY);
    space.eM22 = static_cast<float>(cosg * multiplyY);
    space.eDx = static_cast<float>(dx);
    space.eDy = static_cast<float>(dy);
    ModifyWorldTransform(dc, &space, MWT_LEFTMULTIPLY);
    SetStretchBltMode(dc, HALFTONE);
}

void Ttrans::move(TCanvas* canvas, double dx, double dy, double sing, double cosg, double multiply) {
    move(canvas, dx, dy, sing, cosg, multiply, multiply);
}

void Ttrans::move(TCanvas* canvas, double dx, double dy, double sing, double cosg) {
    move(canvas, dx, dy, sing, cosg, 1, 1);
}

void Ttrans::move(TCanvas* canvas, double dx, double dy, double rotation) {
    if (!trig) trig = new Ttrig();
    double s = 0, c = 1;
    trig->sinCos(rotation, s, c);
    move(canvas, dx, dy, s, c, 1, 1);
}

bool Ttrans::clear() {
    if (a.empty()) return false;
    if (fcanvas) {
        const HDC dc = fcanvas->Handle();
        // The transform goes back while the advanced mode is still on.
        SetWorldTransform(dc, &a.back().form);
        SetGraphicsMode(dc, a.back().mode);
    }
    a.pop_back();
    return true;
}

void Ttrans::clearAll() {
    while (clear()) {
    }
}

HDC Ttrans::pushClip(TCanvas* canvas) {
    canvas->Refresh();
    const HDC dc = canvas->Handle();
    dcr.push_back(dcRec{canvas, SaveDC(dc)});
    return dc;
}

void Ttrans::clip(TCanvas* canvas, int x1, int y1, int x2, int y2) {
    if (!canvas) return;
    IntersectClipRect(pushClip(canvas), x1, y1, x2, y2);
}

bool Ttrans::clipToPath(TCanvas* canvas, bool outside) {
    if (!canvas) return false;
    const HDC dc = pushClip(canvas);
    if (outside) return true;
    if (!SelectClipPath(dc, RGN_AND)) {
        unclip();
        return false;
    }
    return true;
}

void Ttrans::saveclip(TCanvas* canvas) {
    if (canvas) pushClip(canvas);
}

void Ttrans::unclip() {
    if (dcr.empty()) return;
    const dcRec e = dcr.back();
    RestoreDC(e.canvas->Handle(), e.saved);
    e.canvas->Refresh();
    dcr.pop_back();
}

// ==== end of map view and canvas transform stack ====

// ==== named colours of the utility object ====

int Tutil::colourCodeFromName(const std::string& name) const {
    return ::colourCodeFromName(name);
}

int Tutil::colourFromCode(int code) const {
    return ::colourFromCode(code);
}

std::string Tutil::colourNameFromCode(int code) const {
    return ::colourNameFromCode(code);
}

std::string Tutil::colourNameFromRGB(int rgb) const {
    return ::colourNameFromRGB(rgb);
}

int Tutil::colourCodeFromRGB(int rgb) const {
    return ::colourCodeFromRGB(rgb);
}

bool Tutil::colourFromName(const std::string& name, int& colour, int& tint) const {
    parseColourText(name, colour, tint, false);
    return true;
}

int Tutil::colourFromName(const std::string& name) const {
    int colour = 0, tint = 100;
    parseColourText(name, colour, tint, false);
    if (tint >= 100) return colour;
    uint8_t r = 0, g = 0, b = 0;
    ::FadeColour(255, 255, 255, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, tint, r, g, b);
    return r | (g << 8) | (b << 16);
}

int Tutil::colourFromCMYK(int c, int m, int y, int k, int& r, int& g, int& b) const {
    return ::colourFromCMYK(c, m, y, k, r, g, b);
}

int Tutil::colourFromCMYK(int c, int m, int y, int k) const {
    int r = 0, g = 0, b = 0;
    return ::colourFromCMYK(c, m, y, k, r, g, b);
}

// ==== end of named colours of the utility object ====

// ==== blending, tints and masks ====

namespace {

// Ring lengths that are negative or run past the points draw nothing. An empty list stands for one
// ring of all points.
bool ringsFit(const Tpoints& a, const TiList& polys) {
    int64_t sum = 0;
    for (int n : polys) {
        if (n < 0) return false;
        sum += n;
    }
    return sum <= static_cast<int64_t>(a.size());
}

int ringSum(const TiList& polys) {
    int sum = 0;
    for (int n : polys) sum += n;
    return sum;
}

TRect boundsOf(const Tpoints& a, int count) {
    TRect r{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const TPoint& p = a[i];
        if (i == 0) {
            r = TRect{p.X, p.Y, p.X, p.Y};
            continue;
        }
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

TRect intersected(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// Filled rings on a context: several rings as one PolyPolygon, else one polygon of all points.
void fillRings(HDC dc, const Tpoints& a, const TiList& polys) {
    if (polys.size() > 1)
        PolyPolygon(dc, a.data(), polys.data(), static_cast<int>(polys.size()));
    else
        Polygon(dc, a.data(), static_cast<int>(a.size()));
}

// Ring outlines: several rings as one PolyPolyline, else one polyline of all points.
void outlineRings(HDC dc, const Tpoints& a, const TiList& polys) {
    if (polys.size() > 1) {
        std::vector<uint32_t> counts(polys.begin(), polys.end());
        PolyPolyline(dc, a.data(), counts.data(), static_cast<int>(counts.size()));
    } else {
        Polyline(dc, a.data(), static_cast<int>(a.size()));
    }
}

void strokeRings(HDC dc, const Tpoints& a, const TiList& polys, int width, int colour) {
    HPEN pen = CreatePen(PS_SOLID, std::max(width, 1), static_cast<COLORREF>(colour));
    HGDIOBJ old = SelectObject(dc, pen);
    outlineRings(dc, a, polys);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The one-bit mask of rings: white ground, rings black.
void ringMask(TBitmap* mask, int width, int height, const Tpoints& a, const TiList& polys) {
    mask->setPixelFormat(pf1bit);
    mask->SetSize(width, height);
    HDC dc = mask->dc();
    const TRect all{0, 0, width, height};
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    fillRings(dc, a, polys);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void fillBitmap(TBitmap* bm, int colour) {
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(colour));
    const TRect all{0, 0, bm->Width(), bm->Height()};
    FillRect(bm->dc(), &all, b);
    DeleteObject(b);
}

void processMessages() {
    if (Application) Application->ProcessMessages();
}

} // namespace

Tblend::Tblend() {
    trans = std::make_unique<Ttrans>();
    tiny = std::make_unique<TBitmap>();
    tiny->setPixelFormat(pf24bit);
    tiny->SetSize(200, 200);
    temp = std::make_unique<TBitmap>();
    temp->setPixelFormat(pf24bit);
    tempmask = std::make_unique<TBitmap>();
    tempmask->setPixelFormat(pf1bit);
    // Grey pictures are 24-bit here with every pixel grey, in place of an 8-bit grey palette.
    tempGray = std::make_unique<TBitmap>();
    tempGray->setPixelFormat(pf24bit);
    maxsize = 25000000;
}

Tblend::~Tblend() = default;

int Tblend::stripWidth(int height) const {
    if (height <= 0) return 0;
    return static_cast<int>(std::max<uint32_t>(maxsize / static_cast<uint32_t>(height), 1));
}

void Tblend::grow(TBitmap* bm, int width, int height) const {
    if (bm->Width() < width || bm->Height() < height)
        bm->SetSize(std::max(bm->Width(), width), std::max(bm->Height(), height));
}

HBITMAP Tblend::maskHandleOf(TBitmap* mask) {
    if (!mask) return nullptr;
    if (mask->Monochrome()) return mask->Handle();
    // The transparency mask of a colour picture: bit 1 where it shows its transparent colour.
    if (!derivedMask) derivedMask = std::make_unique<TBitmap>();
    derivedMask->setPixelFormat(pf1bit);
    derivedMask->SetSize(mask->Width(), mask->Height());
    softColourToMono(derivedMask->dc(), 0, 0, mask->Width(), mask->Height(), mask->dc(), 0, 0,
                     static_cast<COLORREF>(mask->transparentKey()));
    return derivedMask->Handle();
}

// ---- core blends ----

int Tblend::AlphaBlend(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                       int swidth, int sheight, BLENDFUNCTION blend) {
    // The layer carries the blend itself, so it is always bound.
    h = 1;
    const int s = stripWidth(theight);
    if (s == 0) return 0;
    int result = 1;
    try {
        const double ratio = twidth > 0 ? static_cast<double>(swidth) / twidth : 0;
        for (int64_t o = 0; o < twidth; o += s) {
            const int strip = static_cast<int>(std::min<int64_t>(s, twidth - o));
            const int t = static_cast<int>(std::trunc(o * ratio));
            const int sw = static_cast<int>(std::trunc((o + strip) * ratio)) - t;
            result = ::AlphaBlend(tdc, tLeft + static_cast<int>(o), tTop, strip, theight, sdc, sleft + t, sTop, sw,
                                  sheight, blend)
                         ? 1
                         : 0;
            if (!result) break;
        }
    } catch (...) {
        result = 0;
    }
    return result;
}

bool Tblend::PercentBlend(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                          int swidth, int sheight, double percent) {
    if (!std::isfinite(percent)) percent = 0;
    percent = std::min(percent, 100.0);
    BLENDFUNCTION bf;
    bf.BlendOp = AC_SRC_OVER;
    bf.BlendFlags = 0;
    // Rounded half to even: 30 % is 76.5 and gives 76.
    bf.SourceConstantAlpha = static_cast<uint8_t>(std::nearbyint(std::min(std::fabs(percent), 100.0) * 255 / 100));
    bf.AlphaFormat = 0;
    return AlphaBlend(tdc, tLeft, tTop, twidth, theight, sdc, sleft, sTop, swidth, sheight, bf) != 0;
}

bool Tblend::Blend32(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                     int swidth, int sheight) {
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = 255;
    bf.AlphaFormat = AC_SRC_ALPHA;
    return AlphaBlend(tdc, tLeft, tTop, twidth, theight, sdc, sleft, sTop, swidth, sheight, bf) != 0;
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), 0, 0, width, height, source->Handle(), 0, 0, width, height, percent);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), box.Left, box.Top, box.Width(), box.Height(), source->Handle(), box.Left,
                        box.Top, box.Width(), box.Height(), percent);
}

bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), x, y, source->Width(), source->Height(), source->dc(), 0, 0,
                        source->Width(), source->Height(), percent);
}

bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, int width, int height, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), x, y, width, height, source->dc(), 0, 0, width, height, percent);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent, TBitmap* mask) {
    return PercentBlend(target, source, TRect{0, 0, width, height}, percent, 0, 0, mask, false, false);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent, TBitmap* mask,
                          bool invertMask) {
    return PercentBlend(target, source, TRect{0, 0, width, height}, percent, 0, 0, mask, invertMask, false);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, TBitmap* mask,
                          bool invertMask) {
    return PercentBlend(target, source, box, percent, box.Left, box.Top, mask, invertMask, false);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, TBitmap* mask,
                          bool invertMask, bool grayscale) {
    return PercentBlend(target, source, box, percent, box.Left, box.Top, mask, invertMask, grayscale);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, int maskOffsetX,
                          int maskOffsetY, TBitmap* mask, bool invertMask, bool grayscale) {
    if (!target || !source) return false;
    const int w = box.Width(), hgt = box.Height();
    if (w <= 0 || hgt <= 0) return false;
    const HDC tdc = target->Handle(), sdc = source->Handle();
    if (!mask) {
        if (!grayscale) return PercentBlend(tdc, box.Left, box.Top, w, hgt, sdc, box.Left, box.Top, w, hgt, percent);
        grow(tempGray.get(), w, hgt);
        ::BitBlt(tempGray->dc(), 0, 0, w, hgt, sdc, box.Left, box.Top, SRCCOPY);
        softGrey(tempGray->dc(), 0, 0, w, hgt);
        return PercentBlend(tdc, box.Left, box.Top, w, hgt, tempGray->dc(), 0, 0, w, hgt, percent);
    }
    const int mx = maskOffsetX, my = maskOffsetY;
    grow(temp.get(), w, hgt);
    const HDC t = temp->dc();
    bool result = true;
    if (percent < 100) {
        ::BitBlt(t, 0, 0, w, hgt, tdc, box.Left, box.Top, SRCCOPY);
        result = PercentBlend(t, 0, 0, w, hgt, sdc, mx, my, w, hgt, percent);
    } else {
        ::BitBlt(t, 0, 0, w, hgt, sdc, mx, my, SRCCOPY);
    }
    if (grayscale) softGrey(t, 0, 0, w, hgt);
    const HDC mdc = mask->dc();
    constexpr uint32_t notMaskAnd = 0x00220326; // destination AND NOT source
    if (invertMask) {
        softBitBlt(tdc, box.Left, box.Top, w, hgt, mdc, mx, my, SRCAND);
        softBitBlt(t, 0, 0, w, hgt, mdc, mx, my, notMaskAnd);
    } else {
        softBitBlt(t, 0, 0, w, hgt, mdc, mx, my, SRCAND);
        softBitBlt(tdc, box.Left, box.Top, w, hgt, mdc, mx, my, notMaskAnd);
    }
    softBitBlt(tdc, box.Left, box.Top, w, hgt, t, 0, 0, SRCPAINT);
    return result;
}

bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, double percent, TBitmap* mask,
                          bool invertMask) {
    if (!source) return false;
    return PercentBlend(target, source, x, y, source->Width(), source->Height(), percent, mask, invertMask);
}

// The bitmap and its mask are read from their origins, like the blends of a bitmap without a mask.
bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, int width, int height, double percent,
                          TBitmap* mask, bool invertMask) {
    if (!source) return false;
    if (!mask) return PercentBlend(target, source, x, y, width, height, percent);
    return PercentBlend(target, source->Canvas(), TRect{x, y, x + width, y + height}, percent, 0, 0, mask, invertMask,
                        false);
}

bool Tblend::PercentBlend(TCanvas* target, int width, int height, int percent, const TNotifyEvent& onDraw) {
    if (!target || width <= 0 || height <= 0) return false;
    temp->SetSize(width, height);
    ::BitBlt(temp->dc(), 0, 0, width, height, target->Handle(), 0, 0, SRCCOPY);
    processMessages();
    if (onDraw) onDraw(temp->Canvas());
    const bool result = PercentBlend(target->Handle(), 0, 0, width, height, temp->dc(), 0, 0, width, height, percent);
    processMessages();
    return result;
}

// ---- tints ----

void Tblend::Tint(TCanvas* canvas, TRect box, int colour, int percent) {
    if (!canvas) return;
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    const int w = box.Width(), hgt = box.Height();
    if (w < 1 || hgt < 1) return;
    const HDC dc = canvas->Handle();
    if (colour < 0) {
        // Grey and lighter, through the work bitmap so that any context can be tinted.
        grow(temp.get(), w, hgt);
        ::BitBlt(temp->dc(), 0, 0, w, hgt, dc, box.Left, box.Top, SRCCOPY);
        for (int y = 0; y < hgt; ++y) {
            auto* row = static_cast<uint8_t*>(temp->ScanLine(y));
            for (int x = 0; x < w; ++x) {
                uint8_t* p = row + 3 * x;
                int g = (p[0] + p[1] + p[2]) / 3;
                if (g < 255) g = static_cast<int>(std::nearbyint(g + (255 - g) * percent / 100.0));
                p[0] = p[1] = p[2] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            }
        }
        ::BitBlt(dc, box.Left, box.Top, w, hgt, temp->dc(), 0, 0, SRCCOPY);
        return;
    }
    if (customBM) {
        PercentBlend(dc, box.Left, box.Top, w, hgt, customBM->dc(), 0, 0, w, hgt, percent);
        return;
    }
    fillBitmap(tiny.get(), colour);
    PercentBlend(dc, box.Left, box.Top, w, hgt, tiny->dc(), 0, 0, 200, 200, percent);
}

void Tblend::Tint(TCanvas* canvas, const TRect& box, int colour, int percent, TBitmap* mask, bool invertmask) {
    Tint(canvas, box, colour, percent, mask, invertmask, nullptr);
}

void Tblend::Tint(TCanvas* canvas, const TRect& box, int colour, int percent, TBitmap* mask, bool invertmask,
                  const TRect* maskBox) {
    if (!mask) {
        Tint(canvas, box, colour, percent);
        return;
    }
    if (!canvas) return;
    const int w = box.Width(), hgt = box.Height();
    if (w < 1 || hgt < 1) return;
    const int mx = maskBox ? maskBox->Left : box.Left, my = maskBox ? maskBox->Top : box.Top;
    grow(temp.get(), w, hgt);
    if (percent == 100) {
        fillBitmap(temp.get(), colour);
    } else {
        ::BitBlt(temp->dc(), 0, 0, w, hgt, canvas->Handle(), box.Left, box.Top, SRCCOPY);
        Tint(temp->Canvas(), TRect{0, 0, w, hgt}, colour, percent);
    }
    MaskBlt(canvas, box.Left, box.Top, w, hgt, temp->Canvas(), 0, 0, mask, mx, my,
            invertmask ? 0xAACC0020u : 0xCCAA0029u);
}

void Tblend::Tint(TCanvas* canvas, int width, int height, int colour, int percent, TBitmap* mask) {
    Tint(canvas, width, height, colour, percent, mask, false);
}

void Tblend::Tint(TCanvas* canvas, int width, int height, int colour, int percent, TBitmap* mask, bool invertmask) {
    if (!canvas || width < 1 || height < 1) return;
    grow(temp.get(), width, height);
    if (percent == 100) {
        fillBitmap(temp.get(), colour);
    } else {
        ::BitBlt(temp->dc(), 0, 0, width, height, canvas->Handle(), 0, 0, SRCCOPY);
        Tint(temp->Canvas(), TRect{0, 0, width, height}, colour, std::min(percent, 100));
    }
    softMaskBlt(canvas->Handle(), 0, 0, width, height, temp->dc(), 0, 0, maskHandleOf(mask), 0, 0,
                invertmask ? 0xCCAA0029u : 0xAACC0020u, static_cast<COLORREF>(canvas->Brush.Color));
}

void Tblend::Tint(TCanvas* canvas, const TRect& box, const Tpoints& a, const TiList& polys, int colour, int percent) {
    Tint(canvas, box, a, polys, colour, colour, 0, false, percent);
}

void Tblend::Tint(TCanvas* canvas, const TRect& box, const Tpoints& a, const TiList& polys, int colour,
                  int edgecolour, int edgewidth, bool graded, int percent) {
    if (!canvas || a.size() < 4 || polys.empty() || !ringsFit(a, polys)) return;
    try {
        const TRect bb = intersected(boundsOf(a, ringSum(polys)), box);
        if (bb.Width() < 1 || bb.Height() < 1 || box.Right < 1 || box.Bottom < 1) return;
        ringMask(tempmask.get(), box.Right, box.Bottom, a, polys);
        const int half = edgewidth / 2;
        if (colour == edgecolour || half < 1) {
            Tint(canvas, bb, colour, percent, tempmask.get(), false, nullptr);
            return;
        }
        if (!polybm) {
            polybm = std::make_unique<TBitmap>();
            polybm->setPixelFormat(pf24bit);
        }
        polybm->SetSize(bb.Width(), bb.Height());
        fillBitmap(polybm.get(), colour);
        TCanvas* pc = polybm->Canvas();
        trans->move(pc, -bb.Left, -bb.Top, 0, 1);
        const HDC pdc = pc->Handle();
        if (graded) {
            for (int p = half; p >= 1; --p)
                strokeRings(pdc, a, polys, 2 * p, os ? os->FadeColour(edgecolour, colour, (p - 1) * 100.0 / half) : edgecolour);
        } else {
            strokeRings(pdc, a, polys, 2 * half, edgecolour);
        }
        trans->clear();
        customBM = polybm.get();
        // 101 keeps the picture from being replaced by a flat fill; the blend brings it back to 100.
        Tint(canvas, bb, colour, percent == 100 ? 101 : percent, tempmask.get(), false, nullptr);
        customBM = nullptr;
    } catch (...) {
        customBM = nullptr;
    }
}

// ---- pictures and masks ----

void Tblend::MonoAsColour(TCanvas* canvas, const TRect& box, int colour, TBitmap* mono) {
    if (!canvas || !mono) return;
    canvas->Brush.Color = colour;
    softMaskBlt(canvas->Handle(), box.Left, box.Top, box.Width(), box.Height(), nullptr, 0, 0, maskHandleOf(mono),
                box.Left, box.Top, 0xF0AA0029u, static_cast<COLORREF>(colour));
}

void Tblend::Texture(TBitmap* target24, TBitmap* graybm, int colour, int opacity, int x, int y, int width,
                     int height) {
    if (!target24 || !graybm || target24->Empty() || graybm->Empty()) return;
    const int gstep = graybm->PixelFormat() == pf32bit ? 4 : graybm->Monochrome() ? 0 : 3;
    const int tstep = target24->PixelFormat() == pf32bit ? 4 : 3;
    if (gstep == 0 || target24->Monochrome()) return;
    const double cc[3] = {static_cast<double>((colour >> 16) & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
                          static_cast<double>(colour & 0xFF)};
    for (int r = 0; r < height; ++r) {
        // The texture is cut to the target as well as to the grey picture.
        if (r >= graybm->Height() || y + r < 0 || y + r >= target24->Height()) continue;
        const auto* g = static_cast<const uint8_t*>(graybm->ScanLine(r));
        auto* t = static_cast<uint8_t*>(target24->ScanLine(y + r));
        for (int c = 0; c < width; ++c) {
            if (c >= graybm->Width() || x + c < 0 || x + c >= target24->Width()) continue;
            const int gv = g[c * gstep];
            if (gv == 0) continue;
            uint8_t* p = t + static_cast<size_t>(x + c) * tstep;
            for (int k = 0; k < 3; ++k) {
                const double v = (cc[k] - p[k]) * gv / 256 * opacity / 100 + p[k];
                p[k] = static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
}

void Tblend::Texture(TCanvas* target, TBitmap* graybm, int colour, int opacity, int x, int y, int width,
                     int height) {
    if (!target || width < 1 || height < 1) return;
    grow(temp.get(), width, height);
    ::BitBlt(temp->dc(), 0, 0, width, height, target->Handle(), x, y, SRCCOPY);
    Texture(temp.get(), graybm, colour, opacity, 0, 0, width, height);
    ::BitBlt(target->Handle(), x, y, width, height, temp->dc(), 0, 0, SRCCOPY);
}

bool Tblend::MaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, TBitmap* mask) {
    if (!canvas || !bm || !mask) return false;
    try {
        const int w = box.Width(), hgt = box.Height();
        if (os && os->fwinID > 99)
            return MaskBlt(canvas, box.Left, box.Top, w, hgt, bm->Canvas(), 0, 0, mask, 0, 0, 0xCCAA0029u);
        grow(temp.get(), w, hgt);
        const HDC t = temp->dc(), dc = canvas->Handle();
        softBitBlt(t, 0, 0, w, hgt, mask->dc(), 0, 0, SRCCOPY);
        softBitBlt(t, 0, 0, w, hgt, bm->dc(), 0, 0, SRCERASE);
        softBitBlt(dc, box.Left, box.Top, w, hgt, mask->dc(), 0, 0, SRCAND);
        softBitBlt(dc, box.Left, box.Top, w, hgt, t, 0, 0, SRCINVERT);
        return true;
    } catch (...) {
        return false;
    }
}

bool Tblend::ColourMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, int colour) {
    if (!bm) return false;
    ColourToMono(bm, tempmask.get(), colour);
    return MaskDraw(canvas, box, bm, tempmask.get());
}

bool Tblend::WhiteMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm) {
    return ColourMaskDraw(canvas, box, bm, 0xFFFFFF);
}

bool Tblend::WhiteMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, bool asMerge) {
    if (!canvas || !bm) return false;
    ColourToMono(bm, tempmask.get(), 0xFFFFFF);
    return MaskBlt(canvas, box.Left, box.Top, box.Width(), box.Height(), bm->Canvas(), 0, 0, tempmask.get(), 0, 0,
                   asMerge ? 0xC0AA0029u : 0xCCAA0029u);
}

void Tblend::FeatherEdge(TCanvas* canvas, int width, int height, const Tpoints& a, const TiList& polys, int colour,
                         int bandwidth, int percent, int steps) {
    if (!canvas || width < 1 || height < 1 || a.empty() || !ringsFit(a, polys)) return;
    const TiList rings = polys.empty() ? TiList{static_cast<int>(a.size())} : polys;
    if (steps == 0) steps = 1;
    temp->SetSize(width, height);
    const HDC t = temp->dc(), dc = canvas->Handle();
    ::BitBlt(t, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ringMask(tempmask.get(), width, height, a, rings);
    if (steps == 1) {
        strokeRings(t, a, rings, 2 * bandwidth, colour);
        PercentBlend(t, 0, 0, width, height, dc, 0, 0, width, height, 100 - percent);
    } else {
        for (int k = 0; k < steps; ++k) {
            strokeRings(t, a, rings, static_cast<int>(std::nearbyint((steps - k) * bandwidth * 2.0 / steps)), colour);
            PercentBlend(t, 0, 0, width, height, dc, 0, 0, width, height,
                         std::nearbyint((k + 1) * (100.0 - percent) / steps));
        }
    }
    MaskBlt(canvas, 0, 0, width, height, temp->Canvas(), 0, 0, tempmask.get(), 0, 0, 0xCCAA0029u);
}

void Tblend::MaskPolygon(TCanvas* canvas, int width, int height, const Tpoints& a, const TiList& polys, int percent,
                         const TNotifyEvent& onWantDraw) {
    if (!canvas || width < 1 || height < 1 || a.empty() || !ringsFit(a, polys)) return;
    temp->SetSize(width, height);
    const HDC dc = canvas->Handle();
    ::BitBlt(temp->dc(), 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ringMask(tempmask.get(), width, height, a, polys);
    if (onWantDraw) onWantDraw(temp->Canvas());
    PercentBlend(temp->dc(), 0, 0, width, height, dc, 0, 0, width, height, 100 - percent);
    MaskBlt(canvas, 0, 0, width, height, temp->Canvas(), 0, 0, tempmask.get(), 0, 0, 0xCCAA0029u);
}

void Tblend::ColourToMono(TBitmap* colourBm, TBitmap* monoBm, int colour) {
    if (!colourBm || !monoBm) return;
    monoBm->setPixelFormat(pf1bit);
    monoBm->SetSize(colourBm->Width(), colourBm->Height());
    softColourToMono(monoBm->dc(), 0, 0, colourBm->Width(), colourBm->Height(), colourBm->dc(), 0, 0,
                     static_cast<COLORREF>(colour));
}

HRGN Tblend::MaskToRgn(TBitmap* mono, bool overlapping) {
    if (!mono || !mono->Monochrome() || mono->Empty()) return nullptr;
    HRGN result = nullptr;
    const int w = mono->Width();
    for (int y = 0; y < mono->Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(mono->ScanLine(y));
        auto white = [&](int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; };
        int x = 0;
        while (x < w) {
            if (!white(x)) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && white(x)) ++x;
            HRGN r = overlapping ? CreateRectRgn(x0, y, x + 1, y + 2) : CreateRectRgn(x0, y, x, y + 1);
            if (!result) {
                result = r;
            } else {
                CombineRgn(result, result, r, RGN_OR);
                DeleteObject(r);
            }
        }
    }
    return result;
}

std::vector<RGBQUAD> Tblend::graypalette() const {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        p[i] = RGBQUAD{v, v, v, 0};
    }
    return p;
}

std::vector<RGBQUAD> Tblend::tintPalette(int BlackRed, int BlackGreen, int BlackBlue) const {
    std::vector<RGBQUAD> p(256);
    auto ch = [](int i, int black) {
        return static_cast<uint8_t>(std::clamp(std::nearbyint(i / 255.0 * (255 - black) + black), 0.0, 255.0));
    };
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{ch(i, BlackBlue), ch(i, BlackGreen), ch(i, BlackRed), 0};
    return p;
}

// ---- blit wrappers ----

bool Tblend::BitBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sourcex,
                    int sourcey, uint32_t copymode) {
    if (!target || !source) return false;
    const HDC tdc = target->Handle(), sdc = source->Handle();
    SetStretchBltMode(tdc, HALFTONE);
    const int s = stripWidth(height);
    if (s == 0) return false;
    bool result = true;
    for (int64_t o = 0; o < width && result; o += s) {
        const int strip = static_cast<int>(std::min<int64_t>(s, width - o));
        result = ::BitBlt(tdc, left + static_cast<int>(o), top, strip, height, sdc, sourcex + static_cast<int>(o),
                          sourcey, copymode);
    }
    return result;
}

bool Tblend::StretchBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sleft,
                        int stop, int swidth, int sheight, uint32_t copymode, int stretchMode) {
    if (!target || !source) return false;
    const HDC tdc = target->Handle(), sdc = source->Handle();
    SetStretchBltMode(tdc, stretchMode);
    const int s = stripWidth(height);
    if (s == 0) return false;
    const double ratio = width > 0 ? static_cast<double>(swidth) / width : 0;
    bool result = true;
    for (int64_t o = 0; o < width && result; o += s) {
        const int strip = static_cast<int>(std::min<int64_t>(s, width - o));
        const int t = static_cast<int>(std::trunc(o * ratio));
        const int sw = static_cast<int>(std::trunc((o + strip) * ratio)) - t;
        result = ::StretchBlt(tdc, left + static_cast<int>(o), top, strip, height, sdc, sleft + t, stop, sw, sheight,
                              copymode);
    }
    return result;
}

bool Tblend::StretchBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sleft,
                        int stop, int swidth, int sheight, uint32_t copymode) {
    return StretchBlt(target, left, top, width, height, source, sleft, stop, swidth, sheight, copymode,
                      width < swidth ? HALFTONE : COLORONCOLOR);
}

void Tblend::CopyRect(TCanvas* target, TCanvas* source, const TRect& targetBox, int sourcex, int sourcey) {
    BitBlt(target, targetBox.Left, targetBox.Top, targetBox.Width(), targetBox.Height(), source, sourcex, sourcey,
           SRCCOPY);
}

bool Tblend::MaskBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sourcex,
                     int sourcey, TBitmap* MonoMask, int maskx, int masky, uint32_t copymode) {
    if (!target) return false;
    const HDC tdc = target->Handle(), sdc = source ? source->Handle() : nullptr;
    const HBITMAP mask = maskHandleOf(MonoMask);
    const COLORREF brush = static_cast<COLORREF>(target->Brush.Color);
    const int s = stripWidth(height);
    if (s == 0) return false;
    bool result = true;
    for (int64_t o = 0; o < width && result; o += s) {
        const int strip = static_cast<int>(std::min<int64_t>(s, width - o));
        const int off = static_cast<int>(o);
        result = softMaskBlt(tdc, left + off, top, strip, height, sdc, sourcex + off, sourcey, mask, maskx + off,
                             masky, copymode, brush);
    }
    return result;
}

bool Tblend::PlgBlt(TCanvas* target, const Tpoints& targetPg, TCanvas* source, int sleft, int stop, int swidth,
                    int sheight, HBITMAP MonoMask, int maskx, int masky) {
    if (!target || !source || targetPg.size() < 3) return false;
    return softPlgBlt(target->Handle(), targetPg.data(), source->Handle(), sleft, stop, swidth, sheight, MonoMask,
                      maskx, masky);
}

// ==== end of blending, tints and masks ====

// ---- Tos: canvas drawing helpers ----

namespace {

// Fits W x H into a box of w x h, centred: the fitted size and the margin on each side.
bool fitIntoBox(int W, int H, int w, int h, int& fw, int& fh, int& mx, int& my) {
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return false;
    if (int64_t{w} * H >= int64_t{W} * h) {
        fh = h;
        fw = static_cast<int>(std::nearbyint(static_cast<double>(W) * h / H));
        mx = (w - fw) / 2;
        my = 0;
    } else {
        fw = w;
        fh = static_cast<int>(std::nearbyint(static_cast<double>(H) * w / W));
        mx = 0;
        my = (h - fh) / 2;
    }
    return true;
}

// The two margins beside or above and below a fitted picture, in the canvas's brush.
void fillMargins(TCanvas* canvas, const TRect& box, int mx, int my) {
    if (mx > 0) {
        canvas->FillRect(TRect{box.Left, box.Top, box.Left + mx, box.Bottom});
        canvas->FillRect(TRect{box.Right - mx, box.Top, box.Right, box.Bottom});
    } else if (my > 0) {
        canvas->FillRect(TRect{box.Left, box.Top, box.Right, box.Top + my});
        canvas->FillRect(TRect{box.Left, box.Bottom - my, box.Right, box.Bottom});
    }
}

} // namespace

void Tos::tick(TCanvas* canvas, int x, int y) {
    if (!canvas) return;
    for (int dy : {0, -1, 1})
        canvas->Polyline({TPoint{x, y + gp(7) + dy}, TPoint{x + gp(2), y + gp(9) + dy}, TPoint{x + gp(7), y + gp(1) + dy}});
}

TRect Tos::tick(TCanvas* canvas, const TRect& box) {
    if (!canvas) return box;
    canvas->Pen.Color = canvas->Font.Color;
    const int a = gp(4);
    canvas->Pen.Width = 2;
    const int cx = box.Right - (box.Bottom - box.Top) / 2, cy = (box.Top + box.Bottom) / 2, c = (2 * a) / 3;
    canvas->Polyline({TPoint{cx - a, cy}, TPoint{cx - a + c, cy + a}, TPoint{cx + a, cy - a}});
    canvas->Pen.Width = 1;
    return TRect{cx - c, cy - a - 2, cx + a + 2, cy + a + 2};
}

TRect Tos::drawCloseCross(TCanvas* canvas, const TRect& box, int semiwidth) {
    const int a = gp(semiwidth);
    const int cx = box.Right - (box.Bottom - box.Top) / 2, cy = (box.Top + box.Bottom) / 2;
    if (canvas) {
        canvas->Pen.Color = canvas->Font.Color;
        canvas->Pen.Width = 2;
        canvas->MoveTo(cx - a, cy - a);
        canvas->LineTo(cx + a, cy + a);
        canvas->MoveTo(cx - a, cy + a);
        canvas->LineTo(cx + a, cy - a);
        canvas->Pen.Width = 1;
    }
    return TRect{cx - a - 2, cy - a - 2, cx + a + 2, cy + a + 2};
}

TRect Tos::drawCloseCross(TCanvas* canvas, const TRect& box) {
    return drawCloseCross(canvas, box, 4);
}

TRect Tos::drawRightArrow(TCanvas* canvas, const TRect& box, bool open) {
    TRect result = box;
    result.Left = box.Right - gp(16);
    if (!canvas || !fontman) return result;
    const std::string oldName = canvas->Font.Name;
    canvas->Font.Name = "Arial";
    canvas->Font.setSize(fontsize(7.0));
    const uint32_t oldAlign = fontman->align(canvas, 6);
    fontman->VCentredText(canvas, box.Right - gp(8), (box.Top + box.Bottom) / 2, open ? "\xE2\x97\x84" : "\xE2\x96\xBA");
    fontman->align(canvas, static_cast<int>(oldAlign));
    canvas->Font.Name = oldName;
    return result;
}

void Tos::anchor(TCanvas* canvas, int x, int y) {
    if (!canvas) return;
    canvas->MoveTo(x, y - 8);
    canvas->LineTo(x, y + 10);
    canvas->Polyline({TPoint{x - 7, y + 5}, TPoint{x - 5, y + 7}, TPoint{x, y + 8}, TPoint{x + 5, y + 7},
                      TPoint{x + 8, y + 5}});
    canvas->MoveTo(x - 6, y - 4);
    canvas->LineTo(x + 6, y - 4);
    canvas->MoveTo(x - 1, y - 8);
    canvas->LineTo(x + 2, y - 8);
}

void Tos::NullFill(TCanvas* canvas, const TRect& box, int colour, int backColour) {
    if (!canvas) return;
    canvas->Brush.Color = colour;
    canvas->Brush.Style = bsCross;
    const HDC dc = canvas->RequiredState();
    const COLORREF oldBk = SetBkColor(dc, static_cast<COLORREF>(backColour));
    const int oldMode = SetBkMode(dc, OPAQUE);
    canvas->FillRect(box);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBk);
    canvas->Brush.Style = bsSolid;
}

void Tos::NullFill(TCanvas* canvas, const TRect& box) {
    NullFill(canvas, box, 0xFFF0E1, 0xFFFAF0);
}

void Tos::PaleFill(TCanvas* canvas, const TRect& box) {
    NullFill(canvas, box, 0xF5F5F5, 0xFFFFFF);
}

void Tos::drawHatch(TCanvas* canvas, const TRect& box, int hatch, int gap) {
    if (!canvas || gap <= 0 || hatch < 2 || hatch > 7) return;
    const int step = hatch <= 4 ? static_cast<int>(std::nearbyint(std::sqrt(2.0) * gap)) : gap;
    if (step <= 0) return;
    const int h = box.Bottom - box.Top;
    auto quot = [](int64_t a, int64_t b) { return a / b; }; // truncates toward zero, as div does
    if (hatch <= 4) {
        for (int64_t x = step * (quot(int64_t{box.Left} - h, step) + 1); x < box.Right; x += step) {
            const int xi = static_cast<int>(x);
            if (hatch != 3) {
                canvas->MoveTo(xi, box.Top);
                canvas->LineTo(xi + h, box.Bottom);
            }
            if (hatch != 2) {
                canvas->MoveTo(xi, box.Bottom);
                canvas->LineTo(xi + h, box.Top);
            }
        }
        return;
    }
    if (hatch == 5 || hatch == 7)
        for (int64_t x = step * (quot(box.Left, step) + 1); x < box.Right; x += step) {
            canvas->MoveTo(static_cast<int>(x), box.Top);
            canvas->LineTo(static_cast<int>(x), box.Bottom);
        }
    if (hatch == 6 || hatch == 7)
        for (int64_t y = step * (quot(box.Top, step) + 1); y < box.Bottom; y += step) {
            canvas->MoveTo(box.Left, static_cast<int>(y));
            canvas->LineTo(box.Right, static_cast<int>(y));
        }
}

void Tos::drawPage(TCanvas* canvas, const TRect& viewbox, const TRect& page) {
    if (!canvas) return;
    const int base = 0x786450;
    NullFill(canvas, viewbox, FadeColour(base, 0xFFFFFF, 75), FadeColour(base, 0xFFFFFF, 80));
    TRect r{page.Left + 16, page.Top + 16, page.Right + 16, page.Bottom + 16};
    for (int i = 0; i <= 7; ++i) {
        NullFill(canvas, r, FadeColour(base, 0xFFFFFF, 70 - 2 * i), FadeColour(base, 0xFFFFFF, 76 - 2 * i));
        r.Right -= 2;
        r.Bottom -= 2;
    }
    canvas->Brush.Color = clWhite;
    canvas->FillRect(page);
}

int Tos::DrawMiniScaleBar(TCanvas* canvas, int x, int y, int maxwidth, double scale, bool isLL) {
    if (!canvas || !(scale > 0) || !std::isfinite(scale) || maxwidth <= 0 || !units) return 0;
    const double p = fppmm > 0 ? fppmm : ScreenPixelsPerInch / 25.4;
    int subdivs = 0;
    const double step = units->appropriateGrid(scale, maxwidth / p, subdivs);
    if (!(step > 0)) return 0;
    const double len0 = std::nearbyint(step / (scale / (p * 1000)));
    if (!(std::fabs(len0) < 1073741823.0)) return 0;
    const int len = static_cast<int>(len0);
    canvas->Pen.Width = 1;
    canvas->Polyline({TPoint{x, y - 7}, TPoint{x, y}, TPoint{x + len, y}, TPoint{x + len, y - 7}});
    for (int i = 1; i < subdivs; ++i) {
        const int px = static_cast<int>(std::nearbyint(static_cast<double>(len) / subdivs * i + x));
        canvas->MoveTo(px, y);
        canvas->LineTo(px, subdivs == 10 && i == 5 ? y - 6 : y - 4);
    }
    canvas->Font.Name = ffontname.empty() ? canvas->Font.Name : ffontname;
    canvas->Font.setSize(fontsize(8.0));
    canvas->Font.Style = 0;
    canvas->Font.Color = canvas->Pen.Color;
    if (fontman) fontman->align(canvas, 6);
    std::string label;
    if (isLL)
        label = DoubleToString(step, step < 0.01 ? 6 : 3) + "\xC2\xB0";
    else if (step < 2000)
        label = DoubleToString(step, 2) + "m";
    else
        label = DoubleToString(step / 1000, 2) + "km";
    if (fontman) {
        fontman->BaseTextOut(canvas, x, y - 9, "0");
        fontman->BaseTextOut(canvas, x + len, y - 9, label);
    }
    return len;
}

int Tos::DrawMiniScaleBar(TCanvas* canvas, int x, int y, int maxwidth, double scale) {
    return DrawMiniScaleBar(canvas, x, y, maxwidth, scale, false);
}

int Tos::TextWidthBracket(TCanvas* canvas, const std::string& value, const std::string& bracketvalue) {
    if (!canvas) return 0;
    int w = canvas->TextWidth(value);
    if (!bracketvalue.empty()) w += canvas->TextWidth("  [" + bracketvalue + "]");
    return w;
}

void Tos::TextOutBracket(TCanvas* canvas, int x, int y, const std::string& value, const std::string& bracketvalue) {
    if (!canvas) return;
    if (bracketvalue.empty()) {
        canvas->TextOut(x, y, value);
        return;
    }
    const HDC dc = canvas->RequiredState();
    const uint32_t old = SetTextAlign(dc, TA_LEFT | TA_TOP);
    const int w1 = canvas->TextWidth(value + "  [");
    const int w2 = w1 + canvas->TextWidth(bracketvalue);
    if ((old & TA_CENTER) == TA_CENTER)
        x -= static_cast<int>(std::nearbyint((w2 + canvas->TextWidth("]")) / 2.0));
    canvas->TextOut(x, y, value + "  [");
    const TColor colour = canvas->Font.Color;
    canvas->Font.Color = 0xFF0000;
    canvas->TextOut(x + w1, y, bracketvalue);
    canvas->Font.Color = colour;
    canvas->TextOut(x + w2, y, "]");
    SetTextAlign(canvas->Handle(), old);
}

void Tos::setTextHeight(TCanvas* canvas, int h) {
    if (!canvas) return;
    const std::string& n = canvas->Font.Name;
    double f = 1.0;
    if (n == "Webdings" || n == "Wingdings" || n == "Webdings Regular" || n == "Wingdings Regular")
        f = 1.06;
    else if (n == "Times New Roman")
        f = 1.18;
    else if (n == "Arial")
        f = 1.1;
    const int oldHeight = canvas->Font.Height();
    canvas->Font.setHeight(-1000);
    TEXTMETRIC tm;
    GetTextMetrics(canvas->RequiredState(), &tm);
    const int capital = tm.tmAscent - tm.tmInternalLeading;
    // A font without capital height (ascent equal to its leading) cannot be sized this way.
    if (capital <= 0) {
        canvas->Font.setHeight(oldHeight);
        return;
    }
    canvas->Font.setHeight(-static_cast<int>(std::nearbyint(h * 1000.0 / capital * f)));
}

void Tos::textOut(TCanvas* canvas, int x, int y, const std::string& s) {
    if (canvas) TextOut(canvas->RequiredState(), x, y, s);
}

void Tos::textOutMultiline(TCanvas* canvas, int x, int y, const std::string& s) {
    if (!canvas) return;
    const int step = std::abs(canvas->Font.Height());
    std::string line;
    for (char c : s) {
        if (c == '\r' || c == '|') {
            textOut(canvas, x, y, line);
            y += step;
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) textOut(canvas, x, y, line);
}

void Tos::CharOut(TCanvas* canvas, const std::string& fontname, int x, int y, uint16_t code) {
    if (!canvas) return;
    const std::string old = canvas->Font.Name;
    canvas->Font.Name = fontname;
    const HDC dc = canvas->RequiredState();
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    std::string s;
    utf8Append(s, code);
    TextOut(dc, x, y, s);
    SetBkMode(dc, oldMode);
    canvas->Font.Name = old;
}

void Tos::CharOut(TCanvas* canvas, int x, int y, uint16_t code) {
    CharOut(canvas, "Arial", x, y, code);
}

void Tos::Ellipse(TCanvas* canvas, int x1, int y1, int x2, int y2) {
    if (!canvas) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const int pw = std::max(canvas->Pen.Width, 1), hw = pw / 2;
    const int64_t w = int64_t{x2} + pw - x1 + 1, h = int64_t{y2} + pw - y1 + 1;
    TRect clip;
    GetClipBox(canvas->Handle(), &clip);
    const bool inside = x1 - hw >= clip.Left && y1 - hw >= clip.Top && x2 + hw + 1 <= clip.Right &&
                        y2 + hw + 1 <= clip.Bottom;
    // The work bitmap is twice the ellipse's size: an ellipse reaching beyond the canvas, or one too
    // large for that, is drawn plainly.
    if (!inside || w * h > 4096 * 4096) {
        canvas->Ellipse(x1, y1, x2, y2);
        return;
    }
    if (!ebm) {
        ebm = std::make_unique<TBitmap>();
        ebm->setPixelFormat(pf24bit);
    }
    const int ew = static_cast<int>(w * 2), eh = static_cast<int>(h * 2);
    ebm->SetSize(ew, eh);
    const HDC e = ebm->dc(), dc = canvas->Handle();
    SetStretchBltMode(e, COLORONCOLOR);
    ::StretchBlt(e, 0, 0, ew, eh, dc, x1 - hw, y1 - hw, static_cast<int>(w), static_cast<int>(h), SRCCOPY);
    TCanvas* ec = ebm->Canvas();
    ec->Brush.Assign(canvas->Brush);
    ec->Pen.Assign(canvas->Pen);
    ec->Pen.Width = pw * 2;
    ec->Ellipse(pw, pw, ew - pw, eh - pw);
    SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, x1 - hw, y1 - hw, static_cast<int>(w), static_cast<int>(h), e, 0, 0, ew, eh, SRCCOPY);
}

namespace {
bool ringsUsable(const Tpoints& a, const TiList& polys) {
    int64_t sum = 0;
    for (int n : polys) {
        if (n < 0) return false;
        sum += n;
    }
    return sum <= static_cast<int64_t>(a.size()) && !a.empty();
}
} // namespace

void Tos::polyline(HDC dc, const Tpoints& a, const TiList& polys) {
    if (!ringsUsable(a, polys)) return;
    if (polys.size() > 1) {
        std::vector<uint32_t> counts(polys.begin(), polys.end());
        PolyPolyline(dc, a.data(), counts.data(), static_cast<int>(counts.size()));
    } else {
        Polyline(dc, a.data(), static_cast<int>(a.size()));
    }
}

void Tos::polygon(HDC dc, const Tpoints& a, const TiList& polys) {
    if (!ringsUsable(a, polys)) return;
    if (polys.size() > 1)
        PolyPolygon(dc, a.data(), polys.data(), static_cast<int>(polys.size()));
    else
        Polygon(dc, a.data(), static_cast<int>(a.size()));
}

void Tos::polyline(TCanvas* canvas, const Tpoints& a, const TiList& polys) {
    if (!canvas || !ringsUsable(a, polys)) return;
    if (polys.size() > 1)
        polyline(canvas->RequiredState(), a, polys);
    else
        canvas->Polyline(a);
}

void Tos::polygon(TCanvas* canvas, const Tpoints& a, const TiList& polys) {
    if (!canvas || !ringsUsable(a, polys)) return;
    if (polys.size() > 1)
        polygon(canvas->RequiredState(), a, polys);
    else
        canvas->Polygon(a);
}

void Tos::polygon(TCanvas* canvas, const Tpoints& a, const TiList& polys, int opacity) {
    if (!canvas) return;
    // Clipped to the canvas's own drawable area, which the target may be smaller or larger than the
    // screen.
    TRect clip;
    GetClipBox(canvas->Handle(), &clip);
    polygon(canvas, clip, a, polys, opacity);
}

void Tos::polygon(TCanvas* canvas, const TRect& cliprect, const Tpoints& a, const TiList& polys, int opacity) {
    if (!canvas || !ringsUsable(a, polys)) return;
    if (opacity > 99) {
        polygon(canvas, a, polys);
        return;
    }
    if (!blend) blend = std::make_unique<Tblend>();
    TRect bb{a[0].X, a[0].Y, a[0].X, a[0].Y};
    for (const TPoint& p : a) {
        bb.Left = std::min(bb.Left, p.X);
        bb.Top = std::min(bb.Top, p.Y);
        bb.Right = std::max(bb.Right, p.X);
        bb.Bottom = std::max(bb.Bottom, p.Y);
    }
    bb = TRect{std::max(bb.Left, cliprect.Left), std::max(bb.Top, cliprect.Top), std::min(bb.Right, cliprect.Right),
               std::min(bb.Bottom, cliprect.Bottom)};
    blend->Tint(canvas, bb, a, polys.empty() ? TiList{static_cast<int>(a.size())} : polys, canvas->Brush.Color,
                opacity);
    polyline(canvas, a, polys);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used, int bmwidth, int bmheight,
                      int stretchMode) {
    used = TRect{box.Left, box.Top, box.Left, box.Top};
    int fw, fh, mx, my;
    if (!canvas || !bm || !fitIntoBox(bmwidth, bmheight, box.Width(), box.Height(), fw, fh, mx, my)) return;
    fillMargins(canvas, box, mx, my);
    const HDC dc = canvas->RequiredState();
    SetStretchBltMode(dc, stretchMode);
    ::StretchBlt(dc, box.Left + mx, box.Top + my, fw, fh, bm->dc(), 0, 0, bmwidth, bmheight, SRCCOPY);
    used = TRect{box.Left + mx, box.Top + my, box.Left + mx + fw, box.Top + my + fh};
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used, int bmwidth, int bmheight) {
    BitmapToBox(canvas, bm, box, used, bmwidth, bmheight, HALFTONE);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used) {
    if (bm) BitmapToBox(canvas, bm, box, used, bm->Width(), bm->Height(), HALFTONE);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box) {
    TRect used;
    BitmapToBox(canvas, bm, box, used);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, int bmwidth, int bmheight) {
    TRect used;
    BitmapToBox(canvas, bm, box, used, bmwidth, bmheight, HALFTONE);
}

namespace {
// The fitted picture through an intermediate bitmap, drawn with the canvas's Draw; no margins.
void drawFitted(TCanvas* canvas, std::unique_ptr<TBitmap>& bbm, HDC src, int W, int H, const TRect& box,
                int transparentColour) {
    int fw, fh, mx, my;
    if (!canvas || !src || !fitIntoBox(W, H, box.Width(), box.Height(), fw, fh, mx, my)) return;
    if (!bbm) {
        bbm = std::make_unique<TBitmap>();
        bbm->setPixelFormat(pf24bit);
    }
    bbm->SetSize(fw, fh);
    SetStretchBltMode(bbm->dc(), HALFTONE);
    ::StretchBlt(bbm->dc(), 0, 0, fw, fh, src, 0, 0, W, H, SRCCOPY);
    bbm->Transparent = transparentColour >= 0;
    bbm->TransparentColor = transparentColour >= 0 ? transparentColour : clNone;
    canvas->Draw(box.Left + mx, box.Top + my, bbm.get());
    bbm->Transparent = false;
}
} // namespace

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, int transparentColour) {
    if (bm) drawFitted(canvas, bbm, bm->dc(), bm->Width(), bm->Height(), box, transparentColour);
}

void Tos::BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, bool transparent) {
    if (transparent)
        BitmapToBox(canvas, bm, box, -1);
    else
        BitmapToBox(canvas, bm, box);
}

void Tos::BitmapToBox(TCanvas* canvas, Tbm24* bm, const TRect& box) {
    if (bm && !bm->isEmpty()) drawFitted(canvas, bbm, bm->dc(), bm->width(), bm->height(), box, -1);
}

void Tos::GraphicToBox(TCanvas* canvas, TBitmap* g, const TRect& box) {
    int fw, fh, mx, my;
    if (!canvas || !g || !fitIntoBox(g->Width(), g->Height(), box.Width(), box.Height(), fw, fh, mx, my)) return;
    if (!stripBM) {
        stripBM = std::make_unique<TBitmap>();
        stripBM->setPixelFormat(pf24bit);
    }
    stripBM->SetSize(fw, fh);
    SetStretchBltMode(stripBM->dc(), HALFTONE);
    stripBM->Canvas()->StretchDraw(TRect{0, 0, fw, fh}, g);
    BitmapToBox(canvas, stripBM.get(), box);
}

void Tos::GraphicToBox(TCanvas* canvas, TBitmap* g, const TRect& box, int transparentColour) {
    if (!canvas || !g || g->Empty()) return;
    if (!stripBM) {
        stripBM = std::make_unique<TBitmap>();
        stripBM->setPixelFormat(pf24bit);
    }
    stripBM->SetSize(g->Width(), g->Height());
    stripBM->Canvas()->Brush.Color = transparentColour;
    stripBM->Canvas()->FillRect(TRect{0, 0, g->Width(), g->Height()});
    stripBM->Canvas()->Draw(0, 0, g);
    BitmapToBox(canvas, stripBM.get(), box, transparentColour);
}

TRect Tos::MetafileToBox(TCanvas* canvas, TMetafile* emf, const TRect& box, bool transparent) {
    int fw, fh, mx, my;
    if (!emf || !fitIntoBox(emf->MMWidth, emf->MMHeight, box.Width(), box.Height(), fw, fh, mx, my))
        return TRect{box.Left, box.Top, box.Left, box.Top};
    if (canvas && !transparent) fillMargins(canvas, box, mx, my);
    return TRect{box.Left + mx, box.Top + my, box.Right - mx, box.Bottom - my};
}

TRect Tos::MetafileToBox(TCanvas* canvas, TMetafile* emf, const TRect& box) {
    return MetafileToBox(canvas, emf, box, false);
}

std::unique_ptr<TBitmap> Tos::OLEtoBmp(const std::string&, double) {
    return nullptr;
}

std::unique_ptr<TMetafile> Tos::OLEtoMetafile(const std::string&) {
    return nullptr;
}

bool Tos::PtInRect(const TRect& rect, int x, int y) const {
    return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

int Tos::boxHit(const TRect& t, int x, int y, int margin) const {
    const TRect outer{t.Left - margin, t.Top - margin, t.Right + margin, t.Bottom + margin};
    if (!PtInRect(outer, x, y)) return 0;
    int result = PtInRect(t, x, y) ? 1 : 0;
    if (x < t.Left + margin) result |= 2;
    if (y < t.Top + margin) result |= 4;
    if (x > t.Right - margin) result |= 8;
    if (y > t.Bottom - margin) result |= 16;
    return result;
}

int Tos::boxHit(const TRect& t, int x, int y) const {
    return boxHit(t, x, y, 3);
}

void Tos::partialDraw(Tview* view) {
    if (!onPartialDraw || !view || !view->bm()) return;
    const uint32_t now = GetTickCount();
    if (now - drawCnt <= 500) return;
    drawCnt = now;
    onPartialDraw(view->bm());
}

// ---- end of Tos: canvas drawing helpers ----

// ---- Tos: helper objects ----

namespace {

// The program's own fonts: the names they are listed under, their files in the resource folder,
// and the family each file adds.
struct ProgramFont {
    const char* name;
    const char* file;
    const char* family;
};
constexpr ProgramFont programFonts[] = {
    {"Open Sans (TrueType)", "OpenSans-Regular.ttf", "Open Sans"},
    {"Open Sans Bold (TrueType)", "OpenSans-Bold.ttf", "Open Sans"},
    {"Open Sans Italic (TrueType)", "OpenSans-Italic.ttf", "Open Sans"},
    {"Open Sans Bold Italic (TrueType)", "OpenSans-BoldItalic.ttf", "Open Sans"},
    {"Open Sans Extrabold (TrueType)", "OpenSans-ExtraBold.ttf", "Open Sans"},
    {"Open Sans Extrabold Italic (TrueType)", "OpenSans-ExtraBoldItalic.ttf", "Open Sans"},
    {"Open Sans Light (TrueType)", "OpenSans-Light.ttf", "Open Sans"},
    {"Open Sans Light Italic (TrueType)", "OpenSans-LightItalic.ttf", "Open Sans"},
    {"Open Sans Semibold (TrueType)", "OpenSans-Semibold.ttf", "Open Sans"},
    {"Open Sans Semibold Italic (TrueType)", "OpenSans-SemiboldItalic.ttf", "Open Sans"},
    {"Railway Regular", "Railway.otf", "Railway"},
};

// The tool cursors: the cursor file's name (without ".cur") and the number it is loaded into.
struct ToolCursor {
    const char* name;
    int number;
};
constexpr ToolCursor toolCursors[] = {
    {"TOOL_PAN", 1},        {"TOOL_TAPE", 15},         {"TOOL_TAPE", 28},       {"TOOL_SELECT", 3},
    {"TOOL_ZOOM", 2},       {"TOOL_EDIT", 12},         {"TOOL_EDIT_HIT", 52},   {"TOOL_EDIT_HIT_VERTEX", 58},
    {"TOOL_EDIT_DRAG", 53}, {"TOOL_SELECT", 21},       {"TOOL_REPARENT", 22},   {"TOOL_NONE", 0},
    {"TOOL_LINE", 7},       {"TOOL_POLYGON", 6},       {"TOOL_POINT", 8},       {"TOOL_CUTTER", 16},
    {"TOOL_CUTTER_NO", 54}, {"TOOL_CUTTER_HIT", 57},   {"TOOL_SNAP", 55},       {"TOOL_BRUSH", 18},
    {"TOOL_BRUSH", 61},     {"TOOL_MODIFY", 63},       {"TOOL_ERASER", 62},     {"TOOL_POLYGON", 64},
    {"TOOL_DROPPER", 19},   {"TOOL_JOIN", 56},         {"TOOL_RECT", 5},        {"TOOL_CIRCLE", 9},
    {"TOOL_ELLIPSE", 10},   {"TOOL_TEXT", 11},         {"TOOL_ROTATE", 14},     {"TOOL_IMAGE", 33},
    {"TOOL_VLINE", 47},     {"TOOL_HLINE", 48},        {"TOOL_RECT", 59},       {"TOOL_EDIT", 50},
    {"TOOL_EDIT", 65},
};

// Fonts added to this process, by the names they are listed under. The layer adds a font file to
// this process only (nothing is installed for other programs), so the list of installed fonts
// lives as long as the process, where the system's font table would outlive it.
std::set<std::string>& installedFonts() {
    static std::set<std::string> names;
    return names;
}

// Adds a font file to this process under its listed name, once; the family it adds is put into
// the screen's font list (which is read once, before). False when nothing was added.
bool addProgramFont(const std::string& name, const std::string& filename, const std::string& family) {
    if (installedFonts().count(name) > 0 || !FileExists(filename)) return false;
    try {
        if (AddFontResource(filename) <= 0) return false;
        installedFonts().insert(name);
        if (!family.empty() && Screen && Screen->Fonts()->IndexOf(family) < 0) Screen->Fonts()->Add(family);
        return true;
    } catch (...) {
        return false;
    }
}

// Tells the program's top-level windows that the fonts changed. Fonts are added to this process
// only, so no other program's window is concerned.
void broadcastFontChange() {
    uintptr_t result = 0;
    SendMessageTimeout(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
}

} // namespace

void Tos::makeHelperObjects() {
    dlgColour = FadeColour(0xEAC8AC, 0xFFFFFF, 70);
    refbm = std::make_unique<TBitmap>();
    refbm->setPixelFormat(pf24bit);
    refbm->SetSize(1, 1);
    monitors = std::make_unique<TmyMonitors>();
    getdpi(); // the first read of the screen's dots an inch fixes the scaling
    basecolour = 0xC40000;
    baseColourHigh = 0xFFFFFF;
    selColour = 0x80503C;
    if (!util) util = new Tutil();
    if (!units) units = new Tunits();
    if (!trig) trig = new Ttrig();
    installProgramFonts();
    if (!fontman) fontman = new TfontMan();
    fdeffontname = fontman->SansSerif();
    setfontname("");
    fscreenInfo = std::make_unique<TscreenInfo2>();
    monitors->onChange = [this](TObject* sender) {
        if (fscreenInfo) fscreenInfo->doRefresh(sender);
    };
    loadToolCursors();
    blend = std::make_unique<Tblend>();
    installMessageHook();
}

void Tos::installProgramFonts() {
    bool added = false;
    for (const ProgramFont& f : programFonts)
        if (addProgramFont(f.name, resourcedir + f.file, f.family)) added = true;
    if (added) broadcastFontChange();
}

void Tos::loadToolCursors() {
    for (const ToolCursor& t : toolCursors) {
        // The screen's cursor table keeps them for the process.
        const HCURSOR c = LoadCursorFromFile(resourcedir + t.name + ".cur");
        if (c && Screen) Screen->setCursors(t.number, c);
    }
}

HCURSOR Tos::toolCursor(int number) const {
    return Screen ? Screen->Cursors(number) : nullptr;
}

void Tos::releaseHelperObjects() {
    fscreenInfo.reset();
    monitors.reset();
    random.reset();
    fsettings.reset();
    if (DirectoryExists(fbasedir + "resources")) {
        TStringList ttf;
        if (FileList(fbasedir + "resources", "ttf", &ttf) && ttf.Count() > 0) broadcastFontChange();
    }
    blend.reset();
    ebm.reset();
    bbm.reset();
    stripBM.reset();
    refbm.reset();
    delete util;
    util = nullptr;
    delete trig;
    trig = nullptr;
    if (fontman) unassign(fontman, false);
    delete units;
    units = nullptr;
}

bool Tos::loadFont(const std::string& name, const std::string& filename) {
    return addProgramFont(name, filename, "");
}

// ---- end of Tos: helper objects ----

// ==== unit globals and routines ====

Tos* os = nullptr;
TKXini* fsettings = nullptr;
uint32_t wm_corvath = 0;
bool logging = true;
double uiMagnify = 1.0;
int dlgColour = 0xF9EEE6;
std::string appTitle = "Corvath";
std::string lastUnassign;

void log(const std::string& s) {
    logging = true;
    if (!r_log::log) {
        r_log::log = new Tlog(os ? os->configdir() : std::string());
        r_log::log->saveEachTime = true;
        const std::string program = ParamStr0();
        r_log::log->log(program + "  compiled:" + getDateman()->LongDateTimestrDT(r_fileBase::FileLastModified(program)));
    }
    r_log::log->log(s);
}

std::string applicationIniName() {
    const std::string dir = os ? os->appDataDir() : std::string();
    return dir + programBaseName(ParamStr0()) + ".ini";
}

void r_base_initialization() {
    os = nullptr;
    fsettings = nullptr;
    util = nullptr;
    trig = nullptr;
    units = nullptr;
    logging = true;
    uiMagnify = 1.0;
    // A box that cannot wait for a person (tests, no display) leaves its text in the program log.
    setMessageLogger([](const std::string& line) { log(line); });
}

void r_base_finalization() {
    if (os) log("finalization");
    delete fsettings; // saves the application ini when it was changed
    fsettings = nullptr;
    if (os) log("finalization2");
    for (TDelayedEvent* d : std::vector<TDelayedEvent*>(pendingEvents())) delete d;
    for (TTimer* t : std::vector<TTimer*>(pendingReleases())) {
        delete reinterpret_cast<TObject*>(t->Tag);
        delete t;
    }
    pendingReleases().clear();
    delete os;
    os = nullptr;
    setMessageLogger(nullptr);
}

// ==== end of unit globals and routines ====
