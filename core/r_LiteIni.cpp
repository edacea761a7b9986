#include "r_LiteIni.h"

#include "r_fileBase.h"
#include "sysutils.h"
#include "unicode.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>

#include <unistd.h>

namespace {

// The name as the section list compares it: each character case-folded (so that final and plain
// sigma, or the micro sign and mu, are one letter, as utf8CompareText has them).
std::u32string folded(std::string_view s) {
    std::u32string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // An ASCII byte is its own character, folded as unicodeFold folds it, without decoding
        // (the names of 100,000 locations are folded whenever the index is made).
        if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
            result += static_cast<char32_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
        } else {
            result += unicodeFold(utf8Next(s, i));
        }
    }
    return result;
}

} // namespace

// ---- TiniLite ----

TiniLite::TiniLite(const std::string& filename)
    : fname(filename), flist(std::make_unique<TStringList>(true)) {
    flist->OnChange = [this](TObject*) { findex.changed(); };
    if (fname.empty() || !FileExists(fname)) return;
    std::string bytes, why;
    if (!r_fileBase::readPlainFile(fname, bytes, r_LiteIni::maxFileBytes, why))
        throw EFOpenError("Cannot open file \"" + fname + "\": " + why);
    TStringList lines;
    lines.setText(decodeTextBytes(bytes, fencoding));
    bytes.clear();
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
    std::string error;
    return saveToFile(filename, error);
}

bool TiniLite::saveToFile(const std::string& filename, std::string& error) const {
    error.clear();
    if (filename.empty()) {
        error = "no file name";
        return false;
    }
    // Appended in place, a line copied only where it holds a line break: the text of 100,000
    // locations was otherwise made of a million passing copies.
    auto put = [](std::string& text, const std::string& line) {
        if (line.find_first_of("\r\n") == std::string::npos)
            text += line;
        else
            text += r_LiteIni::oneLine(line);
    };
    size_t size = 0;
    for (int i = 0; i < flist->Count(); ++i) {
        const TStringList* sec = getSection(i);
        size += flist->Strings(i).size() + 6;
        for (int k = 0; k < sec->Count(); ++k) size += sec->Strings(k).size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (int i = 0; i < flist->Count(); ++i) {
        const TStringList* sec = getSection(i);
        if (sec->Count() == 0) continue;
        text += '[';
        put(text, flist->Strings(i));
        text += ']';
        text += sLineBreak;
        for (int k = 0; k < sec->Count(); ++k) {
            put(text, sec->Strings(k));
            text += sLineBreak;
        }
        text += sLineBreak;
    }
    // A file read as Windows-1252 is written as UTF-8, so no character is lost.
    const TTextEncoding enc = fencoding == teWindows1252 ? teUtf8 : fencoding;
    return r_LiteIni::replaceFile(filename, encodeTextBytes(text, enc), "", error);
}

TStringList* TiniLite::getSection(int index) const {
    return static_cast<TStringList*>(flist->Objects(index));
}

int TiniLite::sectionIndex(const std::string& group) const {
    return findex.find(*flist, group);
}

TStringList* TiniLite::getSec(const std::string& group) const {
    const int i = sectionIndex(group);
    return i < 0 ? nullptr : getSection(i);
}

TStringList* TiniLite::findOrAddSection(const std::string& group) {
    if (TStringList* sec = getSec(group)) return sec;
    auto sec = std::make_unique<TStringList>();
    TStringList* result = sec.get();
    // The new name goes into the index as it stands, not a whole new index per section added.
    const bool ready = findex.ready(*flist);
    const int index = flist->AddObject(group, sec.release());
    if (ready) findex.appended(*flist, index);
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
    const std::string defText = r_LiteIni::fixed6(def);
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
    writeString(group, key, r_LiteIni::fixed6(value));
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
    const int i = sectionIndex(group);
    if (i < 0) return;
    flist->Delete(i);
    changed = true;
}

void TiniLite::eraseAll() {
    flist->Clear();
}

std::vector<std::unique_ptr<TStringList>> TiniLite::takeSections() {
    std::vector<std::unique_ptr<TStringList>> result;
    result.reserve(static_cast<size_t>(flist->Count()));
    flist->BeginUpdate();
    for (int i = 0; i < flist->Count(); ++i) {
        result.emplace_back(getSection(i));
        flist->setObjects(i, nullptr);
    }
    flist->Clear();
    flist->EndUpdate();
    return result;
}

void TiniLite::appendSection(const std::string& group, std::unique_ptr<TStringList> lines) {
    const bool ready = findex.ready(*flist);
    const int index = flist->AddObject(group, lines ? lines.release() : new TStringList());
    if (ready) findex.appended(*flist, index);
}

// ---- file replacement ----

namespace r_LiteIni {

// ---- TnameIndex ----

int TnameIndex::find(const TStrings& list, const std::string& name) const {
    // A list changed inside an update that has not ended yet has told nothing: its count, or the
    // entry found, shows it.
    if (!fvalid || fcount != list.Count()) {
        fmap.clear();
        for (int i = 0; i < list.Count(); ++i) fmap.emplace(folded(list.Strings(i)), i);
        fcount = list.Count();
        fvalid = true;
    }
    const auto it = fmap.find(folded(name));
    if (it == fmap.end()) return -1;
    if (it->second < list.Count() && utf8CompareText(list.Strings(it->second), name) == 0) return it->second;
    fvalid = false;
    return list.IndexOf(name);
}

void TnameIndex::appended(const TStrings& list, int index) {
    fmap.emplace(folded(list.Strings(index)), index);
    fcount = list.Count();
    fvalid = true;
}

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

// Reals are stored in fixed notation with six decimals and '.', independent of the locale; a
// value that rounds to zero is written without a sign.
std::string fixed6(double d) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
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

namespace {
std::string leftoverPrefix(const std::string& name) {
    return "." + ExtractFileName(name) + ".~";
}
} // namespace

std::string temporaryName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    return ExtractFilePath(name) + leftoverPrefix(name) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + ".tmp";
}

std::vector<std::string> removeLeftovers(const std::string& name) {
    namespace fs = std::filesystem;
    std::vector<std::string> result;
    const std::string dir = ExtractFilePath(name), prefix = leftoverPrefix(name);
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - 4, 4, ".tmp") != 0)
            continue;
        // The writer's process id, up to the '-' before the number.
        const std::string rest = file.substr(prefix.size());
        const size_t dash = rest.find('-');
        const std::string pid = rest.substr(0, dash);
        if (dash == std::string::npos || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A running writer's file, this program's own included, is a save under way.
        if (pid == std::to_string(::getpid()) || DirectoryExists("/proc/" + pid)) continue;
        if (DeleteFile(dir + file)) result.push_back(dir + file);
    }
    return result;
}

} // namespace r_LiteIni
