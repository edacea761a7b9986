#pragma once
// Where the core tests find the reference data that tools/refdata.sh makes with tools others trust
// (zdump and zoneinfo, PyEphem, Babel, shapely, configparser, libmagic): $KX_REF_DIR (./test.sh
// sets it to build/refdata), else build/refdata of the source tree. Helpers read its
// tab-separated lines.
#include "sysutils.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

inline std::string refDataDir() {
    if (const char* env = std::getenv("KX_REF_DIR"); env && *env) return IncludeTrailingPathDelimiter(env);
    return ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/refdata") + "/";
}

// Where the environment variable CI is set (not empty), a test whose reference data are missing
// fails, so that a run meant to compare with them cannot pass without them; elsewhere it skips.
#define KX_NEEDS_REF(file)                                                                                   \
    do {                                                                                                     \
        if (!FileExists(refDataDir() + (file))) {                                                            \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && *ci) FAIL() << "missing " << refDataDir() << (file) << ", and CI is set";              \
            GTEST_SKIP() << "missing " << refDataDir() << (file) << " (tools/refdata.sh)";                   \
        }                                                                                                    \
    } while (false)

// The lines of a reference file, each cut at its tabs.
inline std::vector<std::vector<std::string>> refRows(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(refDataDir() + file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::vector<std::string> cells;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// A text of the reference files: control characters as \xHH, the backslash doubled.
inline std::string refUnescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
        } else if (s[i + 1] == 'x' && i + 3 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[++i];
        }
    }
    return out;
}

inline double refDouble(const std::string& s) {
    return std::strtod(s.c_str(), nullptr);
}

inline int refInt(const std::string& s) {
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}
