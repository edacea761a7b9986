/*
 * Reads, edits, restructures and creates dBase tables. One class collects field definitions and
 * saves them as a table without records; the other opens a table, turns its header into columns
 * and byte positions, and serves cells by column and row. A read goes from the row's offset to the
 * trimmed bytes of a cell and then to text in the table's code page; a write goes back the same
 * way, either into a record held in memory or straight to the file. Reads, writes and row moves
 * share one file position, one held row and one read-ahead block, so the low-level routines write
 * out the held row and drop the block as needed. Changes to the set of fields build a second file
 * record by record, put it in the place of the first and open it again, after which columns and
 * positions are new.
 */
#include "r_dbase.h"

#include "r_Data.h"
#include "r_codePage.h"
#include "r_date.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <memory>
#include <unordered_map>

// Zero means not yet determined; a page put here before the first use is kept, since the lookup
// below runs only while this is 0.
int dbfCodePage = 0;

int dbfOemCodePage() {
    if (dbfCodePage == 0) dbfCodePage = oemCodePageOf(GetLocaleInfoString(LOCALE_SENGCOUNTRY));
    return dbfCodePage;
}

// Time and date-time columns share the letter of a date, so their time part has no place in the
// table. Any type not named here counts as a number.
char dbfLetter(int ftType) {
    switch (ftType) {
    case ft_string:
        return 'C';
    case ft_boolean:
        return 'L';
    case ft_date:
    case ft_time:
    case ft_datetime:
        return 'D';
    case ft_memo:
        return 'M';
    default:
        return 'N';
    }
}

namespace {

// The leading block of the header and each field descriptor have this same size, so the descriptor
// of column c starts at 32 * (c + 1): column 0 at byte 32, column 1 at byte 64.
constexpr int descriptorSize = 32;
constexpr char headerEnd = 0x0D;
// Positions are 32-bit: a table may not reach 2 GB.
constexpr int64_t maxFileSize = INT32_MAX;
// Whole-table copies move the records in blocks of about this many bytes.
constexpr int64_t blockSize = 4 << 20;

// Low byte first. The casts to unsigned keep a byte of 0x80 or more from being extended with its
// sign: the bytes 0x41 0x01 give 0x0141, which is 321. The caller sees to it that both bytes lie
// inside the string.
uint16_t getU16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Goes from the highest byte down, so that each step shifts what is already there: 2C 01 00 00
// gives 300.
uint32_t getU32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// Keeps the low 16 bits and drops the rest without a word; buildHeader therefore checks its sizes
// against 0xFFFF before it calls this.
void putU16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void putU32(std::string& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// The column type of a type letter, as the header gives it. "F", the float of later dBase
// versions, holds a number written as "N" does.
int typeOfLetter(char letter, int decplaces) {
    switch (letter) {
    case 'C':
        return ft_string;
    case 'D':
        return ft_date;
    case 'L':
        return ft_boolean;
    case 'N':
    case 'F':
        // Only the decimals tell a whole number from a fraction, so the same letter opens as an
        // integer column with 0 decimals and as a double column with 1 or more.
        return decplaces > 0 ? ft_double : ft_integer;
    default:
        // Letters not handled above, the memo's "M" among them, are read as plain text.
        return ft_string;
    }
}

// Decides which columns read an empty cell as "0" and get 0 as their default.
bool isIntegerType(int ftType) {
    return ftType == ft_smallint || ftType == ft_integer || ftType == ft_word || ftType == ft_cardinal;
}

// The name of a descriptor: its bytes up to the first zero byte, ANSI, trimmed.
std::string descriptorName(const std::string& d) {
    // A name that fills all 11 bytes has no zero byte, and find may then hit a later byte of the
    // descriptor or nothing at all; the minimum keeps the name within its own bytes in both cases.
    const size_t end = std::min<size_t>(d.find('\0'), 11);
    return Trim(windows1252ToUtf8(d.substr(0, end)));
}

// Bytes 0 to 10 hold the name, 11 the letter, 16 the width and 17 the decimals; the others stay
// zero. A width above 127 turns negative as a char, which is why readers of these bytes go through
// uint8_t.
std::string descriptorOf(const TdbfMake::TfieldDef& def) {
    std::string d(descriptorSize, '\0');
    std::memcpy(d.data(), def.name.data(), std::min<size_t>(def.name.size(), 11));
    d[11] = def.letter;
    d[16] = static_cast<char>(def.width);
    d[17] = static_cast<char>(def.decplaces);
    return d;
}

// A whole header from its descriptors, dated today, with no records; false when the record or the
// header would not fit its 16 bits.
bool buildHeader(const std::vector<std::string>& descriptors, std::string& header, uint16_t& reclength) {
    header.clear();
    // Starts at 1 for the flag byte in front of each record: fields of 10 and 8 bytes make a
    // record of 19.
    int64_t record = 1;
    for (const std::string& d : descriptors) record += static_cast<uint8_t>(d[16]);
    // The leading block, one descriptor per field and the end byte: two fields give 32 * 3 + 1 =
    // 97.
    const int64_t size = descriptorSize * (static_cast<int64_t>(descriptors.size()) + 1) + 1;
    if (record > 0xFFFF || size > 0xFFFF) return false;
    header.assign(descriptorSize, '\0');
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    header[0] = 0x03;
    // The year is kept as its distance from 1900, clamped to what one byte holds: 2024 is stored
    // as 124.
    header[1] = static_cast<char>(std::clamp(year - 1900, 0, 255));
    header[2] = static_cast<char>(month);
    header[3] = static_cast<char>(day);
    // Bytes 8 and 10 are where openFile looks for the header size and the record size. The row
    // count at byte 4 stays 0 here; a caller that adds records puts it in.
    putU16(header, 8, static_cast<uint32_t>(size));
    putU16(header, 10, static_cast<uint32_t>(record));
    for (const std::string& d : descriptors) header += d;
    header += headerEnd;
    reclength = static_cast<uint16_t>(record);
    return true;
}

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    return true;
}

// Code pages a table's text can be declared in and read and written here besides the OEM ones
// (437, 850): Windows-1252, ISO 8859-1 and UTF-8.
constexpr int dbfAnsi = 1252;
constexpr int dbfLatin1 = 28591;
constexpr int dbfUtf8 = 65001;

// The code page of a header's language driver byte (byte 29), as dBase and the shapefile writers
// number them; 0 for none or one not known.
int dbfLanguageDriverPage(uint8_t id) {
    switch (id) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1D:
    case 0x25:
    case 0x37:
        return 850;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return dbfAnsi;
    case 0x08:
    case 0x17:
    case 0x66:
        return 865;
    case 0x1C:
    case 0x6C:
        return 863;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
        return 852;
    case 0x24:
        return 860;
    case 0x26:
    case 0x65:
        return 866;
    case 0x67:
        return 861;
    case 0x6A:
        return 737;
    case 0x6B:
        return 857;
    case 0x13:
    case 0x7B:
        return 932;
    case 0x4D:
    case 0x7A:
        return 936;
    case 0x4E:
    case 0x79:
        return 949;
    case 0x4F:
    case 0x78:
        return 950;
    case 0x50:
    case 0x7C:
        return 874;
    case 0xC8:
        return 1250;
    case 0xC9:
        return 1251;
    case 0xCA:
        return 1254;
    case 0xCB:
        return 1253;
    case 0xCC:
        return 1257;
    default:
        return 0;
    }
}

// The code page a ".cpg" file names ("UTF-8", "ISO-8859-1", "1252", "ANSI 1252", "CP437", ...); 0
// for none or one not known.
int dbfCpgPage(const std::string& text) {
    std::string t;
    // Only letters and digits are kept, in upper case, so spelling variants meet: "ISO-8859-1" and
    // "iso 8859 1" both become "ISO88591", and line ends fall away.
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A prefix goes only when a digit follows it: "ANSI 1252" has become "ANSI1252" and now
    // becomes "1252", while a prefix standing alone or before letters stays and ends as unknown.
    for (const char* prefix : {"WINDOWS", "ANSI", "CP", "IBM", "OEM"})
        if (t.rfind(prefix, 0) == 0 && t.size() > std::strlen(prefix) &&
            std::isdigit(static_cast<unsigned char>(t[std::strlen(prefix)])))
            t = t.substr(std::strlen(prefix));
    if (t == "UTF8" || t == "65001") return dbfUtf8;
    if (t == "ISO88591" || t == "88591" || t == "LATIN1" || t == "28591") return dbfLatin1;
    int page = 0;
    // Any positive number is passed on, even one that cannot be converted here; openFile tests
    // that separately and tells the user. Text that is no number gives 0, so the header's driver
    // byte is asked next.
    return TryStrToInt(t, page) && page > 0 ? page : 0;
}

// Any other code page a table declares is converted by the system's iconv, by its name "CP" and
// the number. A converter is made once per direction and page and kept.
class Ticonv {
  public:
    Ticonv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Ticonv() {
        if (ok()) iconv_close(cd);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    Ticonv(const Ticonv&) = delete;
    Ticonv& operator=(const Ticonv&) = delete;
    // iconv_open reports failure with the value -1, not with null.
    [[nodiscard]] bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    // The bytes converted; false (out as far as it got) at a sequence the other side lacks or
    // that is cut short, with used telling how many bytes of in were taken.
    bool convert(std::string_view in, std::string& out, size_t& used) {
        // Puts the descriptor back in its initial state. Converters are kept and used again, and a
        // call that stopped at a bad sequence could otherwise affect the next text.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        // iconv's signature asks for a pointer to non-const characters although it only reads
        // them.
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buffer[256];
        bool whole = true;
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            const size_t rc = iconv(cd, &src, &left, &dst, &room);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            // E2BIG only means that the small buffer is full: its contents were appended above and
            // the loop goes on with the rest. Any other error is a bad or incomplete sequence and
            // ends the conversion.
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                whole = false;
                break;
            }
        }
        // What a stateful encoding still holds.
        char* dst = buffer;
        size_t room = sizeof buffer;
        iconv(cd, nullptr, nullptr, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // iconv leaves src and left at the start of the sequence it could not convert, so this is
        // the count of bytes before it.
        used = in.size() - left;
        return whole;
    }

  private:
    iconv_t cd;
};

std::string iconvName(int page) {
    return "CP" + std::to_string(page);
}

