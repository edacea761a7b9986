#pragma once
// The library's base unit: the environment object, the root object and base control, object
// release and delayed events, and the process-wide helper objects.
#include "classes.h"
#include "forms.h"
#include "sysutils.h"
#include "types.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Tos;
class TKXini;

// ==== shared records and arrays ====

// ==== end of shared records and arrays ====

// ==== TkxObject and TKXcontrol ====

// Root of the library's non-visual objects: progress mapped into a sub-range, an error text that
// names the unit and class, the operation under way on the process-wide stack, and logging.
class TkxObject : public TObject {
    KX_CLASS(TkxObject, r_base)
  public:
    TkxObject();
    explicit TkxObject(const std::string& id);
    ~TkxObject() override;

    int percent() const { return fpercent; }
    void setpercent(int Value);
    const std::string& err() const { return ferr; }
    void seterr(const std::string& Value);
    const std::string& procname() const { return fprocname; }
    void setproc(const std::string& Value);
    void log(const std::string& s);
    void logEx(const std::string& s);

    TNotifyEvent onPercent;
    int startPc = 0;
    int finishPC = 0; // 0 counts as 100
    std::string id;
    std::string key;
    bool logging = true;
    bool extraLogging = false;

  protected:
    int fpercent = 0;
    std::string ferr;
    std::string fprocname;
};

// Base of the library's painted controls: the same services as TkxObject, a background that spares
// the child controls, a window background that is never erased, and the message hook's
// notifications.
class TKXcontrol : public TCustomControl {
    KX_CLASS(TKXcontrol, r_base)
  public:
    explicit TKXcontrol(TComponent* aowner);
    ~TKXcontrol() override;

    bool handpoint() const { return fhand; }
    void sethand(bool Value);
    int percent() const { return fpercent; }
    void setPercent(int Value);
    const std::string& err() const { return ferr; }
    void seterr(const std::string& Value);
    const std::string& procname() const { return fprocname; }
    void setproc(const std::string& Value);
    void log(const std::string& s);
    void logEx(const std::string& s);
    void reenter();
    void takeMouse();
    void WndProc(TMessage& msg) override;

    TNotifyEvent onPercent;
    TNotifyEvent onReenter;
    TNotifyEvent onPostPaint;
    TNotifyEvent onMouseWheel2;
    TNotifyEvent onMouseEvent;
    // Codes of the notification in mouseEvent: 1 move, 2/3 left down/up, 4/5 right down/up,
    // 6 left the control, 7 entered it, 8 wheel, 9/10 key up/down, 11 sized, 12 being sized,
    // 13 left button up right after sizing.
    int mouseEvent = 0;
    int mousex = 0;
    int mousey = 0;
    int mouseParam = 0;
    int startPc = 0;
    int finishPC = 0;
    std::string key;
    bool withBackground = false;
    bool logging = true;
    bool extraLogging = false;
    TColor colour = clBtnFace;

  protected:
    void Paint() override;
    int fpercent = 0;
    bool fhand = false;
    std::string ferr;
    std::string fprocname;
};

// ==== end of TkxObject and TKXcontrol ====

// ==== Tos ====
// The environment object's operations are grouped by topic; each group keeps its own block in the
// class below so that the groups grow independently.

class TDelayedEvent;

class Tos : public TkxObject {
    KX_CLASS(Tos, r_base)
  public:
    // ---- creation, folders and configuration ----
    explicit Tos(double magnify = 1.0);
    ~Tos() override;

    const std::string& basedir() const { return fbasedir; }
    void setBaseDir(const std::string& Value);
    const std::string& appname() const { return fapp; }
    void setAppname(const std::string& Value) { fapp = Value; }
    const std::string& configdir() const { return fconfig; }
    void setconfig(const std::string& Value);
    const std::string& appDataDir() const { return fappdir; }
    void setAppDir(const std::string& Value);
    const std::string& tempdir() const { return ftempdir; }
    void setTempDir(const std::string& Value);
    int windowsVersion() const { return fwinID; }
    bool is64bit() const { return f64; }
    const std::string& status() const { return fstatusStr; }
    void setstatus(const std::string& Value);
    void initDirectories(const std::string& progName, bool inMyDocuments, bool underCorvath = false);
    // The key=value settings list, saved sorted at destruction.
    TStringList* settingsList() const { return fsettings.get(); }

