#pragma once
// UTF-8 text helpers: the code keeps text as UTF-8 std::string and counts characters, not bytes,
// where a result depends on characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Decodes the character at byte i and advances i; an invalid byte is returned as U+FFFD.
char32_t utf8Next(std::string_view s, size_t& i);
void utf8Append(std::string& out, char32_t c);
std::u32string utf8ToU32(std::string_view s);
std::string u32ToUtf8(std::u32string_view s);

bool isValidUtf8(std::string_view s);
int utf8Length(std::string_view s);
// Byte offset of character index (0-based); s.size() when past the end.
size_t utf8Offset(std::string_view s, int charIndex);
// Up to count characters from character index start (0-based); clamps like the class library's Copy.
std::string utf8Copy(std::string_view s, int start, int count);
// The characters of a text, each as its own UTF-8 string (an invalid byte on its own).
std::vector<std::string> utf8Characters(std::string_view s);

char32_t unicodeUpper(char32_t c);
char32_t unicodeLower(char32_t c);
std::string utf8Upper(std::string_view s);
std::string utf8Lower(std::string_view s);
// A character's simple case folding (one character for one), the form that compares without case.
char32_t unicodeFold(char32_t c);
// Case-insensitive comparison by case-folded code points: <0, 0 or >0.
int utf8CompareText(std::string_view a, std::string_view b);

// Windows-1252 bytes to UTF-8, and back (characters outside the code page become '?').
std::string windows1252ToUtf8(std::string_view s);
std::string utf8ToWindows1252(std::string_view s);

enum TTextEncoding : uint8_t { teNone, teUtf8, teUtf8Bom, teUtf16LE, teUtf16BE, teWindows1252 };
// Turns the bytes of a text file into UTF-8: a byte-order mark selects UTF-8 or UTF-16, bytes that
// are valid UTF-8 are taken as such, anything else is read as Windows-1252. encoding tells which.
std::string decodeTextBytes(std::string_view bytes, TTextEncoding& encoding);
// The bytes of text in the given encoding (teNone and teUtf8 give plain UTF-8).
std::string encodeTextBytes(std::string_view text, TTextEncoding encoding);

// ---- UTF-16 code units ----
// For the places where a text is handled as the class library's UTF-16 units (character
// references, hexadecimal forms): a character outside the basic plane is two units.
std::u16string utf8ToU16(std::string_view s);
// Pairs of surrogates become one character; a lone surrogate becomes U+FFFD.
std::string u16ToUtf8(std::u16string_view s);
