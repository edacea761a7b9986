#pragma once
// The product's SQLite access: the binding to the SQLite 3 library, which is loaded at run time and
// never linked, and the connection to one database file. The queries of the data files that ship
// beside the program (places, zones, words) are here too.
#include "classes.h"
#include "dynlib.h"
#include "r_sqlApi.h"
#include "types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDb2;

// ---- TsqlBase2 ----
// One per process (tn_sqlite::q). A wrapper whose entry point the library lacks calls nothing and
// returns SQLITE_ERROR (1) for a result code, 0 for a count or number, and null for a pointer.
class TsqlBase2 : public r_sqlApi::TsqlEntryPoints {
    KX_CLASS(TsqlBase2, tn_sqlite)
  public:
    using TexecCallback = r_sqlApi::TexecCallback;
    using TbusyCallback = r_sqlApi::TbusyCallback;
    using Tdestructor = r_sqlApi::Tdestructor;

    // Loads the library from dir (empty: the program's folder) and binds its entry points.
    explicit TsqlBase2(const std::string& dir);
    // Empties the registry; the connections are neither closed nor freed, the library stays loaded.
    ~TsqlBase2() override;

    // ---- wrappers ----
    int SQLite3_Open(const std::string& dbname, sqlite3*& db);
    int SQLite3_Open16(const std::u16string& dbname, sqlite3*& db);
    int SQLite3_Close(sqlite3* db);
    int SQLite3_Close_v2(sqlite3* db);
    int SQLite3_Exec(sqlite3* db, const std::string& SQLStatement, TexecCallback CallbackPtr, void* Sender,
                     char*& ErrMsg);
    void SQlite3_Free(char* P);
    void SQlite3_Free16(char16_t* P);
    std::string SQLite3_Version();
    std::string SQLite3_ErrMsg(sqlite3* db);
    int SQLite3_ErrCode(sqlite3* db);
    int64_t SQLite3_LastInsertRowID(sqlite3* db);
    void SQLite3_Interrupt(sqlite3* db);
    int SQLite3_BusyHandler(sqlite3* db, TbusyCallback CallbackPtr, void* Sender);
    int SQLite3_BusyTimeout(sqlite3* db, int TimeOut);
    int SQLite3_Changes(sqlite3* db);
    int SQLite3_TotalChanges(sqlite3* db);
    int SQLite3_Prepare(sqlite3* db, const char* SQLStatement, int nBytes, sqlite3_stmt*& hStmt,
                        const char*& pzTail);
    int SQLite3_Prepare16(sqlite3* db, const char16_t* SQLStatement, int nBytes, sqlite3_stmt*& hStmt,
                          const void*& pzTail);
    int SQLite3_ColumnCount(sqlite3_stmt* hStmt);
    std::string Sqlite3_ColumnName(sqlite3_stmt* hStmt, int ColNum);
    const char16_t* Sqlite3_ColumnName16(sqlite3_stmt* hStmt, int ColNum);
    std::string Sqlite3_ColumnDeclType(sqlite3_stmt* hStmt, int ColNum);
    const char16_t* Sqlite3_ColumnDeclType16(sqlite3_stmt* hStmt, int ColNum);
    int Sqlite3_Step(sqlite3_stmt* hStmt);
    int SQLite3_DataCount(sqlite3_stmt* hStmt);
    const void* Sqlite3_ColumnBlob(sqlite3_stmt* hStmt, int ColNum);
    int Sqlite3_ColumnBytes(sqlite3_stmt* hStmt, int ColNum);
    int Sqlite3_ColumnBytes16(sqlite3_stmt* hStmt, int ColNum);
    double Sqlite3_ColumnDouble(sqlite3_stmt* hStmt, int ColNum);
    int Sqlite3_ColumnInt(sqlite3_stmt* hStmt, int ColNum);
    const unsigned char* Sqlite3_ColumnText(sqlite3_stmt* hStmt, int ColNum);
    const char16_t* Sqlite3_ColumnText16(sqlite3_stmt* hStmt, int ColNum);
    int Sqlite3_ColumnType(sqlite3_stmt* hStmt, int ColNum);
    int64_t Sqlite3_ColumnInt64(sqlite3_stmt* hStmt, int ColNum);
    int SQLite3_Finalize(sqlite3_stmt* hStmt);
    int SQLite3_Reset(sqlite3_stmt* hStmt);
    int SQLite3_Clear_Bindings(sqlite3_stmt* hStmt);
    int SQLite3_BindBlob(sqlite3_stmt* hStmt, int ParamNum, const void* ptrData, int numBytes,
                         Tdestructor ptrDestructor);
    int SQLite3_BindText16(sqlite3_stmt* hStmt, int ParamNum, const void* ptrData, int numBytes,
                           Tdestructor ptrDestructor);
    int SQLite3_release_memory(int n);
    int SQLite3_BindNull(sqlite3_stmt* hstmt, int ColNum);
    int SQLite3_Bind_double(sqlite3_stmt* hstmt, int ColNum, double value);
    int SQLite3_Bind_int(sqlite3_stmt* hstmt, int ColNum, int value);
    int SQLite3_blob_open(sqlite3* db, const std::string& dbname, const std::string& table,
                          const std::string& column, int64_t rowID, int flags, sqlite3_blob*& blobPtr);
    int SQLite3_blob_reopen(sqlite3_blob* blobPtr, int64_t newrowid);
    int SQLite3_blob_close(sqlite3_blob* blobPtr);
    int SQLite3_blob_bytes(sqlite3_blob* blobPtr);
    int SQLite3_blob_read(sqlite3_blob* blobPtr, void* buf, int size, int Offset);