    bool f64 = false;
    int fwinID = 90;
    std::string fconfig;
    std::string fapp;
    std::string fbasedir;
    std::string fappdir;
    std::string ftempdir;
    std::string fstatusStr;
    std::unique_ptr<TStringList> fsettings;
    TNotifyEvent onStatus;
    std::string CommonAppDir;
    std::string commonDataDir;
    uint32_t sessionID = 0;
    std::string WindowsUserName;
    std::string defaultDataDir;
    std::string documents;
    std::string parentdir;
    std::string addonDir;
    std::string resourcedir;
    std::string epsgDir;
    bool discardchanges = false;
    bool useOEM = true;
    bool shapefilesinfeet = false;
    char32_t decimalseparator = '.';
    char32_t thousandseparator = ',';

    // ---- progress, errors and the procedure-name stack ----
    void doPercent(TObject* sender);
    // procname of the environment object is the whole stack: setproc pushes a name (or pops one
    // when empty), procname reads all entries with the errors of the objects that pushed them.
    void setproc(const std::string& Value);
    std::string getProc() const;
    std::string procname() const { return getProc(); }
    // Takes the entries of an object that is being freed off the stack.
    void forgetProcOwner(const TObject* ob);

    std::unique_ptr<TStringList> procnames;
    TObject* procOb = nullptr;
    std::string err; // the last error text of any library object
    int minPercent = 0;
    int maxPercent = 100;
    bool supressPercent = false;

    // ---- object release and delayed events ----
    template <class T> bool unassign(T*& ob, bool showerror = true, const std::string& context = {}) {
        TObject* o = ob;
        const bool result = unassignObject(o, showerror, context);
        ob = nullptr;
        return result;
    }
    template <class T> bool unassign(T*& ob, const std::string& context) { return unassign(ob, true, context); }
    template <class T> bool unassign(T*& ob, const char* context) { return unassign(ob, true, std::string(context)); }
    template <class T>
    bool unassign(std::unique_ptr<T>& ob, bool showerror = true, const std::string& context = {}) {
        T* p = ob.release();
        return unassign(p, showerror, context);
    }
    template <class T> bool unassign(std::unique_ptr<T>& ob, const std::string& context) {
        return unassign(ob, true, context);
    }
    // Clears the variable at once and frees the object delayMs milliseconds later.
    template <class T> void unassign(T*& ob, int delayMs) {
        TObject* o = ob;
        ob = nullptr;
        unassignLater(o, delayMs);
    }
    template <class T> void unassign(std::unique_ptr<T>& ob, int delayMs) { unassignLater(ob.release(), delayMs); }
    void unassignTimer(TTimer*& timer);
    void doUnassignTimer(TObject* sender);
    // Waits in place; messages are not processed meanwhile.
    void delay(uint32_t milliseconds);
    // Calls event once, milliseconds later; the delayed event frees itself.
    void delay(uint32_t milliseconds, const TNotifyEvent& event);
    void delay(uint32_t milliseconds, const TNotifyEvent& event, const std::string& logHint);
    void delay(uint32_t milliseconds, const TNotifyEvent& event, TObject* sender);
    void delay(uint32_t milliseconds, const TNotifyEvent& event, TObject* sender, const std::string& logHint);

    // ---- message boxes ----
    void winYo(const std::string& s);

    // ---- text utilities ----
    // Texts are UTF-8; where a result depends on characters, a character is a code point.
    std::string Trim(const std::string& S) const;
    std::string strip(const std::string& s, const std::bitset<256>& exclude) const;
    bool StrEqual(const std::string& a, const std::string& b) const;
    std::string StrPas(const char16_t* Str) const;
    bool IsWideString(const std::string& s) const;
    // Cuts the next token off s: trimmed, a quoted token or a quoted value (name="a,b") may hold
    // the separator, and with removeQuotes every double quote is dropped from the token.
    std::string GetnextEx(std::string& s, char32_t ch, bool removeQuotes) const;
    std::string GetnextEx(std::string& s, char32_t ch) const;
    std::string getnext(std::string& s) const;
    std::string getnextdot(std::string& s) const;
    std::string getLast(std::string& s, char32_t ch) const;
    int addListID(TStrings* list, const std::string& item, intptr_t id) const;
    intptr_t ListID(const TStrings* list, uint32_t index) const;
    int ListIndexOfID(const TStrings* list, intptr_t id) const;
    void AmendListID(TStrings* list, int index, intptr_t id) const;
    // option 1: name_1, 2: name1, otherwise: name (1).
    std::string UniqueName(const TStrings* list, const std::string& rawname, int option) const;
    std::string UniqueName(const TStrings* list, const std::string& rawname) const;
    std::string UniqueName(const std::string& dir, const std::string& rawname) const;
    std::string encodeToHTML(const std::string& s) const;
    std::string decodeFromHTML(const std::string& s) const;
    std::string Bartext(const std::string& s) const;
    std::string deBarText(const std::string& s) const;
    std::string hexFromStr(const std::string& s) const;
    std::string hexToStr(const std::string& hex) const;
    std::string hexFromMem(TMemoryStream* mem) const;
    void memFromHex(TMemoryStream* mem, const std::string& s, int offset) const;
    void memFromHex(TMemoryStream* mem, const std::string& s) const;
    bool bitset(uint32_t v, uint8_t bit) const;
    uint32_t setBit(uint32_t v, uint8_t bit, bool setOn) const;
    void* GetOffset(void* buf, intptr_t Offset) const;
    std::string toolname(uint32_t id) const;
    int toolcode(const std::string& name) const;

