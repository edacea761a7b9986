// TliteRead: the cursor's writing: held values written as an UPDATE or an INSERT, adding and
// deleting rows, single cells, adding and dropping columns, copying, swapping and inserting rows,
// importing rows from another table or file, and comma-separated export.
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <algorithm>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

// Turns what a cursor holds, or what a caller passes, into SQL text and runs it on the cursor's
// table. Held column values meet in one builder, which writes an UPDATE when it gets a condition
// and an INSERT when it gets none. Edits of a cell or deletions by row number first turn that
// number into a rowid, and do nothing if that fails. Copying and importing note the largest rowid
// before they insert, so that a follow-up change reaches just the new rows. The column list in
// memory is changed only after the database has accepted an added or dropped column, which keeps
// positions and statement indexes in step with the table.
std::string joinedIds(const std::vector<int64_t>& ids) {
    std::string result;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) result += ",";
        result += IntToStr(ids[i]);
    }
    return result;
}

} // namespace

// ---- writing held values ----

bool TliteRead::doUpdate(const std::string& wherestr, bool clear) {
    if (!db) return false;
    // An empty condition means INSERT, so an UPDATE of the whole table cannot be asked for by
    // leaving the condition out; it needs one that is true for every row.
    const bool asUpdate = !wherestr.empty();
    std::string list, names, values;
    memArray blobs;
    for (int i = 0; i < fcols->Count(); ++i) {
        TLiteColumn* c = column(i);
        // A column takes part if it was given a value, a stream of the caller's or an explicit
        // NULL. The others stay out of the statement, so an UPDATE keeps their contents and an
        // INSERT gives them their defaults.
        if (!c->used && !c->directMem && !c->ftoNull) continue;
        std::string value;
        // NULL wins over a value held at the same time.
        if (c->ftoNull) {
            value = "NULL";
        } else {
            switch (genericTypeOf(c->ftType)) {
            case 3:
                value = IntToStr(c->fi);
                break;
            case 6:
                value = realLiteral(c->fd);
                break;
            case 15:
                value = "?";
                // Blobs are bound by position: each "?" in the text needs its stream added in the
                // same pass, or later blobs would land in the wrong columns. A stream of the
                // caller's goes before the column's own.
                blobs.push_back(c->directMem ? c->directMem : c->fmem.get());
                break;
            default:
                value = lib().q(c->fs);
                break;
            }
        }
        if (clear) c->used = false;
        const std::string name = lib().bq(fcols->Strings(i));
        // With a = 5 and b = 'x' held, an UPDATE gets "`a` = 5, `b` = 'x'", while an INSERT gets
        // "`a`, `b`" and "5, 'x'" as two lists of the same order.
        if (asUpdate) {
            list += (list.empty() ? "" : ", ") + name + " = " + value;
        } else {
            names += (names.empty() ? "" : ", ") + name;
            values += (values.empty() ? "" : ", ") + value;
        }
    }
    const std::string table = tableInSQL(fname);
    bool result = false;
    if (!list.empty() || !names.empty()) {
        const std::string sql =
            asUpdate ? "UPDATE " + table + " SET " + list + " WHERE " + wherestr
                     : "INSERT INTO " + table + " ( " + names + " ) VALUES ( " + values + " );";
        if (debug) yo(sql);
        result = db->ExecSQL(sql, blobs);
    } else if (!asUpdate) {
        // An INSERT cannot have an empty column list, so a row without held values is made from
        // the defaults. An UPDATE with nothing held runs no statement and gives false.
        result = db->ExecSQL("INSERT INTO " + table + " DEFAULT VALUES");
    }
    // This comes after the statement because the blob list points to streams the columns hold. It
    // also happens when the statement failed, so a caller who wants to try again with the same
    // values must pass clear as false.
    if (clear) clearvalues();
    return result;
}

bool TliteRead::update(const std::string& wherestr, bool clear) {
    return doUpdate(wherestr, clear);
}

bool TliteRead::update(const std::string& wherestr) {
    return doUpdate(wherestr, true);
}