    // ---- types, error texts and quoting ----
    [[nodiscard]] int genericType(int ftType) const;
    [[nodiscard]] std::string errorMessage(int code) const;
    [[nodiscard]] std::string TypeName(int ftType) const;
    [[nodiscard]] int TypeCode(const std::string& name) const;
    // The SQL literal of s: apostrophes doubled, the whole between apostrophes.
    [[nodiscard]] std::string q(const std::string& s) const;
    // s with apostrophes doubled, without the enclosing apostrophes.
    [[nodiscard]] std::string k(const std::string& s) const;
    [[nodiscard]] std::string dequote(const std::string& s) const;
    // The name as an identifier between backquotes, a backquote inside it doubled.
    [[nodiscard]] std::string bq(const std::string& name) const;
    // The file's first six bytes are "SQLite".
    [[nodiscard]] bool isSQLite(const std::string& filename) const;

    // ---- registry of open connections ----
    void add(TliteDb2* db);
    void remove(TliteDb2* db);
    [[nodiscard]] TliteDb2* find(const std::string& filename) const;
    [[nodiscard]] bool inUse(const std::string& filename) const;
    // Copies source over target, closing the connections on target first and reopening them after.
    void copyfile(const std::string& source, const std::string& target);

    std::vector<TliteDb2*> a;
};

// ---- TliteDb2 ----
// Errors reach only an assigned onError; the operations' results (null statement, false, empty
// text) are the caller's sign of failure.
class TliteDb2 : public TObject {
    KX_CLASS(TliteDb2, tn_sqlite)
  public:
    TliteDb2();
    ~TliteDb2() override;

    [[nodiscard]] sqlite3* db() const { return fdb; }
    [[nodiscard]] bool valid() const { return fvalid; }
    [[nodiscard]] TStringList* tables() const { return ftables.get(); }
    [[nodiscard]] const std::string& database() const { return fname; }
    // Closes the connection and opens the named file (empty: stays closed).
    void setDatabase(const std::string& Value);
    void setFile(const std::string& Value) { setDatabase(Value); }

