// TliteDB: creating, deleting and renaming tables, and adding, inserting, renaming, reordering and
// deleting columns. An existing table changes its columns by a rebuild through the scratch table
// "t1_backup" in the same database.
#include "forms.h"
#include "r_sqlite.h"
#include "r_sqlite_internal.h"

using namespace r_sqlApi;
using namespace r_sqlite_internal;

namespace {

// ---- reading stored definitions ----
// A stored CREATE TABLE is read as SQL: quotes of every kind ('…', "…", `…` and […]) and
// comments (-- to the line end, /* … */) are stepped over whole, so that a comma or parenthesis
// inside them counts for nothing.

// The end (one past) of the quoted run or comment starting at i, or i itself when none starts there.
size_t skipQuotedOrComment(const std::string& s, size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        for (size_t j = i + 1; j < s.size(); ++j)
            if (s[j] == close) {
                // A doubled quote stands for itself inside the run.
                if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        return s.size();
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        const size_t end = s.find('\n', i);
        return end == std::string::npos ? s.size() : end + 1;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        const size_t end = s.find("*/", i + 2);
        return end == std::string::npos ? s.size() : end + 2;
    }
    return i;
}

bool isComment(const std::string& s, size_t i) {
    return (s[i] == '-' || s[i] == '/') && skipQuotedOrComment(s, i) != i;
}

// The column list of a CREATE TABLE: the first "(" outside quotes and its matching ")". False when
// the text has none.
bool columnList(const std::string& sql, size_t& open, size_t& close) {
    int depth = 0;
    for (size_t i = 0; i < sql.size();) {
        const size_t skipped = skipQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (sql[i] == '(') {
            if (depth++ == 0) open = i;
        } else if (sql[i] == ')' && depth > 0 && --depth == 0) {
            close = i;
            return true;
        }
        ++i;
    }
    return false;
}

// The definitions of a column list, split at its top-level commas; comments are left out and each
// piece is trimmed.
std::vector<std::string> splitDefinitions(const std::string& list) {
    std::vector<std::string> result;
    std::string piece;
    int depth = 0;
    for (size_t i = 0; i < list.size();) {
        const size_t skipped = skipQuotedOrComment(list, i);
        if (skipped != i) {
            piece += isComment(list, i) ? std::string(" ") : list.substr(i, skipped - i);
            i = skipped;
            continue;
        }
        const char c = list[i++];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            result.push_back(Trim(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!Trim(piece).empty() || !result.empty()) result.push_back(Trim(piece));
    return result;
}

// The column name of a definition: a name between quotes of any kind without them (a doubled
// quote inside read as one), else the text before the first blank or parenthesis.
std::string definitionName(const std::string& piece) {
    if (piece.empty()) return {};
    const char c = piece[0];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        const size_t end = skipQuotedOrComment(piece, 0);
        std::string inner = piece.substr(1, end > 1 ? end - 2 : 0);
        if (close != ']') {
            const std::string two(2, close);
            for (size_t at = inner.find(two); at != std::string::npos; at = inner.find(two, at + 1))
                inner.erase(at, 1);
        }
        return inner;
    }
    size_t end = 0;
    while (end < piece.size() && static_cast<unsigned char>(piece[end]) > ' ' && piece[end] != '(') ++end;
    return piece.substr(0, end);
}

// A table constraint (which must follow every column definition) rather than a column.
bool isTableConstraint(const std::string& piece) {
    const std::string word = UpperCase(definitionName(piece));
    if (!piece.empty() && (piece[0] == '\'' || piece[0] == '"' || piece[0] == '`' || piece[0] == '['))
        return false;
    for (const char* w : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
        if (word == w) return true;
    return false;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) result += separator;
        result += items[i];
    }
    return result;
}

// The names of a list between backquotes, joined.
std::string namesList(const TStrings* names, const std::string& separator) {
    std::vector<std::string> quoted;
    for (int i = 0; i < names->Count(); ++i) quoted.push_back(lib().bq(names->Strings(i)));
    return joined(quoted, separator);
}

} // namespace

