// Text utilities of the environment object: tokens, list ids, unique names, HTML, bar and hex
// text, tool names.
#include "r_base.h"
#include "r_base_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unordered_set>

using namespace r_base_internal;

namespace r_base_internal {

// The UTF-8 form of one character.
std::string charText(char32_t c) {
    std::string s;
    utf8Append(s, c);
    return s;
}

} // namespace r_base_internal

namespace {

// Byte length of the character that starts at byte i.
size_t charLengthAt(const std::string& s, size_t i) {
    size_t j = i;
    utf8Next(s, j);
    return j - i;
}

} // namespace

namespace r_base_internal {

void removeChar(std::string& s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
}

} // namespace r_base_internal

namespace {

// Name and code of every drawing and editing tool, in code order.
struct ToolName {
    int code;
    const char* name;
};
constexpr ToolName toolNames[] = {
    {1, "pan"},
    {2, "zoom"},
    {3, "data"},
    {5, "rectangle"},
    {6, "polygon"},
    {7, "line"},
    {8, "point"},
    {9, "circle"},
    {10, "ellipse"},
    {11, "text"},
    {12, "edit"},
    {14, "rotate"},
    {15, "tape"},
    {16, "cutter"},
    {18, "paintbrush"},
    {21, "select"},
    {22, "reparent"},
    {33, "image"},
    {47, "vertical line"},
    {48, "horizontal line"},
    {50, "reference point"},
    {52, "edit hit"},
    {53, "edit drag"},
    {54, "no cutter"},
    {55, "snap"},
    {56, "join"},
    {57, "hit cutter"},
    {61, "add"},
    {62, "erase"},
    {63, "modify"},
    {64, "plot"},
    {65, "flood-fill"},
};

// The extension of a file name as stored names compare it: the text after the last '.', ASCII
// letters in lower case, without the dot.
std::string lowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace

namespace r_base_internal {

// The class library's integer reading: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after '$', "0x" or 'x'; nothing may follow. Decimal values must lie in the
// signed range of the given width; hexadecimal ones fill its bits ($FFFFFFFF is -1 in 32 bits).
bool readInteger(const std::string& s, int bits, int64_t& v) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size()) return false;
    const uint64_t limit = hex ? (bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1)
                               : (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        uint64_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        if (value > (limit - d) / base) return false;
        value = value * base + d;
    }
    if (hex) {
        // The digits are the bit pattern of the target width.
        const uint64_t r = negative ? 0 - value : value;
        v = bits == 64 ? static_cast<int64_t>(r)
                       : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(r)));
    } else {
        v = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    }
    return true;
}

} // namespace r_base_internal

namespace {

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

} // namespace

std::string csvField(const std::string& s, bool always) {
    if (!always && s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string result = "\"";
    for (const char c : s) {
        if (c == '"') result += '"';
        result += c;
    }
    return result + "\"";
}

charSet makeCharSet(const std::string& chars) {
    charSet result;
    for (size_t i = 0; i < chars.size();) {
        const char32_t c = utf8Next(chars, i);
        if (c < 256) result.set(c);
    }
    return result;
}

std::string Tos::Trim(const std::string& S) const {
    return ::Trim(S);
}

std::string Tos::strip(const std::string& s, const std::bitset<256>& exclude) const {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t c = utf8Next(s, i);
        if (c >= 256 || !exclude.test(c)) result.append(s, from, i - from);
    }
    return result;
}

bool Tos::StrEqual(const std::string& a, const std::string& b) const {
    return utf8CompareText(a, b) == 0;
}

std::string Tos::StrPas(const char16_t* Str) const {
    return Str ? u16ToUtf8(std::u16string_view(Str)) : std::string();
}

bool Tos::IsWideString(const std::string& s) const {
    for (size_t i = 0; i < s.size();)
        if (utf8Next(s, i) > 255) return true;
    return false;
}

