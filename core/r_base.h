#pragma once
// The library's base unit: the environment object, the root object and base control, object
// release and delayed events, and the process-wide helper objects.
#include "classes.h"
#include "forms.h"
#include "r_Monitors.h"
#include "sysutils.h"
#include "types.h"

#include <bitset>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Tos;
class TKXini;
namespace r_LiteIni {
class TnameIndex;
}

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
    // For objects made by the hundred thousand (drawing objects): left out of the set of live
    // objects, which only senders of delayed calls and owners of procedure names need.
    struct Untracked {};
    explicit TkxObject(Untracked) : ftracked(false) {}
    bool ftracked = true;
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
    // Taken when the sender is set: a sender that is not a library object (a form) may be gone
    // when the event is due, and the log line must not read it then.
    std::string senderName;
};

// ==== end of TDelayedEvent ====

// ==== Tos ====
// The environment object's operations are grouped by topic; each group keeps its own block in the
// class below so that the groups grow independently.

class TDelayedEvent;
class Trandom;
class TKXhintWindow;
class TLabel;
class Tblend;
class Tview;
class Tbm24;
class TMetafile;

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
    // The library's application ini (the routine settings()), made on first use.
    TKXini* settings() const;
    // Marks the application ini changed (the routine setChanged()); fits an event slot.
    void setChanged(TObject* sender);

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

    // ---- helper objects ----
    // The process-wide helper objects made with the environment object, in this order: the dialog
    // colour and reference bitmap, the monitor list and the screen's scaling, the theme colours,
    // the utility, units and trigonometry objects (when not made before), the program's fonts, the
    // font manager and the user-interface font, the screen measures, the tool cursors, the blender,
    // the hint window class and the message hook. Freed in the reverse order of need at the end.
    void makeHelperObjects();
    void releaseHelperObjects();
    // Adds the program's fonts from the resource folder to this process (the fonts not added
    // before) and tells the windows when one was added; the default font is "Open Sans" when the
    // screen has it then.
    void installProgramFonts();
    void loadToolCursors();
    // Adds one font file to this process under its listed name, unless a font of that name was
    // added before; false when the file is missing or holds no font.
    bool loadFont(const std::string& name, const std::string& filename);
    [[nodiscard]] HCURSOR toolCursor(int number) const;
    std::unique_ptr<TBitmap> refbm;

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
    // folded; the first match wins. A line without '=' matches no key, not even the empty one.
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
    // Replaces the first entry of key or appends key=value. An entry stays one line: each line
    // break in value (CR LF, CR or LF) is stored as one blank, and a key that would not read back
    // as itself (a line break, '=', or '[' as its first non-blank character) is logged and not
    // written.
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
    // '/' and '\' both count as folder delimiters in the names given; folders built here end with
    // '/'. Hidden files are dot-files: listings leave them out, and a listing is sorted by name
    // without regard to case (each mask of a listing in turn).
    [[nodiscard]] bool FileExists(const std::string& FileName) const;
    // Only an absolute path passes the drive test: a relative path is reported missing.
    [[nodiscard]] bool DirectoryExists(std::string Dir) const;
    // A name without any delimiter is its own path.
    [[nodiscard]] std::string ExtractFilePath(const std::string& FileName) const;
    [[nodiscard]] std::string ExtractFileName(const std::string& FileName) const;
    [[nodiscard]] std::string ExtractFilePrefix(const std::string& FileName) const;
    // Lower-case, without the dot; a dot in a folder name does not count.
    [[nodiscard]] std::string ExtractFileExt(const std::string& FileName) const;
    void appendBackslash(std::string& dir) const;
    bool MakeDirectory(std::string Dir);
    bool ValidFilename(const std::string& Filename, bool NewDirAllowed);

    // Handles are -1 when no file is open; positions and sizes are 32-bit.
    bool fileOpen(int& f, const std::string& filename) const;
    bool fileamend(int& f, const std::string& filename) const;
    bool fileCreate(int& f, const std::string& filename) const;
    [[nodiscard]] int filePosition(int f) const;
    [[nodiscard]] bool fileEnd(int f) const;
    [[nodiscard]] int filesize(int f) const;
    bool FileSeek(int f, int position) const;
    uint32_t FileRead(int f, void* v, uint32_t size) const;
    bool FileWrite(int f, const void* v, uint32_t size) const;
    bool FileClose(int f) const;
    [[nodiscard]] uint32_t getfilesize(const std::string& filename) const;
    [[nodiscard]] std::string getfilesizeStr(uint32_t size) const;
    [[nodiscard]] std::string getfilesizeStr(const std::string& filename) const;

    // Creation (the earlier of change and write time here) and last-write times as stored (UTC),
    // at the two-second resolution of DOS file dates; 0 when the file does not exist.
    [[nodiscard]] TDateTime FileDateTime(const std::string& filename) const;
    [[nodiscard]] TDateTime FileLastModified(const std::string& filename) const;
    // Local times; the access and last-write times are set (a creation time cannot be set here).
    bool SetDateTime(const std::string& FileName, TDateTime dtCreation, TDateTime dtLastAccessTime,
                     TDateTime dtLastWriteTime) const;
    [[nodiscard]] TDateTime GetDirectoryDate(std::string Folder) const;

    // Text files are read as UTF-8 (a byte-order mark honoured, Windows-1252 for bytes that are not
    // UTF-8) and written as UTF-8.
    [[nodiscard]] std::string ReadTextFile(const std::string& filename) const;
    // Writes a new file beside the old one and renames it over it, so that the file holds either
    // the new text or the old one; false when it could not be written (callers may ignore that).
    bool WriteTextFile(const std::string& filename, const std::string& s) const;
    void AppendToTextFile(const std::string& filename, const std::string& s) const;

    [[nodiscard]] bool readOnlyFile(const std::string& filename) const;
    void clearReadOnly(const std::string& filename) const;
    // In use: it is read-only, cannot be opened for writing, or another process holds a lock on it.
    [[nodiscard]] bool FileInUse(const std::string& fName) const;
    [[nodiscard]] bool IsDirectoryWriteable(const std::string& dir) const;

    bool deletefile(const std::string& filename);
    bool copyfile(const std::string& source, const std::string& target);
    void copyDirectory(std::string source, std::string target);
    bool clearDirectory(std::string path, bool removeit);

    // Listings clear items first; ext may name several extensions separated by commas.
    bool FileListEx(std::string dir, std::string prefix, const std::string& ext, TStrings* items,
                    bool shortformat) const;
    bool FileList(const std::string& dir, const std::string& ext, TStrings* items) const;
    bool ShortFileList(const std::string& dir, const std::string& ext, TStrings* items) const;
    bool doSubDir(std::string dir, TStrings* items, bool longname) const;
    bool SubDirList(const std::string& dir, TStrings* items) const;
    bool SubDirListShort(const std::string& dir, TStrings* items) const;
    bool FileListWithSubdirs(const std::string& dir, const std::string& prefix, const std::string& ext,
                             TStrings* items) const;
    [[nodiscard]] int FileCountWithSubdirs(const std::string& dir, const std::string& ext) const;

    // ---- path tokens, temporary and automatic file names ----
    // A stored name may begin with a token that stands for a folder ending with '/': "<root>" the
    // base folder, "<root parent>" its parent, "<mydocs>" the Documents folder, "<path>" the folder
    // of a reference file and "<my data>" the default data folder. Folders are compared with exact
    // letter case, as the file system tells names apart by case.
    // Expands a token in filename and tells whether the result exists (as a folder when asDir); a
    // name without token that exists nowhere, not even in the base folder, is cleared.
    bool checkpath(const std::string& refname, std::string& filename, bool asDir);
    bool checkpath(const std::string& refname, std::string& filename);
    bool checkpath(std::string& filename);
    [[nodiscard]] std::string checkPathReverse(const std::string& refname, const std::string& filename) const;
    [[nodiscard]] std::string checkPathReverse(const std::string& filename) const;
    // The same for "<root>", "<root parent>" and "<mydocs>" with a root folder given by the caller.
    [[nodiscard]] std::string detoken(const std::string& rootdir, const std::string& path) const;
    [[nodiscard]] std::string enToken(std::string rootdir, const std::string& path) const;
    // The program's temporary folder, created when missing: "Corvath-" and the user's name, then the
    // program's name, in the system's temporary folder ($TMPDIR, else /tmp). The user's folder must
    // be a real folder of this user that no one else may write to (made with mode 0700); when it is
    // not, "Corvath-temp/" and the program's name in $XDG_RUNTIME_DIR, else in the user's cache
    // folder. Empty, logged, when no such place can be had.
    std::string getTempDir();
    std::string tempfiledir() { return getTempDir(); }
    // Names of files that do not exist yet; the files are not created.
    std::string tempfilename(const std::string& ext);
    std::string tempfilename();
    std::string autofilename(const std::string& dir, const std::string& prefix, const std::string& ext);
    std::string autofilename(const std::string& dir, const std::string& ext);
    void clearTempDir();

    std::string ftempfiledir;

    // ---- shell, shortcuts and blob formats ----
    // The folder of a special-folder code (5 Documents, 20 fonts, 28 local and 35 common application
    // data, 37 the system's programs, 38 programs installed apart) with a trailing '/'; empty for a
    // code that has no folder here.
    [[nodiscard]] std::string LocationOf(int code) const;
    // The desktop learns of changed file associations from their files here: nothing to do.
    void RefreshAssociations() const;
    // Runs a program and waits for it to end, handling the application's messages meanwhile;
    // ParamString is split at blanks, double quotes keep an argument together. False when it could
    // not be started (or did not end normally); true whatever its exit code. Once the application
    // is terminating, messages are no longer handled and the call just waits for the program; an
    // exception from a message handler leaves the call only after the program has ended.
    bool ExecAndWait(std::string ExecuteFile, const std::string& ParamString) const;
    // Control libraries are not registered on this system: always false.
    bool RegisterOCX(const std::string& dllpath) const;
    // Shortcuts are desktop entries (".desktop" files; a name ending in ".lnk" stands for the same
    // name ending in ".desktop") or symbolic links. The target is the program of an application
    // entry, the file or address of a link entry, or the file a symbolic link points to; empty
    // when the file is none of these.
    [[nodiscard]] std::string GetShortcutTarget(const std::string& LinkFileName) const;
    // An application entry when target is a program, else a link entry; false when it could not
    // be written.
    bool MakeShortcut(std::string LinkFileName, const std::string& target, const std::string& params) const;
    // The format code of a blob of size bytes by its first bytes: 5 JPEG (also when nothing
    // matches), 3 bitmap, 33 PDF, 140 PNG, 156 notes, and for a file wrapped as "KXBLOB" the code of
    // its stored name, which name receives. 0 for no blob (a null pointer or no bytes). Nothing
    // beyond size is read.
    int blobFormat(const void* pt, int64_t size, std::string& name) const;
    [[nodiscard]] int blobFormat(const void* pt, int64_t size) const;
    // The bitmap as a BMP file from the stream's start: the stream is first sized to the bitmap's
    // rows plus the two headers, and grows when the file is longer (a 1-bit bitmap's palette). An
    // empty bitmap empties the stream.
    void SaveBitmap(TBitmap* bm, TMemoryStream* mem) const;
    // The same bytes; the streams' positions are not changed.
    [[nodiscard]] bool BlobsEqual(TMemoryStream* msOne, TMemoryStream* msTwo) const;
    [[nodiscard]] bool isEqual(const void* a, const void* b, int size) const;

    // ---- file-type table ----
    // The code of a file name by its extension, or of a whole word used as a key ("arcinfo",
    // "*"); a name ending with a folder delimiter is a folder (254). default when nothing matches,
    // 0 for an empty name. With no match and default 0, an existing file is tested for the header
    // of a USGS Digital Orthoquad.
    [[nodiscard]] int getFileTypeEx(const std::string& name, int Default) const;
    [[nodiscard]] int getFileType(const std::string& name) const;
    // The extension that files of the code get: "*" for a code without one, empty for a folder.
    [[nodiscard]] std::string getEXT(int ftype) const;
    // The text a file dialog shows for the code, translated in the group "file types".
    std::string fileDescription(int code);
    [[nodiscard]] int FileClass(int fType) const;
    [[nodiscard]] std::string fileclassName(int value) const;
    // The desktop's icon for files of the type (16 pixels when small, else 32), which the caller
    // destroys; null when there is none (no running application to make it).
    [[nodiscard]] HICON getIcon(int fType, bool small) const;
    // A new 24-bit bitmap of 32 x 32 pixels in pure red with the screen's cursor of that id drawn
    // at (0, 0) in its default size; only the red when there is no such cursor picture.
    [[nodiscard]] std::unique_ptr<TBitmap> CursorToBitmap(int cursor) const;

    // ---- data-type names, viewing files and file associations ----
    // The names of the field-type codes of attribute columns; empty for a code without one.
    [[nodiscard]] std::string dataTypeStr(int ftType) const;
    // Exact comparison: only the names of types 19, 11, 9, 6, 5 and 3; anything else is 1.
    [[nodiscard]] int dataTypeFromStr(const std::string& s) const;
    // 3 integer, 6 double, 15 blob or 1 string.
    [[nodiscard]] int genericType(int ftType) const;
    // Opens a file for the user with the desktop's program for its kind. A ".kxlink" file is
    // followed to the file or web address it holds; web addresses go to the browser and pictures
    // to the desktop's picture viewer, and both give false though shown. True only when the
    // desktop took the file; a missing file is refused. With parameters the associated program
    // is started with them and the file; hidden has no counterpart here.
    bool ViewFile(const std::string& filename);
    bool ViewFile(const std::string& filename, const std::string& parameters);
    bool ViewFile(const std::string& filename, const std::string& parameters, bool hidden);
    // The full path of the program of the desktop's default application for the MIME type of the
    // name's extension (the whole name without a '.'); empty when there is none.
    [[nodiscard]] std::string GetAssociation(const std::string& FileName) const;
    // Installs icoFile as the icon of the library's file type for the current user: a MIME
    // package "KX_" + ext with the description and the icon, in the user's data folder; the
    // desktop is not refreshed. False when that icon is already installed or it cannot be.
    bool AssociateIcon(int ftype, const std::string& icoFile, const std::string& description);
    // Where documents and pictures are handed to the desktop; when assigned it
    // is called instead, with the file or address, and its answer counts as the desktop's.
    std::function<bool(const std::string&)> onShellOpen;

    // ---- zip archives and streams ----
    // Every entry of the archive into targetdir; false on any failure.
    bool unzip(const std::string& source, const std::string& targetdir);
    // Decompresses a gzip file into a text file named as source without its last two characters
    // plus ext, lines ended by CR LF in the text's own encoding, and returns that name. Raises
    // EFOpenError for a missing file, EReadError for data that is not gzip and EFCreateError when
    // the output cannot be written.
    std::string UnzipGZ(const std::string& source, const std::string& ext);

    // ---- screen scaling and monitors ----
    // Design pixels (sizes on a 96 dots-per-inch screen) become screen pixels through the font
    // magnification (the primary monitor's DPI / 96, read once), the screen correction, the
    // process-wide and the user's magnification and, when set, the design-width factor.

    // The first read fixes ffdpi and the font magnification from the primary monitor's raw DPI
    // (at least 96); the result is that DPI over the screen correction.
    double screenDPI() { return getdpi(); }
    double getdpi();
    double screenPPMM() const { return getppmm(); }
    double getppmm() const;
    double RawScreenPpmm() const { return fRawPpmm; }
    double screenCorrection() const { return fcorrect; }
    void setcorrect(double value) { fcorrect = value; }
    // fffontMagnification times the current monitor's magnification (1 without a monitor).
    double fontMagnification() const;
    double ffontMagnification() const { return fontMagnification(); }
    void setMagnify(double value) { fffontMagnification = value; }
    const std::string& fontname() const { return ffontname; }
    void setfontname(const std::string& Value);
    const std::string& defFontName() const { return fdeffontname; }
    void setdesignWidth(int Value);
    TscreenInfo2* screenInfo() const { return fscreenInfo.get(); }

    [[nodiscard]] int gp(int pixels) const;
    [[nodiscard]] int gp(double pixels) const;
    [[nodiscard]] int growPixels(int pixels) const;
    [[nodiscard]] double gpd(double pixels) const;
    // A size times the font magnification, the user interface's and the user's, over the correction.
    [[nodiscard]] double magnified(double size) const;
    [[nodiscard]] int shrinkPixels(int pixels) const;
    // Millimetres as screen pixels; at least 1 for a positive length.
    [[nodiscard]] int pixels(double mms) const;
    [[nodiscard]] int fontsize(double fonttypefactor, double height) const;
    [[nodiscard]] int fontsize(double height) const;
    [[nodiscard]] int fontsize() const;
    int fontsize(const std::string& name, double height);
    [[nodiscard]] int ArialFontSize(double height) const;
    // fauto := minus the applied scaling ("AppliedDPI") over 96; a missing value raises the
    // registry's error.
    void UseWindowsfontScaling();
    // Rescales the child controls of win after the font magnification changed from
    // oldmagnification.
    void RescaleControl(TWinControl* win);
    // Edge code of (x, y) against box within snap pixels (1 top, 2 left, 4 bottom, 8 right, +512
    // inside) and its sizing cursor.
    [[nodiscard]] int hitbox(const TRect& box, int x, int y, int snap, int& cursor) const;
    [[nodiscard]] int hitbox(const TRect& box, int x, int y, int snap) const;
    [[nodiscard]] TRect workarea() const;

    std::unique_ptr<TmyMonitors> monitors;
    std::unique_ptr<TscreenInfo2> fscreenInfo;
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

    // The application's message hook: sees every queued message first. Notifications that hand a
    // window handle (onMouseActivity) or a packed cursor position (onMouseMoving) pass it in the
    // place of the sender, as reinterpret_cast<TObject*> of the value.
    void MsgHandler(tagMSG& Msg, bool& Handled);
    // True when abort was set or Escape is held or went down since the last query; it stays true
    // until setabort(false) while Escape is up.
    bool getabort();
    void setabort(bool Value);
    bool abort() { return getabort(); }
    // Waits for the left button to come up over win and keeps that message from it; returns at
    // once when the button is not held.
    void absorbMouseUp(HWND win);
    void toScreen(HWND win, int& x, int& y) const;
    bool isMouseButtonDown() const;
    bool isShiftKeyDown() const;
    bool isControlKeyDown() const;
    bool isAltKeyDown() const;
    // The focused control is a text box (an edit or a memo).
    bool isEditActive() const;
    // More than 200 ms since the previous call.
    bool checkmenu();
    // No queue of the system's to take a message from here: does nothing.
    void ClearNull();
    void sound(int choice);
    void gotoWeb(const std::string& url);
    void gotoWeb(const std::string& base, const std::string& page);
    // What gotoWeb opens: a "file" address becomes the path it names (the %20 blanks decoded, the
    // part after '#' dropped), anything else stays as it is; page is appended.
    static std::string webTarget(const std::string& base, const std::string& page);
    const std::string& HelpTopic() const { return ftopic; }
    void setTopic(const std::string& Value);
    void Launch(const std::string& exeName, const std::string& commandLine, bool hidden);
    void ReStart(const std::string& commandLine);
    // There is no list of Windows services here: false, the list unchanged.
    bool windowsServices(TStrings* list);
    void MemoryStatus(uint32_t& totalMb, uint32_t& usedMb);
    // The application's OnShowHint handler: another control's hint shows 50 ms after this one.
    void doShowHint(std::string& HintStr, bool& CanShow, THintInfo& HintInfo);

    tagMSG lastMsg;
    HWND priorWin = nullptr;
    bool wheelPositive = false;
    TPoint wheelPos;
    HWND wheelWin = nullptr;
    TWinControl* wheelCtrl = nullptr; // valid while the wheel message is being handled
    uint32_t menuTickcount = 0;
    HWND absorbWin = nullptr; // the window whose next left-button release absorbMouseUp keeps
    THintWindowClass hintclass; // the application's hint window class before the library's
    // Makes MsgHandler the application's message hook and the library's hint window its hint
    // window (at creation); takes the hook off again (at destruction).
    void installMessageHook();
    void removeMessageHook();

    // ---- message boxes ----
    void winYo(const std::string& s);

    // ---- canvas drawing helpers ----
    // Sizes given as design pixels are scaled for the screen. Point lists take their ring lengths
    // from polys; lengths that are negative or run past the points draw nothing.
    void tick(TCanvas* canvas, int x, int y);
    TRect tick(TCanvas* canvas, const TRect& box);
    TRect drawCloseCross(TCanvas* canvas, const TRect& box, int semiwidth);
    TRect drawCloseCross(TCanvas* canvas, const TRect& box);
    TRect drawRightArrow(TCanvas* canvas, const TRect& box, bool open);
    void anchor(TCanvas* canvas, int x, int y);
    void NullFill(TCanvas* canvas, const TRect& box, int colour, int backColour);
    void NullFill(TCanvas* canvas, const TRect& box);
    void PaleFill(TCanvas* canvas, const TRect& box);
    // Nothing for a hatch code outside 2-7 or a gap of 0 or less.
    void drawHatch(TCanvas* canvas, const TRect& box, int hatch, int gap);
    void drawPage(TCanvas* canvas, const TRect& viewbox, const TRect& page);
    // The bar's length in pixels; nothing is drawn (0) for a scale or width that is not positive.
    int DrawMiniScaleBar(TCanvas* canvas, int x, int y, int maxwidth, double scale, bool isLL);
    int DrawMiniScaleBar(TCanvas* canvas, int x, int y, int maxwidth, double scale);
    int TextWidthBracket(TCanvas* canvas, const std::string& value, const std::string& bracketvalue);
    void TextOutBracket(TCanvas* canvas, int x, int y, const std::string& value, const std::string& bracketvalue);
    // Nothing when the font's ascent has no height above its internal leading.
    void setTextHeight(TCanvas* canvas, int h);
    void textOut(TCanvas* canvas, int x, int y, const std::string& s);
    void textOutMultiline(TCanvas* canvas, int x, int y, const std::string& s);
    void CharOut(TCanvas* canvas, const std::string& fontname, int x, int y, uint16_t code);
    void CharOut(TCanvas* canvas, int x, int y, uint16_t code);
    // Smoothed by drawing at double size; an ellipse too large for that, or outside the canvas's
    // clip box, is drawn plainly.
    void Ellipse(TCanvas* canvas, int x1, int y1, int x2, int y2);
    void polyline(HDC dc, const Tpoints& a, const TiList& polys);
    void polygon(HDC dc, const Tpoints& a, const TiList& polys);
    void polyline(TCanvas* canvas, const Tpoints& a, const TiList& polys);
    void polygon(TCanvas* canvas, const Tpoints& a, const TiList& polys);
    // Translucent within the canvas's own clip box.
    void polygon(TCanvas* canvas, const Tpoints& a, const TiList& polys, int opacity);
    void polygon(TCanvas* canvas, const TRect& cliprect, const Tpoints& a, const TiList& polys, int opacity);
    // Pictures fitted into box with their aspect ratio kept and centred; a picture or box without
    // width or height draws nothing (used is then the empty rectangle at the box's top-left).
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used, int bmwidth, int bmheight,
                     int stretchMode);
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used, int bmwidth, int bmheight);
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, TRect& used);
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box);
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, int bmwidth, int bmheight);
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, int transparentColour);
    void BitmapToBox(TCanvas* canvas, TBitmap* bm, const TRect& box, bool transparent);
    void BitmapToBox(TCanvas* canvas, Tbm24* bm, const TRect& box);
    void GraphicToBox(TCanvas* canvas, TBitmap* g, const TRect& box);
    void GraphicToBox(TCanvas* canvas, TBitmap* g, const TRect& box, int transparentColour);
    // Enhanced metafiles cannot be played here: the margins are painted and the fitted box returned.
    TRect MetafileToBox(TCanvas* canvas, TMetafile* emf, const TRect& box, bool transparent);
    TRect MetafileToBox(TCanvas* canvas, TMetafile* emf, const TRect& box);
    // Linked documents have no counterpart here: always null.
    std::unique_ptr<TBitmap> OLEtoBmp(const std::string& filename, double ppmm);
    std::unique_ptr<TMetafile> OLEtoMetafile(const std::string& filename);
    [[nodiscard]] bool PtInRect(const TRect& rect, int x, int y) const;
    [[nodiscard]] int boxHit(const TRect& t, int x, int y, int margin) const;
    [[nodiscard]] int boxHit(const TRect& t, int x, int y) const;
    void partialDraw(Tview* view);

    std::unique_ptr<TBitmap> ebm;
    std::unique_ptr<TBitmap> bbm;
    std::unique_ptr<TBitmap> stripBM;
    // The shared off-screen bitmap of the owner-drawn buttons (24-bit), made on first use and only
    // ever enlarged: it is at least width x height after the call. All buttons paint through it in
    // turn on the user-interface thread.
    TBitmap* gettempbm(int width, int height);
    std::unique_ptr<TBitmap> tempbm;
    TNotifyEvent onPartialDraw;
    uint32_t drawCnt = 0;
    std::unique_ptr<Tblend> blend;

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

  private:
    bool unassignObject(TObject*& ob, bool showerror, const std::string& context);
    void unassignLater(TObject* ob, int delayMs);
};

