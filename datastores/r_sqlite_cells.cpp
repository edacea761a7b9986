// TliteDB: the one-call operations on cells and rows: aggregates, single values by filter, lists,
// writing cells, key/value stores kept in a table, adding, swapping and copying rows, unique names
// and comma-separated export.
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <algorithm>
#include <set>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

// An optional filter: nothing for an empty one.
std::string filter(const std::string& wherestr) {
    // The leading blank lets callers append the result straight after a table name. The filter
    // goes in as SQL text, so the caller must already have quoted any value inside it.
    return wherestr.empty() ? std::string() : " WHERE " + wherestr;
}

// Ends after the table name, so each caller adds its own condition: filter() where an empty one
// means the whole table, a fixed " WHERE " where a condition is required.
std::string selectFrom(const std::string& column, const std::string& table) {
    return "SELECT " + lib().bq(column) + " FROM " + lib().bq(table);
}

// The INSERT of whole rows: values holds the cells row by row; empty without columns or rows.
std::string rowsInsert(const std::string& table, const TStrings* columns, const TStrings* values) {
    // The zero count is turned away here also because the width is the divisor two lines down.
    if (!columns || !values || columns->Count() == 0) return {};
    const int width = columns->Count();
    // Integer division drops an incomplete last row: 7 cells for 3 columns give 2 rows and the
    // seventh cell is ignored, while 2 cells for 3 columns give no row and so no statement.
    const int rows = values->Count() / width;
    if (rows == 0) return {};
    std::string names;
    for (int c = 0; c < width; ++c) names += (c > 0 ? ", " : "") + lib().bq(columns->Strings(c));
    std::string sql = "INSERT INTO " + lib().bq(table) + " (" + names + ") VALUES ";
    for (int r = 0; r < rows; ++r) {
        sql += r > 0 ? ", (" : "(";
        // Cell c of row r lies at r * width + c; with 3 columns, the last cell of the second row
        // is 1 * 3 + 2 = 5.
        for (int c = 0; c < width; ++c) sql += (c > 0 ? "," : "") + lib().q(values->Strings(r * width + c));
        sql += ")";
    }
    return sql;
}

} // namespace

// Runs a write between beginUpdate and endUpdate. Inside a transaction already open, beginUpdate
// reports it and the statement still runs; the closing endUpdate commits that transaction.
bool TliteDB::execInTransaction(const std::string& sql, const memArray& blobs) {
    beginUpdate();
    const bool result = ExecSQL(sql, blobs);
    // Called whatever ExecSQL returned, and before the two results are joined: written as "result
    // && endUpdate()", a failed statement would skip the closing call.
    const bool committed = endUpdate();
    return result && committed;
}

// ---- aggregates ----

int TliteDB::getMaxI(const std::string& table, const std::string& column, const std::string& wherestr) {
    return firstInt("max", table, column, wherestr);
}

int TliteDB::getMinI(const std::string& table, const std::string& column, const std::string& wherestr) {
    return firstInt("min", table, column, wherestr);
}

double TliteDB::getMaxD(const std::string& table, const std::string& column, const std::string& wherestr) {
    return firstDouble("max", table, column, wherestr);
}

double TliteDB::getMinD(const std::string& table, const std::string& column, const std::string& wherestr) {
    return firstDouble("min", table, column, wherestr);
}

// The aggregate func of the column, or with an empty func the column itself, from the first row;
// the filter optional for an aggregate. Nothing read (false) without a row.
bool TliteDB::firstValue(const std::string& func, const std::string& table, const std::string& column,
                         const std::string& wherestr, const std::function<void(sqlite3_stmt*)>& read) {
    const std::string what = func.empty() ? lib().bq(column) : func + "(" + lib().bq(column) + ")";
    // Without an aggregate the WHERE is added even for an empty filter, so SQLite rejects the
    // statement instead of answering from an arbitrary row.
    const std::string where = func.empty() ? " WHERE " + wherestr : filter(wherestr);
    sqlite3_stmt* stmt = start("SELECT " + what + " FROM " + lib().bq(table) + where);
    const bool found = getnext(stmt);
    // The callback must run before finish, because the column values belong to the statement's
    // current row and are gone once it is finished.
    if (found) read(stmt);
    finish(stmt);
    return found;
}

