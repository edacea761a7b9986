// The workbook reader: workbooks written by GDAL's ogr2ogr, openpyxl and exceljs read as openpyxl
// reads them; sheets found through relationships; header names, column types, cell references,
// shared, inline and rich strings; cells changed and written as CSV (read back by Python's csv);
// broken workbooks; work folders of its own that go with the reader.
#include "importtest.h"

#include "r_Data.h"
#include "r_ExcelLite.h"
#include "r_dbase.h"
#include "r_readers.h"
#include "r_sqlite.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<std::string> sheetList(TxlsxRead& x) {
    std::vector<std::string> result;
    for (int i = 0; i < x.sheets()->Count(); ++i) result.push_back(x.sheets()->Strings(i));
    return result;
}

std::vector<std::string> columnNames(const TxlsxRead& x) {
    std::vector<std::string> result;
    if (x.columns())
        for (int i = 0; i < x.columns()->getcount(); ++i) result.push_back(x.columns()->getName(i));
    return result;
}

std::vector<int> columnTypes(const TxlsxRead& x) {
    std::vector<int> result;
    if (x.columns())
        for (int i = 0; i < x.columns()->getcount(); ++i) result.push_back(x.columns()->getitem(i)->fttype);
    return result;
}

// The folders the readers work in.
std::vector<std::string> workFolders() {
    std::vector<std::string> result;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(os->getTempDir() + "Excel", ec))
        result.push_back(e.path().string());
    std::sort(result.begin(), result.end());
    return result;
}

const char* const header = "<row r=\"1\">";

} // namespace

TEST(XlsxRead, WorkbooksOfFourWritersReadAsOpenpyxlReadsThem) {
    KX_NEEDS_IMPORT_DATA();
    // LibreOffice's rows have no spans, and its data rows are wider than the header: their further
    // cells were left out without a word, and get columns named as an empty header cell is.
    for (const char* writer : {"ogr", "openpyxl", "exceljs", "lo"}) {
        SCOPED_TRACE(writer);
        const std::string book = importDataDir() + "xlsx/" + writer + ".xlsx";
        ASSERT_TRUE(FileExists(book)) << "tools/importdata.sh makes " << book;
        const std::vector<std::string> listed = fileLines(importDataDir() + "xlsx/" + writer + ".sheets");
        TStringList sheets;
        sheets.Add("kept");
        ASSERT_TRUE(getSheets(book, &sheets));
        ASSERT_EQ(sheets.Count(), static_cast<int>(listed.size()) + 1);
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(sheets.Strings(static_cast<int>(i) + 1), listed[i]);

        TxlsxRead x(book);
        EXPECT_EQ(sheetList(x), listed);
        for (const auto& [name, rows] : readBookText(importDataDir() + "xlsx/" + writer + ".txt")) {
            SCOPED_TRACE(name);
            x.setSheet(name);
            EXPECT_EQ(x.sheet(), name);
            ASSERT_FALSE(rows.empty());
            // The header row: empty texts are named by their position, names made unique.
            std::vector<std::string> expected;
            size_t used = 0;
            for (size_t c = 0; c < rows[0].size(); ++c)
                if (!rows[0][c].text.empty()) used = c + 1;
            const size_t header = used;
            for (const std::vector<BookCell>& row : rows)
                for (size_t c = 0; c < row.size(); ++c)
                    if (row[c].kind != '-') used = std::max(used, c + 1);
            for (size_t c = 0; c < used; ++c) {
                std::string n =
                    c >= header || rows[0][c].text.empty() ? "col" + std::to_string(c + 1) : rows[0][c].text;
                const std::string raw = n;
                for (int k = 1; std::find(expected.begin(), expected.end(), n) != expected.end(); ++k)
                    n = raw + " (" + std::to_string(k) + ")";
                expected.push_back(n);
            }
            EXPECT_EQ(columnNames(x), expected);
            EXPECT_TRUE(x.err().empty()) << x.err();
            ASSERT_EQ(x.records(), static_cast<int>(rows.size()) - 1);
            for (size_t r = 1; r < rows.size(); ++r)
                for (size_t c = 0; c < used; ++c) {
                    SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
                    const BookCell want = c < rows[r].size() ? rows[r][c] : BookCell{};
                    const std::string got = x.item(static_cast<int>(c), static_cast<int>(r) - 1);
                    switch (want.kind) {
                    case 's':
                    case 'i':
                        EXPECT_EQ(got, want.text);
                        break;
                    case 'b':
                        EXPECT_EQ(got, want.text == "1" ? "yes" : "no");
                        break;
                    case 'f':
                        EXPECT_EQ(std::strtod(got.c_str(), nullptr), std::strtod(want.text.c_str(), nullptr))
                            << got << " " << want.text;
                        break;
                    default:
                        EXPECT_EQ(got, "0");
                    }
                }
        }
        if (std::string(writer) == "lo") continue;
        // Text in the first data row makes a text column, a Boolean a yes/no column.
        x.setSheet("Alpha");
        const std::vector<int> types = columnTypes(x);
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types[0], 1);
        EXPECT_EQ(types[1], 1);
        EXPECT_EQ(types[2], 5);
        if (types.size() > 3) {
            EXPECT_EQ(types[3], 3);
        }
    }
}

