// TliteDB: opening and closing, the error report, the statement cycle, values of the current row,
// and the database's tables and columns.
#include "r_Data.h"
#include "r_fileBase.h"
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <cstring>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

// "Error: " + the text of a result code + CR: the middle line of the statement errors.
std::string errorPart(int rc) {
    return "Error: " + errorText(rc) + "\r";
}

std::string fromZ(const char* p) {
    return p ? std::string(p) : std::string();
}

} // namespace

// ---- construction and file ----

TliteDB::TliteDB()
    : fcolumns(std::make_unique<TStringList>()), ftables(std::make_unique<TStringList>()),
      newfields(std::make_unique<TStringList>()), newfieldnames(std::make_unique<TStringList>()) {
    if (!r_sqlite::q) r_sqlite::q = new TsqlBase(r_sqlite::dllDir);
    r_sqlite::q->add(this);
}

TliteDB::~TliteDB() {
    close();
    for (TliteRead* reader : freaders) reader->db = nullptr;
    if (r_sqlite::q) r_sqlite::q->remove(this);
}

std::unique_ptr<TliteDB> TliteDB::createForWriting() {
    auto db = std::make_unique<TliteDB>();
    db->forWriting = true;
    return db;
}

void TliteDB::setfile(const std::string& filename) {
    close();
    if (filename.empty()) {
        fname.clear();
        fvalid = false;
        return;
    }
    ffailedToOpen = false;
    lastUpdate = r_fileBase::FileLastModified(filename);
    sqlite3* handle = nullptr;
    const std::u16string name = utf8ToU16(filename);
    if (!r_sqlite::q || lib().SQLite3_Open16(name.c_str(), &handle) != SQLITE_OK) {
        ffailedToOpen = true;
        if (handle) lib().SQLite3_Close(handle);
        handle = nullptr;
    }
    fDB = handle;
    fvalid = false;
    if (fDB) {
        fname = filename;
        fvalid = prepareDatabase(filename);
        if (!fvalid) {
            // A caller that takes the errors itself (onError) or wants none shown gets this one
            // the same way: a notice box would stop a program that handles it.
            if (onError || suppressErrorMessages)
                RaiseError("prepare " + filename, "PRAGMA encoding;");
            else
                yo("prepare " + filename);
            close();
        }
    }
    if (!fvalid) fname.clear();
}

// The step letters say how far the preparation got, for the error box. The database counts as
// open only once its encoding was read: a file that is no database fails there, before anything
// could be written to it.
bool TliteDB::prepareDatabase(const std::string& filename) {
    std::string step = "a";
    bool result = false;
    try {
        inTrans = true;
        step = "b";
        // A file made here holds its text in UTF-8, as sqlite3, GDAL and Python write theirs: a
        // database attaches only files of its own encoding, so a UTF-16 one (what the UTF-16 open
        // makes otherwise) could take no table from theirs nor give them one. A file that holds a
        // database already keeps its encoding: the PRAGMA then changes nothing.
        std::vector<const char*> pragmas = {"PRAGMA encoding = 'UTF-8'", "PRAGMA synchronous=OFF"};
        if (forWriting)
            pragmas.insert(pragmas.end(), {"PRAGMA count_changes=OFF", "PRAGMA journal_mode=MEMORY",
                                           "PRAGMA temp_store=MEMORY", "PRAGMA cache_size = 100000"});
        for (const char* pragma : pragmas) {
            char* msg = nullptr;
            lib().SQLite3_Exec(fDB, pragma, nullptr, nullptr, &msg);
            if (msg) lib().SQlite3_Free(msg);
        }
        step = "c";
        const std::string sql = "PRAGMA encoding;";
        sqlite3_stmt* stmt = start(sql);
        const bool readable = getnext(stmt);
        if (readable)
            encoding = getstr(stmt, 0);
        else if (stmt)
            RaiseError("Error reading the database\r" + errorPart(lastGetNext) + "File: " + filename, sql);
        finish(stmt);
        step = "d";
        f8 = encoding == "UTF-8";
        inTrans = false;
        if (readable) {
            step = "e";
            gettables();
            step = "f";
            result = true;
        }
    } catch (const std::exception&) {
        inTrans = false;
        errmsg(this, "failed to prepare " + filename + "\r" + step);
    }
    return result;
}