// Whether the UPDATE changed a row is told by the library's count of all changes, which a failed
// statement leaves as it was.
bool TliteRead::updateOrAdd(const std::string& wherestr) {
    if (!db || !db->db()) return false;
    const int before = lib().SQLite3_TotalChanges(db->db());
    // The values must outlive the UPDATE, as the INSERT below may need them. A matched row counts
    // as changed even if its values stay the same. With an empty condition this call already
    // inserts, the count rises and no second row follows.
    update(wherestr, false);
    if (lib().SQLite3_TotalChanges(db->db()) != before) {
        clearvalues();
        return true;
    }
    return insertNew();
}

bool TliteRead::insertNew(bool clear) {
    return doUpdate("", clear);
}

bool TliteRead::insertNew() {
    return insertNew(true);
}

bool TliteRead::addNewRow() {
    if (!db) return false;
    const bool result = db->ExecSQL("INSERT INTO " + tableInSQL(fname) + " DEFAULT VALUES");
    ++frowcount;
    return result;
}

// ---- deleting rows ----

void TliteRead::Delete(const std::string& where) {
    if (!db || !db->tableExists(fname)) return;
    const std::string table = tableInSQL(fname);
    // An empty condition empties the table, so a caller who builds one must make sure it is not
    // empty by accident.
    if (where.empty()) {
        try {
            if (db->beginUpdate()) {
                db->ExecSQL("DELETE FROM " + table);
                db->endUpdate();
            }
        } catch (const std::exception&) {
            yo("Tliteread delete: " + where + " (name=" + fname + ")");
        }
    } else if (exists(where) && db->beginUpdate()) {
        db->ExecSQL("DELETE FROM " + table + " WHERE " + where + ";");
        db->endUpdate();
    }
    refreshIDs();
}

void TliteRead::Delete(int row) {
    int64_t id = 0;
    if (idAt(row, false, id)) Delete("rowid = " + IntToStr(id));
}

void TliteRead::Delete(const TiList& rows) {
    if (rows.empty()) return;
    // Every row number is resolved before anything is deleted, and a single one without an id
    // cancels the whole deletion. Ids 4, 7 and 9 give "rowid in (4,7,9)", one statement for all.
    std::vector<int64_t> ids;
    for (const int row : rows) {
        int64_t id = 0;
        if (!idAt(row, false, id)) return;
        ids.push_back(id);
    }
    Delete("rowid in (" + joinedIds(ids) + ")");
}

void TliteRead::deleteAll() {
    Delete("");
}

// ---- single cells ----

// Numbers are written as the number read, never as the text given: text that reads as a number
// in some notation ("$1F") would not read as that number in SQL.
void TliteRead::setstr(int col, int row, const std::string& value) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    if (!c || !db || !idAt(row, true, id)) return;
    std::string v;
    switch (genericTypeOf(c->ftType)) {
    case 1:
        v = lib().q(value);
        break;
    case 3: {
        int64_t n = 0;
        // Text that cannot be read as an integer is stored as 0, not refused, and the caller is
        // not told.
        v = readInteger64(value, n) ? IntToStr(n) : "0";
        break;
    }
    case 6: {
        double d = 0;
        v = os && os->StrToDoubleUK(value, d) ? realLiteral(d) : "0";
        break;
    }
    default:
        // For the remaining types the value is put into the statement as SQL, so it must be a
        // complete literal or expression. This differs from doUpdate, which quotes the held text
        // of such types.
        v = value;
        break;
    }
    if (db->beginUpdate()) {
        db->ExecSQL("UPDATE " + tableInSQL(fname) + " SET " + lib().bq(fcols->Strings(col)) + " = " + v +
                    " WHERE ROWID = " + IntToStr(id));
        db->endUpdate();
    }
}

void TliteRead::setNull(int col, int row, bool value) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    // Passing false changes nothing: no earlier value is kept that could be brought back.
    if (!value || !c || !db || !idAt(row, true, id)) return;
    db->setColumnNull(fname, fcols->Strings(col), "ROWID = " + IntToStr(id));
}