// ==== end of Tos ====

// ==== file types ====
// Codes of the kinds of file the library reads, writes or offers in file dialogs. Two names may
// share a code; 60, 134 and 151 are not used.
inline constexpr int file_unknown = 0;
inline constexpr int file_dra = 1;
inline constexpr int file_loc = 2;
inline constexpr int file_bmp = 3;
inline constexpr int file_tiff = 4;
inline constexpr int file_tif = 4;
inline constexpr int file_jpeg = 5;
inline constexpr int file_shp = 6;
inline constexpr int file_dxf = 7;
inline constexpr int file_mif = 8;
inline constexpr int file_ntf = 9;
inline constexpr int file_htm = 10;
inline constexpr int file_ter = 11;
inline constexpr int file_rst = 12;
inline constexpr int file_doq = 13;
inline constexpr int file_ecw = 14;
inline constexpr int file_dbf = 15;
inline constexpr int file_mdb = 16;
inline constexpr int file_geo = 17;
inline constexpr int file_emf = 18;
inline constexpr int file_rtf = 19;
inline constexpr int file_txt = 20;
inline constexpr int file_mpk = 21;
inline constexpr int file_xy = 22;
inline constexpr int file_stl = 23;
inline constexpr int file_xls = 24;
inline constexpr int file_zip = 25;
inline constexpr int file_pmf = 26;
inline constexpr int file_csv = 27;
inline constexpr int file_ntf_LL = 28;
inline constexpr int file_ntf_contours = 29;
inline constexpr int file_ntf_DTM = 30;
inline constexpr int file_arc = 31;
inline constexpr int file_doc = 32;
inline constexpr int file_pdf = 33;
inline constexpr int file_wpt = 34;
inline constexpr int file_dll = 35;
inline constexpr int file_elk = 36;
inline constexpr int file_clp = 37;
inline constexpr int file_rub = 38;
inline constexpr int file_syb = 39;
inline constexpr int file_kxs = 40;
inline constexpr int file_ntf_oscar = 41;
inline constexpr int file_log = 42;
inline constexpr int file_mtx = 43;
inline constexpr int file_grd = 44;
inline constexpr int file_srf = 45;
inline constexpr int file_ap_csv = 46;
inline constexpr int file_exe = 47;
inline constexpr int file_e00 = 48;
inline constexpr int file_dlg = 49;
inline constexpr int file_grs = 50;
inline constexpr int file_ini = 51;
inline constexpr int file_rt1 = 52;
inline constexpr int file_vxp = 53;
inline constexpr int file_kxe = 54;
inline constexpr int file_ktb = 55;
inline constexpr int file_trk = 56;
inline constexpr int file_mst = 57;
inline constexpr int file_mtk = 58;
inline constexpr int file_tra = 59;
inline constexpr int file_xyz = 61;
inline constexpr int file_dem = 62;
inline constexpr int file_ddf = 63;
inline constexpr int file_tri = 64;
inline constexpr int file_smp = 65;
inline constexpr int file_lin = 66;
inline constexpr int file_map = 67;
inline constexpr int file_doqNE = 68;
inline constexpr int file_doqSE = 69;
inline constexpr int file_doqSW = 70;
inline constexpr int file_doqNW = 71;
inline constexpr int file_gpl = 72;
inline constexpr int file_gml = 73;
inline constexpr int file_svg = 74;
inline constexpr int file_bna = 75;
inline constexpr int file_dat = 76;
inline constexpr int file_apr = 77;
inline constexpr int file_img = 78;
inline constexpr int file_hgt = 79;
inline constexpr int file_ptp = 80;
inline constexpr int file_mat = 81;
inline constexpr int file_act = 82;
inline constexpr int file_sfb = 83;
inline constexpr int file_edx = 84;
inline constexpr int file_xml = 85;
inline constexpr int file_vot = 86;
inline constexpr int file_vog = 87;
inline constexpr int file_vod = 88;
inline constexpr int file_sdf = 89;
inline constexpr int file_svb = 90;
inline constexpr int file_plh = 91;
inline constexpr int file_svk = 92;
inline constexpr int file_sva = 93;
inline constexpr int file_svp = 94;
inline constexpr int file_svn = 95;
inline constexpr int file_svs = 96;
inline constexpr int file_mbk = 97;
inline constexpr int file_mpp = 98;
inline constexpr int file_vol = 99;
inline constexpr int file_jp2 = 100;
inline constexpr int file_kxdra = 101;
inline constexpr int file_svt = 102;
inline constexpr int file_svtp = 103;
inline constexpr int file_styles = 104;
inline constexpr int file_projection = 105;
inline constexpr int file_rtfpanel = 106;
inline constexpr int file_scalebar = 107;
inline constexpr int file_north = 108;
inline constexpr int file_title = 109;
inline constexpr int file_legend = 110;
inline constexpr int file_word = 111;
inline constexpr int file_image = 112;
inline constexpr int file_page = 113;
inline constexpr int file_ps = 114;
inline constexpr int file_eps = 115;
inline constexpr int file_vector = 116;
inline constexpr int file_layers = 117;
inline constexpr int file_project = 118;
inline constexpr int file_multi = 119;
inline constexpr int file_surface = 120;
inline constexpr int file_pal = 121;
inline constexpr int file_dsn = 122;
inline constexpr int file_datalink = 123;
inline constexpr int file_picklist = 124;
inline constexpr int file_kml = 125;
inline constexpr int file_kmz = 126;
inline constexpr int file_featurelist = 127;
inline constexpr int file_symbol = 128;
inline constexpr int file_symbols = 129;
inline constexpr int file_KXcolour = 130;
inline constexpr int file_sid = 131;
inline constexpr int file_html = 132;
inline constexpr int file_view = 133;
inline constexpr int file_topo = 135;
inline constexpr int file_kxxml = 136;
inline constexpr int file_mssql = 137;
inline constexpr int file_mysql = 138;
inline constexpr int file_oracle = 139;
inline constexpr int file_png = 140;
inline constexpr int file_time = 141;
inline constexpr int file_avi = 142;
inline constexpr int file_sqlite = 143;
inline constexpr int file_ado = 144;
inline constexpr int file_kxform = 145;
inline constexpr int file_gpx = 146;
inline constexpr int file_kxbits = 147;
inline constexpr int file_kxter = 148;
inline constexpr int file_kxstyle = 149;
inline constexpr int file_kxtemplate = 150;
inline constexpr int file_kxlayer = 152;
inline constexpr int file_kxsymbol = 153;
inline constexpr int file_asc = 154;
inline constexpr int file_kxrange = 155;
inline constexpr int file_kxnotes = 156;
inline constexpr int file_kxdatum = 157;
inline constexpr int file_kxproj = 158;
inline constexpr int file_kxlist = 159;
inline constexpr int file_docx = 160;
inline constexpr int file_gif = 161;
inline constexpr int file_xlsx = 162;
inline constexpr int file_accdb = 163;
inline constexpr int file_kxproject = 164;
inline constexpr int file_vml = 165;
inline constexpr int file_wms = 166;
inline constexpr int file_mp3 = 167;
inline constexpr int file_mov = 168;
inline constexpr int file_qt = 169;
inline constexpr int file_kxtokens = 170;
inline constexpr int file_kxlingua = 171;
inline constexpr int file_kxwebmap = 172;
inline constexpr int file_kxprojection = 173;
inline constexpr int file_kxsight = 174;
inline constexpr int file_kxbands = 175;
inline constexpr int file_kxcontext = 176;
inline constexpr int file_kxnet = 177;
inline constexpr int file_kxnal = 178;
inline constexpr int file_kxwms = 179;
inline constexpr int file_swf = 180;
inline constexpr int file_kxstyles = 181;
inline constexpr int file_osm = 182;
inline constexpr int file_KXlegend = 183;
inline constexpr int file_KXcollar = 184;
inline constexpr int file_KXpage = 185;
inline constexpr int file_KXweb = 186;
inline constexpr int file_tab = 187;
inline constexpr int file_KXscript = 188;
inline constexpr int file_KXtri = 189;
inline constexpr int file_wmf = 190;
inline constexpr int file_KXtree = 191;
inline constexpr int file_brindle = 192;
inline constexpr int file_views = 193;
inline constexpr int file_KXroad = 194;
inline constexpr int file_bz = 195;
inline constexpr int file_camera = 196;
inline constexpr int file_ukbase = 197;
inline constexpr int file_landform = 198;
inline constexpr int file_template = 199;
inline constexpr int file_tokens = 200;
inline constexpr int file_prj = 201;
inline constexpr int file_basemap = 202;
inline constexpr int file_gaz = 203;
inline constexpr int file_obj = 204;
inline constexpr int file_script = 205;
inline constexpr int file_colours = 206;
inline constexpr int file_shortcuts = 207;
inline constexpr int file_criteria = 208;
inline constexpr int file_gz = 209;
inline constexpr int file_j2k = 210;
inline constexpr int file_gpkg = 211;
inline constexpr int file_analysis = 212;
inline constexpr int file_terstyle = 213;
inline constexpr int file_geojson = 214;
inline constexpr int file_kxtiles = 215;
inline constexpr int file_locations = 216;
inline constexpr int file_wmts = 217;
inline constexpr int file_wkt = 218;
inline constexpr int file_trees = 219;
inline constexpr int file_brindleDb = 220;
inline constexpr int file_terdb = 221;
inline constexpr int file_db = 222;
inline constexpr int file_wnp = 223;
inline constexpr int file_fields = 224;
inline constexpr int file_draDb = 225;
inline constexpr int file_directory = 254;
inline constexpr int file_any = 255;

