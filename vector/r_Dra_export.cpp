// Captions made from templates, and the attribute table written as a dBase table, comma-separated
// text or a drawing file of chosen attributes.
#include "r_Data.h"
#include "r_Dra.h"
#include "r_Dra_internal.h"
#include "r_dbase.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>

using namespace r_Dra_internal;

namespace {

// Fills in bracketed fields of a caption template for one object, and writes the objects of an
// array out as a table or drawing. The short SaveAttributes overloads funnel into the
// five-argument one, which writes the array's columns with optional leading fields; the
// column-list overload stands apart and writes a chosen set in a chosen order. Both pick the
// format from the type os->getFileType gives the filename. A dBase table is built under a work
// name and renamed over the target at the end, while comma-separated lines are gathered in memory
// and written in one go.
constexpr int fileDrawing = 1;
constexpr int fileDbase = 15;
constexpr int fileCsv = 27;

// The word the exports give an object type: blank (or "unknown") beyond points, lines, polygons
// and texts.
std::string typeWord(int obType) {
    switch (obType) {
    case 1: return "point";
    case 2: return "line";
    case 6: return "polygon";
    case 20: return "text";
    default: return "";
    }
}

// The stored entry of column c, empty when the object's list is shorter.
std::string storedEntry(Tgob* ob, int c) {
    // Only the upper bound is tested, so c must not be negative. A short list is normal here and
    // reads as blanks at its end.
    return c < ob->fdataList.Count() ? ob->fdataList.Strings(c) : std::string();
}

// Column k of an object into field f of a table: a real as the number it stores (its text form is
// in the locale's form, which a numeric field of a table never holds), anything else as its text
// form. A number too wide for its field is refused (and said in err) rather than cut.
void putColumn(Tdbf& dbf, int f, int row, Tgob* ob, const Tcolumn* column, int k) {
    if (column->fttype == ft_double) {
        // The quotes the list may keep around a value come off first, since the parse needs the
        // bare digits.
        const std::string stored = unquoted(storedEntry(ob, k));
        // An empty entry goes out as 0, so in the table it cannot be told from a stored zero.
        dbf.setDoubleValue(f, row, stored.empty() ? 0 : os->StrToDoubleUK(stored));
    } else {
        dbf.setStringValue(f, row, ob->getcol(k));
    }
}

bool saveLines(const std::vector<std::string>& lines, const std::string& filename) {
    std::string text;
    // Each line, the last included, ends in a carriage return and line feed, so callers pass their
    // lines without endings.
    for (const std::string& l : lines) text += l + "\r\n";
    return WriteFileAtomic(filename, text);
}

} // namespace

// ---- caption templates ----

void TgobArray::setCaption(Tgob* g, const std::string& value) {
    // Work is done on a copy and fcaption is set only at the end, so a template holding [caption]
    // inserts the caption the object had before this call.
    std::string text = value;
    size_t from = 0;
    for (;;) {
        const size_t open = text.find('[', from);
        if (open == std::string::npos) break;
        // A "]" before the "[" is plain text.
        const size_t close = text.find(']', open + 1);
        // An opening bracket that is never closed ends the scan, and the rest of the template
        // stays as it is.
        if (close == std::string::npos) break;
        const std::string field = text.substr(open + 1, close - open - 1);
        bool replaced = true;
        std::string repl;
        if (field == "#") {
            // With index 4, "[#]" gives "4", "[#+1]" gives "5" and "[#-1]" gives "3".
            repl = std::to_string(g->index);
        } else if (!field.empty() && field[0] == '#') {
            // Spaces are dropped after a leading #, so "[# + 10]" works like "[#+10]". Column
            // names, handled in the other branch, keep their spaces and must match as written.
            std::string f = field;
            f.erase(std::remove(f.begin(), f.end(), ' '), f.end());
            const std::string rest = f.substr(1);
            const auto number = [&rest] {
                int n = 0;
                // Text that is no number counts as 0, so "[#+x]" gives the plain index. The sums
                // below are made in 64 bits, so a large offset cannot overflow an int.
                return TryStrToInt(rest.substr(1), n) ? n : 0;
            };
            if (!rest.empty() && rest[0] == '+')
                repl = std::to_string(static_cast<int64_t>(g->index) + number());
            else if (!rest.empty() && rest[0] == '-')
                repl = std::to_string(static_cast<int64_t>(g->index) - number());
            else if (rest == "area")
                repl = os->DoubleToStr(g->getarea(), 2);
            else if (rest == "hectares")
                repl = os->DoubleToStr(g->getarea() / 10000, 2);
            else
                repl = rest;
        } else {
            // A column is looked up before the built-in words, so a column named "id" or "caption"
            // hides the object's own field of that name.
            const int col = fcolumns ? fcolumns->indexOf(field) : -1;
            // The position found belongs to this array's columns and means nothing for an object
            // held by another array. Such an object gets the built-in words only.
            if (col >= 0 && g->g == this)
                repl = g->getcol(col);
            else if (field == "caption")
                repl = g->fcaption;
            else if (field == "id")
                repl = g->fid;
            else if (field == "style number")
                repl = std::to_string(g->styleNumber);
            else
                replaced = false;
        }
        if (replaced) {
            // The scan resumes after the inserted text, so brackets inside a value are not
            // expanded in turn and a value that contains its own field name cannot loop for ever.
            text = text.substr(0, open) + repl + text.substr(close + 1);
            from = open + repl.size();
        } else {
            // An unknown field stays in the caption, brackets and all, and the scan goes on behind
            // it.
            from = close + 1;
        }
    }
    g->fcaption = text;
}

