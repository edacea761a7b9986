#include "r_colour.h"

#include "r_ColourBase.h"
#include "r_base.h"
#include "sysutils.h"

#include <cmath>
#include <cstdint>

TcolourLibrary* colourLibrary = nullptr;
TstyleManHook styleManHook;

namespace {

struct NamedColour {
    const char* name;
    int value;
};

// Codes 2001 to 2023 in order. "pale blue" and "light cyan" share a value; the later code wins
// when a value is named.
constexpr NamedColour vocabulary[] = {
    {"blue", 0xFF0000},        {"mid gray", 0x808080},    {"gray", 0xC0C0C0},        {"light gray", 0xDCDCDC},
    {"dark gray", 0x404040},   {"dark blue", 0x800000},   {"cyan", 0xFFFF00},        {"light cyan", 0xFFFFDC},
    {"dark green", 0x008000},  {"green", 0x00FF00},       {"light green", 0xDCFFDC}, {"yellow", 0x00FFFF},
    {"light yellow", 0xDCFFFF}, {"blue gray", 0xEAC8AC},  {"pale blue", 0xFFFFDC},   {"light blue", 0xFFF0DC},
    {"dark yellow", 0x008080}, {"orange", 0xC8DCFF},      {"white", 0xFFFFFF},       {"black", 0x000000},
    {"red", 0x0000FF},         {"dark red", 0x000080},    {"purple", 0xFD03FE},
};
constexpr int firstCode = 2001;
constexpr int lastCode = 2023;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The whole text as an integer: leading blanks, an optional sign, decimal digits or hexadecimal
// after "$", "x" or "0x"; hexadecimal takes 32 bits as they stand.
bool wholeInteger(const std::string& s, int& value) {
    return TryStrToInt(s, value);
}

// The value of the longest leading part of s that is an integer in the platform's form: leading
// blanks, an optional sign, then decimal digits, or hexadecimal after "$", "x", "X" or "0x" (a bit
// pattern of at most 32 bits); 0 when no digit begins it.
int leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    auto hexDigit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    size_t hexStart = std::string::npos;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) hexStart = i + 1;
    else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) hexStart = i + 2;
    if (hexStart != std::string::npos && hexStart < s.size() && hexDigit(s[hexStart]) >= 0) {
        uint32_t v = 0;
        // A digit that would carry the value past 32 bits is no longer part of the integer.
        for (i = hexStart; i < s.size() && hexDigit(s[i]) >= 0 && v <= 0x0FFFFFFFu; ++i) v = v * 16 + hexDigit(s[i]);
        const auto bits = static_cast<int32_t>(v);
        return negative ? static_cast<int32_t>(0u - v) : bits;
    }
    int64_t v = 0;
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v * 10 + (s[i] - '0') <= limit; ++i) v = v * 10 + (s[i] - '0');
    return static_cast<int>(negative ? -v : v);
}

// The next comma-separated item cut off s as the environment object's getnext cuts it: trimmed, an
// item that opens a quote running to the closing quote past commas, the quotes removed; s keeps the
// trimmed rest after the item's comma.
std::string nextToken(std::string& s) {
    s = Trim(s);
    size_t end = s.find(',');
    std::string token = s.substr(0, end);
    if (end != std::string::npos && !token.empty() && token.front() == '"' && token.back() != '"') {
        const size_t q = s.find('"', end);
        token = s.substr(0, q);
        end = q == std::string::npos ? s.size() : q + 1; // the character after the closing quote goes
    }
    s = end == std::string::npos || end + 1 >= s.size() ? std::string() : Trim(s.substr(end + 1));
    token = Trim(token);
    std::erase(token, '"');
    return token;
}

int fadeTowardWhite(int colour, int percentOfColour) {
    uint8_t r = 0, g = 0, b = 0;
    FadeColour(255, 255, 255, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, percentOfColour, r, g, b);
    return r | (g << 8) | (b << 16);
}

} // namespace

int colourCodeFromName(const std::string& name) {
    for (int i = 0; i <= lastCode - firstCode; ++i)
        if (name == vocabulary[i].name) return firstCode + i;
    return 2004;
}

std::string colourNameFromCode(int code) {
    return code >= firstCode && code <= lastCode ? vocabulary[code - firstCode].name : "light gray";
}

int colourFromCode(int code) {
    return code >= firstCode && code <= lastCode ? vocabulary[code - firstCode].value : colourLightGray;
}

int colourCodeFromRGB(int rgb) {
    int found = 0;
    for (int code = firstCode; code <= lastCode; ++code)
        if (vocabulary[code - firstCode].value == rgb) found = code;
    return found ? found : 2004;
}

std::string colourNameFromRGB(int rgb) {
    int found = 0;
    for (int code = firstCode; code <= lastCode; ++code)
        if (vocabulary[code - firstCode].value == rgb) found = code;
    return found ? colourNameFromCode(found) : std::to_string(rgb);
}