// The converter of a page, from it (toUtf8) or to it; null when the system has none.
Ticonv* converter(int page, bool toUtf8) {
    // One map per direction, shared by all tables. A converter that could not be opened is stored
    // as well, so a page the system lacks is tried once and then answered from the map.
    static std::unordered_map<int, std::unique_ptr<Ticonv>> from, to;
    auto& map = toUtf8 ? from : to;
    auto it = map.find(page);
    if (it == map.end()) {
        const std::string name = iconvName(page);
        it = map.emplace(page, std::make_unique<Ticonv>(toUtf8 ? "UTF-8" : name.c_str(),
                                                        toUtf8 ? name.c_str() : "UTF-8"))
                 .first;
    }
    // The map keeps ownership; callers must not delete the pointer.
    return it->second->ok() ? it->second.get() : nullptr;
}

// A page counts as readable only when it converts in both directions, since cells are written in
// the same page they are read in. Page 0, meaning none declared, is not readable, and textPage
// relies on that to fall back.
bool dbfReadablePage(int page) {
    if (page == 437 || page == 850 || page == dbfAnsi || page == dbfLatin1 || page == dbfUtf8) return true;
    return page > 0 && converter(page, true) && converter(page, false);
}

// Text of a page iconv converts as UTF-8; a byte the page does not define reads as U+FFFD.
std::string iconvDecode(std::string_view raw, int page) {
    // Not tested for null: the caller must have found that a converter for this page exists, as
    // dbfDecode does.
    Ticonv* c = converter(page, true);
    std::string result, part;
    while (!raw.empty()) {
        size_t used = 0;
        const bool whole = c->convert(raw, part, used);
        result += part;
        if (whole) break;
        result += "\xEF\xBF\xBD";
        // Skips the bytes converted and the one that failed. For "A", an undefined byte and "B",
        // the first pass yields "A" with used at 1, the mark is added, two bytes are dropped and
        // the second pass yields "B". The minimum guards the end of the text.
        raw.remove_prefix(std::min(raw.size(), used + 1));
    }
    return result;
}

// UTF-8 text as a page's bytes, character by character so that none is cut (a double-byte page's
// characters take two bytes), at most width bytes; a character the page lacks becomes "?".
std::string iconvEncode(const std::string& text, int page, int width) {
    Ticonv* c = converter(page, false);
    std::string result, part;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        // Moves i past one whole character, so the slice from start to i is the character
        // converted next.
        utf8Next(text, i);
        size_t used = 0;
        if (!c->convert(std::string_view(text).substr(start, i - start), part, used)) part = "?";
        // Checked before the character is added, so one that does not fit whole is left out: three
        // double-byte characters in a width of 5 give 4 bytes, and writeCell fills the fifth with
        // a blank.
        if (static_cast<int>(result.size() + part.size()) > width) break;
        result += part;
    }
    return result;
}

// Text in a readable code page as UTF-8 (bytes that break a UTF-8 declaration as Windows-1252).
std::string dbfDecode(std::string_view raw, int page) {
    switch (page) {
    case 437:
    case 850:
        return oemToUtf8(raw, page);
    case dbfLatin1: {
        std::string out;
        // In ISO 8859-1 the byte is the code point: 0xE9 becomes U+00E9.
        for (const char c : raw) utf8Append(out, static_cast<uint8_t>(c));
        return out;
    }
    case dbfUtf8:
        if (isValidUtf8(raw)) return std::string(raw);
        return windows1252ToUtf8(raw);
    case dbfAnsi:
        return windows1252ToUtf8(raw);
    default:
        return converter(page, true) ? iconvDecode(raw, page) : windows1252ToUtf8(raw);
    }
}

// UTF-8 text as the code page's bytes, at most width of them (UTF-8 cut at a character's start).
std::string dbfEncode(const std::string& text, int page, int width) {
    // Where each character takes one byte, width is not used and writeCell cuts what is too long,
    // which cannot split a character. Only UTF-8 and the pages converted by iconv are cut here.
    switch (page) {
    case 437:
    case 850:
        return utf8ToOem(text, page);
    case dbfLatin1: {
        std::string out;
        for (size_t i = 0; i < text.size();) {
            const char32_t c = utf8Next(text, i);
            out += c <= 0xFF ? static_cast<char>(c) : '?';
        }
        return out;
    }
    case dbfUtf8: {
        if (static_cast<int>(text.size()) <= width) return text;
        // The text is longer than width here, so text[end] exists. The loop steps back while that
        // byte continues a character: "aé" is 61 C3 A9, and with a width of 2 the cut moves from
        // A9 back to C3 and leaves "a".
        size_t end = static_cast<size_t>(std::max(width, 0));
        while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
        return text.substr(0, end);
    }
    case dbfAnsi:
        return utf8ToWindows1252(text);
    default:
        return converter(page, false) ? iconvEncode(text, page, width) : utf8ToWindows1252(text);
    }
}

// The lines of a text file, without their line ends; none when it cannot be read.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string bytes;
    if (path.empty() || !ReadFileBytes(path, bytes)) return lines;
    TTextEncoding encoding = teNone;
    const std::string text = decodeTextBytes(bytes, encoding);
    size_t start = 0;
    // A carriage return followed by a line feed counts as one line end. An empty line in the
    // middle is kept as an empty string, while a line end that closes the text adds no further
    // line.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

// A number as stored: '.' as the point, and ',' as the point when the text holds no '.' ("1,50"
// is 1.5); other commas are thousands separators.
bool parseNumber(const std::string& text, double& d) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    // A single comma without a point is taken as the decimal sign, even when three digits follow:
    // "1,234" reads as 1.234, but "1,234.50" as 1234.5 and "1,234,567" as 1234567.
    if (t.find('.') == std::string::npos && std::count(t.begin(), t.end(), ',') == 1)
        std::replace(t.begin(), t.end(), ',', '.');
    else
        t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    // Text that parses to infinity or to no number is refused too, so callers only ever get a
    // finite value.
    return TryStrToFloatDot(t, d) && std::isfinite(d);
}

// Meant for months and days: 5 gives "05", 12 gives "12".
std::string twoDigits(int v) {
    return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

// A new file beside its target, written in large blocks and renamed over the target when whole.
class TbesideWriter {
  public:
    explicit TbesideWriter(const std::string& target) : ftarget(target) {
        const std::string dir = ExtractFilePath(target);
        const std::string name = ExtractFileName(target);
        // The new file lies in the target's own folder, so the later rename stays within one file
        // system. The counter rises until a name is free, so files left there are not overwritten.
        for (int n = 1;; ++n) {
            fname = dir + "." + name + "." + std::to_string(os->sessionID) + "-" + std::to_string(n) + ".tmp";
            if (!FileExists(fname)) break;
        }
        ok = os->fileCreate(f, fname);
        if (!ok) error = "cannot create " + fname;
    }
    // Lets a caller simply return on an error: the unfinished file is closed and deleted. After
    // commit there is nothing left for it to do.
    ~TbesideWriter() { abort(); }
    // Usually only collects the bytes. A failure shows in ok after a later flush, so callers test
    // ok between writes or rely on the result of commit.
    void write(const std::string& bytes) {
        buffer += bytes;
        if (static_cast<int64_t>(buffer.size()) >= blockSize) flush();
    }
    // The steps must keep this order: the rest is written, the file is closed, and only a file
    // that came through both takes the target's name. On any failure the target stays as it was.
    bool commit() {
        flush();
        // The close comes before the test of ok in this condition, so the file is closed after a
        // failed write too, while the message of the first failure is kept.
        if (f >= 0 && !os->FileClose(f) && ok) {
            ok = false;
            error = "cannot close " + fname;
        }
        f = -1;
        if (ok && !RenameFile(fname, ftarget)) {
            ok = false;
            error = "cannot replace " + ftarget;
        }
        if (!ok) os->deletefile(fname);
        // An empty name tells the destructor that no file is left to delete.
        fname.clear();
        return ok;
    }
    void abort() {
        if (f >= 0) os->FileClose(f);
        f = -1;
        if (!fname.empty()) os->deletefile(fname);
        fname.clear();
    }
    // Once false it stays false: later writes are dropped and error keeps the first reason.
    bool ok = false;
    std::string error;

  private:
    void flush() {
        if (ok && !buffer.empty()) {
            // Counted before the write, so a block that would pass the limit never reaches the
            // disk.
            written += static_cast<int64_t>(buffer.size());
            if (written > maxFileSize) {
                ok = false;
                error = "the table would reach 2 GB";
            } else if (!os->FileWrite(f, buffer.data(), static_cast<uint32_t>(buffer.size()))) {
                ok = false;
                error = "cannot write " + fname;
            }
        }
        // Emptied after a failure as well, so that writes which go on do not pile up in memory.
        buffer.clear();
    }
    std::string ftarget;
    std::string fname;
    std::string buffer;
    int64_t written = 0;
    int f = -1;
};

} // namespace

// ---- TdbfMake ----

TdbfMake::TdbfMake() = default;

TdbfMake::~TdbfMake() = default;

// Returns the zero-based index of the new field, or -1 with the reason in err. Width and decimals
// are each stored in one byte, hence the limit of 255.
int TdbfMake::add(const std::string& name, char dType, int width, int decplaces) {
    if (!open) {
        seterr("add: the table was saved already");
        return -1;
    }
    if (width < 1 || width > 255 || decplaces < 0 || decplaces > 255) {
        seterr("add: field " + name + ": width " + std::to_string(width) + " or decimals " +
               std::to_string(decplaces) + " out of range");
        return -1;
    }
    // A comma would break the definition lines and comma-separated exports; a control character
    // (0x0D above all) would end the header early.
    for (const char c : name)
        if (c == ',' || (static_cast<uint8_t>(c) < 32)) {
            seterr("add: field name \"" + name + "\" holds a comma or a control character");
            return -1;
        }
    // Cut by characters while still UTF-8, so that none is split; in Windows-1252 below each takes
    // one byte, matching the 11 name bytes of a descriptor.
    std::string n = utf8Copy(name, 0, 11);
    if (!allowLowerCase) n = utf8Upper(n);
    std::replace(n.begin(), n.end(), ' ', '_');
    TfieldDef def;
    def.name = utf8ToWindows1252(n);
    while (!def.name.empty() && def.name.back() == ' ') def.name.pop_back();
    def.letter = dType;
    def.width = width;
    def.decplaces = decplaces;
    fields.push_back(def);
    return cnt++;
}