// Starts from -1, which stays when firstValue finds no row, so a stored -1 looks the same as no
// row. An aggregate gives one row even over an empty table, holding NULL for max and min; the
// result is then whatever getint makes of NULL, not the -1.
int TliteDB::firstInt(const std::string& func, const std::string& table, const std::string& column,
                      const std::string& wherestr) {
    int result = -1;
    firstValue(func, table, column, wherestr, [&](sqlite3_stmt* stmt) { result = getint(stmt, 0); });
    return result;
}

double TliteDB::firstDouble(const std::string& func, const std::string& table, const std::string& column,
                            const std::string& wherestr) {
    double result = -1.0;
    firstValue(func, table, column, wherestr, [&](sqlite3_stmt* stmt) { result = getdouble(stmt, 0); });
    return result;
}

// Unlike firstInt and firstDouble it starts from 0 and converts by the storage class of the
// result, since an SQL function may return an integer, a real or a text for the same column.
double TliteDB::getFunction(const std::string& func, const std::string& table, const std::string& colname,
                            const std::string& wherestr) {
    double result = 0;
    // fstate is 2 while the statement runs and 0 afterwards; the value it had before the call is
    // not kept.
    fstate = 2;
    firstValue(func, table, colname, wherestr, [&](sqlite3_stmt* stmt) {
        switch (lib().Sqlite3_ColumnType(stmt, 0)) {
        case SQLITE_INTEGER:
            // Read as 64 bits so that large sums are not cut; the double holds integers exactly up
            // to 2^53 and rounds beyond that.
            result = static_cast<double>(lib().Sqlite3_ColumnInt64(stmt, 0));
            break;
        case SQLITE_FLOAT:
            result = lib().Sqlite3_ColumnDouble(stmt, 0);
            break;
        case SQLITE_TEXT:
            result = os->StrToDouble(getstr(stmt, 0));
            break;
        // NULL and blobs leave the 0, as when sum is taken over no rows.
        default:
            break;
        }
    });
    fstate = 0;
    return result;
}

double TliteDB::getTotal(const std::string& table, const std::string& colname, const std::string& wherestr) {
    // SQLite's total differs from sum in that it is a real every time and gives 0.0 instead of
    // NULL when no row matches.
    return getFunction("total", table, colname, wherestr);
}

// ---- one value by filter ----

int TliteDB::getI(const std::string& table, const std::string& column, const std::string& wherestr) {
    // The empty function name makes firstValue select the bare column, so here the filter is
    // required.
    return firstInt("", table, column, wherestr);
}

double TliteDB::getD(const std::string& table, const std::string& column, const std::string& wherestr) {
    return firstDouble("", table, column, wherestr);
}

std::string TliteDB::getS(const std::string& table, const std::string& column, const std::string& wherestr) {
    std::string result;
    firstValue("", table, column, wherestr, [&](sqlite3_stmt* stmt) {
        // For this generic type the content itself is not returned: the answer is the word "data"
        // when there are bytes and empty text when the cell is NULL or a blob of no length, for
        // both of which SQLite hands back a null pointer.
        if (genericTypeOf(ColumnType(stmt, 0)) == 15)
            result = lib().Sqlite3_ColumnBlob(stmt, 0) ? "data" : "";
        else
            result = getstr(stmt, 0);
    });
    return result;
}

