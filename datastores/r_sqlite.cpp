/*
 * Binds the program to a SQLite 3 library loaded at run time and holds what its connections share.
 * The constructor chooses a path, loads the library and fills the entry-point pointers; the
 * forwarding methods call through those pointers and return a fixed fallback where one is null.
 * Connections sit in a registry of plain pointers, which find, inUse and copyfile search by file
 * name. The remaining code classifies declared column types and converts rings of points to blobs
 * and back. r_sqlite_initialization must run before the binding is made, r_sqlite_finalization
 * after its last use.
 */
#include "r_sqlite.h"

#include "r_fileBase.h"
#include "r_sqlite_internal.h"

#include <climits>
#include <cstring>

namespace r_sqlite {
TsqlBase* q = nullptr;
std::string dllDir;
} // namespace r_sqlite

using namespace r_sqlApi;
using namespace r_sqlite_internal;

// ==== TsqlBase ====

TsqlBase::TsqlBase(const std::string& dir) {
    // A folder "holds" the library when the file is there; the chosen folder ends with a separator.
    auto holds = [](std::string folder, std::string& path) {
        // An empty folder must be refused here, or the test would look for the library in a path
        // built from no folder at all.
        if (folder.empty()) return false;
        path = IncludeTrailingPathDelimiter(folder) + libraryFile;
        return r_fileBase::FileExists(path);
    };
    // The environment's folder stands in only when dir is empty and there is an environment; with
    // neither, first stays empty and holds rejects it.
    const std::string first = dir.empty() && os ? os->fbasedir : dir;
    const std::string second = os ? os->fconfig : std::string();
    std::string path;
    if (holds(first, path) || holds(second, path))
        dllname = path;
    else
        dllname = libraryFile; // the system's, found by the loader
    // A copy already loaded under this name is taken before a new load is tried.
    h = GetModuleHandle(dllname);
    if (!h) h = LoadLibrary(dllname);
    bindEntryPoints();
    // These two pointers stay null when the library does not export the function, and their
    // forwarding methods test for that.
    if (h) pprogress = reinterpret_cast<decltype(pprogress)>(GetProcAddress(h, "sqlite3_progress_handler"));
    if (h) plimit = reinterpret_cast<decltype(plimit)>(GetProcAddress(h, "sqlite3_limit"));
}

TsqlBase::~TsqlBase() {
    a.clear();
}

// ---- forwarding methods ----

int TsqlBase::SQLite3_Open(const char* filename, sqlite3** db) {
    // Without the entry point nothing would write to *db, and the caller would go on with an
    // uninitialised handle. When the real function runs, SQLite usually stores a handle even for a
    // failed open, and that handle still has to be closed.
    if (!pOpen && db) *db = nullptr;
    return callOr(pOpen, SQLITE_ERROR, filename, db);
}

int TsqlBase::SQLite3_Open16(const void* filename, sqlite3** db) {
    if (!pOpen16 && db) *db = nullptr;
    return callOr(pOpen16, SQLITE_ERROR, filename, db);
}

int TsqlBase::SQLite3_Close(sqlite3* db) {
    return callOr(pClose, SQLITE_ERROR, db);
}
// Unlike sqlite3_close, which refuses with a busy result while statements are unfinished, this
// form accepts the close and lets SQLite free the connection once the last statement is finalized.
int TsqlBase::SQLite3_Close_v2(sqlite3* db) {
    return callOr(pClose2, SQLITE_ERROR, db);
}

int TsqlBase::SQLite3_Exec(sqlite3* db, const char* sql, TexecCallback callback, void* sender,
                           char** errmsg) {
    if (!pExec && errmsg) *errmsg = nullptr;
    return callOr(pExec, SQLITE_ERROR, db, sql, callback, sender, errmsg);
}

void TsqlBase::SQlite3_Free(void* p) {
    if (pFree) pFree(p);
}

void TsqlBase::SQlite3_Free16(void* p) {
    if (pFree16) pFree16(p);
}