// Takes names that add would refuse by turning commas and control characters into "_", and keeps
// names apart. Width and decimals are still checked by add, so -1 remains possible.
int TdbfMake::addFitting(const std::string& name, char dType, int width, int decplaces) {
    std::string fitted = name;
    for (char& ch : fitted)
        if (ch == ',' || static_cast<unsigned char>(ch) < 32) ch = '_';
    const int index = add(fitted, dType, width, decplaces);
    if (index < 0) return index;
    // Names cut to 11 characters may meet: the later one ends in a number of its own.
    std::string& added = fields.back().name;
    auto taken = [&](const std::string& s) {
        // The bound leaves out the last field, which is the one being named and would always match
        // itself.
        for (size_t k = 0; k + 1 < fields.size(); ++k)
            if (fields[k].name == s) return true;
        return false;
    };
    const std::string base = added;
    for (int k = 2; taken(added); ++k) {
        const std::string tail = "_" + std::to_string(k);
        // The base is shortened to make room for the tail: when "POPULATION_" is taken, "_2"
        // leaves 9 characters and gives "POPULATIO_2". Starting from base each time keeps the
        // tails from piling up.
        added = base.substr(0, std::min(base.size(), 11 - tail.size())) + tail;
    }
    return index;
}

void TdbfMake::add(Tcolumn* column) {
    if (!column) return;
    // Only numbers have decimals: other readers take a character field's decimals byte as the high
    // byte of its width.
    const char letter = dbfLetter(column->fttype);
    // The tag receives the field's index, or -1 when add refused it. The width comes from the
    // column's width here, while the version for a whole list works from dbfwidth.
    column->tag = add(column->name, letter, column->width, letter == 'N' || letter == 'F' ? column->decplaces : 0);
}

void TdbfMake::add(Tcolumns* columns) {
    if (!columns) return;
    // The widths are the table's own: the caller's columns keep theirs and only learn their field
    // index (tag).
    for (int i = 0; i < columns->getcount(); ++i) {
        Tcolumn* c = columns->getitem(i);
        const char letter = dbfLetter(c->fttype);
        // Starts from the column's own dBase width; the cases below replace it with a fixed one
        // for some types. Text gets 40 unless the column says its width was set on purpose.
        int width = c->dbfwidth, decimals = 0;
        switch (c->fttype) {
        case ft_string:
            if (!c->customWidth) width = 40;
            break;
        case ft_integer:
            width = 10;
            break;
        case ft_boolean:
            width = 4;
            break;
        case ft_double:
            width = 16;
            decimals = 2;
            break;
        case ft_date:
            width = 8;
            break;
        default:
            // A column that never had a dBase width gets its letter's usual one rather than none,
            // which no field may have; only numbers have decimals.
            if (width < 1) width = letter == 'D' ? 8 : letter == 'L' ? 4 : letter == 'N' ? 12 : 40;
            if (letter == 'N') decimals = c->decplaces;
            break;
        }
        // A refused column gets -1 as its tag and the loop goes on, so the tags show which columns
        // have a field.
        c->tag = add(c->name, letter, width, decimals);
    }
}

// Fills reclength as well. False means no field at all, or a record or header too large for 16
// bits.
bool TdbfMake::makeHeader(std::string& header) {
    header.clear();
    if (fields.empty()) return false;
    std::vector<std::string> descriptors;
    for (const TfieldDef& d : fields) descriptors.push_back(descriptorOf(d));
    return buildHeader(descriptors, header, reclength);
}

bool TdbfMake::save(const std::string& target) {
    log("save: open " + std::string(open ? "yes" : "no") + ", fields " + std::to_string(cnt));
    if (!open) {
        seterr("save: the table was saved already");
        return false;
    }
    // Set before the checks that follow, so the definition is closed after a failed save too; add
    // and save refuse from here on.
    open = false;
    std::string header;
    if (fields.empty()) {
        seterr("save: no field defined");
        return false;
    }
    if (!makeHeader(header)) {
        seterr("save: a record of these fields would pass 65535 bytes");
        return false;
    }
    std::string error;
    // The file consists of the header alone, a valid table of no rows.
    if (!WriteFileAtomic(target, header, "", error)) {
        seterr("save: " + target + ": " + error);
        return false;
    }
    return true;
}

// ---- Tdbf ----

Tdbf::Tdbf() : flist(std::make_unique<TStringList>()), columns(std::make_unique<Tcolumns>()) {}

// The file must be closed, which also writes the held row, before its working copy can be deleted.
Tdbf::~Tdbf() {
    closeFile();
    dropCopy();
}

// A table edited in place has workname equal to fname and is left alone.
void Tdbf::dropCopy() {
    // The working copy of a read-only table is the object's own: nothing else reads it.
    if (!workname.empty() && workname != fname && FileExists(workname)) os->deletefile(workname);
}

// Writes the row being filled before the file goes away. A failure can only be logged, as the
// handle is closed in either case and the held cells are then given up.
void Tdbf::closeFile() {
    if (f >= 0 && !flush()) log(err());
    if (f >= 0) os->FileClose(f);
    f = -1;
    // A position of -1 means unknown; zero rows ahead and a held row of -1 mean that neither
    // buffer holds anything.
    fpos = filePos = -1;
    aheadRows = 0;
    heldRow = -1;
    heldChanged = false;
}

void Tdbf::setfname(const std::string& path) {
    // The old table is finished first, since flush and dropCopy still need the old fname and
    // workname.
    closeFile();
    dropCopy();
    seterr("");
    fname = path;
    workname.clear();
    columns->clear();
    position.clear();
    letters.clear();
    numOfRecords = actualrows = recordsize = 0;
    headersize = 0;
    // An empty path or a missing file leaves the object closed with no error set, which an empty
    // file does not.
    if (path.empty() || !FileExists(path)) return;
    if (FileSizeByName(path) <= 0) {
        seterr("setfname: " + path + " is empty: it holds no table");
        log(err());
        return;
    }
    std::string work = path;
    // An object opened just for reading needs no copy and uses the file itself.
    if (!readonly && FileIsReadOnly(path)) {
        work = os->tempfilename("dbf");
        if (work.empty() || !os->copyfile(path, work)) {
            seterr("setfname: no working copy of the read-only table " + path);
            log(err());
            return;
        }
        os->clearReadOnly(work);
        log("setfname: " + path + " is read-only; changes go to the working copy " + work);
    }
    openFile(work);
}

bool Tdbf::openFile(const std::string& path) {
    closeFile();
    // workname is the file actually open, while fname stays the name the user gave; the two differ
    // only for a working copy.
    workname = path;
    columns->clear();
    position.clear();
    letters.clear();
    fheader.clear();
    numOfRecords = actualrows = recordsize = 0;
    headersize = 0;
    const int64_t size = FileSizeByName(path);
    // Takes the object back to its closed, empty state before it reports, so a table refused
    // halfway leaves no columns or sizes behind.
    auto refuse = [&](const std::string& why) {
        closeFile();
        columns->clear();
        position.clear();
        letters.clear();
        fheader.clear();
        numOfRecords = actualrows = recordsize = 0;
        headersize = 0;
        seterr("open " + path + ": " + why);
        log(err());
        return false;
    };
    if (size <= 0) return refuse("no such table");
    if (size > maxFileSize) return refuse("tables of 2 GB or more are not read");
    if (!(readonly ? os->fileOpen(f, path) : os->fileamend(f, path))) return refuse("cannot open the file");
    fpos = filePos = 0;
    // Just the first 32 bytes are read now, because the header's full size is one of the values in
    // them.
    std::string head(descriptorSize, '\0');
    if (!readAt(0, head.data(), head.size())) return refuse("the header is cut short");
    const uint32_t count = getU32(head, 4);
    const uint16_t hsize = getU16(head, 8);
    const uint16_t rsize = getU16(head, 10);
    // The smallest header is the leading block and the end byte, 33 bytes, and it may not claim
    // more than the file holds.
    if (hsize < descriptorSize + 1 || hsize > size)
        return refuse("header size " + std::to_string(hsize) + " does not fit a file of " +
                      std::to_string(size) + " bytes");
    head.resize(hsize);
    if (!readAt(descriptorSize, head.data() + descriptorSize, hsize - descriptorSize))
        return refuse("the header is cut short");
    // The fields end at 0x0D, which other writers may follow with bytes of their own.
    int sum = 1;
    for (size_t at = descriptorSize; at + descriptorSize <= hsize && head[at] != headerEnd;
         at += descriptorSize) {
        const std::string d = head.substr(at, descriptorSize);
        const int width = static_cast<uint8_t>(d[16]);
        const int decimals = static_cast<uint8_t>(d[17]);
        Tcolumn* c = columns->Add(typeOfLetter(d[11], decimals), descriptorName(d));
        c->dbfwidth = width;
        c->width = 8 * width;
        c->decplaces = decimals;
        // Positions count from the start of the record and so include the flag byte: widths 10 and
        // 8 give positions 1 and 11, and sum ends at 19.
        position.push_back(sum);
        // Keeps the letter as stored, since "N" and "F" become the same column type and "M"
        // becomes text.
        letters += d[11];
        sum += width;
    }
    if (getcols() == 0) return refuse("the header defines no field");
    // A record shorter than its fields would make cells reach into the next row, so the table is
    // refused. A longer one is accepted with a note below.
    if (rsize == 0 || rsize < sum)
        return refuse("record size " + std::to_string(rsize) + " is short of the fields' " +
                      std::to_string(sum));
    headersize = hsize;
    recordsize = rsize;
    fheader = head;
    // The rows are counted from the file's size, not taken from the header. With a header of 97
    // and records of 19, a file of 1000 bytes holds 903 / 19 = 47 rows; the 10 bytes left over are
    // no row.
    actualrows = static_cast<int>((size - hsize) / rsize);
    numOfRecords = static_cast<int>(std::min<uint32_t>(count, INT32_MAX));
    // What the table cannot be read whole with is told, and what can be read is kept.
    std::string note;
    if (rsize != sum)
        note = "record size " + std::to_string(rsize) + " is not the fields' " + std::to_string(sum) +
               ": the cells may be misplaced";
    if (numOfRecords > actualrows)
        note += (note.empty() ? "" : "; ") + std::string("the file holds ") + std::to_string(actualrows) +
                " of the " + std::to_string(numOfRecords) + " rows its header counts";
    // Lowered only. When the header counts fewer rows than the file holds, numOfRecords keeps the
    // header's number while cells can be reached up to actualrows.
    if (numOfRecords > actualrows) numOfRecords = actualrows;
    // The code page the text is declared in: a ".cpg" beside the table first, then the header's
    // language driver byte. A table that declares none keeps the environment's choice, as the
    // tables written here (which declare none) always have.
    codePage = 0;
    std::string cpg;
    // Looked for beside fname, because a working copy has no such file next to it. The test for an
    // empty cpg stops at the first spelling that gave any text.
    for (const char* ext : {".cpg", ".CPG"})
        if (cpg.empty() && FileExists(ChangeFileExt(fname, ext)))
            ReadFileBytes(ChangeFileExt(fname, ext), cpg);
    if (!Trim(cpg).empty()) codePage = dbfCpgPage(cpg);
    if (codePage == 0) codePage = dbfLanguageDriverPage(static_cast<uint8_t>(head[29]));
    if (codePage != 0 && !dbfReadablePage(codePage))
        note += (note.empty() ? "" : "; ") + std::string("text in code page ") + std::to_string(codePage) +
                " is not read: it is taken as " + std::to_string(textPage());
    if (!note.empty()) {
        // The table is open and usable although err is set here, so callers should judge by the
        // return value.
        seterr("open " + path + ": " + note);
        log(err());
    }
    return true;
}

