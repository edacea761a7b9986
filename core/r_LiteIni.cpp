#include "r_LiteIni.h"

#include "sysutils.h"

#include <charconv>
#include <cmath>

namespace {

// Reals are stored in fixed notation with six decimals and '.', independent of the locale; a
// value that rounds to zero is written without a sign.
std::string fixed6(double d) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

} // namespace

// ---- TiniLite ----

TiniLite::TiniLite(const std::string& filename)
    : fname(filename), flist(std::make_unique<TStringList>(true)) {
    if (fname.empty() || !FileExists(fname)) return;
    TStringList lines;
    if (!lines.LoadFromFile(fname)) throw EFOpenError("Cannot open file \"" + fname + "\"");
    fencoding = lines.Encoding;
    std::string name;
    auto current = std::make_unique<TStringList>();
    // A section joins the list only with a name and at least one line; otherwise the lines
    // gathered so far go on into the next named section.
    auto finishGroup = [&] {
        if (name.empty() || current->Count() == 0) return;
        flist->AddObject(name, current.release());
        current = std::make_unique<TStringList>();
    };
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = Trim(lines.Strings(i));
        if (line.empty()) continue;
        if (line[0] == '[') {
            finishGroup();
            // Without its first and its last character, whatever that is (a whole UTF-8 one).
            const int n = utf8Length(line);
            name = n > 2 ? utf8Copy(line, 1, n - 2) : std::string();
        } else {
            current->Add(line);
        }
    }
    finishGroup();
}

TiniLite::~TiniLite() {
    try {
        if (changed) UpdateFile();
    } catch (...) {
        // Writing at destruction is best effort; the file is either whole old or whole new.
    }
}

bool TiniLite::UpdateFile() {
    return !fname.empty() && saveToFile(fname);
}

bool TiniLite::saveToFile(const std::string& filename) const {
    if (filename.empty()) return false;
    std::string text;
    for (int i = 0; i < flist->Count(); ++i) {
        const TStringList* sec = getSection(i);
        if (sec->Count() == 0) continue;
        text += "[" + r_LiteIni::oneLine(flist->Strings(i)) + "]" + sLineBreak;
        for (int k = 0; k < sec->Count(); ++k) text += r_LiteIni::oneLine(sec->Strings(k)) + sLineBreak;
        text += sLineBreak;
    }
    // A file read as Windows-1252 is written as UTF-8, so no character is lost.
    const TTextEncoding enc = fencoding == teWindows1252 ? teUtf8 : fencoding;
    return r_LiteIni::replaceFile(filename, encodeTextBytes(text, enc));
}

TStringList* TiniLite::getSection(int index) const {
    return static_cast<TStringList*>(flist->Objects(index));
}

TStringList* TiniLite::getSec(const std::string& group) const {
    const int i = flist->IndexOf(group);
    return i < 0 ? nullptr : getSection(i);
}

TStringList* TiniLite::findOrAddSection(const std::string& group) {
    if (TStringList* sec = getSec(group)) return sec;
    auto sec = std::make_unique<TStringList>();
    TStringList* result = sec.get();
    flist->AddObject(group, sec.release());
    return result;
}

void TiniLite::ReadSectionWithValues(const std::string& section, TStringList* list) const {
    const TStringList* sec = getSec(section);
    if (!sec || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < sec->Count(); ++i) list->Add(sec->Strings(i));
    list->EndUpdate();
}

std::string TiniLite::readString(const std::string& group, const std::string& key,
                                 const std::string& def) const {
    const TStringList* sec = getSec(group);
    if (!sec) return def;
    const int i = sec->IndexOfName(key);
    return i < 0 ? def : sec->ValueFromIndex(i);
}

int TiniLite::readInteger(const std::string& group, const std::string& key, int def) const {
    const std::string s = readString(group, key, "");
    return s.empty() ? def : StrToIntDef(s, def);
}

double TiniLite::readFloatUK(const std::string& group, const std::string& key, double def) const {
    const std::string defText = fixed6(def);
    double d = 0;
    if (TryStrToFloatDot(Trim(readString(group, key, defText)), d)) return d;
    return TryStrToFloatDot(Trim(defText), d) ? d : def;
}

void TiniLite::writeString(const std::string& group, const std::string& key, const std::string& value) {
    if (!r_LiteIni::keyFits(key)) return;
    TStringList* sec = findOrAddSection(group);
    const std::string line = key + "=" + r_LiteIni::oneLine(value);
    const int i = sec->IndexOfName(key);
    if (i < 0)
        sec->Add(line);
    else
        sec->setStrings(i, line);
    changed = true;
}

void TiniLite::writeInteger(const std::string& group, const std::string& key, int value) {
    writeString(group, key, IntToStr(value));
}

void TiniLite::writeFloatUK(const std::string& group, const std::string& key, double value) {
    writeString(group, key, fixed6(value));
}

bool TiniLite::ValueExists(const std::string& group, const std::string& key) const {
    const TStringList* sec = getSec(group);
    return sec && sec->IndexOfName(key) >= 0;
}

void TiniLite::writeSection(const std::string& group, const TStrings* list) {
    TStringList* sec = findOrAddSection(group);
    if (list == sec) return;
    sec->BeginUpdate();
    sec->Clear();
    if (list)
        for (int i = 0; i < list->Count(); ++i) sec->Add(list->Strings(i));
    sec->EndUpdate();
}

void TiniLite::eraseGroup(const std::string& group) {
    const int i = flist->IndexOf(group);
    if (i < 0) return;
    flist->Delete(i);
    changed = true;
}

void TiniLite::eraseAll() {
    flist->Clear();
}

// ---- file replacement ----

namespace r_LiteIni {

std::string oneLine(const std::string& s) {
    if (s.find_first_of("\r\n") == std::string::npos) return s;
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        result += s[i] == '\r' || s[i] == '\n' ? ' ' : s[i];
    }
    return result;
}

bool keyFits(const std::string& key) {
    if (key.find_first_of("\r\n=") != std::string::npos) return false;
    const std::string trimmed = TrimLeft(key); // as lines are trimmed when read
    return trimmed.empty() || trimmed[0] != '[';
}

bool replaceFile(const std::string& name, std::string_view bytes, const std::string& keepAs,
                 std::string& error) {
    return WriteFileAtomic(name, bytes, keepAs, error);
}

bool replaceFile(const std::string& name, std::string_view bytes) {
    return WriteFileAtomic(name, bytes);
}

} // namespace r_LiteIni