void TliteDB::close() {
    try {
        // A cursor's read ends with its connection: its statement would hold the handle open and
        // outlive it.
        for (TliteRead* reader : freaders) reader->finishRead();
        if (lastReadStmt && r_sqlite::q) {
            sqlite3_stmt* pending = lastReadStmt;
            finish(pending);
            fstate = 0;
        }
        if (inTrans) endUpdate();
        // A connection still alive after the unit's finalization has no library left to call.
        if (fDB && r_sqlite::q && lib().pClose) {
            int rc = SQLITE_ERROR;
            for (int i = 0; i < 20; ++i) {
                rc = lib().SQLite3_Close(fDB);
                if (rc == SQLITE_OK) break;
                r_fileBase::delay(20);
            }
            // Statements still open keep the handle busy: the library then closes it as soon as
            // the last of them is finalized, rather than the handle being lost.
            if (rc != SQLITE_OK) lib().SQLite3_Close_v2(fDB);
        }
    } catch (const std::exception&) {
        yo("close fail: " + fname);
    }
    fDB = nullptr;
    inTrans = false;
    ftables->Clear();
}

void TliteDB::reload() {
    const std::string name = fname;
    setfile(name);
}

void TliteDB::vacuum() {
    RawExecSQL("VACUUM");
}

bool TliteDB::saveAs(const std::string& filename) {
    if (fname.empty() || filename.empty()) return false;
    vacuum();
    if (filename == fname) return false;
    lib().copyfile(fname, filename);
    return true;
}

TDateTime TliteDB::lastModified() const {
    return r_fileBase::FileDateTime(fname);
}

// ---- errors ----

void TliteDB::RaiseError(const std::string& msg, const std::string& sql) {
    if (suppressErrorMessages) return;
    std::string text;
    if (fDB && r_sqlite::q && lib().SQLite3_ErrCode(fDB) != SQLITE_OK)
        text = fromZ(lib().SQLite3_ErrMsg(fDB));
    errorText = "Error raised: " + msg + ": " + text + "\r" + sql;
    if (onError) {
        errorStr = sql;
        onError(this);
        return;
    }
    yo(errorText);
}

// ---- statements ----

sqlite3_stmt* TliteDB::start(const std::string& s) {
    sqlite3_stmt* stmt = nullptr;
    std::string step = "a";
    try {
        if (!fDB || !r_sqlite::q) {
            RaiseError("Error starting SQL\rThe database is not open\rFile: " + fname, s);
        } else {
            const std::u16string text = utf8ToU16(s);
            const void* tail = nullptr;
            const int rc = lib().SQLite3_Prepare16(fDB, text.c_str(), -1, &stmt, &tail);
            step = "b";
            if (rc != SQLITE_OK) {
                if (stmt) lib().SQLite3_Finalize(stmt);
                stmt = nullptr;
                RaiseError("Error starting SQL\r" + errorPart(rc) + "File: " + fname, s);
            } else if (!stmt) {
                RaiseError("Could not prepare SQL statement", s);
            }
            step = "c";
        }
    } catch (const std::exception&) {
        errmsg(this, "start: " + s + "\r" + step);
        if (stmt) lib().SQLite3_Finalize(stmt);
        stmt = nullptr;
    }
    lastReadStmt = stmt;
    return stmt;
}

sqlite3_stmt* TliteDB::startInReverse(const std::string& s) {
    return start(s + " ORDER BY ROWID DESC");
}