// A declared page wins if it converts here. Otherwise, with none declared or one that is not
// readable, the choice between the OEM page and Windows-1252 follows the settings.
int Tdbf::textPage() const {
    if (dbfReadablePage(codePage)) return codePage;
    return os->useOEM && !supressOEM ? dbfOemCodePage() : dbfAnsi;
}

int Tdbf::getcols() const {
    return columns->getcount();
}

// Measured against actualrows, the rows present in the file, and not against the header's count. A
// row flagged as deleted is still valid here.
bool Tdbf::validCell(int col, int row) const {
    return f >= 0 && col >= 0 && col < getcols() && row >= 0 && row < actualrows;
}

int64_t Tdbf::rowOffset(int row) const {
    // Multiplied in 64 bits, since row times record size can pass 32 bits before the limit is
    // checked. Header 97, record 19 and row 2 give 135.
    return static_cast<int64_t>(headersize) + static_cast<int64_t>(row) * recordsize;
}

// Changes only the object's idea of its position, which currentRow reads; the file itself moves in
// placeFile.
bool Tdbf::seekTo(int64_t offset) {
    if (f < 0 || offset < 0 || offset > maxFileSize) return false;
    fpos = offset;
    return true;
}

bool Tdbf::placeFile(int64_t offset) {
    // Reads and writes along a row or from row to row find the file where they need it, so the
    // seek is made only when it moves the file.
    if (!seekTo(offset)) return false;
    if (offset == filePos) return true;
    if (!os->FileSeek(f, static_cast<int>(offset))) {
        // After a failed seek the true position is unknown, and -1 makes the next access seek
        // again.
        filePos = -1;
        return false;
    }
    filePos = offset;
    return true;
}

bool Tdbf::readAt(int64_t offset, void* bytes, size_t size) {
    // The flush puts the row being filled on disk before the read. It must come before placeFile,
    // since writing that row moves the file.
    if (!flush() || !placeFile(offset)) return false;
    const uint32_t got = os->FileRead(f, bytes, static_cast<uint32_t>(size));
    // Both positions advance by what was really read, so they stay right after a short read, which
    // is reported as a failure.
    fpos = filePos += got;
    return got == size;
}

bool Tdbf::readRecord(int row, std::string& rec) {
    // Sized to a whole record before any check, so a caller finds the expected length even after a
    // failure.
    rec.assign(static_cast<size_t>(recordsize), '\0');
    if (f < 0 || row < 0 || row >= actualrows) return false;
    if (!readAhead) return readAt(rowOffset(row), rec.data(), rec.size());
    if (row < aheadFirst || row >= aheadFirst + aheadRows) {
        // As many records as fit in aheadBytes, but at least one for records larger than that, and
        // no more than the table has left.
        const int n = std::min(actualrows - row, std::max(1, static_cast<int>(aheadBytes / recordsize)));
        aheadBlock.resize(static_cast<size_t>(n) * static_cast<size_t>(recordsize));
        // The block is overwritten by the read, so it is marked empty first and stays so if the
        // read fails.
        aheadRows = 0;
        if (!readAt(rowOffset(row), aheadBlock.data(), aheadBlock.size())) return false;
        aheadFirst = row;
        aheadRows = n;
    }
    rec.assign(aheadBlock, static_cast<size_t>(row - aheadFirst) * static_cast<size_t>(recordsize),
               static_cast<size_t>(recordsize));
    return true;
}

// Writes the held record only if a cell in it changed. The row remains held afterwards, so further
// cells of it still collect in memory. On failure the change stays marked and a later flush tries
// again.
bool Tdbf::flush() {
    if (heldRow < 0 || !heldChanged) return true;
    // The object's position stays where the last cell written left it.
    const int64_t at = fpos;
    if (!writeFile(rowOffset(heldRow), heldRec.data(), heldRec.size())) {
        seterr("cannot write row " + std::to_string(heldRow) + " of " + fname);
        return false;
    }
    fpos = at;
    heldChanged = false;
    return true;
}

bool Tdbf::writeAt(int64_t offset, const void* bytes, size_t size) {
    // A write elsewhere may move or overwrite the row being filled, which is then no longer held.
    if (readonly || !flush()) return false;
    // Any write through here ends the holding; only writeFile, called directly, leaves the held
    // row in place.
    heldRow = -1;
    return writeFile(offset, bytes, size);
}

bool Tdbf::writeFile(int64_t offset, const void* bytes, size_t size) {
    // Any write may touch rows in the read-ahead block, so the block is dropped before the
    // attempt, whatever its outcome.
    aheadRows = 0;
    // Only writes a writable table accepted come here: the cells held stay writable when the
    // caller makes the table read-only after writing them.
    if (f < 0 || offset < 0 || offset + static_cast<int64_t>(size) > maxFileSize ||
        !placeFile(offset))
        return false;
    if (!os->FileWrite(f, bytes, static_cast<uint32_t>(size))) {
        // How much was written is not known, so both positions become unknown and currentRow
        // answers -1 until the next seek.
        fpos = filePos = -1;
        return false;
    }
    fpos = filePos += static_cast<int64_t>(size);
    return true;
}

// Uses writeFile and not writeAt so that the row being filled stays held. Only the file's count
// changes: fheader keeps the old one, and whoever copies that header must put in a count of its
// own.
bool Tdbf::writeCount(int count) {
    std::string b(4, '\0');
    putU32(b, 0, static_cast<uint32_t>(std::max(count, 0)));
    return writeFile(4, b.data(), 4);
}

// Reads the one cell from the file; a failed read gives the same empty string as a blank cell. The
// version below takes the cell out of a record already read and costs no access.
std::string Tdbf::rawCell(int col, int row) {
    const int width = columns->getitem(col)->dbfwidth;
    std::string b(static_cast<size_t>(width), '\0');
    if (!readAt(rowOffset(row) + position[static_cast<size_t>(col)], b.data(), b.size())) return {};
    return Trim(b);
}

std::string Tdbf::rawCell(int col, const std::string& rec) const {
    const size_t at = static_cast<size_t>(position[static_cast<size_t>(col)]);
    if (at >= rec.size()) return {};
    return std::string(
        Trim(std::string_view(rec).substr(at, static_cast<size_t>(columns->getitem(col)->dbfwidth))));
}

// The one place where stored text becomes shown text. forRow gives booleans as "yes" and "no";
// storedForm selects the number format for an empty double. Cells are expected trimmed, so blank
// ones arrive empty and read as 0, "N" or "no", or as nothing.
std::string Tdbf::cellText(int col, const std::string& raw, bool forRow, bool storedForm) const {
    const Tcolumn* c = columns->getitem(col);
    const int type = c->fttype;
    if (raw.empty()) {
        if (isIntegerType(type)) return "0";
        if (type == ft_boolean) return forRow ? "no" : "N";
        if (type == ft_double)
            return storedForm ? os->DoubleToStrUK(0, c->decplaces) : os->DoubleToStr(0, c->decplaces);
        return {};
    }
    // ASCII is the same in every code page.
    const bool ascii = isAscii(raw);
    if (type == ft_string) {
        // Only text fields follow the table's code page; other types fall through to Windows-1252
        // at the end, and setStringValue writes them by the same split.
        if (ascii) return raw;
        return dbfDecode(raw, textPage());
    }
    if (type == ft_boolean && forRow) {
        // "T" and "Y" are true in every dBase writer, as getBoolean reads them.
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
        return first == 'Y' || first == 'T' ? "yes" : "no";
    }
    if (type == ft_date && raw.size() == 8 && ascii && !wantRawDate) {
        const int month = (raw[4] - '0') * 10 + (raw[5] - '0');
        // The two characters are tested as digits here, so the month computed above counts only if
        // both were. "20240305" gives month 3 and becomes the year, the name of that month and
        // "05"; anything else is returned as stored.
        if (raw[4] >= '0' && raw[4] <= '1' && raw[5] >= '0' && raw[5] <= '9' && month >= 1 && month <= 12) {
            // Month names are fetched once each and then kept in the object.
            std::string& name = monthNames[static_cast<size_t>(month - 1)];
            if (name.empty()) name = getDateman()->MonthName(month - 1);
            return raw.substr(0, 4) + " " + name + " " + raw.substr(6, 2);
        }
    }
    return ascii ? raw : windows1252ToUtf8(raw);
}

std::string Tdbf::getString(int col, int row) {
    validValue = true;
    // Row -3 stands for the row at the object's current position.
    if (row == -3) row = currentRow();
    if (!validCell(col, row)) return {};
    return cellText(col, rawCell(col, row), false, false);
}

// Common start of the typed readers. validValue is false until the caller has parsed the text, and
// row is a reference so that -3 comes back as a real row number.
bool Tdbf::typedCell(int col, int& row, std::string& raw) {
    validValue = false;
    if (row == -3) row = currentRow();
    if (!validCell(col, row)) return false;
    raw = rawCell(col, row);
    return true;
}

int Tdbf::getInteger(int col, int row) {
    std::string raw;
    int v = 0;
    // validValue tells a stored 0 from text that is no integer, as both return 0.
    if (typedCell(col, row, raw)) validValue = TryStrToInt(raw, v);
    return validValue ? v : 0;
}

double Tdbf::getDouble(int col, int row) {
    std::string raw;
    double d = 0;
    if (typedCell(col, row, raw)) validValue = parseNumber(raw, d);
    return validValue ? d : 0;
}

bool Tdbf::getBoolean(int col, int row) {
    std::string raw;
    if (!typedCell(col, row, raw)) return false;
    const char first =
        raw.empty() ? 'N' : static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
    // An empty cell counts as a valid "no". Any other letter returns false with validValue false
    // as well.
    validValue = first == 'F' || first == 'N' || first == 'T' || first == 'Y';
    return first == 'T' || first == 'Y';
}

TDateTime Tdbf::getDate(int col, int row) {
    std::string raw;
    // The result can be ignored: a cell that does not exist leaves raw empty, which Str2Date finds
    // invalid.
    typedCell(col, row, raw);
    return Str2Date(raw);
}