TEST(XlsxRead, SheetsFoundThroughRelationshipsWithTheirNamesAsWritten) {
    const std::string dir = liteDir("xlsx-rels");
    // The workbook lists "Données" first, whose part is the second file, and names it in UTF-8.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml",
         "<workbook xmlns:x=\"r\"><sheets><sheet name=\"Donn\xC3\xA9"
         "es\" sheetId=\"1\" "
         "x:id=\"rA\"/><sheet name=\"Beta\" sheetId=\"2\" x:id=\"rB\"/><sheet name=\"Gone &amp; lost\" "
         "sheetId=\"3\" x:id=\"rC\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rA\" Target=\"/xl/worksheets/b.xml\"/>"
         "<Relationship Id=\"rB\" Target=\"worksheets/./sub/../a.xml\"/>"
         "<Relationship Id=\"rC\" Target=\"../../../../../../etc/hostname\"/></Relationships>"},
        {"xl/worksheets/a.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>in a</t></is></c></row>"
                                "</sheetData></worksheet>"},
        {"xl/worksheets/b.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>in b</t></is></c></row>"
                                "</sheetData></worksheet>"}};
    const std::string book = makeBook(dir, "rels.xlsx", parts);
    TStringList names;
    ASSERT_TRUE(getSheets(book, &names));
    EXPECT_EQ(names.Text(), "Donn\xC3\xA9"
                            "es\r\nBeta\r\nGone & lost\r\n");
    TxlsxRead x(book);
    x.setSheet("beta");
    EXPECT_EQ(x.sheet(), "Beta");
    EXPECT_EQ(columnNames(x), std::vector<std::string>{"in a"});
    x.setSheet("Donn\xC3\xA9"
               "es");
    EXPECT_EQ(columnNames(x), std::vector<std::string>{"in b"});
    // A target leading out of the workbook is not followed: the sheet's part by its position.
    x.setSheet("Gone & lost");
    EXPECT_EQ(x.records(), -1);
    EXPECT_NE(x.err().find("sheet3.xml"), std::string::npos) << x.err();
    // Unknown names load the first sheet.
    x.setSheet("nosuch");
    EXPECT_EQ(x.sheet(), "Donn\xC3\xA9"
                         "es");

    // Without the workbook part the sheets are the worksheet files, by name.
    parts.erase(parts.begin());
    TxlsxRead y(makeBook(dir, "norels.xlsx", parts));
    EXPECT_EQ(sheetList(y), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(y.namedSheets);
    y.setSheet("b");
    EXPECT_EQ(columnNames(y), std::vector<std::string>{"in b"});

    // The shared strings where the relationships put them, not at their usual place.
    TxlsxRead z(makeBook(
        dir, "strings.xlsx",
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"r1\" Target=\"worksheets/s.xml\"/><Relationship Id=\"r2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"strings/shared.xml\"/></Relationships>"},
         {"xl/worksheets/s.xml", "<worksheet><sheetData><row><c t=\"s\"><v>1</v></c></row></sheetData></worksheet>"},
         {"xl/strings/shared.xml", "<sst><si><t>first</t></si><si><t>second</t></si></sst>"}}));
    z.setSheet("S");
    EXPECT_EQ(columnNames(z), std::vector<std::string>{"second"});
}

