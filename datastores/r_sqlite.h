#pragma once
// The library's SQLite toolkit: the process-wide binding to the SQLite 3 library (loaded at run
// time, never linked), the declared column types and the XY blob codec, the connection to one
// database file with its statement cycle, schema editing, one-call cell and row operations and
// table transfer between files, the table cursor with its column values and row editing, and the
// notes database kept in a blob.
//
// The implementation is split by concern: r_sqlite.cpp (binding, types, XY blobs, unit globals),
// r_sqlite_connection.cpp (opening, errors, statements, reading values, tables and columns),
// r_sqlite_schema.cpp (creating, rebuilding and deleting tables and columns),
// r_sqlite_cells.cpp (aggregates, cells, rows, key/value stores, CSV), r_sqlite_transfer.cpp
// (copying tables within and between files), r_sqlite_column.cpp (the column value),
// r_sqlite_cursor.cpp (the cursor's reading), r_sqlite_editing.cpp (the cursor's writing) and
// r_sqlite_notes.cpp (the notes database and its way into and out of a cell); helpers two of them
// share are in r_sqlite_internal.h.
//
// SQL text is built by concatenation: table and column names stand between backquotes (a
// backquote inside a name doubled), plain values between apostrophes (an apostrophe inside
// doubled). The parameters named wherestr, where, values, keyValues and keysValues are
// SQL fragments of the caller and are spliced in as they stand. A write opens and commits its own
// transaction when none is open; transactions do not nest.
#include "classes.h"
#include "r_base.h"
#include "r_sqlApi.h"
#include "sysutils.h"
#include "types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TliteRead;
class TLiteColumn;
class Tnotes;
class Tcolumns;

// Declared by the unit; no operation lets it reach a caller.
class ESQLiteException : public Exception {
  public:
    using Exception::Exception;
    std::string ClassName() const override { return "ESQLiteException"; }
};

// ==== TsqlBase ====

// The binding: one per process (r_sqlite::q), made by the first connection. It finds and loads
// the library, forwards calls to its entry points, keeps the registry of connections and carries
// the type vocabulary, the quoting and the XY blob codec. A forwarding method whose entry point is
// missing calls nothing: a result code is SQLITE_ERROR (1; a step SQLITE_MISUSE, 21), a count or
// number 0, a pointer null, and an out handle is cleared.
class TsqlBase : public r_sqlApi::TsqlEntryPoints {
    KX_CLASS(TsqlBase, r_sqlite)
  public:
    // Looks for the library in dir (empty: the environment's base folder), then in the
    // configuration folder, and else loads the system's; a library already loaded under the
    // chosen path is reused. A library that cannot be loaded leaves every entry point null.
    explicit TsqlBase(const std::string& dir);
    // Empties the registry (the connections are neither closed nor freed); the library stays
    // loaded until the process ends.
    ~TsqlBase() override;

    // ---- forwarding methods, in the C functions' argument order ----
    int SQLite3_Open(const char* filename, sqlite3** db);
    int SQLite3_Open16(const void* filename, sqlite3** db);
    int SQLite3_Close(sqlite3* db);
    // Not one of the library's classic entry points: sqlite3_close_v2 (see TsqlEntryPoints).
    int SQLite3_Close_v2(sqlite3* db);
    int SQLite3_Exec(sqlite3* db, const char* sql, r_sqlApi::TexecCallback callback, void* sender,
                     char** errmsg);
    void SQlite3_Free(void* p);
    void SQlite3_Free16(void* p);
    const char* SQLite3_Version();
    const char* SQLite3_ErrMsg(sqlite3* db);
    int SQLite3_ErrCode(sqlite3* db);
    int64_t SQLite3_LastInsertRowID(sqlite3* db);
    void SQLite3_Interrupt(sqlite3* db);
    // sqlite3_progress_handler: callback is called every steps steps of the connection's
    // statements (nothing when the library lacks it); a callback that returns non-zero ends the
    // statement. A null callback removes it.
    void SQLite3_ProgressHandler(sqlite3* db, int steps, int (*callback)(void*), void* sender);
    // sqlite3_limit: sets the connection's limit of that category (a negative value leaves it) and
    // gives the one before; -1 when the library lacks it.
    int SQLite3_Limit(sqlite3* db, int id, int value);
    int SQLite3_BusyHandler(sqlite3* db, r_sqlApi::TbusyCallback callback, void* sender);
    int SQLite3_BusyTimeout(sqlite3* db, int timeout);
    int SQLite3_Changes(sqlite3* db);
    int SQLite3_TotalChanges(sqlite3* db);
    int SQLite3_Prepare(sqlite3* db, const char* sql, int nBytes, sqlite3_stmt** stmt, const char** tail);
    int SQLite3_Prepare16(sqlite3* db, const void* sql, int nBytes, sqlite3_stmt** stmt, const void** tail);
    int SQLite3_ColumnCount(sqlite3_stmt* stmt);
    const char* Sqlite3_ColumnName(sqlite3_stmt* stmt, int col);
    const void* Sqlite3_ColumnName16(sqlite3_stmt* stmt, int col);
    const char* Sqlite3_ColumnDeclType(sqlite3_stmt* stmt, int col);
    const void* Sqlite3_ColumnDeclType16(sqlite3_stmt* stmt, int col);
    int Sqlite3_Step(sqlite3_stmt* stmt);
    int SQLite3_DataCount(sqlite3_stmt* stmt);
    const void* Sqlite3_ColumnBlob(sqlite3_stmt* stmt, int col);
    int Sqlite3_ColumnBytes(sqlite3_stmt* stmt, int col);
    int Sqlite3_ColumnBytes16(sqlite3_stmt* stmt, int col);
    double Sqlite3_ColumnDouble(sqlite3_stmt* stmt, int col);
    int Sqlite3_ColumnInt(sqlite3_stmt* stmt, int col);
    const unsigned char* Sqlite3_ColumnText(sqlite3_stmt* stmt, int col);
    const void* Sqlite3_ColumnText16(sqlite3_stmt* stmt, int col);
    int Sqlite3_ColumnType(sqlite3_stmt* stmt, int col);
    int64_t Sqlite3_ColumnInt64(sqlite3_stmt* stmt, int col);
    int SQLite3_Finalize(sqlite3_stmt* stmt);
    int SQLite3_Reset(sqlite3_stmt* stmt);
    int SQLite3_Clear_Bindings(sqlite3_stmt* stmt);
    int SQLite3_BindBlob(sqlite3_stmt* stmt, int param, const void* data, int bytes,
                         r_sqlApi::Tdestructor destructor);
    int SQLite3_BindText16(sqlite3_stmt* stmt, int param, const void* data, int bytes,
                           r_sqlApi::Tdestructor destructor);
    // 0 also when the call raises.
    int SQLite3_release_memory(int bytes);
    int SQLite3_BindNull(sqlite3_stmt* stmt, int param);
    int SQLite3_Bind_double(sqlite3_stmt* stmt, int param, double value);
    int SQLite3_Bind_int(sqlite3_stmt* stmt, int param, int value);
    int SQLite3_Bind_int64(sqlite3_stmt* stmt, int param, int64_t value);
    // UTF-8 text of bytes bytes.
    int SQLite3_BindText(sqlite3_stmt* stmt, int param, const char* data, int bytes, r_sqlApi::Tdestructor destructor);
    int SQLite3_blob_open(sqlite3* db, const char* dbname, const char* table, const char* column,
                          int64_t rowid, int flags, sqlite3_blob** blob);
    int SQLite3_blob_reopen(sqlite3_blob* blob, int64_t rowid);
    int SQLite3_blob_close(sqlite3_blob* blob);
    int SQLite3_blob_bytes(sqlite3_blob* blob);
    int SQLite3_blob_read(sqlite3_blob* blob, void* buffer, int bytes, int offset);

