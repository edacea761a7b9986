#pragma once
// Inside r_base's own sources only: the helpers that several of its concerns share.
#include "r_base.h"

#include <string>
#include <vector>

namespace r_base_internal {

// r_base_text.cpp
std::string charText(char32_t c);
void removeChar(std::string& s, char c);
bool readInteger(const std::string& s, int bits, int64_t& v);

// r_base_numbers.cpp
std::string fixedText(double d, int decplaces);
std::string asciiLower(std::string s);

// r_base_files.cpp
bool isDelim(char c);
bool maskMatches(const std::string& name, const std::string& mask);

// r_base_desktop.cpp
std::vector<std::string> splitArguments(const std::string& line);

} // namespace r_base_internal
