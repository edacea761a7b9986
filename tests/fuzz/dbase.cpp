// Any bytes as a dBase table: a table that cannot be trusted opens empty with a reason; one that
// opens reads every cell within the file, takes a new row (its cells held or written at once) and
// reads back what was written into it while the rows before stay as they were; a column added,
// or one amended to another kind, keeps every cell of the others.
#include "fuzzsupport.h"
#include "r_Data.h"
#include "r_dbase.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string tablePath() {
    static const std::string dir = fuzzDir("dbase");
    return dir + "t.dbf";
}

// A table of our own writer with the rows given as cell texts.
std::string ownTable(const std::vector<TdbfMake::TfieldDef>& fields,
                     const std::vector<std::vector<std::string>>& rows) {
    TdbfMake make;
    for (const auto& f : fields) make.add(f.name, f.letter, f.width, f.decplaces);
    make.save(tablePath());
    Tdbf t;
    t.setfname(tablePath());
    for (const auto& row : rows) {
        const int r = t.addrow();
        for (size_t c = 0; c < row.size(); ++c) t.setStringValue(static_cast<int>(c), r, row[c]);
    }
    t.setfname("");
    std::string bytes;
    ReadFileBytes(tablePath(), bytes);
    return bytes;
}

std::vector<std::string> rowOf(Tdbf& t, int row) {
    std::vector<std::string> cells;
    for (int c = 0; c < t.getcols(); ++c) cells.push_back(t.getString(c, row));
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dbfCodePage = 850;
    writeSeeds([](const auto& add) {
        add(ownTable({{"NAME", 'C', 12, 0}, {"VALUE", 'N', 8, 2}, {"FLAG", 'L', 1, 0}, {"DAY", 'D', 8, 0}},
                     {{"one", "1.5", "Y", "20240305"}, {"Zürich", "-2,25", "N", "1999 December 31"}}));
        add(ownTable({{"A", 'C', 10, 0}, {"B", 'N', 8, 2}, {"C", 'L', 4, 0}}, {}));
        add(ownTable({{"ID", 'N', 4, 0}, {"M", 'M', 10, 0}, {"F", 'F', 12, 3}}, {{"7", "memo", "3.25"}}));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = tablePath();
    WriteFileBytes(path, fuzzBytes(data, size));
    Tdbf t;
    t.setfname(path);
    if (t.getcols() == 0) {
        // Refused with a reason, or a table without fields.
        FUZZ_CHECK(size == 0 || !t.err().empty() || t.headersize >= 33);
        return 0;
    }
    // The rows present follow the file's size.
    FUZZ_CHECK(t.records() == static_cast<int>((static_cast<int64_t>(size) - t.headersize) / t.recordsize));
    FUZZ_CHECK(t.numOfRecords <= t.records());
    const int shown = std::min(t.records(), 20);
    std::vector<std::vector<std::string>> before;
    for (int r = 0; r < shown; ++r) {
        before.push_back(rowOf(t, r));
        TStringList* row = t.getRow(r);
        FUZZ_CHECK(row->Count() == t.getcols());
        for (int c = 0; c < t.getcols(); ++c) {
            t.getInteger(c, r);
            t.getDouble(c, r);
            t.getBoolean(c, r);
            t.getDate(c, r);
        }
    }
    if (t.records() > 5000) return 0;

    // A new row reads back what was written into it, its cells held until read or written at once.
    t.holdNewRow = size % 2 == 1;
    const int added = t.addrow();
    FUZZ_CHECK(added == t.records() - 1);
    std::vector<std::string> written(static_cast<size_t>(t.getcols()));
    std::vector<bool> took(static_cast<size_t>(t.getcols()), false);
    for (int c = 0; c < t.getcols(); ++c) {
        const size_t k = static_cast<size_t>(c);
        switch (t.ColumnType(c)) {
        case ft_integer:
            took[k] = t.setIntegerValue(c, added, 7);
            break;
        case ft_double:
            took[k] = t.setDoubleValue(c, added, 1.5);
            break;
        case ft_boolean:
            took[k] = t.setBooleanValue(c, added, true);
            break;
        case ft_date:
            took[k] = t.setStringValue(c, added, "2024-03-05");
            break;
        default:
            took[k] = t.setStringValue(c, added, "fz");
            break;
        }
    }
    for (int c = 0; c < t.getcols(); ++c)
        if (took[static_cast<size_t>(c)]) written[static_cast<size_t>(c)] = t.getString(c, added);
    FUZZ_CHECK(t.flush());
    Tdbf again;
    again.setfname(path);
    FUZZ_CHECK(again.getcols() == t.getcols());
    FUZZ_CHECK(again.records() == t.records());
    for (int c = 0; c < t.getcols(); ++c) {
        const size_t k = static_cast<size_t>(c);
        if (!took[k]) continue;
        FUZZ_CHECK(again.getString(c, added) == written[k]);
        if (t.ColumnType(c) == ft_integer) FUZZ_CHECK(again.getInteger(c, added) == 7);
        if (t.ColumnType(c) == ft_double) FUZZ_CHECK(again.getDouble(c, added) == 1.5);
        if (t.ColumnType(c) == ft_boolean) FUZZ_CHECK(again.getBoolean(c, added));
        if (t.ColumnType(c) == ft_string && t.ColumnWidth(c) >= 2) FUZZ_CHECK(written[k] == "fz");
    }
    for (int r = 0; r < shown; ++r) FUZZ_CHECK(rowOf(again, r) == before[static_cast<size_t>(r)]);

    // A column added keeps the others' cells.
    const int cols = again.getcols();
    again.AddColumn(ft_integer, 0, 0, "added");
    if (again.getcols() == cols + 1) {
        for (int r = 0; r < shown; ++r) {
            std::vector<std::string> row = rowOf(again, r);
            FUZZ_CHECK(again.getString(cols, r) == "0");
            row.pop_back();
            FUZZ_CHECK(row == before[static_cast<size_t>(r)]);
        }
    } else {
        FUZZ_CHECK(!again.err().empty());
    }

    // The first column made a number, or text: every other column's cells stay where they were.
    const int now = again.getcols();
    if (now > 1) {
        std::vector<std::vector<std::string>> others;
        for (int r = 0; r < shown; ++r) {
            std::vector<std::string> row = rowOf(again, r);
            row.erase(row.begin());
            others.push_back(row);
        }
        again.AmendColumn(0, size % 3 == 0 ? ft_string : ft_integer, 20, 0, "amended");
        FUZZ_CHECK(again.getcols() == now);
        for (int r = 0; r < shown; ++r) {
            std::vector<std::string> row = rowOf(again, r);
            row.erase(row.begin());
            FUZZ_CHECK(row == others[static_cast<size_t>(r)]);
        }
    }
    return 0;
}