    // ---- number, boolean and colour text ----
    // Fixed decimals: the value's 18 significant digits rounded at the last decimal, a following
    // digit of 5 or more away from zero. The locale forms use decimalseparator unless
    // UKformatDecimals; the UK forms, for stored numbers, always '.'.
    std::string DoubleToStr(double d, int decplaces, char32_t separator) const;
    std::string DoubleToStr(double d, int decplaces) const;
    std::string DoubleToStr(double d) const;
    std::string DoubleToStr(double d, char32_t separator) const;
    // A character literal is a separator, not a count of decimals.
    std::string DoubleToStr(double d, char separator) const {
        return DoubleToStr(d, static_cast<char32_t>(static_cast<unsigned char>(separator)));
    }
    std::string DoubleToStrUK(double d, int decplaces) const;
    std::string DoubleToStrUK(double d) const;
    int getdecplaces(double d, int max) const;
    int getdecplaces(double d) const;
    std::string DoubleToString(double d, int maxdecplaces, char32_t separator) const;
    std::string DoubleToString(double d, int maxdecplaces) const;
    std::string DoubleToStringUK(double d, int maxdecplaces) const;
    std::string CardinalToStr(uint32_t c) const;
    bool StrToDouble(const std::string& s, double& d) const;
    double StrToDouble(const std::string& s) const;
    bool StrToDoubleUK(const std::string& s, double& d) const;
    double StrToDoubleUK(const std::string& s) const;
    bool IsNumeric(const std::string& s) const;
    int StrToInt(const std::string& s) const;
    // i is -99999999 when s is not an integer, and the result tells whether i differs from that.
    bool StrToInt(const std::string& s, int& i) const;
    // Raises EConvertError for a text that is not an integer.
    uint32_t StrToCardinal(const std::string& s) const;
    bool StrToCardinal(const std::string& s, uint32_t& c) const;
    std::string BoolAsStr(bool value) const;
    bool StrAsBool(const std::string& value) const;
    std::string fuzzyBoolAsStr(uint8_t value) const;
    uint8_t StrAsFuzzyBool(const std::string& value) const;
    int strToRGB(const std::string& s) const;
    bool isEqual(double a, double b, double snap) const;
    bool isEqual(double a, double b) const;
    char32_t GetLocaleChar(int lctype, char32_t def) const;
    std::string shortenedFilename(TCanvas* canvas, int maxwidth, const std::string& filename) const;

    // ---- key=value settings lists ----
    // A key matches an entry whose name, trimmed and with A-Z folded, equals the key with A-Z
    // folded; the first match wins.
    int IndexOfKey(const TStrings* list, const std::string& key) const;
    int IndexOfValue(const TStrings* list, const std::string& value) const;
    void clearKey(TStrings* list, const std::string& key) const;
    std::string ReadS(const TStrings* list, const std::string& key, const std::string& def) const;
    std::string ReadS(const std::string& list, const std::string& key, const std::string& def) const;
    int readRGB(const TStrings* list, const std::string& key, int def) const;
    double ReadD(const TStrings* list, const std::string& key, double def) const;
    double ReadDUK(const TStrings* list, const std::string& key, double def) const;
    int ReadI(const TStrings* list, const std::string& key, int def) const;
    // Raises EConvertError for a stored value that is not an integer.
    uint32_t ReadC(const TStrings* list, const std::string& key, uint32_t def) const;
    void WriteS(TStrings* list, const std::string& key, const std::string& value) const;
    void WriteS(std::string& list, const std::string& key, const std::string& value) const;
    void WriteI(TStrings* list, const std::string& key, int value) const;
    void WriteDUK(TStrings* list, const std::string& key, double value) const;
    void numberSort(TStrings* list, bool alphaSort) const;