void TliteRead::setmem(int col, int row, TMemoryStream* value) {
    TLiteColumn* c = column(col);
    int64_t id = 0;
    if (!c || !db || !idAt(row, false, id)) return;
    if (db->beginUpdate()) {
        db->ExecSQL("UPDATE " + tableInSQL(fname) + " SET " + lib().bq(fcols->Strings(col)) +
                        " = ? WHERE ROWID = " + IntToStr(id),
                    value);
        db->endUpdate();
    }
}

void TliteRead::setColumnValue(const std::string& colName, const std::string& wherestr,
                               const std::string& value) {
    if (db && columnIndex(colName) >= 0) db->setColumnValue(fname, colName, wherestr, value);
}

void TliteRead::setcolumnValues(int col, const std::string& value) {
    TLiteColumn* c = column(col);
    if (!c || !db) return;
    // Only text is quoted. Numbers are not read and rewritten as in setstr, so the value must
    // already be valid SQL for the column.
    const std::string v = genericTypeOf(c->ftType) == 1 ? lib().q(value) : value;
    // The cursor's own condition limits the change; if it is empty, every row of the table gets
    // the value.
    const std::string where = getwherestr();
    if (db->beginUpdate()) {
        db->ExecSQL("UPDATE " + tableInSQL(fname) + " SET " + lib().bq(fcols->Strings(col)) + " = " + v +
                    (where.empty() ? std::string() : " WHERE " + where));
        db->endUpdate();
    }
}

void TliteRead::SetItem(const std::string& colname, int ftType, int row, const std::string& value) {
    // The type given here matters only when the column has to be added. An existing column keeps
    // its type, and setstr writes the value by that one.
    const int at = FindOrAddCol(colname, ftType);
    if (at >= 0) setstr(at, row, value);
}

void TliteRead::SetItem(const std::string& colname, int ftType, int row, int value) {
    const int at = FindOrAddCol(colname, ftType);
    if (at >= 0) setstr(at, row, IntToStr(value));
}

// A number column gets the real exactly; a text column its text with 6 fixed decimals.
void TliteRead::SetItem(const std::string& colname, int ftType, int row, double value) {
    const int at = FindOrAddCol(colname, ftType);
    if (at < 0) return;
    const bool number = genericTypeOf(column(at)->ftType) == 3 || genericTypeOf(column(at)->ftType) == 6;
    setstr(at, row, number || !os ? realLiteral(value) : os->DoubleToStr(value, 6, U'.'));
}

void TliteRead::SetItem(const std::string& colname, int ftType, int row, TMemoryStream* value) {
    const int at = FindOrAddCol(colname, ftType);
    if (at >= 0) setmem(at, row, value);
}

// ---- columns ----

// A column is appended by ALTER TABLE, which runs inside a transaction the caller has open; only
// a default that is an expression (the time stamp of code 11) needs the rebuild, which cannot.
int TliteRead::FindOrAddCol(const std::string& name, int ftType, const std::string& Default) {
    const int at = columnIndex(name);
    if (at >= 0) return at;
    if (!db || !tableexists || name.empty()) return -1;
    int code = ftType;
    const std::string def = db->columnDefinition(name, code, Default, 0);
    const bool added = ftType == 11 && Default.empty()
                           ? db->addField(fname, name, ftType, Default)
                           : db->ExecSQL("ALTER TABLE " + tableInSQL(fname) + " ADD COLUMN " + def);
    if (!added) return -1;
    auto c = std::make_unique<TLiteColumn>();
    const int position = fcols->Count();
    c->lr = this;
    c->colnameIndex = position;
    // With fwithrowid set, statement columns lie one further on than list positions: position 2 is
    // read at index 3, and index 0 belongs to no entry of the list.
    c->index = fwithrowid ? position + 1 : position;
    c->ftType = code;
    // The list takes over the pointer here; the unique_ptr no longer frees it.
    fcols->AddObject(name, c.release());
    return position;
}

