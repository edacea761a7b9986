// TliteDB: copying a table within the database, and importing, exporting, appending and merging
// tables between database files. Another file is attached as "newdb" for one operation; a local
// table is replaced only once its replacement has been copied whole. Values move with their own
// storage class: the INSERT ... SELECT statements keep it, and the row-by-row operations bind
// each value as what it is stored as.
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

std::string filter(const std::string& wherestr) {
    return wherestr.empty() ? std::string() : " WHERE " + wherestr;
}

// The attached file has a table of that name (letter case of A-Z aside).
bool attachedHas(TliteDB& db, const std::string& table) {
    return db.getstr("SELECT count(*) FROM newdb.sqlite_master WHERE type = 'table' AND name = " +
                     lib().q(table) + " COLLATE NOCASE") == "1";
}

// A table of an attached file as the copies name it.
std::string attached(const std::string& table) {
    return "newdb." + lib().q(table);
}

bool internalTable(const std::string& name) {
    return UpperCase(name.substr(0, 7)) == "SQLITE_";
}

// Binds the value of a column of another statement's current row to a parameter, as what it is
// stored as: an integer, a real, text with every byte (a NUL inside too), a blob (an empty one
// stays an empty blob, not NULL), or NULL.
int bindStored(sqlite3_stmt* target, int param, sqlite3_stmt* source, int col) {
    // The value's own pointer first, then its size: the count then fits the bytes.
    switch (lib().Sqlite3_ColumnType(source, col)) {
    case SQLITE_INTEGER:
        return lib().SQLite3_Bind_int64(target, param, lib().Sqlite3_ColumnInt64(source, col));
    case SQLITE_FLOAT:
        return lib().SQLite3_Bind_double(target, param, lib().Sqlite3_ColumnDouble(source, col));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(lib().Sqlite3_ColumnText(source, col));
        const int n = p ? lib().Sqlite3_ColumnBytes(source, col) : 0;
        return lib().SQLite3_BindText(target, param, p ? p : "", n, SQLITE_TRANSIENT);
    }
    case SQLITE_BLOB: {
        // A null pointer would bind NULL: an empty blob is bound from a pointer of its own.
        static const char none = 0;
        const void* p = lib().Sqlite3_ColumnBlob(source, col);
        const int n = p ? lib().Sqlite3_ColumnBytes(source, col) : 0;
        return lib().SQLite3_BindBlob(target, param, n > 0 ? p : &none, n, SQLITE_TRANSIENT);
    }
    default:
        return lib().SQLite3_BindNull(target, param);
    }
}

// A value read from a row, kept with its storage class to be bound later on another connection.
struct TstoredValue {
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    std::string bytes;
    bool operator<(const TstoredValue& o) const {
        return std::tie(type, i, bytes) < std::tie(o.type, o.i, o.bytes) ||
               (std::tie(type, i, bytes) == std::tie(o.type, o.i, o.bytes) && std::memcmp(&d, &o.d, 8) < 0);
    }
};

TstoredValue storedValue(sqlite3_stmt* stmt, int col) {
    TstoredValue v;
    v.type = lib().Sqlite3_ColumnType(stmt, col);
    if (v.type == SQLITE_INTEGER) {
        v.i = lib().Sqlite3_ColumnInt64(stmt, col);
    } else if (v.type == SQLITE_FLOAT) {
        v.d = lib().Sqlite3_ColumnDouble(stmt, col);
    } else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        const void* p = v.type == SQLITE_TEXT ? static_cast<const void*>(lib().Sqlite3_ColumnText(stmt, col))
                                              : lib().Sqlite3_ColumnBlob(stmt, col);
        const int n = p ? lib().Sqlite3_ColumnBytes(stmt, col) : 0;
        if (n > 0) v.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(n));
    }
    return v;
}