    // ---- result texts and quoting ----
    // The English text of a result code; "Unknown SQLite Error Code \"n\"" for others.
    [[nodiscard]] std::string errorMessage(int code) const;
    // s with every apostrophe doubled, between apostrophes: an SQL literal.
    [[nodiscard]] std::string q(const std::string& s) const;
    // s with every apostrophe doubled, without the enclosing apostrophes.
    [[nodiscard]] std::string k(const std::string& s) const;
    // Every pair of apostrophes turned back into one.
    [[nodiscard]] std::string dequote(const std::string& s) const;
    // The name between backquotes, a backquote inside it doubled.
    [[nodiscard]] std::string bq(const std::string& name) const;
    // The file opens for reading and its first six bytes are "SQLite", letter case counting.
    [[nodiscard]] bool isSQLite(const std::string& filename) const;

    // ---- registry of connections ----
    // File names are compared exactly: names that differ in letter case are different files here.
    void add(TliteDB* db);
    // Removes the first entry that is db; nothing when db is not registered.
    void remove(TliteDB* db);
    // The earliest registered connection on that file; nullptr when none.
    [[nodiscard]] TliteDB* find(const std::string& filename) const;
    [[nodiscard]] bool inUse(const std::string& filename) const;
    // Copies a database file over target, closing the connections on target first and reopening
    // them on it after, in registry order. The copy is written beside target and renamed over it,
    // so a copy that fails (logged) leaves target as it was.
    void copyfile(const std::string& source, const std::string& target);

    // ---- declared column types ----
    // The storage class of a field-type code: 1 text, 3 integer, 6 real, 15 blob.
    [[nodiscard]] int genericType(int ftType) const;
    // The declared word of a field-type code.
    [[nodiscard]] std::string TypeName(int ftType) const;
    // The field-type code of a declared word, compared whole without regard to case; 1 for others.
    [[nodiscard]] int TypeCode(const std::string& name) const;

    // ---- XY blobs ----
    // Layout (little-endian): bytes per point (32-bit, written 16), ring count (32-bit unsigned),
    // then per ring its point count (32-bit) and its points, x and y as doubles. A stored point
    // size below 16 is refused; of a larger one the first 16 bytes of each point are read. A blob
    // whose counts run past its end is refused, and a refused blob leaves xy as it was.
    // Writes xy from the stream's start; the stream is sized to the blob.
    void XYtoMem(const TpolyXyValues& xy, TMemoryStream* mem) const;
    // False for no stream or 8 bytes or fewer (xy untouched); otherwise true when the last ring
    // has a point (a blob of no rings gives an empty xy and false).
    bool MemToXY(TMemoryStream* mem, TpolyXyValues& xy);
    // Through an open incremental-blob handle: true when the blob has a ring.
    bool MemToXY(sqlite3_blob* blobPtr, TpolyXyValues& xy);

    std::vector<TliteDB*> a; // the connections, in the order they were created

  private:
    // An entry point beyond the classic ones, looked up by this binding alone.
    void (*pprogress)(sqlite3*, int, int (*)(void*), void*) = nullptr;
    int (*plimit)(sqlite3*, int, int) = nullptr;
};

// ==== TliteDB ====

// One connection to one database file. SQL failures are reported through RaiseError (the
// onError handler, or else the notice box); the operations return false, nil, -1, 0 or empty.
// Column numbers are counted from 0. A statement started by start must be released by finish.
class TliteDB : public TObject {
    KX_CLASS(TliteDB, r_sqlite)
  public:
    // ---- construction and file ----
    // Makes the binding when there is none yet and registers itself in it; no file is open.
    TliteDB();
    ~TliteDB() override;
    // TliteDB::createForWriting(): a connection whose opens add four PRAGMAs that favour speed
    // over durability (no change counts, journal and temporary store in memory, a large cache).
    [[nodiscard]] static std::unique_ptr<TliteDB> createForWriting();

    [[nodiscard]] sqlite3* db() const { return fDB; }
    [[nodiscard]] const std::string& database() const { return fname; }
    // Closes, then opens the file (SQLite makes a missing one). An empty name clears the name and
    // leaves the connection closed. A file that is no database stays untouched and is not opened.
    void setfile(const std::string& filename);
    void setDatabase(const std::string& filename) { setfile(filename); }
    [[nodiscard]] bool FailedToOpen() const { return ffailedToOpen; }
    [[nodiscard]] bool valid() const { return fvalid; }
    [[nodiscard]] int state() const { return fstate; }
    [[nodiscard]] bool is8bit() const { return f8; }
    [[nodiscard]] TStringList* tables() const { return ftables.get(); }

    // Finishes the pending read statement, commits an open transaction and closes the handle;
    // clears the table list and keeps the file name.
    void close();
    void reload();
    void vacuum();
    // Vacuums, then copies the file to filename through the binding (which reopens the
    // connections that had filename open); the connection stays on its own file. True when the
    // names differ.
    bool saveAs(const std::string& filename);
    [[nodiscard]] TDateTime lastModified() const;

    // ---- errors ----
    // The one error report of the connection: nothing when suppressErrorMessages; otherwise
    // errorText is composed, and onError is called (errorStr holding sql) or else the notice box
    // shows "Error raised: " + msg + ": " + SQLite's text + CR + sql.
    void RaiseError(const std::string& msg, const std::string& sql);

    // ---- statements ----
    // Prepares the first statement of s; nullptr (reported) when it cannot be prepared.
    [[nodiscard]] sqlite3_stmt* start(const std::string& s);
    [[nodiscard]] sqlite3_stmt* startInReverse(const std::string& s);
    // Steps: true when a row is ready. A busy or locked database is stepped again for about half
    // a second; lastGetNext keeps the last result.
    bool getnext(sqlite3_stmt* stmt);
    void finish(sqlite3_stmt*& stmt);
    bool reset(sqlite3_stmt* stmt);
    [[nodiscard]] bool validSQL(const std::string& sql);
    void RawExecSQL(const std::string& sql);
    // The first column of the first row as text; empty without a row.
    [[nodiscard]] std::string getstr(const std::string& sql);
    // Runs one statement to its end, binding the streams to its parameters 1, 2, ... (a null or
    // empty stream binds NULL). True when the step finished (a statement that returns rows
    // fails). With asUpdate (the first three forms) and no transaction open, the statement runs in
    // one of its own. A stream that cannot be bound (too large) stops the statement.
    bool ExecSQL(const std::string& SQL);
    bool ExecSQL(const std::string& SQL, TMemoryStream* blob);
    bool ExecSQL(const std::string& SQL, const memArray& Blobs);
    bool ExecSQL(const std::string& SQL, const memArray& Blobs, bool asUpdate);
    // "BEGIN"; false (reported "Transaction already open") when a transaction of this connection
    // is open, and false when BEGIN fails.
    bool beginUpdate();
    // "COMMIT" when a transaction is open (a busy database is tried again for about half a
    // second; a commit that still fails is rolled back, reported, and false); then no
    // transaction is open.
    bool endUpdate();