std::string Tos::GetnextEx(std::string& s, char32_t ch, bool removeQuotes) const {
    std::string token;
    if (s.empty()) return token;
    // Only a blank at either end makes the text trimmed first, so a text that begins with a tab
    // and a quote is cut at its first separator.
    if (s.front() == ' ' || s.back() == ' ') s = Trim(s);
    const std::string sep = charText(ch);
    size_t i = s.find(sep); // byte index of the separator
    if (i == std::string::npos) {
        token = Trim(s);
        s.clear();
    } else {
        if (i > 0) {
            token = s.substr(0, i);
            if (token.find("=\"") != std::string::npos) {
                // A quoted value (name="a, b"): the token runs to the first quote from the last
                // character before the separator on.
                const size_t j = s.find('"', i - 1);
                if (j != std::string::npos) {
                    token = s.substr(0, j + 1);
                    i = j + 1;
                }
            } else if (token.front() == '"' && token.back() != '"') {
                // A quoted token that holds the separator runs to the next quote.
                const size_t q = s.find('"', i);
                const size_t end = q == std::string::npos ? s.size() : q;
                token += s.substr(i, end - i);
                token += '"';
                i = end + 1;
            }
            token = Trim(token);
        }
        // The character at i (the separator, or the one after a closing quote) is dropped.
        if (i < s.size() && i + charLengthAt(s, i) < s.size())
            s = Trim(s.substr(i + charLengthAt(s, i)));
        else
            s.clear();
    }
    if (removeQuotes) removeChar(token, '"');
    return token;
}

std::string Tos::GetnextEx(std::string& s, char32_t ch) const {
    return GetnextEx(s, ch, true);
}

std::string Tos::getnext(std::string& s) const {
    return GetnextEx(s, U',');
}

std::string Tos::getnextdot(std::string& s) const {
    return GetnextEx(s, U'.');
}

std::string Tos::getLast(std::string& s, char32_t ch) const {
    std::string result;
    const size_t p = s.rfind(charText(ch));
    if (p == std::string::npos) {
        result = s;
        s.clear();
    } else {
        result = s.substr(p + charText(ch).size());
        s.erase(p);
    }
    return result;
}

int Tos::addListID(TStrings* list, const std::string& item, intptr_t id) const {
    return list->AddId(item, id);
}

intptr_t Tos::ListID(const TStrings* list, uint32_t index) const {
    // An index past INT_MAX is out of the list all the same.
    return list->Ids(index > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(index));
}

int Tos::ListIndexOfID(const TStrings* list, intptr_t id) const {
    for (int i = 0; i < list->Count(); ++i)
        if (list->Ids(i) == id) return i;
    return -1;
}

void Tos::AmendListID(TStrings* list, int index, intptr_t id) const {
    list->setIds(index, id);
}

std::string Tos::UniqueName(const TStrings* list, const std::string& rawname, int option) const {
    if (!list || list->Count() == 0) return rawname;
    const bool byName = list->Strings(0).find('=') != std::string::npos;
    std::function<bool(const std::string&)> present;
    std::unordered_set<std::u32string> names;
    if (const auto* sl = dynamic_cast<const TStringList*>(list)) {
        // The names of a string list are gathered once, as its own comparison tells them apart
        // (exactly, or by each character's case folding), so that each candidate is one look-up
        // rather than a pass over the list: a list of thousands of numbered names took time
        // growing with the square of their count.
        const bool exact = sl->CaseSensitive();
        auto key = [exact](const std::string& s) {
            std::u32string k;
            for (size_t i = 0; i < s.size();) {
                if (exact) {
                    k += static_cast<char32_t>(static_cast<unsigned char>(s[i++]));
                } else {
                    k += unicodeFold(utf8Next(s, i));
                }
            }
            return k;
        };
        names.reserve(static_cast<size_t>(sl->Count()));
        for (int i = 0; i < sl->Count(); ++i) {
            const std::string& line = sl->Strings(i);
            if (!byName) {
                names.insert(key(line));
            } else if (const size_t eq = line.find(sl->NameValueSeparator); eq != std::string::npos) {
                names.insert(key(line.substr(0, eq)));
            }
        }
        present = [&names, key](const std::string& candidate) { return names.count(key(candidate)) > 0; };
    } else {
        present = [&](const std::string& candidate) {
            return byName ? list->IndexOfName(candidate) >= 0 : list->IndexOf(candidate) >= 0;
        };
    }
    std::string result = rawname;
    for (int64_t n = 1; present(result); ++n) {
        const std::string count = IntToStr(n);
        result = option == 1   ? rawname + "_" + count
                 : option == 2 ? rawname + count
                               : rawname + " (" + count + ")";
    }
    return result;
}