// ---- tables ----

bool TliteDB::createTable(const std::string& tablename, TStrings* fields) {
    if (!fields || fields->Count() == 0) return false;
    std::vector<std::string> columns;
    for (int i = 0; i < fields->Count(); ++i) {
        const intptr_t code = fields->Ids(i);
        const char* type = code == 3 ? "INTEGER" : code == 6 ? "REAL" : code == 15 ? "BLOB" : "TEXT";
        columns.push_back(lib().bq(fields->Strings(i)) + " " + type);
    }
    const std::string sql =
        "CREATE TABLE IF NOT EXISTS " + lib().bq(tablename) + " (" + joined(columns, ", ") + ");";
    if (ftables->IndexOf(tablename) >= 0) deleteTable(tablename);
    if (!beginUpdate()) return false;
    const bool result = ExecSQL(sql);
    if (!endUpdate() || !result) return false;
    if (ftables->IndexOf(tablename) < 0) ftables->Add(tablename);
    return true;
}

void TliteDB::createtable(const std::string& creationstr) {
    if (beginUpdate()) {
        ExecSQL(creationstr);
        endUpdate();
    }
    gettables();
}

void TliteDB::startTable(const std::string& tablename) {
    fNewTable = tablename;
    newfields->Clear();
    newfieldnames->Clear();
}

void TliteDB::addField(const std::string& fieldname, int ftType) {
    addField(fieldname, ftType, "");
}

void TliteDB::addField(const std::string& fieldname, int ftType, const std::string& Default) {
    insertField("", fieldname, ftType, -1, Default, 0);
}

void TliteDB::addPrimaryKeyField(const std::string& fieldname, int ftType) {
    insertField("", fieldname, ftType, -1, "", 1);
}

std::string TliteDB::NewTableStr(const std::string& tablename) {
    if (newfields->Count() == 0) return {};
    std::vector<std::string> defs;
    for (int i = 0; i < newfields->Count(); ++i) defs.push_back(newfields->Strings(i));
    newfields->Clear();
    newfieldnames->Clear();
    return "CREATE TABLE " + lib().bq(tablename) + " (" + joined(defs, ", ") + ");";
}

int TliteDB::finishTable() {
    const std::string sql = NewTableStr(fNewTable);
    if (sql.empty()) return -1;
    if (ftables->IndexOf(fNewTable) >= 0) deleteTable(fNewTable);
    if (!beginUpdate()) return -1;
    const bool done = ExecSQL(sql);
    if (!endUpdate() || !done) return -1;
    return ftables->Add(fNewTable);
}

bool TliteDB::Addcolumns() {
    if (newfields->Count() == 0) return false;
    std::vector<std::string> defs;
    for (int i = 0; i < newfields->Count(); ++i) defs.push_back(newfields->Strings(i));
    newfields->Clear();
    newfieldnames->Clear();
    const std::string table = lib().bq(fNewTable);
    return inOwnTransaction([&] {
        for (const std::string& def : defs)
            if (!ExecSQL("ALTER TABLE " + table + " ADD COLUMN " + def)) return false;
        return true;
    });
}

void TliteDB::createSettingsTable() {
    if (tableExists("settings")) return;
    startTable("settings");
    addField("group", 1);
    addField("key", 1);
    addField("value", 1);
    addField("blob", 15);
    finishTable();
}

bool TliteDB::deleteTable(const std::string& tablename) {
    std::string name = tablename;
    if (!name.empty() && name[0] == '`') name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
    if (!tableExists(name)) return true;
    if (!beginUpdate()) return false;
    const std::string target = name.find(".'") != std::string::npos ? name : lib().bq(name);
    const bool result = ExecSQL("DROP TABLE IF EXISTS " + target + ";");
    if (!endUpdate() || !result) return false;
    const int at = ftables->IndexOf(name);
    if (at >= 0) ftables->Delete(at);
    return true;
}

