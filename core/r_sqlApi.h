#pragma once
// What the system's SQLite layers share of the SQLite 3 library, which each of them loads at run
// time and binds through a binding object of its own: the library's opaque handle types, the C
// signatures of its entry points, the result codes acted on, the English texts of the result
// codes, the declared type words of the column schema's field types, SQL quoting, the file header
// test and the bounded wait of a step that finds the database busy. Plain routines without state.
#include "classes.h"
#include "dynlib.h"

#include <cstdint>
#include <string>
#include <vector>

// The library's own opaque handle types (declared exactly as the library declares them).
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

// Blob parameters of a statement: the streams stay the caller's; a null or empty stream binds NULL.
using memArray = std::vector<TMemoryStream*>;

namespace r_sqlApi {

// ---- the entry points' C signatures ----
using TexecCallback = int (*)(void*, int, char**, char**);
using TbusyCallback = int (*)(void*, int);
using Tdestructor = void (*)(void*);
using TOpen = int (*)(const char*, sqlite3**);
using TOpen16 = int (*)(const void*, sqlite3**);
using TClose = int (*)(sqlite3*);
using TExec = int (*)(sqlite3*, const char*, TexecCallback, void*, char**);
using TFree = void (*)(void*);
using TVersion = const char* (*)();
using TErrMsg = const char* (*)(sqlite3*);
using TErrCode = int (*)(sqlite3*);
using TLastInsertRowID = int64_t (*)(sqlite3*);
using TInterrupt = void (*)(sqlite3*);
using TBusyHandler = int (*)(sqlite3*, TbusyCallback, void*);
using TBusyTimeout = int (*)(sqlite3*, int);
using TChanges = int (*)(sqlite3*);
using TPrepare = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
using TPrepare16 = int (*)(sqlite3*, const void*, int, sqlite3_stmt**, const void**);
using TStmtInt = int (*)(sqlite3_stmt*);
using TColName = const char* (*)(sqlite3_stmt*, int);
using TColName16 = const void* (*)(sqlite3_stmt*, int);
using TColInt = int (*)(sqlite3_stmt*, int);
using TColDouble = double (*)(sqlite3_stmt*, int);
using TColText = const unsigned char* (*)(sqlite3_stmt*, int);
using TColInt64 = int64_t (*)(sqlite3_stmt*, int);
using TBindBlob = int (*)(sqlite3_stmt*, int, const void*, int, Tdestructor);
using TRelease = int (*)(int);
using TBindNull = int (*)(sqlite3_stmt*, int);
using TBindDouble = int (*)(sqlite3_stmt*, int, double);
using TBindInt = int (*)(sqlite3_stmt*, int, int);
using TBindText = int (*)(sqlite3_stmt*, int, const char*, int, Tdestructor);
using TBindInt64 = int (*)(sqlite3_stmt*, int, int64_t);
using TBlobOpen = int (*)(sqlite3*, const char*, const char*, const char*, int64_t, int, sqlite3_blob**);
using TBlobReopen = int (*)(sqlite3_blob*, int64_t);
using TBlobInt = int (*)(sqlite3_blob*);
using TBlobRead = int (*)(sqlite3_blob*, void*, int, int);

// ---- result codes and storage classes ----
inline constexpr int SQLITE_OK = 0;
inline constexpr int SQLITE_ERROR = 1;
inline constexpr int SQLITE_BUSY = 5;
inline constexpr int SQLITE_LOCKED = 6;
inline constexpr int SQLITE_TOOBIG = 18;
inline constexpr int SQLITE_MISUSE = 21;
inline constexpr int SQLITE_RANGE = 25;
inline constexpr int SQLITE_ROW = 100;
inline constexpr int SQLITE_DONE = 101;
// sqlite3_limit's category of the longest text, blob or row.
inline constexpr int SQLITE_LIMIT_LENGTH = 0;

inline constexpr int SQLITE_INTEGER = 1;
inline constexpr int SQLITE_FLOAT = 2;
inline constexpr int SQLITE_TEXT = 3;
inline constexpr int SQLITE_BLOB = 4;
inline constexpr int SQLITE_NULL = 5;

// The library copies a value bound with this destructor before the bind returns.
inline const Tdestructor SQLITE_TRANSIENT = reinterpret_cast<Tdestructor>(intptr_t(-1));
// A value bound with this one stays the caller's and must outlive the statement's next step.
inline const Tdestructor SQLITE_STATIC = nullptr;

// ---- a loaded library ----
// The file of the library on this system (in place of both of the Windows names).
inline constexpr const char* libraryFile = "libsqlite3.so.0";

// The SQLite 3 library as one binding object holds it: the module handle (null when loading
// failed), the file that was chosen, and the entry points looked up by name. Each layer's binding
// derives from it and chooses and loads its file itself; an entry point the library lacks stays
// null, and nothing may call through a null one.
class TsqlEntryPoints : public TObject {
    KX_CLASS(TsqlEntryPoints, r_sqlApi)
  public:
    [[nodiscard]] bool loaded() const { return h != nullptr; }
    // Binds a stream's bytes to a parameter as a blob (the library copies them), NULL for no
    // stream or an empty one; SQLITE_TOOBIG for a stream too large for the library.
    int bindStream(sqlite3_stmt* stmt, int param, TMemoryStream* m);