TEST(XlsxRead, HeaderNamesTypesReferencesAndStrings) {
    const std::string dir = liteDir("xlsx-cells");
    // Shared strings: plain, rich text of two runs (the second with run properties) and a phonetic
    // run, an empty entry, character references, blanks and a line break kept.
    const std::vector<std::string> shared = {
        "<t>Name</t>",
        "<t/>",
        "<r><t xml:space=\"preserve\">Hello </t></r><r><rPr><b/></rPr><t>World</t></r><rPh sb=\"0\" eb=\"1\">"
        "<t>hara</t></rPh>",
        "<t>x &amp; y &#233;</t>",
        "<t xml:space=\"preserve\"> two\nlines </t>",
        "<t>O'Brien</t>",
        "<t>name</t>"};
    std::string row1 =
        std::string(header) +
        "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>0</v></c>"
        "<c r=\"D1\" t=\"s\"><v>5</v></c><c r=\"E1\" t=\"s\"><v>6</v></c>";
    // Up to BA, so that AB and BA lie inside the header.
    for (int c = 5; c < 53; ++c) {
        std::string ref;
        for (int n = c + 1; n > 0; n = (n - 1) / 26)
            ref.insert(ref.begin(), static_cast<char>('A' + (n - 1) % 26));
        row1 += "<c r=\"" + ref + "1\"><v>" + std::to_string(c) + "</v></c>";
    }
    row1 += "</row>";
    const std::string sheet = row1 +
                              "<row r=\"2\"><c r=\"A2\"><v>01234</v></c><c r=\"B2\" t=\"s\"><v>2</v></c><c "
                              "r=\"C2\" t=\"b\"><v>1</v></c>"
                              "<c r=\"D2\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"E2\" "
                              "t=\"str\"><v>a &lt; b</v></c></row>"
                              "<row r=\"3\"/>"
                              "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>4</v></c><c r=\"B4\" "
                              "t=\"s\"><v>3</v></c><c r=\"C4\" t=\"b\"><v>0</v></c>"
                              "<c r=\"D4\" t=\"s\"><v>99</v></c><c><v>2.5</v></c><c><v>-7</v></c></row>"
                              "<row r=\"7\"><c r=\"AB7\" t=\"inlineStr\"><is><t>ab</t></is></c><c r=\"BA7\" "
                              "t=\"inlineStr\"><is><t>ba</t>"
                              "</is></c><c r=\"BB7\" t=\"inlineStr\"><is><t>beyond</t></is></c><c r=\"C7\" "
                              "t=\"b\"><v>true</v></c></row>";
    TxlsxRead x(makeBook(dir, "cells.xlsx", bookParts({{"S", sheet}}, shared)));
    x.setSheet("S");
    std::vector<std::string> names = columnNames(x);
    // BB7, past the header, gets a column of its own (it was left out without a word).
    ASSERT_EQ(names.size(), 54u);
    EXPECT_EQ(names[53], "col54");
    names.resize(6);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "col2", "Name (1)", "O'Brien", "name (2)", "5"}));
    EXPECT_EQ(x.records(), 3);
    std::vector<int> types = columnTypes(x);
    types.resize(6);
    EXPECT_EQ(types, (std::vector<int>{3, 1, 5, 1, 1, 3}));
    struct Cell {
        int col, row;
        std::string text;
    };
    const std::vector<Cell> cells = {
        {0, 0, "01234"},
        {1, 0, "Hello World"},
        {2, 0, "yes"},
        {3, 0, "inline"},
        {4, 0, "a < b"},
        {5, 0, "0"},
        {0, 1, " two\nlines "},
        {1, 1, "x & y \xC3\xA9"},
        {2, 1, "no"},
        {3, 1, "99"},
        // Cells without a reference follow the cell before them.
        {4, 1, "2.5"},
        {5, 1, "-7"},
        {27, 2, "ab"},
        {52, 2, "ba"},
        {2, 2, "yes"},
        {53, 2, "beyond"},
        {53, 0, "0"},
        {0, 3, ""},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        EXPECT_EQ(x.item(c.col, c.row), c.text);
    }
    // The table keeps text as text and whole numbers as numbers.
    EXPECT_EQ(pyQuery(x.dir + "/temp.db",
                      "SELECT typeof(Name), Name, typeof(\"Name (1)\") FROM data WHERE ROWID = 1"),
              "text|01234|text");
    EXPECT_EQ(pyQuery(x.dir + "/temp.db",
                      "SELECT typeof(\"name (2)\"), typeof(\"O'Brien\") FROM data WHERE ROWID = 2"),
              "text|text");
    EXPECT_EQ(pyQuery(x.dir + "/temp.db", "SELECT typeof(\"5\"), \"5\" FROM data WHERE ROWID = 2"),
              "integer|-7");
}