bool TliteDB::getnext(sqlite3_stmt* stmt) {
    lastGetNext = stmt && r_sqlite::q ? stepWhileBusy(lib().pstep, stmt) : SQLITE_MISUSE;
    return lastGetNext == SQLITE_ROW;
}

void TliteDB::finish(sqlite3_stmt*& stmt) {
    if (stmt && r_sqlite::q) {
        try {
            lib().SQLite3_Finalize(stmt);
        } catch (...) {
        }
    }
    stmt = nullptr;
    lastReadStmt = nullptr;
}

bool TliteDB::reset(sqlite3_stmt* stmt) {
    try {
        return stmt && r_sqlite::q && lib().SQLite3_Reset(stmt) == SQLITE_OK;
    } catch (...) {
        return false;
    }
}

bool TliteDB::validSQL(const std::string& sql) {
    if (!fDB || !r_sqlite::q) return false;
    const std::u16string text = utf8ToU16(sql);
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    const int rc = lib().SQLite3_Prepare16(fDB, text.c_str(), -1, &stmt, &tail);
    if (stmt) lib().SQLite3_Finalize(stmt);
    return rc == SQLITE_OK;
}

void TliteDB::RawExecSQL(const std::string& sql) {
    sqlite3_stmt* stmt = start(sql);
    try {
        if (stmt) lib().Sqlite3_Step(stmt);
    } catch (...) {
    }
    finish(stmt);
}

std::string TliteDB::getstr(const std::string& sql) {
    std::string result;
    sqlite3_stmt* stmt = start(sql);
    try {
        if (getnext(stmt)) result = getstr(stmt, 0);
    } catch (...) {
        result.clear();
    }
    finish(stmt);
    return result;
}

bool TliteDB::ExecSQL(const std::string& SQL) {
    return ExecSQL(SQL, memArray{}, true);
}

bool TliteDB::ExecSQL(const std::string& SQL, TMemoryStream* blob) {
    return ExecSQL(SQL, memArray{blob}, true);
}

bool TliteDB::ExecSQL(const std::string& SQL, const memArray& Blobs) {
    return ExecSQL(SQL, Blobs, true);
}

bool TliteDB::ExecSQL(const std::string& SQL, const memArray& Blobs, bool asUpdate) {
    std::string step = "a";
    bool result = false;
    bool began = false;
    sqlite3_stmt* stmt = nullptr;
    try {
        lastquery = SQL;
        const bool hasParameter = SQL.find('?') != std::string::npos;
        if (!Blobs.empty() && !hasParameter)
            RaiseError("SQL must include a ? parameter\rFile: " + fname, SQL);
        step = "a1";
        if (asUpdate && !inTrans) began = beginUpdate();
        step = "a2";
        stmt = start(SQL);
        if (stmt) {
            step = "b";
            // A stream that cannot be bound would leave NULL in place of its data: the statement
            // is not run then. A parameter the statement does not have loses nothing.
            bool bound = true;
            for (size_t i = 0; hasParameter && i < Blobs.size(); ++i) {
                const int rc = lib().bindStream(stmt, static_cast<int>(i) + 1, Blobs[i]);
                if (rc != SQLITE_OK) {
                    RaiseError("Error binding blobs to database\r" + errorPart(rc) + "File: " + fname, SQL);
                    if (rc != SQLITE_RANGE) bound = false;
                }
            }
            step = "c";
            if (bound) {
                const int rc = stepWhileBusy(lib().pstep, stmt);
                step = "d";
                if (rc == SQLITE_DONE) {
                    result = true;
                } else {
                    step = "f " + r_sqlApi::errorText(rc);
                    RaiseError("Error executing SQL statement\r" + errorPart(rc) + "File: " + fname, SQL);
                }
            }
            step = "e";
        }
    } catch (const std::exception&) {
        errmsg(this, "sql: " + SQL + "\r" + step);
        result = false;
    }
    finish(stmt);
    // A commit that fails undoes the statement: then it did not succeed either.
    if (began && !endUpdate()) result = false;
    return result;
}

