#include "r_iniDb.h"

#include "r_LiteIni.h"
#include "r_base.h"
#include "sysutils.h"
#include "tn_sqlite.h"

#include <cctype>
#include <charconv>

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

// Compares names without regard to case, runs of digits by their value, so that "location 2"
// comes before "location 10".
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

void TiniDb::initTable(const std::string& section) {
    if (sections->IndexOf(section) >= 0) return;
    // Listed only once the table is there, so that the list never names a missing table.
    if (db->ExecSQL("CREATE TABLE " + lib().bq(section) + " (key TEXT NOT NULL,value TEXT, blob BLOB);"))
        sections->Add(section);
}

std::string TiniDb::keyClause(const std::string& key) const {
    return "`key` = '" + lib().k(key) + "'";
}

bool TiniDb::exec(const std::string& sql, TMemoryStream* blob) {
    return db->ExecSQL(sql, blob);
}

bool TiniDb::writestring(const std::string& group, const std::string& key, const std::string& value) {
    initTable(group);
    const std::string clause = keyClause(key);
    if (db->exists(group, clause)) return db->setColumnValue(group, "value", clause, value);
    return exec("INSERT INTO " + lib().bq(group) + " VALUES ('" + lib().k(key) + "'," + lib().q(value) +
                    ",?);",
                nullptr);
}

std::string TiniDb::readstring(const std::string& group, const std::string& key, const std::string& def) {
    if (sections->IndexOf(group) < 0) return def;
    const std::string clause = keyClause(key);
    if (!db->exists(group, clause)) return def;
    return db->getColumnValue(group, "value", clause);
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

bool TiniDb::writeBlob(const std::string& group, const std::string& key, TMemoryStream* mem) {
    initTable(group);
    const std::string size = IntToStr(mem ? mem->Size() : 0);
    const std::string clause = keyClause(key);
    if (db->exists(group, clause)) {
        const bool blob = db->setColumnBlob(group, "blob", clause, mem);
        return db->setColumnValue(group, "value", clause, size) && blob;
    }
    return exec("INSERT INTO " + lib().bq(group) + " VALUES ('" + lib().k(key) + "','" + size + "',?);", mem);
}

int TiniDb::readBlob(const std::string& group, const std::string& key, TMemoryStream* mem) {
    if (sections->IndexOf(group) < 0) return 0;
    const std::string clause = keyClause(key);
    if (!db->exists(group, clause)) return 0;
    const int result = StrToInt(db->getColumnValue(group, "value", clause));
    if (result > 0 && mem) {
        sqlite3_stmt* stmt = db->start("SELECT * FROM " + lib().bq(group) + " WHERE " + clause);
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
    } catch (const Exception&) {
        return false; // an unreadable file replaces nothing
    }
    TsectionLines secs;
    for (int i = 0; i < source->sections()->Count(); ++i)
        secs.emplace_back(source->sections()->Strings(i), source->getSection(i));
    return store(secs);
}

TiniLite* TiniDb::getIni() {
    if (!fini) fini = buildIni();
    return fini.get();
}

bool TiniDb::setIni(const TiniLite* Value) {
    TsectionLines secs;
    if (Value)
        for (int i = 0; i < Value->sections()->Count(); ++i)
            secs.emplace_back(Value->sections()->Strings(i), Value->getSection(i));
    return store(secs);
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

bool TiniDb::store(const TsectionLines& secs) {
    fini.reset();
    const std::string target = db->database();
    if (target.empty()) return false; // no open database: nothing can be written
    const std::string part = target + "-new";
    db->setDatabase("");
    sections->Clear();
    DeleteFile(target);
    DeleteFile(part); // left by a save that was cut short
    db->setDatabase(part);
    bool ok = db->valid();
    if (ok) {
        // The new file is complete on the disk before it takes the old one's name.
        db->RawExecSQL("PRAGMA synchronous=FULL");
        ok = db->beginUpdate();
        for (const auto& [section, lines] : secs) {
            for (int i = 0; ok && lines && i < lines->Count(); ++i) {
                if (Trim(lines->Strings(i)).empty()) continue;
                std::string key, value;
                splitLine(lines->Strings(i), key, value);
                ok = writestring(section, key, value);
            }
        }
        ok = db->ExecSQL(ok ? "COMMIT" : "ROLLBACK", memArray{}, false) && ok;
        db->inTrans = false;
        db->fstate = 0;
    }
    db->setDatabase("");
    sections->Clear();
    if (ok) ok = RenameFile(part, target);
    if (!ok) {
        DeleteFile(part);
        return false;
    }
    db->setDatabase(target);
    refresh();
    return db->valid();
}
