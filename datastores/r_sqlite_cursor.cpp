// TliteRead: the table cursor's columns, reading rows one by one, row positions, rows by key,
// single cells, values by filter and incremental blobs.
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <algorithm>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

// An empty condition gives an empty string, so callers append the result to their SQL without
// testing it. "ID = 5" becomes " WHERE ID = 5", with the leading blank that separates it from the
// table name.
std::string filter(const std::string& wherestr) {
    return wherestr.empty() ? std::string() : " WHERE " + wherestr;
}

// Every "LIKE ''" (in any letter case) becomes "= ''": a LIKE of the empty pattern is meant as
// equality with the empty text. Text between apostrophes is a literal and stays as it is.
std::string likeEmptyAsEquals(const std::string& wherestr) {
    static const std::string pattern = "LIKE ''";
    std::string result;
    bool inLiteral = false;
    size_t i = 0;
    while (i < wherestr.size()) {
        const char c = wherestr[i];
        if (c == '\'') {
            // Inside a literal a doubled apostrophe is one apostrophe; a single one ends it.
            if (inLiteral && i + 1 < wherestr.size() && wherestr[i + 1] == '\'') {
                // Both apostrophes are copied and skipped in one step, so the second one cannot be
                // taken for the end of the literal.
                result += "''";
                i += 2;
                continue;
            }
            inLiteral = !inLiteral;
        }
        // The pattern is only tried outside literals and where enough characters are left, which
        // keeps the index i + k within the text.
        bool match = !inLiteral && i + pattern.size() <= wherestr.size();
        for (size_t k = 0; match && k < pattern.size(); ++k) {
            char p = wherestr[i + k];
            // Only the letter from the text is raised, and just a to z, because the pattern itself
            // is in capitals: "name like ''" turns into "name = ''".
            if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 'a' + 'A');
            match = p == pattern[k];
        }
        if (match) {
            result += "= ''";
            // The jump passes both apostrophes of the pattern at once, so inLiteral rightly stays
            // false for the text that follows.
            i += pattern.size();
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

// A name of a column list without its enclosing backquotes, then apostrophes.
std::string unquotedName(std::string name) {
    // Trimming comes first, since a leading blank would hide the quote from the tests on the front
    // character. The size test in the loops keeps substr from being asked for a negative length.
    name = Trim(name);
    while (name.size() >= 2 && name.front() == '`') name = name.substr(1, name.size() - 2);
    while (name.size() >= 2 && name.front() == '\'') name = name.substr(1, name.size() - 2);
    return name;
}

} // namespace

// ---- construction and schema ----

TliteRead::TliteRead(TliteDB* adb, const std::string& tablename)
    : fmem(std::make_unique<TMemoryStream>()), fcols(std::make_unique<TStringList>(true)),
      fstartcols(std::make_unique<TStringList>()), dummycol(std::make_unique<TLiteColumn>()), db(adb),
      whereList(std::make_unique<TStringList>()) {
    // The reader enters itself in the connection's list, and the destructor takes it out again, so
    // the list does not keep a pointer to a destroyed reader.
    if (db) db->freaders.push_back(this);
    refresh(tablename);
}

// The open statement is finished first, while the column lists and the connection's entry for this
// reader are still in place.
TliteRead::~TliteRead() {
    finishRead();
    clear();
    if (db) {
        auto& readers = db->freaders;
        readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
    }
}

// fstartcols holds pointers to the same column objects as fcols, so the two lists are emptied
// together.
void TliteRead::clear() {
    fcols->Clear();
    fstartcols->Clear();
    tableexists = false;
}

// Rebuilds the column list from the database. An open read is finished first, because its columns
// are about to be replaced. Without a connection, with an empty name or with a table that is not
// found, the list stays empty and tableexists stays false.
void TliteRead::refresh(const std::string& name) {
    finishRead();
    clear();
    fname = name;
    if (!db || name.empty()) return;
    // A name containing .' skips the existence check and goes straight to the queries below.
    if (name.find(".'") == std::string::npos && !db->tableExists(name)) return;
    // The integer key: the one column of the primary key, of integer affinity. It is the ROWID
    // (or stands in its place), so copies of a row leave it to the new row.
    std::string key;
    // A key over several columns must not count as the integer key. With a primary key of two
    // INTEGER columns keyColumns is 2, so key stays empty and no column is marked primary.
    int keyColumns = 0;
    const auto info = db->tableInfo(name);
    for (const auto& c : info)
        if (c.pk > 0) ++keyColumns;
    // The test follows SQLite's affinity rule, by which a declared type containing INT has integer
    // affinity; "bigint" qualifies as well as "INTEGER".
    for (const auto& c : info)
        if (keyColumns == 1 && c.pk == 1 && UpperCase(c.type).find("INT") != std::string::npos) key = c.name;
    // LIMIT 0 yields the column names and types without reading a row.
    sqlite3_stmt* st = db->start("SELECT * FROM " + tableInSQL(name) + " LIMIT 0");
    const int count = db->ColumnCount(st);
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<TLiteColumn>();
        const std::string colname = db->ColumnName(st, i);
        c->lr = this;
        c->colnameIndex = i;
        // When ROWID is selected in front of the table's columns it takes position 0, so table
        // column 2 is found at position 3.
        c->index = fwithrowid ? i + 1 : i;
        c->startIndex = -1;
        c->ftType = db->ColumnType(st, i);
        c->primary = !key.empty() && SameText(colname, key);
        fcols->AddObject(colname, c.release());
    }
    db->finish(st);
    tableexists = fcols->Count() > 0;
}

