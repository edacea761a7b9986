// Settings ini files (TKXini) and the application ini.
#include "r_base.h"
#include "r_LiteIni.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A line without its first and its last character (a whole UTF-8 one): the name in a header.
std::string headerName(const std::string& line) {
    const int n = utf8Length(line);
    return n > 2 ? utf8Copy(line, 1, n - 2) : std::string();
}

// The folder above dir (both with their trailing separator); empty for the root and for a
// folder given without a parent.
std::string folderAbove(const std::string& dir) {
    if (dir.empty()) return {};
    const std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.size() == 1 && IsPathDelimiter(d[0])) return {};
    return ExtractFilePath(d);
}

} // namespace

// ---- TKXini ----

TKXini::TKXini(const std::string& filename, bool readOnly)
    : sec(std::make_unique<TStringList>(true)), fnames(std::make_unique<r_LiteIni::TnameIndex>()) {
    setname(filename);
    std::string bytes;
    const bool exists = !filename.empty() && FileExists(filename);
    if (exists && ReadFileBytes(filename, bytes) && !bytes.empty()) {
        TTextEncoding enc = teNone;
        const std::string text = decodeTextBytes(bytes, enc);
        if (!text.empty() && text[0] == '[') {
            // A line ends at LF; every CR is dropped, wherever it stands.
            TStringList lines;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                std::string line = text.substr(start, end - start);
                std::erase(line, '\r');
                lines.Add(line);
                start = end + 1;
            }
            loadfromList(&lines);
            fencoding = enc;
        }
    }
    // A file that is there but could not be read as an ini is kept when the ini is saved over it.
    if (exists && !valid && FileSizeByName(filename) > 0) fforeign = filename;
    if (readOnly) fname.clear();
    watch();
}

TKXini::TKXini(const std::string& filename) : TKXini(filename, false) {}

TKXini::TKXini(TMemoryStream* mem)
    : sec(std::make_unique<TStringList>(true)), fnames(std::make_unique<r_LiteIni::TnameIndex>()) {
    if (mem) {
        const auto* p = static_cast<const char*>(static_cast<const TMemoryStream*>(mem)->Memory());
        TTextEncoding enc = teNone;
        TStringList lines;
        lines.setText(decodeTextBytes(std::string_view(p, static_cast<size_t>(mem->Size())), enc));
        loadfromList(&lines);
    }
    watch();
}

TKXini::TKXini(const TStrings* list)
    : sec(std::make_unique<TStringList>(true)), fnames(std::make_unique<r_LiteIni::TnameIndex>()) {
    loadfromList(list);
    watch();
}

TKXini::TKXini()
    : sec(std::make_unique<TStringList>(true)), fnames(std::make_unique<r_LiteIni::TnameIndex>()) {
    watch();
}

std::unique_ptr<TKXini> TKXini::createEmpty() {
    return std::make_unique<TKXini>();
}

TKXini::~TKXini() {
    try {
        if (changed) save();
    } catch (...) {
        // A destructor never throws; the file is either whole old or whole new.
    }
    try {
        sec.reset();
    } catch (...) {
    }
}

// Every section list and the list of sections report their changes to the ini.
void TKXini::watch() {
    auto report = [this](TObject* sender) { dochange(sender); };
    sec->OnChange = [this](TObject* sender) {
        fnames->changed();
        dochange(sender);
    };
    fnames->changed();
    for (int i = 0; i < sec->Count(); ++i) getSection(i)->OnChange = report;
}

int TKXini::sectionIndex(const std::string& section) const {
    return fnames->find(*sec, section);
}

TStringList* TKXini::addSection(int index, const std::string& section) {
    auto lines = std::make_unique<TStringList>();
    lines->OnChange = [this](TObject* sender) { dochange(sender); };
    TStringList* result = lines.get();
    // A section appended goes into the index as it stands, not a whole new index per section.
    const bool ready = index == sec->Count() && fnames->ready(*sec);
    sec->InsertObject(index, section, lines.get());
    lines.release();
    if (ready) fnames->appended(*sec, index);
    return result;
}

