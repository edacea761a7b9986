/*
 * Looks up the SQLite functions by name in an already loaded library and supplies the stateless
 * helpers used around them. A binding object fills its function pointers once from its module
 * handle, and bindStream then calls through them by way of callOr, which turns a missing function
 * into an error code. The remaining routines translate result codes and column types, quote SQL
 * text, test a file's header and repeat a step on a busy database. The quoting routines all rest
 * on one replacement helper, and the column types pass between numeric codes and declared words
 * through two separate tables.
 */
#include "r_sqlApi.h"

#include "r_fileBase.h"
#include "sysutils.h"

#include <climits>
#include <cstring>
#include <type_traits>

namespace r_sqlApi {

namespace {

// The search resumes behind each match in s, so inserted text is never scanned again; otherwise
// doubling an apostrophe would go on for ever. For a'b the match at 1 copies a, adds two
// apostrophes and sets start to 2, and the last append brings b. from must not be empty, as start
// would then never advance.
std::string replaceAll(const std::string& s, const std::string& from, const std::string& to) {
    std::string result;
    size_t start = 0;
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, start)) {
        result.append(s, start, i - start);
        result += to;
        start = i + from.size();
    }
    result.append(s, start, std::string::npos);
    return result;
}

// The text between two marks; built by appending, as a sum of temporaries trips a false overlap
// warning of the optimiser here.
std::string enclose(char mark, const std::string& s) {
    std::string result;
    result.reserve(s.size() + 2);
    result += mark;
    result += s;
    result += mark;
    return result;
}

} // namespace

// ---- TsqlEntryPoints ----

void TsqlEntryPoints::bindEntryPoints() {
    if (!h) return;
    // The cast takes its signature from the field, so a field declared with the wrong type
    // compiles and fails only when called. The reference is stripped because decltype of an auto&
    // parameter is a reference type, not the pointer type needed.
    auto bind = [this](auto& field, const char* name) {
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(GetProcAddress(h, name));
    };
    bind(pOpen, "sqlite3_open");
    bind(pOpen16, "sqlite3_open16");
    bind(pClose, "sqlite3_close");
    bind(pExec, "sqlite3_exec");
    bind(pFree, "sqlite3_free");
    bind(pFree16, "sqlite3_free");
    bind(pVersion, "sqlite3_libversion");
    bind(Perrmsg, "sqlite3_errmsg");
    bind(perrcode, "sqlite3_errcode");
    bind(plastinsertrowid, "sqlite3_last_insert_rowid");
    bind(pinterrupt, "sqlite3_interrupt");
    bind(pbusy, "sqlite3_busy_handler");
    bind(pbusytimeout, "sqlite3_busy_timeout");
    bind(pchanges, "sqlite3_changes");
    bind(ptotalchanges, "sqlite3_total_changes");
    // Statements from this older call report most step failures as plain SQLITE_ERROR until they
    // are reset or finalized, while those from the v2 call below give the specific code at once.
    bind(pprepare, "sqlite3_prepare");
    bind(pprepare16, "sqlite3_prepare16_v2");
    bind(pcolcount, "sqlite3_column_count");
    bind(pcolname, "sqlite3_column_name");
    bind(pcolname16, "sqlite3_column_name16");
    bind(pcolDeclType, "sqlite3_column_decltype");
    bind(pcolDeclType16, "sqlite3_column_decltype16");
    bind(pstep, "sqlite3_step");
    bind(pdatacount, "sqlite3_data_count");
    bind(pcolblob, "sqlite3_column_blob");
    bind(pcolbytes, "sqlite3_column_bytes");
    bind(pcolbytes16, "sqlite3_column_bytes16");
    bind(pcoldouble, "sqlite3_column_double");
    bind(pcolint, "sqlite3_column_int");
    bind(pcolText, "sqlite3_column_text");
    bind(pcolText16, "sqlite3_column_text16");
    bind(pcolType, "sqlite3_column_type");
    bind(pcolint64, "sqlite3_column_int64");
    bind(pfinalize, "sqlite3_finalize");
    bind(preset, "sqlite3_reset");
    bind(presetbindings, "sqlite3_clear_bindings");
    bind(pbindblob, "sqlite3_bind_blob");
    bind(pbindtext16, "sqlite3_bind_text16");
    bind(prelease, "sqlite3_release_memory");
    bind(pbindnull, "sqlite3_bind_null");
    bind(pbindDbl, "sqlite3_bind_double");
    bind(pbindInt, "sqlite3_bind_int");
    bind(pbindtext, "sqlite3_bind_text");
    bind(pbindInt64, "sqlite3_bind_int64");
    bind(pblobopen, "sqlite3_blob_open");
    bind(pblobreopen, "sqlite3_blob_reopen");
    bind(pblobclose, "sqlite3_blob_close");
    bind(pblobbytes, "sqlite3_blob_bytes");
    bind(pblobRead, "sqlite3_blob_read");
    bind(pClose2, "sqlite3_close_v2");
}

