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
#include <bitset>

// Points, boxes and the growable arrays that every geometry, drawing and data unit exchanges.
// They are plain values: copying an array copies its elements (nested arrays included), and an
// empty array stands for a missing one.

struct xyrec {
    double x = 0;
    double y = 0;
    friend bool operator==(const xyrec&, const xyrec&) = default;
};

struct xyzrec {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const xyzrec&, const xyzrec&) = default;
};

// With y upwards a proper box has left <= right and bottom <= top.
struct boxrec {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const boxrec&, const boxrec&) = default;
};

using Txyvalues = std::vector<xyrec>;
using PxyValues = Txyvalues*;
using TpolyXyValues = std::vector<Txyvalues>;
using TPpolyXYvalues = std::vector<PxyValues>;
using TpolyPolyXYvalues = std::vector<TpolyXyValues>;
using Txyzvalues = std::vector<xyzrec>;
using TpolyXyzValues = std::vector<Txyzvalues>;
using Tdlist = std::vector<double>;
// TDateTime is a double, so the date-time array is the real array and shares its operations.
using Ttlist = std::vector<TDateTime>;
using TiList = std::vector<int>;
using PiList = TiList*;
using TcList = std::vector<uint32_t>;
using TboolList = std::vector<bool>;
using TbList = std::vector<uint8_t>;
using TpolyIlist = std::vector<TiList>;
using TpolyDlist = std::vector<Tdlist>;
using Tpoints = std::vector<TPoint>;
using Ppoints = Tpoints*;
using TpolyPoints = std::vector<Tpoints>;

using bSet = std::bitset<256>;
using charSet = std::bitset<256>;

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
class Trandom;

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
    std::unique_ptr<Trandom> random; // repeatable random streams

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
    // Colours are 0x00BBGGRR with -1 for none; percentages run from 0 (the original) to 100 (the
    // target); channels are rounded half to even and kept in 0..255.
    uint8_t fadeByte(uint8_t original, uint8_t target, double percent) const;
    // Percent clamped to 0..100 (not a number: 0); a target below 0 gives -1; an original of -1
    // reads as white.
    int FadeColour(int original, int target, double percent) const;
    void FadeColour(int original, int target, double percent, uint8_t& r, uint8_t& g, uint8_t& b) const;
    // From the light end (level 0) to the base colour (level 33.4 and more).
    int levelcolour(double level) const;
    // The bilinear colour at a real position, edge pixels clamped or, continuous, wrapped round;
    // white outside the bitmap.
    int SmoothenColour(TBitmap* bm, double x, double y, bool continuous) const;
    // Pixel (xi, yi) of a 24-bit bitmap, row 0 at the top; nothing outside.
    void setPixel24(TBitmap* bm, int xi, int yi, uint8_t r, uint8_t g, uint8_t b) const;
    void setPixel24(TBitmap* bm, int xi, int yi, uint8_t r, uint8_t g, uint8_t b, int opacity) const;
    // The same blend on the bitmap's pixel memory given directly: pt0 is its first byte (row 0,
    // the top, as every row pointer of the layer) and rowL its row length.
    void setPixel24(TBitmap* bm, void* pt0, int rowL, int xi, int yi, uint8_t r, uint8_t g, uint8_t b,
                    int opacity) const;
    // Pens belong to the caller, who deletes them after use.
    HPEN dottedpen(int colour) const;
    HPEN dottedpen(int colour, int width, int gap) const;
    HPEN dottedpensparse(int colour, int gap) const;
    HPEN dashpen(int colour, int width, int dash, int gap) const;
    HPEN dashDotPen(int colour, int width, int dash, int dot, int gap) const;
    HPEN solidpen(int colour) const;
    HPEN solidpen(int colour, int width) const;
    HPEN solidpenSquare(int colour, int width) const;
    // The outline of box with the dotted pen; the canvas's own pen and a solid brush stay.
    void dotBox(TCanvas* canvas, int colour, const TRect& box) const;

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
// ---- Tutil ----
// Operations on the shared arrays. Comparisons are exact unless a tolerance or snap is passed.
class Tutil : public TObject {
    KX_CLASS(Tutil, r_base)
  public:
    // When false, adding a point equal to the last point of a chain does not append it.
    bool allowduplicates = false;