void TKXini::loadfromList(const TStrings* a) {
    auto built = std::make_unique<TStringList>(true);
    TStringList* current = nullptr;
    const int n = a ? a->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const std::string& line = a->Strings(i);
        if (line.empty()) continue;
        if (line[0] == '[') {
            auto lines = std::make_unique<TStringList>();
            current = lines.get();
            built->AddObject(headerName(line), lines.release());
            valid = true;
        } else if (current) {
            current->Add(line);
        }
    }
    sec = std::move(built);
    watch();
}

void TKXini::setname(const std::string& Value) {
    fname = Value;
    fdir = ExtractFilePath(Value);
    fparentDir = folderAbove(fdir);
}

void TKXini::assign(const TKXini* source) {
    if (source == this) return;
    EraseAll();
    if (!source) return;
    for (int i = 0; i < source->sec->Count(); ++i) {
        TStringList* lines = addSection(sec->Count(), source->sec->Strings(i));
        lines->Assign(*source->getSection(i));
    }
}

void TKXini::dochange(TObject* /*sender*/) {
    // An ini that cannot be written at once stays marked, so that a later save tries again.
    if (!autoUpdate || !save()) changed = true;
}

void TKXini::ReadSections(TStrings* list) const {
    if (!list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < sec->Count(); ++i) list->Add(sec->Strings(i));
    list->EndUpdate();
}

bool TKXini::sectionExists(const std::string& section) const {
    return sectionIndex(section) >= 0;
}

bool TKXini::valueExists(const std::string& section, const std::string& key) const {
    const TStringList* lines = getSection(section);
    return lines && lines->IndexOfName(key) >= 0;
}

int TKXini::valueCount(const std::string& section) const {
    const TStringList* lines = getSection(section);
    return lines ? lines->Count() : 0;
}

void TKXini::insertSection(int index, const std::string& section) {
    addSection(index, section);
}

void TKXini::EraseSection(const std::string& section) {
    const int i = sectionIndex(section);
    if (i >= 0) sec->Delete(i);
}

void TKXini::EraseSection(int index) {
    sec->Delete(index);
}

void TKXini::EraseAll() {
    sec->Clear();
}

void TKXini::ClearSection(const std::string& section) {
    TStringList* lines = getSection(section);
    if (!lines) return;
    lines->BeginUpdate(); // one report, also for a section that was empty already
    lines->Clear();
    lines->EndUpdate();
}

void TKXini::ReadSectionValues(const std::string& section, TStrings* list) {
    sub = getSection(section);
    if (!list) return;
    list->BeginUpdate();
    list->Clear();
    if (sub)
        for (int i = 0; i < sub->Count(); ++i) list->Add(sub->ValueFromIndex(i));
    list->EndUpdate();
}

void TKXini::ReadSectionWithValues(const std::string& section, TStrings* list) const {
    const TStringList* lines = getSection(section);
    if (!lines || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < lines->Count(); ++i) list->Add(lines->Strings(i));
    list->EndUpdate();
}

void TKXini::ReadSection(const std::string& section, TStrings* list) const {
    const TStringList* lines = getSection(section);
    if (!lines || !list) return;
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < lines->Count(); ++i) list->Add(lines->Names(i));
    list->EndUpdate();
}

TStringList* TKXini::ReadSection(const std::string& section) const {
    return getSection(section);
}

TStringList* TKXini::getSection(const std::string& section) const {
    // A section that holds no line is not written to the file, so it must not hide a later
    // section of the same name either: the values read now are the values read after a reload.
    const int first = sectionIndex(section);
    if (first < 0) return nullptr;
    for (int i = first; i < sec->Count(); ++i) {
        if (i > first && utf8CompareText(sec->Strings(i), section) != 0) continue; // as IndexOf compares
        TStringList* lines = getSection(i);
        for (int k = 0; k < lines->Count(); ++k)
            if (!lines->Strings(k).empty()) return lines;
    }
    return getSection(first);
}

TStringList* TKXini::getSection(int index) const {
    return static_cast<TStringList*>(sec->Objects(index));
}

TStringList* TKXini::getOrCreateSection(const std::string& section) {
    if (TStringList* lines = getSection(section)) return lines;
    return addSection(sec->Count(), section);
}