    // ---- values of the current row ----
    [[nodiscard]] int ColumnCount(sqlite3_stmt* stmt);
    [[nodiscard]] std::string ColumnName(sqlite3_stmt* stmt, int col);
    // The field-type code of the column's declared type (6 for a column without one).
    [[nodiscard]] int ColumnType(sqlite3_stmt* stmt, int col);
    // The declared type contains "PRIMARY". A declared type never holds a column's key clause, so
    // this sees only a type word that says so; the table forms read the key from the table.
    [[nodiscard]] bool isPrimary(sqlite3_stmt* stmt, int col);
    // The declared type names a blob (validBlobName).
    [[nodiscard]] bool isBlob(sqlite3_stmt* stmt, int col);
    // The value is present: for a blob column a blob, otherwise a non-empty value.
    [[nodiscard]] bool getvalid(sqlite3_stmt* stmt, int col);
    [[nodiscard]] std::string getstr(sqlite3_stmt* stmt, int col);
    // The 64-bit value truncated to 32 bits.
    [[nodiscard]] int getint(sqlite3_stmt* stmt, int col);
    [[nodiscard]] double getdouble(sqlite3_stmt* stmt, int col);
    // By the generic type of ftType: the whole 64-bit integer, a real with at most 6 decimals,
    // "xxxx" for a present blob, else the text.
    [[nodiscard]] std::string getAsStr(sqlite3_stmt* stmt, int ftType, int col);
    // The value's bytes into the stream from its start, positioned at 0; true when there are any.
    bool getBlob(sqlite3_stmt* stmt, int col, TMemoryStream* mem);
    // The value's bytes in place (valid until the statement steps or finishes) and their count.
    bool getBlob(sqlite3_stmt* stmt, int col, const void*& pt, int& size);
    // Decodes an XY blob straight from the value's bytes: 8 bytes or fewer, or a refused blob,
    // empty xy and false; otherwise true when the ring count is not 0.
    bool getXY(sqlite3_stmt* stmt, int col, TpolyXyValues& xy);

    // ---- tables and columns ----
    // Refills the table list, sorted.
    void gettables();
    // A table of exactly that name, letter case of A-Z aside; a table of this database missing
    // from the table list is appended to it. masterTable may name an attached database's
    // catalogue ("alias.sqlite_master").
    [[nodiscard]] bool tableExists(const std::string& name);
    [[nodiscard]] bool tableExists(const std::string& masterTable, const std::string& name);
    // The table has such a column (its definition read, not reported when it fails).
    [[nodiscard]] bool columnExists(const std::string& table, const std::string& name);
    // The connection's own list, refilled: the table's column names with their field-type codes
    // as ids. The caller must not free it; the next call overwrites it.
    TStringList* columnNames(const std::string& table);
    // 0 when the column cannot be read.
    [[nodiscard]] int ColumnType(const std::string& table, const std::string& colName);
    // The column is part of the table's primary key.
    [[nodiscard]] bool isPrimary(const std::string& table, const std::string& colName);
    [[nodiscard]] bool isBlob(const std::string& table, const std::string& colName);
    // The first column of the table's primary key; empty when it has none.
    [[nodiscard]] std::string getPrimaryCol(const std::string& table);
    // The schema becomes the table's columns with their field-type codes, in table order.
    void getColumns(const std::string& table, Tcolumns* columns);

    // ---- schema: tables ----
    // Creates (after deleting one the table list holds) a table of the listed columns, whose ids
    // are field-type codes: INTEGER for 3, REAL for 6, BLOB for 15, TEXT for any other code.
    // False for no columns, inside an open transaction, or when the statement fails.
    bool createTable(const std::string& tablename, TStrings* fields);
    void createtable(const std::string& creationstr);
    // A table assembled column by column: startTable, addField..., finishTable.
    void startTable(const std::string& tablename);
    void addField(const std::string& fieldname, int ftType);
    void addField(const std::string& fieldname, int ftType, const std::string& Default);
    void addPrimaryKeyField(const std::string& fieldname, int ftType);
    // "CREATE TABLE `name` (definitions);" of the pending definitions, which it empties; empty
    // when nothing is pending.
    [[nodiscard]] std::string NewTableStr(const std::string& tablename);
    // Creates the assembled table (after deleting one the list holds): the index of its name in
    // the table list, -1 when nothing was pending, a transaction was open or the statement failed.
    int finishTable();
    // Adds the pending definitions to the assembled (existing) table, one ALTER TABLE ... ADD
    // COLUMN each, all or none; empties the pending lists. False when nothing was pending.
    bool Addcolumns();
    // The table "settings" (group, key, value, blob) when it does not exist.
    void createSettingsTable();
    // True when the table is gone (or never was); false inside an open transaction, which drops
    // nothing, and when the drop fails. A name between backquotes is taken without them.
    bool deleteTable(const std::string& tablename);
    // False for an empty new name, a name the list holds, a table that does not exist, or a
    // failed statement.
    bool renameTable(const std::string& oldname, const std::string& newname);
    // The stored CREATE statement; "alias.name" reads an attached database's catalogue.
    [[nodiscard]] std::string TableCreationStr(const std::string& tablename);
    // Cut down to the wanted columns, in their order; the ids of columnswanted become each
    // column's position in the definition + 1 (0 when it has none). Definitions are split at
    // top-level commas only; a column named between quotes of any kind matches by its name.
    [[nodiscard]] std::string TableCreationStr(const std::string& tablename, TStrings* columnswanted);
    bool copyTableStructure(const std::string& original, const std::string& newname);
    bool copyTableStructure(const std::string& original, const std::string& newname, TStrings* columnswanted);