// Classes of file types.
inline constexpr int file_class_unknown = 0;
inline constexpr int file_class_vector = 1;
inline constexpr int file_class_bitmap = 2;
inline constexpr int file_class_data = 3;
inline constexpr int file_class_dem = 4;
inline constexpr int file_class_resource = 5;
inline constexpr int file_class_remote = 6;
inline constexpr int file_class_vector_export = 10;
inline constexpr int file_class_background = 11;
inline constexpr int file_class_dem_export = 12;

// ==== end of file types ====

// ==== zip archives and streams ====

// Collects files and writes them into a zip archive (deflated, names in UTF-8 with '/' between
// folders); extracts archives.
class Tzip : public TObject {
    KX_CLASS(Tzip, r_base)
  public:
    Tzip();
    ~Tzip() override;
    void add(const std::string& filename);
    // Stored as newName, a path inside the archive.
    void add(const std::string& filename, const std::string& newName);
    // Writes the collected files, then empties the list.
    void zip(const std::string& target);
    // Each line names a file, or a file, '|' and its name inside the archive. A file that cannot
    // be read raises EFOpenError, an archive that cannot be written EFCreateError or EWriteError.
    // The archive is written under a temporary name in the target's folder and renamed over the
    // target only when whole: after a failure an existing target is as it was and the temporary
    // file is deleted; the target may itself be one of the files archived.
    void zipList(TStringList* source, const std::string& target);
    void zipFile(const std::string& source, const std::string& target);
    // Extracts every entry into the existing folder targetdir, replacing files of the same names;
    // a file is replaced only by bytes whose size and CRC checked out (a damaged entry leaves it
    // as it was, the other entries are still extracted, and the result is false). An archive with
    // an entry that would land outside targetdir (an absolute name, "..", a link leading out), an
    // entry encrypted or packed in a method other than stored, deflate and bzip2, or sizes that
    // pass the free space (or a bomb's: see ShellUnzip) is refused whole, before anything is
    // written; false with err telling why. Links are also checked where
    // they really land through the links made before them: one found leading out while extracting
    // is not made (nor anything through it), one that later entries turned outward is removed at
    // the end; the entries before it stay extracted, and the result is false.
    bool unzip(const std::string& source, const std::string& targetdir);