    // ---- translation lookup ----
    std::string wd(const std::string& group, const std::string& term);
    std::string wd(const std::string& term);
    void setLanguage(const std::string& filename);
    bool isUK() const;

    std::string flinguafile;
    std::unique_ptr<TStringList> flingua;
    TNotifyEvent onLingua;
    std::string linguaGroup;
    std::string linguaTerm;

    // ---- files and folders ----

    // ---- path tokens, temporary and automatic file names ----

    std::string ftempfiledir;

    // ---- shell, shortcuts and blob formats ----

    // ---- zip archives and streams ----

    // ---- colour fading and pens ----

    int basecolour = 0;
    int baseColourHigh = 0;
    int selColour = 0;

    // ---- screen scaling and monitors ----

    double fppmm = 0;
    double fRawPpmm = 0;
    double fauto = 0;
    std::string ffontname;
    std::string fdeffontname;
    int ffdpi = 0;
    double fffontMagnification = 1;
    double fcorrect = 1;
    double fontTypeFactor = 1;
    double fontTypeTopFactor = 0.25;
    double fontTypeBaseline = 0;
    double oldmagnification = 1;
    double userFontMagnification = 1;
    bool useAllMonitors = false;
    bool UKformatDecimals = false;

    // ---- application message hook, input state and sounds ----

    bool fabort = false;
    bool fsizing = false;
    bool nosounds = false;
    std::string ftopic;
    TNotifyEvent onHelpTopic;
    TNotifyEvent onMouseWheel;
    TNotifyEvent onMouseMoving;
    TNotifyEvent onMouseActivity;
    TNotifyEvent onArrowKey;
    TNotifyEvent onWmCorvath;
    uint16_t arrowCode = 0;
    uint32_t lastWindowsMessage = 0;
    uint32_t lastwparam = 0;
    intptr_t lastLparam = 0;

    // ---- canvas drawing helpers ----

    TNotifyEvent onPartialDraw;
    uint32_t drawCnt = 0;

  private:
    bool unassignObject(TObject*& ob, bool showerror, const std::string& context);
    void unassignLater(TObject* ob, int delayMs);
};

// ==== end of Tos ====

// ==== TDelayedEvent ====

// Calls an event once, some milliseconds after creation or after the last restart, then frees
// itself. A delayed event whose sender was a library object that has been freed meanwhile does
// nothing.
class TDelayedEvent : public TkxObject {
    KX_CLASS(TDelayedEvent, r_base)
  public:
    TDelayedEvent(uint32_t interval, const TNotifyEvent& event);
    ~TDelayedEvent() override;
    void restart();
    void doTimer(TObject* sender);
    void setSender(TObject* s);

    std::unique_ptr<TTimer> timer;
    TNotifyEvent fevent;
    TObject* sender = nullptr;
    intptr_t tag = 0;

  private:
    bool fwatchSender = false;
};

// ==== end of TDelayedEvent ====

// ==== helper objects: Tutil, Ttrig, Trandom ====

// ==== end of helper objects ====

// ==== settings ini ====

// ==== end of settings ini ====

// ==== frame bitmap with canvas ====

// ==== end of frame bitmap with canvas ====

// ==== unit globals and routines ====

extern Tos* os;
extern TKXini* fsettings; // the library's application ini, made by settings()
extern uint32_t wm_corvath;
extern bool logging;
extern double uiMagnify;
extern int dlgColour;
extern std::string appTitle;
extern std::string lastUnassign;

// Writes a line to the program log, creating the log on first use (in the configuration folder,
// or in "Corvath/" of the Documents folder before the environment object exists).
void log(const std::string& s);
// The file of the application ini: the program file's name without its extension, blanks kept,
// plus ".ini", in the application-data folder.
std::string applicationIniName();
// Whether a library object (TkxObject or TKXcontrol) is still alive.
bool isLiveObject(const TObject* ob);

// ---- text and numbers ----

// A set of 8-bit character codes; characters of code 256 and above are never members.
using charSet = std::bitset<256>;
// The set of the characters of chars (those of code 256 and above are left out).
charSet makeCharSet(const std::string& chars);

void r_base_initialization();
void r_base_finalization();

// ==== end of unit globals and routines ====