TEST(XlsxRead, ColumnCountOfAFirstRowWithoutSpans) {
    const std::string dir = liteDir("xlsx-spans");
    struct Case {
        const char* name;
        std::string before; // what precedes sheetData
        std::string rows;
        std::vector<std::string> columns;
    };
    const std::vector<Case> cases = {
        // The dimension is a hint: writers leave it at "A1" or wherever.
        {"dimension",
         "<dimension ref=\"A1:D3\"/>",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"C1\" "
         "t=\"inlineStr\"><is><t>c</t></is>"
         "</c><c r=\"F1\" t=\"inlineStr\"><is><t>f</t></is></c></row>",
         {"a", "col2", "c", "col4", "col5", "f"}},
        {"largest reference",
         "",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"F1\" "
         "t=\"inlineStr\"><is><t>f</t></is>"
         "</c></row>",
         {"a", "col2", "col3", "col4", "col5", "f"}},
        // Spans are a hint too: the header's cells past them, and a data row's cells past the
        // header, were left out without a word.
        {"spans",
         "<dimension ref=\"A1:F3\"/>",
         "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" "
         "t=\"inlineStr\"><is>"
         "<t>b</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>c</t></is></c></row>",
         {"a", "b", "c", "col4", "col5", "col6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml =
            "<worksheet>" + c.before + "<sheetData>" + c.rows +
            "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"F2\"><v>6</v></c></row></sheetData></worksheet>";
        TxlsxRead x(makeBook(dir, std::string(c.name) + ".xlsx", {{"xl/worksheets/sheet1.xml", xml}}));
        x.setSheet("sheet1");
        EXPECT_EQ(columnNames(x), c.columns);
        EXPECT_EQ(x.item(0, 0), "1");
        EXPECT_EQ(x.item(5, 0), "6");
        EXPECT_TRUE(x.err().empty()) << x.err();
    }
}

TEST(XlsxRead, CellsChangeAndTheSheetIsWrittenAsCsv) {
    const std::string dir = liteDir("xlsx-csv");
    const std::string sheet =
        std::string(header) +
        "<c t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"inlineStr\"><is><t>Amount</t></is></c>"
        "<c t=\"inlineStr\"><is><t>Note \"n\"</t></is></c></row>"
        "<row><c t=\"inlineStr\"><is><t>a, \"quoted\"</t></is></c><c><v>1.5</v></c><c "
        "t=\"inlineStr\"><is><t>x</t>"
        "</is></c></row>"
        "<row><c t=\"inlineStr\"><is><t>b</t></is></c><c t=\"inlineStr\"><is><t>1,5</t></is></c></row>"
        "<row><c t=\"inlineStr\"><is><t>line\nbreak</t></is></c><c><v>3</v></c><c "
        "t=\"inlineStr\"><is><t>z</t>"
        "</is></c></row>";
    TxlsxRead x(makeBook(dir, "csv.xlsx", bookParts({{"S", sheet}})));
    EXPECT_FALSE(x.saveToCsv(dir + "none.csv"));
    x.setSheet("S");
    ASSERT_EQ(x.records(), 3);
    EXPECT_EQ(x.item(1, 1), "1,5");
    EXPECT_EQ(x.item(2, 1), "0");
    x.setItem(0, 1, "it's new");
    EXPECT_TRUE(x.changed());
    EXPECT_EQ(x.item(0, 1), "it's new");
    EXPECT_EQ(x.getData(0), "it's new");
    x.setItem(9, 1, "nowhere");
    EXPECT_EQ(x.item(9, 1), "");
    EXPECT_EQ(x.item(0, 7), "");

    ASSERT_TRUE(x.saveToCsv(dir + "some.csv", {2, 0}));
    EXPECT_EQ(pyCsv(dir + "some.csv"), "['Name', 'Amount', 'Note \"n\"']\n"
                                       "['a, \"quoted\"', '1.5', 'x']\n"
                                       "['line\\nbreak', '3', 'z']\n");
    ASSERT_TRUE(x.saveToCsv(dir + "all.csv"));
    EXPECT_EQ(pyCsv(dir + "all.csv"), "['Name', 'Amount', 'Note \"n\"']\n"
                                      "['a, \"quoted\"', '1.5', 'x']\n"
                                      "[\"it's new\", '1,5', '0']\n"
                                      "['line\\nbreak', '3', 'z']\n");
    // A file that cannot be written leaves the reason.
    EXPECT_FALSE(x.saveToCsv(dir + "nofolder/x.csv"));
    EXPECT_NE(x.err().find("x.csv"), std::string::npos);
}

// The rows of a dBase table as Python's dbfread reads them in the code page the library writes
// texts in: the field names and their kinds, then one repr() of a record's values a line.
std::string pyDbf(const std::string& file) {
    return pyScript("readdbf",
                    "import dbfread, sys\n"
                    "t = dbfread.DBF(sys.argv[1], encoding=sys.argv[2])\n"
                    "print(repr([(f.name, f.type, f.length, f.decimal_count) for f in t.fields]))\n"
                    "for r in t: print(repr(list(r.values())))\n",
                    file, {os->useOEM ? "cp" + std::to_string(dbfOemCodePage()) : "cp1252"});
}

TEST(XlsxRead, TheSheetIsWrittenAsADbaseTableThatLosesNoCell) {
    const std::string dir = liteDir("xlsx-dbf");
    const std::string longText(60, 'x');
    auto text = [](const std::string& s) { return "<c t=\"inlineStr\"><is><t>" + s + "</t></is></c>"; };
    // Columns: text, numbers with and without decimals, yes/no, numbers up to a text in the last
    // row, and two names that meet once cut to 11 characters.
    const std::string sheet =
        std::string(header) + text("Name") + text("Amount") + text("Paid") + text("Code") +
        text("LongColumnA1") + text("LongColumnA2") +
        "</row>"
        "<row>" +
        text("Zürich, \"Z\"") + "<c><v>1.5</v></c><c t=\"b\"><v>1</v></c><c><v>12</v></c>" + text("a") +
        text("b") +
        "</row>"
        "<row>" +
        text(longText) + "<c><v>-1234567</v></c><c t=\"b\"><v>0</v></c><c><v>7</v></c>" + text("c") +
        "</row>"
        "<row>" +
        text("O'Brien") + "<c><v>0.125</v></c><c/>" + text("A-17") + "</row>";
    TxlsxRead x(makeBook(dir, "dbf.xlsx", bookParts({{"S", sheet}})));
    EXPECT_FALSE(x.saveToDbf(dir + "none.dbf"));
    x.setSheet("S");
    ASSERT_EQ(x.records(), 3);
    ASSERT_TRUE(x.saveToDbf(dir + "all.dbf"));
    EXPECT_EQ(pyDbf(dir + "all.dbf"),
              "[('NAME', 'C', 60, 0), ('AMOUNT', 'N', 12, 3), ('PAID', 'L', 1, 0), ('CODE', 'C', 4, 0), "
              "('LONGCOLUMNA', 'C', 1, 0), ('LONGCOLUM_2', 'C', 1, 0)]\n"
              "['Zürich, \"Z\"', 1.5, True, '12', 'a', 'b']\n"
              "['" +
                  longText +
                  "', -1234567.0, False, '7', 'c', '0']\n"
                  "[\"O'Brien\", 0.125, None, 'A-17', '0', '0']\n");
    // A row list picks rows by their number from 0; the table that was there is replaced whole.
    ASSERT_TRUE(x.saveToDbf(dir + "all.dbf", {2, 0}));
    EXPECT_EQ(pyDbf(dir + "all.dbf"),
              "[('NAME', 'C', 11, 0), ('AMOUNT', 'N', 5, 3), ('PAID', 'L', 1, 0), ('CODE', 'C', 4, 0), "
              "('LONGCOLUMNA', 'C', 1, 0), ('LONGCOLUM_2', 'C', 1, 0)]\n"
              "['Zürich, \"Z\"', 1.5, True, '12', 'a', 'b']\n"
              "[\"O'Brien\", 0.125, None, 'A-17', '0', '0']\n");
    // A text dBase cannot hold, or a folder that is not there: false, the reason, nothing replaced.
    std::string before;
    ReadFileBytes(dir + "all.dbf", before);
    x.setItem(0, 0, std::string(300, 'y'));
    EXPECT_FALSE(x.saveToDbf(dir + "all.dbf"));
    EXPECT_NE(x.err().find("254"), std::string::npos) << x.err();
    std::string after;
    ReadFileBytes(dir + "all.dbf", after);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(x.saveToDbf(dir + "nofolder/x.dbf", {1}));
    EXPECT_NE(x.err().find("x.dbf"), std::string::npos) << x.err();
    EXPECT_FALSE(FileExists(x.dir + "/out.dbf"));
}

TEST(XlsxRead, TheFilePickerListsSheetsThroughTheRegistry) {
    const std::string dir = liteDir("xlsx-registry");
    const std::string book = makeBook(dir, "r.xlsx", bookParts({{"Données", ""}, {"Beta", ""}}));
    TStringList listed;
    ASSERT_TRUE(listNames(readerSheets, book, &listed));
    EXPECT_EQ(listed.Text(), "Données\r\nBeta\r\n");
    r_ExcelLite_finalization();
    EXPECT_FALSE(hasNameLister(readerSheets));
    EXPECT_FALSE(listNames(readerSheets, book, &listed));
    r_ExcelLite_initialization();
    EXPECT_TRUE(hasNameLister(readerSheets));
}

TEST(XlsxRead, DamagedWorkbooksSayWhatWasLost) {
    KX_NEEDS_IMPORT_DATA();
    // exceljs's workbook (sheet "Alpha": a header and four rows, strings in the shared table) with
    // one part cut or missing, as a broken copy leaves it: the rows it holds are read, and err
    // says what was lost.
    const std::string dir = liteDir("xlsx-damaged");
    const std::string parts = dir + "parts/";
    std::filesystem::create_directories(parts);
    Tzip unzip;
    ASSERT_TRUE(unzip.unzip(importDataDir() + "xlsx/exceljs.xlsx", parts));
    auto cut = [&](const std::string& part, double share) {
        return [=](std::string& name, std::string& bytes) {
            if (name == part) bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * share));
        };
    };
    struct Case {
        const char* name;
        std::function<void(std::string& name, std::string& bytes)> damage; // an empty name drops the part
        int records;
        bool lost;
    };
    const Case cases[] = {
        {"whole", [](std::string&, std::string&) {}, 4, false},
        {"sheet part cut at two thirds", cut("xl/worksheets/sheet1.xml", 2.0 / 3), 2, true},
        {"shared strings missing",
         [](std::string& name, std::string&) {
             if (name == "xl/sharedStrings.xml") name.clear();
         },
         4, true},
        {"shared strings cut at half", cut("xl/sharedStrings.xml", 0.5), 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> book;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(parts)) {
            if (!entry.is_regular_file()) continue;
            std::string name = std::filesystem::relative(entry.path(), parts).generic_string();
            std::string bytes;
            ReadFileBytes(entry.path().string(), bytes);
            c.damage(name, bytes);
            if (!name.empty()) book.emplace_back(name, bytes);
        }
        TxlsxRead x(makeBook(dir, std::to_string(&c - cases) + ".xlsx", book));
        x.setSheet("Alpha");
        EXPECT_EQ(x.records(), c.records);
        EXPECT_EQ(!x.err().empty(), c.lost) << x.err();
    }

    // A statistics package's workbook (readxl's datasets.xlsx, written by R): every sheet's
    // dimension is "A1" and no row has spans; GDAL and openpyxl read all of its columns.
    const std::string datasets = std::string(KX_TEST_DATA) + "/xlsx/datasets.xlsx";
    TxlsxRead x(datasets);
    const std::vector<std::tuple<std::string, int, int>> sheets = {
        {"iris", 5, 150}, {"mtcars", 11, 32}, {"chickwts", 2, 71}, {"quakes", 5, 1000}};
    ASSERT_EQ(x.sheets()->Count(), 4);
    for (const auto& [sheet, columns, rows] : sheets) {
        SCOPED_TRACE(sheet);
        x.setSheet(sheet);
        EXPECT_EQ(x.columns()->getcount(), columns);
        EXPECT_EQ(x.records(), rows);
        EXPECT_EQ(x.err(), "");
    }
    x.setSheet("iris");
    EXPECT_EQ(columnNames(x), (std::vector<std::string>{"Sepal.Length", "Sepal.Width", "Petal.Length",
                                                        "Petal.Width", "Species"}));
    EXPECT_EQ(x.item(4, 0), "setosa");
}