std::string TliteDB::getColumnValue(const std::string& table, const std::string& colName,
                                    const std::string& wherestr) {
    std::string result;
    sqlite3_stmt* stmt = start(selectFrom(colName, table) + " WHERE " + wherestr);
    try {
        // The outcome of the step is kept, not acted on at once, because a blob column gets an
        // answer even without a row.
        const bool row = getnext(stmt);
        if (ColumnCount(stmt) > 0) {
            if (isBlob(stmt, 0)) {
                // The blob's own size: its size as UTF-16 text would be another number.
                const void* p = nullptr;
                // Stays 0 without a row, so a blob column then reads as "0" while other columns
                // read as empty text.
                int size = 0;
                if (row) getBlob(stmt, 0, p, size);
                result = IntToStr(size);
                // Up to 10 bytes the answer is the size itself, so an 8-byte blob gives "8". From
                // 11 bytes on the format is looked up, and the name filled in by blobFormat goes
                // before the extension for its format number.
                if (size > 10) {
                    std::string name;
                    const int format = os->blobFormat(p, size, name);
                    result = name.empty() ? os->getEXT(format) : name;
                }
            } else if (row) {
                result = getstr(stmt, 0);
            }
        }
    } catch (const std::exception&) {
        result.clear();
    }
    // Stands after the handler so that the statement is finished on the normal path and after a
    // caught exception alike.
    finish(stmt);
    return result;
}

int64_t TliteDB::getRowID(const std::string& table, const std::string& wherestr) {
    // Goes through text instead of firstInt, because a ROWID has 64 bits: 5000000000 would not fit
    // a 32-bit int.
    const std::string value = getColumnValue(table, "ROWID", wherestr);
    int64_t id = 0;
    // Empty text, meaning no row or a failed read, and text that is not a number both give -1.
    return !value.empty() && TryStrToInt64(value, id) ? id : -1;
}

bool TliteDB::isColumnNull(const std::string& table, const std::string& colname,
                           const std::string& wherestr) {
    sqlite3_stmt* stmt = start(selectFrom(colname, table) + " WHERE " + wherestr);
    // True is the answer for no row and for an exception as well. Empty text and empty blobs count
    // as null through the byte count, but the integer 0 does not, since SQLite measures it as the
    // text "0", one byte long.
    bool result = true;
    try {
        if (getnext(stmt))
            result =
                lib().Sqlite3_ColumnType(stmt, 0) == SQLITE_NULL || lib().Sqlite3_ColumnBytes(stmt, 0) < 1;
    } catch (...) {
        result = true;
    }
    finish(stmt);
    return result;
}

bool TliteDB::getColumnBlob(const std::string& table, const std::string& colName, const std::string& wherestr,
                            TMemoryStream* mem) {
    sqlite3_stmt* stmt = start(selectFrom(colName, table) + " WHERE " + wherestr);
    bool result = false;
    if (stmt) {
        getnext(stmt);
        // A cell that is not a blob leaves mem untouched and the result false.
        if (isBlob(stmt, 0)) result = getBlob(stmt, 0, mem);
    }
    finish(stmt);
    return result;
}

bool TliteDB::getColumnXY(const std::string& table, const std::string& colName, const std::string& wherestr,
                          TpolyXyValues& xy) {
    sqlite3_stmt* stmt = start(selectFrom(colName, table) + " WHERE " + wherestr);
    bool result = false;
    if (stmt) {
        getnext(stmt);
        // As in getColumnBlob, only a blob cell is decoded; otherwise xy is not touched and the
        // result is false.
        if (isBlob(stmt, 0)) result = getXY(stmt, 0, xy);
    }
    finish(stmt);
    return result;
}

// ---- lists ----

void TliteDB::getRowIDs(const std::string& table, const std::string& wherestr, std::vector<int64_t>& list) {
    // Cleared before the query, so a statement that cannot start leaves an empty list and not the
    // rows of an earlier call.
    list.clear();
    const std::string sql = selectFrom("ROWID", table) + filter(wherestr);
    sqlite3_stmt* stmt = start(sql);
    while (getnext(stmt)) list.push_back(lib().Sqlite3_ColumnInt64(stmt, 0));
    // getnext returns false at the end of the rows and also when reading breaks off, so readEnded
    // is asked which it was while the statement is still there. Its answer does not change the
    // list: rows read so far stay in it.
    if (stmt) readEnded(sql);
    finish(stmt);
}

