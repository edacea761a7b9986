#include "r_base.h"

#include "r_date.h"
#include "r_fileBase.h"
#include "r_log.h"
#include "units.h"
#include "winapi.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unordered_set>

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
    dlgColour = 0xF9EEE6; // the dialog blue faded 70 % toward white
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
    if (!util) util = new Tutil();
    if (!trig) trig = new Ttrig();
}

Tos::~Tos() {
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
        random.reset();
        fsettings.reset();
        delete util;
        util = nullptr;
        delete trig;
        trig = nullptr;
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

// Reads a decimal number with '.' as the point: leading blanks, an optional sign, digits with an
// optional fraction, an optional exponent, and nothing after. Overflow is not a number; a value
// too small for a double reads as that double (or 0).
bool readDecimal(const std::string& t, double& d) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    const size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t mantissa = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const double v = strtod_l(t.c_str() + start, nullptr, cLocale);
    if (std::isinf(v)) return false;
    d = v;
    return true;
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
    return readDecimal(t, d);
}

double Tos::StrToDouble(const std::string& s) const {
    double d = 0;
    return StrToDouble(s, d) ? d : 0;
}

bool Tos::StrToDoubleUK(const std::string& s, double& d) const {
    if (s.empty()) return false;
    std::string t = s;
    removeChar(t, ',');
    return readDecimal(t, d);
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

// The name of an entry as keys are matched: before the first '=', trimmed, A-Z folded.
std::string entryKey(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : asciiLower(Trim(line.substr(0, eq)));
}

std::string entryValue(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

} // namespace

int Tos::IndexOfKey(const TStrings* list, const std::string& key) const {
    if (!list) return -1;
    const std::string k = asciiLower(key);
    for (int i = 0; i < list->Count(); ++i)
        if (entryKey(list->Strings(i)) == k) return i;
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
    list->BeginUpdate();
    const int i = IndexOfKey(list, key);
    if (i < 0)
        list->Add(key + "=" + value);
    else
        list->setStrings(i, key + "=" + value);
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

// ---- path tokens, temporary and automatic file names ----

// ---- shell, shortcuts and blob formats ----

// ---- zip archives and streams ----

// ---- colour fading and pens ----

// ---- screen scaling and monitors ----

// ---- application message hook, input state and sounds ----

// ---- canvas drawing helpers ----

// ==== end of Tos ====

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

TDelayedEvent::~TDelayedEvent() { forget(pendingEvents(), this); }

void TDelayedEvent::setSender(TObject* s) {
    sender = s;
    fwatchSender = isLiveObject(s);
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
            std::string text = sender ? "TdelayedEvent trigger event " + sender->ClassName() : "TdelayedEvent trigger event";
            if (!key.empty()) text += " key=" + key;
            log(text);
            fevent(sender ? sender : this);
            log("TdelayedEvent event over");
        } catch (...) {
            std::string text = sender && isLiveObject(sender) ? sender->ClassName() : std::string("no sender");
            if (!key.empty()) text += " key=" + key;
            log("TdelayedEvent failed " + text);
        }
    }
    setproc("");
    delete this;
}

// ==== end of TDelayedEvent ====

// ==== helper objects: Tutil, Ttrig, Trandom ====
#include <algorithm>
#include <cmath>
#include <limits>

Tutil* util = nullptr;
Ttrig* trig = nullptr;

namespace {

// One full turn with the 64-bit mantissa; each reduction step is rounded back to a double so
// that a tiny negative angle lands on exactly 2 pi rather than just below it.
constexpr long double twoPiExt = 6.283185307179586476925286766559L;
constexpr long double piExt = 3.141592653589793238462643383280L;
constexpr long double halfPiExt = 1.570796326794896619231321691640L;

// Beyond this many turns the step loop would be slow, and far beyond it a step no longer changes
// the value; such values are brought near the range by a remainder first.
constexpr long double stepLimit = 1024 * twoPiExt;

double reduceTo2pi(double value) {
    if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
    double a = value;
    if (std::fabs(static_cast<long double>(a)) > stepLimit)
        a = static_cast<double>(std::fmod(static_cast<long double>(a), twoPiExt));
    while (a < 0) a = static_cast<double>(a + twoPiExt);
    while (a > twoPiExt) a = static_cast<double>(a - twoPiExt);
    return a;
}

double reduceToPi(double value) {
    if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
    double a = value;
    if (std::fabs(static_cast<long double>(a)) > stepLimit)
        a = static_cast<double>(std::fmod(static_cast<long double>(a), twoPiExt));
    while (a < -piExt) a = static_cast<double>(a + twoPiExt);
    while (a > piExt) a = static_cast<double>(a - twoPiExt);
    return a;
}

// Out-of-range arguments (and NaN) are taken as the nearest end of -1..1.
long double clampUnit(long double X) {
    if (std::isnan(X) || X > 1) return 1;
    if (X < -1) return -1;
    return X;
}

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
    const long double a = angle;
    sinA = static_cast<double>(std::sin(a));
    cosA = static_cast<double>(std::cos(a));
}

long double Ttrig::ArcCos(long double X) const {
    if (X == 0) return halfPiExt;
    const long double c = clampUnit(X);
    return std::atan2(std::sqrt(1 - c * c), c);
}

long double Ttrig::ArcSin(long double X) const {
    if (X == 0) return 0;
    const long double c = clampUnit(X);
    return std::atan2(c, std::sqrt(1 - c * c));
}

double Ttrig::Tan(double angle) const {
    return std::tan(angle);
}

double Ttrig::in2pi(double value) const {
    return reduceTo2pi(value);
}

double Ttrig::inPi(double value) const {
    return reduceToPi(value);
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
    logging = true;
    uiMagnify = 1.0;
    // A box that cannot wait for a person (tests, no display) leaves its text in the program log.
    setMessageLogger([](const std::string& line) { log(line); });
}

void r_base_finalization() {
    if (os) log("finalization");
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