void TliteRead::refresh() {
    // The name is copied because the other refresh assigns fname, which its reference argument
    // would otherwise refer to.
    const std::string name = fname;
    refresh(name);
}

// Switching ROWID on or off moves the stored positions by one. The early return matters: setting
// the same value twice would otherwise shift them twice.
void TliteRead::setWithRowID(bool value) {
    if (value == fwithrowid) return;
    fwithrowid = value;
    for (int i = 0; i < fcols->Count(); ++i) column(i)->index += value ? 1 : -1;
}

// Joins the standing conditions of whereList: the two entries "a = 1" and "b = 2" give "a = 1 AND
// b = 2". StartPartialRead puts the result in front of the condition passed to it.
std::string TliteRead::getwherestr() const {
    std::string result;
    for (int i = 0; i < whereList->Count(); ++i) {
        if (i > 0) result += " AND ";
        result += whereList->Strings(i);
    }
    return result;
}

void TliteRead::setwherestr(const std::string& value) {
    whereList->setText(value);
}

// ---- column objects ----

TLiteColumn* TliteRead::column(int index) const {
    return index >= 0 && index < fcols->Count() ? static_cast<TLiteColumn*>(fcols->Objects(index)) : nullptr;
}

int TliteRead::columnIndex(const std::string& name) const {
    return fcols->IndexOf(name);
}

// Returns a column with startIndex set to its position in the current selection. An index out of
// range gives the shared dummycol with startIndex -1, so callers get an object rather than a null
// pointer.
TLiteColumn* TliteRead::getItem(int index) {
    TLiteColumn* c = column(index);
    if (!c) {
        dummycol->startIndex = -1;
        return dummycol.get();
    }
    // After a read of named columns the position is the place in that list. With "b,a" selected, a
    // gets startIndex 1, and a column that was not selected keeps -1.
    if (fstartcols->Count() > 0) {
        c->startIndex = -1;
        for (int k = 0; k < fstartcols->Count(); ++k)
            if (fstartcols->Objects(k) == c) {
                c->startIndex = k;
                break;
            }
    } else {
        // With no named columns the table order applies, moved by one when ROWID comes first.
        c->startIndex = fwithrowid ? index + 1 : index;
    }
    return c;
}

// Here the index counts within the named columns of the last StartPartialRead, not within the
// table. After a read with "*" that list is empty, so the result is dummycol.
TLiteColumn* TliteRead::getrawItem(int index) {
    if (index < 0 || index >= fstartcols->Count()) {
        dummycol->startIndex = -1;
        return dummycol.get();
    }
    auto* c = static_cast<TLiteColumn*>(fstartcols->Objects(index));
    c->startIndex = index;
    return c;
}

TLiteColumn* TliteRead::getnamed(const std::string& name) {
    const int at = columnIndex(name);
    if (at < 0) {
        dummycol->startIndex = -1;
        return dummycol.get();
    }
    return getItem(at);
}

// ---- reading rows ----

