#pragma once
// Helpers of the import readers' tests: where tools/importdata.sh keeps the workbooks and
// GeoPackages written by other tools with those tools' readings of them ($KX_IMPORT_DIR, which
// ./test.sh sets to build/importdata, else build/importdata of the source tree), workbooks made
// here from their parts, and openpyxl's reading of a workbook.
#include "litetest.h"
#include "../vector/shapedata.h"

#include "r_base.h"
#include "sysutils.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline std::string importDataDir() {
    if (const char* env = std::getenv("KX_IMPORT_DIR"); env && *env) return IncludeTrailingPathDelimiter(env);
    return ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/importdata") + "/";
}

// Whether tools/importdata.sh has made its files (it writes its stamp last).
inline bool importDataMade() {
    return FileExists(importDataDir() + ".inputs");
}
#define KX_NEEDS_IMPORT_DATA() KX_NEEDS(importDataMade(), "tools/importdata.sh's files in " + importDataDir())

// A workbook file made of the named parts (a path inside the archive and its text).
inline std::string makeBook(const std::string& dir, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& parts) {
    const std::string src = dir + name + "-parts/";
    Tzip z;
    for (const auto& [path, text] : parts) {
        const std::string file = src + path;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        WriteFileBytes(file, text);
        z.add(file, path);
    }
    const std::string book = dir + name;
    z.zip(book);
    return book;
}

// The parts of a workbook of sheets given by name and sheet XML (the sheetData element's
// content), with shared strings when given; the sheets' parts are found through relationships.
inline std::vector<std::pair<std::string, std::string>>
bookParts(const std::vector<std::pair<std::string, std::string>>& sheets,
          const std::vector<std::string>& shared = {}) {
    std::string list;
    std::string rels = "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                       "package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\"><sheetData>" +
                             sheets[i].second + "</sheetData></worksheet>"});
    }
    rels += "</Relationships>";
    parts.push_back(
        {"xl/workbook.xml", "<?xml version=\"1.0\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/"
                            "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
                            "officeDocument/2006/relationships\"><sheets>" +
                                list + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels});
    if (!shared.empty()) {
        std::string sst =
            "<?xml version=\"1.0\"?>\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
            "2006/main\">";
        for (const std::string& s : shared) sst += "<si>" + s + "</si>";
        parts.push_back({"xl/sharedStrings.xml", sst + "</sst>"});
    }
    return parts;
}

// One cell as openpyxl reads it: kind '-' (empty), 'b', 'i', 'f' or 's', and its text.
struct BookCell {
    char kind = '-';
    std::string text;
};
using BookSheet = std::vector<std::vector<BookCell>>;

// What tools/importdata/readbook.py wrote: the sheets in order, each with its rows.
inline std::vector<std::pair<std::string, BookSheet>> readBookText(const std::string& file) {
    std::vector<std::pair<std::string, BookSheet>> sheets;
    std::string text;
    ReadFileBytes(file, text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("#sheet ", 0) == 0) {
            sheets.push_back({line.substr(7), {}});
            continue;
        }
        if (sheets.empty()) continue;
        std::vector<BookCell> row;
        size_t from = 0;
        while (from <= line.size()) {
            size_t tab = line.find('\t', from);
            if (tab == std::string::npos) tab = line.size();
            const std::string field = line.substr(from, tab - from);
            BookCell c;
            c.kind = field.empty() ? '-' : field[0];
            for (size_t i = 2; i < field.size(); ++i) {
                if (field[i] == '\\' && i + 1 < field.size()) {
                    const char e = field[++i];
                    c.text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                } else {
                    c.text += field[i];
                }
            }
            row.push_back(c);
            from = tab + 1;
        }
        sheets.back().second.push_back(row);
    }
    return sheets;
}

// The lines of a text file.
inline std::vector<std::string> fileLines(const std::string& file) {
    TStringList lines;
    lines.LoadFromFile(file);
    std::vector<std::string> result;
    for (int i = 0; i < lines.Count(); ++i) result.push_back(lines.Strings(i));
    return result;
}