const char* TsqlBase::SQLite3_Version() {
    return pVersion ? pVersion() : nullptr;
}
const char* TsqlBase::SQLite3_ErrMsg(sqlite3* db) {
    return callOr(Perrmsg, static_cast<const char*>(nullptr), db);
}
int TsqlBase::SQLite3_ErrCode(sqlite3* db) {
    return callOr(perrcode, SQLITE_ERROR, db);
}
int64_t TsqlBase::SQLite3_LastInsertRowID(sqlite3* db) {
    // 0 is also SQLite's answer when the connection has inserted nothing yet, so it does not prove
    // that the entry point is missing.
    return callOr(plastinsertrowid, int64_t(0), db);
}

void TsqlBase::SQLite3_Interrupt(sqlite3* db) {
    if (pinterrupt) pinterrupt(db);
}

void TsqlBase::SQLite3_ProgressHandler(sqlite3* db, int steps, int (*callback)(void*), void* sender) {
    if (pprogress) pprogress(db, steps, callback, sender);
}

int TsqlBase::SQLite3_Limit(sqlite3* db, int id, int value) {
    // -1 covers a null connection as well as a library without the entry point.
    return plimit && db ? plimit(db, id, value) : -1;
}

int TsqlBase::SQLite3_BusyHandler(sqlite3* db, TbusyCallback callback, void* sender) {
    return callOr(pbusy, SQLITE_ERROR, db, callback, sender);
}

// SQLite keeps one busy handler per connection: setting a timeout replaces a handler given to
// SQLite3_BusyHandler, and the other way round.
int TsqlBase::SQLite3_BusyTimeout(sqlite3* db, int timeout) {
    return callOr(pbusytimeout, SQLITE_ERROR, db, timeout);
}
int TsqlBase::SQLite3_Changes(sqlite3* db) {
    return callOr(pchanges, 0, db);
}
int TsqlBase::SQLite3_TotalChanges(sqlite3* db) {
    return callOr(ptotalchanges, 0, db);
}

int TsqlBase::SQLite3_Prepare(sqlite3* db, const char* sql, int nBytes, sqlite3_stmt** stmt,
                              const char** tail) {
    // Only the statement is cleared; *tail keeps the caller's value, so read it only after a
    // successful call.
    if (!pprepare && stmt) *stmt = nullptr;
    return callOr(pprepare, SQLITE_ERROR, db, sql, nBytes, stmt, tail);
}

int TsqlBase::SQLite3_Prepare16(sqlite3* db, const void* sql, int nBytes, sqlite3_stmt** stmt,
                                const void** tail) {
    if (!pprepare16 && stmt) *stmt = nullptr;
    return callOr(pprepare16, SQLITE_ERROR, db, sql, nBytes, stmt, tail);
}

int TsqlBase::SQLite3_ColumnCount(sqlite3_stmt* stmt) {
    return callOr(pcolcount, 0, stmt);
}

const char* TsqlBase::Sqlite3_ColumnName(sqlite3_stmt* stmt, int col) {
    return callOr(pcolname, static_cast<const char*>(nullptr), stmt, col);
}

const void* TsqlBase::Sqlite3_ColumnName16(sqlite3_stmt* stmt, int col) {
    return callOr(pcolname16, static_cast<const void*>(nullptr), stmt, col);
}

const char* TsqlBase::Sqlite3_ColumnDeclType(sqlite3_stmt* stmt, int col) {
    return callOr(pcolDeclType, static_cast<const char*>(nullptr), stmt, col);
}

const void* TsqlBase::Sqlite3_ColumnDeclType16(sqlite3_stmt* stmt, int col) {
    return callOr(pcolDeclType16, static_cast<const void*>(nullptr), stmt, col);
}

int TsqlBase::Sqlite3_Step(sqlite3_stmt* stmt) {
    // The fallback is neither SQLITE_ROW (100) nor SQLITE_DONE (101), so a loop that steps while
    // rows come ends at once and the read does not pass for a completed one.
    return callOr(pstep, SQLITE_MISUSE, stmt);
}
int TsqlBase::SQLite3_DataCount(sqlite3_stmt* stmt) {
    return callOr(pdatacount, 0, stmt);
}

const void* TsqlBase::Sqlite3_ColumnBlob(sqlite3_stmt* stmt, int col) {
    return callOr(pcolblob, static_cast<const void*>(nullptr), stmt, col);
}