    void clear(TiList& list);
    void clear(TcList& list);
    void clear(Tdlist& list);
    void clear(Txyvalues& list);
    void clear(Txyzvalues& list);
    void clear(Tpoints& list);
    void clear(TpolyIlist& list);
    void clear(TpolyDlist& list);
    void clear(TpolyPoints& list);
    void clear(TpolyXyValues& list);
    void clear(TpolyPolyXYvalues& list);
    void clear(TpolyXyzValues& list);

    void copy(const TiList& source, TiList& target);
    void copy(const TcList& source, TcList& target);
    void copy(const Tdlist& source, Tdlist& target);
    void copy(const Tpoints& source, Tpoints& target);
    void copy(const Txyvalues& source, Txyvalues& target);
    void copy(const Txyzvalues& source, Txyzvalues& target);
    void copy(const TpolyXyValues& source, TpolyXyValues& target);
    void copy(const TpolyPolyXYvalues& source, TpolyPolyXYvalues& target);
    void copy(const TpolyXyzValues& source, TpolyXyzValues& target);
    void copy(const TpolyIlist& source, TpolyIlist& target);

    // An index outside the array changes nothing.
    void Delete(TiList& list, int index);
    void Delete(Tdlist& list, int index);
    void Delete(Tpoints& list, int index);
    void Delete(Txyvalues& list, int index);
    void Delete(Txyzvalues& list, int index);
    void Delete(TpolyXyValues& list, int index);
    void Delete(TpolyPolyXYvalues& list, int index);
    void Delete(TpolyPoints& list, int index);
    void Delete(TpolyIlist& list, int index);

    // Inserts after index prior (-1 = at the front); at or past the last index it appends, the
    // point forms through add and so with its duplicate rule.
    void insert(Tpoints& list, int prior, int x, int y);
    void insert(Txyvalues& list, int prior, double x, double y);
    void insert(Txyzvalues& list, int prior, double x, double y, double z);
    void insert(TpolyXyValues& list, int prior, const Txyvalues& xy);
    void insert(TiList& list, int prior, int value);
    void insert(Tdlist& list, int prior, double value);

    int add(TiList& list, int value);
    int add(TcList& list, uint32_t value);
    int add(Tdlist& list, double value);
    int add(Txyvalues& list, double x, double y);
    // The last point counts as equal only when both differences are strictly below tolerance.
    int add(Txyvalues& list, double x, double y, double tolerance);
    int add(Txyvalues& list, const xyrec& xy);
    int add(Txyzvalues& list, double x, double y, double z);
    int add(Tpoints& list, int x, int y);
    int add(TpolyIlist& list, const TiList& value);
    void add(TpolyPoints& list, const Tpoints& xy, bool reverse = false);
    int add(TpolyXyValues& list, const Txyvalues& xy);
    void add(TpolyXyValues& list, const Txyvalues& xy, bool reverse);
    // Lengthens the list with empty chains up to index when needed, then adds to chain index.
    void add(TpolyXyValues& list, int index, double x, double y);
    void add(TpolyXyValues& list, const TpolyXyValues& xy);
    void add(TpolyPolyXYvalues& list, const TpolyXyValues& xy);
    void add(TpolyXyzValues& list, const Txyzvalues& xyz);

