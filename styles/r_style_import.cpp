// Moving styles: copies between style sets with the symbols they use, style tables (comma-separated
// text, one style per line) written and read, style-set files of chosen styles, and the default
// styles written into a settings file.
#include "r_style_internal.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

using namespace r_style_internal;

namespace {

constexpr const char* defaultStyleFileName = "default styles.KXstyles";

std::string readS(const TStrings* lines, const std::string& key) {
    return os ? os->ReadS(lines, key, "") : std::string();
}

// One line of a style table as the comma text writes it: items separated by commas; an item that
// begins with a double quote runs to its closing quote, inner quotes doubled; other items are
// trimmed. A line that ends with a comma has an empty last item.
std::vector<std::string> tableItems(std::string_view line) {
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = line.size();
    auto blank = [&](size_t k) { return k < n && (line[k] == ' ' || line[k] == '\t'); };
    while (true) {
        while (blank(p)) ++p;
        std::string item;
        if (p < n && line[p] == '"') {
            ++p;
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += line[p++];
            }
            // Anything between the closing quote and the comma belongs to the item as written.
            const size_t comma = line.find(',', p);
            const size_t end = comma == std::string_view::npos ? n : comma;
            std::string_view tail = line.substr(p, end - p);
            while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t')) tail.remove_suffix(1);
            item += tail;
            p = end;
        } else {
            const size_t comma = line.find(',', p);
            const size_t end = comma == std::string_view::npos ? n : comma;
            std::string_view s = line.substr(p, end - p);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
            item = std::string(s);
            p = end;
        }
        items.push_back(std::move(item));
        if (p >= n) break;
        ++p; // the comma; after a last one comes an empty item
    }
    return items;
}

// The symbol names a style's lines use: its parts' "symbol.type" and its symbol elements.
void symbolsUsed(const Tstylerec& r, std::vector<std::string>& names) {
    for (int i = 0; i < r.a->Count(); ++i) {
        const std::string& line = r.a->Strings(i);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view key = std::string_view(line).substr(0, eq);
        const bool element = key.starts_with("element.") && key.ends_with(".symbol");
        if (line.find("symbol.type") == std::string::npos && !element) continue;
        const std::string name = line.substr(eq + 1);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
}

} // namespace

// ---- TstyleMan: copies between sets ----

void TstyleMan::Importstyles(Tstylesetrec* source, Tstylesetrec* target, const TStrings* names, bool overwrite) {
    if (!source || !target || !names || names->Count() == 0 || target->filename().empty() || source == target)
        return;
    // Symbols come along as long as there are symbols not copied yet: each once, so that symbols that
    // use each other end.
    std::set<const Tstylerec*> copied;
    std::vector<std::string> uids;
    for (int i = 0; i < names->Count(); ++i) uids.push_back(names->Strings(i));
    while (!uids.empty()) {
        std::vector<std::string> used;
        for (const std::string& uid : uids) {
            const Tstylerec* from = source->getrec(source->IndexOfUid(uid));
            if (!from || !copied.insert(from).second) continue;
            Tstylerec* to = target->getrec(target->IndexOfUid(uid));
            if (to && !overwrite) continue;
            if (!to) {
                to = target->add(from->obType);
            }
            to->assign(*from);
            target->changed = true;
            symbolsUsed(*to, used);
        }
        uids.clear();
        // Last name first, as the names are looked up; a symbol is named by its "name" line or
        // referred to by its global id.
        for (auto it = used.rbegin(); it != used.rend(); ++it) {
            int i = source->IndexOf(17, *it);
            if (i < 0) {
                int number = 0;
                if (os && os->StrToInt(*it, number)) {
                    const int j = source->IndexOf(static_cast<uint32_t>(number));
                    if (j >= 0 && source->getrec(j)->obType == 17) i = j;
                }
            }
            if (i >= 0) uids.insert(uids.begin(), source->getrec(i)->uid);
        }
    }
}

// ---- TstyleMan: style tables ----

bool TstyleMan::importStyles(const std::string& source, Tstylesetrec* target) {
    if (!target || !os) return false;
    target->clear();
    if (!FileExists(source)) {
        seterr("importStyles: the style table " + source + " is missing");
        return false;
    }
    TStringList lines;
    lines.setText(os->ReadTextFile(source));
    // The header alone is a table of no styles, as a set without styles is written.
    if (lines.Count() < 1) {
        seterr("importStyles: " + source + " is empty");
        return false;
    }
    const std::vector<std::string> header = tableItems(lines.Strings(0));
    if (header.size() < 2 || header[0] != "id" || header[1] != "type") {
        seterr("importStyles: " + source + " does not begin with the columns id and type");
        return false;
    }
    bool result = true;
    const int n = lines.Count();
    std::unordered_set<std::string> uids;
    for (int i = 1; i < n; ++i) {
        const std::string& line = lines.Strings(i);
        if (line.empty()) continue;
        setProgress(static_cast<double>(i) / n);
        os->ClearNull();
        const std::vector<std::string> items = tableItems(line);
        if (items.size() != header.size()) {
            seterr("importStyles: line " + std::to_string(i + 1) + " of " + source + " has " +
                   std::to_string(items.size()) + " items, the header " + std::to_string(header.size()));
            result = false;
            break;
        }
        // The style-set file keys every line by "<id>.": a repeated id would merge two styles there,
        // an id with a dot would split at it, one that begins with "[" would read as a section, and
        // blanks round an id are trimmed when the file is read.
        const std::string& uid = items[0];
        const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
        const char* why = uid.find('.') != std::string::npos                          ? "has a dot"
                          : !uid.empty() && (blank(uid.front()) || blank(uid.back())) ? "has blanks at an end"
                          : uid.starts_with('[')                                      ? "begins with ["
                          : !uids.insert(uid).second ? "repeats an earlier id"
                                                     : nullptr;
        if (why) {
            seterr("importStyles: line " + std::to_string(i + 1) + " of " + source + ": the id \"" + uid +
                   "\" " + why);
            result = false;
            break;
        }
        Tstylerec* r = target->append(uid, ObjectCode(items[1]));
        r->a->BeginUpdate();
        for (size_t c = 1; c < items.size(); ++c)
            if (!items[c].empty()) r->a->Add(header[c] + "=" + items[c]);
        r->a->EndUpdate();
    }
    setProgress(0);
    return result;
}