// Fetch the text or blob pointer first and ask for its size afterwards: a conversion made by the
// fetch can change the byte count.
int TsqlBase::Sqlite3_ColumnBytes(sqlite3_stmt* stmt, int col) {
    return callOr(pcolbytes, 0, stmt, col);
}
int TsqlBase::Sqlite3_ColumnBytes16(sqlite3_stmt* stmt, int col) {
    return callOr(pcolbytes16, 0, stmt, col);
}
double TsqlBase::Sqlite3_ColumnDouble(sqlite3_stmt* stmt, int col) {
    return callOr(pcoldouble, 0.0, stmt, col);
}
int TsqlBase::Sqlite3_ColumnInt(sqlite3_stmt* stmt, int col) {
    return callOr(pcolint, 0, stmt, col);
}

const unsigned char* TsqlBase::Sqlite3_ColumnText(sqlite3_stmt* stmt, int col) {
    return callOr(pcolText, static_cast<const unsigned char*>(nullptr), stmt, col);
}

const void* TsqlBase::Sqlite3_ColumnText16(sqlite3_stmt* stmt, int col) {
    return callOr(pcolText16, static_cast<const void*>(nullptr), stmt, col);
}

int TsqlBase::Sqlite3_ColumnType(sqlite3_stmt* stmt, int col) {
    // 0 is none of SQLite's storage classes, which run from 1 to 5.
    return callOr(pcolType, 0, stmt, col);
}
int64_t TsqlBase::Sqlite3_ColumnInt64(sqlite3_stmt* stmt, int col) {
    return callOr(pcolint64, int64_t(0), stmt, col);
}
int TsqlBase::SQLite3_Finalize(sqlite3_stmt* stmt) {
    // The code returned by SQLite repeats the error of the statement's last step; the statement is
    // released even then.
    return callOr(pfinalize, SQLITE_ERROR, stmt);
}
int TsqlBase::SQLite3_Reset(sqlite3_stmt* stmt) {
    return callOr(preset, SQLITE_ERROR, stmt);
}
int TsqlBase::SQLite3_Clear_Bindings(sqlite3_stmt* stmt) {
    return callOr(presetbindings, SQLITE_ERROR, stmt);
}

int TsqlBase::SQLite3_BindBlob(sqlite3_stmt* stmt, int param, const void* data, int bytes,
                               Tdestructor destructor) {
    // Parameters are numbered from 1, whereas result columns are numbered from 0. The destructor
    // argument tells SQLite whether it must copy the data or may rely on the caller's buffer.
    return callOr(pbindblob, SQLITE_ERROR, stmt, param, data, bytes, destructor);
}

int TsqlBase::SQLite3_BindText16(sqlite3_stmt* stmt, int param, const void* data, int bytes,
                                 Tdestructor destructor) {
    return callOr(pbindtext16, SQLITE_ERROR, stmt, param, data, bytes, destructor);
}

int TsqlBase::SQLite3_release_memory(int bytes) {
    try {
        return callOr(prelease, 0, bytes);
    } catch (...) {
        return 0;
    }
}

int TsqlBase::SQLite3_BindNull(sqlite3_stmt* stmt, int param) {
    return callOr(pbindnull, SQLITE_ERROR, stmt, param);
}

int TsqlBase::SQLite3_Bind_double(sqlite3_stmt* stmt, int param, double value) {
    return callOr(pbindDbl, SQLITE_ERROR, stmt, param, value);
}

int TsqlBase::SQLite3_Bind_int(sqlite3_stmt* stmt, int param, int value) {
    return callOr(pbindInt, SQLITE_ERROR, stmt, param, value);
}

int TsqlBase::SQLite3_Bind_int64(sqlite3_stmt* stmt, int param, int64_t value) {
    return callOr(pbindInt64, SQLITE_ERROR, stmt, param, value);
}

int TsqlBase::SQLite3_BindText(sqlite3_stmt* stmt, int param, const char* data, int bytes, Tdestructor destructor) {
    return callOr(pbindtext, SQLITE_ERROR, stmt, param, data, bytes, destructor);
}

int TsqlBase::SQLite3_blob_open(sqlite3* db, const char* dbname, const char* table, const char* column,
                                int64_t rowid, int flags, sqlite3_blob** blob) {
    if (!pblobopen && blob) *blob = nullptr;
    return callOr(pblobopen, SQLITE_ERROR, db, dbname, table, column, rowid, flags, blob);
}

