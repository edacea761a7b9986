// Number, boolean and colour text of the environment object.
#include "r_base.h"
#include "r_base_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

using namespace r_base_internal;

namespace {

// More decimals than any double can show before its 18 significant digits end in zeros.
constexpr int maxDecimals = 350;

} // namespace

namespace r_base_internal {

// d in fixed notation with decplaces decimals and '.' as the point: the value taken to 18
// significant digits, then rounded at the last kept decimal, a following digit of 5 or more
// away from zero (0.125 gives 0.13 with 2 decimals, 2.5 gives 3 with none).
std::string fixedText(double d, int decplaces) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
    decplaces = std::clamp(decplaces, 0, maxDecimals);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific, 17);
    const std::string sci(buf, res.ptr); // d.ddddddddddddddddde±x
    const size_t e = sci.find('e');
    const std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    const int pointPos = std::atoi(sci.c_str() + e + 1) + 1; // digits before the decimal point
    std::string intPart, frac;
    if (pointPos > 0) {
        const size_t n = static_cast<size_t>(pointPos);
        intPart = n >= digits.size() ? digits + std::string(n - digits.size(), '0') : digits.substr(0, n);
        if (n < digits.size()) frac = digits.substr(n);
    } else {
        intPart = "0";
        frac = std::string(static_cast<size_t>(std::min(-pointPos, decplaces + 1)), '0') + digits;
    }
    frac.resize(static_cast<size_t>(decplaces) + 1, '0');
    const bool roundUp = frac.back() >= '5';
    std::string kept = intPart + frac.substr(0, static_cast<size_t>(decplaces));
    if (roundUp) {
        int k = static_cast<int>(kept.size()) - 1;
        while (k >= 0 && kept[k] == '9') kept[k--] = '0';
        if (k >= 0)
            ++kept[k];
        else
            kept.insert(kept.begin(), '1');
    }
    const size_t intLen = kept.size() - static_cast<size_t>(decplaces);
    size_t lead = 0;
    while (lead + 1 < intLen && kept[lead] == '0') ++lead;
    kept.erase(0, lead);
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string result = d < 0 && !zero ? "-" : "";
    result += kept;
    if (decplaces > 0) result.insert(result.size() - static_cast<size_t>(decplaces), 1, '.');
    return result;
}

} // namespace r_base_internal

std::string Tos::DoubleToStr(double d, int decplaces, char32_t separator) const {
    std::string result = fixedText(d, decplaces);
    const size_t point = result.find('.');
    if (point != std::string::npos && separator != U'.') result.replace(point, 1, charText(separator));
    return result;
}

std::string Tos::DoubleToStr(double d, int decplaces) const {
    return DoubleToStr(d, decplaces, UKformatDecimals ? U'.' : decimalseparator);
}

std::string Tos::DoubleToStr(double d) const {
    return DoubleToStr(d, 6);
}

std::string Tos::DoubleToStr(double d, char32_t separator) const {
    return DoubleToStr(d, 6, separator);
}

std::string Tos::DoubleToStrUK(double d, int decplaces) const {
    return fixedText(d, decplaces);
}

std::string Tos::DoubleToStrUK(double d) const {
    return fixedText(d, 6);
}

int Tos::getdecplaces(double d, int max) const {
    if (max <= 0 || !std::isfinite(d) || d == std::trunc(d)) return 0;
    const std::string text = DoubleToStr(d, max);
    int zeros = 0;
    for (size_t k = text.size(); k > 0 && text[k - 1] == '0'; --k) ++zeros;
    return std::max(max - zeros, 0);
}

int Tos::getdecplaces(double d) const {
    return getdecplaces(d, 10);
}

std::string Tos::DoubleToString(double d, int maxdecplaces, char32_t separator) const {
    return DoubleToStr(d, getdecplaces(d, maxdecplaces), separator);
}

std::string Tos::DoubleToString(double d, int maxdecplaces) const {
    return DoubleToStr(d, getdecplaces(d, maxdecplaces));
}