void TliteDB::getColumnValues(const std::string& table, const std::string& colName,
                              const std::string& wherestr, TStrings* list) {
    if (!list) return;
    list->Clear();
    const std::string sql = selectFrom(colName, table) + filter(wherestr);
    sqlite3_stmt* stmt = start(sql);
    // Decided once, before the first row, so the whole list is of one kind: sizes for a blob
    // column, with "300" for 300 bytes, and cell texts otherwise. No format names appear here,
    // unlike in getColumnValue.
    const bool blob = ColumnCount(stmt) > 0 && isBlob(stmt, 0);
    // The column count also stands guard for a statement that did not start: with no columns the
    // loop is never entered.
    while (ColumnCount(stmt) > 0 && getnext(stmt)) {
        const void* p = nullptr;
        int size = 0;
        if (blob) getBlob(stmt, 0, p, size);
        list->Add(blob ? IntToStr(size) : getstr(stmt, 0));
    }
    if (ColumnCount(stmt) > 0) readEnded(sql);
    finish(stmt);
}

void TliteDB::UniqueValuesList(const std::string& table, const std::string& colname,
                               const std::string& wherestr, TStrings* list) {
    if (!list) return;
    // Rows are gathered here first, and the caller's list is not changed until the query is over.
    TStringList read;
    const std::string sql =
        "SELECT DISTINCT " + lib().bq(colname) + " FROM " + lib().bq(table) + filter(wherestr);
    sqlite3_stmt* stmt = start(sql);
    while (getnext(stmt)) read.Add(getstr(stmt, 0));
    if (stmt) readEnded(sql);
    finish(stmt);
    // Sorted once (stably, so that of values equal but for case the first read comes first), then
    // taken into the sorted list in order, where each lands at its end: the same list as adding
    // each value as it comes, whose insertions in the middle cost the square of the count.
    read.Sort();
    TStringList values;
    values.setSorted(true);
    // Under SQLite's default comparison DISTINCT returns both "Abc" and "abc"; this setting drops
    // the second, keeping the one that was read first.
    values.Duplicates = dupIgnore;
    for (int i = 0; i < read.Count(); ++i) values.Add(read.Strings(i));
    list->Clear();
    list->AddStrings(values);
}

int TliteDB::GetRowCount(const std::string& table, const std::string& wherestr) {
    // A table that does not exist counts as empty, without running a statement that would fail.
    if (!tableExists(table)) return 0;
    sqlite3_stmt* stmt = start("SELECT COUNT(*) FROM " + lib().bq(table) + filter(wherestr));
    const int result = getnext(stmt) ? getint(stmt, 0) : 0;
    finish(stmt);
    return result;
}

int TliteDB::GetRowCount(const std::string& table) {
    return GetRowCount(table, "");
}

bool TliteDB::exists(const std::string& table, const std::string& wherestr) {
    // Steps once at most, so the number of matching rows does not matter. The filter is required;
    // callers build it from a column and a value.
    sqlite3_stmt* stmt = start("SELECT ROWID FROM " + lib().bq(table) + " WHERE " + wherestr);
    const bool result = getnext(stmt);
    finish(stmt);
    return result;
}

// ---- writing cells ----

bool TliteDB::setColumnValue(const std::string& table, const std::string& colName,
                             const std::string& wherestr, const std::string& value) {
    return setColumnValue(table, colName, wherestr, value, true);
}

// Pass doUpdate as false when a transaction is already open, as swapRowids does: the endUpdate in
// execInTransaction would commit it too early. An empty wherestr updates every row of the table.
bool TliteDB::setColumnValue(const std::string& table, const std::string& colName,
                             const std::string& wherestr, const std::string& value, bool doUpdate) {
    const std::string sql =
        "UPDATE " + lib().bq(table) + " SET " + lib().bq(colName) + " = " + lib().q(value) + filter(wherestr);
    return doUpdate ? execInTransaction(sql, {}) : ExecSQL(sql);
}