void TliteRead::renumber() {
    // Removing an entry moves the later ones down. When b goes from a, b, c, the position of c
    // falls from 2 to 1, and its index from 3 to 2 if fwithrowid is set; with the old index it
    // would read past its own data.
    for (int i = 0; i < fcols->Count(); ++i) {
        column(i)->colnameIndex = i;
        column(i)->index = fwithrowid ? i + 1 : i;
    }
}

bool TliteRead::DeleteColumn(const std::string& name) {
    const int at = columnIndex(name);
    // The table is changed first, so a refused drop leaves the list as it was.
    if (at < 0 || !db || !db->DeleteColumn(fname, fcols->Strings(at))) return false;
    fcols->Delete(at);
    renumber();
    return true;
}

// ---- row copies and moves ----

std::string TliteRead::copyList() const {
    std::string result;
    for (int i = 0; i < fcols->Count(); ++i) {
        // Key columns are left out so that each copy gets a key of its own; copying the key would
        // clash with the original row.
        if (column(i)->primary) continue;
        if (!result.empty()) result += ", ";
        result += lib().bq(fcols->Strings(i));
    }
    return result;
}

void TliteRead::copyRows(const std::string& wherestr, const std::string& changestr) {
    const std::string list = copyList();
    if (!db || list.empty()) return;
    // This must be read before the INSERT. SQLite normally numbers new rows above the largest
    // rowid: if it is 12, three copies become 13 to 15, and "ROWID > 12" changes these alone. A
    // negative result skips the change.
    const int64_t largest = largestRowid();
    const std::string table = tableInSQL(fname);
    db->beginUpdate();
    db->RawExecSQL("INSERT INTO " + table + " (" + list + ") SELECT " + list + " FROM " + table +
                   (wherestr.empty() ? std::string() : " WHERE " + wherestr));
    if (!changestr.empty() && largest >= 0)
        db->RawExecSQL("UPDATE " + table + " SET " + changestr + " WHERE ROWID > " + IntToStr(largest));
    db->endUpdate();
}

// Cell by cell with each value's storage class kept (the connection's swap): values taken
// through the columns would come back converted by the columns' types.
bool TliteRead::swapRows(int64_t rowidA, int64_t rowidB) {
    if (!db || !tableexists) return false;
    const bool result = db->swapRows(fname, rowidA, rowidB);
    // Held values go even when the swap failed, since they may come from a row whose contents have
    // moved.
    clearvalues();
    return result;
}

void TliteRead::insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy) {
    if (!db || !db->db()) return;
    const int before = lib().SQLite3_TotalChanges(db->db());
    if (asCopy)
        copyRows("ROWID = " + IntToStr(rowIdAtInsertionPoint), "");
    else
        addNewRow();
    // Without a new row, the last row would be taken for it.
    if (lib().SQLite3_TotalChanges(db->db()) == before) return;
    std::vector<int64_t> ids;
    // The order puts the new row last, which the swaps below rely on.
    sqlite3_stmt* st = db->start("SELECT ROWID FROM " + tableInSQL(fname) + " ORDER BY ROWID");
    while (db->getnext(st)) ids.push_back(lib().Sqlite3_ColumnInt64(st, 0));
    db->finish(st);
    const auto at = std::find(ids.begin(), ids.end(), rowIdAtInsertionPoint);
    // If no row has the given rowid, an added empty row simply stays at the end.
    if (at == ids.end()) return;
    const int first = static_cast<int>(at - ids.begin());
    // Rowids stay where they are and contents move. With A, B, C in rows 1 to 3 and new row N in
    // 4, inserting at 1 swaps 4 with 3, 3 with 2 and 2 with 1, giving N, A, B, C. Gaps between
    // rowids do no harm, but the work grows with the number of rows behind the insertion point.
    for (int k = static_cast<int>(ids.size()) - 1; k > first; --k)
        swapRows(ids[static_cast<size_t>(k)], ids[static_cast<size_t>(k - 1)]);
}

// ---- import ----

