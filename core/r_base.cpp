
/*
 * Holds the process-wide state that the library's objects share: folders, settings, progress, the
 * stack of operations under way, delayed calls, fonts, cursors and the log. Tracked objects enter
 * a set of live objects at construction; their setproc puts a name on the stack of os, their
 * seterr passes it the error text, and delayed events consult the set before calling back. The Tos
 * constructor fixes folders and settings first, because the helper objects it makes last read from
 * them. r_base_finalization saves the ini and frees waiting events and releases while os still
 * exists, then deletes os, whose destructor saves the settings list before freeing the helpers.
 */
#include "r_base.h"

#include "r_date.h"
#include "r_Font.h"
#include "r_fileBase.h"
#include "r_log.h"
#include "icons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <unordered_set>


namespace {

// The library objects alive now, so that a delayed call can tell whether its sender still exists.
std::unordered_set<const TObject*>& liveObjects() {
    // Made at the first call, so an object constructed during static initialization already finds
    // the set.
    static std::unordered_set<const TObject*> set;
    return set;
}

// Takes entries off the top of the procedure-name stack until one pushed by ob is on top (or the
// stack is empty), keeping procOb in step with the top entry.
void unwindProcStack(const TObject* ob) {
    // When ob pushed the latest name there is nothing to unwind. With entries A, B, C on the stack
    // and the owner of C in procOb, a call for the owner of A removes C and then B and leaves A on
    // top. An ob that owns no entry empties the stack.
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

// Looks up the address alone and never reads through ob, so it may be asked about a pointer whose
// object has been freed.
bool isLiveObject(const TObject* ob) { return ob && liveObjects().count(ob) > 0; }

void addLiveObject(const TObject* ob) {
    if (ob) liveObjects().insert(ob);
}

void removeLiveObject(const TObject* ob) { liveObjects().erase(ob); }

// ---- TkxObject ----

TkxObject::TkxObject() { liveObjects().insert(this); }

TkxObject::TkxObject(const std::string& aid) : id(aid) { liveObjects().insert(this); }

TkxObject::~TkxObject() {
    if (ftracked) liveObjects().erase(this);
    // While os itself is being destroyed this base destructor still finds os pointing here, but
    // the stack, a member of Tos, is gone by then; hence the test against this.
    if (os && os != this) os->forgetProcOwner(this);
}

// Stores Value mapped into the object's share of a larger task, then reports it to its own handler
// or, without one, to os.
void TkxObject::setpercent(int Value) {
    fpercent = Value;
    if (finishPC == 0) finishPC = 100;
    // With startPc 20 and finishPC 60 a Value of 50 becomes 0.5 * 40 + 20 = 40. The full range 0
    // to 100 needs no mapping and keeps Value as it is.
    if (startPc > 0 || finishPC < 100)
        fpercent = static_cast<int>(std::nearbyint(Value / 100.0 * (finishPC - startPc) + startPc));
    if (onPercent) {
        onPercent(this);
    } else if (os && os != this) {
        // os maps the figure again through its own startPc and finishPC. It is excluded from this
        // branch by the test above, since it would otherwise call itself without end.
        os->TkxObject::setpercent(fpercent);
    }
}

void TkxObject::seterr(const std::string& Value) {
    unwindProcStack(this);
    std::string v = Value;
    // The unit and class are put in front only when no operation is under way; during one, the
    // stack entry that getProc prints before the error already names the class.
    if (!v.empty() && fprocname.empty()) v = UnitName() + "." + ClassName() + "." + v;
    ferr = v;
    if (os) os->err = v;
}

void TkxObject::setproc(const std::string& Value) {
    const std::string v = Value.empty() ? Value : ClassName() + "." + Value;
    fprocname = v;
    if (os) {
        // The owner must be set before the push, because Tos::setproc stores procOb beside the
        // name. It also makes the unwinding in seterr below return at once, so that clearing the
        // error takes no entry off.
        os->procOb = this;
        os->setproc(v);
    }
    seterr("");
    // An empty name ends the operation, and with it the extra logging, which therefore has to be
    // switched on anew for each one.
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
    // The parent comes before the handle is asked for, as a child window is created inside its
    // parent's window. A failure to get a handle is swallowed, so the control is constructed all
    // the same.
    if (auto* p = dynamic_cast<TWinControl*>(aowner)) setParent(p);
    try {
        HandleNeeded();
    } catch (...) {
    }
    // setPercent here does not read 0 as 100 the way TkxObject does: with both ends at 0 each
    // value would be mapped to 0.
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
    // Stored before anything that can raise, so that the handler below has the text to report.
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
    // Unlike the names pushed by TkxObject, a control's name carries its unit as well.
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

// Sends the control a left click at (0, 0) while its own mouse and click handlers are set aside,
// so the base class handles the messages but the program's handlers do not run. Perform returns
// only after the message is handled, which is why the handlers can be put back right after it.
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
        // Visible children are cut out of the clip region before the fill, so the background does
        // not paint over them. The clip is still in force when onPostPaint draws.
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

// Drops the first entry equal to p from the list and leaves the object itself alone; an entry that
// is not there changes nothing.
template <class T> void forget(std::vector<T*>& list, T* p) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == p) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The program file's name without its extension; a name without one stays whole.
std::string programBaseName(const std::string& path) {
    // The last dot counts: "my.app.exe" gives "my.app", while a name that starts with its only
    // dot, such as ".app", stays whole.
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Turns a version pair into one code that the constructor stores in fwinID. 6.0 to 6.2 are
// computed, so 6.1 gives 102 + 1 = 103; pairs without a case, such as 5.2, 6.3 or 10.0, give 90.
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
    // Names the settings file, with blanks replaced: "My Map.exe" gives "My_Map" and so
    // "My_Map.settings". setconfig below builds that file name, so fapp has to be set before it.
    fapp = programBaseName(program);
    for (char& c : fapp)
        if (c == ' ') c = '_';
    ftempdir = fbasedir;
    // Must exist before setconfig, which clears the list and loads it.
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
    // The inverse of the magnification asked for: 1.25 gives 0.8. A magnification of 0 counts as 1
    // rather than being divided by.
    fcorrect = magnify != 0 ? 1 / magnify : 1;
    random = std::make_unique<Trandom>();
    const TOSVersion v = GetVersionInfo();
    fwinID = windowsVersionCode(v);
    // The processor type is looked at only for the codes 101 to 104; with any other code f64 stays
    // false.
    if (fwinID == 101 || (fwinID >= 102 && fwinID <= 104)) f64 = v.AMD64;
    useOEM = true;
    procnames = std::make_unique<TStringList>();
    WindowsUserName = GetUserName();
    // Comes last because the fonts and cursors are read from resourcedir, which setBaseDir has set
    // above.
    makeHelperObjects();
}

Tos::~Tos() {
    // Goes first, so that no message reaches the hook while the objects it may use are being
    // freed.
    removeMessageHook();
    log("destroying Tos");
    if (!discardchanges) {
        // Saving has to precede releaseHelperObjects, which frees this list. An empty list is not
        // written, so an existing file then stays as it is.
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
        // Cleared before the delete, so that nothing can reach the log object through the global
        // pointer while it is being destroyed.
        r_log::log = nullptr;
        delete l;
    }
    // The object's own flag, not the global of the same name: from here on its log method writes
    // nothing, where ::log would open a new log.
    logging = false;
}

void Tos::setBaseDir(const std::string& Value) {
    fbasedir = IncludeTrailingPathDelimiter(Value);
    // The folder above: the text up to the separator before the final one; the root stays itself.
    const size_t last = fbasedir.size() - 1;
    // For "/opt/app/bin/" the search starts before the final separator and finds the one after
    // "app", giving "/opt/app/" as parentdir. For "bin/" it finds none, and the test below then
    // falls back to the root.
    const size_t prev = last == 0 ? std::string::npos : fbasedir.find_last_of("/\\", last - 1);
    parentdir = prev == std::string::npos ? fbasedir.substr(0, 1) : fbasedir.substr(0, prev + 1);
    if (parentdir.empty() || !IsPathDelimiter(parentdir.back())) parentdir = std::string(1, PathDelim);
    addonDir = parentdir + "add-ons/";
    resourcedir = DirectoryExists(fbasedir + "resources") ? fbasedir + "resources/" : fbasedir;
}

void Tos::setconfig(const std::string& Value) {
    // An empty text names no folder; taken as the root, it would delete a "log.txt" there and load
    // a settings file from it.
    if (Value.empty()) return;
    // Compared as folders: the same folder with or without its trailing separator must not reload
    // the list and drop settings that are not saved yet.
    const std::string folder = IncludeTrailingPathDelimiter(Value);
    if (folder == fconfig) return;
    // Changing to another folder replaces the list without writing the old entries. The "log.txt"
    // of the folder being left is deleted here, that of the new folder at the end.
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

// Value has to end with its delimiter, because file names are appended to it as it stands. Until
// the first call ftempdir is the base folder, so that is where the first "log.txt" is removed.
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

// Chooses the program's data folder and the shared one. For progName "Map" in Documents with
// underCorvath they are "Corvath/Map/" and "Corvath/common data/", without it "Map/" and
// "Map/common data/". Outside Documents the data folder lies under the user's name in the common
// application data, while the shared folder is the same for all users.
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
    // The log goes below fconfig, so setconfig must have run. A log that an earlier line has
    // already opened stays where it is.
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

// Pushes a name together with the owner in procOb, which the caller sets beforehand, or takes off
// the top entry when Value is empty. The pop does not check whose entry it is, so each object must
// end its operations in the reverse order of starting them.
void Tos::setproc(const std::string& Value) {
    if (!procnames) return;
    if (!Value.empty()) {
        procnames->AddObject(Value, procOb);
    } else if (procnames->Count() > 0) {
        procnames->Delete(procnames->Count() - 1);
    }
    err.clear();
}

// Joins the entries from the oldest to the newest with ":", each followed by its owner's present
// error. Two objects without errors read "Ta.x [[]:Tb.y [[]"; a control's error stands as "
// [error]]" instead.
std::string Tos::getProc() const {
    std::string result;
    if (!procnames) return result;
    for (int i = 0; i < procnames->Count(); ++i) {
        if (i > 0) result += ":";
        result += procnames->Strings(i);
        const TObject* o = procnames->Objects(i);
        // An owner that is gone, or was never tracked, gives just its name; the cast below would
        // read the object's memory.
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
    // Runs from the top down, so a deletion does not shift the entries still to be looked at.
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
            // From here on the inner handler deals with an exception itself; one raised earlier is
            // passed to the outer handler, which only logs it.
            freed = true;
            ob->BeforeDestruction();
            delete ob;
            // Remembered so that the message about a later failure can name the object freed just
            // before it.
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

// Parks ob in the Tag of a one-shot timer. The timer's handler captures this object, so the
// waiting timers have to be freed before os, as r_base_finalization does.
void Tos::unassignLater(TObject* ob, int delayMs) {
    if (!ob) return;
    auto* t = new TTimer(nullptr);
    t->setEnabled(false);
    t->setInterval(static_cast<uint32_t>(std::max(delayMs, 1)));
    // ob is stored as a TObject pointer and must be read back as exactly that type, as
    // doUnassignTimer and the finalization do.
    t->Tag = reinterpret_cast<intptr_t>(ob);
    t->OnTimer = [this](TObject* s) { doUnassignTimer(s); };
    pendingReleases().push_back(t);
    t->setEnabled(true);
}

void Tos::doUnassignTimer(TObject* sender) {
    auto* t = dynamic_cast<TTimer*>(sender);
    if (!t) return;
    t->setEnabled(false);
    // Taken off the list before anything is freed, so that the finalization cannot free the pair a
    // second time.
    forget(pendingReleases(), t);
    delete reinterpret_cast<TObject*>(t->Tag);
    delete t;
}

// Stops the timer before freeing it, so that it cannot fire meanwhile. Exceptions are swallowed
// and the caller's pointer ends up null in every case.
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

// Nobody keeps the pointer: the event deletes itself in doTimer, or the finalization deletes it if
// it is still waiting then.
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

// ==== end of Tos ====

// ==== TDelayedEvent ====

TDelayedEvent::TDelayedEvent(uint32_t interval, const TNotifyEvent& event) : fevent(event) {
    log("TdelayedEvent create");
    timer = std::make_unique<TTimer>(nullptr);
    timer->setEnabled(false);
    timer->setInterval(interval);
    timer->OnTimer = [this](TObject* s) { doTimer(s); };
    // Listed before the timer starts, so that an event that never comes due is still found and
    // freed at the end.
    pendingEvents().push_back(this);
    timer->setEnabled(true);
}

TDelayedEvent::~TDelayedEvent() {
    forget(pendingEvents(), this);
}

void TDelayedEvent::setSender(TObject* s) {
    sender = s;
    // Only a sender in the set of live objects at this moment is watched. Any other, such as a
    // form, is handed to the event unchecked, so the caller must keep it alive until then.
    fwatchSender = isLiveObject(s);
    senderName = s ? s->ClassName() : std::string();
}

// Switching the timer off and on makes the whole interval run again. Once doTimer has begun the
// timer is gone and the call does nothing.
void TDelayedEvent::restart() {
    if (!timer) return;
    timer->setEnabled(false);
    timer->setEnabled(true);
}

void TDelayedEvent::doTimer(TObject*) {
    setproc("doTimer");
    // The timer goes before the event is called, so a handler that processes messages cannot make
    // it fire a second time.
    timer.reset();
    if (fwatchSender && !isLiveObject(sender)) {
        log("TdelayedEvent sender gone" + (key.empty() ? std::string() : " key=" + key));
    } else if (fevent) {
        // An exception from the handler is only logged, so that the clean-up at the end of this
        // method is always reached.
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
    // Must stay the last statement, as no member may be touched after it. The destructor takes the
    // object off the waiting list.
    delete this;
}

// ==== end of TDelayedEvent ====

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
// A cursor file may serve several numbers: "TOOL_SELECT" is loaded into both 3 and 21, so the two
// can be replaced separately.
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
        // The call returns how many fonts were added, so 0 means the file held none. The name is
        // recorded only after a success, and a file that failed can therefore be tried again.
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
    // The limit of 1000 milliseconds and the flag keep a window that does not answer from blocking
    // the program.
    SendMessageTimeout(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
}

} // namespace

void Tos::makeHelperObjects() {
    // Fades each channel 70 percent towards white: 0xEA = 234 gives 234 + 14.7, rounded to 249 =
    // 0xF9, and the whole colour becomes 0xF9EEE6, the value dlgColour starts with.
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
    // Must come before the font manager is made and asked for its sans-serif font, so that the
    // program's own fonts are already there to choose from.
    installProgramFonts();
    if (!fontman) fontman = new TfontMan();
    fdeffontname = fontman->SansSerif();
    setfontname("");
    fscreenInfo = std::make_unique<TscreenInfo2>();
    monitors->onChange = [this](TObject* sender) {
        // The test matters during release, where fscreenInfo is freed before the monitors that
        // hold this handler.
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
    // One message after the whole table, and none when every font was there already or its file is
    // missing.
    if (added) broadcastFontChange();
}

void Tos::loadToolCursors() {
    for (const ToolCursor& t : toolCursors) {
        // The screen's cursor table keeps them for the process.
        const HCURSOR c = LoadCursorFromFile(resourcedir + t.name + ".cur");
        // A cursor file that is missing or cannot be loaded leaves its number as it was.
        if (c && Screen) Screen->setCursors(t.number, c);
    }
}

HCURSOR Tos::toolCursor(int number) const {
    return Screen ? Screen->Cursors(number) : nullptr;
}

// Frees the objects of makeHelperObjects and the settings list; the destructor must have saved
// that list before. The globals util, trig and units are deleted even when they existed before os
// was made, and are set to null so that they can be made again.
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
    // With an empty family the font can be used, but the screen's font list is not extended.
    return addProgramFont(name, filename, "");
}

// ---- end of Tos: helper objects ----

// ==== unit globals and routines ====

Tos* os = nullptr;
// Inside Tos this name means the member, a plain list saved as ".settings"; the ini here is
// reached there as ::fsettings.
TKXini* fsettings = nullptr;
uint32_t wm_corvath = 0;
bool logging = true;
double uiMagnify = 1.0;
int dlgColour = 0xF9EEE6;
std::string appTitle = "Corvath";
std::string lastUnassign;

// Opens the log at the first line, in the configuration folder when os exists, and heads it with
// the program's path and the date its file was last modified.
void log(const std::string& s) {
    logging = true;
    if (!r_log::log) {
        // Assigned before the heading is composed, so that a line logged by the date routines
        // finds the log instead of opening another one.
        r_log::log = new Tlog(os ? os->configdir() : std::string());
        r_log::log->saveEachTime = true;
        const std::string program = ParamStr0();
        r_log::log->log(program + "  compiled:" + getDateman()->LongDateTimestrDT(r_fileBase::FileLastModified(program)));
    }
    r_log::log->log(s);
}

std::string applicationIniName() {
    // Without os the folder is empty and the name is therefore relative to the current folder.
    const std::string dir = os ? os->appDataDir() : std::string();
    return dir + programBaseName(ParamStr0()) + ".ini";
}

// Sets the global pointers to null without freeing what they point to, so it has to run before any
// of those objects is made.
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
    // Before os is deleted, because the ini reads and writes its values through the rules of os.
    delete fsettings; // saves the application ini when it was changed
    fsettings = nullptr;
    if (os) log("finalization2");
    // Goes through a copy, as each destructor removes its event from the list itself. The events
    // are dropped without being called.
    for (TDelayedEvent* d : std::vector<TDelayedEvent*>(pendingEvents())) delete d;
    for (TTimer* t : std::vector<TTimer*>(pendingReleases())) {
        // The object is freed now although its delay is not over; the timer that would have done
        // it goes with it.
        delete reinterpret_cast<TObject*>(t->Tag);
        delete t;
    }
    pendingReleases().clear();
    // The destructor also closes the log, which is why the log lines of this routine come before
    // it.
    delete os;
    os = nullptr;
    setMessageLogger(nullptr);
}

// ==== end of unit globals and routines ====
