#include "r_ExcelLite.h"

#include "r_Data.h"
#include "r_dbase.h"
#include "r_readers.h"
#include "r_sqlite.h"
#include "r_xmlLite.h"
#include "sysutils.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <unistd.h>

namespace {

// Column references of a sheet go up to XFD (16,384 columns).
constexpr int lastSheetColumn = 16384;

// A tag's name without its namespace prefix ("x:row" is "row").
std::string_view localName(const std::string& tag) {
    const size_t colon = tag.find(':');
    return colon == std::string::npos ? std::string_view(tag) : std::string_view(tag).substr(colon + 1);
}

// The column index of a cell reference's leading capital letters (A is 0, Z 25, AA 26, BA 52);
// -1 without letters or past the last column a sheet can have.
int columnOf(std::string_view ref) {
    int col = 0;
    size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        col = col * 26 + (ref[i] - 'A' + 1);
        if (col > lastSheetColumn) return -1;
    }
    return i == 0 ? -1 : col - 1;
}

// Whether a part's tags nest, which the tokenizer does not check: every end tag closes the
// element opened last, and the part ends with every element closed and no tag cut short.
// Declarations, comments and instructions open nothing.
struct TwellFormed {
    std::vector<std::string> open;
    std::string problem;
    // After each token; false once the part is found broken.
    bool take(const TxmlLite& x) {
        if (!problem.empty()) return false;
        const std::string& t = x.tag();
        if (x.xmlType() == 1) {
            if (!t.empty() && t[0] != '?' && t[0] != '!') open.push_back(t);
        } else if (x.xmlType() == 3) {
            if (open.empty())
                problem = "</" + t + "> closes no element";
            else if (open.back() != t)
                problem = "</" + t + "> closes <" + open.back() + ">";
            else
                open.pop_back();
        }
        return problem.empty();
    }
    // At the end of the part, once readNext gave false.
    bool finish(const TxmlLite& x) {
        if (!problem.empty()) return false;
        const size_t at = x.last.find_first_not_of(" \t\r\n");
        if (at != std::string::npos && x.last[at] == '<')
            problem = "it ends inside a tag";
        else if (!open.empty())
            problem = "it ends inside <" + open.back() + ">";
        return problem.empty();
    }
};

// Character references decoded; most texts have none.
std::string decoded(const std::string& s) {
    return s.find('&') == std::string::npos ? s : os->decodeFromHTML(s);
}

// A part of the package named by a relationship's target: read from the folder "xl/", or from the
// package's root when it begins with "/", with "." and ".." resolved. Empty when it would lead out
// of the package.
std::string partPath(std::string target) {
    std::replace(target.begin(), target.end(), '\\', '/');
    if (target.empty()) return {};
    std::vector<std::string> parts;
    if (target[0] != '/') parts.push_back("xl");
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& p : parts) result += (result.empty() ? "" : "/") + p;
    return result;
}

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the workbook part and its relationships tell of an unzipped workbook.
struct TbookParts {
    std::vector<std::string> names;
    std::vector<std::string> files; // each sheet's part, parallel to names
    bool named = false;             // the names came from the workbook part
    std::string sharedStrings = "xl/sharedStrings.xml";
    // What was wrong with the workbook part or its relationships; empty when both read whole.
    std::string problem;
};