    void* z = nullptr; // the archive being written
    std::unique_ptr<TStringList> list;
    bool useTempfiles = false;
    std::string err;
};

// Extracts the entries of a zip archive into the existing folder targetdir; with a filter, only
// the entries whose first name (a file or a folder at the top of the archive) matches the mask.
// Names are UTF-8 when flagged so or when their bytes are UTF-8, else code page 437. The archive
// is refused whole when the sizes its entries declare together pass the free space of targetdir's
// file system, or when an entry, or all together, would take more than an eighth of it from less
// than a thousandth of that packed. False, with err telling why, for a missing folder, an
// unreadable archive, an archive refused, or an entry that could not be written or failed its
// checks (the others are still extracted).
bool ShellUnzip(const std::string& source, const std::string& targetdir, const std::string& filter,
                std::string& err);

// Reads a block of memory that the caller owns and frees, without copying it. Writing is not
// possible.
class TPtrStream : public TStream {
    KX_CLASS(TPtrStream, r_base)
  public:
    void SetPointer(const void* Ptr, int Size);
    // Exactly count bytes from offset; raises EReadError when fewer remain.
    void read(void* Buffer, uint32_t count, uint32_t offset);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return fsize; }
    // Raises EStreamError: the block belongs to someone else.
    void setSize(int64_t size) override;
    const void* Memory() const { return fmemory; }

  private:
    const uint8_t* fmemory = nullptr;
    int64_t fsize = 0;
    int64_t fposition = 0;
};