bool TliteRead::importtable(const std::string& database, const std::string& tablename,
                            const std::string& wherestr, const std::string& changestr) {
    // The file is checked first because SQLite's ATTACH would create a missing one.
    if (!db || !FileExists(database) || !db->attach(database)) return false;
    const bool result = importtable("newdb." + lib().q(tablename), wherestr, changestr);
    db->detach();
    return result;
}

// The integer key gets new values here: the source's keys would clash with the rows already in
// the table.
bool TliteRead::importtable(const std::string& tablename, const std::string& wherestr,
                            const std::string& changestr) {
    if (!db || !tableexists) return false;
    const int64_t largest = largestRowid();
    std::string targets, sources;
    {
        // The inner block ends the source cursor before the rows are copied.
        TliteRead source(db, tablename);
        if (!source.tableexists) return false;
        for (int i = 0; i < source.fcols->Count(); ++i) {
            const std::string name = source.fcols->Strings(i);
            if (name == "kx_rowid") continue;
            const int code = source.column(i)->ftType;
            int at = FindOrAddCol(name, code);
            // A column of the same name but another type is not reused. If "size" is text here and
            // real in the source, the values go to "size (1)", or to the next number whose name is
            // free.
            if (at >= 0 && column(at)->ftType != code) {
                std::string other;
                for (int n = 1;; ++n) {
                    other = name + " (" + IntToStr(n) + ")";
                    if (columnIndex(other) < 0) break;
                }
                at = FindOrAddCol(other, code);
            }
            if (at < 0 || column(at)->primary) continue;
            // Both lists grow together, since the INSERT pairs them by position: the name may
            // differ on the target side, as with "size (1)" and "size".
            targets += (targets.empty() ? "" : ", ") + lib().bq(fcols->Strings(at));
            sources += (sources.empty() ? "" : ", ") + lib().bq(name);
        }
    }
    if (targets.empty()) return false;
    const std::string table = tableInSQL(fname);
    db->beginUpdate();
    db->RawExecSQL("INSERT INTO " + table + " (" + targets + ") SELECT " + sources + " FROM " +
                   tableInSQL(tablename) + (wherestr.empty() ? std::string() : " WHERE " + wherestr));
    if (!changestr.empty() && largest >= 0)
        db->RawExecSQL("UPDATE " + table + " SET " + changestr + " WHERE ROWID > " + IntToStr(largest));
    db->endUpdate();
    return true;
}

// ---- CSV ----

bool TliteRead::SaveAsCSV(const std::string& filename, const std::string& wherestr, TStrings* columnsWanted) {
    std::vector<int> written;
    std::string header;
    for (int i = 0; i < fcols->Count(); ++i) {
        const std::string& name = fcols->Strings(i);
        if (genericTypeOf(column(i)->ftType) == 15) continue;
        // The wanted list only filters; the columns keep the table's order. Without a list, every
        // column that is no blob is written.
        if (columnsWanted && columnsWanted->IndexOf(name) < 0) continue;
        written.push_back(i);
        header += (header.empty() ? "" : ",") + csvQuoted(name);
    }
    // The lines stay in memory until reading has ended, so a broken read does not touch a file
    // already there. A large export needs memory to match.
    TStringList lines;
    lines.Add(header);
    bool whole = true;
    if (StartRead(wherestr)) {
        while (nextRow()) {
            std::string line;
            for (size_t k = 0; k < written.size(); ++k) {
                TLiteColumn* c = getItem(written[k]);
                const std::string value = c->gets();
                // The comma depends on the position, not on the line being empty: an empty first
                // value followed by 5 must give ",5", or the 5 would slip into the first column.
                if (k > 0) line += ",";
                line += genericTypeOf(c->ftType) == 1 ? csvQuoted(value) : value;
            }
            lines.Add(line);
        }
        // Rows that a damaged page or a lock kept back (reported by nextRow): the file is not
        // written in part.
        whole = validRead;
    }
    return whole && lines.SaveToFile(filename);
}

bool TliteRead::SaveAsCSV(const std::string& filename, const std::string& wherestr) {
    return SaveAsCSV(filename, wherestr, nullptr);
}