// Updates the rows where wherecol holds wherevalue, or inserts one row with the two cells when
// there is none.
bool TliteDB::setColumnValue(const std::string& table, const std::string& colName, const std::string& value,
                             const std::string& wherecol, const std::string& wherevalue) {
    const std::string where = lib().bq(wherecol) + " = " + lib().q(wherevalue);
    if (exists(table, where)) {
        setColumnValue(table, colName, where, value);
        // False here means that a row was already there, not that the write failed; true is
        // returned only for a row that was inserted.
        return false;
    }
    return execInTransaction("INSERT INTO " + lib().bq(table) + " ( " + lib().bq(colName) + ", " +
                                 lib().bq(wherecol) + " ) VALUES ( " + lib().q(value) + ", " +
                                 lib().q(wherevalue) + ")",
                             {});
}

bool TliteDB::setColumnValues(const std::string& table, const std::string& keyValues,
                              const std::string& wherestr) {
    // keyValues is the finished SQL list of assignments, such as "a = 1, b = 2", and is put in
    // unchanged, so its names and values must already be quoted.
    return execInTransaction("UPDATE " + lib().bq(table) + " SET " + keyValues + filter(wherestr), {});
}

bool TliteDB::setColumns(const std::string& table, const std::string& keysValues, const std::string& wherestr,
                         bool doUpdate) {
    const std::string sql = "UPDATE " + lib().bq(table) + " SET " + keysValues + filter(wherestr);
    return doUpdate ? execInTransaction(sql, {}) : ExecSQL(sql);
}

bool TliteDB::addNewValue(const std::string& table, const std::string& colName, const std::string& value) {
    // Only this column is named, so the others take their defaults; a NOT NULL column without a
    // default makes the insert fail.
    return execInTransaction("INSERT INTO " + lib().bq(table) + " ( " + lib().bq(colName) + " ) VALUES ( " +
                                 lib().q(value) + " )",
                             {});
}

bool TliteDB::setColumnBlob(const std::string& table, const std::string& colName, const std::string& wherestr,
                            TMemoryStream* mem) {
    const std::string head = "UPDATE " + lib().bq(table) + " SET " + lib().bq(colName);
    // The bytes are bound to the "?" and never become part of the SQL text. The WHERE is fixed
    // here, so an empty filter is rejected and does not overwrite the whole table.
    if (mem) return execInTransaction(head + " = ? WHERE " + wherestr, {mem});
    return execInTransaction(head + " = NULL WHERE " + wherestr, {});
}

bool TliteDB::setColumnNull(const std::string& table, const std::string& colname,
                            const std::string& wherestr) {
    // A null stream is what makes setColumnBlob write NULL; this works for columns of other types
    // too.
    return setColumnBlob(table, colname, wherestr, nullptr);
}

// ---- key/value stores ----

namespace {

std::string groupKeyFilter(const std::string& group, const std::string& key) {
    // The backquotes are needed because GROUP and KEY are SQL keywords; a bare group would be a
    // syntax error.
    return "`group` = " + lib().q(group) + " AND `key` = " + lib().q(key);
}

} // namespace

// The insert gives its values by position, so the table must have exactly three columns in the
// order group, key, value. The update runs in its own transaction, while the insert is a plain
// ExecSQL.
void TliteDB::writeString(const std::string& table, const std::string& group, const std::string& key,
                          const std::string& value) {
    const std::string where = groupKeyFilter(group, key);
    if (exists(table, where))
        setColumnValue(table, "value", where, value);
    else
        addnewRow(table, lib().q(group) + ", " + lib().q(key) + ", " + lib().q(value));
}

std::string TliteDB::readString(const std::string& table, const std::string& group, const std::string& key,
                                const std::string& Default) {
    const std::string where = groupKeyFilter(group, key);
    // Existence is asked separately so that a stored empty value comes back as empty and is not
    // mistaken for a key without an entry, which gives Default.
    return exists(table, where) ? getColumnValue(table, "value", where) : Default;
}

void TliteDB::writeString(const std::string& table, const std::string& key, const std::string& value) {
    // Entries without a group share the group "general", so they can also be reached through the
    // four-argument forms under that name.
    writeString(table, "general", key, value);
}

std::string TliteDB::readString(const std::string& table, const std::string& key,
                                const std::string& Default) {
    return readString(table, "general", key, Default);
}