bool TliteRead::StartPartialRead(const std::string& columns, const std::string& wherestr,
                                 const std::string& orderby) {
    // Whatever this reader still had open ends here, and the row counters restart, so the first
    // nextRow arrives at row 0.
    finishRead();
    fstartcols->Clear();
    frow = -1;
    frowcount = 0;
    if (!db) return false;
    std::string sql;
    try {
        // The named columns are selected as names: a name between apostrophes would otherwise be
        // read by the library as a text value.
        std::string selected = columns;
        // A list with an asterisk is passed on unchanged and leaves fstartcols empty, which tells
        // getItem to use the table order.
        if (columns.find('*') == std::string::npos) {
            selected.clear();
            size_t from = 0;
            // The bound includes the end of the text so that the last name is handled too. For
            // "a,b" from runs 0, 2, 4 and stops. An empty list or a trailing comma yields an empty
            // name, which is looked up like the others.
            while (from <= columns.size()) {
                size_t comma = columns.find(',', from);
                if (comma == std::string::npos) comma = columns.size();
                const std::string name = unquotedName(columns.substr(from, comma - from));
                from = comma + 1;
                const int at = columnIndex(name);
                if (at < 0) {
                    // Names gathered before the unknown one are dropped, so that getItem does not
                    // work with half a selection.
                    fstartcols->Clear();
                    errmsg(this, "a");
                    return false;
                }
                // The order of adding is the order of selecting, because getItem and getrawItem
                // use the place in this list as the statement's column position.
                fstartcols->AddObject(name, fcols->Objects(at));
                selected += (selected.empty() ? "" : ", ") + lib().bq(name);
            }
        }
        sql = "SELECT " + selected + " FROM " + tableInSQL(fname);
        std::string where = getwherestr();
        if (where.empty())
            where = wherestr;
        else if (!wherestr.empty())
            where += " AND " + wherestr;
        sql += filter(where);
        // Without an explicit direction the sorting ignores letter case. A leading minus asks for
        // descending order: "-name" first becomes "-name COLLATE NOCASE", then "name COLLATE
        // NOCASE DESC". Text that already contains " DESC" or " ASC" gets no collation, which lets
        // gotoLastRow pass "ROWID DESC LIMIT 1" through.
        if (!orderby.empty()) {
            std::string order = orderby;
            const std::string upper = UpperCase(order);
            if (upper.find(" DESC") == std::string::npos && upper.find(" ASC") == std::string::npos)
                order += " COLLATE NOCASE";
            if (order[0] == '-') order = order.substr(1) + " DESC";
            sql += " ORDER BY " + order;
        }
        stmt = db->start(sql);
        if (!stmt) return false;
        // The state 2 stands while this reader's statement is open; finishRead sets it back to 0.
        db->fstate = 2;
        return true;
    } catch (const std::exception&) {
        errmsg(this, sql);
        return false;
    }
}

bool TliteRead::StartRead(const std::string& wherestr, const std::string& orderby) {
    // ROWID is put first because nextRow reads it from position 0.
    return StartPartialRead(fwithrowid ? "ROWID,*" : "*", wherestr, orderby);
}

bool TliteRead::StartRead(const std::string& wherestr) {
    // Only this overload rewrites LIKE ''; the one with an order takes its condition as written.
    return StartRead(likeEmptyAsEquals(wherestr), "");
}

bool TliteRead::StartRead() {
    return StartRead("", "");
}

bool TliteRead::nextRow() {
    if (!stmt || !db) return false;
    // No further row means either the end or an error. validRead keeps the difference and has to
    // be set before finishRead runs. Both cases close the statement, so a further call returns
    // false at the top.
    if (!db->getnext(stmt)) {
        validRead = db->lastGetNext == SQLITE_DONE;
        if (!validRead) db->readEnded("Table: " + fname);
        finishRead();
        return false;
    }
    // The columns still hold values of the previous row, which must be forgotten before the new
    // row is used.
    clearvalues();
    fvalues = lib().SQLite3_DataCount(stmt);
    if (fwithrowid) frowid = lib().Sqlite3_ColumnInt64(stmt, 0);
    ++frow;
    // The count only grows when the reading passes it: at the first row frow is 0 and frowcount
    // becomes 1.
    if (frow >= frowcount) frowcount = frow + 1;
    // The handler is called last, when the row number, ROWID and value count already describe the
    // new row.
    if (onNextRow) onNextRow(this);
    return true;
}

// Whatever else ran on the connection meanwhile, an open statement is finished here.
void TliteRead::finishRead() {
    fvalues = 0;
    if (!stmt) return;
    if (db) {
        db->finish(stmt);
        if (db->fstate == 2) db->fstate = 0;
    }
    stmt = nullptr;
}

