#pragma once
// What the library remembers of the files the user opened: file and folder tests with a log line
// for slow ones, the store of recent files per group, recent fonts and EPSG codes and the per-file
// column settings of attribute tables ("recent.ini" and "columns.ini"), and the file dialogs that
// offer a set of the library's file types and start in a group's last folder.
#include "r_Data.h"
#include "r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TOpenDialog;

// ---- existence tests ----

// One test, run on the caller's thread: option 0 a file (not a folder), 1 a folder.
class Texist : public TObject {
    KX_CLASS(Texist, r_File)
  public:
    void execute();

    int option = 0;
    std::string filename;
    bool result = false;
};

// False for an empty name. A test of more than 1000 ms on the unit's tick count writes
// "Trecent <name> <milliseconds>" to the program log. timeout (0: 500 ms) is not waited for: the
// test runs on the caller's thread and the call returns when it has finished.
[[nodiscard]] bool fileExistsEx(const std::string& filename, uint32_t timeout);
// False for an empty name; one trailing '/' is dropped (not from "/"). No log line.
[[nodiscard]] bool DirectoryExistsEx(const std::string& dir, uint32_t timeout);

// The unit's clocks: milliseconds of the tick count, and the current UTC date-time. Empty: the
// system's own. Tests put theirs in.
extern std::function<uint32_t()> fileTicks;
extern std::function<TDateTime()> fileClock;

// ---- Ttime ----
// The time of an entry of a listing, as a Julian date.
class Ttime : public TObject {
    KX_CLASS(Ttime, r_File)
  public:
    explicit Ttime(double value = 0) : jd(value) {}
    double jd = 0;
};

// ---- Trecent ----
// Both files are read at creation, changed in memory and written when the store is freed. They
// lie in the application-data folder: in its folder named after the program file (without
// extension) when that exists, else beside it as that name followed by "-recent.ini" and
// "-columns.ini". Folders and names use '/'; a name under the Documents folder is stored with
// "<mydocs>" in place of that folder.
class Trecent : public TkxObject {
    KX_CLASS(Trecent, r_File)
  public:
    Trecent();
    ~Trecent() override;

    // ---- recent files ----
    // Stores the file's folder as the group's last folder and the file with the current time;
    // errors are swallowed.
    void add(const std::string& group, const std::string& filename);
    // A folder and file names, all separated by '|'.
    void addMultifile(const std::string& group, const std::string& barlist);
    void remove(const std::string& group, const std::string& filename);
    void setRecent(const std::string& group, const std::string& value);
    // The group's last folder when it exists, else defaultdir when that exists, else the current
    // folder; with a trailing '/'.
    std::string getrecent(const std::string& group);
    [[nodiscard]] bool groupExists(const std::string& group) const;
    // The group's files, newest first and at most limit of them (older ones are dropped from the
    // group); with checkExist, files and folders that are gone are dropped too. The list and its
    // times belong to the store and last until the next listing.
    TStringList* getGroup(const std::string& group);
    TStringList* recentFilesOfType(const std::string& group, const bSet& ftypes);
    TStringList* recentFilesOfType(const std::string& group, int ftype);
    TStringList* getGroupEx(const std::string& group, const bSet& ftypes);
    void addfont(const std::string& name);
    void addEPSG(int code);
    // The codes used in the last 30 days, in descending text order; older ones are dropped.
    TStringList* recentEPSG();
    TStringList* recentEPSG(int limit);

    // ---- paths ----
    // The Documents folder's prefix as "Documents/", and back.
    [[nodiscard]] std::string MyDocPath(const std::string& filename) const;
    [[nodiscard]] std::string UnMyDocPath(const std::string& filename) const;
    // There are no mapped network drives here (mappedDrives stays empty): the name itself.
    [[nodiscard]] std::string MappedPath(const std::string& filename) const;