    // ---- schema: columns ----
    // The rebuilds copy the table through "t1_backup" inside one transaction: a step that fails
    // undoes the whole rebuild, so the table stays as it was (reported); the table is dropped only
    // once "t1_backup" holds every row. They need no transaction open. True when rebuilt.
    // With an empty tablename the definition is queued for the table under assembly.
    bool insertField(const std::string& tablename, const std::string& fieldname, int ftType, int index,
                     const std::string& Default);
    // option: 0 none, 1 PRIMARY KEY, 2 UNIQUE, 3 NOT NULL, 4 NOT NULL PRIMARY KEY. A negative index
    // or one past the last column appends.
    bool insertField(const std::string& tablename, const std::string& fieldname, int ftType, int index,
                     const std::string& Default, int option);
    bool addField(const std::string& tablename, const std::string& fieldname, int ftType,
                  const std::string& Default);
    bool addPrimaryKeyField(const std::string& tablename, const std::string& fieldname, int ftType,
                            const std::string& Default);
    bool addUniqueField(const std::string& tablename, const std::string& fieldname, int ftType,
                        const std::string& Default);
    // Rebuilds the table with exactly the listed columns in the listed order.
    bool ReorderColumns(const std::string& table, TStrings* columnswanted);
    bool swapColumns(const std::string& table, const std::string& colnameA, const std::string& colnameB);
    // Adds newname at the end with oldname's type, copies the values (exactly, blobs included;
    // NULL and empty cells keep the new column's default), then puts it in oldname's place.
    bool renameColumn(const std::string& table, const std::string& oldname, const std::string& newname);
    bool DeleteColumn(const std::string& table, const std::string& name);
    // Names separated by "|"; names that are not columns are skipped; one rebuild.
    bool DeleteColumns(const std::string& table, const std::string& barList);

    // ---- cells: aggregates (first row, first column) ----
    // An optional filter is appended as " WHERE " + wherestr only when wherestr is not empty.
    // -1 when no row comes (the statement failed); an empty table gives 0.
    [[nodiscard]] int getMaxI(const std::string& table, const std::string& column,
                              const std::string& wherestr = "");
    [[nodiscard]] int getMinI(const std::string& table, const std::string& column,
                              const std::string& wherestr = "");
    [[nodiscard]] double getMaxD(const std::string& table, const std::string& column,
                                 const std::string& wherestr = "");
    [[nodiscard]] double getMinD(const std::string& table, const std::string& column,
                                 const std::string& wherestr = "");
    // func(column) read by its storage class (text as a number in the user's format); 0 for
    // NULL, a blob or a failed statement. The state is 2 while it runs.
    [[nodiscard]] double getFunction(const std::string& func, const std::string& table,
                                     const std::string& colname, const std::string& wherestr = "");
    [[nodiscard]] double getTotal(const std::string& table, const std::string& colname,
                                  const std::string& wherestr = "");

    // ---- cells: one value by filter (the filter always appended) ----
    [[nodiscard]] int getI(const std::string& table, const std::string& column, const std::string& wherestr);
    [[nodiscard]] double getD(const std::string& table, const std::string& column,
                              const std::string& wherestr);
    // For a blob column "data" when the cell holds a blob, else empty; otherwise the text.
    [[nodiscard]] std::string getS(const std::string& table, const std::string& column,
                                   const std::string& wherestr);
    // For a blob column the blob's size in bytes, or past 10 bytes the extension of its format
    // (or the file name a wrapped file carries); otherwise the text. Empty without a row.
    [[nodiscard]] std::string getColumnValue(const std::string& table, const std::string& colName,
                                             const std::string& wherestr);
    // -1 without a row.
    [[nodiscard]] int64_t getRowID(const std::string& table, const std::string& wherestr);
    // True for NULL, an empty value, a missing row or a statement that cannot be prepared.
    [[nodiscard]] bool isColumnNull(const std::string& table, const std::string& colname,
                                    const std::string& wherestr);
    bool getColumnBlob(const std::string& table, const std::string& colName, const std::string& wherestr,
                       TMemoryStream* mem);
    bool getColumnXY(const std::string& table, const std::string& colName, const std::string& wherestr,
                     TpolyXyValues& xy);

    // ---- cells: lists ----
    // ROWIDs are 64-bit: a list of 32-bit ones would hold other rows' ids for the larger ones.
    void getRowIDs(const std::string& table, const std::string& wherestr, std::vector<int64_t>& list);
    void getColumnValues(const std::string& table, const std::string& colName, const std::string& wherestr,
                         TStrings* list);
    // The distinct values, sorted without regard to case, duplicates dropped.
    void UniqueValuesList(const std::string& table, const std::string& colname, const std::string& wherestr,
                          TStrings* list);
    [[nodiscard]] int GetRowCount(const std::string& table, const std::string& wherestr);
    [[nodiscard]] int GetRowCount(const std::string& table);
    // A row passes the filter; false when none, or when the statement fails.
    [[nodiscard]] bool exists(const std::string& table, const std::string& wherestr);

