#include "r_iniDb.h"

#include "r_LiteIni.h"
#include "r_base.h"
#include "r_fileBase.h"
#include "sysutils.h"
#include "tn_sqlite.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TsqlBase2& lib() {
    return *tn_sqlite::q;
}

// Stored reals: six decimals and '.', whatever the locale.
std::string ukNumber(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

double ukValue(const std::string& s) {
    const std::string t = Trim(s);
    double v = 0;
    const char* end = t.data() + t.size();
    const auto r = std::from_chars(t.data(), end, v);
    return r.ec == std::errc() && r.ptr == end ? v : 0;
}

} // namespace

int naturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return CompareText(a, b) < 0 ? -1 : CompareText(a, b) > 0 ? 1 : a.compare(b);
}

namespace {

// A line split at its first '=': the key trimmed and without double quotes, the value trimmed.
void splitLine(std::string line, std::string& key, std::string& value) {
    if (os) {
        key = os->GetnextEx(line, U'=');
        value = line;
        return;
    }
    const size_t eq = line.find('=');
    key = Trim(line.substr(0, eq));
    value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    std::erase(key, '"');
}

// Result codes of the library that the reading of the settings acts on.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteDone = 101;

// One table of a stored ini: its name as first met, and its rows, each key once with the value of
// its last line, in the order of the keys' first lines.
struct TtableRows {
    std::string name;
    std::vector<std::pair<std::string, std::string>> rows;
    // The rows' positions by key, kept once a table has many rows.
    std::unordered_map<std::string, size_t> keys;
};

// The database folds the case of ASCII letters in table names, nothing else.
std::string tableKey(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

using TsecLines = std::vector<std::pair<std::string, const TStrings*>>;

// Whether a line is blank as Trim has it (every byte a control character or a blank), without a
// trimmed copy of each of a million lines.
bool blankLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The names of the tables that a list of sections makes, as tablesOf names them and in its order,
// without their rows: enough to tell whether a save can make them at all.
std::vector<std::string> tableNamesOf(const TsecLines& secs) {
    std::vector<std::string> result;
    std::unordered_set<std::string> keys;
    for (const auto& [section, lines] : secs) {
        bool anyLine = false;
        for (int i = 0; lines && i < lines->Count() && !anyLine; ++i) anyLine = !blankLine(lines->Strings(i));
        if (!anyLine) continue;
        std::string name = TiniDb::tableName(section);
        if (keys.insert(tableKey(name)).second) result.push_back(std::move(name));
    }
    return result;
}

// The tables that a list of sections makes: lines split as the text file's reader splits them,
// blank lines skipped; sections whose names the database takes for one table go into one; a
// section without a line makes no table.
std::vector<TtableRows> tablesOf(const TsecLines& secs) {
    std::vector<TtableRows> result;
    std::unordered_map<std::string, size_t> index;
    // A list of 100,000 locations: room made once, not grown step by step.
    result.reserve(secs.size());
    index.reserve(secs.size());
    for (const auto& [section, lines] : secs) {
        size_t table = SIZE_MAX; // the section's table, found at its first line
        for (int i = 0; lines && i < lines->Count(); ++i) {
            if (blankLine(lines->Strings(i))) continue;
            std::string key, value;
            splitLine(lines->Strings(i), key, value);
            if (table == SIZE_MAX) {
                const std::string name = TiniDb::tableName(section);
                const auto [at, added] = index.emplace(tableKey(name), result.size());
                if (added) {
                    result.push_back(TtableRows{name, {}, {}});
                    // A location's few rows; a long section grows as it must.
                    result.back().rows.reserve(std::min<size_t>(static_cast<size_t>(lines->Count()), 16));
                }
                table = at->second;
            }
            TtableRows& t = result[table];
            // A table of a few rows (a location's) is searched row by row: a hash of its keys
            // for each of 100,000 tables cost more than the search.
            constexpr size_t fewRows = 16;
            if (t.rows.size() >= fewRows && t.keys.empty())
                for (size_t r = 0; r < t.rows.size(); ++r) t.keys.emplace(t.rows[r].first, r);
            size_t at = t.rows.size();
            if (t.rows.size() < fewRows) {
                for (size_t r = 0; r < t.rows.size() && at == t.rows.size(); ++r)
                    if (t.rows[r].first == key) at = r;
            } else if (const auto k = t.keys.find(key); k != t.keys.end()) {
                at = k->second;
            }
            ++TiniDb::rowsBuilt;
            if (at == t.rows.size()) {
                if (t.rows.size() >= fewRows) t.keys.emplace(key, t.rows.size());
                t.rows.emplace_back(std::move(key), std::move(value));
            } else {
                t.rows[at].second = std::move(value);
            }
        }
    }
    return result;
}

// A reason for a log line: the library's composed error texts hold line breaks.
std::string oneLineReason(std::string s) {
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return Trim(s);
}

// The copy of a database, taken while a read transaction keeps other programs from writing it;
// false when it cannot be read or copied.
bool copyDatabase(const std::string& source, const std::string& target) {
    TliteDb2 db;
    db.mustExist = true;
    db.busyTimeout = TiniDb::lockWait;
    db.setDatabase(source);
    if (!db.valid() || !db.beginUpdate()) return false;
    sqlite3_stmt* stmt = db.start("SELECT count(*) FROM sqlite_master");
    const bool locked = stmt && db.getnext(stmt);
    db.finish(stmt);
    const bool copied = locked && r_fileBase::copyFile(source, target);
    db.endUpdate();
    return copied;
}

// The statement that makes a table of the settings, as the database keeps it.
std::string createTable(const std::string& name) {
    return "CREATE TABLE " + lib().bq(name) + " (key TEXT NOT NULL,value TEXT, blob BLOB)";
}

// Whether a database holds nothing but tables of the settings as this unit makes them, in the
// encoding it makes them in: only then are its tables kept, so that what is saved is what a
// database made afresh would be, whatever another program put into the file.
bool ownTablesOnly(TliteDb2& db) {
    sqlite3_stmt* stmt = db.start("PRAGMA encoding");
    bool result = stmt && db.getnext(stmt) && db.getstr(stmt, 0) == "UTF-16le";
    db.finish(stmt);
    stmt = result ? db.start("SELECT type, name, sql FROM sqlite_master") : nullptr;
    while (result && stmt && db.getnext(stmt))
        result = db.getstr(stmt, 0) == "table" && db.getstr(stmt, 2) == createTable(db.getstr(stmt, 1));
    db.finish(stmt);
    return result && db.lastGetNext == sqliteDone;
}

// The library makes each new table with a look through every table the file holds: making n
// tables afresh costs it some n x n / 2 such steps (10,000 tables take it seconds, 100,000 hours).
// A save makes no more tables than fit this: 12,000 afresh, fewer in a file that holds many.
constexpr int64_t maxTableWork = int64_t{12000} * 12000;

// Brings the database out to the tables in one transaction: tables it holds are emptied and
// refilled, missing ones made, the others dropped. A database made afresh makes every table, which
// costs the library a look through all the tables made so far each time; kept tables cost nothing
// of the kind, so a close that changes a few of thousands of sections stays quick. Past
// maxTableWork nothing is done: false, with toMake the number of tables that would be made.
bool fillTables(TliteDb2& out, const TsecLines& secs, int64_t& toMake) {
    toMake = 0;
    std::unordered_map<std::string, std::string> held; // table key -> name as held
    sqlite3_stmt* stmt = out.start("SELECT TBL_NAME FROM sqlite_master WHERE type = 'table'");
    while (stmt && out.getnext(stmt)) {
        const std::string name = out.getstr(stmt, 0);
        held.emplace(tableKey(name), name);
    }
    out.finish(stmt);
    if (out.lastGetNext != sqliteDone) return false;
    // Counted from the names alone: the rows of 100,000 sections, built only to be refused, took
    // a close seconds.
    int64_t made = 0;
    for (const std::string& name : tableNamesOf(secs)) {
        const auto h = held.find(tableKey(name));
        made += h == held.end() || h->second != name;
    }
    if (made * (static_cast<int64_t>(held.size()) + made) > maxTableWork) {
        toMake = made;
        return false;
    }
    const std::vector<TtableRows> tables = tablesOf(secs);
    bool ok = true;
    for (const TtableRows& t : tables) {
        const std::string table = lib().bq(t.name);
        const auto h = held.find(tableKey(t.name));
        if (h != held.end() && h->second == t.name) {
            ok = out.ExecSQL("DELETE FROM " + table + ";");
        } else {
            // A table held under a name that differs in case takes the new name.
            if (h != held.end()) ok = out.ExecSQL("DROP TABLE " + lib().bq(h->second) + ";");
            ok = ok && out.ExecSQL(createTable(t.name) + ";");
        }
        if (h != held.end()) held.erase(h);
        out.lastQuery = "INSERT INTO " + table + " VALUES (?,?,NULL);";
        sqlite3_stmt* insert = ok ? out.start(out.lastQuery) : nullptr;
        ok = ok && insert;
        for (size_t i = 0; ok && i < t.rows.size(); ++i)
            ok = out.bindText(insert, 1, t.rows[i].first) && out.bindText(insert, 2, t.rows[i].second) &&
                 out.stepDone(insert);
        out.finish(insert);
        if (!ok) return false;
    }
    for (const auto& [key, name] : held)
        if (!out.ExecSQL("DROP TABLE " + lib().bq(name) + ";")) return false;
    return true;
}

// A write lock on a settings database, held while the file is replaced: a write transaction that
// another program has under way would otherwise commit into the old file after it is gone. A file
// that is not a database takes no lock and needs none.
class TwriteLock {
  public:
    explicit TwriteLock(const std::string& file) {
        if (!FileExists(file)) return;
        db.mustExist = true;
        db.busyTimeout = TiniDb::lockWait;
        db.suppressErrorMessages = true;
        db.setDatabase(file);
        if (!db.valid()) {
            // A file the open found held by another program's write, not a file that is no database.
            held = db.flocked;
            return;
        }
        sqlite3_stmt* stmt = db.start("BEGIN IMMEDIATE");
        if (stmt) db.getnext(stmt);
        const int rc = db.lastGetNext; // of the step, or of a prepare that the lock stopped
        db.finish(stmt);
        taken = rc == sqliteDone;
        held = rc == sqliteBusy || rc == sqliteLocked;
    }
    ~TwriteLock() {
        if (taken) db.RawExecSQL("ROLLBACK");
    }
    TwriteLock(const TwriteLock&) = delete;
    TwriteLock& operator=(const TwriteLock&) = delete;
    // Another program held the file for longer than the wait: it must be left as it is.
    bool held = false;

  private:
    TliteDb2 db;
    bool taken = false;
};

// Writes the tables as a database under a temporary name of its own beside target, starting from a
// copy of target when that is a sound database, flushed to the disk in one transaction, and renames
// it over target, holding target's write lock meanwhile. False, with target untouched and no
// temporary file left, when a step fails or another program holds target's write lock for longer
// than the wait (then locked is set); error says which.
// The file a name stands for: a link followed to its file (made when the link is broken), so that
// the link stays a link and its file is the one replaced. Empty when the links go round.
std::string linkTarget(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = name;
    for (int hops = 0; fs::is_symlink(p, ec); ++hops) {
        const fs::path to = hops < 40 ? fs::read_symlink(p, ec) : fs::path();
        if (hops == 40 || ec) return {};
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    if (p == fs::path(name)) return name;
    const fs::path real = fs::weakly_canonical(p, ec);
    return ec ? std::string() : real.string();
}

TiniDbSave writeTables(const std::string& name, const TsecLines& secs, std::string& error) {
    error.clear();
    const std::string target = linkTarget(name);
    if (target.empty()) {
        error = "cannot follow the link " + name;
        return svFailed;
    }
    if (const std::string kind = r_fileBase::notAFile(target); !kind.empty()) {
        error = target + " is " + kind + ", not a file";
        return svFailed;
    }
    // The new file takes the owner, group and permissions of the one it replaces, as far as this
    // program may give them.
    struct stat old {};
    const bool replaces = ::stat(target.c_str(), &old) == 0;
    const TwriteLock lock(target);
    if (lock.held) {
        error = "another program holds it locked";
        return svLocked;
    }
    const std::string temp = r_LiteIni::temporaryName(target);
    bool ok = false;
    int64_t toMake = 0;
    for (const bool fromCopy : {true, false}) {
        if (fromCopy && !(FileExists(target) && copyDatabase(target, temp))) continue;
        TliteDb2 out;
        out.setDatabase(temp);
        if (fromCopy) {
            sqlite3_stmt* stmt = out.valid() ? out.start("PRAGMA quick_check") : nullptr;
            bool sound = stmt && out.getnext(stmt) && out.getstr(stmt, 0) == "ok";
            out.finish(stmt);
            sound = sound && ownTablesOnly(out);
            if (!sound) {
                out.close();
                DeleteFile(temp);
                continue; // a copy not worth keeping: a new database
            }
        }
        if (!out.valid()) {
            error = "cannot make the database " + temp;
            break;
        }
        out.RawExecSQL("PRAGMA synchronous=FULL"); // complete on the disk before the rename
        ok = out.beginUpdate() && fillTables(out, secs, toMake) && out.endUpdate();
        if (toMake > 0)
            error = "it would need " + std::to_string(toMake) +
                    " new tables, which the database makes one at a time in many minutes";
        else if (!ok)
            error = oneLineReason(out.errorText.empty() ? "cannot write " + temp : out.errorText);
        break;
    }
    if (ok && replaces) {
        [[maybe_unused]] const int owner = ::chown(temp.c_str(), old.st_uid, old.st_gid);
        [[maybe_unused]] const int mode = ::chmod(temp.c_str(), old.st_mode & 07777);
    }
    if (ok && !RenameFile(temp, target)) {
        ok = false;
        error = "cannot rename " + temp + " to " + target;
    }
    if (!ok) DeleteFile(temp);
    return ok ? svSaved : toMake > 0 ? svTooManyTables : svFailed;
}

template <class TSource>
TsecLines sectionLines(const TSource& source) {
    TsecLines secs;
    for (int i = 0; i < source.sections()->Count(); ++i)
        secs.emplace_back(source.sections()->Strings(i), source.getSection(i));
    return secs;
}

} // namespace

// ---- TiniDb ----

TiniDb::TiniDb(const std::string& filename)
    : db(std::make_unique<TliteDb2>()), sections(std::make_unique<TStringList>()) {
    db->setDatabase(filename);
    refresh();
    if (sections->Count() == 0) initTable("settings");
}

TiniDb::~TiniDb() {
    if (db) db->close();
}

void TiniDb::refresh() {
    sqlite3_stmt* stmt = db->start("SELECT TBL_NAME FROM sqlite_master WHERE type = 'table'");
    if (!stmt) return;
    sections->Clear();
    while (db->getnext(stmt)) sections->Add(db->getstr(stmt, 0));
    db->finish(stmt);
    sections->CustomSort(
        [](TStringList* list, int i, int j) { return naturalCompare(list->Strings(i), list->Strings(j)); });
}

void TiniDb::initTable(const std::string& name) {
    const std::string section = tableName(name);
    if (sections->IndexOf(section) >= 0) return;
    // Listed only once the table is there, so that the list never names a missing table.
    if (db->ExecSQL(createTable(section) + ";"))
        sections->Add(section);
}

namespace {
// The row of a key: the key is bound to the statement's parameter, never put into its text, so any
// text (a zero byte included) is a key.
constexpr const char* keyClause = "`key` = ?";
} // namespace

bool TiniDb::writestring(const std::string& name, const std::string& key, const std::string& value) {
    const std::string group = tableName(name);
    initTable(group);
    if (db->exists(group, keyClause, {key}))
        return db->setColumnValue(group, "value", keyClause, value, true, {key});
    return db->ExecSQL("INSERT INTO " + lib().bq(group) + " VALUES (?,?,NULL);", memArray{}, true,
                       {key, value});
}

std::string TiniDb::readstring(const std::string& name, const std::string& key, const std::string& def) {
    const std::string group = tableName(name);
    if (sections->IndexOf(group) < 0) return def;
    sqlite3_stmt* stmt = db->start("SELECT `value` FROM " + lib().bq(group) + " WHERE " + keyClause, {key});
    const bool found = stmt && db->getnext(stmt);
    std::string result = found ? db->getstr(stmt, 0) : def;
    db->finish(stmt);
    return result;
}

bool TiniDb::writeInteger(const std::string& group, const std::string& key, int value) {
    return writestring(group, key, IntToStr(value));
}

int TiniDb::readInteger(const std::string& group, const std::string& key, int def) {
    return StrToInt(readstring(group, key, IntToStr(def)));
}

bool TiniDb::writeDouble(const std::string& group, const std::string& key, double value) {
    return writestring(group, key, ukNumber(value));
}

double TiniDb::readDouble(const std::string& group, const std::string& key, double def) {
    return ukValue(readstring(group, key, ukNumber(def)));
}

bool TiniDb::writeBlob(const std::string& name, const std::string& key, TMemoryStream* mem) {
    const std::string group = tableName(name);
    initTable(group);
    const std::string size = IntToStr(mem ? mem->Size() : 0);
    if (db->exists(group, keyClause, {key})) {
        const bool blob = db->setColumnBlob(group, "blob", keyClause, mem, {key});
        return db->setColumnValue(group, "value", keyClause, size, true, {key}) && blob;
    }
    // The blob is the first parameter, the key and the size the second and third.
    return db->ExecSQL("INSERT INTO " + lib().bq(group) + " VALUES (?2,?3,?1);", memArray{mem}, true,
                       {key, size});
}

int TiniDb::readBlob(const std::string& name, const std::string& key, TMemoryStream* mem) {
    const std::string group = tableName(name);
    if (sections->IndexOf(group) < 0) return 0;
    if (!db->exists(group, keyClause, {key})) return 0;
    const int result = StrToInt(db->getColumnValue(group, "value", keyClause, {key}));
    if (result > 0 && mem) {
        sqlite3_stmt* stmt = db->start("SELECT * FROM " + lib().bq(group) + " WHERE " + keyClause, {key});
        if (stmt && db->getnext(stmt)) db->getBlob(stmt, 2, mem);
        db->finish(stmt);
    }
    return result;
}

void TiniDb::dropTables(bool keepSettings) {
    for (int i = sections->Count() - 1; i >= 0; --i) {
        const std::string name = sections->Strings(i);
        if (keepSettings && name == "settings") continue;
        // A table that could not be dropped stays listed.
        if (db->ExecSQL("DROP TABLE IF EXISTS " + lib().bq(name) + ";")) sections->Delete(i);
    }
}

void TiniDb::clearAll() {
    dropTables(false);
}

void TiniDb::clearAllButSettings() {
    dropTables(true);
}

bool TiniDb::loadFromFile(const std::string& inifile) {
    std::unique_ptr<TKXini> source;
    try {
        source = std::make_unique<TKXini>(inifile, true);
    } catch (const Exception& e) {
        lastError = e.what();
        return false; // an unreadable file replaces nothing
    }
    return store(sectionLines(*source));
}

TiniLite* TiniDb::getIni() {
    if (!fini) fini = buildIni();
    return fini.get();
}

bool TiniDb::setIni(const TiniLite* Value) {
    return store(Value ? sectionLines(*Value) : TsecLines{});
}

void TiniDb::getAsIni(std::unique_ptr<TiniLite>& ini) {
    ini = buildIni();
}

std::unique_ptr<TiniLite> TiniDb::buildIni() {
    auto result = std::make_unique<TiniLite>("");
    for (int i = 0; i < sections->Count(); ++i) {
        const std::string name = sections->Strings(i);
        sqlite3_stmt* stmt = db->start("SELECT * FROM " + lib().bq(name));
        while (stmt && db->getnext(stmt)) result->writeString(name, db->getstr(stmt, 0), db->getstr(stmt, 1));
        db->finish(stmt);
    }
    return result;
}

bool TiniDb::store(const TsecLines& secs) {
    fini.reset();
    lastError.clear();
    const std::string target = db->database();
    if (target.empty()) {
        lastError = "no open database";
        return false;
    }
    db->setDatabase("");
    sections->Clear();
    const bool ok = writeTables(target, secs, lastError) == svSaved;
    // The new file, or the old one as it was.
    db->setDatabase(target);
    refresh();
    return ok && db->valid();
}

bool TiniDb::saveIni(const std::string& filename, const TiniLite* ini, std::string& error) {
    bool locked = false;
    return saveIni(filename, ini, error, locked);
}

bool TiniDb::saveIni(const std::string& filename, const TiniLite* ini, std::string& error, bool& locked) {
    const TiniDbSave result = save(filename, ini, error);
    locked = result == svLocked;
    return result == svSaved;
}

TiniDbSave TiniDb::save(const std::string& filename, const TiniLite* ini, std::string& error) {
    return writeTables(filename, ini ? sectionLines(*ini) : TsecLines{}, error);
}

bool TiniDb::readStored(const std::string& filename, const std::string& section, const std::string& key,
                        std::string& value) {
    value.clear();
    if (!FileExists(filename) || !r_fileBase::notAFile(filename).empty() ||
        !r_fileBase::openError(filename).empty())
        return false;
    TliteDb2 db;
    db.mustExist = true;
    db.suppressErrorMessages = true;
    db.setDatabase(filename);
    if (!db.valid()) return false;
    sqlite3_stmt* stmt = db.start("SELECT `value` FROM " + lib().bq(section) + " WHERE " + keyClause, {key});
    const bool found = stmt && db.getnext(stmt);
    if (found) value = db.getstr(stmt, 0);
    db.finish(stmt);
    return found;
}

std::string TiniDb::tableName(const std::string& section) {
    std::string result;
    result.reserve(section.size());
    for (size_t i = 0; i < section.size(); ++i) {
        const auto b = [&](size_t k) {
            return i + k < section.size() ? static_cast<unsigned char>(section[i + k]) : 0;
        };
        // EF BF BE and EF BF BF (U+FFFE, U+FFFF); ED A0..BF xx (a half of a surrogate pair).
        if ((b(0) == 0xEF && b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF)) ||
            (b(0) == 0xED && b(1) >= 0xA0 && b(1) <= 0xBF && (b(2) & 0xC0) == 0x80)) {
            result += "\xEF\xBF\xBD";
            i += 2;
        } else {
            result += section[i];
        }
    }
    return result;
}

std::unique_ptr<TiniLite> TiniDb::asStored(const TKXini& source) {
    const std::vector<TtableRows> tables = tablesOf(sectionLines(source));
    // In the order of their names, equal names as they came. A list is mostly in order already
    // (a program's list of 100,000 locations is, but for its settings): its runs in order are
    // merged, the tables not moved about. Many runs are sorted as any list is.
    std::vector<size_t> order(tables.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const auto before = [&tables](size_t a, size_t b) {
        return naturalCompare(tables[a].name, tables[b].name) < 0;
    };
    std::vector<size_t> runs; // where each run after the first starts
    for (size_t i = 1; i < order.size(); ++i)
        if (before(i, i - 1)) runs.push_back(i);
    constexpr size_t fewRuns = 16;
    if (runs.size() > fewRuns) {
        std::stable_sort(order.begin(), order.end(), before);
    } else {
        runs.push_back(order.size());
        for (size_t r = 0; r + 1 < runs.size(); ++r)
            std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                               order.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]), before);
    }
    auto result = std::make_unique<TiniLite>("");
    for (const size_t index : order) {
        const TtableRows& t = tables[index];
        // Each table's section looked up once, not once for each of its rows (100,000 tables of
        // a list of locations), at its first row that is written; its rows written as
        // writeString writes them.
        TStringList* lines = nullptr;
        for (const auto& [key, value] : t.rows) {
            if (!r_LiteIni::keyFits(key)) continue;
            if (!lines) lines = result->findOrAddSection(t.name);
            const std::string line = key + "=" + r_LiteIni::oneLine(value);
            const int at = lines->IndexOfName(key);
            if (at < 0)
                lines->Add(line);
            else
                lines->setStrings(at, line);
            result->changed = true;
        }
    }
    return result;
}

