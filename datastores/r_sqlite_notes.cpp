// Tnotes: named notes (texts, files kept whole, links) in a database file of their own, and the
// way that file travels in a blob cell: the connection's getColumnNotes and setColumnNotes, the
// cursor's getColumnNotes and the column value's writeNotes and readNotes.
#include "r_date.h"
#include "r_sqlite.h"
#include "r_sqlite_internal.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <climits>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

const std::string notesTable = "notes";

// The rows of a key; the name is a literal, so any text is a key. Statements reach the library as
// UTF-16, which has no form for bytes that are no UTF-8: in a database kept in UTF-8 the key goes
// as its bytes (a blob literal taken as text), so that a key of any bytes matches itself.
std::string keyFilter(const std::string& name, bool utf8) {
    if (!utf8 || isValidUtf8(name)) return "`name` = " + lib().q(name);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : name) {
        hex += digits[static_cast<uint8_t>(c) >> 4];
        hex += digits[static_cast<uint8_t>(c) & 15];
    }
    return "`name` = CAST(X'" + hex + "' AS TEXT)";
}

// The library's steps a read of a notes database may take: a read of the whole file many times
// over. A notes database comes from a cell, which anyone may have filled.
int spendNoteSteps(void* self) {
    auto* b = static_cast<Tnotes::TstepBudget*>(self);
    b->left -= 1000;
    if (b->left > 0) return 0;
    b->spent = true;
    return 1;
}

std::unique_ptr<TStringList> sortedList() {
    auto list = std::make_unique<TStringList>();
    list->setSorted(true);
    return list;
}

// A line of tempnames, key=file, split where the file begins: every file there lies in the
// temporary folder, so a key holding "=" splits right.
void splitTempLine(const std::string& line, std::string& key, std::string& file) {
    size_t at = std::string::npos;
    if (os) {
        const std::string dir = os->getTempDir();
        if (!dir.empty()) at = line.rfind("=" + dir);
    }
    if (at == std::string::npos) at = line.rfind('=');
    key = at == std::string::npos ? line : line.substr(0, at);
    file = at == std::string::npos ? std::string() : line.substr(at + 1);
}

} // namespace

// ---- TliteDB: notes kept in a cell ----

bool TliteDB::getColumnNotes(const std::string& table, const std::string& colName,
                             const std::string& wherestr, Tnotes* notes) {
    if (!notes) return false;
    TMemoryStream mem;
    // A notes database is never this small: a shorter blob is something else.
    if (!getColumnBlob(table, colName, wherestr, &mem) || mem.Size() < 2000) return false;
    try {
        const std::string file = writeTempFile("KXnotes", mem.Memory(), static_cast<size_t>(mem.Size()));
        if (file.empty()) return false;
        // The notes' previous database goes with it (unless preserveFile).
        notes->setdata(file);
        return true;
    } catch (const std::exception&) {
        yo("Tlitedb getcolumnnotes 2");
        return false;
    }
}

bool TliteDB::setColumnNotes(const std::string& table, const std::string& colName,
                             const std::string& wherestr, Tnotes* notes) {
    if (!notes || !notes->db || notes->db->database().empty()) return false;
    notes->db->vacuum();
    TMemoryStream mem;
    if (!mem.LoadFromFile(notes->db->database())) return false;
    return setColumnBlob(table, colName, wherestr, &mem);
}

// ---- TliteRead ----

bool TliteRead::getColumnNotes(const std::string& colname, const std::string& wherestr, Tnotes* notes) {
    TMemoryStream* blob = getColumnMem(colname, wherestr);
    if (!blob || !notes) return false;
    notes->LoadFromMem(blob);
    return true;
}

// ---- TLiteColumn ----

void TLiteColumn::writeNotes(Tnotes* value) {
    if (value && value->db && !value->db->database().empty() && value->count() > 0 &&
        storeFile(value->db->database()))
        return;
    ftoNull = true;
}

// A record without notes (an empty blob) leaves the notes object empty too.
bool TLiteColumn::readNotes(Tnotes* value) {
    if (!value) return false;
    std::string file;
    if (!openFile(file, "KXnotes")) {
        value->setdata("");
        return false;
    }
    value->setdata(file);
    return true;
}

// ---- Tnotes ----

Tnotes::Tnotes()
    : db(std::make_unique<TliteDB>()), fusernames(sortedList()), fsysnames(sortedList()),
      tempnames(std::make_unique<TStringList>()) {}

Tnotes::~Tnotes() {
    clear();
    lr.reset();
    tempnames.reset();
    fusernames.reset();
    fsysnames.reset();
    db.reset();
}

void Tnotes::clear() {
    std::string step = "a1";
    try {
        lr.reset();
        db->setfile("");
        step = "a2";
        if (!preserveFile && !fdatabase.empty() && os) os->deletefile(fdatabase);
        fdatabase.clear();
        step = "a3";
        for (int i = 0; i < tempnames->Count(); ++i) {
            std::string key, file;
            splitTempLine(tempnames->Strings(i), key, file);
            if (os && !file.empty()) os->deletefile(file);
        }
        step = "a4";
        tempnames->Clear();
        fusernames->Clear();
        fsysnames->Clear();
        fchanged = false;
    } catch (const std::exception&) {
        yo("Tnotes clear: " + step);
    }
}