    // Sorted insertion: a new value goes after the equal values already there.
    int addSorted(Tdlist& list, double value, bool lowestFirst, bool allowduplicates);
    int addSorted(Tdlist& list, double value, bool lowestFirst);
    int addSorted(TiList& list, int value, bool lowestFirst);
    int addSorted(TiList& list, int value, bool lowestFirst, bool allowduplicates);
    // Ascending by z, which receives u; equal u values are never repeated.
    int addSorted(Txyzvalues& xyu, double x, double y, double u);
    // Ordered by y, which receives u: positions u with a value x at each.
    int addSorted(Txyvalues& xu, double x, double u, bool lowestfirst, bool allowduplicates);
    int addSorted(Txyvalues& xu, double x, double u, bool allowduplicates);
    int addSorted(Txyvalues& xu, double x, double u);
    // Ascending by X.
    int addSorted(Tpoints& pt, int x, int y);

    [[nodiscard]] bool inList(const TiList& list, int value) const;
    [[nodiscard]] bool inList(const Tdlist& list, double value) const;
    [[nodiscard]] bool inList(const Tdlist& list, double value, double tolerance) const;
    [[nodiscard]] bool inList(const Txyvalues& list, double x, double y) const;
    [[nodiscard]] bool inList(const Txyvalues& list, double x, double y, double snap) const;

    [[nodiscard]] int indexOf(const TiList& list, int value) const;
    [[nodiscard]] int indexOf(const TcList& list, uint32_t value) const;
    [[nodiscard]] int indexOf(const Tdlist& list, double value) const;
    [[nodiscard]] int indexOf(const Tpoints& list, int x, int y) const;
    // The first point whose X equals x.
    [[nodiscard]] int indexOf(const Tpoints& list, int x) const;
    [[nodiscard]] int indexOf(const Txyvalues& list, const xyrec& value) const;
    [[nodiscard]] int indexOf(const Txyvalues& list, double x, double y) const;
    [[nodiscard]] int indexOf(const Txyvalues& list, double x, double y, double snap) const;
    [[nodiscard]] int indexOf(const Txyzvalues& list, double x, double y, double z) const;
    // x and y within xysnap, z exact.
    [[nodiscard]] int indexOf(const Txyzvalues& list, double x, double y, double z, double xysnap) const;
    [[nodiscard]] int indexOf(const TpolyIlist& list, const TiList& value) const;

    [[nodiscard]] int count(const TiList& list) const;
    [[nodiscard]] int count(const Txyvalues& list) const;
    [[nodiscard]] int count(const TpolyXyValues& list) const;
    // Points of chain index; 0 for an index outside the list.
    [[nodiscard]] int count(int index, const TpolyXyValues& list) const;

    void reverse(TiList& list);
    void reverse(Tdlist& list);
    void reverse(Tpoints& list);
    void reverse(Txyvalues& list);
    void reverse(Txyzvalues& list);

    // Appends source (last to first when reverse), skipping its first element when it repeats
    // the last element of list, so that a joint is not doubled. Returns list.
    Txyvalues& append(Txyvalues& list, const Txyvalues& source, bool reverse);
    Tpoints& append(Tpoints& list, const Tpoints& source, bool reverse);
    Tdlist& append(Tdlist& list, const Tdlist& source, bool reverse);
    TiList& append(TiList& list, const TiList& source, bool reverse);
    void append(Txyvalues& list, const Txyvalues& source);
    // Comma-separated text; an item holding a comma is quoted.
    void append(std::string& commaStr, const std::string& item);

    // Same points in the same order, or (reverse := true) in the opposite order.
    [[nodiscard]] bool duplicate(const Txyvalues& a, const Txyvalues& b) const;
    bool duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const;

    void swap(int& a, int& b);
    void swap(double& a, double& b);
    // Both indices must be valid; otherwise nothing changes.
    void swap(TiList& list, int a, int b);
    void swap(Tdlist& list, int a, int b);
    void swap(Txyvalues& list, int a, int b);
    void swap(Txyzvalues& list, int a, int b);
    void swap(TpolyIlist& list, int a, int b);
    void swap(TpolyXyValues& list, int a, int b);
};