std::string Tos::DoubleToStringUK(double d, int maxdecplaces) const {
    return DoubleToStrUK(d, getdecplaces(d, maxdecplaces));
}

std::string Tos::CardinalToStr(uint32_t c) const {
    return std::to_string(c);
}

bool Tos::StrToDouble(const std::string& s, double& d) const {
    if (UKformatDecimals) return StrToDoubleUK(s, d);
    if (s.empty()) return false;
    std::string t;
    t.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t c = utf8Next(s, i);
        if (c == thousandseparator) continue;
        if (c == decimalseparator)
            t += '.';
        else
            t.append(s, from, i - from);
    }
    return TryStrToFloatDot(t, d);
}

double Tos::StrToDouble(const std::string& s) const {
    double d = 0;
    return StrToDouble(s, d) ? d : 0;
}

bool Tos::StrToDoubleUK(const std::string& s, double& d) const {
    if (s.empty()) return false;
    std::string t = s;
    removeChar(t, ',');
    return TryStrToFloatDot(t, d);
}

double Tos::StrToDoubleUK(const std::string& s) const {
    double d = 0;
    return StrToDoubleUK(s, d) ? d : 0;
}

bool Tos::IsNumeric(const std::string& s) const {
    double d = 0;
    return StrToDouble(s, d);
}

int Tos::StrToInt(const std::string& s) const {
    int64_t v = 0;
    return readInteger(s, 32, v) ? static_cast<int>(v) : 0;
}

bool Tos::StrToInt(const std::string& s, int& i) const {
    int64_t v = 0;
    i = readInteger(s, 32, v) ? static_cast<int>(v) : -99999999;
    return i != -99999999;
}

uint32_t Tos::StrToCardinal(const std::string& s) const {
    int64_t v = 0;
    if (!readInteger(s, 64, v)) throw EConvertError("'" + s + "' is not a valid integer value");
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

bool Tos::StrToCardinal(const std::string& s, uint32_t& c) const {
    int64_t v = 0;
    if (!readInteger(s, 64, v) || v < 0) return false;
    c = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return true;
}

std::string Tos::BoolAsStr(bool value) const {
    return value ? "yes" : "no";
}

namespace r_base_internal {

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace r_base_internal

bool Tos::StrAsBool(const std::string& value) const {
    const std::string v = asciiLower(value);
    return v == "yes" || v == "true" || v == "1" || v == "y" || v == "t";
}

std::string Tos::fuzzyBoolAsStr(uint8_t value) const {
    switch (value) {
    case 0:
        return "no";
    case 1:
        return "yes";
    case 3:
        return "maybe";
    default:
        return "unknown";
    }
}

uint8_t Tos::StrAsFuzzyBool(const std::string& value) const {
    const std::string v = asciiLower(value);
    if (v == "yes" || v == "true" || v == "1" || v == "y" || v == "t") return 1;
    if (v == "no" || v == "false" || v == "0" || v == "n" || v == "f") return 0;
    if (v == "maybe") return 3;
    return 2;
}

int Tos::strToRGB(const std::string& s) const {
    std::string rest = s;
    int result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string token = GetnextEx(rest, U',');
        if (!token.empty()) result |= (StrToInt(token) & 0xFF) << shift;
    }
    return result;
}

bool Tos::isEqual(double a, double b, double snap) const {
    return std::fabs(a - b) < snap;
}

bool Tos::isEqual(double a, double b) const {
    return isEqual(a, b, 0.000001);
}

char32_t Tos::GetLocaleChar(int lctype, char32_t def) const {
    const std::string v = GetLocaleInfoString(lctype);
    if (v.empty()) return def;
    size_t i = 0;
    return utf8Next(v, i);
}

std::string Tos::shortenedFilename(TCanvas* canvas, int maxwidth, const std::string& filename) const {
    if (filename.empty() || !canvas) return filename;
    const TFont& f = canvas->Font;
    return MinimizeName(filename, maxwidth, [&f](const std::string& text) {
        return FontTextWidth(f.Name, f.Size(), f.Bold(), f.Italic(), text);
    });
}
