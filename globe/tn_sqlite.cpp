/*
 * Wraps a dynamically loaded SQLite library and builds the program's database connections on it.
 * One shared TsqlBase2, made by the first TliteDb2, holds the entry points and a registry of live
 * connections; its wrappers return a fixed fallback when an entry point is missing. A TliteDb2
 * opens a file through setDatabase, and its statements go through start, then getnext with the
 * column getters, then finish. Writes go through ExecSQL, which opens and commits a transaction of
 * its own unless one is already open. The free functions at the end query the places, time zone
 * and word databases this way.
 */
#include "tn_sqlite.h"

#include "r_sqlApi.h"

#include "r_fileBase.h"
#include "sysutils.h"
#include "unicode.h"

#include <cstring>

namespace tn_sqlite {
// Made by the first TliteDb2 and deleted by tn_sqlite_finalization. It is null outside that span,
// which the connections' close and destructor test for.
TsqlBase2* q = nullptr;
// Read once, when the first connection creates the library object; a later change has no effect
// while that object lives.
std::string dllDir;
} // namespace tn_sqlite

using namespace r_sqlApi;

namespace {

// Dereferences q without a test, so it may be called only once a connection has been constructed
// and before the finalization.
TsqlBase2& lib() {
    return *tn_sqlite::q;
}

// The length comes in bytes, as SQLite counts it, and is halved to UTF-16 units: 6 bytes make 3
// units. Zero units inside the text are kept, since no terminator is looked for.
std::string fromU16(const char16_t* p, int bytes) {
    if (!p || bytes <= 0) return {};
    return u16ToUtf8(std::u16string_view(p, static_cast<size_t>(bytes) / 2));
}

// SQLite hands out null for texts it does not have, and constructing a std::string from null is
// undefined; null becomes the empty string here.
std::string fromZ(const char* p) {
    return p ? std::string(p) : std::string();
}

} // namespace

// ---- TsqlBase2 ----

TsqlBase2::TsqlBase2(const std::string& dir) {
    // An empty dir stands for the program's own folder. The delimiter is added only where it is
    // missing, so both forms of a folder name work.
    std::string d = dir.empty() ? r_fileBase::ExtractFilePath(ParamStr0()) : dir;
    if (!d.empty() && !IsPathDelimiter(d.back())) d += PathDelim;
    // A library beside the program wins; without one the system's library folders are searched.
    // A library there that cannot be loaded is not replaced by another.
    if (!d.empty() && r_fileBase::FileExists(d + tn_sqlite::libraryName))
        dllname = d + tn_sqlite::libraryName;
    else
        dllname = tn_sqlite::libraryName;
    // The result is not tested here: a library that did not load shows later through the entry
    // points, which the wrappers test one by one before calling.
    h = LoadLibrary(dllname);
    bindEntryPoints();
}

TsqlBase2::~TsqlBase2() {
    // The registry holds plain pointers and does not own the connections, so they are only
    // forgotten. A connection that outlives this object finds tn_sqlite::q null and calls nothing.
    a.clear();
}

// ---- wrappers ----