    // ---- column settings ----
    // Each has a form reading and writing the key=value entries of a list and one for columns.ini,
    // where the section is the data file's name ("dra default" for the default drawing columns).
    // A value is "yes" or "no", a comma, the width, and a comma and the pick list's name when
    // there is one; a column with its defaults has no entry.
    void getcolumns(TStrings* list, const std::string& filename, Tcolumns* cols);
    void getcolumns(const std::string& filename, Tcolumns* cols);
    bool ColVisible(TStrings* list, const std::string& filename, const std::string& name);
    bool ColVisible(const std::string& filename, const std::string& name);
    void updateCol(TStrings* list, const Tcolumn* c);
    void updateCol(const Tcolumn* c);
    void updateCol(TStrings* list, const std::string& filename, const std::string& name, int ftType, int width,
                   bool visible);
    void updateCol(const std::string& filename, const std::string& name, int ftType, int width, bool visible);
    // 200 for text, 50 for Booleans, 110 for date-times, else 80.
    [[nodiscard]] static int defaultwidth(int ftType);
    // "yes" or "no": the section "data options" of columns.ini, else "no" for "KX:datafirst" and
    // "KX:stylename" and "yes" for every other name.
    [[nodiscard]] std::string getDefault(const std::string& name) const;

    // ---- attribute definitions in another ini ----
    // Lines "field:<name>=<type word>,<shown>,<width>,<default>" and "field:KX:<option>".
    void getDefaultAttributes(TKXini* ini, const std::string& group, Tcolumns* columns, TStrings* fieldOptions);
    void getExistingDefaultAttributes(TKXini* ini, const std::string& group, Tcolumns* columns,
                                      TStrings* fieldOptions);
    void saveDefaultAttributes(TKXini* ini, const std::string& group, TStrings* fieldOptions, Tcolumns* columns);
    // The tags of the built-in columns of the "KX:<number>" keys; without any, the eight default ones.
    void getVisibleFields(TKXini* ini, const std::string& group, TiList& visibleFields);
    void getVisibleFields(TKXini* ini, TiList& visibleFields);

    std::unique_ptr<TKXini> ini;
    std::unique_ptr<TKXini> dataIni;
    std::unique_ptr<TStringList> list;
    std::unique_ptr<TStringList> viewed;
    int limit = 12;
    std::string fdocuments;
    std::unique_ptr<Tcolumns> fDefaultCols;
    std::string defaultdir;
    std::unique_ptr<TStringList> fonts;
    std::unique_ptr<TStringList> mappedDrives;
    bool checkExist = false;

  private:
    void getMappedDrives();
    void pruneColumns();
    void buildDefaultColumns();
    [[nodiscard]] std::string docToken(const std::string& filename) const;
    void noteViewed(const std::string& name);
    // The keys the listed entries are stored under, entry by entry.
    std::vector<std::string> listKeys;
};

// ---- TwinFilePicker ----
// Runs the open or save dialog for a set of the library's file types, starting in the folder
// last used for a group, and gives the chosen files as one name, lists of full and short names and
// the folder followed by '|' and each name.
class TwinFilePicker : public TkxObject {
    KX_CLASS(TwinFilePicker, r_File)
  public:
    TwinFilePicker();
    ~TwinFilePicker() override;
    // True when the user confirmed; a cancelled dialog leaves the lists empty.
    bool open(const std::string& group);
    bool save(const std::string& group);
    // The group's last folder from the recent-file store, without a trailing '/' (except "/").
    std::string getgroupdir(const std::string& groupname);
    void setgroupdir(const std::string& groupname, const std::string& value);

    [[nodiscard]] const std::string& filename() const { return fname; }
    [[nodiscard]] const std::string& path() const { return fpath; }
    void setpath(const std::string& value) { fpath = value; }
    [[nodiscard]] TStringList* filenames() const { return flist.get(); }
    [[nodiscard]] TStringList* ShortFilenames() const { return fslist.get(); }
    [[nodiscard]] const std::string& multiname() const { return fmulti; }

    HWND butwin = nullptr;
    TOpenDialog* od = nullptr; // while open runs
    std::string fname;
    std::string fpath;
    std::unique_ptr<TStringList> flist;
    std::unique_ptr<TStringList> fslist;
    std::string fmulti;
    bSet filter;
    int defaultext = 0;
    bool multiselect = false;

  private:
    // Clears the lists, takes the group's folder when no path is set, and gives the dialog its
    // filter (returning the 1-based position of defaultext among the types, 0 when not listed).
    int prepare(TOpenDialog& dlg, const std::string& group);
};

// ---- unit globals ----
// The one recent-file store, made on first use by its users and freed by the unit's finalization.
extern Trecent* recent;
// recent, made when missing.
Trecent* recentStore();

void r_File_initialization();
void r_File_finalization();