bool TliteDB::readEnded(const std::string& what) {
    if (lastGetNext == SQLITE_DONE || lastGetNext == SQLITE_ROW) return true;
    RaiseError("Error reading the rows\r" + errorPart(lastGetNext) + "File: " + fname, what);
    return false;
}

bool TliteDB::beginUpdate() {
    if (inTrans) {
        RaiseError("Transaction already open", "Last query: " + lastquery);
        return false;
    }
    const std::string sql = "BEGIN";
    sqlite3_stmt* stmt = start(sql);
    const bool begun = stmt && !getnext(stmt) && lastGetNext == SQLITE_DONE;
    if (stmt && !begun)
        RaiseError("Error starting a transaction\r" + errorPart(lastGetNext) + "File: " + fname, sql);
    finish(stmt);
    if (!begun) return false;
    inTrans = true;
    fstate = 1;
    return true;
}

bool TliteDB::endUpdate() {
    bool result = true;
    if (inTrans) {
        const std::string sql = "COMMIT";
        sqlite3_stmt* stmt = start(sql);
        result = stmt && !getnext(stmt) && lastGetNext == SQLITE_DONE;
        if (stmt && !result)
            RaiseError("Error committing the transaction\r" + errorPart(lastGetNext) + "File: " + fname, sql);
        finish(stmt);
        if (result) {
            lastUpdate = Now();
        } else {
            // A commit that did not happen would leave the transaction open under statements
            // that no longer expect one: its work is dropped, as reported.
            rollbackQuietly();
        }
    }
    inTrans = false;
    fstate = 0;
    return result;
}

bool TliteDB::inOwnTransaction(const std::function<bool()>& work) {
    if (!beginUpdate()) return false;
    bool done = false;
    try {
        done = work();
    } catch (const std::exception&) {
        done = false;
    }
    if (done) return endUpdate();
    rollbackQuietly();
    inTrans = false;
    fstate = 0;
    return false;
}

// What was done in the open transaction is dropped; the failure that led here was reported.
void TliteDB::rollbackQuietly() {
    const bool quiet = suppressErrorMessages;
    suppressErrorMessages = true;
    RawExecSQL("ROLLBACK");
    suppressErrorMessages = quiet;
}

// ---- values of the current row ----

namespace {

std::string declaredType(sqlite3_stmt* stmt, int col) {
    return stmt && r_sqlite::q ? fromU16z(lib().Sqlite3_ColumnDeclType16(stmt, col)) : std::string();
}

} // namespace

int TliteDB::ColumnCount(sqlite3_stmt* stmt) {
    return stmt ? lib().SQLite3_ColumnCount(stmt) : 0;
}

std::string TliteDB::ColumnName(sqlite3_stmt* stmt, int col) {
    return stmt ? fromU16z(lib().Sqlite3_ColumnName16(stmt, col)) : std::string();
}

int TliteDB::ColumnType(sqlite3_stmt* stmt, int col) {
    return declaredTypeCode(declaredType(stmt, col));
}

bool TliteDB::isPrimary(sqlite3_stmt* stmt, int col) {
    return UpperCase(declaredType(stmt, col)).find("PRIMARY") != std::string::npos;
}

bool TliteDB::isBlob(sqlite3_stmt* stmt, int col) {
    return isBlobWord(declaredType(stmt, col));
}

bool TliteDB::getvalid(sqlite3_stmt* stmt, int col) {
    if (!stmt) return false;
    try {
        if (genericTypeOf(ColumnType(stmt, col)) == 15) return lib().Sqlite3_ColumnBlob(stmt, col) != nullptr;
        // The byte count of the value as the library keeps it: 0 exactly for NULL and the empty
        // text, without turning the value into another encoding.
        return lib().Sqlite3_ColumnType(stmt, col) != SQLITE_NULL && lib().Sqlite3_ColumnBytes(stmt, col) > 0;
    } catch (...) {
        return false;
    }
}