int Tnotes::getcount() const {
    return fsysnames->Count() + fusernames->Count();
}

void Tnotes::setdata(const std::string& Value) {
    clear();
    fdatabase = Value;
    if (Value.empty()) return;
    db->setfile(Value);
    // A file that is no database stays as it is and holds no notes.
    if (!db->valid()) return;
    // No value read from it is longer than the file could hold (a generated column can make one
    // of any size from a few bytes); a file stored into it later raises the limit (setfname).
    lib().SQLite3_Limit(db->db(), SQLITE_LIMIT_LENGTH,
                        static_cast<int>(std::clamp<int64_t>(FileSizeByName(Value), 1 << 20, INT32_MAX)));
    lib().SQLite3_ProgressHandler(db->db(), 1000, &spendNoteSteps, &budget);
    newBudget();
    // Notes that are not a table (a view can make rows without end) are not read.
    const std::string kind =
        db->getstr("SELECT type FROM sqlite_master WHERE name = " + lib().q(notesTable) + " COLLATE NOCASE");
    if (!kind.empty() && kind != "table") {
        db->RaiseError(
            "The notes database " + Value + " is not read: its notes are a " + kind + ", not a table", "");
        return;
    }
    if (!db->tableExists(notesTable)) {
        db->startTable(notesTable);
        db->addField("name", 1);
        db->addField("date", 1);
        db->addField("is system", 1);
        db->addField("type", 1);
        db->addField("text", 1);
        db->addField("filename", 1);
        db->addField("file", 15);
        db->finishTable();
    }
    lr = std::make_unique<TliteRead>(db.get(), notesTable);
    if (!lr->StartRead("", "")) return;
    int listed = 0;
    while (lr->nextRow()) {
        (cell("is system") == "yes" ? fsysnames : fusernames)->Add(cell("name"));
        ++listed;
    }
    if (!lr->validRead)
        db->RaiseError("The notes of " + Value + " could not all be read: " +
                           (budget.spent
                                ? std::string("they take more work than a file of their size can hold")
                            : lib().SQLite3_ErrMsg(db->db()) ? std::string(lib().SQLite3_ErrMsg(db->db()))
                                                             : r_sqlApi::errorText(db->lastGetNext)) +
                           "; " + std::to_string(listed) + " keys are listed",
                       "SELECT * FROM notes");
}

void Tnotes::newBudget() {
    budget.left = std::max<int64_t>(20000000, 200 * std::max<int64_t>(FileSizeByName(fdatabase), 0));
    budget.spent = false;
}

void Tnotes::LoadFromMem(TMemoryStream* mem) {
    if (!mem) {
        setdata("");
        return;
    }
    setdata(writeTempFile("KXnotes", mem->Memory(), static_cast<size_t>(mem->Size())));
}

bool Tnotes::hasDatabase() const {
    return !fdatabase.empty() && lr && lr->tableexists && db->valid();
}

bool Tnotes::needDatabase() {
    if (fdatabase.empty()) {
        const std::string file = writeTempFile("notes", nullptr, 0);
        if (file.empty()) return false;
        setdata(file);
    }
    return hasDatabase();
}

bool Tnotes::findRow(const std::string& name) {
    if (hasDatabase()) newBudget();
    return hasDatabase() && lr->StartRead(keyFilter(name, db->is8bit()), "") && lr->nextRow();
}

std::string Tnotes::cell(const std::string& column) {
    TLiteColumn* c = lr->namedItem(column);
    if (!lr->stmt || c->startIndex < 0 || c == lr->dummycol.get()) return {};
    return db->getstr(lr->stmt, c->startIndex);
}

bool Tnotes::writeRow(const std::string& name, bool isNew) {
    if (!isNew) return lr->update(keyFilter(name, db->is8bit()));
    lr->namedItem("name")->sets(name);
    return lr->insertNew();
}

int Tnotes::tempIndex(const std::string& name) const {
    for (int i = 0; i < tempnames->Count(); ++i) {
        std::string key, file;
        splitTempLine(tempnames->Strings(i), key, file);
        if (key == name) return i;
    }
    return -1;
}

void Tnotes::addSystemKey(const std::string& name) {
    if (!needDatabase()) return;
    const bool isNew = !db->exists(notesTable, keyFilter(name, db->is8bit()));
    if (isNew) fsysnames->Add(name);
    db->beginUpdate();
    lr->clearvalues();
    lr->namedItem("is system")->sets("yes");
    writeRow(name, isNew);
    db->endUpdate();
    fchanged = true;
}

std::string Tnotes::gettext(const std::string& name) {
    std::string result;
    if (!findRow(name)) return result;
    // Of several rows of the key, the last.
    do {
        result = cell("text");
    } while (lr->nextRow());
    return result;
}

