#pragma once
// Where the vector tests find the real shapefiles and GDAL's reading of them that
// tools/shapedata.sh writes: $KX_SHAPE_DIR (./test.sh sets it to build/shapedata), else
// build/shapedata of the source tree. Helpers read ogr2ogr's comma-separated output and its WKT.
#include "sysutils.h"
#include "testpaths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string shapeDataDir() {
    if (const char* env = std::getenv("KX_SHAPE_DIR"); env && *env) return IncludeTrailingPathDelimiter(env);
    return ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/shapedata") + "/";
}

inline std::string shapeFile(const std::string& name) {
    return shapeDataDir() + "files/" + name;
}

// Where the environment variable CI is set (not empty), a test whose outside data or tools are
// missing fails, so that a run meant to compare with them cannot pass without them; elsewhere it
// skips. A macro, as skipping and failing return from the test body.
#define KX_NEEDS(have, what)                                                                                 \
    do {                                                                                                     \
        if (!(have)) {                                                                                       \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && *ci) FAIL() << "missing " << (what) << ", and CI is set";                               \
            GTEST_SKIP() << "missing " << (what);                                                            \
        }                                                                                                    \
    } while (false)

// What a program prints, or empty when it cannot be run.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

inline bool haveTool(const std::string& check) {
    return std::system((check + " >/dev/null 2>&1").c_str()) == 0;
}

// A dBase table's rows as Python's dbfread and as GDAL's ogrinfo give them: the field names, then
// a line per row, "|" between values (dates yyyy-mm-dd, logicals True and False, numbers as
// Python prints them); dbfread decodes text as ASCII unless an encoding is named.
std::string dbfreadRows(const std::string& path, const std::string& encoding = "");
std::string ogrinfoRows(const std::string& path);

// The rows of a comma-separated file (double quotes around values, doubled inside); the first row
// is the header.
inline std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

struct WktPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WktPoint&, const WktPoint&) = default;
    friend auto operator<=>(const WktPoint&, const WktPoint&) = default;
};
using WktRing = std::vector<WktPoint>;

// The parts of a POINT, LINESTRING or POLYGON (Z and M values left out): one list of points per
// innermost parenthesis.
inline std::vector<WktRing> wktParts(const std::string& wkt) {
    std::vector<WktRing> parts;
    size_t i = wkt.find('(');
    if (i == std::string::npos) return parts;
    WktRing current;
    bool inside = false;
    while (i < wkt.size()) {
        const char c = wkt[i];
        if (c == '(') {
            inside = true;
            current.clear();
            ++i;
        } else if (c == ')') {
            if (inside) parts.push_back(current);
            inside = false;
            ++i;
        } else if (c == ',' || c == ' ') {
            ++i;
        } else if (inside) {
            // One coordinate: two or more numbers up to the next ',' or ')'.
            const size_t end = wkt.find_first_of(",)", i);
            std::istringstream coord(wkt.substr(i, end - i));
            WktPoint p;
            coord >> p.x >> p.y;
            current.push_back(p);
            i = end;
        } else {
            ++i;
        }
    }
    return parts;
}