// ---- Ttrig ----
// Plane trigonometry in world coordinates (y upwards, angles in radians) and the comparisons of
// reals that the geometry shares.
class Ttrig : public TObject {
    KX_CLASS(Ttrig, r_base)
  public:
    static constexpr double defaultEquality = 1e-6;

    double defEquality = defaultEquality;
    // Tolerance of equal (a, b) and equal on points; callers that change it restore it.
    double equality = defaultEquality;
    // Nearest point and position along the segment of the last point-to-segment
    // DistanceLessThan that passed its box test.
    double xc = 0;
    double yc = 0;
    double u = 0;

    // Angles.
    // Two-argument arc tangent; adjacent exactly 0 gives +pi/2 (opposite >= 0) or -pi/2.
    [[nodiscard]] double arcTan(double opposite, double adjacent) const;
    void sinCos(double angle, double& sinA, double& cosA) const;
    // Never fail on arguments slightly outside -1..1: they are limited first.
    [[nodiscard]] long double ArcCos(long double X) const;
    [[nodiscard]] long double ArcSin(long double X) const;
    [[nodiscard]] double Tan(double angle) const;
    // Into 0..2 pi, both ends included; NaN for a value that is not finite.
    [[nodiscard]] double in2pi(double value) const;
    // Into -pi..pi, both ends included; NaN for a value that is not finite.
    [[nodiscard]] double inPi(double value) const;
    // The turn at (x2, y2): right turns positive, left turns negative.
    [[nodiscard]] double changeOfDirection(double x1, double y1, double x2, double y2, double x3,
                                           double y3) const;
    // The angle opposite side a; 0 for a degenerate triangle (a >= b + c).
    [[nodiscard]] double AngleFromKnownSides(double a, double b, double c) const;
    [[nodiscard]] double AngleBetweenLines(double x1, double y1, double x2, double y2, double x3,
                                           double y3) const;
    [[nodiscard]] double AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2,
                                           double x3, double y3, double z3) const;

    // Comparisons.
    [[nodiscard]] bool equal(double a, double b, double snap) const;
    [[nodiscard]] bool equal(double a, double b) const;
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b) const;
    // Relative tolerance: equal when abs(a - b) <= max(min(abs(a), abs(b)) * 1e-12, 1e-12).
    [[nodiscard]] bool greaterEqual(double a, double b) const;
    [[nodiscard]] bool lesserEqual(double a, double b) const;
    [[nodiscard]] bool greater(double a, double b) const;
    [[nodiscard]] bool lesser(double a, double b) const;
    [[nodiscard]] bool lessthan(double v, double v1, double v2) const;
    [[nodiscard]] bool lessthan(double v, double v1, double v2, double v3) const;
    [[nodiscard]] bool morethan(double v, double v1, double v2) const;
    [[nodiscard]] bool morethan(double v, double v1, double v2, double v3) const;
    [[nodiscard]] double greatest(double a, double b) const;
    [[nodiscard]] double greatest(double a, double b, double c) const;
    [[nodiscard]] double greatest(double a, double b, double c, double d) const;
    [[nodiscard]] double least(double a, double b) const;
    [[nodiscard]] double least(double a, double b, double c) const;
    [[nodiscard]] double least(double a, double b, double c, double d) const;
    void order(double& min, double& max) const;
    void order(int& min, int& max) const;
    void swap(double& a, double& b) const;

    // Distances and positions.
    [[nodiscard]] double getdistance(double x1, double y1, double x2, double y2) const;
    [[nodiscard]] double getdistance(double x1, double y1, double z1, double x2, double y2, double z2) const;
    [[nodiscard]] double getdistance(double x, double y) const;
    // Point to point: true when closer than d (strictly); d then receives the distance.
    bool DistanceLessThan(double x1, double y1, double x2, double y2, double& d) const;
    // Point to segment; fills xc, yc and u once past the box test.
    bool DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2, double d);
    double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                      double& yc) const;
    [[nodiscard]] double DistanceTo(double x, double y, double x1, double y1, double x2, double y2) const;
    void getCut(double x1, double y1, double x2, double y2, double u, double& x, double& y) const;

    // Boxes and extents: (x1, y1) the lower corner, (x2, y2) the upper unless ordered here.
    [[nodiscard]] bool inBox(double x, double y, double x1, double y1, double x2, double y2) const;
    // Sharing a point counts, touching included.
    [[nodiscard]] bool BoxesIntersect(double x1, double y1, double x2, double y2, double x3, double y3,
                                      double x4, double y4) const;
    // Sharing some area; touching does not count.
    [[nodiscard]] bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3,
                                    double x4, double y4) const;
    bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      boxrec& box) const;
    [[nodiscard]] bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3,
                                        double x4, double y4) const;
    [[nodiscard]] bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3,
                                        double x4, double y4, double snap) const;
    [[nodiscard]] bool TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3,
                                     double x1, double y1, double x2, double y2) const;
    [[nodiscard]] bool TriangleInBox(int tx1, int ty1, int tx2, int ty2, int tx3, int ty3,
                                     const TRect& box) const;
    void triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3, double& left,
                        double& bottom, double& right, double& top) const;

    // Sides and triangles: a point is right of the directed line when its cross value is below 0.
    bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2, bool& onTheLine) const;
    [[nodiscard]] bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2) const;
    [[nodiscard]] bool rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2) const;
    // Strictly inside, or a vertex; a point on an edge between vertices is not in.
    [[nodiscard]] bool pointInTriangle(double x, double y, double x1, double y1, double x2, double y2,
                                       double x3, double y3) const;
    // Inside or on any edge.
    [[nodiscard]] bool InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2,
                                      double x3, double y3) const;
};