bool TliteDB::renameTable(const std::string& oldname, const std::string& newname) {
    if (newname.empty() || ftables->IndexOf(newname) >= 0 || !tableExists(oldname)) return false;
    if (!ExecSQL("ALTER TABLE " + lib().bq(oldname) + " RENAME TO " + lib().bq(newname), memArray{}, false))
        return false;
    const int at = ftables->IndexOf(oldname);
    if (at >= 0)
        ftables->setStrings(at, newname);
    else
        ftables->Add(newname);
    return true;
}

std::string TliteDB::TableCreationStr(const std::string& tablename) {
    std::string name = tablename;
    std::string catalogue = "sqlite_master";
    // "alias.table" names a table of an attached database, unless a table of the whole name exists.
    if (name.find('.') != std::string::npos && !tableExists(name)) {
        catalogue = os->GetnextEx(name, U'.') + ".sqlite_master";
    }
    if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'' || name[0] == '`') && name.back() == name[0]) {
        // A quote inside the name stands doubled.
        const std::string quote(1, name[0]);
        std::string inner = name.substr(1, name.size() - 2);
        for (size_t at = inner.find(quote + quote); at != std::string::npos;
             at = inner.find(quote + quote, at + 1))
            inner.erase(at, 1);
        name = inner;
    }
    if (!tableExists(catalogue, name)) return {};
    return getstr("SELECT sql FROM " + catalogue + " WHERE type = 'table' AND `name` = " + lib().q(name) +
                  " COLLATE NOCASE");
}

std::string TliteDB::TableCreationStr(const std::string& tablename, TStrings* columnswanted) {
    if (!columnswanted) return {};
    for (int i = 0; i < columnswanted->Count(); ++i) columnswanted->setIds(i, 0);
    const std::string sql = TableCreationStr(tablename);
    size_t open = 0, close = 0;
    if (!columnList(sql, open, close)) return {};
    std::vector<std::string> kept;
    for (const std::string& piece : splitDefinitions(sql.substr(open + 1, close - open - 1))) {
        const std::string name = definitionName(piece);
        for (int i = 0; i < columnswanted->Count(); ++i)
            if (columnswanted->Ids(i) == 0 && SameText(columnswanted->Strings(i), name)) {
                kept.push_back(piece);
                columnswanted->setIds(i, static_cast<intptr_t>(kept.size()));
                break;
            }
    }
    if (kept.empty()) return {};
    std::vector<std::string> ordered;
    for (int i = 0; i < columnswanted->Count(); ++i)
        if (const intptr_t id = columnswanted->Ids(i); id > 0)
            ordered.push_back(kept[static_cast<size_t>(id - 1)]);
    return "CREATE TABLE " + lib().bq(tablename) + " (" + joined(ordered, ",\r") + ")";
}

bool TliteDB::copyTableStructure(const std::string& original, const std::string& newname) {
    return copyTableStructure(original, newname, nullptr);
}

bool TliteDB::copyTableStructure(const std::string& original, const std::string& newname,
                                 TStrings* columnswanted) {
    if (newname.empty() || SameText(original, newname)) return false;
    // The definition is read before anything is deleted.
    const std::string def =
        columnswanted ? TableCreationStr(original, columnswanted) : TableCreationStr(original);
    size_t open = 0, close = 0;
    if (!columnList(def, open, close)) return false;
    const bool qualified = newname.find(".'") != std::string::npos;
    if (!qualified && tableExists(newname) && !deleteTable(newname)) return false;
    const std::string target = qualified ? newname : lib().bq(newname);
    if (!ExecSQL("CREATE TABLE " + target + " " + def.substr(open))) return false;
    if (!qualified && ftables->IndexOf(newname) < 0) ftables->Add(newname);
    return true;
}

// ---- columns ----