int colourToGray(int rgb) {
    const auto c = static_cast<uint32_t>(rgb);
    const int g = static_cast<int>(((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
    return g + g * 256 + g * 65536;
}

void parseColourText(const std::string& name, int& colour, int& tint, bool fourthIsTint) {
    if (name == "none") {
        colour = -1;
        tint = 100;
        return;
    }
    std::string text = name;
    tint = 100;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        tint = leadingInteger(text.substr(colon + 1));
        text.erase(colon);
    }
    if (wholeInteger(text, colour)) return;
    if (text.find(',') != std::string::npos) {
        const int r = leadingInteger(nextToken(text)) & 0xFF;
        const int g = leadingInteger(nextToken(text)) & 0xFF;
        const int b = leadingInteger(nextToken(text)) & 0xFF;
        colour = r + g * 256 + b * 65536;
        int fourth = 0;
        if (fourthIsTint && !text.empty() && wholeInteger(Trim(text), fourth)) tint = fourth;
        return;
    }
    colour = colourFromCode(colourCodeFromName(text));
}

int colourFromName(const std::string& name, int& baseColour, int& intensity) {
    parseColourText(name, baseColour, intensity, true);
    if (name == "none") return -1;
    if (intensity >= 100) return baseColour;
    return fadeTowardWhite(baseColour, intensity);
}

std::string colourNameFromRGBP(int rgb, int percent) {
    const std::string s = colourNameFromRGB(rgb);
    return percent < 100 ? s + ":" + std::to_string(percent) : s;
}

Trgbp RGBPfromName(const std::string& name) {
    Trgbp result;
    result.p = 100;
    if (name == "none") {
        result.p = 0;
        return result;
    }
    std::string text = name;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        result.p = static_cast<uint8_t>(leadingInteger(text.substr(colon + 1)));
        text.erase(colon);
    }
    int colour = 0;
    if (wholeInteger(text, colour)) {
    } else if (text.find(',') != std::string::npos) {
        const int r = leadingInteger(nextToken(text));
        const int g = leadingInteger(nextToken(text));
        const int b = leadingInteger(nextToken(text));
        colour = (r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536;
    } else {
        colour = colourFromCode(colourCodeFromName(text));
    }
    result.r = colour & 0xFF;
    result.g = (colour >> 8) & 0xFF;
    result.b = (colour >> 16) & 0xFF;
    return result;
}

int colourFromRGBP(const Trgbp& rgbp) {
    if (rgbp.p >= 100) return rgbp.r + rgbp.g * 256 + rgbp.b * 65536;
    auto channel = [&](uint8_t c) { return static_cast<int>(std::nearbyint(255 - rgbp.p / 100.0 * (255 - c))); };
    return channel(rgbp.r) + channel(rgbp.g) * 256 + channel(rgbp.b) * 65536;
}

int colourFromCMYK(int c, int m, int y, int k, int& r, int& g, int& b) {
    const long double black = 1 - k / 100.0L;
    r = static_cast<int>(std::nearbyint(static_cast<double>((1 - c / 100.0L) * 255 * black)));
    g = static_cast<int>(std::nearbyint(static_cast<double>((1 - m / 100.0L) * 255 * black)));
    b = static_cast<int>(std::nearbyint(static_cast<double>((1 - y / 100.0L) * 255 * black)));
    return (r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536;
}

// ---- the style manager's colour services ----

void styleManCreate() {
    if (styleManHook.create) styleManHook.create();
}

void styleManColourFromName(const std::string& name, int& colour, int& tint) {
    if (styleManHook.colourFromName)
        styleManHook.colourFromName(name, colour, tint);
    else
        parseColourText(name, colour, tint, true);
}

int styleManLastColour() {
    return styleManHook.lastcolour ? styleManHook.lastcolour() : -1;
}

// ---- Tcolour ----

Tcolour::Tcolour() {
    clear();
}

void Tcolour::clear() {
    base = 0;
    tint = 100;
}

void Tcolour::assign(const Tcolour& colour) {
    base = colour.base;
    tint = colour.tint;
}

void Tcolour::setColour(int colour, int atint) {
    base = colour;
    tint = atint;
}

int Tcolour::gettint(int atint) const {
    return base < 0 ? -1 : fadeTowardWhite(base, atint);
}

void Tcolour::setcol(int value) {
    base = value;
    tint = 100;
}

std::string Tcolour::getS() const {
    if (base == -1) return "none";
    std::string result = std::to_string(base);
    if (tint != 100) result += ":" + std::to_string(tint);
    return result;
}

void Tcolour::setS(const std::string& value) {
    styleManColourFromName(value, base, tint);
}

// ---- TcolourLibrary ----

TStringList* TcolourLibrary::getList() {
    return ini ? ini->getOrCreateSection("colours") : nullptr;
}

int TcolourLibrary::add(const std::string& name, int colour, int percent) {
    TStringList* list = getList();
    if (!list) return -1;
    const std::string line = name + "=" + colourNameFromRGBP(colour, percent);
    if (percent < 100) colour = fadeTowardWhite(colour, percent);
    const int index = list->AddId(line, colour);
    ini->changed = true;
    return index;
}

Trgbp TcolourLibrary::getcolour(int index) {
    TStringList* list = getList();
    const std::string line = list->Strings(index);
    const size_t eq = line.find('=');
    return RGBPfromName(eq == std::string::npos ? std::string() : line.substr(eq + 1));
}

int TcolourLibrary::colourI(int index) {
    return colourFromRGBP(getcolour(index));
}

void r_colour_initialization() {
    colourLibrary = nullptr;
    styleManHook = {};
}

void r_colour_finalization() {
    delete colourLibrary;
    colourLibrary = nullptr;
}