TDateTime Tdbf::Str2Date(const std::string& s) {
    int year = 0, month = 0, day = 0;
    TDateTime d = 0;
    // Seven characters suffice because the day is whatever follows the sixth: "20240305" gives 5,
    // and so does "2024035".
    validValue = s.size() >= 7 && TryStrToInt(s.substr(0, 4), year) && TryStrToInt(s.substr(4, 2), month) &&
                 TryStrToInt(s.substr(6), day) && year > 0 && year < 3000 && month >= 1 && month <= 12 &&
                 day >= 1 && day <= 31 && TryEncodeDate(year, month, day, d);
    // Invalid text gives today's date, not zero, so callers must look at validValue to tell the
    // two apart.
    return validValue ? d : Date();
}

TStringList* Tdbf::getRow(int row) {
    const int n = getcols();
    // The list's entries are kept from row to row and only their texts change.
    if (flist->Count() != n) {
        flist->Clear();
        for (int c = 0; c < n; ++c) flist->Add("");
    }
    const bool ok = readRecord(row, rowBuffer);
    for (int c = 0; c < n; ++c)
        flist->setStrings(c, ok ? cellText(c, rawCell(c, rowBuffer), true, false) : std::string());
    // The list belongs to the object and is filled anew by the next call, so a caller that wants
    // to keep the texts must copy them. A row that cannot be read gives empty texts.
    return flist.get();
}

void Tdbf::getStrings(int row, std::vector<std::string>& cells, bool storedForm) {
    cells.resize(static_cast<size_t>(getcols()));
    if (!readRecord(row, rowBuffer)) {
        for (std::string& c : cells) c.clear();
        return;
    }
    for (int c = 0; c < getcols(); ++c)
        cells[static_cast<size_t>(c)] = cellText(c, rawCell(c, rowBuffer), false, storedForm);
}

bool Tdbf::writeCell(int col, int row, const std::string& bytes) {
    const int width = columns->getitem(col)->dbfwidth;
    if (width < 1) {
        seterr("field " + ColumnName(col) + " has no width to hold a value");
        return false;
    }
    const auto at = static_cast<size_t>(position[static_cast<size_t>(col)]);
    const auto size = static_cast<size_t>(width);
    // Expects bytes already in the table's encoding and a cell its callers have checked. Longer
    // values are cut to the field and shorter ones filled with blanks: "AB" in a width of 5 is
    // stored with three blanks behind it.
    if (row == heldRow) {
        // The row being filled: the cell waits in its record.
        const size_t n = std::min(bytes.size(), size);
        std::memcpy(heldRec.data() + at, bytes.data(), n);
        std::memset(heldRec.data() + at + n, ' ', size - n);
        heldChanged = true;
        // Leaves the position where a real write would have left it, just behind the cell, so
        // currentRow does not depend on whether the row is held.
        seekTo(rowOffset(row) + static_cast<int64_t>(at + size));
        return true;
    }
    // The cell lies in another row, so it goes straight to the file; writeAt first writes the held
    // row and then lets it go.
    std::string b = bytes;
    b.resize(size, ' ');
    if (!writeAt(rowOffset(row) + static_cast<int64_t>(at), b.data(), b.size())) {
        seterr("cannot write row " + std::to_string(row) + " of " + fname);
        return false;
    }
    return true;
}

bool Tdbf::setStringValue(int col, int row, const std::string& value) {
    if (!validCell(col, row) || readonly) return false;
    const int type = columns->getitem(col)->fttype;
    // ASCII is the same in every code page.
    const bool ascii = isAscii(value);
    if (type == ft_date || type == ft_datetime) {
        // The length and the fifth character, in characters.
        size_t length = value.size();
        char32_t fifth = length > 4 ? static_cast<uint8_t>(value[4]) : 0;
        if (!ascii) {
            const std::u32string u = utf8ToU32(value);
            length = u.size();
            fifth = length > 4 ? u[4] : 0;
        }
        if (length > 8 && fifth == U' ') {
            // "2024 March 05"
            std::string rest = Trim(utf8Copy(value, 5, INT32_MAX));
            const size_t blank = rest.find(' ');
            // An unknown month name ends as month 0, whether MonthIndex answers -1 or throws, and
            // setDateValue then refuses it.
            int year = 0, month = -1, day = 0;
            try {
                if (blank != std::string::npos) month = getDateman()->MonthIndex(rest.substr(0, blank)) + 1;
            } catch (const std::exception&) {
                month = 0;
            }
            if (!TryStrToInt(value.substr(0, 4), year) || blank == std::string::npos ||
                !TryStrToInt(Trim(rest.substr(blank + 1)), day))
                return false;
            // Comes back into this method with digits only, at most 8 characters, which match
            // neither of the two date forms and are therefore written as they are.
            return setDateValue(col, row, year, month, day);
        }
        if (length >= 9 && fifth == U'-') {
            // "2024-03-05", a time after a blank left out
            std::string date = value.substr(0, value.find(' '));
            // The search starts behind the first dash: in "2024-03-05" it finds position 7, so the
            // month is the 2 characters from 5 and the day is what follows.
            const size_t dash2 = date.find('-', 5);
            int year = 0, month = 0, day = 0;
            if (dash2 == std::string::npos || !TryStrToInt(date.substr(0, 4), year) ||
                !TryStrToInt(date.substr(5, dash2 - 5), month) || !TryStrToInt(date.substr(dash2 + 1), day))
                return false;
            return setDateValue(col, row, year, month, day);
        }
    }
    // Text that has neither date form also arrives here, even for a date field, and is stored as
    // given.
    if (ascii) return writeCell(col, row, value);
    const std::string bytes = type == ft_string
                                  ? dbfEncode(value, textPage(), columns->getitem(col)->dbfwidth)
                                  : utf8ToWindows1252(value);
    return writeCell(col, row, bytes);
}

bool Tdbf::setNumberText(int col, int row, const std::string& text) {
    if (!validCell(col, row) || readonly) return false;
    const int width = columns->getitem(col)->dbfwidth;
    // A number too wide is refused and not cut, because its first digits would read as another
    // number: 12345 in a width of 4 would become 1234.
    if (static_cast<int>(text.size()) > width) {
        seterr("the number " + text + " is wider than its field of " + std::to_string(width));
        return false;
    }
    // Numbers stand at the right of their field: "42" in a width of 5 gets three blanks in front.
    return setStringValue(col, row, std::string(static_cast<size_t>(width) - text.size(), ' ') + text);
}

bool Tdbf::setIntegerValue(int col, int row, int value) {
    return setNumberText(col, row, std::to_string(value));
}

bool Tdbf::setDoubleValue(int col, int row, double value) {
    // The cell is checked before the column is asked for its decimals; infinity and NaN have no
    // stored form.
    if (!std::isfinite(value) || !validCell(col, row)) return false;
    return setNumberText(col, row, os->DoubleToStrUK(value, columns->getitem(col)->decplaces));
}

bool Tdbf::setBooleanValue(int col, int row, bool value) {
    return setStringValue(col, row, value ? "Y" : "N");
}

bool Tdbf::setDateValue(int col, int row, TDateTime value) {
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    return setDateValue(col, row, year, month, day);
}

bool Tdbf::setDateValue(int col, int row, int year, int month, int day) {
    // Also where the month 0 of an unknown month name is caught.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    return setStringValue(col, row, std::to_string(year) + twoDigits(month) + twoDigits(day));
}

// Types not listed, such as memos, keep what the cell holds.
void Tdbf::setdefault(int col, int row) {
    if (!validCell(col, row)) return;
    const int type = columns->getitem(col)->fttype;
    if (type == ft_string)
        setStringValue(col, row, "");
    else if (isIntegerType(type))
        setIntegerValue(col, row, 0);
    else if (type == ft_boolean)
        setBooleanValue(col, row, false);
    else if (type == ft_double)
        setDoubleValue(col, row, 0);
    else if (type == ft_date)
        setDateValue(col, row, Date());
}

int Tdbf::addrow() {
    // Zero bytes stand for cells not yet filled; addrowWithData turns the first one into the blank
    // flag of a live row.
    const std::string rec(static_cast<size_t>(std::max(recordsize, 1)), '\0');
    return addrowWithData(rec.data());
}

// pt must point to at least recordsize bytes, and its first byte is replaced by the blank flag.
// Returns the new row's index, or -1 with the counts unchanged.
int Tdbf::addrowWithData(const void* pt) {
    if (f < 0 || readonly || !pt || recordsize < 1) return -1;
    const int row = actualrows;
    const auto size = static_cast<size_t>(recordsize);
    // The row filled before is written with the new record behind it, in one write.
    const bool withHeld = heldChanged && heldRow == row - 1;
    if (!withHeld && !flush()) return -1;
    appendBuffer.clear();
    if (withHeld) appendBuffer = heldRec;
    appendBuffer.append(static_cast<const char*>(pt), size);
    // The new record starts behind the held one if there is one: with records of 19 bytes its flag
    // is byte 19, otherwise byte 0.
    appendBuffer[withHeld ? size : 0] = ' ';
    // The record goes out before the count, so the header never counts a row that was not written.
    if (!writeFile(rowOffset(withHeld ? row - 1 : row), appendBuffer.data(), appendBuffer.size()) ||
        !writeCount(row + 1)) {
        seterr("addrow: cannot write " + fname);
        return -1;
    }
    ++actualrows;
    numOfRecords = actualrows;
    heldRow = holdNewRow ? row : -1;
    heldChanged = false;
    // The new row becomes the held one: its cells now collect here and go out with the next
    // addrow, or with a flush.
    if (holdNewRow) heldRec.assign(appendBuffer, withHeld ? size : 0, size);
    // Puts the position at the start of the new row, so currentRow answers with it.
    seekTo(rowOffset(row));
    return row;
}

bool Tdbf::insertRow(int row) {
    // The row must exist, so nothing can be inserted behind the last one; addrow does that.
    if (f < 0 || readonly || row < 0 || row >= actualrows) return false;
    // Checked before anything moves, so that the shift does not stop at the limit with part of the
    // rows moved.
    if (rowOffset(actualrows + 1) > maxFileSize) return false;
    // The records from row on move up by one, the last block first.
    const int64_t start = rowOffset(row);
    int64_t end = rowOffset(actualrows);
    std::string block;
    while (end > start) {
        // Steps back by whole records only: 4194304 / 19 gives 220752 records, or 4194288 bytes.
        // Working from the end matters, as each block lands one record higher, on bytes that have
        // already been moved.
        const int64_t from = std::max(start, end - blockSize / recordsize * recordsize);
        block.resize(static_cast<size_t>(end - from));
        if (!readAt(from, block.data(), block.size()) ||
            !writeAt(from + recordsize, block.data(), block.size())) {
            seterr("insertRow: cannot move the rows of " + fname);
            return false;
        }
        end = from;
    }
    std::string rec(static_cast<size_t>(recordsize), '\0');
    rec[0] = ' ';
    if (!writeAt(start, rec.data(), rec.size())) return false;
    // The header counts every row present, as other programs read no further than it says.
    ++actualrows;
    numOfRecords = actualrows;
    writeCount(actualrows);
    return true;
}