void TliteDB::writeSetting(const std::string& key, const std::string& value) {
    // Without a settings table the value is dropped silently; the table is not created here.
    if (!tableExists("settings")) return;
    const std::string where = "`key` = " + lib().q(key);
    if (exists("settings", where))
        setColumnValue("settings", "value", where, value);
    else
        execInTransaction("INSERT INTO `settings` (`key`,`value`) VALUES ( " + lib().q(key) + "," +
                              lib().q(value) + " );",
                          {});
}

std::string TliteDB::readSetting(const std::string& key, const std::string& Default) {
    const std::string where = "`key` = " + lib().q(key);
    // The table is checked first, so exists does not query a table that is not there.
    if (!tableExists("settings") || !exists("settings", where)) return Default;
    return getColumnValue("settings", "value", where);
}

// ---- rows ----

bool TliteDB::addnewRow(const std::string& table) {
    return ExecSQL("INSERT INTO " + lib().bq(table) + " DEFAULT VALUES;");
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values) {
    return addnewRow(table, values, memArray{});
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values, TMemoryStream* blob) {
    // The one stream belongs to a "?" that the caller has put into values.
    return addnewRow(table, values, memArray{blob});
}

// values is SQL text covering every column in table order, with one "?" for each entry of blobs,
// in the same order. No transaction is opened here, so many rows can be added inside one held by
// the caller.
bool TliteDB::addnewRow(const std::string& table, const std::string& values, const memArray& blobs) {
    if (values.empty()) return ExecSQL("INSERT INTO " + lib().bq(table) + " DEFAULT VALUES;", blobs);
    return ExecSQL("INSERT INTO " + lib().bq(table) + " VALUES (" + values + ");", blobs);
}

bool TliteDB::addnewRows(const std::string& table, TStrings* columns, TStrings* values) {
    const std::string sql = rowsInsert(table, columns, values);
    // Nothing to insert counts as failure here, unlike in setTable, where it empties the table.
    return !sql.empty() && execInTransaction(sql, {});
}

bool TliteDB::setTable(const std::string& table, TStrings* values) {
    TStringList columns;
    // Copied into a local list, so the calls that follow do not depend on the list columnNames
    // returned.
    columns.Assign(*columnNames(table));
    if (columns.Count() == 0) return false;
    // Built before anything is deleted. It is empty when values is null or holds less than one
    // full row, and the table then simply ends up empty, with true as the result.
    const std::string insert = rowsInsert(table, &columns, values);
    return inOwnTransaction([&] {
        return ExecSQL("DELETE FROM " + lib().bq(table) + ";") && (insert.empty() || ExecSQL(insert));
    });
}

bool TliteDB::Delete(const std::string& table, const std::string& where) {
    // Gives up when no transaction can be started, whereas execInTransaction would run on. An
    // empty filter deletes all rows.
    if (!beginUpdate()) return false;
    const bool result = ExecSQL("DELETE FROM " + lib().bq(table) + filter(where) + ";");
    const bool committed = endUpdate();
    return result && committed;
}

bool TliteDB::swapRowids(const std::string& table, int64_t a, int64_t b) {
    // A ROWID no row has: one past the largest.
    int64_t largest = 0;
    sqlite3_stmt* stmt = start("SELECT max(ROWID) FROM " + lib().bq(table));
    const bool found = getnext(stmt);
    if (found) largest = lib().Sqlite3_ColumnInt64(stmt, 0);
    finish(stmt);
    // One past INT64_MAX would overflow, so the swap is refused when that ROWID is taken.
    if (!found || largest == INT64_MAX) return false;
    // An empty table reads as 0 and gives 1. A largest ROWID of 9 gives 10; if all are negative,
    // say -3 at most, the spare is 1 and not -2.
    const std::string spare = IntToStr(std::max<int64_t>(largest + 1, 1));
    const std::string rowid = "_rowid_";
    return inOwnTransaction([&] {
        // Two rows may not share a ROWID even for a moment, hence the detour. With a = 3, b = 7
        // and spare 10, row 3 goes to 10, row 7 to 3, and row 10 to 7. An UPDATE that matches no
        // row is not an error in SQLite, so if only b exists it is moved to a.
        return setColumnValue(table, rowid, "ROWID = " + IntToStr(a), spare, false) &&
               setColumnValue(table, rowid, "ROWID = " + IntToStr(b), IntToStr(a), false) &&
               setColumnValue(table, rowid, "ROWID = " + spare, IntToStr(b), false);
    });
}