std::string Tos::UniqueName(const TStrings* list, const std::string& rawname) const {
    return UniqueName(list, rawname, 0);
}

std::string Tos::UniqueName(const std::string& dir, const std::string& rawname) const {
    const std::string ext = lowerExtension(rawname);
    // A name without an extension keeps every character and gets no dot; it is compared with
    // the files that have no extension either.
    const int cut = ext.empty() ? 0 : utf8Length(ext) + 1;
    auto withoutTail = [cut](const std::string& name) { return utf8Copy(name, 0, utf8Length(name) - cut); };
    TStringList names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const bool hasDot = name.find('.') != std::string::npos;
        if (ext.empty() ? !hasDot : hasDot && lowerExtension(name) == ext) names.Add(withoutTail(name));
    }
    const std::string stem = UniqueName(&names, withoutTail(rawname));
    return ext.empty() ? stem : stem + "." + ext;
}

std::string Tos::encodeToHTML(const std::string& s) const {
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t from = i;
        const char32_t c = utf8Next(s, i);
        if (c < 256) {
            result.append(s, from, i - from);
        } else {
            for (char16_t unit : utf8ToU16(s.substr(from, i - from))) result += "&#" + IntToStr(unit) + ";";
        }
    }
    return result;
}

namespace {

constexpr std::u32string_view entityNames[] = {U"&amp;", U"&quot;", U"&apos;", U"&lt;", U"&gt;"};
constexpr char32_t entityChars[] = {U'&', U'"', U'\'', U'<', U'>'};

// Whether an entity of text covers position p: replacing a reference there may complete one.
bool entityAround(const std::u32string& text, size_t p) {
    for (size_t k = p >= 5 ? p - 5 : 0; k <= p; ++k)
        for (std::u32string_view n : entityNames)
            if (text.compare(k, n.size(), n) == 0 && k + n.size() > p) return true;
    return false;
}

// One pass over the text: each entity replaced everywhere in table order, left to right, a
// replaced character not looked at again for the same entity. True when it changed the text.
// Each entity's text is built anew in one sweep, so a pass takes time in step with the text.
bool entityPass(std::u32string& text) {
    bool changed = false;
    std::u32string out;
    for (int e = 0; e < 5; ++e) {
        const std::u32string_view name = entityNames[e];
        size_t p = text.find(name);
        if (p == std::u32string::npos) continue;
        out.clear();
        out.reserve(text.size());
        size_t from = 0;
        for (; p != std::u32string::npos; p = text.find(name, from)) {
            out.append(text, from, p - from);
            out += entityChars[e];
            from = p + name.size();
        }
        out.append(text, from, std::u32string::npos);
        text.swap(out);
        changed = true;
    }
    return changed;
}

// The code of the reference whose "&#" stands at p, read from the units up to the next ';'
// (decimal digits, or hexadecimal after 'x', by the integer reading); false when it is no number.
// Only the characters an integer text can hold are looked at, so a "&#" that no ';' follows soon
// costs no search through the rest of the text. end receives the position of the ';'.
bool referenceCode(const std::u32string& text, size_t p, size_t& end, int64_t& code) {
    std::string number;
    size_t k = p + 2;
    for (; k < text.size() && text[k] != U';'; ++k) {
        const char32_t c = text[k];
        const bool integerChar = c == ' ' || c == '+' || c == '-' || c == '$' || c == 'x' || c == 'X' ||
                                 (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!integerChar) return false;
        number += static_cast<char>(c);
    }
    if (k >= text.size() || number.empty()) return false;
    if (number[0] == 'x' || number[0] == 'X') number = "$" + number.substr(1);
    end = k;
    return readInteger(number, 32, code);
}

} // namespace