void TKXini::WriteSection(const std::string& section, const TStrings* list) {
    TStringList* lines = getOrCreateSection(section);
    if (list == lines) return;
    lines->BeginUpdate();
    lines->Clear();
    if (list)
        for (int i = 0; i < list->Count(); ++i) lines->Add(list->Strings(i));
    lines->EndUpdate();
}

std::string TKXini::readString(const std::string& section, const std::string& key,
                               const std::string& def) const {
    const TStringList* lines = getSection(section);
    return lines ? os->ReadS(lines, key, def) : def;
}

void TKXini::writestring(const std::string& section, const std::string& key, const std::string& value) {
    os->WriteS(getOrCreateSection(section), key, value);
}

void TKXini::writestring(const std::string& section, const std::string& key, const std::string& value,
                         bool clearBlanks) {
    if (clearBlanks && value.empty())
        EraseValue(section, key);
    else
        writestring(section, key, value);
}

void TKXini::writestring(const std::string& section, const std::string& keyvalue) {
    std::string rest = keyvalue;
    const std::string key = os->GetnextEx(rest, U'=');
    writestring(section, key, rest);
}

void TKXini::EraseValue(const std::string& section, const std::string& key) {
    if (TStringList* lines = getSection(section)) os->clearKey(lines, key);
}

std::string TKXini::readOrCreateString(const std::string& section, const std::string& key,
                                       const std::string& def) {
    if (sectionExists(section)) return readString(section, key, def);
    writestring(section, key, def);
    return def;
}

int TKXini::readInteger(const std::string& section, const std::string& key, int def) const {
    return os->StrToInt(readString(section, key, IntToStr(def)));
}

int TKXini::readOrCreateInteger(const std::string& section, const std::string& key, int def) {
    return os->StrToInt(readOrCreateString(section, key, IntToStr(def)));
}

void TKXini::writeInteger(const std::string& section, const std::string& key, int value) {
    writestring(section, key, IntToStr(value));
}

void TKXini::writeCardinal(const std::string& section, const std::string& key, uint32_t value) {
    writestring(section, key, os->CardinalToStr(value));
}

uint32_t TKXini::readCardinal(const std::string& section, const std::string& key, uint32_t def) const {
    return os->StrToCardinal(readString(section, key, os->CardinalToStr(def)));
}

double TKXini::readFloat(const std::string& section, const std::string& key, double def) const {
    const std::string s = readString(section, key, os->DoubleToStr(def, decplaces, U'.'));
    // Stored reals have '.' whatever the locale, so such a value is read as stored: a locale with
    // ',' as decimal separator would otherwise take the point for a thousands separator. A value
    // with a comma was typed by a person, in the locale's form.
    double d = 0;
    if (s.find(',') == std::string::npos && os->StrToDoubleUK(s, d)) return d;
    return os->StrToDouble(s);
}

double TKXini::readFloatUK(const std::string& section, const std::string& key, double def) const {
    return os->StrToDoubleUK(readString(section, key, os->DoubleToStr(def, decplaces, U'.')));
}

void TKXini::writeFloat(const std::string& section, const std::string& key, double value) {
    writestring(section, key, os->DoubleToStr(value, decplaces, U'.'));
}

void TKXini::writeFloatUK(const std::string& section, const std::string& key, double value) {
    writestring(section, key, os->DoubleToStr(value, decplaces, U'.'));
}

int TKXini::RGBstr(const std::string& s) const {
    return os->strToRGB(s);
}

int TKXini::readRGB(const std::string& section, const std::string& key, int def) const {
    std::string s = readString(section, key, "");
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string part = os->GetnextEx(s, U',');
        result |= (part.empty() ? (def >> shift) & 0xFF : os->StrToInt(part) & 0xFF) << shift;
    }
    return result;
}

void TKXini::writeRGB(const std::string& section, const std::string& key, int value) {
    writestring(section, key,
                IntToStr(value & 0xFF) + "," + IntToStr((value >> 8) & 0xFF) + "," +
                    IntToStr((value >> 16) & 0xFF));
}

uint32_t TKXini::readBinaryStream(const std::string& section, const std::string& key,
                                  TMemoryStream* mem) const {
    if (!mem) return 0;
    os->memFromHex(mem, readString(section, key, ""));
    return static_cast<uint32_t>(mem->Size());
}