TEST(XlsxRead, BrokenWorkbooksGiveNoSheetsOrNoTable) {
    const std::string dir = liteDir("xlsx-broken");
    WriteFileBytes(dir + "plain.xlsx", "not a zip");
    TStringList list;
    list.Add("kept");
    EXPECT_FALSE(getSheets(dir + "plain.xlsx", &list));
    EXPECT_FALSE(getSheets(dir + "missing.xlsx", &list));
    EXPECT_EQ(list.Text(), "kept\r\n");
    {
        TxlsxRead x(dir + "plain.xlsx");
        EXPECT_EQ(x.sheets()->Count(), 0);
        EXPECT_FALSE(x.err().empty());
        x.setSheet("any");
        EXPECT_EQ(x.records(), -1);
        EXPECT_EQ(x.item(0, 0), "");
    }
    struct Case {
        const char* name;
        std::string xml;
        int records;
    };
    const std::vector<Case> cases = {
        {"no rows", "<worksheet><sheetData/></worksheet>", -1},
        {"empty rows", "<worksheet><sheetData><row r=\"1\"/><row><c t=\"s\"/></row></sheetData></worksheet>",
         -1},
        {"header only",
         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>h</t></is></c></row></sheetData>", 0},
        {"cut",
         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>h</t></is></c></row><row><c><v>1</v></c></row>"
         "<row><c><v>2</v></c></r",
         1},
        {"garbage", "<<<>>>\x01\x02<row><c><v>1</v><v>2</v></c><c r=\"ZZZZZZZ1\"><v>3</v></c></row>", 0},
        {"cells outside rows", "<c r=\"A1\"><v>1</v></c><row><c><v>x</v></c></row>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxlsxRead x(makeBook(dir, std::string(c.name) + ".xlsx", {{"xl/worksheets/sheet1.xml", c.xml}}));
        ASSERT_EQ(x.sheets()->Count(), 1);
        x.setSheet("sheet1");
        EXPECT_EQ(x.records(), c.records);
    }
    // A sheet listed without its part: no table, and the reason.
    TxlsxRead x(
        makeBook(dir, "nopart.xlsx", {{"xl/workbook.xml", "<workbook><sheet name=\"S\"/></workbook>"}}));
    x.setSheet("S");
    EXPECT_EQ(x.records(), -1);
    EXPECT_NE(x.err().find("sheet1.xml"), std::string::npos) << x.err();
}

TEST(XlsxRead, WorkFoldersAreTheReadersOwnAndGoWithThem) {
    const std::string dir = liteDir("xlsx-folders");
    auto parts = bookParts({{"S", std::string(header) + "<c><v>1</v></c></row><row><c><v>2</v></c></row>"}});
    // A hidden part goes with the folders too.
    parts.push_back({"xl/worksheets/.hidden.xml", "<worksheet/>"});
    const std::string book = makeBook(dir, "b.xlsx", parts);
    // The readers' work folders go in a temporary folder of this test alone: the other tests'
    // readers make and remove theirs at the same time.
    const std::string sharedTemp = os->ftempfiledir;
    os->ftempfiledir = dir + "temp/";
    ForceDirectories(os->ftempfiledir);
    ASSERT_EQ(os->getTempDir(), dir + "temp/");
    const std::vector<std::string> before = workFolders();
    {
        TxlsxRead a(book);
        TxlsxRead b(book);
        EXPECT_NE(a.dir, b.dir);
        EXPECT_EQ(a.dir.substr(a.dir.size() - a.uid.size()), a.uid);
        a.setSheet("S");
        b.setSheet("S");
        EXPECT_EQ(a.item(0, 0), "2");
        EXPECT_EQ(b.item(0, 0), "2");
        TStringList names;
        ASSERT_TRUE(getSheets(book, &names));
        EXPECT_EQ(workFolders().size(), before.size() + 2);

        // A workbook written anew is read again by refreshFromOriginal.
        EXPECT_FALSE(a.OriginalChanged());
        makeBook(dir, "b.xlsx",
                 bookParts({{"T", std::string(header) + "<c><v>3</v></c></row><row><c><v>4</v></c></row>"}}));
        FileSetLastWrite(book, Now() + 1);
        EXPECT_TRUE(a.OriginalChanged());
        a.refreshFromOriginal();
        EXPECT_EQ(a.sheet(), "T");
        EXPECT_EQ(a.item(0, 0), "4");
    }
    EXPECT_EQ(workFolders(), before);
    os->ftempfiledir = sharedTemp;
}

TEST(XlsxRead, PartsThatAreNotWellFormedAreTold) {
    // LibreOffice's and exceljs's workbooks with one part broken: a row's start tag misspelt read
    // as a whole sheet of fewer rows, a cut sheet list as a shorter list (or as sheets named by
    // their files), and a sheet part cut inside its root tag as no table, each with an empty err;
    // openpyxl refuses each of these books.
    KX_NEEDS_IMPORT_DATA();
    const std::string dir = liteDir("xlsx-malformed");
    auto partsOf = [&](const std::string& book) {
        const std::string parts = dir + book + "-parts/";
        std::filesystem::remove_all(parts);
        std::filesystem::create_directories(parts);
        Tzip unzip;
        EXPECT_TRUE(unzip.unzip(importDataDir() + "xlsx/" + book + ".xlsx", parts));
        std::vector<std::pair<std::string, std::string>> result;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(parts)) {
            if (!entry.is_regular_file()) continue;
            std::string bytes;
            ReadFileBytes(entry.path().string(), bytes);
            result.emplace_back(std::filesystem::relative(entry.path(), parts).generic_string(), bytes);
        }
        return result;
    };
    auto damaged = [&](const std::string& book, const std::string& part,
                       const std::function<void(std::string&)>& damage) {
        auto parts = partsOf(book);
        for (auto& [name, bytes] : parts)
            if (name == part) damage(bytes);
        return makeBook(dir, book + "-" + std::to_string(std::hash<std::string>{}(part)) + ".xlsx", parts);
    };
    const std::string openpyxl = "import openpyxl, sys\n"
                                 "try:\n"
                                 "    wb = openpyxl.load_workbook(sys.argv[1])\n"
                                 "    [list(ws.iter_rows(values_only=True)) for ws in wb.worksheets]\n"
                                 "    print('read')\n"
                                 "except Exception as e:\n"
                                 "    print('refused')\n";

    // <sow r="3">...</row>: the two data rows before it are kept, and err says where it broke.
    const std::string misspelt = damaged("lo", "xl/worksheets/sheet1.xml", [](std::string& b) {
        const size_t at = b.find("<row r=\"3\"");
        ASSERT_NE(at, std::string::npos);
        b.replace(at, 4, "<sow");
    });
    EXPECT_EQ(pyScript("openpyxl-misspelt", openpyxl, misspelt), "refused\n");
    {
        TxlsxRead x(misspelt);
        x.setSheet("lo");
        EXPECT_EQ(x.records(), 1);
        EXPECT_NE(x.err().find("not well-formed"), std::string::npos) << x.err();
        EXPECT_NE(x.err().find("</row> closes <sow>"), std::string::npos) << x.err();
    }

    // A sheet list cut inside its second sheet: one name, and the reason.
    const std::string cutList =
        damaged("exceljs", "xl/workbook.xml", [](std::string& b) { b.resize(b.find("name=\"Beta\"")); });
    EXPECT_EQ(pyScript("openpyxl-cutlist", openpyxl, cutList), "refused\n");
    TStringList sheets;
    EXPECT_FALSE(getSheets(cutList, &sheets));
    EXPECT_EQ(sheets.Text(), "Alpha\r\n");
    {
        TxlsxRead x(cutList);
        EXPECT_EQ(sheetList(x), std::vector<std::string>{"Alpha"});
        EXPECT_NE(x.err().find("xl/workbook.xml is not well-formed"), std::string::npos) << x.err();
    }
    // Cut before any sheet: the sheets are named by their files, and that is said too.
    const std::string noList =
        damaged("exceljs", "xl/workbook.xml", [](std::string& b) { b.resize(b.find("<sheets>") + 3); });
    {
        TxlsxRead x(noList);
        EXPECT_EQ(sheetList(x), (std::vector<std::string>{"sheet1", "sheet2"}));
        EXPECT_NE(x.err().find("xl/workbook.xml is not well-formed"), std::string::npos) << x.err();
    }

    // A sheet part cut inside its root tag: no table, and the reason.
    const std::string cutRoot = damaged("lo", "xl/worksheets/sheet1.xml",
                                        [](std::string& b) { b.resize(b.find("<worksheet") + 40); });
    EXPECT_EQ(pyScript("openpyxl-cutroot", openpyxl, cutRoot), "refused\n");
    TxlsxRead x(cutRoot);
    x.setSheet("lo");
    EXPECT_EQ(x.records(), -1);
    EXPECT_NE(x.err().find("ends inside a tag"), std::string::npos) << x.err();
}