std::string Tos::decodeFromHTML(const std::string& s) const {
    // Worked on UTF-16 units, since a character outside the basic plane arrives as two
    // references. The '&' of a reference that is not a number is held as a mark outside the
    // range of units, so that it stays as it is and the search moves past it.
    constexpr char32_t heldAmp = 0x110000;
    std::u32string text;
    for (char16_t u : utf8ToU16(s)) text += u;
    // Each round replaces (or holds) the first reference, then passes over the entities, until
    // no reference is left; a pass may form a new reference ("&amp;#65;" gives "A"), and a
    // replaced reference may complete an entity. A pass runs only while the text may hold an
    // entity: once a pass changed nothing the text holds none, and only a replaced reference can
    // form one again, around itself; the search starts from the front only after a pass changed
    // something, as nothing before the last reference changed otherwise.
    bool mayHoldEntities = true;
    size_t from = 0;
    do {
        if (!mayHoldEntities) {
            // Rounds without a pass, one reference after another, compacted in place: the units
            // read are copied down over the references they replace, so that the rounds take
            // time in step with the text, not with it times the references. The output so far
            // is text[0, w), what is still to read text[r, end); a reference replaced leaves a
            // gap of at least three units between them, room to read again the "&#" that the
            // unit just written may have formed.
            size_t w = from, r = from;
            while (r < text.size()) {
                if (text[r] != U'&' || r + 1 >= text.size() || text[r + 1] != U'#') {
                    text[w++] = text[r++];
                    continue;
                }
                size_t semi = 0;
                int64_t code = 0;
                if (!referenceCode(text, r, semi, code)) {
                    text[w++] = heldAmp;
                    ++r;
                    continue;
                }
                const char32_t c = static_cast<char32_t>(static_cast<uint64_t>(code) & 0xFFFF);
                r = semi + 1;
                text[w++] = c;
                // A new entity around the unit: the text is closed up and a pass follows, as in
                // the rounds below.
                const size_t before = std::min<size_t>(w, 6), after = std::min<size_t>(text.size() - r, 6);
                std::u32string window = text.substr(w - before, before) + text.substr(r, after);
                if (entityAround(window, before - 1)) {
                    text.erase(w, r - w);
                    from = w >= 2 ? w - 2 : 0; // a '#' may follow an '&' before it
                    mayHoldEntities = true;
                    break;
                }
                // A new "&#" ending at or starting with the unit is read again.
                if (c == U'#' && w >= 2 && text[w - 2] == U'&') {
                    text[--r] = text[--w];
                    text[--r] = text[--w];
                } else if (c == U'&' && r < text.size() && text[r] == U'#') {
                    text[--r] = text[--w];
                }
            }
            if (!mayHoldEntities) {
                text.resize(w);
                break;
            }
        } else {
            const size_t p = text.find(U"&#", from);
            if (p != std::u32string::npos) {
                size_t semi = 0;
                int64_t code = 0;
                if (referenceCode(text, p, semi, code)) {
                    text.replace(p, semi - p + 1, 1,
                                 static_cast<char32_t>(static_cast<uint64_t>(code) & 0xFFFF));
                    from = p > 0 ? p - 1 : 0; // a '#' may follow an '&' before it
                } else {
                    text[p] = heldAmp;
                    from = p;
                }
            }
        }
        if (mayHoldEntities) {
            mayHoldEntities = entityPass(text);
            if (mayHoldEntities) from = 0;
        }
    } while (text.find(U"&#", from) != std::u32string::npos);
    std::u16string units;
    units.reserve(text.size());
    for (char32_t c : text) units += c == heldAmp ? u'&' : static_cast<char16_t>(c);
    return u16ToUtf8(units);
}