int bindValue(sqlite3_stmt* stmt, int param, const TstoredValue& v) {
    static const char none = 0;
    switch (v.type) {
    case SQLITE_INTEGER:
        return lib().SQLite3_Bind_int64(stmt, param, v.i);
    case SQLITE_FLOAT:
        return lib().SQLite3_Bind_double(stmt, param, v.d);
    case SQLITE_TEXT:
        return lib().SQLite3_BindText(stmt, param, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                      SQLITE_TRANSIENT);
    case SQLITE_BLOB:
        return lib().SQLite3_BindBlob(stmt, param, v.bytes.empty() ? &none : v.bytes.data(),
                                      static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
    default:
        return lib().SQLite3_BindNull(stmt, param);
    }
}

// The reason a connection gives for its last failure.
std::string lastError(TliteDB& db) {
    const char* m = db.db() && r_sqlite::q ? lib().SQLite3_ErrMsg(db.db()) : nullptr;
    return m && *m && std::strcmp(m, "not an error") != 0 ? std::string(m)
                                                          : r_sqlApi::errorText(db.lastGetNext);
}

// A connection of the operation's own on another file, reporting as the caller's does; a missing
// file is not made.
struct OtherFile {
    explicit OtherFile(const TliteDB& owner, const std::string& filename) {
        db.onError = owner.onError;
        db.suppressErrorMessages = owner.suppressErrorMessages;
        if (FileExists(filename)) db.setfile(filename);
    }
    TliteDB db;
};

} // namespace

// ---- attaching ----

bool TliteDB::attach(const std::string& database) {
    // An alias left attached by an operation that was cut short would refuse the new one.
    const bool quiet = suppressErrorMessages;
    suppressErrorMessages = true;
    RawExecSQL("DETACH newdb");
    suppressErrorMessages = quiet;
    return ExecSQL("ATTACH DATABASE " + lib().q(database) + " AS newdb", memArray{}, false);
}

void TliteDB::detach() {
    ExecSQL("DETACH newdb", memArray{}, false);
}

// ---- copying a table ----

bool TliteDB::docopyTable(const std::string& original, const std::string& newname,
                          const std::string& wherestr, TStrings* columnswanted) {
    if (!copyTableStructure(original, newname, columnswanted)) return false;
    std::string columns;
    if (columnswanted)
        // The wanted columns the table has (the structure copy marks them), in the wanted order.
        for (int i = 0; i < columnswanted->Count(); ++i)
            if (columnswanted->Ids(i) > 0)
                columns += (columns.empty() ? "" : ", ") + lib().bq(columnswanted->Strings(i));
    if (columns.empty()) columns = "*";
    return execInTransaction("INSERT INTO " + tableInSQL(newname) + " SELECT " + columns + " FROM " +
                                 tableInSQL(original) + filter(wherestr),
                             {});
}

bool TliteDB::copyTable(const std::string& original, const std::string& newname) {
    return copyTable(original, newname, "", nullptr);
}

bool TliteDB::copyTable(const std::string& original, const std::string& newname,
                        const std::string& wherestr) {
    return copyTable(original, newname, wherestr, nullptr);
}

bool TliteDB::copyTable(const std::string& original, const std::string& newname, const std::string& wherestr,
                        TStrings* columnswanted) {
    const bool result = docopyTable(original, newname, wherestr, columnswanted);
    if (tableExists(newname) && ftables->IndexOf(newname) < 0) ftables->Add(newname);
    return result;
}

// The copy goes into "x-" + local first; only a whole copy then takes the local table's place, in
// one transaction with the local table's removal. A copy that fails leaves the local table and no
// "x-" table behind.
bool TliteDB::replaceByCopy(const std::string& original, const std::string& local,
                            const std::string& wherestr, TStrings* columnswanted) {
    const std::string work = "x-" + local;
    auto unlist = [this](const std::string& name) {
        for (int at = ftables->IndexOf(name); at >= 0; at = ftables->IndexOf(name)) ftables->Delete(at);
    };
    if (tableExists(work) && !deleteTable(work)) return false;
    if (!docopyTable(original, work, wherestr, columnswanted)) {
        if (tableExists(work)) deleteTable(work);
        unlist(work);
        return false;
    }
    const bool had = tableExists(local);
    const bool swapped = inOwnTransaction([&] {
        return (!had || ExecSQL("DROP TABLE " + lib().bq(local))) &&
               ExecSQL("ALTER TABLE " + lib().bq(work) + " RENAME TO " + lib().bq(local));
    });
    if (!swapped) {
        deleteTable(work);
        unlist(work);
        return false;
    }
    unlist(work);
    unlist(local);
    ftables->Add(local);
    return true;
}