void TKXini::writeBinaryStream(const std::string& section, const std::string& key, TMemoryStream* mem) {
    writestring(section, key, os->hexFromMem(mem));
}

namespace {

const std::string rootToken = "<root>";
const std::string rootParentToken = "<root parent>";

} // namespace

std::string TKXini::detoken(const std::string& path) const {
    if (path.starts_with(rootToken)) return fdir + path.substr(rootToken.size());
    if (path.starts_with(rootParentToken)) return fparentDir + path.substr(rootParentToken.size());
    return path;
}

std::string TKXini::enToken(const std::string& path) const {
    if (!fdir.empty() && path.starts_with(fdir)) return rootToken + path.substr(fdir.size());
    if (!fparentDir.empty() && path.starts_with(fparentDir))
        return rootParentToken + path.substr(fparentDir.size());
    return path;
}

std::string TKXini::readFilename(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    return detoken(readString(section, key, def));
}

void TKXini::writeFilename(const std::string& section, const std::string& key, const std::string& value) {
    writestring(section, key, enToken(value));
}

void TKXini::writeFilename(const std::string& rootdir, const std::string& section, const std::string& key,
                           const std::string& value) {
    const std::string kept = fdir;
    fdir = rootdir;
    const std::string stored = enToken(value);
    fdir = kept;
    writestring(section, key, stored);
}

std::string TKXini::wd(const std::string& words) const {
    return readString("words", words, words);
}

bool TKXini::save() {
    if (fname.empty()) return false;
    if (!saveAs(fname)) return false;
    changed = false;
    return true;
}

bool TKXini::saveAs(const std::string& filename) {
    if (!autoUpdate) log("TKXini save as " + filename + " " + IntToStr(sec->Count()));
    std::string text;
    for (int i = 0; i < sec->Count(); ++i) {
        const TStringList* lines = getSection(i);
        if (lines->Count() == 0) continue;
        text += "[" + r_LiteIni::oneLine(sec->Strings(i)) + "]" + sLineBreak;
        for (int k = 0; k < lines->Count(); ++k)
            if (!lines->Strings(k).empty()) text += r_LiteIni::oneLine(lines->Strings(k)) + sLineBreak;
        text += sLineBreak;
    }
    // A file that was not read as an ini is kept beside the new one, under the first free backup
    // name.
    std::string keepAs;
    if (!fforeign.empty() && filename == fforeign) {
        keepAs = filename + "_old";
        for (int n = 2; FileExists(keepAs) || DirectoryExists(keepAs); ++n)
            keepAs = filename + "_old" + IntToStr(n);
    }
    // A file read as Windows-1252 is written as UTF-8, so no character is lost.
    const TTextEncoding enc = fencoding == teWindows1252 ? teUtf8 : fencoding;
    std::string error;
    const bool ok = r_LiteIni::replaceFile(filename, encodeTextBytes(text, enc), keepAs, error);
    if (ok && !keepAs.empty()) {
        fforeign.clear();
        log("TKXini kept the previous file as " + keepAs);
    }
    if (!ok)
        log("TKXini save failed: " + error);
    else if (!autoUpdate)
        log("finished saving");
    return ok;
}

void TKXini::saveToList(TStrings* list) const {
    if (!list) return;
    list->BeginUpdate();
    for (int i = 0; i < sec->Count(); ++i) {
        const TStringList* lines = getSection(i);
        if (lines->Count() == 0) continue;
        list->Add("[" + r_LiteIni::oneLine(sec->Strings(i)) + "]");
        for (int k = 0; k < lines->Count(); ++k) list->Add(r_LiteIni::oneLine(lines->Strings(k)));
        list->Add("");
    }
    list->EndUpdate();
}

std::string TKXini::asText() const {
    TStringList lines;
    saveToList(&lines);
    return lines.Text();
}

// ---- application ini ----

TKXini* settings() {
    if (!fsettings) fsettings = new TKXini(applicationIniName());
    return fsettings;
}

void setChanged() {
    if (fsettings && fsettings->readString("settings", "changed", "no") != "yes")
        fsettings->writestring("settings", "changed", "yes");
}

TKXini* Tos::settings() const {
    return ::settings();
}

void Tos::setChanged(TObject* /*sender*/) {
    ::setChanged();
}

// ==== end of settings ini ====