void TliteRead::clearvalues() {
    auto forget = [](TLiteColumn* c) {
        c->used = false;
        c->directMem = nullptr;
        c->fmem.reset();
        c->ftoNull = false;
    };
    for (int i = 0; i < fcols->Count(); ++i) forget(column(i));
    // dummycol is handed out for unknown columns, so it is reset along with the real ones.
    forget(dummycol.get());
}

void TliteRead::getvalues(bool withblobs) {
    for (int i = 0; i < fcols->Count(); ++i) {
        // getItem is used rather than column because it sets startIndex, the position in the
        // current statement, before the value is read.
        TLiteColumn* c = getItem(i);
        if (!withblobs && genericTypeOf(c->ftType) == 15) continue;
        c->used = false;
        c->readValue();
    }
}

// ---- row positions ----

void TliteRead::refreshIDs(const std::string& wherestr, const std::string& orderstr) {
    // Builds the table that turns a row position into a ROWID: position 0 is the first row in the
    // requested filter and order. The positions are a snapshot, so rows added later have none
    // until the next refresh.
    idList.clear();
    if (db) {
        sqlite3_stmt* st = db->start("SELECT ROWID FROM " + tableInSQL(fname) + filter(wherestr) +
                                     (orderstr.empty() ? std::string() : " ORDER BY " + orderstr));
        while (db->getnext(st)) idList.push_back(lib().Sqlite3_ColumnInt64(st, 0));
        if (st) db->readEnded("Table: " + fname);
        db->finish(st);
    }
    frowcount = static_cast<int>(idList.size());
}

void TliteRead::refreshIDs() {
    refreshIDs("", "");
}

// With fill set, an empty list is loaded on first use, unfiltered and in no stated order. Without
// it, the caller depends on an earlier refreshIDs. On false, id is left untouched.
bool TliteRead::idAt(int row, bool fill, int64_t& id) {
    if (fill && idList.empty()) refreshIDs();
    if (row < 0 || row >= static_cast<int>(idList.size())) return false;
    id = idList[static_cast<size_t>(row)];
    return true;
}

bool TliteRead::gotorow(int row) {
    int64_t id = 0;
    // The statement stays open on the row found, so its columns can be read until the next read or
    // finishRead.
    if (!idAt(row, false, id) || !StartRead("ROWID = " + IntToStr(id))) return false;
    nextRow();
    return true;
}

bool TliteRead::gotoLastRow() {
    if (!StartRead("ROWID = (select max(ROWID) from " + tableInSQL(fname) + ")")) return false;
    nextRow();
    return true;
}

bool TliteRead::gotoLastRow(const std::string& wherestr) {
    // The limit travels in the order text, behind the direction, so the highest ROWID among the
    // matching rows is the only row read.
    if (!StartRead(wherestr, "ROWID DESC LIMIT 1")) return false;
    nextRow();
    return true;
}

int64_t TliteRead::largestRowid() {
    if (!db) return -1;
    sqlite3_stmt* st = db->start("SELECT max(ROWID) from " + tableInSQL(fname));
    int64_t result = -1;
    // On an empty table max(ROWID) is NULL, which SQLite reads as the integer 0. A result of -1
    // means there was no connection or no statement.
    if (st) result = db->getnext(st) ? lib().Sqlite3_ColumnInt64(st, 0) : 0;
    db->finish(st);
    return result;
}

int TliteRead::getLastRowID() {
    if (!db) return -1;
    db->fstate = 2;
    const int64_t largest = largestRowid();
    db->fstate = 0;
    return static_cast<int>(static_cast<uint32_t>(largest));
}

// Positions come from idList, which must have been filled before. On success the statement is left
// open because the bytes come from it; another read or finishRead ends it.
const void* TliteRead::gotocolrow(int col, int row) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    if (!c || !db || !idAt(row, false, id)) return nullptr;
    finishRead();
    fstartcols->Clear();
    stmt = db->start("SELECT " + std::string(fwithrowid ? "ROWID," : "") + lib().bq(fcols->Strings(col)) +
                     " FROM " + tableInSQL(fname) + " WHERE ROWID = " + IntToStr(id));
    if (!stmt) return nullptr;
    db->fstate = 2;
    frow = -1;
    if (!nextRow()) return nullptr;
    const void* bytes = nullptr;
    int size = 0;
    db->getBlob(stmt, fwithrowid ? 1 : 0, bytes, size);
    // An empty value gives a null pointer, just like a row that is not there.
    return size > 0 ? bytes : nullptr;
}

