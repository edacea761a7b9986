// TliteDB: copying a table within the database, and importing, exporting, appending and merging
// tables between database files. Another file is attached as "newdb" for one operation; a local
// table is replaced only once its replacement is known to be there.
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

#include <set>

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

// ---- importing and exporting ----

bool TliteDB::ImportTables(const std::string& database, TStrings* tables) {
    if (!tables || !FileExists(database)) return false;
    TStringList names;
    names.Assign(*tables);
    if (!attach(database)) return false;
    bool result = true;
    for (int i = 0; i < names.Count(); ++i) {
        const std::string t = names.Strings(i);
        // copyTable replaces the local table only after reading the other one's definition.
        if (!attachedHas(*this, t) || !copyTable(attached(t), t)) result = false;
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
    const bool same = SameText(table, localTable);
    const std::string target = same ? "x-" + localTable : localTable;
    bool result = false;
    if (attachedHas(*this, table)) {
        if (same && tableExists(target)) deleteTable(target);
        result = docopyTable(attached(table), target, wherestr, columnswanted);
    }
    detach();
    if (result && same) {
        // The copy is whole: only now does the old table go.
        result = deleteTable(localTable) && renameTable(target, table);
    }
    if (result && ftables->IndexOf(same ? table : localTable) < 0) ftables->Add(same ? table : localTable);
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
    TStringList local, incoming;
    getColumnValues(localTable, indexcol, "", &local);
    {
        OtherFile other(*this, database);
        if (!other.db.valid()) return false;
        other.db.getColumnValues(table, indexcol, wherestr, &incoming);
    }
    if (!attach(database)) return false;
    bool result = false;
    const std::string into =
        "INSERT INTO " + lib().bq(localTable) + " SELECT * FROM newdb." + lib().bq(table);
    // Each key once: its rows all come with the first of them.
    std::set<std::string> done;
    beginUpdate();
    for (int i = 0; i < incoming.Count(); ++i) {
        const std::string v = incoming.Strings(i);
        if (!done.insert(v).second) continue;
        const bool have = local.IndexOf(v) >= 0;
        if (have && !overwriteExistingOfSameName) continue;
        const std::string key = " WHERE " + lib().bq(indexcol) + " = " + lib().q(v);
        if (have) ExecSQL("DELETE FROM " + lib().bq(localTable) + key);
        if (ExecSQL(into + key)) result = true;
    }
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
    const bool keyed = indexcols && indexcols->Count() > 0;
    beginUpdate();
    if (theirs.StartRead(wherestr))
        while (theirs.nextRow()) {
            // The key as the other row holds it, apostrophes and all.
            std::string condition;
            for (int k = 0; keyed && k < indexcols->Count(); ++k) {
                TLiteColumn* c = theirs.namedItem(indexcols->Strings(k));
                const std::string value =
                    c->startIndex >= 0 ? other.db.getstr(theirs.stmt, c->startIndex) : "";
                condition +=
                    (k > 0 ? " AND " : "") + lib().bq(indexcols->Strings(k)) + " = " + lib().q(value);
            }
            const bool found = keyed && mine.exists(condition);
            for (int i = 0; i < theirs.columns()->Count(); ++i) {
                TLiteColumn* target = mine.namedItem(theirs.columns()->Strings(i));
                if (target->primary || target == mine.dummycol.get()) continue;
                target->assign(theirs.item(i));
            }
            if (found)
                mine.update(condition);
            else
                mine.insertNew();
        }
    endUpdate();
    return true;
}