TbookParts readBook(const std::string& root) {
    TbookParts book;
    // The relationships of the workbook part: id to part.
    std::map<std::string, std::string> targets;
    {
        TxmlLite x;
        std::string s;
        TwellFormed check;
        if (os->FileExists(root + "xl/_rels/workbook.xml.rels") &&
            x.setname(root + "xl/_rels/workbook.xml.rels")) {
            while (x.readNext(s)) {
                if (!check.take(x)) break;
                if ((x.xmlType() != 1 && x.xmlType() != 4) || localName(x.tag()) != "Relationship") continue;
                if (x.attribute("TargetMode", "") == "External") continue;
                const std::string part = partPath(decoded(x.attribute("Target", "")));
                if (part.empty()) continue;
                targets[decoded(x.attribute("Id", ""))] = part;
                if (endsWith(x.attribute("Type", ""), "/sharedStrings")) book.sharedStrings = part;
            }
            if (!check.finish(x))
                book.problem = "the part xl/_rels/workbook.xml.rels is not well-formed: " + check.problem;
        }
    }
    if (os->FileExists(root + "xl/workbook.xml")) {
        TxmlLite x;
        std::string s;
        TwellFormed check;
        if (x.setname(root + "xl/workbook.xml")) {
            while (x.readNext(s)) {
                if (!check.take(x)) break;
                if ((x.xmlType() != 1 && x.xmlType() != 4) || localName(x.tag()) != "sheet") continue;
                std::string file = "xl/worksheets/sheet" + std::to_string(book.names.size() + 1) + ".xml";
                const TStringList* attributes = x.getatt();
                std::string name;
                for (int i = 0; i < attributes->Count(); ++i) {
                    const std::string key = attributes->Names(i);
                    if (key == "name") name = decoded(attributes->ValueFromIndex(i));
                    if (key.size() > 3 && endsWith(key, ":id")) {
                        const auto it = targets.find(decoded(attributes->ValueFromIndex(i)));
                        if (it != targets.end()) file = it->second;
                    }
                }
                book.names.push_back(name);
                book.files.push_back(file);
            }
            // A sheet list cut short would name fewer sheets, or none (and the files' names stand in).
            if (!check.finish(x))
                book.problem += (book.problem.empty() ? "" : "; ") +
                                std::string("the workbook part xl/workbook.xml is not well-formed: ") +
                                check.problem + "; " + std::to_string(book.names.size()) +
                                " sheets are listed from it";
        } else {
            book.problem = "the workbook part xl/workbook.xml cannot be read";
        }
        book.named = !book.names.empty();
    }
    if (book.names.empty()) {
        TStringList list;
        os->ShortFileList(root + "xl/worksheets/", "xml", &list);
        list.Sort();
        for (int i = 0; i < list.Count(); ++i) {
            const std::string& file = list.Strings(i);
            book.names.push_back(file.substr(0, file.size() - 4));
            book.files.push_back("xl/worksheets/" + file);
        }
    }
    return book;
}

// Removes a work folder with all it holds. Whatever an archive put there goes, hidden files and
// links too (the environment's clearDirectory passes over dot-files); links are removed, never
// followed.
void removeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A new folder of its own under the program's temporary folder's "Excel/"; empty when none could
// be made.
std::string newWorkFolder(const std::string& prefix) {
    const std::string base = os->getTempDir() + "Excel/";
    if (!os->MakeDirectory(base)) return {};
    std::string name = base + prefix + "-XXXXXX";
    return ::mkdtemp(name.data()) ? name : std::string();
}