// ---- rows by key ----

bool TliteRead::getRow(const std::string& idcol, const std::string& value) {
    const int at = columnIndex(idcol);
    if (at < 0) return false;
    // A value for a column of generic type 1 is quoted; for other types it goes into the condition
    // as it stands, so it must already be a valid SQL value.
    const std::string v = genericTypeOf(column(at)->ftType) == 1 ? lib().q(value) : value;
    return getRow(lib().bq(idcol) + " = " + v, true);
}

bool TliteRead::getRow(int row, bool withBlobs) {
    int64_t id = 0;
    if (!idAt(row, false, id)) return false;
    clearvalues();
    const bool result = getRow("ROWID = " + IntToStr(id), withBlobs);
    // The one-row read counts its row as 0, so the requested position is put back afterwards:
    // asking for row 5 leaves frow at 5.
    frow = row;
    return result;
}

bool TliteRead::getRow(const std::string& wherestr, bool withBlobs) {
    clearvalues();
    if (!StartRead(wherestr)) return false;
    const bool found = nextRow();
    // The values have to be fetched into the columns before finishRead closes the statement they
    // come from.
    if (found) getvalues(withBlobs);
    finishRead();
    return found;
}

// Returns how many rows match, not how many values were given. The values 1, 1, 2 count a row with
// key 1 just once. An empty list returns 0 without a query.
int TliteRead::getRows(const std::string& idcol, TStrings* values) {
    if (!values || values->Count() == 0) return 0;
    const int at = columnIndex(idcol);
    const bool text = at >= 0 && genericTypeOf(column(at)->ftType) == 1;
    std::string list;
    for (int i = 0; i < values->Count(); ++i) {
        if (i > 0) list += ",";
        list += text ? lib().q(values->Strings(i)) : values->Strings(i);
    }
    return GetRowCount(lib().bq(idcol) + " IN (" + list + ")");
}

// ---- single cells ----

std::string TliteRead::getstr(int col, int row) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    // The cell is read through a statement of its own, so stmt and the row position of a running
    // read are not replaced.
    if (!c || !db || !idAt(row, true, id)) return {};
    sqlite3_stmt* st =
        db->start("SELECT " + std::string(fwithrowid ? "ROWID," : "") + lib().bq(fcols->Strings(col)) +
                  " FROM " + tableInSQL(fname) + " WHERE ROWID = " + IntToStr(id));
    std::string result;
    if (db->getnext(st)) result = db->getAsStr(st, c->ftType, fwithrowid ? 1 : 0);
    db->finish(st);
    return result;
}

bool TliteRead::getNull(int col, int row) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    // A cell that cannot be located, for want of a column, connection or row, is reported as null.
    if (!c || !db || !idAt(row, true, id)) return true;
    return db->isColumnNull(fname, fcols->Strings(col), "ROWID = " + IntToStr(id));
}

TMemoryStream* TliteRead::getmem(int col, int row) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    if (!c || !db || !idAt(row, true, id)) return nullptr;
    sqlite3_stmt* st = db->start("SELECT " + lib().bq(fcols->Strings(col)) + " FROM " + tableInSQL(fname) +
                                 " WHERE ROWID = " + IntToStr(id));
    // The stream is the reader's own fmem, also used by getColumnMem. The next call of either can
    // replace its content, and the caller must not delete it.
    const bool found = db->getnext(st) && db->getBlob(st, 0, fmem.get());
    db->finish(st);
    return found ? fmem.get() : nullptr;
}

// ---- values by filter ----

bool TliteRead::exists(const std::string& wherestr) {
    if (!db) return false;
    const std::string sql = "SELECT ROWID FROM " + tableInSQL(fname) + filter(likeEmptyAsEquals(wherestr));
    // step records how far the work got: the SQL text until the statement has started, then a
    // letter. The handler reports it, so the message shows where the exception arose.
    std::string step = sql;
    bool result = false;
    sqlite3_stmt* st = nullptr;
    try {
        st = db->start(sql);
        step = "a";
        if (st) {
            step = "b";
            // One step is enough, as the first matching row already answers the question.
            result = db->getnext(st);
            step = "c";
        }
    } catch (const std::exception&) {
        YoNumbers("Tliteread exists: " + step, fcols->Count());
        result = false;
    }
    db->finish(st);
    return result;
}