    // ---- cells: writing ----
    // The value as a plain value, with the optional filter; with doUpdate inside its own
    // transaction. The result of the statement.
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value);
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& wherestr,
                        const std::string& value, bool doUpdate);
    // Keyed on one column: the rows whose wherecol holds wherevalue get value (false); without
    // such a row one is inserted with both (the insert's result).
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& value,
                        const std::string& wherecol, const std::string& wherevalue);
    // So that a text literal as the last argument takes the keyed form, not the doUpdate one.
    bool setColumnValue(const std::string& table, const std::string& colName, const std::string& value,
                        const std::string& wherecol, const char* wherevalue) {
        return setColumnValue(table, colName, value, wherecol, std::string(wherevalue));
    }
    bool setColumnValues(const std::string& table, const std::string& keyValues,
                         const std::string& wherestr = "");
    bool setColumns(const std::string& table, const std::string& keysValues, const std::string& wherestr = "",
                    bool doUpdate = true);
    bool addNewValue(const std::string& table, const std::string& colName, const std::string& value);
    // The stream bound to the cell; without one the cell becomes NULL.
    bool setColumnBlob(const std::string& table, const std::string& colName, const std::string& wherestr,
                       TMemoryStream* mem);
    bool setColumnNull(const std::string& table, const std::string& colname, const std::string& wherestr);

    // ---- key/value stores ----
    // The table's columns are group, key and value, in that order.
    void writeString(const std::string& table, const std::string& group, const std::string& key,
                     const std::string& value);
    [[nodiscard]] std::string readString(const std::string& table, const std::string& group,
                                         const std::string& key, const std::string& Default);
    // The group "general".
    void writeString(const std::string& table, const std::string& key, const std::string& value);
    [[nodiscard]] std::string readString(const std::string& table, const std::string& key,
                                         const std::string& Default);
    // In the table "settings", only when it exists.
    void writeSetting(const std::string& key, const std::string& value);
    [[nodiscard]] std::string readSetting(const std::string& key, const std::string& Default);

    // ---- rows ----
    bool addnewRow(const std::string& table);
    // Empty values insert the default values.
    bool addnewRow(const std::string& table, const std::string& values);
    bool addnewRow(const std::string& table, const std::string& values, TMemoryStream* blob);
    bool addnewRow(const std::string& table, const std::string& values, const memArray& blobs);
    // Whole rows in one statement: values holds the cells row by row (a last incomplete row is
    // ignored). Nothing runs without columns or rows.
    bool addnewRows(const std::string& table, TStrings* columns, TStrings* values);
    // Replaces the table's rows by the values, row by row, in one transaction: a failed insert
    // leaves the old rows.
    bool setTable(const std::string& table, TStrings* values);
    // The rows that pass where (all with an empty where); false when no transaction can be begun.
    bool Delete(const std::string& table, const std::string& where);
    // Exchanges the ROWIDs of two rows (through a free ROWID), all or nothing.
    bool swapRowids(const std::string& table, int64_t a, int64_t b);
    // Exchange, or copy over the target, every cell but those of the primary key; values keep
    // their storage class (NULL, integer, real, text, blob) exactly.
    bool swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb);
    bool copyRow(const std::string& table, int64_t sourceId, int64_t targetId);

    // ---- names and other ----
    // basename, or basename + " (n)" for the smallest n that no row has in colname.
    [[nodiscard]] std::string uniqueName(const std::string& table, const std::string& colname,
                                         const std::string& basename);
    [[nodiscard]] std::string uniqueName(const std::string& table, const std::string& colname,
                                         const std::string& wherestr, const std::string& basename);
    // The declared type names a blob: it contains "BLOB" or is one of the geometry words.
    [[nodiscard]] bool validBlobName(const std::string& name) const;
    // The table's rows (the optional filter; with a rowIdList only those rows) as comma-separated
    // text: a header of the column names, blob columns left out, text fields between double
    // quotes with inner ones doubled (other fields quoted where they need it), NULL as an empty
    // field. False, and no file written, when the table cannot be read to its end (a missing
    // table, a damaged page, another program's lock; reported) or the file cannot be written.
    bool SaveAsCSV(const std::string& filename, const std::string& table, const std::string& wherestr,
                   const TiList& rowIdList);

    // ---- table transfer ----
    // Another file is attached under the alias "newdb" for the length of one operation and
    // detached after it; its path goes into the statement as a literal. A table name containing
    // ".'" is a table of an attached file (alias, a point, the name between apostrophes) and is
    // used as it stands. Statements that fail are reported one by one and the operation goes on.
    // Creates new with the structure of original (only the wanted columns, in their order) and
    // copies its rows (only those passing wherestr); new is listed in tables. False when the
    // structure or the rows could not be copied.
    bool copyTable(const std::string& original, const std::string& newname);
    bool copyTable(const std::string& original, const std::string& newname, const std::string& wherestr);
    bool copyTable(const std::string& original, const std::string& newname, const std::string& wherestr,
                   TStrings* columnswanted);
    // Copies the listed tables of another database file here, each replacing the local table of
    // its name; a local table is replaced only by a whole copy, so a missing file or table, or rows
    // that cannot be read, leave the local ones alone. False when the file is missing or a table
    // could not be copied.
    bool ImportTables(const std::string& database, TStrings* tables);
    // Makes this database a copy of another: its tables deleted, the other file's imported. False,
    // with nothing deleted, when filename is no database.
    bool Replace(const std::string& filename);
    // Copies one table of another file into localTable, which a whole copy replaces (made under
    // "x-" + localTable first; with the same name ignoring case the table keeps the other file's
    // spelling of it). Nothing is deleted when the file or its table is missing or its rows cannot
    // all be read (false).
    bool ImportTable(const std::string& localTable, const std::string& database, const std::string& table);
    bool ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                     const std::string& wherestr);
    bool ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                     const std::string& wherestr, TStrings* columnswanted);
    // Copies localTable into table of another file (made when missing); a table of the same name
    // there is replaced through "x-" + table, and only once the copy is complete.
    bool ExportTable(const std::string& localTable, const std::string& database, const std::string& table);
    bool ExportTable(const std::string& localTable, const std::string& database, const std::string& table,
                     const std::string& wherestr);
    bool ExportTable(const std::string& localTable, TStrings* columnswanted, const std::string& database,
                     const std::string& table, const std::string& wherestr);
    // Appends the rows of table (of this database, or of the file database) passing wherestr (all
    // of them for an empty one) to localTable. False when the file is missing or cannot be
    // attached, or the rows could not be copied.
    bool AppendRecords(const std::string& localTable, const std::string& table, const std::string& wherestr);
    bool AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                       const std::string& wherestr);
    // By the key column indexcol: each distinct key of the other table's rows passing wherestr
    // (NULL too, each key matched whole as stored) that localTable lacks (compared without regard
    // to case) has its rows appended; with overwriteExistingOfSameName a key it has replaces its
    // rows. True when rows were appended; false when the keys could not all be read (reported).
    bool AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                       const std::string& indexcol, const std::string& wherestr,
                       bool overwriteExistingOfSameName);
    // Row by row through two cursors: each row of the other table passing wherestr updates the
    // local rows with the same values in the indexcols (NULL matching NULL), or is inserted
    // (always, without indexcols); columns the local table lacks are added first. Each value is
    // written as it is stored there (its storage class and every byte). False when either table
    // is missing, and false (reported, the rows merged so far kept) when a row could not be
    // written or the other table's rows could not all be read.
    bool mergeTables(const std::string& localTable, const std::string& database, const std::string& table,
                     TStrings* indexcols);
    bool mergeTables(const std::string& localTable, const std::string& database, const std::string& table,
                     TStrings* indexcols, const std::string& wherestr);

    // ---- notes kept in a cell ----
    // Loads the notes database kept in the cell: a blob shorter than 2000 bytes counts as none
    // (false, notes untouched). Otherwise the notes object's database is let go (its file deleted
    // unless preserveFile) and a temporary copy of the blob becomes its database.
    bool getColumnNotes(const std::string& table, const std::string& colName, const std::string& wherestr,
                        Tnotes* notes);
    // Compacts the notes database and stores its file byte for byte in the cell; false when there
    // is no notes database or the cell could not be written.
    bool setColumnNotes(const std::string& table, const std::string& colName, const std::string& wherestr,
                        Tnotes* notes);

    // ---- fields ----
    std::string fname;
    std::string fNewTable;
    bool ffailedToOpen = false;
    bool f8 = false;
    sqlite3* fDB = nullptr;
    sqlite3_stmt* lastReadStmt = nullptr;
    std::unique_ptr<TStringList> fcolumns;
    std::string encoding;
    bool inTrans = false;
    bool fvalid = false;
    int fstate = 0; // 0 idle, 1 a transaction of beginUpdate open, 2 an aggregate or partial read
    bool debug = false;
    bool suppressErrorMessages = false;
    bool forWriting = false;
    TNotifyEvent onError;
    std::string lastquery;
    TDateTime lastUpdate = 0;
    std::string errorStr;
    std::unique_ptr<TStringList> ftables;
    std::unique_ptr<TStringList> newfields;
    std::unique_ptr<TStringList> newfieldnames;
    int lastGetNext = 0;
    // The whole text of the last reported error (the notice box's text), set before onError runs.
    std::string errorText;

  private:
    friend class TliteRead;
    struct TcolumnInfo {
        std::string name;
        std::string type; // the declared type as written
        int pk = 0;       // the position in the primary key, 0 outside it
    };
    // The cursors on this connection: each finishes its read when the connection closes and
    // loses its connection when the connection is freed.
    std::vector<TliteRead*> freaders;
    bool prepareDatabase(const std::string& filename);
    // After the steps of a read: true when the last one found the end (or a row); otherwise its
    // error is reported with what was read, and false. A read that a damaged page or another
    // program's lock cut short must not pass for the whole.
    bool readEnded(const std::string& what);
    // The table's columns as its definition gives them, read quietly (nothing reported).
    std::vector<TcolumnInfo> tableInfo(const std::string& table);
    bool inOwnTransaction(const std::function<bool()>& work);
    void rollbackQuietly();
    bool execInTransaction(const std::string& sql, const memArray& blobs);
    std::string columnDefinition(const std::string& fieldname, int& ftType, std::string Default,
                                 int option) const;
    bool rebuild(const std::string& table, const std::string& backupDef, const std::string& copyOut,
                 const std::string& newDef, const std::string& copyBack);
    bool firstValue(const std::string& func, const std::string& table, const std::string& column,
                    const std::string& wherestr, const std::function<void(sqlite3_stmt*)>& read);
    int firstInt(const std::string& func, const std::string& table, const std::string& column,
                 const std::string& wherestr);
    double firstDouble(const std::string& func, const std::string& table, const std::string& column,
                       const std::string& wherestr);
    std::string cellLiteral(sqlite3_stmt* stmt, int col, std::vector<std::unique_ptr<TMemoryStream>>& blobs);
    bool readRowAssignments(const std::string& table, int64_t rowId, std::string& assignments,
                            std::vector<std::unique_ptr<TMemoryStream>>& blobs);
    bool doSwapRows(const std::string& table, int64_t rowA, bool copy, int64_t rowB);
    bool docopyTable(const std::string& original, const std::string& newname, const std::string& wherestr,
                     TStrings* columnswanted);
    // Copies original into "x-" + local and, once the copy is whole, puts it in local's place (in
    // one transaction with local's removal); a copy that fails leaves local as it was.
    bool replaceByCopy(const std::string& original, const std::string& local, const std::string& wherestr,
                       TStrings* columnswanted);
    // "ATTACH DATABASE" of the file as "newdb", outside any transaction.
    bool attach(const std::string& database);
    void detach();
};

