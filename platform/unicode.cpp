#include "unicode.h"

#include <QChar>

char32_t utf8Next(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

void utf8Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string utf8ToU32(std::string_view s) {
    std::u32string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) result += utf8Next(s, i);
    return result;
}

std::string u32ToUtf8(std::u32string_view s) {
    std::string result;
    result.reserve(s.size());
    for (char32_t c : s) utf8Append(result, c);
    return result;
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        if (utf8Next(s, i) == 0xFFFD) {
            // A real U+FFFD is three bytes EF BF BD; anything else that decoded to it was broken.
            if (i - at != 3 || s.substr(at, 3) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

int utf8Length(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++n) utf8Next(s, i);
    return n;
}

size_t utf8Offset(std::string_view s, int charIndex) {
    size_t i = 0;
    for (int n = 0; n < charIndex && i < s.size(); ++n) utf8Next(s, i);
    return i;
}

std::string utf8Copy(std::string_view s, int start, int count) {
    if (count <= 0) return {};
    if (start < 0) {
        count += start;
        start = 0;
        if (count <= 0) return {};
    }
    const size_t from = utf8Offset(s, start);
    size_t to = from;
    for (int n = 0; n < count && to < s.size(); ++n) utf8Next(s, to);
    return std::string(s.substr(from, to - from));
}

char32_t unicodeUpper(char32_t c) { return c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 32 : c) : QChar::toUpper(c); }
char32_t unicodeLower(char32_t c) { return c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : QChar::toLower(c); }

std::string utf8Upper(std::string_view s) {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) utf8Append(result, unicodeUpper(utf8Next(s, i)));
    return result;
}

std::string utf8Lower(std::string_view s) {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) utf8Append(result, unicodeLower(utf8Next(s, i)));
    return result;
}

char32_t unicodeFold(char32_t c) {
    return c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : QChar::toCaseFolded(c);
}

int utf8CompareText(std::string_view a, std::string_view b) {
    // By case folding rather than lower case: final and plain sigma, micro sign and mu, long and
    // plain s are the same letter without case, which their lower cases do not tell.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = unicodeFold(utf8Next(a, i));
        const char32_t cb = unicodeFold(utf8Next(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

namespace {
// Windows-1252 code points of the bytes 0x80..0x9F; the rest of the page equals Latin-1.
const char32_t cp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                 0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
} // namespace

std::string windows1252ToUtf8(std::string_view s) {
    std::string result;
    result.reserve(s.size() + s.size() / 4);
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        utf8Append(result, b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : char32_t(b));
    }
    return result;
}

std::string utf8ToWindows1252(std::string_view s) {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t c = utf8Next(s, i);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            result += static_cast<char>(c);
            continue;
        }
        char out = '?';
        for (int k = 0; k < 32; ++k)
            if (cp1252High[k] == c) out = static_cast<char>(0x80 + k);
        result += out;
    }
    return result;
}

namespace {
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string result;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto unit = [&](size_t k) {
            const auto lo = static_cast<unsigned char>(bytes[k + (bigEndian ? 1 : 0)]);
            const auto hi = static_cast<unsigned char>(bytes[k + (bigEndian ? 0 : 1)]);
            return char32_t(hi << 8 | lo);
        };
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        utf8Append(result, (c >= 0xD800 && c < 0xE000) ? char32_t(0xFFFD) : c);
    }
    return result;
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (size_t i = 0; i < text.size();) {
        char32_t c = utf8Next(text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}
} // namespace

std::string decodeTextBytes(std::string_view bytes, TTextEncoding& encoding) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = teUtf8Bom;
        // The mark promises UTF-8; bytes that break the promise become U+FFFD here, so that the
        // text held is valid and a copy saved without the mark reads back as the same text.
        const std::string_view body = bytes.substr(3);
        if (isValidUtf8(body)) return std::string(body);
        return u32ToUtf8(utf8ToU32(body));
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        encoding = teUtf16LE;
        return utf16ToUtf8(bytes.substr(2), false);
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        encoding = teUtf16BE;
        return utf16ToUtf8(bytes.substr(2), true);
    }
    if (isValidUtf8(bytes)) {
        encoding = teUtf8;
        return std::string(bytes);
    }
    encoding = teWindows1252;
    return windows1252ToUtf8(bytes);
}

std::string encodeTextBytes(std::string_view text, TTextEncoding encoding) {
    switch (encoding) {
    case teUtf8Bom: return "\xEF\xBB\xBF" + std::string(text);
    case teUtf16LE: return "\xFF\xFE" + utf8ToUtf16(text, false);
    case teUtf16BE: return "\xFE\xFF" + utf8ToUtf16(text, true);
    case teWindows1252: return utf8ToWindows1252(text);
    default: return std::string(text);
    }
}

// ---- UTF-16 code units ----

std::u16string utf8ToU16(std::string_view s) {
    std::u16string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c = utf8Next(s, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (c >> 10));
            result += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            result += static_cast<char16_t>(c);
        }
    }
    return result;
}

std::string u16ToUtf8(std::u16string_view s) {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        utf8Append(result, c);
    }
    return result;
}

std::vector<std::string> utf8Characters(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        utf8Next(s, i);
        out.emplace_back(s.substr(start, i - start));
    }
    return out;
}