// ---- the attribute table ----

bool TgobArray::SaveAttributes(const std::string& filename, bool withId) {
    return SaveAttributes(filename, withId, false, false, nullptr);
}

// With two flags the first one asks for the intrinsic fields, while in the one-flag overload above
// the flag asks for the id. Adding an argument to a call therefore changes what its first flag
// means.
bool TgobArray::SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected) {
    return SaveAttributes(filename, false, includeIntrinsicAttributes, onlyselected, nullptr);
}

bool TgobArray::SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected,
                               const TiList* rows) {
    return SaveAttributes(filename, false, includeIntrinsicAttributes, onlyselected, rows);
}

// If both flags are set, includeIntrinsicAttributes wins, as its fields already hold the id. A
// non-null rows decides the objects by itself: onlyselected is then not looked at.
bool TgobArray::SaveAttributes(const std::string& filename, bool withid, bool includeIntrinsicAttributes,
                               bool onlyselected, const TiList* rows) {
    Tcolumns* columns = getColumns();
    const int cols = columns->getcount();
    // With no columns and no leading fields there would be nothing to write, so the call fails
    // before any file is touched.
    if (cols == 0 && !includeIntrinsicAttributes && !withid) return false;
    setproc("SaveAttributes");
    std::vector<Tgob*> objects;
    if (rows) {
        // Objects go out in the order of rows, and an index listed twice gives two rows. Indexes
        // for which getItem yields null are passed over.
        for (int i : *rows)
            if (Tgob* ob = getItem(i)) objects.push_back(ob);
    } else {
        for (Tgob* ob : a)
            if (ob && (!onlyselected || ob->state == 4)) objects.push_back(ob);
    }
    const int type = os->getFileType(filename);
    if (type == fileDbase) {
        // The leading fields are added before the columns, which fixes their numbers: 0 to 6 for
        // the intrinsic ones, or 0 for a lone id. The row loop writes to those numbers directly,
        // so any change of order here must be made there too.
        TdbfMake make;
        if (includeIntrinsicAttributes) {
            make.add("OBTYPE", 'C', 12, 0);
            make.add("CAPTION", 'C', 40, 0);
            make.add("ID", 'C', 12, 0);
            make.add("METRES2", 'N', 16, 2);
            make.add("HECTARES", 'N', 16, 2);
            make.add("LINELENGTH", 'N', 16, 2);
            make.add("STYLENUM", 'N', 8, 0);
        } else if (withid) {
            make.add("ID", 'C', 12, 0);
        }
        make.add(columns);
        // The table is built under a second name, so the target keeps its old content until the
        // rename.
        const std::string work = besideName(filename);
        bool ok = make.save(work);
        if (ok) {
            Tdbf dbf;
            dbf.setfname(work);
            // Nothing reads the new table before it is renamed: each row is written whole.
            dbf.holdNewRow = true;
            for (Tgob* ob : objects) {
                const int row = dbf.addrow();
                if (row < 0) {
                    ok = false;
                    // A failed row ends the loop, and the cleared ok then skips both the flush and
                    // the rename, so a partial table never takes the target's name.
                    break;
                }
                if (includeIntrinsicAttributes) {
                    const double area = ob->getarea();
                    dbf.setStringValue(0, row, typeWord(ob->fobtype));
                    dbf.setStringValue(1, row, ob->fcaption);
                    dbf.setStringValue(2, row, ob->fid);
                    dbf.setDoubleValue(3, row, area);
                    dbf.setDoubleValue(4, row, area / 10000);
                    dbf.setDoubleValue(5, row, ob->getlength());
                    dbf.setIntegerValue(6, row, ob->styleNumber);
                } else if (withid) {
                    dbf.setStringValue(0, row, ob->fid);
                }
                for (int k = 0; k < cols; ++k) {
                    // The field number is read back from the column's tag once make.add has taken
                    // the columns. It need not equal k, as leading fields shift it, and a negative
                    // one marks a column with no field to fill.
                    const auto field = static_cast<int>(columns->getitem(k)->tag);
                    if (field >= 0) putColumn(dbf, field, row, ob, columns->getitem(k), k);
                }
            }
            ok = ok && dbf.flush();
        }
        ok = ok && RenameFile(work, filename);
        // Reached after a failure at any step, the rename included, so the work file is not left
        // behind.
        if (!ok) {
            DeleteFile(work);
            log("SaveAttributes: cannot write " + filename);
            return false;
        }
    } else if (type == fileCsv) {
        std::string names;
        // Names are joined with commas between them and none in front, so the headers below add a
        // comma only when there are columns.
        for (int k = 0; k < cols; ++k) names += (k ? "," : "") + csvField(columns->getName(k), true);
        std::vector<std::string> lines;
        if (includeIntrinsicAttributes)
            lines.push_back("object type,caption,id,metres2,hectares,length,style number" + (cols ? "," + names : ""));
        else if (withid)
            lines.push_back("id" + (cols ? "," + names : ""));
        else
            lines.push_back(names);
        for (Tgob* ob : objects) {
            std::string part;
            for (int k = 0; k < cols; ++k) {
                // The quotes the list keeps around a value holding a comma are no part of it, in
                // a column of any type: the field is quoted anew as it needs.
                const bool text = columns->getitem(k)->fttype == ft_string;
                part += (k ? "," : "") + csvField(unquoted(storedEntry(ob, k)), text);
            }
            std::string line;
            if (includeIntrinsicAttributes) {
                const int t = ob->fobtype;
                const std::string style = std::to_string(ob->styleNumber);
                // These are the four types typeWord has a word for. Area figures are worked out
                // for polygons, length for lines and polygons, and the rest get a plain 0. A
                // polygon of 25000 square metres counts as 2.5 hectares.
                if (t == 1 || t == 2 || t == 6 || t == 20) {
                    const bool polygon = t == 6;
                    const double area = polygon ? ob->getarea() : 0;
                    const double length = t == 2 || polygon ? ob->getlength() : 0;
                    line = typeWord(t) + "," + csvField(os->Bartext(ob->fcaption), true) + "," + csvField(ob->fid, true) +
                           "," + (polygon ? os->DoubleToStrUK(area, 2) : "0") + "," +
                           (polygon ? os->DoubleToStrUK(area / 10000, 2) : "0") + "," +
                           (t == 2 || polygon ? os->DoubleToStrUK(length, 2) : "0") + "," + style;
                } else {
                    // The fixed row still fills all seven leading fields, which keeps the columns
                    // after it under their headings.
                    line = "unknown,\"\",\"\",0,0,0," + style;
                }
                if (!part.empty()) line += "," + part;
            } else if (withid) {
                line = csvField(ob->fid, true);
                if (!part.empty()) line += "," + part;
            } else {
                line = part;
            }
            lines.push_back(line);
        }
        if (!saveLines(lines, filename)) {
            log("SaveAttributes: cannot write " + filename);
            return false;
        }
    }
    return true;
}