    void close();
    [[nodiscard]] sqlite3_stmt* start(const std::string& s);
    // The statement with the texts bound to its parameters in order from the first; null, reported,
    // when it cannot be prepared or a text cannot be bound. Keys and values reach the library this
    // way, whole, never inside the statement's text.
    [[nodiscard]] sqlite3_stmt* start(const std::string& s, const std::vector<std::string>& texts);
    void finish(sqlite3_stmt*& stmt);
    bool getnext(sqlite3_stmt* stmt);
    [[nodiscard]] std::string getstr(sqlite3_stmt* stmt, int col);
    bool getBlob(sqlite3_stmt* stmt, int col, TMemoryStream* mem);
    [[nodiscard]] int getint(sqlite3_stmt* stmt, int col);
    [[nodiscard]] double getdouble(sqlite3_stmt* stmt, int col);
    // The where texts below are SQL; the texts of params, when given, are bound to the parameters
    // ("?") of the where text in order.
    [[nodiscard]] bool exists(const std::string& table, const std::string& wherestr,
                              const std::vector<std::string>& params = {});
    void gettables();
    // False, with no transaction open, when one is open already or BEGIN fails.
    bool beginUpdate();
    // Commits the open transaction; when the commit fails (the database busy, for one) the
    // transaction is rolled back and false returned. True without an open transaction.
    bool endUpdate();
    // The value is bound (as the statement's first parameter, the where text's parameters after it).
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value);
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value, bool doUpdate, const std::vector<std::string>& params = {});
    bool setColumnBlob(const std::string& table, const std::string& colName, const std::string& wherestr,
                       TMemoryStream* mem, const std::vector<std::string>& params = {});
    [[nodiscard]] std::string getColumnValue(const std::string& table, const std::string& colname,
                                             const std::string& wherestr,
                                             const std::vector<std::string>& params = {});
    bool ExecSQL(const std::string& SQL);
    bool ExecSQL(const std::string& SQL, const memArray& Blobs);
    bool ExecSQL(const std::string& SQL, TMemoryStream* blob);
    // The blobs are bound to the statement's parameters from the first, then the texts after them
    // ("?NNN" in the statement puts a parameter anywhere).
    bool ExecSQL(const std::string& SQL, const memArray& Blobs, bool asUpdate,
                 const std::vector<std::string>& texts = {});
    // A text bound to a parameter (numbered from 1) of a prepared statement; the text is copied,
    // any byte included, so keys and values never pass through the statement's text.
    bool bindText(sqlite3_stmt* stmt, int param, const std::string& value);
    // The texts bound to the parameters from first on, in order; false at the first that fails.
    bool bindTexts(sqlite3_stmt* stmt, const std::vector<std::string>& texts, int first = 1);
    // Runs a prepared statement that gives no rows and makes it ready to run again with new
    // parameters; false when it did not run to its end.
    bool stepDone(sqlite3_stmt* stmt);
    void RawExecSQL(const std::string& sql);
    void RaiseError(const std::string& message, const std::string& sql);

    sqlite3* fdb = nullptr;
    bool fvalid = false;
    bool ffailedToOpen = false;
    bool inTrans = false;
    int fstate = 0;
    TDateTime lastUpdate = 0;
    sqlite3_stmt* lastReadStmt = nullptr;
    std::string fname;
    std::string encoding;
    std::string lastQuery;
    std::unique_ptr<TStringList> ftables;
    std::unique_ptr<TStringList> fcolumns;
    std::unique_ptr<TStringList> newfields;
    std::unique_ptr<TStringList> newfieldnames;
    bool suppressErrorMessages = false;
    // The result of the last step, or of the last statement that could not be prepared.
    int lastGetNext = 0;
    std::string errorStr;
    TNotifyEvent onError;
    // The composed text of the last reported error (message, SQL and the library's text).
    std::string errorText;
    // When set, opening a file that does not exist fails and creates nothing: for the data files
    // that ship with the program, which are only read.
    bool mustExist = false;
    // How long, in milliseconds, a statement waits for a file that another program holds locked,
    // set at the open. 0: no wait of the library's own; a step is tried again a few times instead.
    int busyTimeout = 0;
    // The last open failed because another program held the file locked, not because of the file.
    bool flocked = false;

  private:
    bool startUp();
};

// ---- queries of the shipped databases ----
// A row of places.places: a zone code shared by the rows of one group, the place's name, and its
// longitude and latitude in degrees.
struct TplaceRow {
    std::string code;
    std::string name;
    double lon = 0;
    double lat = 0;
};
// Every row of places.places in stored order; empty when the table cannot be read.
std::vector<TplaceRow> readPlaces(TliteDb2& placesDb);
// The display name and Windows zone key of a zone number of the zone grid; false without a row.
bool zoneOfId(TliteDb2& placesDb, int id, std::string& name, std::string& tz);
// The Windows zone key of a group's zone code in zones.db; empty without a row.
std::string zoneOfCode(TliteDb2& zonesDb, const std::string& code);
// A connection to the zones.db beside the places connection's file, opened only when that file
// exists (it is never made); closed without a valid places connection.
std::unique_ptr<TliteDb2> openZonesDb(const TliteDb2* placesDb);
// The languages of words.db, in stored order ("English" is built in and not among them).
void readLanguages(TliteDb2& wordsDb, TStrings& list);
// The translation of an English day or month name; empty without a row.
std::string translateWord(TliteDb2& wordsDb, const std::string& language, const std::string& english);

// ---- unit globals ----
namespace tn_sqlite {
// The binding; made by the first connection with the folder in dllDir.
extern TsqlBase2* q;
// The folder of the SQLite library; only the value when q is made counts.
extern std::string dllDir;
// File name of the library, looked for in dllDir and else in the system's library folders.
inline constexpr const char* libraryName = r_sqlApi::libraryFile;
void tn_sqlite_initialization();
void tn_sqlite_finalization();
} // namespace tn_sqlite