void Tnotes::settext(const std::string& name, const std::string& value) {
    if (!needDatabase()) return;
    const bool isNew = !db->exists(notesTable, keyFilter(name, db->is8bit()));
    db->beginUpdate();
    lr->clearvalues();
    if (isNew) {
        lr->namedItem("is system")->sets("yes");
        fsysnames->Add(name);
    }
    lr->namedItem("text")->sets(value);
    writeRow(name, isNew);
    db->endUpdate();
    fchanged = true;
}

// A file taken out earlier is handed out again while it is there.
std::string Tnotes::getfname(const std::string& name) {
    if (!hasDatabase()) return {};
    if (const int at = tempIndex(name); at >= 0) {
        std::string key, file;
        splitTempLine(tempnames->Strings(at), key, file);
        if (FileExists(file)) return file;
        tempnames->Delete(at);
    }
    std::string file;
    if (findRow(name)) lr->namedItem("file")->openFile(file, cell("type"));
    lr->finishRead();
    if (!file.empty()) tempnames->Add(name + "=" + file);
    return file;
}

bool Tnotes::setfname(const std::string& name, const std::string& value) {
    if (!FileExists(value) || !needDatabase()) return false;
    // The file is stored whole: the longest value may grow to its size.
    const int64_t size = FileSizeByName(value);
    if (lib().SQLite3_Limit(db->db(), SQLITE_LIMIT_LENGTH, -1) < size + (1 << 20))
        lib().SQLite3_Limit(db->db(), SQLITE_LIMIT_LENGTH,
                            static_cast<int>(std::min<int64_t>(size + (1 << 20), INT32_MAX)));
    newBudget();
    const bool isNew = !db->exists(notesTable, keyFilter(name, db->is8bit()));
    db->beginUpdate();
    lr->clearvalues();
    const bool stored = lr->namedItem("file")->storeFile(value);
    if (stored) {
        lr->namedItem("type")->sets(os ? os->getEXT(os->getFileType(value)) : std::string());
        lr->namedItem("date")->sets(dateman ? dateman->SQLtimestamp() : std::string());
        lr->namedItem("filename")->sets(value);
        writeRow(name, isNew);
        fchanged = true;
    }
    lr->clearvalues();
    db->endUpdate();
    return stored;
}

void Tnotes::add(const std::string& filename) {
    const std::string key = os ? os->ExtractFileName(filename) : filename;
    if (setfname(key, filename)) fusernames->Add(key);
}

void Tnotes::addAsLink(const std::string& filename) {
    const std::string key = os ? os->ExtractFileName(filename) : filename;
    if (setLink(key, filename)) fusernames->Add(key);
}

std::string Tnotes::getLink(const std::string& name) {
    std::string result;
    if (findRow(name) && cell("type") == "link") result = cell("filename");
    if (lr) lr->finishRead();
    return result;
}

bool Tnotes::setLink(const std::string& name, const std::string& value) {
    if (!FileExists(value) || !needDatabase()) return false;
    const bool isNew = !db->exists(notesTable, keyFilter(name, db->is8bit()));
    db->beginUpdate();
    lr->clearvalues();
    lr->namedItem("type")->sets("link");
    lr->namedItem("filename")->sets(value);
    writeRow(name, isNew);
    db->endUpdate();
    fchanged = true;
    return true;
}

std::string Tnotes::getOriginal(const std::string& name) {
    std::string result;
    if (findRow(name)) result = cell("filename");
    if (lr) lr->finishRead();
    return result;
}

bool Tnotes::isLink(const std::string& name) {
    const bool result = findRow(name) && cell("type") == "link";
    if (lr) lr->finishRead();
    return result;
}

bool Tnotes::deleteKey(const std::string& name) {
    if (!hasDatabase()) return false;
    const bool found = db->exists(notesTable, keyFilter(name, db->is8bit()));
    if (found) {
        lr->Delete(keyFilter(name, db->is8bit()));
        for (TStringList* keys : {fusernames.get(), fsysnames.get()})
            if (const int at = keys->IndexOf(name); at >= 0) keys->Delete(at);
    }
    fchanged = true;
    return found;
}

void Tnotes::deleteAll() {
    if (!hasDatabase()) return;
    lr->deleteAll();
    fusernames->Clear();
    fsysnames->Clear();
    for (int i = 0; i < tempnames->Count(); ++i) {
        std::string key, file;
        splitTempLine(tempnames->Strings(i), key, file);
        if (os && !file.empty()) os->deletefile(file);
    }
    tempnames->Clear();
    fchanged = true;
}

bool Tnotes::rename(const std::string& oldname, const std::string& newname) {
    if (newname.empty() || !hasDatabase() || !db->exists(notesTable, keyFilter(oldname, db->is8bit())) ||
        db->exists(notesTable, keyFilter(newname, db->is8bit())))
        return false;
    db->beginUpdate();
    lr->clearvalues();
    lr->namedItem("name")->sets(newname);
    lr->update(keyFilter(oldname, db->is8bit()));
    db->endUpdate();
    TStringList* keys = fusernames->IndexOf(oldname) >= 0 ? fusernames.get() : fsysnames.get();
    if (const int at = keys->IndexOf(oldname); at >= 0) keys->Delete(at);
    keys->Add(newname);
    return true;
}