// Reads a large file in order through blocks of 1,000,000 bytes; a read that runs past the loaded
// block goes to the file directly. Positions are 32-bit, so files below 4 GB.
class Treadstream : public TObject {
    KX_CLASS(Treadstream, r_base)
  public:
    // Raises EFOpenError when the file cannot be opened.
    explicit Treadstream(const std::string& filename);
    ~Treadstream() override;

    uint32_t bufsize() const { return fBufSize; }
    void setBufSize(uint32_t Value);
    uint32_t position() const { return fposition; }
    void setPos(uint32_t Value);
    uint32_t size() const { return fsize; }
    bool resting() const { return fresting; }
    // Resting closes the file and keeps the object; waking reopens it (EFOpenError when it is
    // gone) at position 0.
    void setrest(bool Value);
    // The bytes delivered; the position moves by size even past the end of the file.
    uint32_t read(void* v, uint32_t size);
    // Straight from the file; the position and the loaded block stay.
    uint32_t directread(uint32_t position, void* v, uint32_t size);

    std::string fname;
    std::unique_ptr<TFileStream> mem;
    std::vector<uint8_t> buf;
    bool fresting = false;
    uint32_t fBufSize = 0;
    uint32_t bufPosition = 0;
    uint32_t lastSize = 0;
    uint32_t fposition = 0;
    uint32_t fsize = 0;

  private:
    int64_t loadedBlock = -1; // -1: no block loaded
    void open();
    void loadBlock(int64_t block);
};

// Writes a large file through a buffer of bufsize bytes (10,000,000 unless the caller sets another
// size; the buffer is made at the first write and made anew when bufsize has changed since); the
// file is complete after commit or destruction. A file that cannot be created, or a write that
// fails (a full disk), makes failed true with err telling why; every later write then fails too.
// A failure to close the file at destruction is logged.
class TwriteStream : public TObject {
    KX_CLASS(TwriteStream, r_base)
  public:
    explicit TwriteStream(const std::string& filename);
    ~TwriteStream() override;
    bool write(const void* buffer, uint32_t size);
    bool commit();
    // The file's position plus the bytes waiting.
    int64_t getPos() const;
    bool setPos(int64_t Value);
    int64_t position() const { return getPos(); }

    int f = -1;
    std::unique_ptr<uint8_t[]> pt;
    uint32_t bufsize = 10000000;
    uint32_t cnt = 0;
    std::string fname;
    bool failed = false;
    std::string err;

  private:
    uint32_t fcapacity = 0; // of pt
    void fail(const std::string& what);
};

// ==== end of zip archives and streams ====

// ==== message form and hint window ====

// The library's modal message panel: borderless, on top, a strong colour with white wrapped text
// and up to three caption buttons along its bottom edge; it can be dragged with either button.
// Results: 1 for the first button, 2 for the second, a right click anywhere or a key pressed and
// released while it shows, 7 for the third.
class Tyo : public TCustomForm {
    KX_CLASS(Tyo, r_base)
  public:
    Tyo();
    ~Tyo() override;
    int fontsize() const;
    void setcaption(const std::string& Value);
    std::string caption() const;
    void setFirstButton(const std::string& Value) { cap1 = Value; }
    void setSecondButton(const std::string& Value) { cap2 = Value; }
    void setThirdButton(const std::string& Value) { cap3 = Value; }
    void doResize(TObject* sender);
    void doMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void doMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void doMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void doKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void doKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
    // In non-interactive mode the text goes to the log and the result is 0 at once.
    int ShowModal() override;

    TRect box1, box2, box3;
    std::string cap1, cap2, cap3;
    TLabel* lab = nullptr; // owned by the form
    std::string fcaption;
    int downx = 0;
    int downy = 0;
    bool dragging = false;
    bool gonedown = false;
    int colour = 0xFFFFFF;
    int fontcolour = 0;
    int labelwidth = 0;

  protected:
    void Paint() override;
};

// The library's hint window: a pale yellow box with a grey frame and black text on one line, sized
// from its text.
class TKXhintWindow : public THintWindow {
    KX_CLASS(TKXhintWindow, r_base)
  public:
    explicit TKXhintWindow(TComponent* aowner);
    ~TKXhintWindow() override;
    void ActivateHint(const TRect& Rect, const std::string& AHint) override;
    const std::string& caption() const { return fcaption; }
    void setcaption(const std::string& Value);
    void WndProc(TMessage& msg) override;

    std::string fcaption;

  protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
};

// The navy notice.
void yo(const std::string& s);
// The green question with its top-left corner at (left, top) on the screen: true for "Yes".
bool confirm(const std::string& s, int left, int top);
// The dark red error; closed with "copy to clipboard", a right click or a key, its text goes to the
// clipboard.
void errmsg(const std::string& s);
void errmsg(const TObject* obj, const std::string& s);
// The main form's caption: the tick count's last three digits, two blanks and s.
void appcap(const std::string& s);
// The sound "beep" from the resource folder, not waited for; else the system's beep.
void beep();
// The decimals x needs, at most limit.
int getdecplaces(double x, int limit);
// x with '.' and the decimals it needs, at most 10.
std::string st(double x);
void YoNumbers(const std::string& text, double a, double b, double c, double d, double e, double f);
void YoNumbers(const std::string& text, double a, double b, double c, double d);
void YoNumbers(const std::string& text, double a, double b, double c);
void YoNumbers(const std::string& text, double a, double b);
void YoNumbers(const std::string& text, double a);
void Numbers(double a, double b, double c);
void Numbers(double a, double b);
void Numbers(double a, double b, double c, double d, double e, double f, double g, double h);

// ==== end of message form and hint window ====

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

// ==== Tgradient ====
#include "dynlib.h"
#include "gdi.h"

// Rectangles, triangles and polygon fans filled with colour gradients through the system's
// GradientFill, bound by name once at creation. Without it the rectangles get their flat middle
// colour and the rest draws nothing. One object serves one thread at a time.
class Tgradient : public TObject {
    KX_CLASS(Tgradient, r_base)
  public:
    using Tdll = TGradientFillProc;
    Tgradient();
    ~Tgradient() override;
    // The bound GradientFill; 0 when nothing is bound or the call fails.
    int GradientFill(HDC dc, void* vertices, uint32_t nVertex, void* mesh, uint32_t nMesh, uint32_t mode);
    // Vertex index at (x, y) in colour 0x00BBGGRR; triangle index of three vertex indices.
    void sc(int index, int x, int y, int colour);
    void tr(int index, int v1, int v2, int v3);
    // Top to bottom; nothing unless the box's bottom lies below its top.
    void gradBox(TCanvas* canvas, const TRect& box, int colourTop, int colourBottom);
    void gradBoxH(TCanvas* canvas, const TRect& box, int colourLeft, int colourRight);
    // A fan of triangles from the seed to the outline of NumOfPoints points (x, y as 32-bit
    // integers) in buf; closed only when the last point repeats the first. Fewer than 2 points draw
    // nothing.
    void gradepoly(TCanvas* canvas, const void* buf, uint16_t NumOfPoints, int seedx, int seedy, int edgecolour,
                   int seedColour);
    void GradientTriangle(TCanvas* canvas, int x1, int y1, int c1, int x2, int y2, int c2, int x3, int y3, int c3);

    Tdll dll = nullptr; // not used: the entry point is pt
    void* pt = nullptr;
    HMODULE h = nullptr;
    std::vector<TRIVERTEX> corners;
    std::vector<GRADIENT_TRIANGLE> tri;

  private:
    void flatFill(TCanvas* canvas, const TRect& box, int c1, int c2);
    void rectGradient(TCanvas* canvas, const TRect& box, int c1, int c2, uint32_t mode);
};

// ==== end of Tgradient ====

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

    // Named colours (codes 2001-2023) and colour texts; unknown names and codes give light gray.
    [[nodiscard]] int colourCodeFromName(const std::string& name) const;
    [[nodiscard]] int colourFromCode(int code) const;
    [[nodiscard]] std::string colourNameFromCode(int code) const;
    [[nodiscard]] std::string colourNameFromRGB(int rgb) const;
    [[nodiscard]] int colourCodeFromRGB(int rgb) const;
    // The unfaded colour and the tint of a colour text; always true.
    bool colourFromName(const std::string& name, int& colour, int& tint) const;
    // The colour of a text faded to its tint.
    [[nodiscard]] int colourFromName(const std::string& name) const;
    int colourFromCMYK(int c, int m, int y, int k, int& r, int& g, int& b) const;
    [[nodiscard]] int colourFromCMYK(int c, int m, int y, int k) const;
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
    // In the header: the geometry's inner loops call it per segment. The squares and their sum in
    // extended precision, the root rounded once.
    [[nodiscard]] double getdistance(double x1, double y1, double x2, double y2) const {
        const long double dx = static_cast<long double>(x2) - x1, dy = static_cast<long double>(y2) - y1;
        return static_cast<double>(std::sqrt(dx * dx + dy * dy));
    }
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
    // A snap distance for data of that extent: the larger of its width and height over 100,000,
    // made neat by the units object's NeatNumber with option 2.
    [[nodiscard]] double DefaultSnap(double x1, double y1, double x2, double y2) const;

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

  private:
    // The position in pt of each stream's id: drawing in turn from thousands of streams would
    // otherwise search pt from its start at each draw.
    std::unordered_map<int, int> findex;
    int findexSize = 0;
};

extern Tutil* util;
extern Ttrig* trig;

// ==== end of helper objects ====

// ==== settings ini ====

