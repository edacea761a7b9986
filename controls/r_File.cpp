/*
 * Keeps, for each named group, the files and folder last used in one ini file, and the column
 * settings of data files in a second one, and runs open and save dialogs that start in a group's
 * folder and record the folder chosen. The store loads both files when it is created and saves
 * them when it is destroyed; in between, calls work on the sections in memory. Adding a file
 * writes its path with a time, and reading a group turns those lines into a sorted, trimmed list.
 * Group lists and EPSG lists share one list object, so each such call replaces the result of the
 * one before.
 */
#include "r_File.h"

#include "dialogs.h"
#include "r_date.h"
#include "r_wait2.h"
#include "screen.h"
#include "sysutils.h"

#include <cmath>
#include <filesystem>

// When set, these two stand in for the system tick count and UTC clock, so a caller can drive
// elapsed times, ages and stamps. Left empty, the system's own are used.
std::function<uint32_t()> fileTicks;
std::function<TDateTime()> fileClock;
// Made by recentStore() on first use and deleted by r_File_finalization().
Trecent* recent = nullptr;

namespace {

uint32_t ticksNow() {
    return fileTicks ? fileTicks() : GetTickCount();
}

TDateTime utcNow() {
    return fileClock ? fileClock() : NowUTC();
}

TDateTime localNow() {
    return UtcToLocal(utcNow());
}

// An empty prefix matches nothing. Otherwise an empty documents folder would match every path, and
// docToken would put its token in front of all of them.
bool startsWith(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// The first entry stored under exactly this key (letter case counting, as file names differ by it).
int indexOfEntry(const TStrings* sec, const std::string& key) {
    // A missing section counts as one without entries, so eraseEntry can be handed the result of
    // getSection as it is.
    if (!sec) return -1;
    for (int i = 0; i < sec->Count(); ++i)
        if (sec->Names(i) == key) return i;
    return -1;
}

void eraseEntry(TStrings* sec, const std::string& key) {
    if (const int i = indexOfEntry(sec, key); i >= 0) sec->Delete(i);
}

// A column value: shown, width and the rest (the pick list's name).
struct TcolValue {
    std::string shown, width, rest;
};

// Takes its own copy because each GetnextEx call cuts the part it returns off the string:
// "no,120,colours" gives "no", "120" and "colours".
TcolValue splitValue(std::string v) {
    TcolValue c;
    c.shown = os->GetnextEx(v, U',');
    c.width = os->GetnextEx(v, U',');
    c.rest = os->Trim(v);
    return c;
}

// The type word of an attribute definition and back.
std::string typeWord(int ftType) {
    switch (ftType) {
    case ft_integer:
        return "integer";
    case ft_boolean:
        return "boolean";
    case ft_double:
        return "real";
    case ft_date:
        return "date";
    // A type without a word of its own is stored as "string" and so comes back from typeOfWord as
    // ft_string.
    default:
        return "string";
    }
}

int typeOfWord(const std::string& word) {
    if (word == "integer") return ft_integer;
    if (word == "boolean") return ft_boolean;
    if (word == "real") return ft_double;
    if (word == "date") return ft_date;
    return ft_string;
}

// "field:<name>=<type word>,<shown>,<width>,<default...>" taken apart; a line without "=" is a
// name with nothing stored for it.
struct TfieldLine {
    std::string name, word, shown, rest;
    int width = 0;
};

TfieldLine fieldLine(const std::string& line) {
    TfieldLine f;
    const size_t eq = line.find('=');
    // 6 is the length of "field:", which the caller must have checked. In
    // "field:area=real,yes,80,0" the "=" is at 10, so the name is the 4 characters from position
    // 6.
    f.name = line.substr(6, eq == std::string::npos ? std::string::npos : eq - 6);
    std::string v = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    f.word = os->GetnextEx(v, U',');
    f.shown = os->GetnextEx(v, U',');
    f.width = os->StrToInt(os->GetnextEx(v, U','));
    // Only three parts have been cut off, so a default value may itself hold commas.
    f.rest = v;
    return f;
}

constexpr const char* dataOptions = "data options";
constexpr const char* draDefault = "dra default";

} // namespace

// ---- Texist ----

void Texist::execute() {
    result = option == 0 ? FileExists(filename) : DirectoryExists(filename);
}

bool fileExistsEx(const std::string& filename, uint32_t timeout) {
    if (filename.empty()) return false;
    (void)timeout; // the test has finished when the call could wait: nothing is waited for
    // The difference is taken unsigned, so it stays right when the 32-bit tick count wraps between
    // the two readings.
    const uint32_t start = ticksNow();
    Texist test;
    test.option = 0;
    test.filename = filename;
    test.execute();
    const bool result = test.result;
    const uint32_t elapsed = ticksNow() - start;
    if (elapsed > 1000) log("Trecent " + filename + " " + std::to_string(elapsed));
    return result;
}

bool DirectoryExistsEx(const std::string& dir, uint32_t timeout) {
    if (dir.empty()) return false;
    (void)timeout;
    std::string name = dir;
    // One trailing slash is dropped, but the root "/" is left whole.
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    Texist test;
    test.option = 1;
    test.filename = name;
    test.execute();
    return test.result;
}

// ---- Trecent ----

Trecent::Trecent() {
    log("Trecent.create a");
    fdocuments = os->LocationOf(CSIDL_PERSONAL);
    std::string dir = os->appDataDir();
    const std::string n = os->ExtractFilePrefix(ParamStr0());
    std::string recentName, columnsName;
    // With a folder of the program's name in the data directory the files live inside it; without
    // one they sit beside it with the name as prefix. For the name "app" that is "app/recent.ini"
    // or "app-recent.ini".
    if (DirectoryExists(dir + n)) {
        recentName = dir + n + "/recent.ini";
        columnsName = dir + n + "/columns.ini";
    } else {
        recentName = dir + n + "-recent.ini";
        columnsName = dir + n + "-columns.ini";
    }
    log(recentName);
    ini = std::make_unique<TKXini>(recentName);
    list = std::make_unique<TStringList>(true);
    viewed = std::make_unique<TStringList>();
    fonts = std::make_unique<TStringList>();
    mappedDrives = std::make_unique<TStringList>();
    // A limit on what is stored as well as on what is returned: reading a group deletes the lines
    // beyond it from the ini section.
    limit = 12;
    getMappedDrives();
    // The font names are the keys. Their order in the section is the order of use, since the
    // destructor writes them in list order.
    if (const TStringList* sec = ini->getSection("fonts"))
        for (int i = 0; i < sec->Count(); ++i) fonts->Add(sec->Names(i));
    dataIni = std::make_unique<TKXini>(columnsName);
    // Runs before the default columns are built, so that settings which have aged out are gone
    // before they could be applied to those columns.
    pruneColumns();
    buildDefaultColumns();
}

Trecent::~Trecent() {
    log("Trecent destroy");
    // The section is erased before it is written again, so that fonts dropped from the list leave
    // no lines behind and the new order holds.
    ini->EraseSection("fonts");
    for (int i = 0; i < fonts->Count(); ++i) ini->writeInteger("fonts", fonts->Strings(i), i);
    list->Clear();
    ini->save();
    ini.reset();
    fDefaultCols.reset();
    // The date written here is what pruneColumns counts its 180 days from at a later start. Names
    // without a section are passed over, so looking at a file that has no settings does not create
    // one.
    const std::string today = dateman->SQLdatestampDT(localNow());
    for (int i = 0; i < viewed->Count(); ++i)
        if (dataIni->sectionExists(viewed->Strings(i))) dataIni->writestring(viewed->Strings(i), "last viewed", today);
    dataIni->save();
    viewed.reset();
    dataIni.reset();
    log("Trecent destroyed");
}

// No drive letters are mapped to network shares here.
void Trecent::getMappedDrives() {
    mappedDrives->Clear();
}

// A data file's column settings go 180 days after the file was last viewed; a section holding
// nothing but its date goes at once. The default visibilities of "data options" are settings of
// their own that are never viewed: they stay.
void Trecent::pruneColumns() {
    const double today = dateman->DateTimeToJulian(std::floor(utcNow()));
    const std::string localToday = dateman->SQLdatestampDT(localNow());
    TStringList* names = dataIni->sections();
    // Runs from the end because EraseSection(i) moves the later sections down by one.
    for (int i = names->Count() - 1; i >= 0; --i) {
        // Section names are found without regard to case, as the ini finds them.
        if (SameText(names->Strings(i), dataOptions)) continue;
        TStringList* lines = dataIni->getSection(i);
        if (lines->Count() <= 1) {
            dataIni->EraseSection(i);
            continue;
        }
        const std::string viewedOn = os->ReadS(lines, "last viewed", "");
        // A section without a date gets today's, so its 180 days start now and it is not dropped
        // unseen.
        if (viewedOn.empty()) {
            os->WriteS(lines, "last viewed", localToday);
            // The line went into the section's list directly, not through the ini's own write
            // call, so the ini is told here that it has something to save.
            dataIni->changed = true;
        } else if (today - dateman->SQLtime(viewedOn) > 180) {
            dataIni->EraseSection(i);
        }
    }
}

void Trecent::buildDefaultColumns() {
    fDefaultCols = std::make_unique<Tcolumns>();
    fDefaultCols->setname = draDefault;
    fDefaultCols->setIndex = -1;
    struct TdefaultColumn {
        int type;
        const char* name;
        const char* display;
        int tag;
        bool hidden, readOnly, multiline;
    };
    // The tags are the negative numbers by which getVisibleFields names columns; its fallback list
    // holds these same eight in another order, so a column added here may need an entry there.
    static const TdefaultColumn columns[] = {
        {ft_string, "object type", "", -3, false, true, false},
        {ft_double, "area", "area in|square metres", -5, true, true, false},
        {ft_double, "hectares", "area in|hectares", -8, false, true, false},
        {ft_double, "length", "length in|metres", -6, false, true, false},
        {ft_string, "caption", "default caption", -10, false, false, true},
        {ft_string, "id", "default id", -4, false, false, false},
        {ft_integer, "style number", "default|style number", -2, false, false, false},
        {ft_string, "style name", "current|style name", -16, false, true, false},
    };
    for (const TdefaultColumn& d : columns) {
        Tcolumn* c = fDefaultCols->Add(d.type, d.name);
        c->fdisplay = d.display;
        c->tag = d.tag;
        c->hidden = d.hidden;
        c->readOnly = d.readOnly;
        c->multiline = d.multiline;
    }
    // Stored settings are laid over the built-in ones, so this must come after the columns exist.
    // The empty name selects the "dra default" section.
    getcolumns("", fDefaultCols.get());
}

std::string Trecent::docToken(const std::string& filename) const {
    // Paths below the documents folder are stored relative to it, so the entries still hold if
    // that folder moves. With "/d/" as the folder, "/d/a.txt" becomes "<mydocs>a.txt"; getGroupEx
    // turns it back.
    return startsWith(filename, fdocuments) ? "<mydocs>" + filename.substr(fdocuments.size()) : filename;
}

void Trecent::noteViewed(const std::string& name) {
    // Each name is kept once; the destructor dates the sections of all names gathered here.
    if (viewed->IndexOf(name) < 0) viewed->Add(name);
}

void Trecent::add(const std::string& group, const std::string& filename) {
    os->err = "Trecent.add " + group + " " + filename;
    try {
        std::string folder = ExtractFilePath(filename);
        if (folder.size() >= 3 && folder.find('/') != std::string::npos) os->appendBackslash(folder);
        setRecent(group, folder);
        // The file is the key and the time its value, which getGroupEx sorts by. An exception on
        // the way is swallowed: failing to remember a file must not disturb the caller's work on
        // it.
        ini->writestring(group, docToken(filename), dateman->SQLtimestampDT(localNow()));
    } catch (...) {
    }
}

// Takes the form that TwinFilePicker builds in fmulti: "/d/|a.txt|b.txt" adds "/d/a.txt" and then
// "/d/b.txt". Text without a bar adds nothing, and empty names are skipped.
void Trecent::addMultifile(const std::string& group, const std::string& barlist) {
    std::string rest = barlist;
    const size_t bar = rest.find('|');
    if (bar == std::string::npos) return;
    const std::string folder = IncludeTrailingPathDelimiter(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
    while (!rest.empty()) {
        const size_t next = rest.find('|');
        const std::string name = rest.substr(0, next);
        if (!name.empty()) add(group, folder + name);
        // After the last name no bar is found, and emptying the rest is what ends the loop.
        rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
    }
}

void Trecent::remove(const std::string& group, const std::string& filename) {
    // The key has to go through docToken as it did in add, or a file below the documents folder
    // would not be found. The group's folder under "groups" stays.
    eraseEntry(ini->getSection(group), docToken(filename));
}

void Trecent::setRecent(const std::string& group, const std::string& value) {
    setproc("setRecent");
    // Starts as the plain path, so that if the conversion below throws, the folder is still stored
    // as given.
    std::string tokens = value;
    try {
        log("setRecent " + value);
        tokens = os->checkPathReverse(value);
        log("setRecent 2 " + tokens);
    } catch (...) {
    }
    ini->writestring("groups", group, tokens);
    setproc("");
}

std::string Trecent::getrecent(const std::string& group) {
    // Tries the group's stored folder, then defaultdir, then the current directory, and at last
    // "/". The folder returned ends with a slash.
    std::string folder = ini->readString("groups", group, "");
    if (!folder.empty()) os->checkpath("", folder, true);
    // Tested for empty again because checkpath works on the string itself and may change it.
    if (!folder.empty() && DirectoryExists(folder)) return IncludeTrailingPathDelimiter(folder);
    if (!defaultdir.empty()) {
        if (DirectoryExists(defaultdir)) return IncludeTrailingPathDelimiter(defaultdir);
        // A default folder that does not exist is forgotten, so later calls do not test it again.
        defaultdir.clear();
    }
    // With an error code, a working directory that has been removed leads to "/" and not to an
    // exception.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string("/") : IncludeTrailingPathDelimiter(here.string());
}

bool Trecent::groupExists(const std::string& group) const {
    return ini->sectionExists(group);
}

TStringList* Trecent::getGroup(const std::string& group) {
    // An empty set means no filter by type.
    return getGroupEx(group, bSet());
}

TStringList* Trecent::recentFilesOfType(const std::string& group, const bSet& ftypes) {
    return getGroupEx(group, ftypes);
}

TStringList* Trecent::recentFilesOfType(const std::string& group, int ftype) {
    bSet one;
    // A type outside 0 to 255 has no bit, so the set stays empty and the whole group is returned.
    if (ftype >= 0 && ftype <= 255) one.set(static_cast<size_t>(ftype));
    return getGroupEx(group, one);
}

TStringList* Trecent::getGroupEx(const std::string& group, const bSet& ftypes) {
    list->BeginUpdate();
    list->Clear();
    // Runs parallel to list and holds each entry's key as the ini has it, "<mydocs>" included. The
    // trimming below needs that form to find the line, so the two must be changed together.
    listKeys.clear();
    const TCursor oldCursor = Screen ? Screen->Cursor() : crDefault;
    if (Screen) Screen->setCursor(crHourGlass);
    const uint32_t start = ticksNow();
    if (TStringList* sec = ini->getSection(group)) {
        const int lines = sec->Count();
        // Goes from the last line to the first, so deleting line i leaves the lines still to be
        // visited in place.
        for (int i = lines - 1; i >= 0; --i) {
            // Checking files can be slow, so after a second the progress is shown in percent: with
            // 200 lines and i = 149, 51 are reached and 51 * 100 / 200 gives 25.
            if (ticksNow() - start > 1000) r_wait2::wait("Finding files", static_cast<double>((lines - i) * 100 / lines));
            const std::string key = sec->Names(i);
            std::string name = key;
            if (startsWith(name, "<mydocs>")) name = fdocuments + name.substr(8);
            if (checkExist) {
                bool found = false;
                try {
                    // Only the part before a bar names something on disk; the rest of the entry is
                    // left out of the test.
                    const std::string file = name.substr(0, name.find('|'));
                    found = fileExistsEx(file, 500) || DirectoryExistsEx(file, 500);
                } catch (...) {
                }
                // An entry that is neither a file nor a folder, or whose test threw, is deleted
                // from the ini section and not merely left out of the list.
                if (!found) {
                    sec->Delete(i);
                    continue;
                }
            }
            if (ftypes.any()) {
                const int code = os->getFileType(name);
                // Codes outside the set's range are turned away before the lookup. Lines of other
                // types stay in the ini; they are only not listed.
                if (code < 0 || code > 255 || !ftypes.test(static_cast<size_t>(code))) continue;
            }
            // Newest first; of two equal times the one from the later line stays above.
            const double jd = dateman->SQLtime(sec->ValueFromIndex(i));
            int at = list->Count();
            while (at > 0 && static_cast<Ttime*>(list->Objects(at - 1))->jd < jd) --at;
            list->InsertObject(at, name, new Ttime(jd));
            // Inserted at the same place as in list, which keeps the two in step.
            listKeys.insert(listKeys.begin() + at, key);
        }
        // The oldest entries are at the end and go from the list, the keys and the ini alike. The
        // line is found by key because deletions in the loop above may have shifted its index.
        // With a type filter only the listed entries count towards the limit.
        while (list->Count() > limit) {
            const int last = list->Count() - 1;
            eraseEntry(sec, listKeys[static_cast<size_t>(last)]);
            list->Delete(last);
            listKeys.pop_back();
        }
    }
    list->EndUpdate();
    r_wait2::waitHide();
    if (Screen) Screen->setCursor(oldCursor);
    return list.get();
}

void Trecent::addfont(const std::string& name) {
    // A font already known is taken out first, so it moves to the front and is not listed twice.
    // Beyond six, the one unused for longest drops off.
    if (const int i = fonts->IndexOf(name); i >= 0) fonts->Delete(i);
    fonts->Insert(0, name);
    while (fonts->Count() > 6) fonts->Delete(fonts->Count() - 1);
}

void Trecent::addEPSG(int code) {
    ini->writestring("epsg", std::to_string(code), dateman->SQLtimestampDT(localNow()));
}

TStringList* Trecent::recentEPSG() {
    return recentEPSG(limit);
}

TStringList* Trecent::recentEPSG(int limit_) {
    list->Clear();
    listKeys.clear();
    TStringList* sec = ini->getSection("epsg");
    if (!sec) return list.get();
    // Lines begin with the code, so this sorts by the code as text; read from the end, "4326"
    // comes before "27700". The order says nothing about age.
    sec->Sort();
    const double now = dateman->DateTimeToJulian(utcNow());
    for (int i = sec->Count() - 1; i >= 0; --i) {
        const double jd = dateman->SQLtime(sec->ValueFromIndex(i));
        // Codes used less than 30 days ago are listed; older ones are deleted from the ini on the
        // way, which is why the loop runs backwards.
        if (now - jd < 30) {
            list->AddObject(sec->Names(i), new Ttime(jd));
            listKeys.push_back(sec->Names(i));
        } else {
            sec->Delete(i);
        }
    }
    while (list->Count() > limit_) {
        eraseEntry(sec, listKeys.back());
        list->Delete(list->Count() - 1);
        listKeys.pop_back();
    }
    return list.get();
}

std::string Trecent::MyDocPath(const std::string& filename) const {
    // With "/d/" as the documents folder, "/d/a.txt" becomes "Documents/a.txt", and UnMyDocPath
    // turns that back. Other paths pass through both unchanged.
    return startsWith(filename, fdocuments) ? "Documents/" + filename.substr(fdocuments.size()) : filename;
}

std::string Trecent::UnMyDocPath(const std::string& filename) const {
    static const std::string prefix = "Documents/";
    return startsWith(filename, prefix) ? fdocuments + filename.substr(prefix.size()) : filename;
}

std::string Trecent::MappedPath(const std::string& filename) const {
    // The key of a line is the path to be replaced and its value the replacement; the first line
    // that matches wins. With an empty list the path comes back as it is.
    for (int i = 0; i < mappedDrives->Count(); ++i) {
        const std::string remote = mappedDrives->Names(i);
        if (startsWith(filename, remote)) return mappedDrives->ValueFromIndex(i) + filename.substr(remote.size());
    }
    return filename;
}

// ---- column settings ----

int Trecent::defaultwidth(int ftType) {
    // These widths also decide what gets stored: updateCol writes no line for a visible column of
    // exactly this width, so a new number here changes which settings count as default.
    switch (ftType) {
    case ft_string:
        return 200;
    case ft_boolean:
        return 50;
    case ft_datetime:
        return 110;
    default:
        return 80;
    }
}

std::string Trecent::getDefault(const std::string& name) const {
    // The key's presence is tested, not its value, so a stored line always takes precedence over
    // the built-in answer below.
    if (const TStringList* sec = dataIni->getSection(dataOptions); os->IndexOfKey(sec, name) >= 0)
        return os->ReadS(sec, name, "");
    return name == "KX:datafirst" || name == "KX:stylename" ? "no" : "yes";
}

void Trecent::getcolumns(TStrings* settings, const std::string& filename, Tcolumns* cols) {
    (void)filename;
    if (!cols) return;
    for (int i = 0; i < cols->count(); ++i) {
        Tcolumn* c = cols->getitem(i);
        const std::string v = os->ReadS(settings, c->name, "");
        // A column without a stored line keeps the width and visibility it came with.
        if (v.empty()) continue;
        const TcolValue parts = splitValue(v);
        // Anything but "no" leaves the column visible, whereas ColVisible shows a column only on
        // "yes".
        c->hidden = parts.shown == "no";
        c->width = os->StrToInt(parts.width);
        c->customWidth = true;
        c->pickListName = parts.rest;
    }
}

void Trecent::getcolumns(const std::string& filename, Tcolumns* cols) {
    const std::string section = filename.empty() ? std::string(draDefault) : filename;
    // Reading the settings counts as viewing the file, which puts off their removal by
    // pruneColumns.
    noteViewed(section);
    getcolumns(dataIni->getSection(section), section, cols);
}

bool Trecent::ColVisible(TStrings* settings, const std::string& filename, const std::string& name) {
    (void)filename;
    std::string v;
    // Names with "KX:" and nothing stored fall back on getDefault, where some are off; any other
    // column is visible until a line says otherwise.
    if (startsWith(name, "KX:")) {
        v = os->ReadS(settings, name, "");
        if (v.empty()) v = getDefault(name);
    } else {
        v = os->ReadS(settings, name, "yes");
    }
    return splitValue(v).shown == "yes";
}

bool Trecent::ColVisible(const std::string& filename, const std::string& name) {
    noteViewed(filename);
    return ColVisible(dataIni->getSection(filename), filename, name);
}

void Trecent::updateCol(TStrings* settings, const Tcolumn* c) {
    if (!settings || !c) return;
    // Only what differs from the default is stored. A visible string column without a pick list
    // has no line at width 200, and "yes,150" at width 150; going back to 200 clears the line.
    if (c->hidden || c->width != defaultwidth(c->fttype) || !c->pickListName.empty()) {
        std::string v = std::string(c->hidden ? "no" : "yes") + "," + std::to_string(c->width);
        if (!c->pickListName.empty()) v += "," + c->pickListName;
        os->WriteS(settings, c->name, v);
    } else {
        os->clearKey(settings, c->name);
    }
}

void Trecent::updateCol(const Tcolumn* c) {
    if (!c) return;
    std::string section = c->columns ? c->columns->setname : std::string();
    // A column outside any set, or in a set without a name, is stored with the default columns.
    if (section.empty()) section = draDefault;
    updateCol(dataIni->getOrCreateSection(section), c);
}

void Trecent::updateCol(TStrings* settings, const std::string& filename, const std::string& name, int ftType,
                        int width, bool visible) {
    (void)filename;
    if (!settings) return;
    // Here the default visibility comes from getDefault, so for a name that is off by default it
    // is the hidden state that needs no line.
    if (visible == (getDefault(name) == "yes") && width == defaultwidth(ftType)) {
        os->clearKey(settings, name);
        return;
    }
    // A width of 0 is written as the type's default: hiding a string column with width 0 stores
    // "no,200".
    os->WriteS(settings, name,
               std::string(visible ? "yes" : "no") + "," + std::to_string(width == 0 ? defaultwidth(ftType) : width));
}

void Trecent::updateCol(const std::string& filename, const std::string& name, int ftType, int width, bool visible) {
    const std::string section = filename.empty() ? std::string("live") : filename;
    // The same test as in the overload called below, made early so that a default setting does not
    // create a section just to hold nothing. An existing section is still passed on, to have its
    // old line cleared.
    const bool keep = visible == (getDefault(name) == "yes") && width == defaultwidth(ftType);
    TStringList* sec = keep ? dataIni->getSection(section) : dataIni->getOrCreateSection(section);
    if (sec) updateCol(sec, section, name, ftType, width, visible);
    dataIni->changed = true;
}

// ---- attribute definitions ----

void Trecent::getDefaultAttributes(TKXini* source, const std::string& group, Tcolumns* columns,
                                   TStrings* fieldOptions) {
    setproc("getDefaultAttributes");
    seterr("a ");
    // Both results are emptied before anything is looked up, so a missing source or group gives
    // empty results and not those of an earlier call.
    if (columns) columns->clear();
    if (fieldOptions) fieldOptions->Clear();
    const TStringList* sec = source && columns && fieldOptions ? source->getSection(group) : nullptr;
    seterr("a0 ");
    for (int i = 0; sec && i < sec->Count(); ++i) {
        // The whole line is tested, as it was written: an option need not hold "=".
        const std::string& line = sec->Strings(i);
        if (!startsWith(line, "field:")) continue;
        seterr("a1");
        // Must come before the column case, since these lines start with "field:" too and would be
        // read as columns. 9 is the length of "field:KX:".
        if (startsWith(line, "field:KX:")) {
            fieldOptions->Add(line.substr(9));
            continue;
        }
        seterr("a2");
        const TfieldLine f = fieldLine(line);
        Tcolumn* c = columns->Add(typeOfWord(f.word), f.name);
        // Only "yes" shows the column, so a line that is a bare name gives a hidden string column.
        c->hidden = f.shown != "yes";
        c->width = f.width;
        c->default_ = f.rest;
    }
    seterr("b ");
    setproc("");
}

void Trecent::getExistingDefaultAttributes(TKXini* source, const std::string& group, Tcolumns* columns,
                                           TStrings* fieldOptions) {
    setproc("getDefaultAttributes");
    seterr("a ");
    if (fieldOptions) fieldOptions->Clear();
    const TStringList* sec = source && columns && fieldOptions ? source->getSection(group) : nullptr;
    for (int i = 0; sec && i < sec->Count(); ++i) {
        const std::string& line = sec->Strings(i);
        if (!startsWith(line, "field:")) continue;
        if (startsWith(line, "field:KX:")) {
            fieldOptions->Add(line.substr(9));
            continue;
        }
        seterr("c ");
        const TfieldLine f = fieldLine(line);
        const int at = columns->indexOf(f.name);
        // Unlike getDefaultAttributes, this adds no columns: stored names the set does not hold
        // are skipped, columns without a line keep their values, and the stored type is not
        // applied.
        if (at < 0) continue;
        Tcolumn* c = columns->getitem(at);
        c->hidden = f.shown != "yes";
        c->width = f.width;
        c->default_ = f.rest;
    }
    setproc("");
}

void Trecent::saveDefaultAttributes(TKXini* target, const std::string& group, TStrings* fieldOptions,
                                    Tcolumns* columns) {
    // With no columns to save it returns before the deletion below, so the definitions already
    // stored survive.
    if (!target || !columns || columns->count() == 0) return;
    log("Trecent savedefaultattributes " + group);
    TStringList* sec = target->getOrCreateSection(group);
    // Only the "field:" lines are replaced; whatever else the section holds stays.
    for (int i = sec->Count() - 1; i >= 0; --i)
        if (startsWith(sec->Strings(i), "field:")) sec->Delete(i);
    for (int i = 0; fieldOptions && i < fieldOptions->Count(); ++i) sec->Add("field:KX:" + fieldOptions->Strings(i));
    try {
        for (int i = 0; i < columns->count(); ++i) {
            const Tcolumn* c = columns->getitem(i);
            // The form fieldLine takes apart: a hidden real column "area", 80 wide and without a
            // default, becomes "field:area=real,no,80,". The default goes last because it may
            // contain commas.
            sec->Add("field:" + c->name + "=" + typeWord(c->fttype) + "," + (c->hidden ? "no" : "yes") + "," +
                     std::to_string(c->width) + "," + c->default_);
        }
    } catch (...) {
        log("Trecent savedefaultattributes columns failed");
    }
    target->changed = true;
}

void Trecent::getVisibleFields(TKXini* source, const std::string& group, TiList& visibleFields) {
    visibleFields.clear();
    const TStringList* sec = source ? source->getSection(group.empty() ? "default attributes" : group) : nullptr;
    for (int i = 0; sec && i < sec->Count(); ++i) {
        const std::string key = sec->Names(i);
        // A key shorter than 6 leaves at most two characters after "KX:", which keeps out options
        // such as "KX:datafirst". "KX:16" gives the tag -16.
        if (startsWith(key, "KX:") && key.size() < 6) visibleFields.push_back(-os->StrToInt(key.substr(3)));
    }
    if (visibleFields.empty()) visibleFields = {-3, -4, -10, -2, -16, -5, -8, -6};
}

void Trecent::getVisibleFields(TKXini* source, TiList& visibleFields) {
    getVisibleFields(source, "default attributes", visibleFields);
}

// ---- TwinFilePicker ----

TwinFilePicker::TwinFilePicker()
    : flist(std::make_unique<TStringList>()), fslist(std::make_unique<TStringList>()) {}

TwinFilePicker::~TwinFilePicker() = default;

// Gives the folder without its trailing slash, except for the root; getrecent returns it with one.
std::string TwinFilePicker::getgroupdir(const std::string& groupname) {
    std::string folder = recentStore()->getrecent(groupname);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void TwinFilePicker::setgroupdir(const std::string& groupname, const std::string& value) {
    recentStore()->setRecent(groupname, value);
}

// Returns the place of defaultext among the filter's entries, counted from 1, or 0 if it is not
// there: with codes 3, 7 and 9 in the filter and 7 as default, it is 2. A folder already in fpath
// is used before the group's, so after one dialog the next opens in the same place unless fpath is
// cleared.
int TwinFilePicker::prepare(TOpenDialog& dlg, const std::string& group) {
    flist->Clear();
    fslist->Clear();
    // Without a group the dialog opens where the caller or the system says.
    if (fpath.empty() && !group.empty()) fpath = getgroupdir(group);
    std::string text;
    int position = 0, listed = 0;
    for (int code = 0; code <= 255; ++code) {
        if (!filter.test(static_cast<size_t>(code))) continue;
        ++listed;
        if (code == defaultext) position = listed;
        if (!text.empty()) text += "|";
        text += os->fileDescription(code) + "|*." + os->getEXT(code);
    }
    dlg.Filter = text;
    const std::string ext = os->getEXT(defaultext);
    // "*" stands for any extension, so the dialog gets none to append.
    dlg.DefaultExt = ext == "*" ? std::string() : ext;
    dlg.OptionsEx |= ofExNoPlacesBar;
    if (!fpath.empty()) {
        dlg.InitialDir = fpath;
        if (Application) Application->ProcessMessages();
    }
    return position;
}

bool TwinFilePicker::open(const std::string& group) {
    auto dlg = std::make_unique<TOpenDialog>(nullptr);
    // Valid only while the dialog exists; it is cleared again before dlg is destroyed on return.
    od = dlg.get();
    dlg->FilterIndex = prepare(*dlg, group);
    if (multiselect) dlg->Options |= ofAllowMultiSelect;
    bool result = false;
    if (dlg->Execute(butwin)) {
        butwin = nullptr;
        fname = dlg->FileName;
        fpath = IncludeTrailingPathDelimiter(ExtractFilePath(fname));
        // Builds the folder with its slash and then "|name" for each file, the form
        // Trecent::addMultifile reads.
        fmulti = fpath;
        std::vector<std::string> chosen;
        if (multiselect && dlg->Files()->Count() > 0)
            for (int i = 0; i < dlg->Files()->Count(); ++i) chosen.push_back(dlg->Files()->Strings(i));
        else
            chosen.push_back(fname);
        for (const std::string& f : chosen) {
            const std::string name = ExtractFileName(f);
            fslist->Add(name);
            flist->Add(f);
            fmulti += "|" + name;
        }
        // Only the folder is remembered. Entering the files in the group's list is left to the
        // caller, through add or addMultifile.
        if (!group.empty()) setgroupdir(group, fpath);
        result = true;
    }
    od = nullptr;
    return result;
}

bool TwinFilePicker::save(const std::string& group) {
    TSaveDialog dlg(nullptr);
    const int position = prepare(dlg, group);
    // The recent-file buttons' callers write the chosen file at once (the colour picker does): an
    // existing file is replaced only once the user said so.
    dlg.Options |= ofOverwritePrompt;
    // 0 means that defaultext is not in the filter, so the first entry is selected.
    dlg.FilterIndex = position == 0 ? 1 : position;
    dlg.FileName = fname;
    // On cancel fname keeps its value, but prepare has already emptied both lists.
    if (!dlg.Execute(butwin)) return false;
    fname = dlg.FileName;
    fpath = IncludeTrailingPathDelimiter(ExtractFilePath(fname));
    const std::string name = ExtractFileName(fname);
    flist->Add(fname);
    fslist->Add(name);
    fmulti = fpath + "|" + name;
    if (!group.empty()) setgroupdir(group, fpath);
    return true;
}

// ---- unit ----

Trecent* recentStore() {
    // The constructor works through os and dateman, so both must be ready before the first call.
    if (!recent) recent = new Trecent();
    return recent;
}

void r_File_initialization() {
    // Only forgets the pointer: a store made earlier must already have gone through
    // r_File_finalization, or its changes are never saved.
    recent = nullptr;
    fileTicks = nullptr;
    fileClock = nullptr;
}

void r_File_finalization() {
    if (recent && os) os->unassign(recent);
    // The destructor writes both ini files and takes its date from the clock hook, so the hooks
    // are cleared only after it, and os and dateman must still be alive here.
    delete recent;
    recent = nullptr;
    fileTicks = nullptr;
    fileClock = nullptr;
}