// A code of 0 or more in colList is a column's position, and the negative codes listed below stand
// for figures of the object itself. Output follows the order of the list, and null objects are
// skipped.
bool TgobArray::SaveAttributes(const std::string& filename, const TiList& colList) {
    Tcolumns* columns = getColumns();
    const int cols = columns->getcount();
    // The kept codes with their output names.
    std::vector<std::pair<int, std::string>> kept;
    for (int code : colList) {
        std::string name;
        switch (code) {
        case -17: name = "SERIAL"; break;
        case -10: name = "CAPTION"; break;
        case -8: name = "AREA_HA"; break;
        case -6: name = "LENGTH_M"; break;
        case -5: name = "AREA_M2"; break;
        case -4: name = "ID"; break;
        case -3: name = "OBTYPE"; break;
        case -2: name = "STYLENUM"; break;
        default:
            // The name is put in capitals so that the duplicate test ignores case: with code -4
            // kept as "ID", a later column called "id" is dropped. The first of two equal names
            // wins, in every format.
            if (code >= 0 && code < cols) name = utf8Upper(columns->getName(code));
            break;
        }
        // An unknown negative code or a position beyond the last column leaves the name empty and
        // is dropped here, so later code can use a kept code as an index unchecked.
        if (name.empty() ||
            std::any_of(kept.begin(), kept.end(), [&name](const auto& k) { return k.second == name; }))
            continue;
        kept.emplace_back(code, name);
    }
    const int type = os->getFileType(filename);
    if (type == fileDrawing) {
        TgobArray out;
        // Maps each new column to its old position: codes 5 and 2 become columns 0 and 1. Negative
        // codes make no column in a drawing.
        std::vector<int> columnCodes;
        for (const auto& [code, name] : kept)
            if (code >= 0) {
                const Tcolumn* c = columns->getitem(code);
                out.addColumn(c->name, c->default_, c->fttype, c->decplaces);
                columnCodes.push_back(code);
            }
        for (int i = 0; i < getcount(); ++i) {
            Tgob* ob = a[static_cast<size_t>(i)];
            if (!ob) continue;
            Tgob* copy = out.getItem(out.add(i));
            copy->assign(ob);
            // The values are set afresh, because a list in the source's column order would not fit
            // the new columns.
            copy->fdataList.Clear();
            for (size_t k = 0; k < columnCodes.size(); ++k)
                copy->setcol(static_cast<int>(k), ob->getcol(columnCodes[k]));
        }
        out.updateBounds();
        return SaveDraFile(&out, filename);
    }
    if (type == fileDbase) {
        TdbfMake make;
        // Runs in step with kept: every case must push exactly one number, or the values of later
        // fields would land in the wrong place.
        std::vector<int> field;
        for (const auto& [code, name] : kept) {
            switch (code) {
            case -17: field.push_back(make.add("SERIAL", 'N', 8, 0)); break;
            case -10: field.push_back(make.add("CAPTION", 'C', 40, 0)); break;
            case -8: field.push_back(make.add("AREA_HA", 'N', 12, 2)); break;
            case -6: field.push_back(make.add("LENGTH_M", 'N', 12, 2)); break;
            case -5: field.push_back(make.add("AREA_M2", 'N', 12, 2)); break;
            case -4: field.push_back(make.add("ID", 'C', 12, 0)); break;
            case -3: field.push_back(make.add("OBTYPE", 'C', 12, 0)); break;
            case -2: field.push_back(make.add("STYLENUM", 'N', 8, 0)); break;
            default: {
                Tcolumn* c = columns->getitem(code);
                make.add(c);
                // For a column the field number comes from its tag, so it is read after make.add
                // has taken the column.
                field.push_back(static_cast<int>(c->tag));
                break;
            }
            }
        }
        const std::string work = besideName(filename);
        bool ok = make.save(work);
        if (ok) {
            Tdbf dbf;
            dbf.supressOEM = true;
            dbf.setfname(work);
            dbf.holdNewRow = true;
            for (Tgob* ob : a) {
                if (!ob) continue;
                const int row = dbf.addrow();
                if (row < 0) {
                    ok = false;
                    break;
                }
                for (size_t k = 0; k < kept.size(); ++k) {
                    const int f = field[k];
                    if (f < 0) continue;
                    switch (kept[k].first) {
                    case -10: dbf.setStringValue(f, row, os->Bartext(ob->fcaption)); break;
                    case -4: dbf.setStringValue(f, row, ob->fid); break;
                    case -3: dbf.setStringValue(f, row, typeWord(ob->fobtype)); break;
                    case -2: dbf.setIntegerValue(f, row, ob->styleNumber); break;
                    default: {
                        const int code = kept[k].first;
                        if (code >= 0)
                            putColumn(dbf, f, row, ob, columns->getitem(code), code);
                        else
                            dbf.setStringValue(f, row, ob->getcol(code));
                        break;
                    }
                    }
                }
            }
            // Flush, rename and tidying up follow the same chain as in the five-argument overload:
            // each step runs only if those before it succeeded.
            ok = ok && dbf.flush();
        }
        ok = ok && RenameFile(work, filename);
        if (!ok) {
            DeleteFile(work);
            log("SaveAttributes: cannot write " + filename);
        }
        return ok;
    }
    if (type == fileCsv) {
        // The array may hold null entries, so the objects are counted one by one for the log.
        int objects = 0;
        for (Tgob* ob : a) objects += ob ? 1 : 0;
        log(filename + " " + std::to_string(objects));
        std::vector<std::string> lines;
        std::string header;
        for (size_t k = 0; k < kept.size(); ++k) {
            const int code = kept[k].first;
            // The heading is the column's name as stored, not the capitals kept for the duplicate
            // test.
            header += (k ? "," : "") + csvField(code < 0 ? colTypeStr(code) : columns->getName(code), true);
        }
        lines.push_back(header);
        for (Tgob* ob : a) {
            if (!ob) continue;
            std::string line;
            for (size_t k = 0; k < kept.size(); ++k) {
                const int code = kept[k].first;
                const bool text = code == -10 || (code >= 0 && columns->getitem(code)->fttype == ft_string);
                const std::string v = ob->getcol(code);
                line += (k ? "," : "") + csvField(text ? os->Bartext(v) : v, text);
            }
            lines.push_back(line);
        }
        const bool ok = saveLines(lines, filename);
        log("end saveAttributes");
        return ok;
    }
    // Any other file type is refused with nothing written.
    return false;
}