std::string TliteDB::getstr(sqlite3_stmt* stmt, int col) {
    if (!stmt) return {};
    // A database kept in UTF-8 hands its text over as it is; only a UTF-16 one is converted.
    if ((!f8 || !lib().pcolText) && lib().pcolText16 && lib().pcolbytes16) {
        const void* p = lib().Sqlite3_ColumnText16(stmt, col);
        return fromU16(p, p ? lib().Sqlite3_ColumnBytes16(stmt, col) : 0);
    }
    // Without the UTF-16 entries the library's own text, which is UTF-8 as ours is.
    f8 = true;
    const unsigned char* p = lib().Sqlite3_ColumnText(stmt, col);
    const int n = p ? lib().Sqlite3_ColumnBytes(stmt, col) : 0;
    return n > 0 ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

int TliteDB::getint(sqlite3_stmt* stmt, int col) {
    if (!stmt) return 0;
    return static_cast<int>(static_cast<uint32_t>(lib().Sqlite3_ColumnInt64(stmt, col)));
}

double TliteDB::getdouble(sqlite3_stmt* stmt, int col) {
    try {
        return stmt ? lib().Sqlite3_ColumnDouble(stmt, col) : 0;
    } catch (...) {
        return 0;
    }
}

std::string TliteDB::getAsStr(sqlite3_stmt* stmt, int ftType, int col) {
    switch (genericTypeOf(ftType)) {
    case 3:
        // The whole 64-bit value: a text form cut to 32 bits would show another number.
        return IntToStr(stmt ? lib().Sqlite3_ColumnInt64(stmt, col) : int64_t{0});
    case 6:
        return os->DoubleToString(getdouble(stmt, col), 6);
    case 15:
        return getvalid(stmt, col) ? "xxxx" : "";
    default:
        return getstr(stmt, col);
    }
}

bool TliteDB::getBlob(sqlite3_stmt* stmt, int col, TMemoryStream* mem) {
    const void* p = nullptr;
    int count = 0;
    if (!mem) return false;
    getBlob(stmt, col, p, count);
    mem->setSize(count);
    if (count > 0) std::memcpy(mem->Memory(), p, static_cast<size_t>(count));
    mem->setPosition(0);
    return count > 0;
}

bool TliteDB::getBlob(sqlite3_stmt* stmt, int col, const void*& pt, int& size) {
    pt = nullptr;
    size = 0;
    if (!stmt) return false;
    // The pointer first, then its size: the count then fits the bytes the pointer holds.
    pt = lib().Sqlite3_ColumnBlob(stmt, col);
    size = pt ? lib().Sqlite3_ColumnBytes(stmt, col) : 0;
    if (size <= 0) {
        pt = nullptr;
        size = 0;
    }
    return size > 0;
}

bool TliteDB::getXY(sqlite3_stmt* stmt, int col, TpolyXyValues& xy) {
    const void* p = nullptr;
    int size = 0;
    getBlob(stmt, col, p, size);
    uint32_t rings = 0;
    if (size <= 8 || !readXYbytes(p, size, xy, rings)) {
        xy.clear();
        return false;
    }
    return rings != 0;
}

// ---- tables and columns ----

void TliteDB::gettables() {
    ftables->Clear();
    // A damaged catalog may hold a name that is not text: no name given here could reach it.
    sqlite3_stmt* stmt = start("SELECT TBL_NAME FROM sqlite_master WHERE type = 'table' AND typeof(TBL_NAME) = 'text'");
    while (getnext(stmt)) ftables->Add(getstr(stmt, 0));
    finish(stmt);
    ftables->Sort();
}

bool TliteDB::tableExists(const std::string& name) {
    return tableExists("sqlite_master", name);
}

bool TliteDB::tableExists(const std::string& masterTable, const std::string& name) {
    sqlite3_stmt* stmt = start("SELECT TBL_NAME FROM " + masterTable +
                               " WHERE type = 'table' AND TBL_NAME = " + lib().q(name) + " COLLATE NOCASE");
    const bool found = getnext(stmt);
    const std::string stored = found ? getstr(stmt, 0) : std::string();
    finish(stmt);
    // Only this database's own tables belong in its list, never those of an attached file.
    if (found && masterTable == "sqlite_master" && ftables->IndexOf(stored) < 0) ftables->Add(stored);
    return found;
}

std::vector<TliteDB::TcolumnInfo> TliteDB::tableInfo(const std::string& table) {
    std::vector<TcolumnInfo> result;
    if (!fDB || !r_sqlite::q) return result;
    // A table of an attached file, alias.'name', is asked of that file's schema.
    std::string pragma = "PRAGMA table_info(" + lib().bq(table) + ")";
    if (const size_t at = table.find(".'");
        at != std::string::npos && table.size() >= at + 3 && table.back() == '\'')
        pragma = "PRAGMA " + lib().bq(table.substr(0, at)) + ".table_info(" +
                 lib().q(dequoted(table.substr(at + 2, table.size() - at - 3))) + ")";
    const std::u16string text = utf8ToU16(pragma);
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    if (lib().SQLite3_Prepare16(fDB, text.c_str(), -1, &stmt, &tail) == SQLITE_OK && stmt) {
        // Columns: cid, name, type, notnull, dflt_value, pk (the position in the key, 0 outside it).
        while (stepWhileBusy(lib().pstep, stmt) == SQLITE_ROW)
            result.push_back(
                {getstr(stmt, 1), getstr(stmt, 2), static_cast<int>(lib().Sqlite3_ColumnInt64(stmt, 5))});
    }
    if (stmt) lib().SQLite3_Finalize(stmt);
    return result;
}

bool TliteDB::columnExists(const std::string& table, const std::string& name) {
    for (const TcolumnInfo& c : tableInfo(table))
        if (SameText(c.name, name)) return true;
    return false;
}

TStringList* TliteDB::columnNames(const std::string& table) {
    fcolumns->Clear();
    sqlite3_stmt* stmt = start("SELECT * FROM " + lib().bq(table) + " LIMIT 0");
    const int count = ColumnCount(stmt);
    for (int col = 0; col < count; ++col) fcolumns->AddId(ColumnName(stmt, col), ColumnType(stmt, col));
    finish(stmt);
    return fcolumns.get();
}

int TliteDB::ColumnType(const std::string& table, const std::string& colName) {
    sqlite3_stmt* stmt = start("SELECT " + lib().bq(colName) + " FROM " + lib().bq(table) + " LIMIT 0");
    const int result = stmt ? ColumnType(stmt, 0) : 0;
    finish(stmt);
    return result;
}

bool TliteDB::isPrimary(const std::string& table, const std::string& colName) {
    for (const TcolumnInfo& c : tableInfo(table))
        if (c.pk > 0 && SameText(c.name, colName)) return true;
    return false;
}

bool TliteDB::isBlob(const std::string& table, const std::string& colName) {
    sqlite3_stmt* stmt = start("SELECT " + lib().bq(colName) + " FROM " + lib().bq(table) + " LIMIT 0");
    const bool result = stmt && isBlob(stmt, 0);
    finish(stmt);
    return result;
}

std::string TliteDB::getPrimaryCol(const std::string& table) {
    for (const TcolumnInfo& c : tableInfo(table))
        if (c.pk == 1) return c.name;
    return {};
}

void TliteDB::getColumns(const std::string& table, Tcolumns* columns) {
    if (!columns) return;
    columns->clear();
    const TStringList* names = columnNames(table);
    for (int i = 0; i < names->Count(); ++i) columns->Add(static_cast<int>(names->Ids(i)), names->Strings(i));
}