// ---- importing and exporting ----

bool TliteDB::ImportTables(const std::string& database, TStrings* tables) {
    if (!tables || !FileExists(database)) return false;
    TStringList names;
    names.Assign(*tables);
    if (!attach(database)) return false;
    bool result = true;
    for (int i = 0; i < names.Count(); ++i) {
        const std::string t = names.Strings(i);
        if (!attachedHas(*this, t) || !replaceByCopy(attached(t), t, "", nullptr)) result = false;
    }
    detach();
    return result;
}

bool TliteDB::Replace(const std::string& filename) {
    if (filename.empty() || filename == fname) return false;
    TStringList theirs;
    {
        OtherFile other(*this, filename);
        if (!other.db.valid()) return false;
        for (int i = 0; i < other.db.tables()->Count(); ++i)
            if (!internalTable(other.db.tables()->Strings(i))) theirs.Add(other.db.tables()->Strings(i));
    }
    // The other file's tables replace their namesakes first; the local tables it lacks go only once
    // every table has come over.
    if (!ImportTables(filename, &theirs)) return false;
    gettables();
    TStringList ours;
    ours.Assign(*ftables);
    bool result = true;
    for (int i = ours.Count() - 1; i >= 0; --i) {
        const std::string t = ours.Strings(i);
        if (!internalTable(t) && theirs.IndexOf(t) < 0 && !deleteTable(t)) result = false;
    }
    return result;
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database,
                          const std::string& table) {
    return ImportTable(localTable, database, table, "", nullptr);
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database,
                          const std::string& table, const std::string& wherestr) {
    return ImportTable(localTable, database, table, wherestr, nullptr);
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database,
                          const std::string& table, const std::string& wherestr, TStrings* columnswanted) {
    if (localTable.empty() || !FileExists(database) || !attach(database)) return false;
    // A table moving onto its namesake keeps the other file's spelling of the name.
    const std::string target = SameText(table, localTable) ? table : localTable;
    const bool result =
        attachedHas(*this, table) && replaceByCopy(attached(table), target, wherestr, columnswanted);
    detach();
    return result;
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& database,
                          const std::string& table) {
    return ExportTable(localTable, nullptr, database, table, "");
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& database,
                          const std::string& table, const std::string& wherestr) {
    return ExportTable(localTable, nullptr, database, table, wherestr);
}

bool TliteDB::ExportTable(const std::string& localTable, TStrings* columnswanted, const std::string& database,
                          const std::string& table, const std::string& wherestr) {
    if (database.empty() || !tableExists(localTable) || !attach(database)) return false;
    const bool same = SameText(table, localTable);
    const std::string target = same ? "x-" + table : table;
    if (same) ExecSQL("DROP TABLE IF EXISTS " + attached(target));
    bool result = docopyTable(localTable, attached(target), wherestr, columnswanted);
    detach();
    if (result && same) {
        // The other file's table is replaced only by a complete copy.
        OtherFile other(*this, database);
        result =
            other.db.valid() && other.db.deleteTable(localTable) && other.db.renameTable(target, localTable);
    }
    return result;
}