// ---- Trandom ----
// Pseudo-random numbers in independent streams named by id: a stream's sequence depends only on
// its start seed, which depends only on the order in which ids are first used.
class Trandom : public TObject {
    KX_CLASS(Trandom, r_base)
  public:
    Trandom() = default;
    ~Trandom() override;

    int currentId = -1;
    int lastIndex = -1;
    int defStartSeed = 1;
    // One entry per stream in order of first use: X the id, Y the current seed.
    Tpoints pt;

    void clear();
    void setStartSeed(int value);
    int getIndex(int id);
    // 0 <= n < range; range 0 gives 0.
    int RandomI(int id, int range);
    // 0 <= r < 1; exact in a double, as the seed has 32 bits.
    double RandomD(int id);
    double value(int id);
    int value(int id, int range);
};

extern Tutil* util;
extern Ttrig* trig;

// ==== end of helper objects ====

// ==== settings ini ====

// ==== end of settings ini ====

// ==== frame bitmap with canvas ====
#include "graphics.h"
#include "r_bitmapRaw.h"

// A 24-bit raw bitmap with a canvas drawing on the bitmap's own device context: pixel work and
// canvas drawing act on the same pixel memory, in the order they are called. It keeps its canvas on
// the current device context itself: users must not assign onChangeSize.
class Tbm24 : public TrawBitmap24 {
    KX_CLASS(Tbm24, r_base)
  public:
    Tbm24();
    ~Tbm24() override;
    // Made on first use; its font, pen and brush stay set across size changes and loads.
    TCanvas* getcv();
    TCanvas* canvas() { return getcv(); }
    TrawBitmap24* getRaw() { return this; }
    TrawBitmap24* raw() { return this; }
    void doChangeSize(TObject* sender);
    using TrawBitmap24::Draw;
    using TrawBitmap24::DrawExtract;
    void Draw(TCanvas* target);
    void Draw(TCanvas* target, int x, int y);
    void DrawExtract(TCanvas* target, const TRect& source, const TRect& targetBox);

  protected:
    void dcReleased() override;

  private:
    std::unique_ptr<TCanvas> cv;
};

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