int TsqlBase2::SQLite3_Open(const std::string& dbname, sqlite3*& db) {
    // Cleared first, so that the caller sees null when the entry point is missing. SQLite can set
    // a handle even when opening fails, and that handle must still be closed.
    db = nullptr;
    return pOpen ? pOpen(dbname.c_str(), &db) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_Open16(const std::u16string& dbname, sqlite3*& db) {
    db = nullptr;
    return pOpen16 ? pOpen16(dbname.c_str(), &db) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_Close(sqlite3* db) {
    return pClose ? pClose(db) : SQLITE_ERROR;
}

// Unlike SQLite3_Close, which refuses while statements are unfinished, this accepts the handle at
// once and SQLite frees it after the last statement is finalized.
int TsqlBase2::SQLite3_Close_v2(sqlite3* db) {
    return pClose2 ? pClose2(db) : SQLITE_ERROR;
}

// Runs the whole text, which may hold several statements, and calls the callback per result row. A
// non-null ErrMsg is memory of the library and has to go back through SQlite3_Free.
int TsqlBase2::SQLite3_Exec(sqlite3* db, const std::string& SQLStatement, TexecCallback CallbackPtr,
                            void* Sender, char*& ErrMsg) {
    ErrMsg = nullptr;
    return pExec ? pExec(db, SQLStatement.c_str(), CallbackPtr, Sender, &ErrMsg) : SQLITE_ERROR;
}

void TsqlBase2::SQlite3_Free(char* P) {
    if (pFree) pFree(P);
}

void TsqlBase2::SQlite3_Free16(char16_t* P) {
    if (pFree16) pFree16(P);
}

std::string TsqlBase2::SQLite3_Version() {
    return pVersion ? fromZ(pVersion()) : std::string();
}

std::string TsqlBase2::SQLite3_ErrMsg(sqlite3* db) {
    return Perrmsg ? fromZ(Perrmsg(db)) : std::string();
}

int TsqlBase2::SQLite3_ErrCode(sqlite3* db) {
    return perrcode ? perrcode(db) : SQLITE_ERROR;
}

// 0 stands both for a missing entry point and for a connection that has inserted nothing yet.
int64_t TsqlBase2::SQLite3_LastInsertRowID(sqlite3* db) {
    return plastinsertrowid ? plastinsertrowid(db) : 0;
}

void TsqlBase2::SQLite3_Interrupt(sqlite3* db) {
    if (pinterrupt) pinterrupt(db);
}

// A connection has one busy handler: setting it replaces a timeout set by SQLite3_BusyTimeout, and
// the other way round.
int TsqlBase2::SQLite3_BusyHandler(sqlite3* db, TbusyCallback CallbackPtr, void* Sender) {
    return pbusy ? pbusy(db, CallbackPtr, Sender) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_BusyTimeout(sqlite3* db, int TimeOut) {
    return pbusytimeout ? pbusytimeout(db, TimeOut) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_Changes(sqlite3* db) {
    return pchanges ? pchanges(db) : 0;
}

int TsqlBase2::SQLite3_TotalChanges(sqlite3* db) {
    return ptotalchanges ? ptotalchanges(db) : 0;
}

// Compiles the first statement of the text only; pzTail then points into the caller's SQLStatement
// behind it, so it is valid no longer than that buffer. A negative nBytes reads up to the
// terminating zero.
int TsqlBase2::SQLite3_Prepare(sqlite3* db, const char* SQLStatement, int nBytes, sqlite3_stmt*& hStmt,
                               const char*& pzTail) {
    hStmt = nullptr;
    pzTail = nullptr;
    return pprepare ? pprepare(db, SQLStatement, nBytes, &hStmt, &pzTail) : SQLITE_ERROR;
}

// nBytes counts bytes and not characters, also for this UTF-16 form.
int TsqlBase2::SQLite3_Prepare16(sqlite3* db, const char16_t* SQLStatement, int nBytes, sqlite3_stmt*& hStmt,
                                 const void*& pzTail) {
    hStmt = nullptr;
    pzTail = nullptr;
    return pprepare16 ? pprepare16(db, SQLStatement, nBytes, &hStmt, &pzTail) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_ColumnCount(sqlite3_stmt* hStmt) {
    return pcolcount ? pcolcount(hStmt) : 0;
}

std::string TsqlBase2::Sqlite3_ColumnName(sqlite3_stmt* hStmt, int ColNum) {
    return pcolname ? fromZ(pcolname(hStmt, ColNum)) : std::string();
}

const char16_t* TsqlBase2::Sqlite3_ColumnName16(sqlite3_stmt* hStmt, int ColNum) {
    return pcolname16 ? static_cast<const char16_t*>(pcolname16(hStmt, ColNum)) : nullptr;
}

std::string TsqlBase2::Sqlite3_ColumnDeclType(sqlite3_stmt* hStmt, int ColNum) {
    return pcolDeclType ? fromZ(pcolDeclType(hStmt, ColNum)) : std::string();
}

const char16_t* TsqlBase2::Sqlite3_ColumnDeclType16(sqlite3_stmt* hStmt, int ColNum) {
    return pcolDeclType16 ? static_cast<const char16_t*>(pcolDeclType16(hStmt, ColNum)) : nullptr;
}

// Returns SQLITE_MISUSE without an entry point, a code that is neither SQLITE_ROW nor SQLITE_DONE,
// so a reading loop ends and a write counts as failed.
int TsqlBase2::Sqlite3_Step(sqlite3_stmt* hStmt) {
    return pstep ? pstep(hStmt) : SQLITE_MISUSE;
}

int TsqlBase2::SQLite3_DataCount(sqlite3_stmt* hStmt) {
    return pdatacount ? pdatacount(hStmt) : 0;
}

// The memory belongs to SQLite and lasts until the statement is stepped, reset or finalized, or
// the column is converted to another type. Copy what has to live longer.
const void* TsqlBase2::Sqlite3_ColumnBlob(sqlite3_stmt* hStmt, int ColNum) {
    return pcolblob ? pcolblob(hStmt, ColNum) : nullptr;
}

int TsqlBase2::Sqlite3_ColumnBytes(sqlite3_stmt* hStmt, int ColNum) {
    return pcolbytes ? pcolbytes(hStmt, ColNum) : 0;
}

int TsqlBase2::Sqlite3_ColumnBytes16(sqlite3_stmt* hStmt, int ColNum) {
    return pcolbytes16 ? pcolbytes16(hStmt, ColNum) : 0;
}

double TsqlBase2::Sqlite3_ColumnDouble(sqlite3_stmt* hStmt, int ColNum) {
    return pcoldouble ? pcoldouble(hStmt, ColNum) : 0;
}

int TsqlBase2::Sqlite3_ColumnInt(sqlite3_stmt* hStmt, int ColNum) {
    return pcolint ? pcolint(hStmt, ColNum) : 0;
}

const unsigned char* TsqlBase2::Sqlite3_ColumnText(sqlite3_stmt* hStmt, int ColNum) {
    return pcolText ? pcolText(hStmt, ColNum) : nullptr;
}

const char16_t* TsqlBase2::Sqlite3_ColumnText16(sqlite3_stmt* hStmt, int ColNum) {
    return pcolText16 ? static_cast<const char16_t*>(pcolText16(hStmt, ColNum)) : nullptr;
}

// The fallback 0 is none of SQLite's own type codes, which run from 1 to 5. The type has to be
// asked before a getter converts the column.
int TsqlBase2::Sqlite3_ColumnType(sqlite3_stmt* hStmt, int ColNum) {
    return pcolType ? pcolType(hStmt, ColNum) : 0;
}

int64_t TsqlBase2::Sqlite3_ColumnInt64(sqlite3_stmt* hStmt, int ColNum) {
    return pcolint64 ? pcolint64(hStmt, ColNum) : 0;
}

int TsqlBase2::SQLite3_Finalize(sqlite3_stmt* hStmt) {
    return pfinalize ? pfinalize(hStmt) : SQLITE_ERROR;
}

// Makes the statement ready to run again but keeps its bound values; SQLite3_Clear_Bindings is
// what sets them to NULL.
int TsqlBase2::SQLite3_Reset(sqlite3_stmt* hStmt) {
    return preset ? preset(hStmt) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_Clear_Bindings(sqlite3_stmt* hStmt) {
    return presetbindings ? presetbindings(hStmt) : SQLITE_ERROR;
}

// ptrDestructor settles who keeps the bytes: with SQLITE_TRANSIENT SQLite copies them during the
// call, with SQLITE_STATIC the caller must keep them alive while they are bound. Parameters count
// from 1, columns from 0.
int TsqlBase2::SQLite3_BindBlob(sqlite3_stmt* hStmt, int ParamNum, const void* ptrData, int numBytes,
                                Tdestructor ptrDestructor) {
    return pbindblob ? pbindblob(hStmt, ParamNum, ptrData, numBytes, ptrDestructor) : SQLITE_ERROR;
}

// numBytes is twice the number of UTF-16 units: three units are 6 bytes.
int TsqlBase2::SQLite3_BindText16(sqlite3_stmt* hStmt, int ParamNum, const void* ptrData, int numBytes,
                                  Tdestructor ptrDestructor) {
    return pbindtext16 ? pbindtext16(hStmt, ParamNum, ptrData, numBytes, ptrDestructor) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_release_memory(int n) {
    return prelease ? prelease(n) : 0;
}

int TsqlBase2::SQLite3_BindNull(sqlite3_stmt* hstmt, int ColNum) {
    return pbindnull ? pbindnull(hstmt, ColNum) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_Bind_double(sqlite3_stmt* hstmt, int ColNum, double value) {
    return pbindDbl ? pbindDbl(hstmt, ColNum, value) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_Bind_int(sqlite3_stmt* hstmt, int ColNum, int value) {
    return pbindInt ? pbindInt(hstmt, ColNum, value) : SQLITE_ERROR;
}

// dbname is the schema name within the connection, such as main, and not a file name. flags of 0
// opens the blob for reading, other values for reading and writing.
int TsqlBase2::SQLite3_blob_open(sqlite3* db, const std::string& dbname, const std::string& table,
                                 const std::string& column, int64_t rowID, int flags,
                                 sqlite3_blob*& blobPtr) {
    blobPtr = nullptr;
    return pblobopen ? pblobopen(db, dbname.c_str(), table.c_str(), column.c_str(), rowID, flags, &blobPtr)
                     : SQLITE_ERROR;
}

// Moves an open handle to another row of the same table and column, which is cheaper than closing
// and opening again.
int TsqlBase2::SQLite3_blob_reopen(sqlite3_blob* blobPtr, int64_t newrowid) {
    return pblobreopen ? pblobreopen(blobPtr, newrowid) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_blob_close(sqlite3_blob* blobPtr) {
    return pblobclose ? pblobclose(blobPtr) : SQLITE_ERROR;
}

int TsqlBase2::SQLite3_blob_bytes(sqlite3_blob* blobPtr) {
    return pblobbytes ? pblobbytes(blobPtr) : 0;
}

// Offset and size have to lie within SQLite3_blob_bytes; a range past the end is refused with an
// error and nothing is read.
int TsqlBase2::SQLite3_blob_read(sqlite3_blob* blobPtr, void* buf, int size, int Offset) {
    return pblobRead ? pblobRead(blobPtr, buf, size, Offset) : SQLITE_ERROR;
}

// ---- types, error texts and quoting ----

int TsqlBase2::genericType(int ftType) const {
    return r_sqlApi::genericTypeOf(ftType);
}

std::string TsqlBase2::errorMessage(int code) const {
    return r_sqlApi::errorText(code);
}

std::string TsqlBase2::TypeName(int ftType) const {
    return r_sqlApi::typeWord(ftType);
}

int TsqlBase2::TypeCode(const std::string& name) const {
    return r_sqlApi::typeCodeOfWord(name);
}

std::string TsqlBase2::q(const std::string& s) const {
    return r_sqlApi::quotedLiteral(s);
}

std::string TsqlBase2::k(const std::string& s) const {
    return r_sqlApi::doubledApostrophes(s);
}

std::string TsqlBase2::dequote(const std::string& s) const {
    return r_sqlApi::dequoted(s);
}

std::string TsqlBase2::bq(const std::string& name) const {
    return r_sqlApi::backquoted(name);
}

bool TsqlBase2::isSQLite(const std::string& filename) const {
    return r_sqlApi::hasSQLiteHeader(filename);
}

// ---- registry of open connections ----
// File names are compared exactly: names that differ in case are different files here.

void TsqlBase2::add(TliteDb2* db) {
    // No check for duplicates: the constructor of TliteDb2 adds itself once and its destructor
    // removes one entry.
    a.push_back(db);
}

void TsqlBase2::remove(TliteDb2* db) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == db) {
            // Returning right after the erase matters, as the elements behind have moved down and
            // the loop's index no longer fits them.
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Gives the first connection registered with that name. A connection without a file has an empty
// fname, so an empty filename finds such a one.
TliteDb2* TsqlBase2::find(const std::string& filename) const {
    for (TliteDb2* db : a)
        if (db->fname == filename) return db;
    return nullptr;
}

bool TsqlBase2::inUse(const std::string& filename) const {
    return find(filename) != nullptr;
}

// Replaces a database file that this program may have open: the connections on target let go of
// it, the file is copied, and each is then given the file again.
void TsqlBase2::copyfile(const std::string& source, const std::string& target) {
    if (source == target) return;
    std::vector<TliteDb2*> open;
    for (TliteDb2* db : a)
        if (db->fname == target) open.push_back(db);
    // The list is gathered beforehand, so the connections to restore are fixed before any of them
    // changes. close leaves fname as it was.
    for (TliteDb2* db : open) db->close();
    r_fileBase::copyFile(source, target);
    for (TliteDb2* db : open) db->setFile(target);
}

// ---- TliteDb2 ----

TliteDb2::TliteDb2()
    : ftables(std::make_unique<TStringList>()), fcolumns(std::make_unique<TStringList>()),
      newfields(std::make_unique<TStringList>()), newfieldnames(std::make_unique<TStringList>()) {
    // The library is loaded on first use, so dllDir has to be set before the first connection is
    // constructed.
    if (!tn_sqlite::q) tn_sqlite::q = new TsqlBase2(tn_sqlite::dllDir);
    tn_sqlite::q->add(this);
}

TliteDb2::~TliteDb2() {
    // Closing comes before leaving the registry, while the library is still there to take the
    // handle back.
    close();
    if (tn_sqlite::q) tn_sqlite::q->remove(this);
}

// Points the connection at another file, or at none for an empty Value. Success shows in valid();
// on failure fname is empty, and ffailedToOpen or flocked tells part of the reason.
void TliteDb2::setDatabase(const std::string& Value) {
    close();
    if (Value.empty()) {
        fname.clear();
        fvalid = false;
        return;
    }
    ffailedToOpen = false;
    flocked = false;
    // Taken before opening, so it is the file's time as found. Later, endUpdate sets it to the
    // current time after a commit.
    lastUpdate = r_fileBase::FileLastModified(Value);
    // Opening creates a missing file in SQLite, so a file that must exist is checked for
    // beforehand.
    if (mustExist && !r_fileBase::FileExists(Value)) {
        ffailedToOpen = true;
        fvalid = false;
        fname.clear();
        return;
    }
    sqlite3* handle = nullptr;
    if (lib().SQLite3_Open16(utf8ToU16(Value), handle) != SQLITE_OK) {
        ffailedToOpen = true;
        // A failed open may still have produced a handle, which would be lost if it were not
        // closed here.
        if (handle) lib().SQLite3_Close(handle);
        handle = nullptr;
    }
    fdb = handle;
    if (fdb) {
        // Set before startUp, because the error messages raised in there name the file.
        fname = Value;
        fvalid = startUp();
        // ffailedToOpen stays false on this path: the file opened but could not be read. close
        // does not touch flocked, so a caller can still see that a lock was the cause.
        if (!fvalid) close();
    } else
        fvalid = false;
    if (!fvalid) fname.clear();
}

bool TliteDb2::startUp() {
    // While this is set, beginUpdate refuses, so an error handler called during the set-up cannot
    // open a transaction.
    inTrans = true;
    // A database in write-ahead mode keeps its journal: switching it to memory rewrites the file's
    // header on opening, also where the file is only read.
    // Asked quietly: a file that is not a database is told by the reading below, once.
    bool writeAhead = false;
    const bool quiet = suppressErrorMessages;
    suppressErrorMessages = true;
    if (sqlite3_stmt* stmt = start("PRAGMA journal_mode;")) {
        writeAhead = getnext(stmt) && LowerCase(getstr(stmt, 0)) == "wal";
        finish(stmt);
    }
    suppressErrorMessages = quiet;
    // These trade durability for speed: without syncing and with the rollback journal in memory, a
    // crash in the middle of a write can damage the file.
    static const char* const pragmas[] = {"PRAGMA synchronous=OFF", "PRAGMA count_changes=OFF",
                                          "PRAGMA journal_mode=MEMORY", "PRAGMA temp_store=MEMORY",
                                          "PRAGMA cache_size = 100000"};
    for (const char* p : pragmas) {
        if (writeAhead && std::string_view(p).starts_with("PRAGMA journal_mode")) continue;
        char* msg = nullptr;
        // The result is not looked at: a setting that does not take leaves the connection usable.
        // The message still has to be freed.
        lib().SQLite3_Exec(fdb, p, nullptr, nullptr, msg);
        if (msg) lib().SQlite3_Free(msg);
    }
    // Set before the encoding is read, the statement that decides about the file, so that this one
    // waits for a lock to go.
    if (busyTimeout > 0) lib().SQLite3_BusyTimeout(fdb, busyTimeout);
    // A file that is not a database opens all the same: the first statement that reads it tells.
    sqlite3_stmt* stmt = start("PRAGMA encoding;");
    const bool readable = stmt && getnext(stmt);
    if (readable) encoding = getstr(stmt, 0);
    // lastGetNext holds the code of the failed step or, when start failed, of the failed
    // preparation; either one can report the lock.
    flocked = !readable && (lastGetNext == SQLITE_BUSY || lastGetNext == SQLITE_LOCKED);
    finish(stmt);
    // Cleared before both returns; left set, it would make ExecSQL skip its own transactions.
    inTrans = false;
    if (!readable) return false;
    gettables();
    return true;
}

// Gives back the handle and empties the table list, but keeps fname and fvalid; setDatabase and
// copyfile rely on setting or reading those themselves. Calling it on a closed connection is
// harmless.
void TliteDb2::close() {
    // A connection still alive after the unit's finalization has no library left to call.
    if (fdb && tn_sqlite::q) {
        int rc = SQLITE_ERROR;
        // Up to 20 attempts with a pause after each failed one, giving other users of the handle
        // time to finish. Without the entry point the loop is skipped and rc stays SQLITE_ERROR.
        for (int i = 0; i < 20 && lib().pClose; ++i) {
            rc = lib().SQLite3_Close(fdb);
            if (rc == SQLITE_OK) break;
            r_fileBase::delay(20);
        }
        // Statements still open keep the handle busy: the library then closes it when the last of
        // them is finalized, instead of the handle being lost.
        if (rc != SQLITE_OK) lib().SQLite3_Close_v2(fdb);
    }
    fdb = nullptr;
    ftables->Clear();
}

// Prepares one statement, and returns null after reporting the error when that fails. A statement
// returned has to go to finish. Text behind the first statement is ignored, since the tail is
// dropped.
sqlite3_stmt* TliteDb2::start(const std::string& s) {
    sqlite3_stmt* stmt = nullptr;
    if (!fdb) {
        RaiseError("Error starting SQL\rError: the database is not open\rFile: " + fname, s);
        lastReadStmt = nullptr;
        return nullptr;
    }
    const std::u16string text = utf8ToU16(s);
    const void* tail = nullptr;
    const int rc = lib().SQLite3_Prepare16(fdb, text.c_str(), -1, stmt, tail);
    if (rc != SQLITE_OK) {
        if (stmt) lib().SQLite3_Finalize(stmt);
        stmt = nullptr;
        lastGetNext = rc; // a locked file can stop the statement before its first step
        RaiseError("Error starting SQL\rError: " + lib().errorMessage(rc) + "\rFile: " + fname, s);
    } else if (!stmt)
        RaiseError("Could not prepare SQL statement", s);
    lastReadStmt = stmt;
    return stmt;
}

// Prepares and binds the texts in order. lastQuery is set first, because bindText quotes it in its
// error messages.
sqlite3_stmt* TliteDb2::start(const std::string& s, const std::vector<std::string>& texts) {
    lastQuery = s;
    sqlite3_stmt* stmt = start(s);
    // finish takes the pointer by reference and nulls it, so a failed binding returns null just
    // like a failed preparation.
    if (stmt && !bindTexts(stmt, texts)) finish(stmt);
    return stmt;
}

// Finalizes the statement and nulls the caller's variable, so a second call does nothing. Null is
// accepted, which lets callers finish without testing whether start worked.
void TliteDb2::finish(sqlite3_stmt*& stmt) {
    if (stmt) lib().SQLite3_Finalize(stmt);
    stmt = nullptr;
    lastReadStmt = nullptr;
}

// True only when a row is ready. False means the end as well as an error; lastGetNext tells them
// apart, with SQLITE_DONE for the end.
bool TliteDb2::getnext(sqlite3_stmt* stmt) {
    if (!stmt) {
        lastGetNext = SQLITE_MISUSE;
        return false;
    }
    // A connection with a wait of its own (busyTimeout) has waited already inside the step.
    const int rc = stepWhileBusy(lib().pstep, stmt, busyTimeout > 0 ? 1 : busyTries);
    lastGetNext = rc;
    return rc == SQLITE_ROW;
}

std::string TliteDb2::getstr(sqlite3_stmt* stmt, int col) {
    if (!stmt) return {};
    // The text is fetched before its size: the first call converts the column to UTF-16, and the
    // size then counts that form. A NULL column gives an empty string.
    if (lib().pcolText16 && lib().pcolbytes16) {
        const char16_t* p = lib().Sqlite3_ColumnText16(stmt, col);
        return fromU16(p, p ? lib().Sqlite3_ColumnBytes16(stmt, col) : 0);
    }
    // The library keeps its text as UTF-8, which is this program's text too.
    const unsigned char* p = lib().Sqlite3_ColumnText(stmt, col);
    if (!p) return {};
    const int n = lib().Sqlite3_ColumnBytes(stmt, col);
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n > 0 ? n : 0));
}

bool TliteDb2::getBlob(sqlite3_stmt* stmt, int col, TMemoryStream* mem) {
    if (!stmt || !mem) return false;
    // The pointer first and then its size, in the same encoding, so that the count always fits
    // the bytes the pointer holds.
    const void* p = lib().Sqlite3_ColumnBlob(stmt, col);
    const int count = p ? lib().Sqlite3_ColumnBytes(stmt, col) : 0;
    // Sized even when there is nothing to copy, so old content does not survive. A NULL and an
    // empty blob both leave an empty stream and return false.
    mem->setSize(count > 0 ? count : 0);
    if (count > 0) {
        mem->setPosition(0);
        std::memcpy(mem->Memory(), p, static_cast<size_t>(count));
    }
    return count > 0;
}

int TliteDb2::getint(sqlite3_stmt* stmt, int col) {
    if (!stmt) return 0;
    // Keeps the low 32 bits of the stored value: 4294967295 comes out as -1 and 4294967297 as 1.
    return static_cast<int>(static_cast<uint32_t>(lib().Sqlite3_ColumnInt64(stmt, col)));
}

double TliteDb2::getdouble(sqlite3_stmt* stmt, int col) {
    if (!stmt) return 0;
    return lib().Sqlite3_ColumnDouble(stmt, col);
}

// wherestr goes into the statement as written and must not be empty, as WHERE is always there; its
// values belong in params as ? parameters. False also covers a statement that failed.
bool TliteDb2::exists(const std::string& table, const std::string& wherestr,
                      const std::vector<std::string>& params) {
    sqlite3_stmt* stmt = start("SELECT ROWID FROM " + lib().bq(table) + " WHERE " + wherestr, params);
    const bool result = stmt && getnext(stmt);
    finish(stmt);
    return result;
}

void TliteDb2::gettables() {
    sqlite3_stmt* stmt = start("SELECT TBL_NAME FROM sqlite_master WHERE type = 'table'");
    if (!stmt) return;
    // Cleared only once the query has started, so a failed start leaves the earlier list in place.
    ftables->Clear();
    while (getnext(stmt)) ftables->Add(getstr(stmt, 0));
    finish(stmt);
    ftables->Sort();
}

// Opens a transaction that endUpdate has to end. Transactions do not nest: a second call reports
// an error and returns false, leaving the open one alone.
bool TliteDb2::beginUpdate() {
    if (inTrans) {
        RaiseError("Transaction already open", "Last query: " + lastQuery);
        return false;
    }
    sqlite3_stmt* stmt = start("BEGIN");
    // BEGIN yields no row, so success is getnext returning false with SQLITE_DONE. When stmt is
    // null, start has already reported the error.
    const bool begun = stmt && !getnext(stmt) && lastGetNext == SQLITE_DONE;
    if (stmt && !begun)
        RaiseError("Error starting a transaction\rError: " + lib().errorMessage(lastGetNext) +
                       "\rFile: " + fname,
                   "BEGIN");
    finish(stmt);
    if (!begun) return false;
    inTrans = true;
    fstate = 1;
    return true;
}

// Commits the open transaction; with none open it does nothing and returns true. Afterwards
// inTrans is false whether or not the commit worked.
bool TliteDb2::endUpdate() {
    bool result = true;
    if (inTrans) {
        sqlite3_stmt* stmt = start("COMMIT");
        result = stmt && !getnext(stmt) && lastGetNext == SQLITE_DONE;
        if (stmt && !result)
            RaiseError("Error committing the transaction\rError: " + lib().errorMessage(lastGetNext) +
                           "\rFile: " + fname,
                       "COMMIT");
        finish(stmt);
        if (result)
            lastUpdate = Now();
        else {
            // A commit that did not happen leaves the transaction open: its work is dropped here,
            // so that the next statement does not run inside it. The commit's error text stays.
            const bool quiet = suppressErrorMessages;
            // RaiseError returns before touching errorText while this is set, which is what keeps
            // the commit's message.
            suppressErrorMessages = true;
            RawExecSQL("ROLLBACK");
            suppressErrorMessages = quiet;
        }
    }
    inTrans = false;
    fstate = 0;
    return result;
}

bool TliteDb2::setColumnValue(const std::string& table, const std::string& colName,
                              const std::string& wherestr, const std::string& value) {
    return setColumnValue(table, colName, wherestr, value, true);
}

bool TliteDb2::setColumnValue(const std::string& table, const std::string& colName,
                              const std::string& wherestr, const std::string& value, bool doUpdate,
                              const std::vector<std::string>& params) {
    // The value is the first parameter; a plain "?" of the where text counts on from it.
    std::string sql = "UPDATE " + lib().bq(table) + " SET " + lib().bq(colName) + " = ?1";
    // Without a where text the update covers the whole table.
    if (!wherestr.empty()) sql += " WHERE " + wherestr;
    // Bound from parameter 1 on: with a where text of `code` = ? and one entry in params, the
    // value goes to ?1 and that entry to parameter 2.
    std::vector<std::string> texts{value};
    texts.insert(texts.end(), params.begin(), params.end());
    // Inside a caller's transaction the update joins it: ending it here would commit the caller's
    // work half-way.
    const bool own = doUpdate && !inTrans && beginUpdate();
    bool result = ExecSQL(sql, memArray{}, true, texts);
    // endUpdate stands first so that it runs even when the statement failed; the other way round,
    // the short circuit would leave the transaction open.
    if (own) result = endUpdate() && result;
    return result;
}

bool TliteDb2::setColumnBlob(const std::string& table, const std::string& colName,
                             const std::string& wherestr, TMemoryStream* mem,
                             const std::vector<std::string>& params) {
    const std::string sql =
        "UPDATE " + lib().bq(table) + " SET " + lib().bq(colName) + " = ?1 WHERE " + wherestr;
    const bool own = !inTrans && beginUpdate();
    // The blob takes parameter 1 and ExecSQL binds params from 2 on, matching the ?1 in the text.
    bool result = ExecSQL(sql, memArray{mem}, true, params);
    if (own) result = endUpdate() && result;
    return result;
}

// Gives the first matching row's value. An empty string can mean no row, a NULL, an empty value or
// an error.
std::string TliteDb2::getColumnValue(const std::string& table, const std::string& colname,
                                     const std::string& wherestr, const std::vector<std::string>& params) {
    sqlite3_stmt* stmt =
        start("SELECT " + lib().bq(colname) + " FROM " + lib().bq(table) + " WHERE " + wherestr, params);
    std::string result;
    if (stmt && getnext(stmt)) result = getstr(stmt, 0);
    finish(stmt);
    return result;
}

bool TliteDb2::ExecSQL(const std::string& SQL) {
    return ExecSQL(SQL, memArray{}, true);
}

bool TliteDb2::ExecSQL(const std::string& SQL, const memArray& Blobs) {
    return ExecSQL(SQL, Blobs, true);
}

bool TliteDb2::ExecSQL(const std::string& SQL, TMemoryStream* blob) {
    return ExecSQL(SQL, memArray{blob}, true);
}

// Runs one statement to its end, with the blobs bound first and the texts after them. True needs
// the statement and, where this call opened the transaction, its commit to succeed.
bool TliteDb2::ExecSQL(const std::string& SQL, const memArray& Blobs, bool asUpdate,
                       const std::vector<std::string>& texts) {
    lastQuery = SQL;
    // Checked before the transaction is opened, so this return leaves nothing to undo.
    if (!Blobs.empty() && SQL.find('?') == std::string::npos) {
        RaiseError("SQL must include a ? parameter\rFile: " + fname, SQL);
        return false;
    }
    const bool own = asUpdate && !inTrans && beginUpdate();
    bool result = false;
    sqlite3_stmt* stmt = start(SQL);
    // A blob that could not be bound would be written as NULL: the statement is not run.
    bool bound = stmt != nullptr;
    if (stmt) {
        for (size_t i = 0; bound && i < Blobs.size(); ++i) {
            // Parameters count from 1: one blob and two texts become parameters 1, 2 and 3.
            const int rc = lib().bindStream(stmt, static_cast<int>(i) + 1, Blobs[i]);
            if (rc != SQLITE_OK) {
                RaiseError("Error binding blobs to database\rError: " + lib().errorMessage(rc) +
                               "\rFile: " + fname,
                           SQL);
                bound = false;
            }
        }
        // A text that could not be bound would be written as NULL too.
        bound = bound && bindTexts(stmt, texts, static_cast<int>(Blobs.size()) + 1);
    }
    if (bound) {
        const int rc = lib().Sqlite3_Step(stmt);
        // Only SQLITE_DONE counts as success. A statement that yields a row is reported as an
        // error here; such queries belong to start and getnext.
        if (rc == SQLITE_DONE)
            result = true;
        else
            RaiseError("Error executing SQL statement\rError: " + lib().errorMessage(rc) + "\rFile: " + fname,
                       SQL);
    }
    // Finalized before the commit below, so that the statement is no longer pending when the
    // transaction ends.
    finish(stmt);
    if (own) result = endUpdate() && result;
    return result;
}

bool TliteDb2::bindText(sqlite3_stmt* stmt, int param, const std::string& value) {
    if (!stmt) return false;
    const std::u16string text = utf8ToU16(value);
    // The size is passed on as an int of bytes. 1073741823 units make 2147483646 bytes, which
    // still fits; one unit more would overflow.
    if (text.size() > INT_MAX / 2) {
        RaiseError("Error binding a text\rError: " + lib().errorMessage(SQLITE_TOOBIG) + "\rFile: " + fname, lastQuery);
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string is
    // gone when this method returns.
    const int rc = lib().SQLite3_BindText16(stmt, param, text.data(), static_cast<int>(text.size() * 2),
                                            SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        RaiseError("Error binding a text\rError: " + lib().errorMessage(rc) + "\rFile: " + fname, lastQuery);
    return rc == SQLITE_OK;
}

// Binds the texts to consecutive parameters from first on and stops at the first failure, which
// bindText has already reported.
bool TliteDb2::bindTexts(sqlite3_stmt* stmt, const std::vector<std::string>& texts, int first) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (!bindText(stmt, first + static_cast<int>(i), texts[i])) return false;
    return true;
}

// Runs a prepared statement that is to be used several times: bind, stepDone, bind again. The
// statement stays the caller's to finish.
bool TliteDb2::stepDone(sqlite3_stmt* stmt) {
    if (!stmt) return false;
    const int rc = lib().Sqlite3_Step(stmt);
    lastGetNext = rc;
    if (rc != SQLITE_DONE)
        RaiseError("Error executing SQL statement\rError: " + lib().errorMessage(rc) + "\rFile: " + fname, lastQuery);
    // Reset comes after the error has been reported, and clearing the bindings keeps one run's
    // values out of the next: a parameter not bound again is NULL.
    lib().SQLite3_Reset(stmt);
    lib().SQLite3_Clear_Bindings(stmt);
    return rc == SQLITE_DONE;
}

// Takes a single step and ignores its outcome; only a failed preparation is reported. It opens no
// transaction, which suits the ROLLBACK in endUpdate.
void TliteDb2::RawExecSQL(const std::string& sql) {
    sqlite3_stmt* stmt = start(sql);
    if (!stmt) return;
    lib().Sqlite3_Step(stmt);
    finish(stmt);
}

void TliteDb2::RaiseError(const std::string& message, const std::string& sql) {
    if (suppressErrorMessages) return;
    std::string libText;
    // The library's own text is added only when the connection holds an error; errors found by
    // this class alone, such as a missing ? parameter, may have none.
    if (fdb && lib().SQLite3_ErrCode(fdb) != SQLITE_OK) libText = lib().SQLite3_ErrMsg(fdb);
    errorText = libText.empty() ? message + "\r" + sql : message + "\r \"" + sql + "\" : " + libText;
    // errorText is kept also without a handler, so a caller can read it afterwards; errorStr is
    // set only for the handler.
    if (!onError) return;
    errorStr = sql;
    onError(this);
}

// ---- queries of the shipped databases ----

std::vector<TplaceRow> readPlaces(TliteDb2& placesDb) {
    std::vector<TplaceRow> result;
    // The columns are read by position, so the table has to keep the order code, name, longitude,
    // latitude. A failed query gives an empty list.
    sqlite3_stmt* stmt = placesDb.start("SELECT * FROM `places`");
    while (stmt && placesDb.getnext(stmt)) {
        TplaceRow row;
        row.code = placesDb.getstr(stmt, 0);
        row.name = placesDb.getstr(stmt, 1);
        row.lon = placesDb.getdouble(stmt, 2);
        row.lat = placesDb.getdouble(stmt, 3);
        result.push_back(std::move(row));
    }
    placesDb.finish(stmt);
    return result;
}

// name and tz are written only when the id is found; otherwise they keep the caller's values.
bool zoneOfId(TliteDb2& placesDb, int id, std::string& name, std::string& tz) {
    sqlite3_stmt* stmt = placesDb.start("SELECT `name`,`tz` FROM `timezones` WHERE `id` = " + IntToStr(id));
    const bool result = stmt && placesDb.getnext(stmt);
    if (result) {
        name = placesDb.getstr(stmt, 0);
        tz = placesDb.getstr(stmt, 1);
    }
    placesDb.finish(stmt);
    return result;
}

// Gives an empty string for a code that is not in the table.
std::string zoneOfCode(TliteDb2& zonesDb, const std::string& code) {
    return zonesDb.getColumnValue("timezones", "tz", "`code` = ?", {code});
}

// The result is never null, but it may have no file open: when placesDb is null or not valid, or
// zones.db cannot be opened beside it. Test valid() before relying on it.
std::unique_ptr<TliteDb2> openZonesDb(const TliteDb2* placesDb) {
    auto zones = std::make_unique<TliteDb2>();
    // Shipped data: a missing file stays missing, so no empty zones.db takes its place.
    zones->mustExist = true;
    if (placesDb && placesDb->valid()) zones->setDatabase(ExtractFilePath(placesDb->database()) + "zones.db");
    return zones;
}

void readLanguages(TliteDb2& wordsDb, TStrings& list) {
    // Emptied before the query, so a failure leaves an empty list and not the previous languages.
    list.Clear();
    sqlite3_stmt* stmt = wordsDb.start("SELECT * FROM `languages`");
    while (stmt && wordsDb.getnext(stmt)) list.Add(wordsDb.getstr(stmt, 0));
    wordsDb.finish(stmt);
}

// The parameters follow the order of the question marks, language first. An empty result means
// there is no translation, and the caller chooses what to show instead.
std::string translateWord(TliteDb2& wordsDb, const std::string& language, const std::string& english) {
    return wordsDb.getColumnValue("words", "word", "`language` = ? AND `english` = ?", {language, english});
}

// ---- unit globals ----

namespace tn_sqlite {

// Drops the pointer without deleting, so it belongs before the first connection. It also clears
// dllDir, so a folder has to be set after this call.
void tn_sqlite_initialization() {
    q = nullptr;
    dllDir.clear();
}

void tn_sqlite_finalization() {
    delete q;
    // Nulled so that connections still alive skip the library in close and in their destructors.
    q = nullptr;
    dllDir.clear();
}

} // namespace tn_sqlite
