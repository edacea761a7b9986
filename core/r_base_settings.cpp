// Key=value settings lists of the environment object.
#include "r_base.h"
#include "r_base_internal.h"
#include "r_LiteIni.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace r_base_internal;

namespace {

// The name of an entry as keys are matched: before the first '=', trimmed, A-Z folded. A line
// without '=' is no entry at all: were its name taken as empty, the empty key would find it, and
// a write with that key would overwrite a plain line.
bool entryKey(const std::string& line, std::string& key) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = asciiLower(Trim(line.substr(0, eq)));
    return true;
}

std::string entryValue(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

} // namespace

int Tos::IndexOfKey(const TStrings* list, const std::string& key) const {
    if (!list) return -1;
    const std::string k = asciiLower(key);
    std::string name;
    for (int i = 0; i < list->Count(); ++i)
        if (entryKey(list->Strings(i), name) && name == k) return i;
    return -1;
}

int Tos::IndexOfValue(const TStrings* list, const std::string& value) const {
    if (!list) return -1;
    const std::string v = utf8Lower(value);
    for (int i = 0; i < list->Count(); ++i)
        if (utf8Lower(Trim(entryValue(list->Strings(i)))) == v) return i;
    return -1;
}

void Tos::clearKey(TStrings* list, const std::string& key) const {
    const int i = IndexOfKey(list, key);
    if (i >= 0) list->Delete(i);
}

std::string Tos::ReadS(const TStrings* list, const std::string& key, const std::string& def) const {
    const int i = IndexOfKey(list, key);
    return i < 0 ? def : Trim(entryValue(list->Strings(i)));
}

std::string Tos::ReadS(const std::string& list, const std::string& key, const std::string& def) const {
    TStringList lines;
    lines.setText(list);
    return ReadS(&lines, key, def);
}

int Tos::readRGB(const TStrings* list, const std::string& key, int def) const {
    std::string s = ReadS(list, key, "0,0,0");
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string token = GetnextEx(s, U',');
        const int part = token.empty() ? (def >> shift) & 0xFF : StrToInt(token) & 0xFF;
        result |= part << shift;
    }
    return result;
}

double Tos::ReadD(const TStrings* list, const std::string& key, double def) const {
    const std::string s = ReadS(list, key, DoubleToStr(def));
    // Lists store doubles with '.', whatever the locale: such a value is read as stored, so that a
    // locale with ',' as its decimal separator does not take the point for a thousands separator.
    // A value with a comma is one a person typed, in the locale form.
    double d = 0;
    if (s.find(',') == std::string::npos && StrToDoubleUK(s, d)) return d;
    return StrToDouble(s);
}

double Tos::ReadDUK(const TStrings* list, const std::string& key, double def) const {
    return StrToDoubleUK(ReadS(list, key, DoubleToStrUK(def)));
}

int Tos::ReadI(const TStrings* list, const std::string& key, int def) const {
    return StrToInt(ReadS(list, key, IntToStr(def)));
}

uint32_t Tos::ReadC(const TStrings* list, const std::string& key, uint32_t def) const {
    return StrToCardinal(ReadS(list, key, CardinalToStr(def)));
}

void Tos::WriteS(TStrings* list, const std::string& key, const std::string& value) const {
    if (!list) return;
    if (!r_LiteIni::keyFits(key)) {
        ::log("WriteS: the key \"" + r_LiteIni::oneLine(key) + "\" cannot be stored; not written");
        return;
    }
    const std::string line = key + "=" + r_LiteIni::oneLine(value);
    list->BeginUpdate();
    const int i = IndexOfKey(list, key);
    if (i < 0)
        list->Add(line);
    else
        list->setStrings(i, line);
    list->EndUpdate();
}

void Tos::WriteS(std::string& list, const std::string& key, const std::string& value) const {
    TStringList lines;
    lines.setText(list);
    WriteS(&lines, key, value);
    list = lines.Text();
}

void Tos::WriteI(TStrings* list, const std::string& key, int value) const {
    WriteS(list, key, IntToStr(value));
}

void Tos::WriteDUK(TStrings* list, const std::string& key, double value) const {
    WriteS(list, key, DoubleToStrUK(value));
}

void Tos::numberSort(TStrings* list, bool alphaSort) const {
    if (!list || list->Count() < 2) return;
    std::vector<double> numbers;
    TStringList others;
    bool fractions = false;
    for (int i = 0; i < list->Count(); ++i) {
        double d = 0;
        if (StrToDouble(list->Strings(i), d)) {
            numbers.push_back(d);
            if (d != std::trunc(d)) fractions = true;
        } else {
            others.Add(list->Strings(i));
        }
    }
    // Stable, so that equal values keep their order, as each new number placed after the numbers
    // equal to it; inserting each in turn into the sorted array took time growing with the square
    // of the count.
    std::stable_sort(numbers.begin(), numbers.end());
    if (alphaSort) others.Sort();
    list->BeginUpdate();
    list->Clear();
    for (double d : numbers) list->Add(fractions ? DoubleToString(d, 12) : DoubleToStr(d, 0));
    for (int i = 0; i < others.Count(); ++i) list->Add(others.Strings(i));
    list->EndUpdate();
}