bool TstyleMan::importStyles(const std::string& source, const std::string& target) {
    TKXini ini(target);
    Tstylesetrec ssr(&ini, true);
    const bool result = importStyles(source, &ssr);
    if (result) ssr.savetofile(target);
    return result;
}

bool TstyleMan::ExportStyles(Tstylesetrec* ssr, const std::string& filename) {
    return ExportStyles(ssr, filename, bSet());
}

bool TstyleMan::ExportStyles(Tstylesetrec* ssr, const std::string& filename, const bSet& obtypes) {
    if (!ssr || !os) return false;
    auto exported = [&obtypes](const Tstylerec* r) {
        return obtypes.none() || (r->obType >= 0 && r->obType <= 255 && obtypes.test(static_cast<size_t>(r->obType)));
    };
    TStringList keys;
    keys.Add("type");
    for (int i = 0; i < ssr->count(); ++i) {
        const Tstylerec* r = ssr->getrec(i);
        if (!exported(r)) continue;
        for (int k = 0; k < r->a->Count(); ++k) {
            const std::string& line = r->a->Strings(k);
            const std::string key = line.substr(0, line.find('='));
            if (keys.IndexOf(key) < 0) keys.Add(key);
        }
    }
    keys.Delete(0);
    keys.Sort();
    keys.Insert(0, "type");
    keys.Insert(0, "id");
    std::string text = keys.CommaText() + "\r\n";
    const int n = ssr->count();
    for (int i = 0; i < n; ++i) {
        const Tstylerec* r = ssr->getrec(i);
        if (!exported(r)) continue;
        setProgress(static_cast<double>(i) / n);
        os->ClearNull();
        TStringList row;
        row.Add(r->uid);
        row.Add(ObjectName(r->obType));
        for (int c = 2; c < keys.Count(); ++c) {
            // The value as stored, blanks and all: the comma text keeps them.
            const int k = r->a->IndexOfName(keys.Strings(c));
            row.Add(k >= 0 ? r->a->ValueFromIndex(k) : std::string());
        }
        text += row.CommaText() + "\r\n";
    }
    const bool written = os->WriteTextFile(filename, text);
    setProgress(0);
    if (!written) seterr("ExportStyles: " + filename + " could not be written");
    return written;
}

bool TstyleMan::ExportStyles(Tstylesetrec* ssr, const TStrings* names, const std::string& filename) {
    if (!ssr) return false;
    if (!names || names->Count() == 0) return ssr->savetofile(filename);
    TStringList uids;
    for (int i = 0; i < ssr->count(); ++i) {
        const Tstylerec* r = ssr->getrec(i);
        if (names->IndexOf(ObjectName(r->obType) + "," + readS(r->a.get(), "name")) >= 0) uids.Add(r->uid);
    }
    return uids.Count() > 0 && ssr->savetofile(filename, &uids);
}

// ---- TstyleMan: default styles ----

void TstyleMan::SaveDefaultStyles(TKXini* ini) {
    if (!ini || !os) return;
    while (ini->sectionExists("styles")) ini->EraseSection("styles");
    std::string from;
    if (!defaultStylefile.empty() && FileExists(defaultStylefile))
        from = defaultStylefile;
    else if (const std::string def = IncludeTrailingPathDelimiter(os->basedir()) + defaultStyleFileName; FileExists(def))
        from = def;
    if (!from.empty()) {
        const TKXini file(from, true);
        if (const TStringList* lines = file.getSection("styles"))
            for (int i = 0; i < lines->Count(); ++i) ini->writestring("styles", lines->Strings(i));
        return;
    }
    // The four basic kinds, each keyed by the first uid of its type as a style-set file keys them.
    const struct {
        const char* word;
        const char* uid;
        const char* key;
    } kinds[] = {{"polygon", "0", "polygon style"},
                 {"line", "10000", "line style"},
                 {"point", "20000", "point style"},
                 {"text", "30000", "text style"}};
    for (const auto& k : kinds) ini->writestring("styles", k.key, k.uid);
    for (const auto& k : kinds) {
        ini->writestring("styles", std::string(k.uid) + ".type", k.word);
        ini->writestring("styles", std::string(k.uid) + ".name", os->wd("styles", std::string("default ") + k.word));
    }
}

void TstyleMan::SaveDefaultStyles(const std::string& filename) {
    TKXini ini(filename);
    SaveDefaultStyles(&ini);
}

Tstylerec* TstyleMan::addRange(const std::string& typestr, Tstylesetrec* ssr, const std::string& definition) {
    if (!ssr) return nullptr;
    Tstylerec* r = ssr->add(ObjectCode(typestr));
    r->a->setText(definition);
    return r;
}