bool Tdbf::insertRowAsCopy(int row) {
    if (!insertRow(row)) return false;
    std::string rec;
    // After the insertion the original row stands at row + 1 and the empty one at row.
    return readRecord(row + 1, rec) && writeAt(rowOffset(row), rec.data(), rec.size());
}

bool Tdbf::deleteRow(int row) {
    if (f < 0 || readonly || row < 0 || row >= actualrows) return false;
    // The file is cut below: the row being filled is written first and no longer held.
    if (!flush()) return false;
    // Row numbers behind the deleted one shift, so holding on to a number would point at another
    // record.
    heldRow = -1;
    int64_t to = rowOffset(row);
    const int64_t end = rowOffset(actualrows);
    std::string block;
    // The rows move down from front to back, so each block is read before the next write reaches
    // it. The record is really removed, not just flagged.
    for (int64_t from = to + recordsize; from < end;) {
        const int64_t n = std::min(end - from, blockSize / recordsize * recordsize);
        block.resize(static_cast<size_t>(n));
        if (!readAt(from, block.data(), block.size()) || !writeAt(to, block.data(), block.size())) {
            seterr("deleteRow: cannot move the rows of " + fname);
            return false;
        }
        from += n;
        to += n;
    }
    try {
        // The file is shortened through a second handle by name. If that fails it is logged and
        // the deletion still counts: the header is lowered below.
        TFileStream cut(workname, fmOpenReadWrite);
        cut.setSize(rowOffset(actualrows - 1));
    } catch (const std::exception& e) {
        seterr(std::string("deleteRow: ") + e.what());
        log(err());
    }
    --actualrows;
    numOfRecords = actualrows;
    writeCount(actualrows);
    // Leaves the position at the row that has moved into the deleted one's place.
    seekTo(rowOffset(row));
    return true;
}

bool Tdbf::Swaprows(int a, int b) {
    if (f < 0 || readonly || a < 0 || b < 0 || a >= actualrows || b >= actualrows) return false;
    std::string ra, rb;
    // Both records are read before either is written, as the first write destroys one of them.
    if (!readRecord(a, ra) || !readRecord(b, rb)) return false;
    return writeAt(rowOffset(a), rb.data(), rb.size()) && writeAt(rowOffset(b), ra.data(), ra.size());
}

bool Tdbf::MoveRowUp(int row) {
    // For row 0 the neighbour is -1, which Swaprows refuses; moving the last row down fails the
    // same way.
    return Swaprows(row, row - 1);
}

bool Tdbf::MoveRowDown(int row) {
    return MoveRowUp(row + 1);
}

int Tdbf::currentRow() const {
    if (f < 0 || recordsize < 1) return -1;
    // With a header of 97 and records of 19, position 135 gives (135 - 97) / 19 = row 2. A
    // position just behind a row's last byte already belongs to the next row.
    return fpos < 0 ? -1 : static_cast<int>((fpos - headersize) / recordsize);
}

int Tdbf::GoToNextRow() {
    const int next = currentRow() + 1;
    // At the end of the file the position stays, so a caller can see that there is no next row
    // when the returned number does not change.
    if (f >= 0 && next >= 0 && rowOffset(next) < os->filesize(f)) seekTo(rowOffset(next));
    return currentRow();
}

int Tdbf::findRowFromValue(int col, const std::string& value) {
    if (col < 0 || col >= getcols()) return -1;
    const std::string key = utf8Lower(value);
    std::string rec;
    for (int r = 0; r < actualrows; ++r) {
        if (!readRecord(r, rec)) return -1;
        if (rec[0] != ' ') continue;
        // Compares what getString would show, without regard to case: an empty number cell matches
        // "0", and a date matches in its shown form. Rows flagged as deleted were passed over
        // above.
        if (utf8Lower(cellText(col, rawCell(col, rec), false, false)) == key) return r;
    }
    return -1;
}

int Tdbf::ColumnType(int col) const {
    return col >= 0 && col < getcols() ? columns->getitem(col)->fttype : 0;
}

int Tdbf::ColumnWidth(int col) const {
    return col >= 0 && col < getcols() ? columns->getitem(col)->dbfwidth : 0;
}

int Tdbf::ColumnDecPlaces(int col) const {
    return col >= 0 && col < getcols() ? columns->getitem(col)->decplaces : 0;
}

std::string Tdbf::ColumnName(int col) const {
    return col >= 0 && col < getcols() ? columns->getName(col) : std::string();
}

int Tdbf::ColumnFromName(const std::string& name) const {
    return columns->indexOf(name);
}

// ---- Tdbf: column editing ----

namespace {

// Letter, width and decimals of a new or amended field of a column type; types 10 and 11 are
// dates only for a new field.
TdbfMake::TfieldDef newFieldOf(int dType, int width, int dplaces, bool inserting) {
    TdbfMake::TfieldDef d;
    d.decplaces = dType == ft_double ? dplaces : 0;
    switch (dType) {
    case ft_smallint:
    case ft_integer:
    case ft_word:
        d.letter = 'N';
        d.width = 12;
        break;
    case ft_boolean:
        d.letter = 'L';
        d.width = 1;
        break;
    case ft_double:
        d.letter = 'N';
        // Room for 12 characters beside the decimals: 2 decimals make a width of 14.
        d.width = dplaces + 12;
        break;
    case ft_time:
    case ft_datetime:
        if (!inserting) {
            d.letter = 'C';
            d.width = width;
            break;
        }
        [[fallthrough]];
    case ft_date:
        d.letter = 'D';
        d.width = 8;
        break;
    default:
        d.letter = 'C';
        d.width = width;
        break;
    }
    return d;
}

std::string todayDigits() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return std::to_string(year) + twoDigits(month) + twoDigits(day);
}

std::string padRight(const std::string& s, int width) {
    std::string r = s;
    // Also cuts: text longer than width loses its end.
    r.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    return r;
}

// A number right-aligned in width; false when it is wider.
bool padLeft(const std::string& s, int width, std::string& out) {
    if (static_cast<int>(s.size()) > width) return false;
    // The result is built in full before it is assigned, so s and out may be the same string, as
    // in AmendColumn. On failure out is left unchanged, which callers rely on too.
    out = std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
    return true;
}

// The stored default of a new cell of a field: blanks, "0", "N", 0 with the decimals or today.
std::string defaultCell(char letter, int width, int decplaces) {
    std::string out;
    switch (letter) {
    case 'N':
        // A field too narrow for its zero gets blanks, which cellText reads as zero again.
        if (padLeft(decplaces > 0 ? os->DoubleToStrUK(0, decplaces) : "0", width, out)) return out;
        return padRight("", width);
    case 'L':
        return padRight("N", width);
    case 'D':
        return padRight(todayDigits(), width);
    default:
        return padRight("", width);
    }
}

bool truthLetter(const std::string& cell) {
    const std::string t = UpperCase(Trim(cell));
    return t == "Y" || t == "T";
}

} // namespace

std::string Tdbf::descriptor(int col) const {
    // Taken as raw bytes from the header, so bytes this code gives no meaning to survive when a
    // table is rebuilt.
    return fheader.substr(static_cast<size_t>(descriptorSize) * static_cast<size_t>(col + 1), descriptorSize);
}

bool Tdbf::newDescriptor(const std::string& name, char letter, int width, int decplaces, std::string& d) {
    // A throwaway definition puts names and widths of added fields through the same checks as
    // those of a new table.
    TdbfMake make;
    if (make.add(name, letter, width, decplaces) < 0) {
        seterr(make.err());
        log(err());
        return false;
    }
    d = descriptorOf(make.fields[0]);
    return true;
}

// Every change to the record layout ends here. convert receives an old record and appends the new
// fields to newRec, which already holds the flag byte; if it returns false, the new file is
// discarded and the table stays as it was.
bool Tdbf::rewrite(const std::vector<std::string>& descriptors,
                   const std::function<bool(const std::string& oldRec, std::string& newRec)>& convert) {
    if (f < 0 || readonly) {
        seterr("the table " + fname + " is not open for writing");
        return false;
    }
    if (descriptors.empty()) {
        seterr("a table keeps at least one field");
        return false;
    }
    std::string header;
    uint16_t reclength = 0;
    if (!buildHeader(descriptors, header, reclength)) {
        seterr("a record of these fields would pass 65535 bytes");
        return false;
    }
    putU32(header, 4, static_cast<uint32_t>(actualrows));
    // The rebuilt table declares the code page its text stays in.
    if (fheader.size() > 29) header[29] = fheader[29];
    TbesideWriter w(workname);
    if (!w.ok) {
        seterr(w.error);
        return false;
    }
    w.write(header);
    std::string block, rec, out;
    const int perBlock = std::max<int>(1, static_cast<int>(blockSize / recordsize));
    for (int r = 0; r < actualrows && w.ok; r += perBlock) {
        const int n = std::min(perBlock, actualrows - r);
        block.resize(static_cast<size_t>(n) * static_cast<size_t>(recordsize));
        // readAt first writes the row being filled, so its latest cells take part in the rebuild.
        if (!readAt(rowOffset(r), block.data(), block.size())) {
            seterr("cannot read the rows of " + fname);
            return false;
        }
        for (int i = 0; i < n; ++i) {
            rec.assign(block, static_cast<size_t>(i) * static_cast<size_t>(recordsize),
                       static_cast<size_t>(recordsize));
            // The flag is carried over, so rows marked as deleted stay marked.
            out.assign(1, rec[0]);
            if (!convert(rec, out)) return false; // convert says why
            // Brings the record to the length the header promises, whatever convert appended; a
            // wrong length would shift every row behind it.
            out.resize(reclength, ' ');
            w.write(out);
        }
    }
    if (!w.ok) {
        seterr(w.error);
        return false;
    }
    // The old file has to be closed before another can take its name, at least on systems that do
    // not replace an open file.
    closeFile();
    const bool written = w.commit();
    if (!written) seterr(w.error);
    // Opened again in either case: after a failed replacement this is the old table. Columns,
    // positions and letters are rebuilt, so a column pointer or index taken earlier must not be
    // used afterwards.
    openFile(workname);
    return written;
}