// The library's in-memory ini file: named sections in file order, each an ordered list of
// key=value lines, with typed values and file names relative to the ini's own folder. Values are
// found by the environment object's key rules (keys trimmed, A-Z folded, the first match wins),
// so os must exist while values are read or written. Every change of a section list, or of the
// list of sections, marks the ini changed, or with autoUpdate writes it at once. Numbers are
// stored with '.' whatever the locale.
//
// File form: "[name]" lines open sections, every other line belongs to the section above as it
// stands; lines before the first header and empty lines are dropped; sections without lines are
// not written. Text is read as UTF-8 (a byte-order mark honoured, Windows-1252 for other bytes)
// and written as UTF-8 (UTF-16 files keep their encoding), lines ended by CR LF.
class TKXini : public TObject {
    KX_CLASS(TKXini, r_base)
  public:
    // Reads the file when it exists. A file that does not begin with "[" gives an empty ini with
    // valid false; it is not lost when the ini is saved over it (it is kept as filename + "_old").
    // With readOnly the name is cleared, so the ini is never written.
    TKXini(const std::string& filename, bool readOnly);
    explicit TKXini(const std::string& filename);
    // The lines of a text stream (a byte-order mark honoured; CR, LF or CR LF end a line); no file
    // name. A null stream gives an empty ini.
    explicit TKXini(TMemoryStream* mem);
    explicit TKXini(const TStrings* list);
    TKXini(); // createEmpty
    [[nodiscard]] static std::unique_ptr<TKXini> createEmpty();
    // Saves when changed.
    ~TKXini() override;

    // Replaces the sections by those the lines give, without marking the ini changed.
    void loadfromList(const TStrings* a);
    const std::string& filename() const { return fname; }
    void setname(const std::string& Value);
    const std::string& dir() const { return fdir; }
    void setdir(const std::string& Value) { fdir = Value; }
    const std::string& parentDir() const { return fparentDir; }
    TStringList* sections() const { return sec.get(); }
    // EraseAll, then a copy of every section of source in order.
    void assign(const TKXini* source);
    void dochange(TObject* sender);

    // ---- sections ----
    void ReadSections(TStrings* list) const;
    [[nodiscard]] bool sectionExists(const std::string& section) const;
    // The list's own name search: without regard to case, keys not trimmed.
    [[nodiscard]] bool valueExists(const std::string& section, const std::string& key) const;
    [[nodiscard]] int valueCount(const std::string& section) const;
    // Raises EStringListError for a position outside 0..sections count.
    void insertSection(int index, const std::string& section);
    void EraseSection(const std::string& section);
    // Raises EStringListError for a position outside the sections.
    void EraseSection(int index);
    void EraseAll();
    void ClearSection(const std::string& section);
    // list is emptied, then gets the value part of each line of the section.
    void ReadSectionValues(const std::string& section, TStrings* list);
    // A missing section leaves list untouched.
    void ReadSectionWithValues(const std::string& section, TStrings* list) const;
    // The keys of the section's lines; a missing section leaves list untouched.
    void ReadSection(const std::string& section, TStrings* list) const;
    // The section's own line list; nullptr when it is missing.
    [[nodiscard]] TStringList* ReadSection(const std::string& section) const;
    // Of several sections of one name, the first that holds a line that is not empty (the first
    // that the file will hold), else the first.
    [[nodiscard]] TStringList* getSection(const std::string& section) const;
    // Raises EStringListError for a position outside the sections.
    [[nodiscard]] TStringList* getSection(int index) const;
    TStringList* getOrCreateSection(const std::string& section);
    // The section (made at the end when missing) gets a copy of list's lines; null empties it.
    void WriteSection(const std::string& section, const TStrings* list);

    // ---- values ----
    [[nodiscard]] std::string readString(const std::string& section, const std::string& key,
                                         const std::string& def) const;
    // Through Tos::WriteS: line breaks in value are stored as blanks; a key that would not read
    // back as itself is logged and not written.
    void writestring(const std::string& section, const std::string& key, const std::string& value);
    // With clearBlanks an empty value removes the entry.
    void writestring(const std::string& section, const std::string& key, const std::string& value,
                     bool clearBlanks);
    // key=value in one text; the key loses blanks and quotes, the value its outer blanks.
    void writestring(const std::string& section, const std::string& keyvalue);
    void EraseValue(const std::string& section, const std::string& key);
    // A missing section is made with key=def; a missing key of an existing section is not added.
    std::string readOrCreateString(const std::string& section, const std::string& key,
                                   const std::string& def);
    // 0 for a stored value that is not a whole number; def only for a missing one.
    [[nodiscard]] int readInteger(const std::string& section, const std::string& key, int def) const;
    int readOrCreateInteger(const std::string& section, const std::string& key, int def);
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeCardinal(const std::string& section, const std::string& key, uint32_t value);
    // Raises EConvertError for a stored value that is not a whole number.
    [[nodiscard]] uint32_t readCardinal(const std::string& section, const std::string& key,
                                        uint32_t def) const;
    // A value stored with '.' is read as stored whatever the locale; one with a comma is taken in
    // the locale's form. 0 for a value that is not a number.
    [[nodiscard]] double readFloat(const std::string& section, const std::string& key, double def) const;
    // '.' as decimal point, commas ignored; 0 for a value that is not a number.
    [[nodiscard]] double readFloatUK(const std::string& section, const std::string& key, double def) const;
    // decplaces decimals and '.'.
    void writeFloat(const std::string& section, const std::string& key, double value);
    void writeFloatUK(const std::string& section, const std::string& key, double value);
    // "red,green,blue" as a Windows colour value.
    [[nodiscard]] int RGBstr(const std::string& s) const;
    // Each missing or empty part takes its byte of def.
    [[nodiscard]] int readRGB(const std::string& section, const std::string& key, int def) const;
    void writeRGB(const std::string& section, const std::string& key, int value);
    // The size of mem after it is filled from the stored hexadecimal text.
    uint32_t readBinaryStream(const std::string& section, const std::string& key, TMemoryStream* mem) const;
    void writeBinaryStream(const std::string& section, const std::string& key, TMemoryStream* mem);
    // "<root>" stands for dir() and "<root parent>" for parentDir() at the start of a stored path
    // (case-sensitive prefix tests on the whole folder text).
    [[nodiscard]] std::string detoken(const std::string& path) const;
    [[nodiscard]] std::string enToken(const std::string& path) const;
    [[nodiscard]] std::string readFilename(const std::string& section, const std::string& key,
                                           const std::string& def) const;
    void writeFilename(const std::string& section, const std::string& key, const std::string& value);
    // rootdir stands for "<root>" in this one call.
    void writeFilename(const std::string& rootdir, const std::string& section, const std::string& key,
                       const std::string& value);
    // The value of words in the section "words"; words itself when there is none.
    [[nodiscard]] std::string wd(const std::string& words) const;

    // ---- writing and text ----
    // saveAs(filename()) and, when it succeeds, clear changed. False without a file name.
    bool save();
    // The previous file stays whole under its own name until the new text is complete on the
    // disk; a failed save changes no file, logs why and gives false. Line breaks inside a section
    // name or a line are written as blanks, so that each stays one line.
    bool saveAs(const std::string& filename);
    // Appends the written form, empty lines inside a section kept.
    void saveToList(TStrings* list) const;
    [[nodiscard]] std::string asText() const;

    TStringList* list = nullptr; // not used by the ini itself
    TStringList* sub = nullptr;  // the section last read by ReadSectionValues
    bool changed = false;
    bool valid = false; // the file read at creation began with "[" and held a section header
    bool autoUpdate = false;
    int decplaces = 8;

  private:
    std::string fname;
    std::string fdir;
    std::string fparentDir;
    std::unique_ptr<TStringList> sec; // section names, each owning its TStringList of lines
    // The sections by name: an ini of thousands of sections (a column-defaults file) would
    // otherwise compare each name looked up with every section before it.
    std::unique_ptr<r_LiteIni::TnameIndex> fnames;
    TTextEncoding fencoding = teNone; // of the file read, kept when it is written back
    std::string fforeign;             // a file that was there but not read as an ini
    [[nodiscard]] int sectionIndex(const std::string& section) const;
    TStringList* addSection(int index, const std::string& section);
    void watch();
};

// The library's application ini: the program file's name with ".ini" in the application-data
// folder, made on first use and freed (so saved when changed) by the unit's finalization.
TKXini* settings();
// Sets "changed" of the application ini's section "settings" to "yes", when it is not already.
void setChanged();

// ==== end of settings ini ====

// ==== units of measure ====

// The chosen units and decimal places of one user's settings, stored in an ini section "units" or a
// definition text. Unit names in storage are the stored names of the global units object.
class TunitsRec : public TObject {
    KX_CLASS(TunitsRec, r_base)
  public:
    TunitsRec();
    void clear();
    void loadFromIni(TKXini* ini);
    void saveToIni(TKXini* ini) const;
    void saveToList(TStringList* list) const;

    int LinearUnits = 2;
    int LinearDecPlaces = 3;
    int PaperUnits = 4;
    int FontUnits = 4;
    int FontDecplaces = 2;
    int PaperDecplaces = 2;
    int AreaUnits = 102;
    int areaDecPlaces = 2;
    int angleUnits = 200;
    int angleDecPlaces = 2;
    int latlongUnits = 200;
    int latlongDecPlaces = 6;
    int altitudeUnits = 2;
    int altitudeDecPlaces = 3;
    int osdigits = 8;
};

// Units of measure by integer code (lengths 0-84, areas 100-199, angles and pixels 200-207, objects
// 250; 1000 + code: per unit), their names, and the texts of lengths, areas, angles, coordinates
// and scales in the user's units. Numbers are grouped by commaize. Translated words come from
// Tos::wd in the group "units", so texts need the environment object.
class Tunits : public TunitsRec {
    KX_CLASS(Tunits, r_base)
  public:
    Tunits();