// ==== TLiteColumn ====

// The value of one column in the current row of a cursor: read from the cursor's statement on the
// first request and kept until the cursor moves on, converted between text, integer, real and
// blob by the generic type of ftType (1 text, 3 integer, 6 real, 15 blob), and held, once set,
// until the cursor writes the row. A column without a cursor, or whose position is not in the
// current row, reads every value as absent.
class TLiteColumn : public TObject {
    KX_CLASS(TLiteColumn, r_sqlite)
  public:
    TLiteColumn() = default;
    ~TLiteColumn() override;

    // ---- properties ----
    std::string s() { return gets(); }
    int i() { return geti(); }
    double d() { return getd(); }
    TMemoryStream* mem() { return getmem(); }
    TPtrStream* memDirect() { return getdirect(); }
    double max() { return getMax(); }
    double min() { return getMin(); }
    // True for an absent value, and for a value to be written as NULL.
    bool null() { return getNull(); }
    void setNull(bool value) { ftoNull = value; }

    // ---- reading ----
    bool getNull();
    // The integer, cut to 32 bits (the whole 64-bit value stays in fi and is written back whole).
    int geti();
    double getd();
    // Text as stored, every pair of apostrophes turned into one (how older files kept an
    // apostrophe); an integer in decimal; a real with the decimals it needs, at most decplaces
    // (6 when decplaces is 0 or less); "xxxx" for a present blob.
    std::string gets();
    // The blob as a stream the column owns; nil for NULL and for a blob of no bytes.
    TMemoryStream* getmem();
    // The blob's bytes inside the library, not copied: valid until the cursor steps or finishes.
    // An empty stream for NULL or a column not in the row.
    TPtrStream* getdirect();
    void readValue();
    bool getXY(TpolyXyValues& xy);

    // ---- writing (held until the cursor writes the row) ----
    // Each setter marks the value present. A real for an integer column is rounded to nearest,
    // halves to even; text for a number column is read as a number (0 when it is none).
    void setd(double x);
    void seti(int v);
    void sets(const std::string& v);
    // A copy of the whole stream; nil empties the blob.
    void setmem(TMemoryStream* value);
    void setxy(const TpolyXyValues& xy);
    // Takes another column's value and type (loading the value from its row first).
    void assign(TLiteColumn* source);

    // ---- aggregates over the table ----
    // max() and min() of the column read as a number (text read by the user's format); 0 for a
    // blob column or a statement that fails.
    double getMax();
    double getMin();

    // ---- files and databases kept in a blob ----
    // Writes the blob to filename (an existing file replaced); true when the column is a blob
    // column with a blob of some bytes.
    bool openFile(const std::string& filename);
    // The same into a new temporary file with the extension ext (letters and digits only, else
    // "tmp"), whose name filename receives; cleared when nothing was written.
    bool openFile(std::string& filename, const std::string& ext);
    // The file's bytes become the blob; false (the blob as it was) when the file cannot be read or
    // the column is not a blob column.
    bool storeFile(const std::string& filename);
    // storeFile, then the file is deleted.
    bool closeFile(const std::string& filename);
    // Opens the database kept in the blob from a temporary file ("db3"); false, db untouched, when
    // the blob is empty or no database.
    bool openDB(std::unique_ptr<TliteDB>& db);
    // Compacts and frees db, stores its file back in the blob and deletes the file.
    void closeDB(std::unique_ptr<TliteDB>& db);
    // The notes database's file becomes the blob; without notes, or with none in it, the value is
    // to be written as NULL.
    void writeNotes(Tnotes* value);
    // The blob becomes the notes object's database (a temporary copy); its previous database is
    // let go first (its file deleted unless preserveFile). False when the blob is empty.
    bool readNotes(Tnotes* value);

    // ---- fields ----
    TliteRead* lr = nullptr;
    double fd = 0;
    int64_t fi = 0;
    std::string fs;
    std::unique_ptr<TPtrStream> fptr;
    bool ftoNull = false;
    int width = 0;
    int decplaces = 0;
    bool hidden = false;
    bool readonly = false;
    std::string description;
    bool MarkForDeletion = false;
    std::unique_ptr<TMemoryStream> fmem;
    int startIndex = -1;
    int index = 0;
    int colnameIndex = 0;
    bool used = false;
    bool primary = false;
    bool valid = false;
    int ftType = 0;
    TMemoryStream* directMem = nullptr; // written as the blob in place of fmem; not owned

  private:
    // The cursor's statement when the column's position is in its current row, else nil.
    sqlite3_stmt* source() const;
    int generic() const;
    bool present(sqlite3_stmt* stmt) const;
    void readText(sqlite3_stmt* stmt);
    double aggregate(const char* func);
};

// ==== TliteRead ====

// The cursor over one table of an open connection: its columns with their field-type codes, rows
// read one by one (all columns or some, with a filter and an order) with one TLiteColumn per
// column whose value is fetched only when asked, the table's ROWIDs for addressing rows by
// position, single cells and values, and the writing of held values, rows, cells and columns.
// A row position is an index into idList. Short look-ups run statements of their own and may be
// called while a row-by-row read is open.
class TliteRead : public TObject {
    KX_CLASS(TliteRead, r_sqlite)
  public:
    TliteRead(TliteDB* db, const std::string& tablename);
    ~TliteRead() override;