TiniDbState TiniDb::readSettings(const std::string& filename, std::unique_ptr<TiniLite>& ini,
                                 std::string& reason, int waitMs) {
    ini.reset();
    reason.clear();
    if (!FileExists(filename)) {
        reason = "there is no file " + filename;
        return dsMissing;
    }
    // A pipe or a device would hold the start up for ever; a file this large, for minutes. Neither
    // is known to be damaged: left as it is.
    if (const std::string kind = r_fileBase::notAFile(filename); !kind.empty()) {
        reason = "it cannot be opened (it is " + kind + ", not a file)";
        return dsUnreadable;
    }
    if (const int64_t size = FileSizeByName(filename); size > maxFileBytes) {
        reason = "it cannot be opened (it holds " + IntToStr(static_cast<int>(size >> 20)) +
                 " MB, more than the " + IntToStr(static_cast<int>(maxFileBytes >> 20)) +
                 " MB a settings database may hold)";
        return dsUnreadable;
    }
    if (const std::string why = r_fileBase::openError(filename); !why.empty()) {
        reason = "it cannot be opened (" + why + ")";
        return dsUnreadable;
    }
    TliteDb2 db;
    db.mustExist = true;
    db.busyTimeout = std::max(waitMs, 1);
    db.setDatabase(filename);
    auto failed = [&](const std::string& what) {
        const bool locked = db.lastGetNext == sqliteBusy || db.lastGetNext == sqliteLocked;
        reason = locked ? "another program holds it locked" : what + ": " + lib().errorMessage(db.lastGetNext);
        return locked ? dsLocked : dsDamaged;
    };
    if (!db.valid()) {
        if (db.flocked) {
            reason = "another program holds it locked";
            return dsLocked;
        }
        reason = "it is not a database that can be read";
        return dsDamaged;
    }
    sqlite3_stmt* stmt = db.start("PRAGMA integrity_check");
    const bool checked = stmt && db.getnext(stmt);
    const std::string verdict = checked ? db.getstr(stmt, 0) : std::string();
    db.finish(stmt);
    if (!checked) return failed("its integrity check could not run");
    if (verdict != "ok") {
        reason = "it fails its integrity check: " + oneLineReason(verdict);
        return dsDamaged;
    }
    // One read transaction: the tables are read as one program left them.
    if (!db.beginUpdate()) return failed("it cannot be read");
    TStringList names;
    stmt = db.start("SELECT TBL_NAME FROM sqlite_master WHERE type = 'table'");
    while (stmt && db.getnext(stmt)) names.Add(db.getstr(stmt, 0));
    db.finish(stmt);
    bool whole = db.lastGetNext == sqliteDone;
    names.CustomSort([](TStringList* list, int i, int j) { return naturalCompare(list->Strings(i), list->Strings(j)); });
    auto result = std::make_unique<TiniLite>("");
    for (int i = 0; whole && i < names.Count(); ++i) {
        const std::string& name = names.Strings(i);
        stmt = db.start("SELECT * FROM " + lib().bq(name));
        while (stmt && db.getnext(stmt)) result->writeString(name, db.getstr(stmt, 0), db.getstr(stmt, 1));
        db.finish(stmt);
        whole = db.lastGetNext == sqliteDone;
    }
    if (!whole) {
        const TiniDbState state = failed("its tables cannot be read");
        db.endUpdate();
        return state;
    }
    db.endUpdate();
    const TStringList* settings = result->getSec("settings");
    if (!settings || settings->Count() == 0) {
        reason = names.IndexOf("settings") >= 0 ? "its table settings is empty" : "it has no table settings";
        return dsNoSettings;
    }
    ini = std::move(result);
    return dsGood;
}