// The definition of a column: its name between apostrophes, its declared word, the option and
// the default made by the rules of its field-type code. The key codes 14 and 25 give 3 back, the
// type the column reads as.
std::string TliteDB::columnDefinition(const std::string& fieldname, int& ftType, std::string Default,
                                      int option) const {
    static const char* const options[] = {"", " PRIMARY KEY", " UNIQUE", " NOT NULL",
                                          " NOT NULL PRIMARY KEY"};
    const std::string word = lib().TypeName(ftType);
    auto quoteUnlessQuoted = [&Default] {
        if (!Default.empty() && Default[0] != '\'') Default = lib().q(Default);
    };
    switch (ftType) {
    case 11:
        Default = Default.empty() ? "(strftime('%Y-%m-%dT%H:%M:%fZ','now'))" : lib().q(Default);
        break;
    case 1:
        if (Default == "empty" || Default == "null")
            Default = "''";
        else
            quoteUnlessQuoted();
        break;
    case 16:
        if (!Default.empty()) Default = lib().q(Default);
        break;
    case 14:
    case 25:
        ftType = 3;
        break;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 20:
    case 26:
    case 28:
    case 52:
        if (Default.empty()) Default = "0";
        break;
    case 5:
        if (Default.empty())
            Default = "'no'";
        else
            quoteUnlessQuoted();
        break;
    case 51:
        Default = Default.empty() ? "'black:40'" : lib().q(Default);
        break;
    default:
        if (lib().genericType(ftType) == 1) {
            if (Default == "empty")
                Default = "''";
            else
                quoteUnlessQuoted();
        }
        break;
    }
    if (SameText(Default, "null")) Default.clear();
    std::string result = lib().q(fieldname) + " " + word;
    if (option > 0 && option < static_cast<int>(std::size(options))) result += options[option];
    if (!Default.empty()) result += " DEFAULT " + Default;
    return result;
}

// Copies the table into "t1_backup" (made with backupDef), checks that every row is there, and
// only then drops the table, makes it anew with newDef and copies the rows back; all in one
// transaction, so that a failing step leaves the table as it was.
// The indexes and triggers of the table are dropped with it: they are made anew once the rows are
// back (a trigger made before would fire on them). One that names a column the table no longer
// has cannot be made again; that is reported, and the others stand.
bool TliteDB::rebuild(const std::string& table, const std::string& backupDef, const std::string& copyOut,
                      const std::string& newDef, const std::string& copyBack) {
    const int rows = GetRowCount(table);
    std::vector<std::string> dependents;
    sqlite3_stmt* stmt = start(
        "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = " + lib().q(table) +
        " COLLATE NOCASE AND sql IS NOT NULL ORDER BY type, rowid");
    while (getnext(stmt)) dependents.push_back(getstr(stmt, 0));
    finish(stmt);
    const auto remake = [&] {
        for (const std::string& sql : dependents) ExecSQL(sql);
        return true;
    };
    return inOwnTransaction([&] {
        return ExecSQL("DROP TABLE IF EXISTS t1_backup") && ExecSQL("CREATE TABLE t1_backup " + backupDef) &&
               ExecSQL(copyOut) && GetRowCount("t1_backup") == rows &&
               ExecSQL("DROP TABLE " + lib().bq(table)) &&
               ExecSQL("CREATE TABLE " + lib().bq(table) + " " + newDef) && ExecSQL(copyBack) && remake() &&
               ExecSQL("DROP TABLE IF EXISTS t1_backup");
    });
}

bool TliteDB::insertField(const std::string& tablename, const std::string& fieldname, int ftType, int index,
                          const std::string& Default) {
    return insertField(tablename, fieldname, ftType, index, Default, 0);
}

bool TliteDB::insertField(const std::string& tablename, const std::string& fieldname, int ftType, int index,
                          const std::string& Default, int option) {
    int code = ftType;
    const std::string def = columnDefinition(fieldname, code, Default, option);
    if (tablename.empty()) {
        newfields->AddId(def, code);
        newfieldnames->Add(fieldname);
        return true;
    }
    if (!tableExists(tablename)) return false;
    const std::string cols = namesList(columnNames(tablename), ",");
    const std::string sql = TableCreationStr(tablename);
    size_t open = 0, close = 0;
    if (!columnList(sql, open, close)) return false;
    const std::string old = sql.substr(open + 1, close - open - 1);
    std::vector<std::string> defs = splitDefinitions(old);
    // Column definitions come before the table's constraints: a column is inserted among them.
    int columns = 0;
    while (columns < static_cast<int>(defs.size()) && !isTableConstraint(defs[static_cast<size_t>(columns)]))
        ++columns;
    const int at = index < 0 || index > columns ? columns : index;
    defs.insert(defs.begin() + at, def);
    return rebuild(tablename, "(" + old + ")", "INSERT INTO `t1_backup` SELECT * FROM " + lib().bq(tablename),
                   "(" + joined(defs, ",") + ")",
                   "INSERT INTO " + lib().bq(tablename) + " (" + cols + ") SELECT " + cols +
                       " FROM `t1_backup`");
}