int TliteRead::GetRowCount(const std::string& wherestr) {
    // A failed query and a missing connection both give 0 here, while count gives -1 for them and
    // so lets a caller tell them from an empty table.
    if (!db) return 0;
    sqlite3_stmt* st = db->start("SELECT count(*) FROM " + tableInSQL(fname) + filter(wherestr));
    const int result = db->getnext(st) ? db->getint(st, 0) : 0;
    db->finish(st);
    return result;
}

int TliteRead::count(const std::string& wherestr) {
    if (!db) return -1;
    sqlite3_stmt* st = db->start("SELECT count(*) FROM " + tableInSQL(fname) + filter(wherestr));
    const int result = db->getnext(st) ? db->getint(st, 0) : -1;
    db->finish(st);
    return result;
}

int TliteRead::count() {
    return count("");
}

std::string TliteRead::getColumnValue(const std::string& colName, const std::string& wherestr) {
    if (!db || columnIndex(colName) < 0) return {};
    return db->getColumnValue(fname, colName, wherestr);
}

int64_t TliteRead::getRowID(const std::string& wherestr) {
    return db ? db->getRowID(fname, wherestr) : -1;
}

TMemoryStream* TliteRead::getColumnMem(const std::string& colName, const std::string& wherestr) {
    if (!db) return nullptr;
    sqlite3_stmt* st =
        db->start("SELECT " + lib().bq(colName) + " FROM " + tableInSQL(fname) + filter(wherestr));
    // Only the first matching row is looked at, and its content lands in the shared fmem.
    const bool found = db->getnext(st) && db->getBlob(st, 0, fmem.get());
    db->finish(st);
    return found ? fmem.get() : nullptr;
}

void TliteRead::getColumnValues(const std::string& column, const std::string& wherestr, TStrings* list) {
    // Matching values are appended; entries already in the list remain.
    if (!db || !list) return;
    sqlite3_stmt* st =
        db->start("SELECT " + lib().bq(column) + " FROM " + tableInSQL(fname) + filter(wherestr));
    while (db->getnext(st)) list->Add(db->getstr(st, 0));
    if (st) db->readEnded("Table: " + fname);
    db->finish(st);
}

std::string TliteRead::getColumnValues(int col, const std::string& wherestr) {
    if (!db || col >= fcols->Count()) return {};
    // A negative index stands for ROWID, which has no entry in fcols and therefore brings its own
    // type code.
    const std::string name = col < 0 ? std::string("ROWID") : lib().bq(fcols->Strings(col));
    const int code = col < 0 ? 3 : column(col)->ftType;
    sqlite3_stmt* st = db->start("SELECT " + name + " FROM " + tableInSQL(fname) + filter(wherestr));
    std::string result;
    for (bool first = true; db->getnext(st); first = false) {
        // The separator depends on the row, not on the text so far, so an empty first value keeps
        // its line: "" and "x" give "\r\nx".
        if (!first) result += "\r\n";
        result += db->getAsStr(st, code, 0);
    }
    if (st) db->readEnded("Table: " + fname);
    db->finish(st);
    return result;
}

std::string TliteRead::getColumnValues(int col) {
    return getColumnValues(col, "");
}

// ---- incremental blobs ----

sqlite3_blob* TliteRead::BlobPtr(const std::string& colname, int64_t rowid) {
    // Opens a blob for reading only (the 0 before the last argument) in the main database. The
    // caller owns the handle and returns it through CloseBlobPtr.
    if (!db || !db->db() || !r_sqlite::q) return nullptr;
    sqlite3_blob* blob = nullptr;
    if (lib().SQLite3_blob_open(db->db(), "main", fname.c_str(), colname.c_str(), rowid, 0, &blob) !=
        SQLITE_OK) {
        if (blob) lib().SQLite3_blob_close(blob);
        return nullptr;
    }
    return blob;
}

int TliteRead::BlobSize(sqlite3_blob* blobPtr) {
    return blobPtr && r_sqlite::q ? lib().SQLite3_blob_bytes(blobPtr) : 0;
}

void TliteRead::CloseBlobPtr(sqlite3_blob*& blobPtr) {
    if (blobPtr && r_sqlite::q) lib().SQLite3_blob_close(blobPtr);
    // The caller's own variable is cleared, so closing it a second time does nothing.
    blobPtr = nullptr;
}