// ---- appending and merging ----

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& table,
                            const std::string& wherestr) {
    return AppendRecords(localTable, fname, table, wherestr);
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database,
                            const std::string& table, const std::string& wherestr) {
    try {
        if (!database.empty() && database != fname) {
            if (!FileExists(database) || !attach(database)) return false;
            const bool result =
                execInTransaction("INSERT INTO " + lib().bq(localTable) + " SELECT * FROM newdb." +
                                      lib().bq(table) + filter(wherestr),
                                  {});
            detach();
            return result;
        }
        return execInTransaction("INSERT INTO " + lib().bq(localTable) + " SELECT * FROM " + lib().bq(table) +
                                     filter(wherestr),
                                 {});
    } catch (const std::exception&) {
        return false;
    }
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database,
                            const std::string& table, const std::string& indexcol,
                            const std::string& wherestr, bool overwriteExistingOfSameName) {
    // The keys as stored, each once (its rows all come with the first of them), in the order
    // they come: a NULL key is a key too, and a key holding any byte is matched whole.
    std::vector<TstoredValue> incoming;
    {
        OtherFile other(*this, database);
        if (!other.db.valid()) return false;
        std::set<TstoredValue> seen;
        sqlite3_stmt* keys =
            other.db.start("SELECT " + lib().bq(indexcol) + " FROM " + lib().bq(table) + filter(wherestr));
        if (!keys) return false;
        while (other.db.getnext(keys)) {
            TstoredValue v = storedValue(keys, 0);
            if (seen.insert(v).second) incoming.push_back(std::move(v));
        }
        const int ended = other.db.lastGetNext;
        other.db.finish(keys);
        if (ended != SQLITE_DONE) {
            RaiseError("The keys of " + table + " in " + database +
                           " could not all be read: " + lastError(other.db) + "\rFile: " + fname,
                       "SELECT " + indexcol + " FROM " + table);
            return false;
        }
    }
    if (!attach(database)) return false;
    bool result = false;
    const std::string key = " WHERE " + lib().bq(indexcol) + " IS ?1";
    const std::string local = lib().bq(localTable);
    beginUpdate();
    // Whether the key is here is told without regard to letter case, as the key lists were.
    sqlite3_stmt* have =
        start("SELECT 1 FROM " + local + " WHERE " + lib().bq(indexcol) + " IS ?1 COLLATE NOCASE LIMIT 1");
    sqlite3_stmt* remove = start("DELETE FROM " + local + key);
    sqlite3_stmt* insert = start("INSERT INTO " + local + " SELECT * FROM newdb." + lib().bq(table) + key);
    auto run = [this](sqlite3_stmt* stmt, const TstoredValue& v) {
        bindValue(stmt, 1, v);
        getnext(stmt);
        const int rc = lastGetNext;
        reset(stmt);
        return rc;
    };
    for (const TstoredValue& v : incoming) {
        if (!have || !remove || !insert) break;
        const bool here = run(have, v) == SQLITE_ROW;
        if (here && !overwriteExistingOfSameName) continue;
        if (here && run(remove, v) != SQLITE_DONE) {
            RaiseError("Error executing SQL statement\rFile: " + fname, "DELETE FROM " + localTable + key);
            continue;
        }
        if (run(insert, v) == SQLITE_DONE)
            result = true;
        else
            RaiseError("Error executing SQL statement\rFile: " + fname,
                       "INSERT INTO " + localTable + " SELECT * FROM newdb." + table + key);
    }
    finish(have);
    finish(remove);
    finish(insert);
    endUpdate();
    detach();
    return result;
}

bool TliteDB::mergeTables(const std::string& localTable, const std::string& database,
                          const std::string& table, TStrings* indexcols) {
    return mergeTables(localTable, database, table, indexcols, "");
}