    // ---- properties ----
    TLiteColumn* item(int index) { return getItem(index); }
    TLiteColumn* rawitem(int index) { return getrawItem(index); }
    TLiteColumn* namedItem(const std::string& name) { return getnamed(name); }
    std::string str(int col, int row) { return getstr(col, row); }
    TMemoryStream* mem(int col, int row) { return getmem(col, row); }
    bool isNull(int col, int row) { return getNull(col, row); }
    [[nodiscard]] int64_t rowid() const { return frowid; }
    [[nodiscard]] bool withrowid() const { return fwithrowid; }
    [[nodiscard]] const std::string& name() const { return fname; }
    void setName(const std::string& value) { refresh(value); }
    [[nodiscard]] TStringList* columns() const { return fcols.get(); }
    std::string wherestr() const { return getwherestr(); }
    [[nodiscard]] int rows() const { return frowcount; }
    [[nodiscard]] int row() const { return frow; }

    // ---- construction and schema ----
    // Frees the columns; the cursor has none until refresh.
    void clear();
    // Rebuilds the column list of the table name (of the current one without argument). An empty
    // name, a table that does not exist or no connection leave no columns (tableexists false). A
    // column is primary when it is the table's integer primary key.
    void refresh(const std::string& name);
    void refresh();
    void setWithRowID(bool value);
    [[nodiscard]] std::string getwherestr() const;
    // The standing filter, one condition a line, joined with " AND ".
    void setwherestr(const std::string& value);

    // ---- column objects ----
    // The column at that table position, positioned for the current read; dummycol out of range.
    TLiteColumn* getItem(int index);
    // The index-th column of the current partial read; dummycol out of range.
    TLiteColumn* getrawItem(int index);
    TLiteColumn* getnamed(const std::string& name);

    // ---- reading rows ----
    // Opens a read of the listed columns (names may stand between backquotes or apostrophes; "*"
    // for all), under the standing filter and wherestr, ordered by orderby: an order without
    // " ASC" or " DESC" compares without regard to case, and a leading "-" makes it descending.
    // A read still open is finished first. False (the error box) for an unknown column, or when
    // the statement cannot be prepared (reported).
    bool StartPartialRead(const std::string& columns, const std::string& wherestr,
                          const std::string& orderby = "");
    bool StartRead(const std::string& wherestr, const std::string& orderby);
    // Every "LIKE ''" (any case) in wherestr compares for equality with the empty text instead.
    bool StartRead(const std::string& wherestr);
    bool StartRead();
    // The next row of the read: its values are fetched by the columns when asked. False after the
    // last row (the read is finished and validRead tells whether it ended cleanly).
    bool nextRow();
    void finishRead();
    // Forgets every held value.
    void clearvalues();
    // Loads every column's value from the current row (blob columns only withblobs).
    void getvalues(bool withblobs);

    // ---- row positions ----
    void refreshIDs(const std::string& wherestr, const std::string& orderstr);
    void refreshIDs();
    // Opens a read of the row at that position and steps onto it; false beyond idList.
    bool gotorow(int row);
    bool gotoLastRow();
    bool gotoLastRow(const std::string& wherestr);
    // The largest ROWID: 0 for an empty table, -1 when the statement fails.
    int getLastRowID();
    // The cell's bytes inside the library (valid until finishRead): the read stays open. Nil for
    // an empty cell or a row beyond idList.
    const void* gotocolrow(int col, int row);

    // ---- rows by key ----
    // The row whose idcol holds value (a literal for a text column, else as it stands).
    bool getRow(const std::string& idcol, const std::string& value);
    bool getRow(const std::string& idcol, const char* value) { return getRow(idcol, std::string(value)); }
    bool getRow(int row, bool withBlobs);
    // Loads the first row passing wherestr into the columns; false when none.
    bool getRow(const std::string& wherestr, bool withBlobs);
    // The number of rows whose idcol holds one of the values.
    int getRows(const std::string& idcol, TStrings* values);

    // ---- single cells (idList filled first when empty; empty results beyond it) ----
    std::string getstr(int col, int row);
    bool getNull(int col, int row);
    // The cursor's own stream, overwritten by the next such call; nil without a blob.
    TMemoryStream* getmem(int col, int row);

    // ---- values by filter ----
    bool exists(const std::string& wherestr);
    int GetRowCount(const std::string& wherestr);
    // -1 when the statement fails (a missing table).
    int count(const std::string& wherestr);
    int count();
    std::string getColumnValue(const std::string& colName, const std::string& wherestr);
    int64_t getRowID(const std::string& wherestr);
    TMemoryStream* getColumnMem(const std::string& colName, const std::string& wherestr);
    // Appends the text of each row's cell to list.
    void getColumnValues(const std::string& column, const std::string& wherestr, TStrings* list);
    // The cells as text (col < 0: the ROWID) joined with CR LF.
    std::string getColumnValues(int col, const std::string& wherestr);
    std::string getColumnValues(int col);
    // The notes database kept in the cell (any size) becomes the notes object's database.
    bool getColumnNotes(const std::string& colname, const std::string& wherestr, Tnotes* notes);

    // ---- incremental blobs ----
    sqlite3_blob* BlobPtr(const std::string& colname, int64_t rowid);
    int BlobSize(sqlite3_blob* blobPtr);
    void CloseBlobPtr(sqlite3_blob*& blobPtr);

    // ---- writing held values ----
    // The columns holding a value (set or read), a stream, or NULL to write, in column order: an
    // UPDATE of the rows passing wherestr, or without it an INSERT (of default values when no
    // column holds one; with a filter and no value nothing runs). Text is written as a literal,
    // reals exactly. With clear the held values are forgotten after. The statement's result.
    bool doUpdate(const std::string& wherestr, bool clear);
    bool update(const std::string& wherestr, bool clear);
    bool update(const std::string& wherestr);
    // update; when it changed no row, insertNew.
    bool updateOrAdd(const std::string& wherestr);
    bool insertNew(bool clear);
    bool insertNew();
    bool addNewRow();

    // ---- deleting rows (idList refreshed after) ----
    // The rows passing where; all rows with an empty where. Nothing for a missing table.
    void Delete(const std::string& where);
    void Delete(int row);
    // The rows at the positions, in one statement; nothing when one is beyond idList.
    void Delete(const TiList& rows);
    void deleteAll();

    // ---- single cells ----
    // Text is written as a literal; for a number column text that is no number writes 0.
    void setstr(int col, int row, const std::string& value);
    void setNull(int col, int row, bool value);
    void setmem(int col, int row, TMemoryStream* value);
    void setColumnValue(const std::string& colName, const std::string& wherestr, const std::string& value);
    // Every row under the standing filter; value is a literal for a text column, else as it stands.
    void setcolumnValues(int col, const std::string& value);
    void SetItem(const std::string& colname, int ftType, int row, const std::string& value);
    void SetItem(const std::string& colname, int ftType, int row, int value);
    void SetItem(const std::string& colname, int ftType, int row, double value);
    void SetItem(const std::string& colname, int ftType, int row, TMemoryStream* value);