int TsqlBase::SQLite3_blob_reopen(sqlite3_blob* blob, int64_t rowid) {
    return callOr(pblobreopen, SQLITE_ERROR, blob, rowid);
}

int TsqlBase::SQLite3_blob_close(sqlite3_blob* blob) {
    return callOr(pblobclose, SQLITE_ERROR, blob);
}
int TsqlBase::SQLite3_blob_bytes(sqlite3_blob* blob) {
    return callOr(pblobbytes, 0, blob);
}

int TsqlBase::SQLite3_blob_read(sqlite3_blob* blob, void* buffer, int bytes, int offset) {
    // The byte count comes before the offset, and both are int, so swapping them would still
    // compile.
    return callOr(pblobRead, SQLITE_ERROR, blob, buffer, bytes, offset);
}

// ---- result texts and quoting ----

std::string TsqlBase::errorMessage(int code) const {
    return errorText(code);
}
std::string TsqlBase::q(const std::string& s) const {
    return quotedLiteral(s);
}
std::string TsqlBase::k(const std::string& s) const {
    return doubledApostrophes(s);
}
std::string TsqlBase::dequote(const std::string& s) const {
    return dequoted(s);
}
std::string TsqlBase::bq(const std::string& name) const {
    return backquoted(name);
}
bool TsqlBase::isSQLite(const std::string& filename) const {
    return hasSQLiteHeader(filename);
}

// ---- registry of connections ----

void TsqlBase::add(TliteDB* db) {
    a.push_back(db);
}