// order lists old column indices in their new sequence, so one routine serves both to rearrange
// and to drop columns. An empty order is refused by rewrite.
bool Tdbf::keepColumns(const TiList& order) {
    std::vector<std::string> descriptors;
    for (const int c : order) descriptors.push_back(descriptor(c));
    return rewrite(descriptors, [&](const std::string& old, std::string& out) {
        for (const int c : order) out += fieldBytes(old, c);
        return true;
    });
}

// A view into rec, valid only while that string lives unchanged. Unlike rawCell it keeps the
// blanks, which copying a field needs.
std::string_view Tdbf::fieldBytes(const std::string& rec, int col) const {
    return std::string_view(rec).substr(static_cast<size_t>(position[static_cast<size_t>(col)]),
                                        static_cast<size_t>(columns->getitem(col)->dbfwidth));
}

void Tdbf::swapColumns(int a, int b) {
    const int n = getcols();
    if (readonly || a < 0 || b < 0 || a >= n || b >= n || a == b) return;
    TiList order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::swap(order[static_cast<size_t>(a)], order[static_cast<size_t>(b)]);
    keepColumns(order);
}

void Tdbf::MoveColumnLeft(int col) {
    if (col > 0 && col < getcols()) swapColumns(col - 1, col);
}

void Tdbf::MoveColumnRight(int col) {
    MoveColumnLeft(col + 1);
}

void Tdbf::InsertColumn(int col, int dType, int width, int dplaces, const std::string& name) {
    if (readonly || f < 0) return;
    const int n = getcols();
    // An index outside the table means behind the last column.
    if (col < 0 || col > n) col = n;
    const TdbfMake::TfieldDef def = newFieldOf(dType, width, dplaces, true);
    std::string d;
    if (!newDescriptor(name, def.letter, def.width, def.decplaces, d)) return;
    std::string fill;
    switch (dType) {
    case ft_integer:
        fill = "0";
        break;
    case ft_boolean:
        fill = "N";
        break;
    case ft_double:
        fill = os->DoubleToStrUK(0, def.decplaces);
        break;
    case ft_date:
        fill = todayDigits();
        break;
    default:
        break;
    }
    // A default here stands at the left of its field: a double with 2 decimals gets "0.00" and ten
    // blanks, which reading trims away.
    fill = padRight(fill, def.width);
    std::vector<std::string> descriptors;
    for (int c = 0; c < n; ++c) {
        if (c == col) descriptors.push_back(d);
        descriptors.push_back(descriptor(c));
    }
    if (col == n) descriptors.push_back(d);
    rewrite(descriptors, [&](const std::string& old, std::string& out) {
        // Runs one step past the last column, so the new field can also come at the very end.
        for (int c = 0; c <= n; ++c) {
            if (c == col) out += fill;
            if (c < n) out += fieldBytes(old, c);
        }
        return true;
    });
}

void Tdbf::AddColumn(int dType, int width, int dplaces, const std::string& name) {
    InsertColumn(getcols(), dType, width, dplaces, name);
}

void Tdbf::DeleteColumn(int col) {
    DeleteColumns(TiList{col});
}

void Tdbf::DeleteColumns(const TiList& cols) {
    const int n = getcols();
    if (readonly || f < 0) return;
    TiList keep;
    for (int c = 0; c < n; ++c)
        if (std::find(cols.begin(), cols.end(), c) == cols.end()) keep.push_back(c);
    // Indices outside the table or named twice make no difference, as only the columns kept are
    // counted. If none is kept, rewrite refuses.
    if (static_cast<int>(keep.size()) < n) keepColumns(keep);
}

void Tdbf::renameColumn(int col, const std::string& newname) {
    if (readonly || f < 0 || col < 0 || col >= getcols()) return;
    std::string d;
    // Letter and width are placeholders: only the name's 11 bytes are taken from this descriptor.
    if (!newDescriptor(newname, 'C', 1, 0, d)) return;
    std::string old = descriptor(col);
    old.replace(0, 11, d, 0, 11);
    const int64_t at = static_cast<int64_t>(descriptorSize) * (col + 1);
    // The name lies in the header alone, so it is changed in place and no record is touched.
    if (!writeAt(at, old.data(), old.size())) {
        seterr("renameColumn: cannot write " + fname);
        return;
    }
    // The header in memory has to follow, since rebuilds and extracts copy their descriptors from
    // it.
    fheader.replace(static_cast<size_t>(at), descriptorSize, old);
    columns->getitem(col)->name = descriptorName(old);
}

void Tdbf::AmendColumn(int col, int dType, int width, int dplaces, const std::string& name) {
    if (readonly || f < 0 || col < 0 || col >= getcols()) return;
    const char letter = dType == ft_string ? 'C' : dType == ft_boolean ? 'L' : dType == ft_date ? 'D' : 'N';
    // Only width and decimals are used from this definition; the letter was chosen above.
    const TdbfMake::TfieldDef def = newFieldOf(dType, width, dplaces, false);
    std::string d;
    if (!newDescriptor(name, letter, def.width, def.decplaces, d)) return;
    // "F" and "N" store a number the same way, so going from one to the other needs no conversion
    // of the cells.
    const char oldLetter = letters[static_cast<size_t>(col)] == 'F' ? 'N' : letters[static_cast<size_t>(col)];
    Tcolumn* column = columns->getitem(col);
    const int oldWidth = column->dbfwidth;
    if (def.width == oldWidth && letter == oldLetter) {
        // The stored text stays what it is: only the descriptor changes.
        std::string old = descriptor(col);
        old.replace(0, 11, d, 0, 11);
        old[11] = letter;
        old[16] = d[16];
        old[17] = d[17];
        const int64_t at = static_cast<int64_t>(descriptorSize) * (col + 1);
        if (!writeAt(at, old.data(), old.size())) {
            seterr("AmendColumn: cannot write " + fname);
            return;
        }
        fheader.replace(static_cast<size_t>(at), descriptorSize, old);
        column->name = descriptorName(old);
        column->fttype = typeOfLetter(letter, def.decplaces);
        column->decplaces = def.decplaces;
        return;
    }
    std::vector<std::string> descriptors;
    for (int c = 0; c < getcols(); ++c) descriptors.push_back(c == col ? d : descriptor(c));
    // A value too wide for the new field stops the whole change and leaves the table as it was, so
    // no number is cut without notice.
    auto number = [&](double v, std::string& out) {
        if (padLeft(os->DoubleToStrUK(v, def.decplaces), def.width, out)) return true;
        seterr("AmendColumn: " + os->DoubleToStrUK(v, def.decplaces) + " does not fit a field of " +
               std::to_string(def.width));
        log(err());
        return false;
    };
    rewrite(descriptors, [&](const std::string& old, std::string& out) {
        for (int c = 0; c < getcols(); ++c) {
            const std::string bytes(fieldBytes(old, c));
            if (c != col) {
                out += bytes;
                continue;
            }
            std::string cell;
            double v = 0;
            if (oldLetter == 'C' && letter == 'L') {
                cell = !bytes.empty() && (bytes[0] == 'y' || bytes[0] == 'Y') ? "Y" : "N";
            } else if ((oldLetter == 'C' || oldLetter == 'N') && letter == 'N') {
                // Text that is no number becomes 0.
                if (!number(parseNumber(bytes, v) ? v : 0, cell)) return false;
            } else if (oldLetter == 'L' && letter == 'C') {
                cell = truthLetter(bytes) ? "Yes" : "No";
            } else if (oldLetter == 'L' && letter == 'N') {
                if (!number(truthLetter(bytes) ? 1 : 0, cell)) return false;
            } else if (oldLetter == 'N' && letter == 'L') {
                cell = parseNumber(bytes, v) && v != 0 ? "Y" : "N";
            } else {
                cell = bytes;
                // A cell of another kind (a date, a memo) keeps its text, as a number does:
                // right-aligned in the new width, or its first width characters.
                if (letter == 'N' && !padLeft(cell, def.width, cell))
                    cell.resize(static_cast<size_t>(def.width));
            }
            // Numbers already have exactly the field's width here; other cells are filled with
            // blanks or cut to it.
            out += letter == 'N' ? cell : padRight(cell, def.width);
        }
        return true;
    });
}

void Tdbf::appendcolumns(const std::string& definition) {
    if (readonly || f < 0) return;
    const std::vector<std::string> lines = readLines(definition);
    if (lines.empty()) {
        seterr("appendcolumns: no definitions in " + definition);
        return;
    }
    std::vector<std::string> descriptors;
    std::vector<std::string> names;
    for (int c = 0; c < getcols(); ++c) {
        descriptors.push_back(descriptor(c));
        names.push_back(ColumnName(c));
    }
    std::string fill;
    for (const std::string& line : lines) {
        std::string s = line;
        const std::string name = os->getnext(s);
        // Columns the table already has are passed over, and a name given twice in the file is
        // added once, so the same definitions can be applied again.
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
        const std::string widthText = os->getnext(s);
        const std::string letterText = os->getnext(s);
        const std::string decimalsText = os->getnext(s);
        int width = 0, decimals = 0;
        // Nothing has been written yet, so one bad line leaves the table without any of the new
        // columns.
        if (!TryStrToInt(widthText, width) ||
            (!decimalsText.empty() && !TryStrToInt(decimalsText, decimals))) {
            seterr("appendcolumns: a bad definition line: " + line);
            log(err());
            return;
        }
        const char letter = letterText.empty()
                                ? 'C'
                                : static_cast<char>(std::toupper(static_cast<unsigned char>(letterText[0])));
        std::string d;
        if (!newDescriptor(name, letter, width, decimals, d)) return;
        descriptors.push_back(d);
        names.push_back(name);
        // Collects the defaults in the order of the descriptors. Every row gets this same string
        // appended.
        fill += defaultCell(letter, width, decimals);
    }
    if (fill.empty()) return;
    // Counts the flag byte and the fields only. If the records are longer than that, the surplus
    // is dropped so that the new fields follow directly, where their computed positions expect
    // them.
    int used = 1;
    for (int c = 0; c < getcols(); ++c) used += columns->getitem(c)->dbfwidth;
    rewrite(descriptors, [&](const std::string& old, std::string& out) {
        out.assign(old, 0, static_cast<size_t>(used));
        out += fill;
        return true;
    });
}

// ---- Tdbf: extracts and text ----

TiList Tdbf::columnsOf(const std::string& names) const {
    TiList cols;
    std::string s = names;
    // Each call to getnext takes one name off the front. Unknown names are left out, and the order
    // given is kept.
    while (!s.empty()) {
        const int c = ColumnFromName(os->getnext(s));
        if (c >= 0) cols.push_back(c);
    }
    return cols;
}