    // ---- columns ----
    // The index of the column (case ignored), added to the table when missing; -1 when it could
    // not be added.
    int FindOrAddCol(const std::string& name, int ftType, const std::string& Default = "");
    bool DeleteColumn(const std::string& name);

    // ---- row copies and moves ----
    // Copies the rows passing wherestr (the integer key left to the new rows); changestr (an SQL
    // SET list) then applies to the copies only.
    void copyRows(const std::string& wherestr, const std::string& changestr);
    // Exchanges every cell but the key's between two rows, exactly; nothing when either is
    // missing.
    bool swapRows(int64_t rowidA, int64_t rowidB);
    // A new row (empty, or a copy of that row) at the row with that ROWID: the contents of it and
    // of every later row move one row on.
    void insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy);

    // ---- import ----
    // Appends the rows of a table (of the file database) passing wherestr, column by column by
    // name: a column missing here is added, one of another field-type code goes to a new column
    // name + " (n)"; changestr then applies to the new rows. False when the source has no columns.
    bool importtable(const std::string& database, const std::string& tablename, const std::string& wherestr,
                     const std::string& changestr);
    bool importtable(const std::string& tablename, const std::string& wherestr, const std::string& changestr);

    // ---- CSV ----
    // The rows passing wherestr as comma-separated text: a header of the names, blob columns left
    // out (and with columnsWanted the others), text between double quotes with inner ones
    // doubled. False, and no file written, when the rows cannot be read to their end (reported)
    // or the file cannot be written.
    bool SaveAsCSV(const std::string& filename, const std::string& wherestr, TStrings* columnsWanted);
    bool SaveAsCSV(const std::string& filename, const std::string& wherestr);

    // ---- fields ----
    std::unique_ptr<TMemoryStream> fmem;
    std::unique_ptr<TStringList> fcols; // owns the column objects
    std::unique_ptr<TStringList> fstartcols;
    std::string fname;
    int frow = -1;
    int frowcount = 0;
    int64_t frowid = 0;
    bool fwithrowid = false;
    std::unique_ptr<TLiteColumn> dummycol;
    bool debug = false;
    bool tableexists = false;
    bool validRead = false;
    TNotifyEvent onNextRow;
    int tag = 0;
    sqlite3_stmt* stmt = nullptr;
    TliteDB* db = nullptr;
    std::unique_ptr<TStringList> whereList;
    // The ROWIDs, 64-bit as SQLite keeps them.
    std::vector<int64_t> idList;
    int fvalues = 0; // the number of values in the current row of stmt; 0 without a row

  private:
    [[nodiscard]] TLiteColumn* column(int index) const;
    [[nodiscard]] int columnIndex(const std::string& name) const;
    // The table's largest ROWID (0 when empty, -1 when it cannot be read).
    [[nodiscard]] int64_t largestRowid();
    // The columns outside the integer key, between backquotes, joined with ", ".
    [[nodiscard]] std::string copyList() const;
    // The id at a row position, filling idList first when asked; false beyond it.
    bool idAt(int row, bool fill, int64_t& id);
    void renumber();
};

// ==== Tnotes ====

// Named notes of one record: texts, files kept whole and links to files, in the table "notes" of
// a database file of their own, which travels as a blob in a cell of the record's table. The
// database file belongs to the notes object: clear, a new database and destruction delete it
// unless preserveFile is set. Files taken out by getfname are temporary files that clear and
// deleteAll delete.
class Tnotes : public TObject {
    KX_CLASS(Tnotes, r_sqlite)
  public:
    Tnotes();
    ~Tnotes() override;

    // ---- properties ----
    std::string text(const std::string& name) { return gettext(name); }
    std::string filename(const std::string& name) { return getfname(name); }
    std::string link(const std::string& name) { return getLink(name); }
    std::string originalFilename(const std::string& name) { return getOriginal(name); }
    [[nodiscard]] bool changed() const { return fchanged; }
    void setChanged(bool value) { fchanged = value; }
    [[nodiscard]] const std::string& database() const { return fdatabase; }
    int count() const { return getcount(); }
    [[nodiscard]] TStringList* systemKeys() const { return fsysnames.get(); }
    [[nodiscard]] TStringList* userKeys() const { return fusernames.get(); }

    // Closes the database, deletes its file (unless preserveFile) and every file taken out.
    void clear();
    [[nodiscard]] int getcount() const;
    // The database file (made when missing) becomes the notes' database; its keys are listed.
    void setdata(const std::string& Value);
    // The bytes of a notes database become a temporary database file.
    void LoadFromMem(TMemoryStream* mem);
    void addSystemKey(const std::string& name);
    std::string gettext(const std::string& name);
    void settext(const std::string& name, const std::string& value);
    // The note's file, taken out into a temporary file once (later calls give the same file).
    std::string getfname(const std::string& name);
    // Keeps the file whole under the key; nothing (false) when it cannot be read.
    bool setfname(const std::string& name, const std::string& value);
    // setfname under the file's name without its folder, listed as a user key.
    void add(const std::string& filename);
    void addAsLink(const std::string& filename);
    std::string getLink(const std::string& name);
    // Nothing (false) when no file value exists.
    bool setLink(const std::string& name, const std::string& value);
    std::string getOriginal(const std::string& name);
    bool isLink(const std::string& name);
    bool deleteKey(const std::string& name);
    void deleteAll();
    bool rename(const std::string& oldname, const std::string& newname);

    // ---- fields ----
    std::unique_ptr<TliteDB> db;
    std::string fdatabase;
    bool fchanged = false;
    std::unique_ptr<TStringList> fusernames;
    std::unique_ptr<TStringList> fsysnames;
    std::unique_ptr<TStringList> tempnames;
    std::unique_ptr<TliteRead> lr;
    bool preserveFile = false;
    // The library's steps the reads of the notes database may still take; spent when they ran out.
    struct TstepBudget {
        int64_t left = 0;
        bool spent = false;
    };
    TstepBudget budget;

  private:
    // A new budget of steps: many times what a read of the whole database file takes.
    void newBudget();
    // The database with its table, made as a new temporary file when there is none.
    bool needDatabase();
    [[nodiscard]] bool hasDatabase() const;
    // Steps onto the key's row (the read stays open); false when it has none.
    bool findRow(const std::string& name);
    // Writes the held values to the key's row, or inserts one for a new key.
    bool writeRow(const std::string& name, bool isNew);
    // The text of a column in the row findRow stepped onto, as stored.
    std::string cell(const std::string& column);
    // The line of tempnames for the key; -1 when none.
    [[nodiscard]] int tempIndex(const std::string& name) const;
};

// ==== unit globals ====
namespace r_sqlite {
// The binding, made by the first connection; nil until then.
extern TsqlBase* q;
// The folder the binding looks in first; only its value when the binding is made counts.
extern std::string dllDir;
void r_sqlite_initialization();
void r_sqlite_finalization();
} // namespace r_sqlite
