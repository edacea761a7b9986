// Any bytes as a workbook: its sheets listed (getSheets) and read by a reader, every sheet loaded,
// its cells read and written as comma-separated text and as a dBase table. The sheets listed both
// ways agree; a loaded sheet's rows and cells are within their counts; a table dBase cannot hold
// is refused with its reason; and nothing is left or written outside the readers' own work
// folders, which go with them.
#include "fuzzsupport.h"
#include "r_Data.h"
#include "r_ExcelLite.h"
#include "r_sqlite.h"

#include <map>

namespace fs = std::filesystem;

namespace {

std::string dir;

// Every entry under the home folder but the input, the comma-separated and dBase outputs and the
// program log: kind, size and bytes.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> result;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(std::getenv("HOME"), fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        if (p.string() == dir + "in.xlsx" || p.string() == dir + "out.csv" || p.string() == dir + "out.dbf")
            continue;
        if (r_log::log && p.string() == r_log::log->filename()) continue;
        const fs::file_status st = fs::symlink_status(p, ec);
        std::string what = std::to_string(static_cast<int>(st.type()));
        if (fs::is_regular_file(st)) {
            std::string bytes;
            ReadFileBytes(p.string(), bytes);
            what += " " + bytes;
        }
        result[p.string()] = what;
    }
    return result;
}

// A workbook of the given parts, zipped by the library's own writer.
std::string book(const std::vector<std::pair<std::string, std::string>>& parts) {
    const std::string src = fuzzDir("xlsx-seed");
    Tzip z;
    for (const auto& [path, text] : parts) {
        fs::create_directories(fs::path(src + path).parent_path());
        WriteFileBytes(src + path, text);
        z.add(src + path, path);
    }
    z.zip(src + "seed.xlsx");
    std::string bytes;
    ReadFileBytes(src + "seed.xlsx", bytes);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization},
                     {"r_ExcelLite", r_ExcelLite_initialization, r_ExcelLite_finalization}});
    dir = fuzzDir("xlsx");
    // The temporary folder and the readers' folder in it, made once before any input.
    os->MakeDirectory(os->getTempDir() + "Excel/");
    writeSeeds([](const auto& add) {
        add(book(
            {{"xl/workbook.xml",
              "<workbook><sheets><sheet name=\"Alpha\" r:id=\"rId1\"/><sheet name=\"Beta\" "
              "r:id=\"rId2\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/><Relationship "
              "Id=\"rId2\" Target=\"/xl/worksheets/b.xml\"/><Relationship Id=\"rId3\" "
              "Type=\"x/sharedStrings\" "
              "Target=\"sharedStrings.xml\"/></Relationships>"},
             {"xl/sharedStrings.xml",
              "<sst><si><t>Name</t></si><si><r><t>a </t></r><r><rPr/><t>b</t></r></si>"
              "</sst>"},
             {"xl/worksheets/sheet1.xml",
              "<worksheet><dimension ref=\"A1:C3\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
              "<c r=\"C1\" t=\"inlineStr\"><is><t>Name</t></is></c></row><row r=\"2\"><c r=\"A2\" "
              "t=\"s\"><v>1"
              "</v></c><c r=\"B2\" t=\"b\"><v>1</v></c><c r=\"C2\"><v>01234</v></c></row></sheetData>"
              "</worksheet>"},
             {"xl/worksheets/b.xml",
              "<worksheet><sheetData><row spans=\"1:2\"><c><v>1</v></c><c t=\"str\"><v>"
              "x &amp; y</v></c></row><row><c><v>2.5</v></c></row></sheetData>"
              "</worksheet>"}}));
        add(book({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r=\"AB1\"><v>1</v></c></row>"
                                               "</sheetData></worksheet>"}}));
        // A data row wider than the header, then a row whose start tag is misspelt.
        add(book({{"xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>h</t></is></c></row><row><c><v>1</v>"
                   "</c><c r=\"D2\" "
                   "t=\"b\"><v>1</v></c></row><sow><c><v>2</v></c></row></sheetData></worksheet>"}}));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::map<std::string, std::string> before = snapshot();
    const std::string file = dir + "in.xlsx";
    WriteFileBytes(file, fuzzBytes(data, size));
    TStringList listed;
    const bool unzipped = getSheets(file, &listed);
    {
        TxlsxRead x(file);
        // getSheets is false for a workbook part that is not whole too, and lists what it holds;
        // the reader lists the same and says what is wrong.
        if (unzipped || listed.Count() > 0) {
            FUZZ_CHECK(x.sheets()->Count() == listed.Count());
            for (int i = 0; i < listed.Count(); ++i) FUZZ_CHECK(x.sheets()->Strings(i) == listed.Strings(i));
        }
        if (!unzipped && x.sheets()->Count() > 0) FUZZ_CHECK(!x.err().empty());
        for (int i = 0; i < x.sheets()->Count() && i < 4; ++i) {
            x.setSheet(x.sheets()->Strings(i));
            FUZZ_CHECK(x.records() >= -1);
            if (x.records() < 0) continue;
            const int cols = x.columns()->getcount();
            FUZZ_CHECK(cols >= 1 && cols <= maxSheetColumns);
            for (int r = -1; r <= x.records() && r < 50; ++r)
                for (int c = -1; c <= cols && c < 50; ++c) (void)x.item(c, r);
            FUZZ_CHECK(x.item(0, x.records()).empty());
            x.setItem(0, 0, "changed");
            if (x.records() > 0) FUZZ_CHECK(x.item(0, 0) == "changed");
            FUZZ_CHECK(x.saveToCsv(dir + "out.csv"));
            if (!x.saveToDbf(dir + "out.dbf")) FUZZ_CHECK(!x.err().empty());
        }
    }
    std::map<std::string, std::string> after = snapshot();
    for (const auto& [path, what] : before)
        if (!after.count(path) || after[path] != what)
            std::fprintf(stderr, "changed or removed: %s\n", path.c_str());
    for (const auto& [path, what] : after)
        if (!before.count(path)) std::fprintf(stderr, "made: %s\n", path.c_str());
    FUZZ_CHECK(after == before);
    return 0;
}