bool TliteDB::mergeTables(const std::string& localTable, const std::string& database,
                          const std::string& table, TStrings* indexcols, const std::string& wherestr) {
    if (!tableExists(localTable)) return false;
    OtherFile other(*this, database);
    if (!other.db.valid() || !other.db.tableExists(table)) return false;
    TliteRead mine(this, localTable);
    TliteRead theirs(&other.db, table);
    for (int i = 0; i < theirs.columns()->Count(); ++i)
        mine.FindOrAddCol(theirs.columns()->Strings(i), theirs.item(i)->ftType);
    if (!theirs.StartRead(wherestr)) return false;
    // The other row's columns written here: all but this table's integer key, by position in the
    // other row; the key columns by their position too.
    std::vector<int> written;
    std::string names;
    std::string slots;
    std::string assignments;
    for (int c = 0; c < ColumnCount(theirs.stmt); ++c) {
        const std::string name = ColumnName(theirs.stmt, c);
        TLiteColumn* target = mine.namedItem(name);
        if (target == mine.dummycol.get() || target->primary) continue;
        written.push_back(c);
        const std::string param = "?" + std::to_string(written.size());
        names += (names.empty() ? "" : ", ") + lib().bq(name);
        slots += (slots.empty() ? "" : ", ") + param;
        assignments += (assignments.empty() ? "" : ", ") + lib().bq(name) + " = " + param;
    }
    std::vector<int> keys;
    std::string condition;
    for (int k = 0; indexcols && k < indexcols->Count(); ++k) {
        const std::string name = indexcols->Strings(k);
        int at = -1;
        for (int c = 0; c < ColumnCount(theirs.stmt) && at < 0; ++c)
            if (SameText(ColumnName(theirs.stmt, c), name)) at = c;
        keys.push_back(at);
        // A key the other table lacks compares as NULL; NULL keys match NULL keys.
        condition += (k > 0 ? " AND " : "") + lib().bq(name) + " IS ?" +
                     std::to_string(written.size() + static_cast<size_t>(k) + 1);
    }
    const std::string local = lib().bq(localTable);
    if (written.empty()) {
        theirs.finishRead();
        return true;
    }
    beginUpdate();
    sqlite3_stmt* found =
        keys.empty() ? nullptr : start("SELECT 1 FROM " + local + " WHERE " + condition + " LIMIT 1");
    sqlite3_stmt* update =
        keys.empty() ? nullptr : start("UPDATE " + local + " SET " + assignments + " WHERE " + condition);
    sqlite3_stmt* insert = start("INSERT INTO " + local + " (" + names + ") VALUES (" + slots + ")");
    const bool prepared = insert && (keys.empty() || (found && update));
    bool result = prepared;
    int merged = 0;
    while (prepared && theirs.nextRow()) {
        sqlite3_stmt* row = theirs.stmt;
        for (size_t k = 0; k < keys.size(); ++k) {
            const int param = static_cast<int>(written.size() + k) + 1;
            for (sqlite3_stmt* s : {found, update})
                if (keys[k] < 0)
                    lib().SQLite3_BindNull(s, param);
                else
                    bindStored(s, param, row, keys[k]);
        }
        bool here = false;
        if (found) {
            here = getnext(found);
            reset(found);
        }
        sqlite3_stmt* write = here ? update : insert;
        for (size_t i = 0; i < written.size(); ++i)
            bindStored(write, static_cast<int>(i) + 1, row, written[i]);
        getnext(write);
        const int rc = lastGetNext;
        reset(write);
        if (rc == SQLITE_DONE) {
            ++merged;
        } else {
            // A row that cannot be written (a constraint of this table) is told; the others go on.
            RaiseError("Error merging a row of " + table + "\rError: " + r_sqlApi::errorText(rc) +
                           "\rFile: " + fname,
                       here ? "UPDATE " + localTable : "INSERT INTO " + localTable);
            result = false;
        }
    }
    // The other table's rows end where they were read to: a damaged page ends them early.
    if (theirs.stmt) {
        theirs.finishRead();
    } else if (!theirs.validRead) {
        RaiseError("The rows of " + table + " in " + database +
                       " could not all be read: " + lastError(other.db) + "; " + std::to_string(merged) +
                       " rows were merged before\rFile: " + fname,
                   "SELECT * FROM " + table);
        result = false;
    }
    finish(found);
    finish(update);
    finish(insert);
    if (!endUpdate()) result = false;
    return result;
}