// The SQL form of the current row's cell that keeps its storage class and value exactly: NULL,
// the integer, the real as its shortest exact text, the text as a literal; a blob is bound to a
// parameter and gets "?" (an empty blob is written as one).
std::string TliteDB::cellLiteral(sqlite3_stmt* stmt, int col,
                                 std::vector<std::unique_ptr<TMemoryStream>>& blobs) {
    // Goes by the cell's own storage class, not by the column's declared type, since SQLite lets
    // the two differ from row to row.
    switch (lib().Sqlite3_ColumnType(stmt, col)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_INTEGER:
        return IntToStr(lib().Sqlite3_ColumnInt64(stmt, col));
    case SQLITE_FLOAT:
        return realLiteral(lib().Sqlite3_ColumnDouble(stmt, col));
    case SQLITE_BLOB: {
        auto mem = std::make_unique<TMemoryStream>();
        if (!getBlob(stmt, col, mem.get())) return "X''";
        // The streams must be appended in the order the question marks are written, since they are
        // bound by position; the vector owns them until the statement has run.
        blobs.push_back(std::move(mem));
        return "?";
    }
    default:
        return lib().q(getstr(stmt, col));
    }
}

// Reads a row into "name = value" assignments of every column outside the primary key, the
// blobs to bind in order. False when the row does not exist.
bool TliteDB::readRowAssignments(const std::string& table, int64_t rowId, std::string& assignments,
                                 std::vector<std::unique_ptr<TMemoryStream>>& blobs) {
    // Key columns are left out because writing one row's key into the other would collide with the
    // row that still holds it.
    std::set<std::string> keys;
    for (const TcolumnInfo& c : tableInfo(table))
        if (c.pk > 0) keys.insert(c.name);
    assignments.clear();
    // Emptied along with the text, so that the number of streams matches the number of question
    // marks.
    blobs.clear();
    sqlite3_stmt* stmt = start("SELECT * FROM " + lib().bq(table) + " WHERE ROWID = " + IntToStr(rowId));
    const bool found = getnext(stmt);
    for (int col = 0; found && col < ColumnCount(stmt); ++col) {
        const std::string name = ColumnName(stmt, col);
        if (keys.count(name)) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += lib().bq(name) + " = " + cellLiteral(stmt, col, blobs);
    }
    finish(stmt);
    return found;
}

bool TliteDB::doSwapRows(const std::string& table, int64_t rowA, bool copy, int64_t rowB) {
    std::string fromA, fromB;
    std::vector<std::unique_ptr<TMemoryStream>> blobsA, blobsB;
    // Both rows are read in full before either is written, since the first update overwrites what
    // the second needs. A copy reads the target too, which is how a target that does not exist
    // gives false.
    if (!readRowAssignments(table, rowA, fromA, blobsA) || !readRowAssignments(table, rowB, fromB, blobsB))
        return false;
    if (fromA.empty()) return true; // nothing outside the key
    auto streams = [](const std::vector<std::unique_ptr<TMemoryStream>>& owned) {
        memArray result;
        // These are borrowed pointers; blobsA and blobsB own the streams and outlive the updates
        // below.
        for (const auto& m : owned) result.push_back(m.get());
        return result;
    };
    auto update = [&](const std::string& assignments, const memArray& blobs, int64_t row) {
        return ExecSQL(
            "UPDATE " + lib().bq(table) + " SET " + assignments + " WHERE ROWID = " + IntToStr(row), blobs);
    };
    return inOwnTransaction([&] {
        if (copy) return update(fromA, streams(blobsA), rowB);
        // In a swap row A takes B's cells first, then row B takes A's from memory. If the first
        // update fails, the second is not tried.
        return update(fromB, streams(blobsB), rowA) && update(fromA, streams(blobsA), rowB);
    });
}