    // ---- names and storage ----
    [[nodiscard]] std::string shortUnitName(int unittype) const;
    [[nodiscard]] std::string LongUnitName(int unittype) const;
    [[nodiscard]] std::string rawLongUnitsName(int unittype) const;
    [[nodiscard]] std::string LongUnitsName(int unittype) const;
    // Names are compared in lower case, custom names too; -1000 when nothing matches.
    [[nodiscard]] int unitNameToCode(const std::string& name) const;
    [[nodiscard]] std::string definition() const { return getdef(); }
    void setDefinition(const std::string& value) { setdef(value); }
    [[nodiscard]] std::string getdef() const;
    void setdef(const std::string& value);
    [[nodiscard]] int autoUnit() const { return defaultUnit; }

    // ---- numbers and scales ----
    [[nodiscard]] std::string commaize(const std::string& s) const;
    [[nodiscard]] std::string scalestr(double scale) const;
    [[nodiscard]] std::string simpleareaStrEx(double value, int decplaces) const;
    [[nodiscard]] std::string areaStr(double value, bool withUnits) const;

    // ---- length, area, coordinate and angle text ----
    // Values that are not finite give the empty text.
    std::string LengthStrEx(double value, int decPlaces, int linearUnits, bool withUnits);
    std::string LengthStrEx(double value, int decPlaces, bool withUnits);
    std::string LengthStr(double value, bool withUnits);
    std::string LengthStrLeast(double value, bool withUnits);
    std::string altitudeStr(double value, bool withunits);
    std::string altitudeStr(double value, int decplaces, bool withunits);
    [[nodiscard]] std::string simplelengthStrEx(double value, int decplaces) const;
    [[nodiscard]] std::string areaStrEx(double value, int decplaces, bool withUnits) const;
    std::string anglestr(double value, int decplaces, bool withUnits, int angleUnits) const;
    std::string angleStr(double value, int decplaces, bool withUnits) const;
    std::string anglestr(double value, bool withUnits) const;
    std::string EastWestStr(double value, int latLongUnits, int decplaces, bool longformat);
    std::string NorthSouthStr(double value, int latlongunits, int decplaces, bool longformat);
    std::string EastWestStr(double value);
    std::string NorthSouthStr(double value);
    std::string EastWestStr(double value, int decplaces);
    std::string NorthSouthStr(double value, int decplaces);
    std::string CoordStr(double x, double y, double scale, int format, bool withunits, int decplaces);
    std::string CoordStr(double x, double y, double scale, int format, bool withunits);
    std::string CoordStr(double x, double y, int format, bool withunits);
    std::string CoordStr(double x, double y, bool withunits);
    std::string CoordStr(double x, double y);
    std::string CoordStr(double x, double y, int decplaces);
    // Grid references of Great Britain; a coordinate that is not finite gives the empty text.
    [[nodiscard]] std::string OrdnanceSurveyStr(double x, double y, int format) const;
    bool OrdnanceSurveyToXY(const std::string& name, double& x, double& y) const;
    [[nodiscard]] double ToMetric(double value, int unitType) const;
    double FromMetric(double value, int unitType);
    double unitfactor(int code);
    [[nodiscard]] bool isMetric(int unitType) const { return unitType % 100 < 50; }
    [[nodiscard]] bool LinearMetric() const { return LinearUnits >= 0 && LinearUnits <= 10; }

    // ---- neat scales, grids and dimensions ----
    // Inputs that are not finite positive numbers give defined values (see the source).
    [[nodiscard]] double NeatScale(double scale, int roundUp) const;
    [[nodiscard]] double NeatScale(double scale) const { return NeatScale(scale, 0); }
    [[nodiscard]] double NextNeatScale(double currentNeatScale, bool goingUp) const;
    [[nodiscard]] double NeatNumber(double number, int NeatOption) const;
    double appropriateGrid(double scale, double maxmm, int& subdivs) const;
    [[nodiscard]] double appropriateGrid(double scale, double maxmm) const;
    [[nodiscard]] int appropriateSubDivs(double step) const;
    [[nodiscard]] int appropriateDecPlaces(double scale, bool fine) const;
    [[nodiscard]] int appropriateDecPlaces(double scale) const { return appropriateDecPlaces(scale, false); }
    int appropriateLengthUnits(double metres, int& decplaces) const;
    [[nodiscard]] std::string LinearUnitStr() const { return shortUnitName(LinearUnits); }
    [[nodiscard]] std::string PaperUnitStr() const { return shortUnitName(PaperUnits); }
    [[nodiscard]] std::string fontUnitStr() const { return shortUnitName(FontUnits); }
    std::string LinearDim(double metres, int decplaces, bool trim);
    std::string LinearDim(double metres, int decplaces) { return LinearDim(metres, decplaces, false); }
    std::string LinearDim(double metres) { return LinearDim(metres, LinearDecPlaces, false); }
    [[nodiscard]] std::string imperialDim(double metres) const;
    std::string AppropriateLinearDim(double metres, int decplaces, bool withUnits);
    std::string AppropriateAreaDim(double metres, int decplaces, bool withUnits);
    std::string PaperDim(double metres);
    std::string FontDim(double metres);
    [[nodiscard]] double LinearValue(const std::string& s) const;
    [[nodiscard]] double AreaValue(const std::string& s) const;
    [[nodiscard]] double PaperValue(const std::string& s) const;
    [[nodiscard]] double FontValue(const std::string& s) const;

    int defaultUnit = 0;
    bool changed = false;
    bool wantdecplaces = false;
    bool fixedDecimal = false;
    int coordinateOption = 0;
    int coordinateFormat = 0;
    double coordinateXplus = 0;
    double coordinateYplus = 0;
    bool isUK = false;
    bool showTapeAngle = false;
    double customLengthFactor = 0;
    double customAreaFactor = 0;
    std::string customLengthUnit;
    std::string customAreaUnit;

  private:
    // The decimal separator of the number texts: '.' with UKformatDecimals, else the locale's.
    [[nodiscard]] std::string decimalSep() const;
    [[nodiscard]] std::string word(const std::string& term) const;
    [[nodiscard]] std::string suffix(const std::string& term, bool withUnits) const;
};

extern Tunits* units;

// ==== end of units of measure ====

// ==== map view and canvas transform stack ====

class TlongTime;

// An enhanced metafile: only its size in hundredths of millimetres, as none can be played here.
class TMetafile : public TObject {
    KX_CLASS(TMetafile, Graphics)
  public:
    int MMWidth = 0;
    int MMHeight = 0;
};

// A saved view: centre, rotation, scale, device resolution, output box and canvas.
struct ViewRec {
    double centrex = 0;
    double centrey = 0;
    double rotation = 0;
    double scale = 0;
    double ppmm = 0;
    TRect box;
    TCanvas* canvas = nullptr;
};

// One map view: the world point (metres, y upwards) at the centre of an output box (pixels, y
// downwards), the scale, rotation and device resolution, and the conversions between world and
// pixel positions. It also keeps a history of visited views, the content's extent and the mouse
// and key state of the map window that uses it. Pixel positions made from reals are kept within
// the drawing layer's coordinate range; a position that is not a number becomes 0.
class Tview : public TObject {
    KX_CLASS(Tview, r_base)
  public:
    Tview();
    ~Tview() override;
    void clear();

    [[nodiscard]] double scale() const { return fscale; }
    void setscale(double x);
    [[nodiscard]] double mp() const { return fmp; }
    void setmp(double x);
    [[nodiscard]] double ppmm() const { return fppmm; }
    void setppmm(double value);
    [[nodiscard]] TBitmap* bm() const { return getbm(); }
    [[nodiscard]] TBitmap* getbm() const { return fbm; }
    void setbm(TBitmap* value) { fbm = value; }
    [[nodiscard]] Tbm24* bm24() const { return fbm24; }
    void setbm24(Tbm24* value) { fbm24 = value; }
    [[nodiscard]] int width() const { return getwid(); }
    [[nodiscard]] int height() const { return gethei(); }
    [[nodiscard]] int getwid() const { return box.Right - box.Left; }
    [[nodiscard]] int gethei() const { return box.Bottom - box.Top; }
    [[nodiscard]] bool isScreen() const { return fIsScreen; }
    [[nodiscard]] double snap() const { return fsnap; }
    TlongTime* LongTime() { return getLongTime(); }
    TlongTime* getLongTime();