void TsqlBase::remove(TliteDB* db) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == db) {
            // erase keeps the remaining connections in order, which find depends on to give the
            // earliest match.
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The name is compared, not whether a handle is open, so a connection that was closed but kept its
// name still counts as in use.
TliteDB* TsqlBase::find(const std::string& filename) const {
    for (TliteDB* db : a)
        if (db->fname == filename) return db;
    return nullptr;
}

bool TsqlBase::inUse(const std::string& filename) const {
    return find(filename) != nullptr;
}

void TsqlBase::copyfile(const std::string& source, const std::string& target) {
    // An empty target would match connections that have no file, so it is refused before the
    // registry is searched.
    if (source == target || target.empty()) return;
    // The connections are noted before any is closed, so that exactly these are reopened below.
    std::vector<TliteDB*> closed;
    for (TliteDB* db : a)
        if (db->fname == target) closed.push_back(db);
    for (TliteDB* db : closed) db->close();
    std::string bytes;
    // The whole source is read into memory first; if that fails, the write is not attempted.
    if (!ReadFileBytes(source, bytes) || !WriteFileAtomic(target, bytes))
        log("** copy file failed: " + source + " -> " + target);
    // Runs after a failed copy too, so the connections return to the old target.
    for (TliteDB* db : closed) db->setfile(target);
}

// ---- declared column types ----

int TsqlBase::genericType(int ftType) const {
    return genericTypeOf(ftType);
}
std::string TsqlBase::TypeName(int ftType) const {
    return typeWord(ftType);
}
int TsqlBase::TypeCode(const std::string& name) const {
    return typeCodeOfWord(name);
}

namespace r_sqlite_internal {

bool isBlobWord(const std::string& word) {
    const std::string upper = UpperCase(word);
    // BLOB may stand anywhere in the word, but the geometry words below must match whole.
    if (upper.find("BLOB") != std::string::npos) return true;
    for (const char* w : {"MULTIPOLYGON", "MULTILINE", "POLYGON", "LINESTRING", "POINT"})
        if (upper == w) return true;
    return false;
}

// The tests run from top to bottom and the first match decides, so their order is part of the
// result. BIGINT gives 3, VARCHAR(20) gives 1, and an empty declaration matches nothing and gives
// 6.
int declaredTypeCode(const std::string& declared) {
    const std::string w = UpperCase(declared);
    auto has = [&w](const char* part) { return w.find(part) != std::string::npos; };
    if (has("INT")) return w == "PERCENTINT" ? 52 : 3;
    if (w == "NUMERIC" || has("FLOA") || has("REAL") || has("DOUB")) {
        if (w == "LINEARDOUBLE") return 26;
        if (w == "AREADOUBLE") return 27;
        if (w == "PAPERDOUBLE") return 28;
        return 6;
    }
    if (isBlobWord(w)) {
        if (w == "XYBLOB") return 61;
        if (w == "POLYXYBLOB") return 67;
        if (w == "IMAGEBLOB") return 17;
        if (w == "FILEBLOB") return 54;
        if (w == "NOTEBLOB") return 29;
        return 15;
    }
    struct Entry {
        const char* word;
        int code;
    };
    // These words must be compared before the general TEXT test below, which they would all pass:
    // DATETEXT would then give 1 instead of 9.
    static const Entry exact[] = {{"BOOLTEXT", 5},  {"DATETEXT", 9},    {"DATETIMETEXT", 11},
                                  {"TIMETEXT", 10}, {"GMTTEXT", 68},    {"WIDETEXT", 1},
                                  {"MEMOTEXT", 16}, {"COLOURTEXT", 51}, {"FILETEXT", 69}};
    for (const Entry& e : exact)
        if (w == e.word) return e.code;
    if (has("CLOB") || has("CHAR") || has("TEXT")) return 1;
    // An unknown word counts as real here, whereas TypeCode gives 1 for a word it does not know.
    return 6;
}

} // namespace r_sqlite_internal

// ---- XY blobs ----

void TsqlBase::XYtoMem(const TpolyXyValues& xy, TMemoryStream* mem) const {
    if (!mem) return;
    // The 8 bytes are the point size and the ring count. With 16-byte points, one ring of three
    // points needs 8 + 4 + 48 = 60 bytes.
    int64_t total = 8;
    for (const Txyvalues& ring : xy) total += 4 + int64_t(sizeof(xyrec)) * int64_t(ring.size());
    mem->setSize(total);
    mem->setPosition(0);
    // The pointer is taken after setSize, since resizing may move the buffer. Writing through it
    // leaves the stream's position at 0.
    auto* out = static_cast<uint8_t*>(mem->Memory());
    auto put = [&out](const void* p, size_t n) {
        // An empty ring's data() may be null, which memcpy must not be given even for a length of
        // 0.
        if (n == 0) return;
        std::memcpy(out, p, n);
        out += n;
    };
    const int32_t pointSize = sizeof(xyrec);
    const uint32_t rings = static_cast<uint32_t>(xy.size());
    put(&pointSize, 4);
    put(&rings, 4);
    for (const Txyvalues& ring : xy) {
        const int32_t n = static_cast<int32_t>(ring.size());
        put(&n, 4);
        put(ring.data(), sizeof(xyrec) * ring.size());
    }
}

bool TsqlBase::MemToXY(TMemoryStream* mem, TpolyXyValues& xy) {
    if (!mem || mem->Size() <= 8) return false;
    uint32_t rings = 0;
    if (!readXYbytes(mem->Memory(), mem->Size(), xy, rings)) return false;
    // The ring count is tested first because back() on an empty vector is undefined. When the last
    // ring has no points the result is false, although xy has already been replaced.
    return rings > 0 && !xy.back().empty();
}

// Differs from the stream form in its result: a blob whose last ring is empty still gives true
// here.
bool TsqlBase::MemToXY(sqlite3_blob* blobPtr, TpolyXyValues& xy) {
    if (!blobPtr) return false;
    const int64_t size = SQLite3_blob_bytes(blobPtr);
    uint32_t rings = 0;
    const bool read = readXYblob(
        size,
        [this, blobPtr, size](int64_t offset, void* buffer, int64_t count) {
            // The range is checked before the casts to int below. With a size of 60, a request for
            // 8 bytes at offset 56 ends at 64 and is refused.
            if (offset < 0 || count < 0 || offset + count > size) return false;
            return count == 0 || SQLite3_blob_read(blobPtr, buffer, static_cast<int>(count),
                                                   static_cast<int>(offset)) == SQLITE_OK;
        },
        xy, rings);
    return read && rings > 0;
}

// ==== unit globals ====

namespace r_sqlite {

void r_sqlite_initialization() {
    // The pointer is only reset, not deleted, so this belongs before the first connection makes a
    // binding.
    q = nullptr;
    dllDir.clear();
}

void r_sqlite_finalization() {
    TsqlBase* binding = q;
    // The global is cleared before the delete, so code reached during destruction finds no binding
    // rather than a half-destroyed one.
    q = nullptr;
    delete binding;
    dllDir.clear();
}

} // namespace r_sqlite