bool TliteDB::swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb) {
    return doSwapRows(table, rowIda, false, rowIdb);
}

bool TliteDB::copyRow(const std::string& table, int64_t sourceId, int64_t targetId) {
    // The source stands as row A, whose cells are written; the target is row B.
    return doSwapRows(table, sourceId, true, targetId);
}

// ---- names and other ----

std::string TliteDB::uniqueName(const std::string& table, const std::string& colname,
                                const std::string& basename) {
    std::string result = basename;
    // Tries the bare name first, then numbers it: "Plan", "Plan (1)", "Plan (2)" until no row has
    // it. Each try is a query of its own, and the name is not reserved until the caller writes it.
    for (int64_t n = 1; exists(table, lib().bq(colname) + " = " + lib().q(result)); ++n)
        result = basename + " (" + IntToStr(n) + ")";
    return result;
}

std::string TliteDB::uniqueName(const std::string& table, const std::string& colname,
                                const std::string& wherestr, const std::string& basename) {
    TStringList values;
    // Only the values of rows that pass wherestr count as taken, and they are read in one query
    // instead of one per try.
    UniqueValuesList(table, colname, wherestr, &values);
    return os->UniqueName(&values, basename);
}

bool TliteDB::validBlobName(const std::string& name) const {
    return isBlobWord(name);
}

bool TliteDB::SaveAsCSV(const std::string& filename, const std::string& table, const std::string& wherestr,
                        const TiList& rowIdList) {
    TStringList lines;
    // Compared as the 64-bit ROWIDs they are: cut to 32 bits, a large ROWID passed for another.
    std::vector<int64_t> wanted(rowIdList.begin(), rowIdList.end());
    // binary_search below needs sorted input. An empty list means no restriction, not that no row
    // is wanted.
    std::sort(wanted.begin(), wanted.end());
    // ROWID is put first as column 0 so that each row can be checked against the wanted list; the
    // table's own columns therefore start at 1.
    const std::string sql = "SELECT ROWID,* FROM " + lib().bq(table) + filter(wherestr);
    sqlite3_stmt* stmt = start(sql);
    // A table that cannot be read writes nothing: an empty file would take the place of the last
    // export, reported as done.
    bool whole = stmt != nullptr;
    if (stmt) {
        std::vector<int> columns;
        std::vector<bool> asText;
        std::string header;
        for (int col = 1; col < ColumnCount(stmt); ++col) {
            const int generic = genericTypeOf(ColumnType(stmt, col));
            // Such columns are left out of the header and the rows alike. The kept ones remember
            // their statement index, so leaving out 2 of 1, 2, 3 gives columns 1 and 3, with
            // asText running parallel to them.
            if (generic == 15) continue;
            columns.push_back(col);
            asText.push_back(generic == 1);
            header += (header.empty() ? "" : ",") + csvQuoted(ColumnName(stmt, col));
        }
        lines.Add(header);
        while (getnext(stmt)) {
            // A row must pass both wherestr, applied by SQLite, and the ROWID list, applied here.
            if (!wanted.empty() &&
                !std::binary_search(wanted.begin(), wanted.end(), lib().Sqlite3_ColumnInt64(stmt, 0)))
                continue;
            std::string line;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0) line += ",";
                // The comma is already written at this point, so a NULL leaves an empty field and
                // later cells keep their places: 1, NULL, 3 becomes "1,,3".
                if (lib().Sqlite3_ColumnType(stmt, columns[i]) == SQLITE_NULL) continue;
                const std::string text = getstr(stmt, columns[i]);
                // A column not declared as text may hold text all the same (a column without a
                // type above all): such a value is quoted where a comma, a quote or a line break
                // in it would otherwise split the row.
                line += asText[i] ? csvQuoted(text) : csvField(text);
            }
            lines.Add(line);
        }
        // Rows that a damaged page or a lock kept back: the file is not written in part.
        whole = readEnded(sql);
    }
    finish(stmt);
    // The file is touched only after a complete read; otherwise an earlier export stays as it was
    // and the result is false.
    return whole && lines.SaveToFile(filename);
}