TiList Tdbf::rowsOfKeys(const std::vector<std::string>& keys, int idcol) {
    TiList rows;
    if (idcol < 0 || idcol >= getcols()) return rows;
    // One pass over the table: the first live row of each value.
    std::unordered_map<std::string, int> first;
    std::string rec;
    for (int r = 0; r < actualrows; ++r) {
        if (!readRecord(r, rec)) break;
        if (rec[0] != ' ') continue;
        // emplace does not replace an entry that exists, so the first live row of a value stays.
        first.emplace(utf8Lower(cellText(idcol, rawCell(idcol, rec), false, false)), r);
    }
    // The result follows the order of the keys, not of the table. A key given twice yields its row
    // twice, and an unknown one yields nothing.
    for (const std::string& key : keys) {
        const auto it = first.find(utf8Lower(Trim(key)));
        if (it != first.end()) rows.push_back(it->second);
    }
    return rows;
}

bool Tdbf::writeExtract(const std::string& target, const TiList& rows) {
    if (f < 0 || target.empty()) return false;
    if (ExpandFileName(target) == ExpandFileName(workname) ||
        ExpandFileName(target) == ExpandFileName(fname)) {
        seterr("an extract cannot replace its own table");
        return false;
    }
    std::string header = fheader;
    TiList kept;
    // Numbers outside the table are dropped before the count goes into the header, so that the
    // count matches the records written.
    for (const int r : rows)
        if (r >= 0 && r < actualrows) kept.push_back(r);
    putU32(header, 4, static_cast<uint32_t>(kept.size()));
    TbesideWriter w(target);
    w.write(header);
    std::string rec;
    for (const int r : kept) {
        if (!readRecord(r, rec)) {
            seterr("cannot read row " + std::to_string(r) + " of " + fname);
            return false;
        }
        // Records are copied byte for byte under a copy of the same header, so no text is
        // converted.
        w.write(rec);
    }
    if (!w.commit()) {
        seterr(w.error);
        return false;
    }
    // The extract's text is in its table's code page: a ".cpg" that declares it goes with it, and
    // one left beside the target by a table before would misdeclare it.
    std::string cpg;
    for (const char* ext : {".cpg", ".CPG"})
        if (cpg.empty() && FileExists(ChangeFileExt(fname, ext)))
            ReadFileBytes(ChangeFileExt(fname, ext), cpg);
    for (const char* ext : {".cpg", ".CPG"})
        if (FileExists(ChangeFileExt(target, ext))) DeleteFile(ChangeFileExt(target, ext));
    if (!cpg.empty() && !WriteFileBytes(ChangeFileExt(target, ".cpg"), cpg)) {
        seterr("the code page of the extract " + target + " could not be written beside it");
        return false;
    }
    return true;
}

void Tdbf::listValues(const std::string& IDlist, int IDcol, const std::string& target,
                      const std::string& columns) {
    TiList cols = columnsOf(columns);
    // No column named, or none recognised, means all columns.
    if (cols.empty())
        for (int c = 0; c < getcols(); ++c) cols.push_back(c);
    TiList rows;
    // Without a list of keys every live row is written; with one, the rows come in the order of
    // the list.
    if (!IDlist.empty()) {
        rows = rowsOfKeys(readLines(IDlist), IDcol);
    } else {
        std::string rec;
        for (int r = 0; r < actualrows; ++r)
            if (readRecord(r, rec) && rec[0] == ' ') rows.push_back(r);
    }
    std::string text, rec;
    for (const int r : rows) {
        if (!readRecord(r, rec)) continue;
        for (size_t k = 0; k < cols.size(); ++k) {
            if (k > 0) text += ',';
            text += csvField(cellText(cols[k], rawCell(cols[k], rec), false, false));
        }
        text += "\r\n";
    }
    if (!os->WriteTextFile(target, text)) seterr("listValues: cannot write " + target);
}

void Tdbf::makeExtract(const std::string& target, TStrings* IDlist, int idcol) {
    // With no keys given, no file is made and none is replaced.
    if (!IDlist || IDlist->Count() == 0) return;
    std::vector<std::string> keys;
    for (int i = 0; i < IDlist->Count(); ++i) keys.push_back(IDlist->Strings(i));
    writeExtract(target, rowsOfKeys(keys, idcol));
}

void Tdbf::makeExtract(const std::string& target, const std::string& IDlist, int idcol) {
    const std::vector<std::string> keys = readLines(IDlist);
    if (keys.empty()) return;
    writeExtract(target, rowsOfKeys(keys, idcol));
}

void Tdbf::makeExtractFromRowNumbers(const std::string& target, const TiList& rows) {
    writeExtract(target, rows);
}

// The live rows of each key of column idcol (in lower case), in table order: one pass over the
// table, where looking each key up again reads the table once a key.
std::unordered_map<std::string, TiList> Tdbf::liveRowsByKey(int idcol) {
    std::unordered_map<std::string, TiList> rows;
    if (idcol < 0 || idcol >= getcols()) return rows;
    std::string rec;
    for (int r = 0; r < actualrows; ++r) {
        if (!readRecord(r, rec)) break;
        if (rec[0] != ' ') continue;
        rows[utf8Lower(cellText(idcol, rawCell(idcol, rec), false, false))].push_back(r);
    }
    return rows;
}

// The rows must be sorted, inside the table and free of duplicates: the first entry is where
// moving starts, and the list's length is taken off the row count. deleteData prepares its list
// that way.
bool Tdbf::deleteRows(const TiList& sortedRows) {
    if (f < 0 || readonly || sortedRows.empty()) return false;
    // The file is cut below: the row being filled is written first and no longer held.
    if (!flush()) return false;
    heldRow = -1;
    std::vector<bool> gone(static_cast<size_t>(actualrows), false);
    for (const int r : sortedRows) gone[static_cast<size_t>(r)] = true;
    const int first = sortedRows.front();
    const int perBlock = std::max<int>(1, static_cast<int>(blockSize / recordsize));
    const auto size = static_cast<size_t>(recordsize);
    int64_t to = rowOffset(first);
    std::string block, kept;
    // Each block is read before anything is written over it: the kept records only move down.
    for (int r = first; r < actualrows; r += perBlock) {
        const int n = std::min(perBlock, actualrows - r);
        block.resize(static_cast<size_t>(n) * size);
        if (!readAt(rowOffset(r), block.data(), block.size())) {
            seterr("deleteData: cannot move the rows of " + fname);
            return false;
        }
        kept.clear();
        // With rows 0 to 4 and rows 1 and 3 to go, the block starts at row 1, and rows 2 and 4 are
        // kept and written as rows 1 and 2, which leaves three.
        for (int i = 0; i < n; ++i)
            if (!gone[static_cast<size_t>(r + i)]) kept.append(block, static_cast<size_t>(i) * size, size);
        if (!kept.empty() && !writeAt(to, kept.data(), kept.size())) {
            seterr("deleteData: cannot move the rows of " + fname);
            return false;
        }
        to += static_cast<int64_t>(kept.size());
    }
    try {
        TFileStream cut(workname, fmOpenReadWrite);
        // to now stands behind the last record kept, which is the table's new end.
        cut.setSize(to);
    } catch (const std::exception& e) {
        seterr(std::string("deleteData: ") + e.what());
        log(err());
    }
    actualrows -= static_cast<int>(sortedRows.size());
    numOfRecords = actualrows;
    writeCount(actualrows);
    seekTo(rowOffset(first));
    return true;
}

void Tdbf::updateData(const std::string& IDList, const std::string& columns, int idcol) {
    const TiList cols = columnsOf(columns);
    // An update that writes the key column may change the key of a row, so each key is then
    // looked for afresh; otherwise the rows of all keys are found in one pass.
    const bool keysChange = std::find(cols.begin(), cols.end(), idcol) != cols.end();
    const std::unordered_map<std::string, TiList> rows =
        keysChange ? std::unordered_map<std::string, TiList>() : liveRowsByKey(idcol);
    for (const std::string& line : readLines(IDList)) {
        std::string s = line;
        // A line holds the key first and then the values in the order of the named columns.
        const std::string key = os->getnext(s);
        if (key.empty()) continue;
        int row = -1;
        if (keysChange) {
            row = findRowFromValue(idcol, key);
        } else if (const auto it = rows.find(utf8Lower(key)); it != rows.end()) {
            // Lists are only created together with their first row, so front is there. Lines that
            // repeat a key all change this same row.
            row = it->second.front();
        }
        if (row < 0) continue;
        for (const int c : cols) {
            // A line with fewer values than columns leaves the remaining cells as they are.
            if (s.empty()) break;
            setStringValue(c, row, os->getnext(s));
        }
    }
}

// Each line deletes the first live row of its key that is left: the rows of a key go in table
// order, and all of them leave the table in one pass.
void Tdbf::deleteData(const std::string& IDList, int idcol) {
    std::unordered_map<std::string, TiList> rows = liveRowsByKey(idcol);
    std::unordered_map<std::string, size_t> taken;
    TiList doomed;
    for (const std::string& line : readLines(IDList)) {
        const std::string key = Trim(line);
        if (key.empty()) continue;
        const std::string k = utf8Lower(key);
        const auto it = rows.find(k);
        if (it == rows.end()) continue;
        size_t& next = taken[k];
        // taken counts the rows already used for each key: with live rows 4 and 9, the first line
        // takes 4, the second 9, and a third is ignored. No row can be listed twice.
        if (next < it->second.size()) doomed.push_back(it->second[next++]);
    }
    // Lines may name their keys in any order, while deleteRows needs ascending rows.
    std::sort(doomed.begin(), doomed.end());
    deleteRows(doomed);
}

void Tdbf::saveAsCSV(const std::string& target, bool includeheader, const TiList& rows) {
    std::string text;
    if (includeheader) {
        for (int c = 0; c < getcols(); ++c) {
            if (c > 0) text += ',';
            text += csvField(ColumnName(c));
        }
        text += "\r\n";
    }
    // Stays empty when no rows are given, which means all of them. Otherwise the rows act as a
    // filter: they come out in table order, each once, and numbers outside the table are ignored.
    std::vector<bool> chosen;
    if (!rows.empty()) {
        chosen.assign(static_cast<size_t>(std::max(actualrows, 0)), false);
        for (const int r : rows)
            if (r >= 0 && r < actualrows) chosen[static_cast<size_t>(r)] = true;
    }
    std::vector<std::string> cells;
    for (int r = 0; r < actualrows; ++r) {
        if (!chosen.empty() && !chosen[static_cast<size_t>(r)]) continue;
        getStrings(r, cells, false);
        for (size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) text += ',';
            text += csvField(cells[k]);
        }
        text += "\r\n";
    }
    if (!os->WriteTextFile(target, text)) seterr("saveAsCSV: cannot write " + target);
}