bool TliteDB::addField(const std::string& tablename, const std::string& fieldname, int ftType,
                       const std::string& Default) {
    return insertField(tablename, fieldname, ftType, -1, Default, 0);
}

bool TliteDB::addPrimaryKeyField(const std::string& tablename, const std::string& fieldname, int ftType,
                                 const std::string& Default) {
    return insertField(tablename, fieldname, ftType, -1, Default, 1);
}

bool TliteDB::addUniqueField(const std::string& tablename, const std::string& fieldname, int ftType,
                             const std::string& Default) {
    return insertField(tablename, fieldname, ftType, -1, Default, 2);
}

bool TliteDB::ReorderColumns(const std::string& table, TStrings* columnswanted) {
    if (!columnswanted || columnswanted->Count() == 0) return false;
    const std::string cols = namesList(columnswanted, ", ");
    const std::string sql = TableCreationStr(table, columnswanted);
    size_t open = 0, close = 0;
    if (!columnList(sql, open, close)) return false;
    const std::string def = sql.substr(open);
    return rebuild(table, def,
                   "INSERT INTO `t1_backup` (" + cols + ") SELECT " + cols + " FROM " + lib().bq(table), def,
                   "INSERT INTO " + lib().bq(table) + " (" + cols + ") SELECT " + cols + " FROM `t1_backup`");
}

bool TliteDB::swapColumns(const std::string& table, const std::string& colnameA,
                          const std::string& colnameB) {
    if (!tableExists(table)) return false;
    TStringList* names = columnNames(table);
    const int a = names->IndexOf(colnameA);
    const int b = names->IndexOf(colnameB);
    if (a < 0 || b < 0) return false;
    names->Exchange(a, b);
    TStringList wanted;
    wanted.Assign(*names);
    return ReorderColumns(table, &wanted);
}

bool TliteDB::renameColumn(const std::string& table, const std::string& oldname, const std::string& newname) {
    if (newname.empty() || !tableExists(table) || !columnExists(table, oldname) ||
        columnExists(table, newname))
        return false;
    TStringList wanted;
    wanted.Assign(*columnNames(table));
    const int at = wanted.IndexOf(oldname);
    if (at < 0) return false;
    if (!addField(table, newname, ColumnType(table, oldname), "")) return false;
    // The values as they are stored (blobs and numbers too); NULL and empty cells keep the new
    // column's default.
    const std::string from = lib().bq(oldname);
    if (!setColumns(table, lib().bq(newname) + " = " + from, from + " IS NOT NULL AND " + from + " <> ''"))
        return false;
    wanted.setStrings(at, newname);
    return ReorderColumns(table, &wanted);
}

bool TliteDB::DeleteColumn(const std::string& table, const std::string& name) {
    TStringList wanted;
    wanted.Assign(*columnNames(table));
    const int at = wanted.IndexOf(name);
    if (at < 0) return false;
    wanted.Delete(at);
    if (Application) Application->ProcessMessages();
    return ReorderColumns(table, &wanted);
}

bool TliteDB::DeleteColumns(const std::string& table, const std::string& barList) {
    TStringList wanted;
    wanted.Assign(*columnNames(table));
    bool found = false;
    std::string rest = barList;
    while (!rest.empty()) {
        const int at = wanted.IndexOf(os->GetnextEx(rest, U'|'));
        if (at < 0) continue;
        wanted.Delete(at);
        found = true;
    }
    return found && ReorderColumns(table, &wanted);
}