std::string Tos::Bartext(const std::string& s) const {
    std::string result;
    if (s.empty()) return result;
    if (s.find("\r\n") != std::string::npos) {
        result.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                result += '|';
                ++i;
            } else {
                result += s[i];
            }
        }
    } else if (s.find('\n') == std::string::npos) {
        result = s;
        std::replace(result.begin(), result.end(), '\r', '|');
    } else {
        result = s;
        removeChar(result, '\r');
        std::replace(result.begin(), result.end(), '\n', '|');
    }
    return result;
}

std::string Tos::deBarText(const std::string& s) const {
    std::string result;
    result.reserve(s.size());
    for (char c : s) {
        if (c == '|')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}

std::string Tos::hexFromStr(const std::string& s) const {
    std::string result;
    for (char16_t unit : utf8ToU16(s)) result += IntToHex(unit, 2);
    return result;
}

std::string Tos::hexToStr(const std::string& hex) const {
    std::string result;
    const std::u32string chars = utf8ToU32(hex);
    for (size_t i = 0; i + 1 < chars.size(); i += 2) {
        const int hi = hexDigit(chars[i]), lo = hexDigit(chars[i + 1]);
        utf8Append(result, hi < 0 || lo < 0 ? 0 : static_cast<char32_t>(hi * 16 + lo));
    }
    return result;
}

std::string Tos::hexFromMem(TMemoryStream* mem) const {
    std::string result;
    if (!mem) return result;
    const auto* p = static_cast<const uint8_t*>(static_cast<const TMemoryStream*>(mem)->Memory());
    const int64_t n = mem->Size();
    // Two upper-case digits a byte, written in place: pictures stored as hex run to megabytes.
    static constexpr char digits[] = "0123456789ABCDEF";
    result.resize(static_cast<size_t>(n) * 2);
    for (int64_t k = 0; k < n; ++k) {
        result[static_cast<size_t>(2 * k)] = digits[p[k] >> 4];
        result[static_cast<size_t>(2 * k + 1)] = digits[p[k] & 15];
    }
    return result;
}

void Tos::memFromHex(TMemoryStream* mem, const std::string& s, int offset) const {
    if (!mem) return;
    // Only '0'-'9' and 'A'-'F' are digits: stored blobs are upper case.
    auto digit = [](char32_t c) {
        if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
        if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
        return 0;
    };
    const std::u32string chars = utf8ToU32(s);
    const int64_t from = std::max(offset, 0);
    const int64_t count = std::max<int64_t>((static_cast<int64_t>(chars.size()) - from) / 2, 0);
    mem->setSize(count);
    auto* p = static_cast<uint8_t*>(mem->Memory());
    for (int64_t k = 0; k < count; ++k)
        p[k] = static_cast<uint8_t>(digit(chars[from + 2 * k]) * 16 + digit(chars[from + 2 * k + 1]));
}

void Tos::memFromHex(TMemoryStream* mem, const std::string& s) const {
    memFromHex(mem, s, 0);
}

bool Tos::bitset(uint32_t v, uint8_t bit) const {
    return bit < 32 && ((v >> bit) & 1u) != 0;
}

uint32_t Tos::setBit(uint32_t v, uint8_t bit, bool setOn) const {
    if (bit >= 32) return v;
    const uint32_t mask = 1u << bit;
    return setOn ? v | mask : v & ~mask;
}

void* Tos::GetOffset(void* buf, intptr_t Offset) const {
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(buf) + static_cast<uintptr_t>(Offset));
}

std::string Tos::toolname(uint32_t id) const {
    for (const ToolName& t : toolNames)
        if (static_cast<uint32_t>(t.code) == id) return t.name;
    return "none";
}

int Tos::toolcode(const std::string& name) const {
    if (name == "data" || name == "data query") return 21;
    if (name == "reference point") return 0;
    for (const ToolName& t : toolNames)
        if (name == t.name) return t.code;
    return 0;
}