// param counts from 1, as in SQLite itself. A library without the needed bind function yields
// SQLITE_ERROR.
int TsqlEntryPoints::bindStream(sqlite3_stmt* stmt, int param, TMemoryStream* m) {
    if (!m || m->Size() == 0) return callOr(pbindnull, SQLITE_ERROR, stmt, param);
    // The length is passed as an int, so this test must come before the cast: 3221225472 bytes
    // would otherwise turn into a negative length.
    if (m->Size() > INT_MAX) return SQLITE_TOOBIG;
    return callOr(pbindblob, SQLITE_ERROR, stmt, param, static_cast<const void*>(m->Memory()),
                  static_cast<int>(m->Size()), SQLITE_TRANSIENT);
}

// ---- texts, type words and quoting ----

std::string errorText(int code) {
    // The position in the table is the result code, from 0 to 26, so entries must not be reordered
    // or left out: 5 gives the locked file, 6 the locked table.
    static const char* const texts[] = {
        "Successful result",
        "SQL error or missing database",
        "An internal logic error in SQLite",
        "Access permission denied",
        "Callback routine requested an abort",
        "The database file is locked",
        "A table in the database is locked",
        "A malloc() failed",
        "Attempt to write a readonly database",
        "Operation terminated by sqlite3_interrupt()",
        "Some kind of disk I/O error occurred",
        "The database disk image is malformed",
        "(Internal Only) Table or record not found",
        "Insertion failed because database is full",
        "Unable to open the database file",
        "Database lock protocol error",
        "Database is empty",
        "The database schema changed",
        "Too much data for one row of a table",
        "Abort due to contraint violation",
        "Data type mismatch",
        "Library used incorrectly",
        "Uses OS features not supported on host",
        "Authorization denied",
        "Auxiliary database format error",
        "2nd parameter to sqlite3_bind out of range",
        "File opened that is not a database file",
    };
    // Extended result codes lie above the table and are not reduced to their primary code: 266
    // ends in the unknown text, not in the disk I/O one at 10.
    if (code >= 0 && code < static_cast<int>(std::size(texts))) return texts[code];
    if (code == SQLITE_ROW) return "sqlite3_step() has another row ready";
    if (code == SQLITE_DONE) return "sqlite3_step() has finished executing";
    return "Unknown SQLite Error Code \"" + IntToStr(code) + "\"";
}

// SQLite derives a column's affinity from parts of the declared word, so the endings matter:
// BOOLTEXT is treated as text, LINEARDOUBLE as real and PERCENTINT as integer. Several codes share
// a word, so a code need not survive the way through the schema: 2 becomes INTEGER, which
// typeCodeOfWord reads as 3.
std::string typeWord(int ftType) {
    switch (ftType) {
    case 2:
    case 3:
    case 4:
    case 7:
        return "INTEGER";
    case 5:
        return "BOOLTEXT";
    case 6:
        return "DOUBLE";
    case 9:
        return "DATETEXT";
    case 10:
        return "TIMETEXT";
    case 11:
        return "DATETIME";
    case 14:
        return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case 15:
        return "BLOB";
    case 16:
        return "MEMOTEXT";
    case 17:
    case 62:
        return "IMAGEBLOB";
    case 20:
        return "TINYINT";
    case 25:
        // SQLite makes a column the alias of the rowid only when its type is exactly INTEGER, so
        // this wording must not be varied.
        return "INTEGER PRIMARY KEY";
    case 26:
        return "LINEARDOUBLE";
    case 27:
        return "AREADOUBLE";
    case 28:
        return "PAPERDOUBLE";
    case 29:
        return "NOTEBLOB";
    case 51:
        return "COLOURTEXT";
    case 52:
        return "PERCENTINT";
    case 54:
        return "FILEBLOB";
    case 61:
        return "XYBLOB";
    case 67:
        return "POLYXYBLOB";
    case 68:
        return "GMTTEXT";
    case 69:
        return "FILETEXT";
    default:
        return "TEXT";
    }
}

