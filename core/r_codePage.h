#pragma once
// The two DOS ("OEM") code pages that dBase tables keep their text in: 437 (US English) and 850
// (Western European). Pure tables and conversions to and from UTF-8; which page a system uses is
// for its caller to say.
#include <string>
#include <string_view>

// 437 for the United States, 850 for any other country (and for none).
[[nodiscard]] int oemCodePageOf(std::string_view englishCountryName);

// Each byte through the code page's table (bytes below 128 are ASCII); any page but 437 reads as
// 850.
[[nodiscard]] std::string oemToUtf8(std::string_view bytes, int codePage);
// Each character as its byte in the code page; characters the page does not hold become '?'.
[[nodiscard]] std::string utf8ToOem(std::string_view text, int codePage);