// A whole number of at most 18 digits written the way SQLite writes it back.
bool plainInteger(std::string_view s) {
    if (s.empty()) return false;
    const size_t digits = s.size() - (s[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 18) return false;
    const size_t first = s.size() - digits;
    if (s[first] == '0' && (digits > 1 || first > 0)) return false;
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(first), s.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// ---- listing sheets ----

bool getSheets(const std::string& filename, TStrings* list) {
    if (!list || !os->FileExists(filename)) return false;
    const std::string folder = newWorkFolder("list");
    if (folder.empty()) return false;
    Tzip z;
    const bool unzipped = z.unzip(filename, folder + "/");
    bool whole = unzipped;
    if (unzipped) {
        const TbookParts book = readBook(folder + "/");
        for (const std::string& name : book.names) list->Add(name);
        whole = book.problem.empty();
    }
    removeFolder(folder);
    return whole;
}

// ==== TxlsxRead ====

TxlsxRead::TxlsxRead(const std::string& filename)
    : fname(filename), fsheets(std::make_unique<TStringList>()) {
    dir = newWorkFolder("xlsx");
    uid = dir.empty() ? std::string() : dir.substr(dir.size() - 6);
    init();
}

TxlsxRead::~TxlsxRead() {
    dropTable();
    if (!dir.empty()) removeFolder(dir);
}

std::string TxlsxRead::bookDir() const {
    return dir + "/book/";
}

// ---- the workbook ----

void TxlsxRead::init() {
    dropTable();
    fsheets->Clear();
    sheetFiles.clear();
    strings.clear();
    namedSheets = false;
    if (dir.empty()) {
        seterr("init: no work folder could be made in " + os->getTempDir());
        return;
    }
    removeFolder(bookDir());
    dt = os->FileLastModified(fname);
    os->MakeDirectory(bookDir());
    Tzip z;
    if (!z.unzip(fname, bookDir())) seterr("init: " + fname + ": " + z.err);
    getsheets();
    readSharedStrings();
}

bool TxlsxRead::OriginalChanged() const {
    return os->FileLastModified(fname) > dt;
}

void TxlsxRead::getsheets() {
    const TbookParts book = readBook(bookDir());
    if (!book.problem.empty()) {
        seterr("getsheets: " + book.problem);
        log(err());
    }
    fsheets->Clear();
    for (const std::string& name : book.names) fsheets->Add(name);
    sheetFiles = book.files;
    namedSheets = book.named;
    sharedStringsFile = book.sharedStrings;
}

void TxlsxRead::refreshFromOriginal() {
    if (OriginalChanged()) init();
    getsheets();
    std::string name = fsheet;
    if (fsheets->IndexOf(name) < 0) name = fsheets->Count() > 0 ? fsheets->Strings(0) : std::string();
    setSheet(name);
}

// One string per entry: the text of every run joined, the phonetic runs left out.
void TxlsxRead::readSharedStrings() {
    strings.clear();
    stringsProblem.clear();
    const std::string file = bookDir() + sharedStringsFile;
    TxmlLite x;
    x.rawText = true;
    if (!os->FileExists(file)) {
        stringsProblem = "the workbook has no shared string part " + sharedStringsFile;
        return;
    }
    if (!x.setname(file)) {
        // The part is named as the workbook names it, not by the work folder's path.
        stringsProblem = "the shared string part " + sharedStringsFile + " cannot be read";
        seterr("init: " + stringsProblem);
        log(err());
        return;
    }
    bool inEntry = false;
    bool inText = false;
    bool phonetic = false;
    std::string entry;
    std::string s;
    TwellFormed check;
    while (x.readNext(s)) {
        if (!check.take(x)) break;
        const int kind = x.xmlType();
        if (kind == 2) {
            if (inEntry && inText && !phonetic) entry += s;
            continue;
        }
        if (kind == 0) continue;
        const std::string_view tag = localName(x.tag());
        if (tag == "si") {
            if (kind == 1) {
                inEntry = true;
                entry.clear();
            } else if (kind == 3 && inEntry) {
                strings.push_back(decoded(entry));
                inEntry = false;
            } else if (kind == 4) {
                strings.emplace_back();
            }
        } else if (tag == "t") {
            inText = kind == 1;
        } else if (tag == "rPh") {
            phonetic = kind == 1;
        }
    }
    if (!check.finish(x)) {
        stringsProblem = "the shared string part " + sharedStringsFile + " is not well-formed (" +
                         check.problem + ") after " + std::to_string(strings.size()) + " strings";
        seterr("init: " + stringsProblem);
        log(err());
    }
}

void TxlsxRead::dropTable() {
    if (db) db->close();
    db.reset();
    fcolumns.reset();
    lastrow = -1;
    rowvalues.clear();
    frecords = -1;
    if (!dir.empty() && os->FileExists(dir + "/temp.db")) os->deletefile(dir + "/temp.db");
}

// ---- loading a sheet ----

namespace {

struct Tcell {
    std::string text;
    bool quoted = false; // text, not a number
    bool filled = false;
    int type = 3; // what the cell says of its column: 1 text, 3 number, 5 yes/no
};

std::string_view trimmed(std::string_view s) {
    size_t start = 0;
    size_t end = s.size();
    while (start < end && static_cast<unsigned char>(s[start]) <= ' ') ++start;
    while (end > start && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
    return s.substr(start, end - start);
}

// A non-negative whole number of at most nine digits; -1 for anything else.
int smallIndex(std::string_view s) {
    if (s.empty() || s.size() > 9) return -1;
    int v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

// The cells go into the table through one prepared statement, each bound as what it is: an empty
// cell 0, a whole number as an integer, any other text as text (the columns have no type of their
// own, so that "01234" or a number of twenty digits stays as written).
void TxlsxRead::setSheet(const std::string& name) {
    dropTable();
    fchanged = false;
    if (fsheets->Count() == 0) return;
    seterr("");
    int position = fsheets->IndexOf(name);
    if (position < 0) position = 0;
    fsheet = fsheets->Strings(position);
    TxmlLite x;
    x.rawText = true;
    if (!x.setname(bookDir() + sheetFiles[static_cast<size_t>(position)])) {
        seterr("setSheet: the sheet \"" + fsheet + "\" has no part " +
               sheetFiles[static_cast<size_t>(position)]);
        return;
    }

    std::vector<Tcell> cells;
    std::vector<int> types;         // per column: 1 text, 3 number, 5 yes/no
    int colcount = -1;              // the columns, once the header row is read
    int missingStrings = 0;         // shared-string cells whose string the table lacks
    int beyond = 0;                 // cells past the last column the work database can have
    int widened = 0;                // columns added for rows wider than the header
    int cellType = 3;               // what the cell being read says of its column
    std::vector<std::string> lower; // the column names in lower case, to keep them apart
    TwellFormed check;
    bool inRow = false;
    bool rowEmpty = true;
    int i = 0;        // the rows counted, the header first
    int cellKind = 0; // 0 a value, 1 a shared string, 2 a formula's text, 3 an inline string
    int cellCol = -1;
    int nextCol = 0;
    bool wantValue = false;
    bool inInline = false;
    bool inInlineText = false;
    bool phonetic = false;
    bool stopped = false;
    std::string inlineText;
    sqlite3_stmt* insert = nullptr;
    TsqlBase* lib = nullptr; // the binding, made with the work database

    auto setCell = [&](std::string_view text, bool quoted) {
        if (cellCol < 0) return;
        if (cellCol >= maxSheetColumns) {
            ++beyond;
            return;
        }
        if (static_cast<size_t>(cellCol) >= cells.size()) cells.resize(static_cast<size_t>(cellCol) + 1);
        Tcell& c = cells[static_cast<size_t>(cellCol)];
        c.text.assign(text);
        // Text of a cell never holds a NUL byte; one in a damaged part would cut a value short.
        if (c.text.find('\0') != std::string::npos)
            c.text.erase(std::remove(c.text.begin(), c.text.end(), '\0'), c.text.end());
        c.quoted = quoted;
        c.filled = true;
        c.type = cellType;
        rowEmpty = false;
    };
    // A column name of its own: the text, or "col" + its number when empty, made unique.
    auto uniqueName = [&](const std::string& text, int c) {
        const std::string raw = text.empty() ? "col" + std::to_string(c + 1) : text;
        // Column names are told apart without regard to ASCII case, as the database does.
        std::string unique = raw;
        for (int k = 1; std::find(lower.begin(), lower.end(), LowerCase(unique)) != lower.end(); ++k)
            unique = raw + " (" + std::to_string(k) + ")";
        lower.push_back(LowerCase(unique));
        return unique;
    };
    auto prepareInsert = [&](int n) {
        std::string parameters;
        for (int c = 0; c < n; ++c) parameters += c > 0 ? ",?" : "?";
        if (insert) db->finish(insert);
        insert = db->start("INSERT INTO `data` VALUES (" + parameters + ")");
        return insert != nullptr;
    };
    auto startTable = [&](int n) -> bool {
        db = TliteDB::createForWriting();
        lib = r_sqlite::q;
        db->onError = [this](TObject*) { seterr("setSheet: " + db->errorText); };
        db->setfile(dir + "/temp.db");
        if (!db->valid()) return false;
        db->RawExecSQL("PRAGMA encoding = 'UTF-8'");
        fcolumns = std::make_unique<Tcolumns>();
        std::string definition;
        for (int c = 0; c < n; ++c) {
            const Tcell& cell = cells[static_cast<size_t>(c)];
            const std::string unique = uniqueName(cell.filled ? cell.text : std::string(), c);
            definition += (c > 0 ? ", " : "") + lib->bq(unique) + " DEFAULT 0";
            Tcolumn* column = fcolumns->Add(3, unique);
            column->readOnly = true;
        }
        db->createtable("CREATE TABLE `data` (" + definition + ")");
        if (!db->tableExists("data")) return false;
        rowvalues.assign(static_cast<size_t>(n), std::string());
        if (!db->beginUpdate()) return false;
        return prepareInsert(n);
    };
    // A data row wider than the header: its further cells get columns named as an empty header
    // cell is, typed by this first row that has them; the rows before hold 0 there, as an empty
    // cell does.
    auto widen = [&](int n) -> bool {
        for (int c = colcount; c < n; ++c) {
            const Tcell& cell = cells[static_cast<size_t>(c)];
            const std::string unique = uniqueName("", c);
            if (!db->ExecSQL("ALTER TABLE `data` ADD COLUMN " + lib->bq(unique) + " DEFAULT 0")) return false;
            Tcolumn* column = fcolumns->Add(3, unique);
            column->readOnly = true;
            const int type = cell.filled ? cell.type : 3;
            if (type != 3) column->settype(type);
            types.push_back(type);
            ++widened;
        }
        colcount = n;
        rowvalues.assign(static_cast<size_t>(n), std::string());
        return prepareInsert(n);
    };
    auto insertRow = [&]() -> bool {
        for (int c = 0; c < colcount; ++c) {
            const Tcell& cell = cells[static_cast<size_t>(c)];
            if (!cell.filled)
                lib->SQLite3_Bind_int(insert, c + 1, 0);
            else if (!cell.quoted && plainInteger(cell.text))
                lib->SQLite3_Bind_int64(insert, c + 1, std::strtoll(cell.text.c_str(), nullptr, 10));
            else
                lib->SQLite3_BindText(insert, c + 1, cell.text.data(), static_cast<int>(cell.text.size()),
                                      r_sqlApi::SQLITE_STATIC);
        }
        db->getnext(insert);
        const bool done = db->lastGetNext == r_sqlApi::SQLITE_DONE;
        if (!done) db->RaiseError("Error adding a row of the sheet \"" + fsheet + "\"", "INSERT INTO `data`");
        db->reset(insert);
        return done;
    };
    auto endRow = [&]() -> bool {
        inRow = false;
        if (rowEmpty) return true;
        if (i == 0) {
            int n = 0;
            for (int c = 0; c < static_cast<int>(cells.size()); ++c)
                if (cells[static_cast<size_t>(c)].filled && !cells[static_cast<size_t>(c)].text.empty())
                    n = c + 1;
            // A header row of empty texts names nothing: the next row is the header.
            if (n == 0) return true;
            cells.resize(std::max(cells.size(), static_cast<size_t>(n)));
            if (!startTable(n)) {
                // No table: nothing is served from a work database that could not be made.
                if (db) db->finish(insert);
                insert = nullptr;
                db.reset();
                fcolumns.reset();
                rowvalues.clear();
                return false;
            }
            colcount = n;
            types.assign(static_cast<size_t>(n), 3);
        } else {
            int n = 0;
            for (int c = 0; c < static_cast<int>(cells.size()); ++c)
                if (cells[static_cast<size_t>(c)].filled && !cells[static_cast<size_t>(c)].text.empty())
                    n = c + 1;
            if (n > colcount && !widen(n)) return false;
            if (!insertRow()) return false;
        }
        ++i;
        return true;
    };

    try {
        std::string s;
        while (!stopped && x.readNext(s)) {
            if (!check.take(x)) break;
            const int kind = x.xmlType();
            if (kind == 0) continue;
            if (kind == 2) {
                if (wantValue && inRow) {
                    wantValue = false;
                    const std::string_view v = trimmed(s);
                    // A column the header lacks takes the cell's own word.
                    const int type = cellCol >= 0 && cellCol < static_cast<int>(types.size())
                                         ? types[static_cast<size_t>(cellCol)]
                                         : cellType;
                    if (cellKind == 1) {
                        const int index = smallIndex(v);
                        if (index >= 0 && index < static_cast<int>(strings.size())) {
                            setCell(strings[static_cast<size_t>(index)], true);
                        } else {
                            setCell(v, true);
                            ++missingStrings;
                        }
                    } else if (cellKind != 0) {
                        setCell(decoded(s), true);
                    } else if (type == 5) {
                        const std::string l = LowerCase(std::string(v));
                        setCell(l == "1" || l == "yes" || l == "true" ? "yes" : "no", true);
                    } else if (v.find('&') != std::string_view::npos) {
                        setCell(decoded(std::string(v)), true);
                    } else {
                        // A number as written; any other value as text.
                        setCell(v, !plainInteger(v));
                    }
                } else if (inInlineText && !phonetic) {
                    inlineText += s;
                }
                continue;
            }
            wantValue = false;
            const std::string_view tag = localName(x.tag());
            const bool opens = kind == 1 || kind == 4;
            if (!inRow) {
                if (opens && tag == "row") {
                    // A row's spans and the sheet's dimension are hints, which writers leave out
                    // or leave at "A1": the columns are those the cells name.
                    inRow = true;
                    rowEmpty = true;
                    nextCol = 0;
                    for (Tcell& c : cells) c.filled = false;
                    if (kind == 4) stopped = !endRow();
                }
                continue;
            }
            if (tag == "row") {
                if (kind == 3) stopped = !endRow();
            } else if (tag == "c" && opens) {
                const std::string t = x.attribute("t", "");
                const std::string r = x.attribute("r", "");
                cellKind = t == "s" ? 1 : t == "str" ? 2 : t == "inlineStr" ? 3 : 0;
                // A cell without a reference follows the one before it.
                cellCol = r.empty() ? nextCol : columnOf(r);
                if (cellCol >= 0) nextCol = cellCol + 1;
                cellType = cellKind != 0 ? 1 : t == "b" ? 5 : 3;
                if (i == 1 && cellCol >= 0 && cellCol < colcount) {
                    const int type = cellType;
                    if (type != 3) {
                        types[static_cast<size_t>(cellCol)] = type;
                        fcolumns->getitem(cellCol)->settype(type);
                    }
                }
            } else if (tag == "v") {
                wantValue = kind == 1;
            } else if (tag == "is") {
                if (kind == 1) {
                    inInline = true;
                    inlineText.clear();
                } else if (kind == 3 && inInline) {
                    setCell(decoded(inlineText), true);
                    inInline = false;
                } else if (kind == 4) {
                    setCell("", true);
                }
            } else if (tag == "t") {
                inInlineText = inInline && kind == 1;
            } else if (tag == "rPh") {
                phonetic = kind == 1;
            }
        }
    } catch (const std::exception& e) {
        seterr("setSheet: " + fsheet + ": " + e.what());
    }
    // A part cut short or broken reads as far as it is whole: the rows before are kept, and err
    // says where it ended.
    std::string problem;
    if (!stopped && !check.finish(x))
        problem = "the sheet's part " + sheetFiles[static_cast<size_t>(position)] + " is not well-formed (" +
                  check.problem + "): it is read to its " + std::to_string(std::max(i - 1, 0)) +
                  " data rows before";
    if (beyond > 0)
        problem += (problem.empty() ? "" : "; ") + std::to_string(beyond) + " cells past column " +
                   std::to_string(maxSheetColumns) + " are left out";
    if (widened > 0)
        log("sheet \"" + fsheet + "\": " + std::to_string(widened) +
            " columns added for rows wider than the header");
    if (missingStrings > 0)
        problem += (problem.empty() ? "" : "; ") + std::to_string(missingStrings) +
                   " cells name shared strings the workbook does not hold" +
                   (stringsProblem.empty() ? std::string() : " (" + stringsProblem + ")") +
                   ": they keep the strings' numbers";
    if (!problem.empty()) {
        seterr("setSheet: \"" + fsheet + "\": " + problem);
        log(err());
    }
    frecords = colcount >= 0 ? i - 1 : -1;
    if (db) {
        db->finish(insert);
        if (db->inTrans) db->endUpdate();
    }
}

// ---- cells ----

std::string TxlsxRead::getItem(int col, int row) {
    if (row != lastrow) {
        rowvalues.assign(fcolumns ? static_cast<size_t>(fcolumns->getcount()) : 0, std::string());
        if (db && fcolumns && row >= 0) {
            sqlite3_stmt* stmt =
                db->start("SELECT * FROM `data` WHERE ROWID = " + std::to_string(int64_t(row) + 1));
            if (db->getnext(stmt))
                for (int c = 0; c < static_cast<int>(rowvalues.size()); ++c)
                    rowvalues[static_cast<size_t>(c)] = db->getstr(stmt, c);
            db->finish(stmt);
        }
        lastrow = row;
    }
    return getData(col);
}

void TxlsxRead::setItem(int col, int row, const std::string& value) {
    if (!db || !fcolumns || col < 0 || col >= fcolumns->getcount() || row < 0) return;
    if (db->setColumnValue("data", fcolumns->getName(col), "ROWID = " + std::to_string(int64_t(row) + 1),
                           value))
        fchanged = true;
    lastrow = -1;
}

std::string TxlsxRead::getData(int col) const {
    return col >= 0 && col < static_cast<int>(rowvalues.size()) ? rowvalues[static_cast<size_t>(col)]
                                                                : std::string();
}

// ---- writing the sheet ----

std::vector<std::vector<std::string>> TxlsxRead::selectedRows(const TiList& rowList) {
    TiList wanted = rowList;
    std::sort(wanted.begin(), wanted.end());
    const int n = fcolumns->getcount();
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* stmt = db->start("SELECT * FROM `data` ORDER BY ROWID");
    for (int row = 0; db->getnext(stmt); ++row) {
        if (!wanted.empty() && !std::binary_search(wanted.begin(), wanted.end(), row)) continue;
        std::vector<std::string>& cells = rows.emplace_back();
        for (int c = 0; c < n; ++c) cells.push_back(db->getstr(stmt, c));
    }
    db->finish(stmt);
    return rows;
}

bool TxlsxRead::saveToCsv(const std::string& filename, const TiList& rowList) {
    if (!db || !fcolumns) {
        seterr("saveToCsv: no sheet is loaded");
        return false;
    }
    const int n = fcolumns->getcount();
    std::string out;
    for (int c = 0; c < n; ++c) out += (c > 0 ? "," : "") + csvField(fcolumns->getName(c), true);
    out += "\r\n";
    for (const std::vector<std::string>& cells : selectedRows(rowList)) {
        for (int c = 0; c < n; ++c)
            out += (c > 0 ? "," : "") +
                   csvField(cells[static_cast<size_t>(c)], fcolumns->getitem(c)->fttype == ft_string);
        out += "\r\n";
    }
    std::string error;
    if (!WriteFileAtomic(filename, out, "", error)) {
        seterr("saveToCsv: " + filename + ": " + error);
        return false;
    }
    return true;
}

bool TxlsxRead::saveToCsv(const std::string& filename) {
    return saveToCsv(filename, TiList{});
}

namespace {

// A plain decimal number ("-12", "3.25"): its digits before and after the point; false for
// anything else (exponents, blanks, thousands separators).
bool decimalNumber(std::string_view s, int& whole, int& decimals) {
    size_t i = s[0] == '-' ? 1 : 0;
    const size_t point = s.find('.');
    const size_t end = point == std::string_view::npos ? s.size() : point;
    if (end == i) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (k != point && (s[k] < '0' || s[k] > '9')) return false;
    if (point != std::string_view::npos && point + 1 == s.size()) return false;
    whole = static_cast<int>(end);
    decimals = point == std::string_view::npos ? 0 : static_cast<int>(s.size() - point - 1);
    return true;
}

// What a column's cells need of a dBase field.
struct TdbfField {
    char letter = 'C';
    int whole = 1;    // numbers: the widest part before the point, the sign included
    int decimals = 0; // numbers: the most digits after the point
    int width = 1;    // text: the widest cell in bytes
};

constexpr int dbfTextWidth = 254;
constexpr int dbfNumberWidth = 20;

// The number written with exactly the field's decimals, right-aligned in its width.
std::string dbfNumber(const std::string& s, const TdbfField& f) {
    std::string text = s;
    const size_t point = s.find('.');
    const int has = point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
    if (f.decimals > 0 && point == std::string::npos) text += '.';
    text.append(static_cast<size_t>(f.decimals - has), '0');
    const int width = f.whole + (f.decimals > 0 ? f.decimals + 1 : 0);
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

} // namespace

bool TxlsxRead::saveToDbf(const std::string& filename, const TiList& rowList) {
    if (!db || !fcolumns) {
        seterr("saveToDbf: no sheet is loaded");
        return false;
    }
    const int n = fcolumns->getcount();
    const std::vector<std::vector<std::string>> rows = selectedRows(rowList);

    // Each field as its cells need it.
    std::vector<TdbfField> fields(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        TdbfField& f = fields[static_cast<size_t>(c)];
        const int type = fcolumns->getitem(c)->fttype;
        bool logical = type == ft_boolean;
        bool numeric = type == ft_integer;
        for (const std::vector<std::string>& cells : rows) {
            const std::string& s = cells[static_cast<size_t>(c)];
            f.width = std::max(f.width, static_cast<int>(utf8ToWindows1252(s).size()));
            if (logical && s != "yes" && s != "no" && s != "0" && !s.empty()) logical = false;
            int whole = 0, decimals = 0;
            if (numeric && (s.empty() || !decimalNumber(s, whole, decimals))) numeric = false;
            f.whole = std::max(f.whole, whole);
            f.decimals = std::max(f.decimals, decimals);
        }
        if (numeric && f.whole + (f.decimals > 0 ? f.decimals + 1 : 0) > dbfNumberWidth) numeric = false;
        f.letter = logical ? 'L' : numeric ? 'N' : 'C';
        if (f.width > dbfTextWidth) {
            seterr("saveToDbf: column " + fcolumns->getName(c) + " holds a text longer than dBase's " +
                   std::to_string(dbfTextWidth) + " bytes");
            return false;
        }
    }

    // The table is written in the work folder, then put in place whole.
    const std::string work = dir + "/out.dbf";
    {
        TdbfMake make;
        for (int c = 0; c < n; ++c) {
            const TdbfField& f = fields[static_cast<size_t>(c)];
            const int width = f.letter == 'L'   ? 1
                              : f.letter == 'N' ? f.whole + (f.decimals > 0 ? f.decimals + 1 : 0)
                                                : f.width;
            if (make.addFitting(fcolumns->getName(c), f.letter, width, f.letter == 'N' ? f.decimals : 0) <
                0) {
                seterr("saveToDbf: " + make.err());
                return false;
            }
        }
        if (!make.save(work)) {
            seterr("saveToDbf: " + make.err());
            return false;
        }
    }
    {
        Tdbf table;
        table.setfname(work);
        if (table.getcols() != n) {
            seterr("saveToDbf: " + table.err());
            return false;
        }
        // The rows are written whole, one write each: nothing reads the work file meanwhile.
        table.holdNewRow = true;
        for (const std::vector<std::string>& cells : rows) {
            const int row = table.addrow();
            bool written = row >= 0;
            for (int c = 0; written && c < n; ++c) {
                const TdbfField& f = fields[static_cast<size_t>(c)];
                const std::string& s = cells[static_cast<size_t>(c)];
                if (f.letter == 'L')
                    written = table.setStringValue(c, row, s == "yes" ? "T" : s == "no" ? "F" : "?");
                else if (f.letter == 'N')
                    written = table.setStringValue(c, row, dbfNumber(s, f));
                else
                    written = table.setStringValue(c, row, s);
            }
            if (!written) {
                seterr("saveToDbf: " + filename + ": a row could not be written " + table.err());
                return false;
            }
        }
        if (!table.flush()) {
            seterr("saveToDbf: " + filename + ": the last row could not be written " + table.err());
            return false;
        }
    }
    std::string bytes, error;
    if (!ReadFileBytes(work, bytes) || !WriteFileAtomic(filename, bytes, "", error)) {
        seterr("saveToDbf: " + filename + ": " + error);
        os->deletefile(work);
        return false;
    }
    os->deletefile(work);
    return true;
}

bool TxlsxRead::saveToDbf(const std::string& filename) {
    return saveToDbf(filename, TiList{});
}

// ==== unit start and stop ====

namespace {

bool listSheets(const std::string& filename, TStringList* list) {
    return getSheets(filename, list);
}

} // namespace

void r_ExcelLite_initialization() {
    // The file picker lists a workbook's sheets through the registry of graphics.
    registerNameLister(readerSheets, listSheets);
}

void r_ExcelLite_finalization() {
    registerNameLister(readerSheets, nullptr);
}