    HMODULE h = nullptr;
    std::string dllname;

    TOpen pOpen = nullptr;
    TOpen16 pOpen16 = nullptr;
    TClose pClose = nullptr;
    TExec pExec = nullptr;
    TFree pFree = nullptr;
    TFree pFree16 = nullptr; // the same function as pFree
    TVersion pVersion = nullptr;
    TErrMsg Perrmsg = nullptr;
    TErrCode perrcode = nullptr;
    TLastInsertRowID plastinsertrowid = nullptr;
    TInterrupt pinterrupt = nullptr;
    TBusyHandler pbusy = nullptr;
    TBusyTimeout pbusytimeout = nullptr;
    TChanges pchanges = nullptr;
    TChanges ptotalchanges = nullptr;
    TPrepare pprepare = nullptr;
    TPrepare16 pprepare16 = nullptr; // sqlite3_prepare16_v2
    TStmtInt pcolcount = nullptr;
    TColName pcolname = nullptr;
    TColName16 pcolname16 = nullptr;
    TColName pcolDeclType = nullptr;
    TColName16 pcolDeclType16 = nullptr;
    TStmtInt pstep = nullptr;
    TStmtInt pdatacount = nullptr;
    TColName16 pcolblob = nullptr;
    TColInt pcolbytes = nullptr;
    TColInt pcolbytes16 = nullptr;
    TColDouble pcoldouble = nullptr;
    TColInt pcolint = nullptr;
    TColText pcolText = nullptr;
    TColName16 pcolText16 = nullptr;
    TColInt pcolType = nullptr;
    TColInt64 pcolint64 = nullptr;
    TStmtInt pfinalize = nullptr;
    TStmtInt preset = nullptr;
    TStmtInt presetbindings = nullptr; // sqlite3_clear_bindings
    TBindBlob pbindblob = nullptr;
    TBindBlob pbindtext16 = nullptr;
    TRelease prelease = nullptr;
    TBindNull pbindnull = nullptr;
    TBindDouble pbindDbl = nullptr;
    TBindInt pbindInt = nullptr;
    TBindText pbindtext = nullptr;
    TBindInt64 pbindInt64 = nullptr;
    TBlobOpen pblobopen = nullptr;
    TBlobReopen pblobreopen = nullptr;
    TBlobInt pblobclose = nullptr;
    TBlobInt pblobbytes = nullptr;
    TBlobRead pblobRead = nullptr;
    // sqlite3_close_v2: closes a connection whose statements are still open as soon as the last
    // of them is finalized, so that a close that keeps failing never loses the handle.
    TClose pClose2 = nullptr;

  protected:
    // Looks every entry point up in h; nothing when h is null.
    void bindEntryPoints();
};

// Calls an entry point that may be missing: fail when it is.
template <class F, class R, class... A> R callOr(F f, R fail, A... args) {
    return f ? f(args...) : fail;
}

// ---- texts, type words and quoting ----
// The English text of a result code; "Unknown SQLite Error Code \"n\"" for a code without one.
[[nodiscard]] std::string errorText(int code);
// The declared SQL word of a field-type code ("TEXT" for the codes without a word of their own).
[[nodiscard]] std::string typeWord(int ftType);
// The field-type code of a declared word: upper-cased and compared whole; 1 for any other word.
[[nodiscard]] int typeCodeOfWord(const std::string& word);
// The storage class of a field-type code: 1 text, 3 integer, 6 real or 15 blob.
[[nodiscard]] int genericTypeOf(int ftType);
// s with every apostrophe doubled, without and with the enclosing apostrophes: an SQL literal.
[[nodiscard]] std::string doubledApostrophes(const std::string& s);
[[nodiscard]] std::string quotedLiteral(const std::string& s);
// Every pair of apostrophes turned back into one.
[[nodiscard]] std::string dequoted(const std::string& s);
// The name as an identifier between backquotes, a backquote inside it doubled.
[[nodiscard]] std::string backquoted(const std::string& name);
// The file opens for reading and its first six bytes are "SQLite" (letter case counting).
[[nodiscard]] bool hasSQLiteHeader(const std::string& filename);

// ---- a busy database ----
// Tries of a step that finds the database busy or locked, and the pause between them: a step is
// given up after about half a second.
inline constexpr int busyTries = 50;
inline constexpr uint32_t busyPauseMs = 10;
// Steps again while the result is busy or locked, up to busyTries steps; the last result. Only
// those two results are worth another step: after an error, a step runs the statement again from
// its start.
int stepWhileBusy(TStmtInt step, sqlite3_stmt* stmt, int tries = busyTries);

} // namespace r_sqlApi