    [[nodiscard]] double leftx() const;
    [[nodiscard]] double rightx() const;
    [[nodiscard]] double topy() const;
    [[nodiscard]] double bottomy() const;
    void worldXY(double& x, double& y, double xi, double yi) const;
    void screenXYd(double x, double y, double& xd, double& yd) const;
    void screenXY(double x, double y, int& xi, int& yi) const;
    void screenXYd(const Txyvalues& world, Txyvalues& screen) const;
    bool screenXY(const TpolyXyValues& xy, int& xi, int& yi) const;
    bool screenXY(const Txyvalues& xy, Tpoints& a);
    bool screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys);
    bool screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys);
    bool screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int& aCnt, int& pCnt);
    void rotateXY(double& x, double& y) const;
    void RotatedExtent(double& x1, double& y1, double& x2, double& y2) const;
    void bounds(double& x1, double& y1, double& x2, double& y2) const;
    [[nodiscard]] bool InView(double x, double y, int marginPx) const;
    [[nodiscard]] bool needsClip(double x1, double y1, double x2, double y2, int marginPx) const;
    [[nodiscard]] bool reallyMoved() const;
    void saveView(ViewRec& v) const;
    void restoreView(const ViewRec& v);
    [[nodiscard]] bool equalView(const ViewRec& v) const;
    void recordView();
    void GoToPriorView();
    // Both do nothing for an empty or inverted extent and for an empty box.
    void ZoomToExtent();
    void ZoomToExtentPlus();
    void assign(Tview* source);

    double fsnap = 0;
    Txyzvalues views;
    std::unique_ptr<TlongTime> fLongTime;
    TBitmap* fbm = nullptr;
    Tbm24* fbm24 = nullptr;
    TNotifyEvent onScale;
    intptr_t tag = 0;
    double centrex = 0;
    double centrey = 0;
    double rotation = 0;
    double mpy = 0;
    double fscale = 0;
    double fmp = 0;
    double fppmm = 0;
    bool neatScale = false;
    bool fIsScreen = false;
    bool changed = false;
    TRect box;
    TRect* crop = nullptr;
    TCanvas* canvas = nullptr;
    Tunits* units = nullptr;
    Tunits* units2 = nullptr;
    double centreLong = 0;
    double centreLat = 0;
    double worldx = 0;
    double worldy = 0;
    double long_ = 0; // the design's "long", a reserved word here
    double lat = 0;
    boxrec extent;
    double magnify = 1.0;
    Txyvalues xyValues;
    int downx = 0;
    int downy = 0;
    int cursorx = 0;
    int cursory = 0;
    int snapPixels = 3;
    int cursor = 0;
    int tool = 0;
    uint16_t key = 0;
    bool keydown = false;
    TShiftState shiftState = 0;
    TMouseButton button = mbLeft;
    TRect xyBox;
    TRect rawXYbox;
    bool recordViews = false;
    std::string coordstr;
    std::string shortCoordStr;
    std::string latlongstr;
    std::string coordstr2;
    std::string projection;
    HWND win = nullptr;

  private:
    [[nodiscard]] double my() const { return mpy != 0 ? mpy : fmp; }
    template <class Rings> bool ringsToPixels(const Rings& xy, Tpoints& a, TiList& polys, int& aCnt, int& pCnt,
                                              bool growOnly);
};

// Pushes and pops world transforms of canvases (with the graphics mode in force before each), and
// saves and restores device-context states around clipping. The two stacks are independent; pushes
// and pops must be nested.
class Ttrans : public TObject {
    KX_CLASS(Ttrans, r_base)
  public:
    struct XformRec {
        XFORM form;
        int mode = 0;
    };
    struct dcRec {
        TCanvas* canvas = nullptr;
        int saved = 0;
    };

    void move(TCanvas* canvas, double dx, double dy, double sing, double cosg, double multiplyX, double multiplyY);
    void move(TCanvas* canvas, double dx, double dy, double sing, double cosg, double multiply);
    void move(TCanvas* canvas, double dx, double dy, double sing, double cosg);
    void move(TCanvas* canvas, double dx, double dy, double rotation);
    bool clear();
    void clearAll();
    void clip(TCanvas* canvas, int x1, int y1, int x2, int y2);
    bool clipToPath(TCanvas* canvas, bool outside);
    bool clipToPath(TCanvas* canvas) { return clipToPath(canvas, false); }
    void saveclip(TCanvas* canvas);
    void unclip();

    TCanvas* fcanvas = nullptr;
    XFORM space;
    std::vector<XformRec> a;
    std::vector<dcRec> dcr;

  private:
    HDC pushClip(TCanvas* canvas);
};

// ==== end of map view and canvas transform stack ====

// ==== blending, tints and masks ====

// Drawing with partial opacity on canvases: constant-opacity blends, tints of rectangles, masked
// areas and polygons, grey textures, drawing through one-bit masks (white bit 1, black bit 0),
// feathered polygon edges, and blits cut into vertical strips of at most maxsize pixels. Percent is
// an opacity: 0 leaves the target, 100 replaces it. The masked blits run on the pixel memory of the
// bitmaps selected into the contexts (device pixels, no world transform or clip).
class Tblend : public TObject {
    KX_CLASS(Tblend, r_base)
  public:
    Tblend();
    ~Tblend() override;

    int AlphaBlend(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop, int swidth,
                   int sheight, BLENDFUNCTION blend);
    bool PercentBlend(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                      int swidth, int sheight, double percent);
    bool Blend32(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop, int swidth,
                 int sheight);
    bool PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent);
    bool PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent);
    bool PercentBlend(TCanvas* target, TBitmap* source, int x, int y, double percent);
    bool PercentBlend(TCanvas* target, TBitmap* source, int x, int y, int width, int height, double percent);
    bool PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent, TBitmap* mask);
    bool PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent, TBitmap* mask,
                      bool invertMask);
    bool PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, TBitmap* mask,
                      bool invertMask);
    bool PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, TBitmap* mask,
                      bool invertMask, bool grayscale);
    bool PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, int maskOffsetX,
                      int maskOffsetY, TBitmap* mask, bool invertMask, bool grayscale);
    bool PercentBlend(TCanvas* target, TBitmap* source, int x, int y, double percent, TBitmap* mask,
                      bool invertMask);
    bool PercentBlend(TCanvas* target, TBitmap* source, int x, int y, int width, int height, double percent,
                      TBitmap* mask, bool invertMask);
    bool PercentBlend(TCanvas* target, int width, int height, int percent, const TNotifyEvent& onDraw);

    void Tint(TCanvas* canvas, TRect box, int colour, int percent);
    void Tint(TCanvas* canvas, const TRect& box, int colour, int percent, TBitmap* mask, bool invertmask);
    void Tint(TCanvas* canvas, const TRect& box, int colour, int percent, TBitmap* mask, bool invertmask,
              const TRect* maskBox);
    void Tint(TCanvas* canvas, int width, int height, int colour, int percent, TBitmap* mask);
    void Tint(TCanvas* canvas, int width, int height, int colour, int percent, TBitmap* mask, bool invertmask);
    void Tint(TCanvas* canvas, const TRect& box, const Tpoints& a, const TiList& polys, int colour, int percent);
    void Tint(TCanvas* canvas, const TRect& box, const Tpoints& a, const TiList& polys, int colour, int edgecolour,
              int edgewidth, bool graded, int percent);

    void MonoAsColour(TCanvas* canvas, const TRect& box, int colour, TBitmap* mono);
    void Texture(TBitmap* target24, TBitmap* graybm, int colour, int opacity, int x, int y, int width, int height);
    void Texture(TCanvas* target, TBitmap* graybm, int colour, int opacity, int x, int y, int width, int height);
    bool MaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, TBitmap* mask);
    bool ColourMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, int colour);
    bool WhiteMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm);
    bool WhiteMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, bool asMerge);
    void FeatherEdge(TCanvas* canvas, int width, int height, const Tpoints& a, const TiList& polys, int colour,
                     int bandwidth, int percent, int steps);
    void MaskPolygon(TCanvas* canvas, int width, int height, const Tpoints& a, const TiList& polys, int percent,
                     const TNotifyEvent& onWantDraw);
    void ColourToMono(TBitmap* colourBm, TBitmap* monoBm, int colour);
    // A region of the white pixels of a one-bit bitmap, 0 when there are none; the caller deletes it.
    HRGN MaskToRgn(TBitmap* mono, bool overlapping);
    // 256 palette entries: grey i, and from the colour at 0 to white at 255.
    [[nodiscard]] std::vector<RGBQUAD> graypalette() const;
    [[nodiscard]] std::vector<RGBQUAD> tintPalette(int BlackRed, int BlackGreen, int BlackBlue) const;

    bool BitBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sourcex, int sourcey,
                uint32_t copymode);
    bool StretchBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sleft, int stop,
                    int swidth, int sheight, uint32_t copymode, int stretchMode);
    bool StretchBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sleft, int stop,
                    int swidth, int sheight, uint32_t copymode);
    void CopyRect(TCanvas* target, TCanvas* source, const TRect& targetBox, int sourcex, int sourcey);
    bool MaskBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sourcex,
                 int sourcey, TBitmap* MonoMask, int maskx, int masky, uint32_t copymode);
    bool PlgBlt(TCanvas* target, const Tpoints& targetPg, TCanvas* source, int sleft, int stop, int swidth,
                int sheight, HBITMAP MonoMask, int maskx, int masky);

    std::unique_ptr<TBitmap> tiny;
    std::unique_ptr<TBitmap> temp;
    std::unique_ptr<TBitmap> polybm;
    uintptr_t h = 0;
    std::unique_ptr<Ttrans> trans;
    uint32_t maxsize = 25000000;
    std::unique_ptr<TBitmap> tempGray;
    std::unique_ptr<TBitmap> tempmask;
    TBitmap* customBM = nullptr; // not owned

  private:
    // The number of columns of one strip for a destination height; 0 when nothing can be drawn.
    [[nodiscard]] int stripWidth(int height) const;
    void grow(TBitmap* bm, int width, int height) const;
    // The mask handle of a mask bitmap: a one-bit bitmap as it is, else its transparency mask.
    HBITMAP maskHandleOf(TBitmap* mask);
    std::unique_ptr<TBitmap> derivedMask;
};

// ==== end of blending, tints and masks ====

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
// Whether a library object (TkxObject, TKXcontrol or a control of the control set) is still alive.
bool isLiveObject(const TObject* ob);
// The control set's controls that derive from the class library's own classes count as library
// objects too: they join at construction and leave at destruction.
void addLiveObject(const TObject* ob);
void removeLiveObject(const TObject* ob);

// ---- text and numbers ----

// A set of 8-bit character codes; characters of code 256 and above are never members.
using charSet = std::bitset<256>;
// The set of the characters of chars (those of code 256 and above are left out).
charSet makeCharSet(const std::string& chars);
// A value of a comma-separated line: in double quotes with its quotes doubled when always is set
// or it holds a comma, a quote or a line break; else as it is.
[[nodiscard]] std::string csvField(const std::string& s, bool always = false);

void r_base_initialization();
void r_base_finalization();

// ==== end of unit globals and routines ====