int typeCodeOfWord(const std::string& word) {
    struct Entry {
        const char* word;
        int code;
    };
    // The geometry words all map to the plain blob code 15, and both primary key forms to 25.
    static const Entry table[] = {
        {"TEXT", 1},
        {"INTEGER", 3},
        {"BOOLTEXT", 5},
        {"DOUBLE", 6},
        {"DATETEXT", 9},
        {"TIMETEXT", 10},
        {"DATETIMETEXT", 11},
        {"BLOB", 15},
        {"POLYGON", 15},
        {"LINESTRING", 15},
        {"POINT", 15},
        {"MULTIPOLYGON", 15},
        {"MULTILINE", 15},
        {"MEMOTEXT", 16},
        {"IMAGEBLOB", 17},
        {"INTEGER PRIMARY KEY", 25},
        {"INTEGER PRIMARY KEY AUTOINCREMENT", 25},
        {"LINEARDOUBLE", 26},
        {"AREADOUBLE", 27},
        {"PAPERDOUBLE", 28},
        {"NOTEBLOB", 29},
        {"COLOURTEXT", 51},
        {"PERCENTINT", 52},
        {"FILEBLOB", 54},
        {"XYBLOB", 61},
        {"POLYXYBLOB", 67},
        {"GMTTEXT", 68},
        {"FILETEXT", 69},
    };
    // The table is in capitals, so integer is found as 3. A word with a length, such as
    // VARCHAR(20), matches nothing and gives 1.
    const std::string upper = UpperCase(word);
    for (const Entry& e : table)
        if (upper == e.word) return e.code;
    return 1;
}

// The result is itself a field-type code that maps to itself, so applying the routine twice
// changes nothing: 27 gives 6, and 6 gives 6.
int genericTypeOf(int ftType) {
    switch (ftType) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 52:
        return 3;
    case 6:
    case 26:
    case 27:
    case 28:
        return 6;
    case 15:
    case 17:
    case 29:
    case 54:
    case 61:
    case 67:
        return 15;
    default:
        return 1;
    }
}

std::string doubledApostrophes(const std::string& s) {
    return replaceAll(s, "'", "''");
}

std::string quotedLiteral(const std::string& s) {
    // Doubling comes before enclosing, or the outer apostrophes would be doubled too.
    return enclose('\'', doubledApostrophes(s));
}

// Undoes doubledApostrophes, not quotedLiteral: enclosing apostrophes are not stripped. Pairs are
// taken from the left, so three in a row become two and a single one stays.
std::string dequoted(const std::string& s) {
    return replaceAll(s, "''", "'");
}

// Doubling keeps a backquote within the name from ending the identifier early.
std::string backquoted(const std::string& name) {
    return enclose('`', replaceAll(name, "`", "``"));
}

bool hasSQLiteHeader(const std::string& filename) {
    int f = -1;
    if (!r_fileBase::fileOpen(f, filename)) return false;
    char buf[6] = {};
    const int n = r_fileBase::FileRead(f, buf, sizeof buf);
    r_fileBase::FileClose(f);
    // The count is tested first, so a file shorter than six bytes fails; that includes an empty
    // one, although SQLite would open it as a new database. memcmp is used because buf has no room
    // for a closing zero.
    return n == 6 && std::memcmp(buf, "SQLite", 6) == 0;
}

int stepWhileBusy(TStmtInt step, sqlite3_stmt* stmt, int tries) {
    if (!step || !stmt) return SQLITE_MISUSE;
    // The first step runs whatever tries is, even at 0 or below.
    int rc = step(stmt);
    // tried counts the steps already made. With tries at 3 there are at most three steps and two
    // pauses, 20 ms in all; the default 50 gives 49 pauses, about 490 ms, plus the time of the
    // steps themselves.
    for (int tried = 1; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tried < tries; ++tried) {
        r_fileBase::delay(busyPauseMs);
        rc = step(stmt);
    }
    // Can still be busy or locked once the tries are used up, so callers must check for that.
    return rc;
}

} // namespace r_sqlApi
