// Any bytes as a database file of the SQLite toolkit: it opens (or is refused), its tables and
// columns are read, their stored definitions cut down, their rows counted, read and written as
// comma-separated text (a table that cannot be read to its end writes no text and says so); the
// file itself is never changed.
#include "fuzzsupport.h"
#include "r_Data.h"
#include "r_sqlite.h"

#include <filesystem>

namespace {

std::string dir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization}});
    dir = fuzzDir("litedb");
    writeSeeds([](const auto& add) {
        const std::string file = dir + "seed.db";
        std::error_code ec;
        std::filesystem::remove(file, ec);
        {
            TliteDB db;
            db.onError = [](TObject*) {};
            db.setfile(file);
            TStringList fields;
            fields.AddId("name", 1);
            fields.AddId("count", 3);
            fields.AddId("size", 6);
            fields.AddId("data", 15);
            db.createTable("plain", &fields);
            db.addnewRow("plain", "'it''s', 3, 2.5, x'0102'");
            db.addnewRow("plain", "NULL, NULL, NULL, NULL");
            db.startTable("typed");
            db.addPrimaryKeyField("id", 25);
            db.addField("when", 11);
            db.addField("colour", 51);
            db.addField("shape", 61);
            db.addField("flag", 5);
            db.finishTable();
            TMemoryStream xy;
            r_sqlite::q->XYtoMem({{{0, 0}, {1, 1}}}, &xy);
            db.addnewRow("typed", "NULL, '2024-01-01', 'red', ?, 'yes'", &xy);
            db.createSettingsTable();
            db.writeSetting("language", "English");
            db.ExecSQL("CREATE TABLE odd (price DECIMAL(10,2), label TEXT DEFAULT 'a,b' CHECK (label <> ''), "
                       "UNIQUE (price, label))");
            db.ExecSQL("CREATE VIEW v AS SELECT name FROM plain");
            db.ExecSQL("CREATE INDEX i ON plain (name)");
        }
        std::string bytes;
        if (ReadFileBytes(file, bytes)) add(bytes);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = dir + "in.db";
    const std::string bytes = fuzzBytes(data, size);
    writeDatabaseInput(file, bytes);
    {
        TliteDB db;
        int reports = 0;
        db.onError = [&reports](TObject*) { ++reports; };
        db.setfile(file);
        if (db.valid()) {
            TStringList tables;
            tables.Assign(*db.tables());
            for (int i = 0; i < tables.Count() && i < 8; ++i) {
                const std::string table = tables.Strings(i);
                FUZZ_CHECK(db.tableExists(table));
                TStringList names;
                names.Assign(*db.columnNames(table));
                Tcolumns columns;
                db.getColumns(table, &columns);
                FUZZ_CHECK(columns.getcount() == std::min(names.Count(), maxColumns) ||
                           names.Count() > maxColumns);
                (void)db.TableCreationStr(table, &names);
                (void)db.getPrimaryCol(table);
                const int rows = db.GetRowCount(table);
                std::vector<int64_t> ids;
                db.getRowIDs(table, "", ids);
                FUZZ_CHECK(rows >= 0);
                std::error_code ec;
                std::filesystem::remove(dir + "out.csv", ec);
                // A table read to its end is written; one that cannot be (a damaged page) writes
                // no file and says why.
                const int before = reports;
                const bool saved = db.SaveAsCSV(dir + "out.csv", table, "", {});
                FUZZ_CHECK(saved == FileExists(dir + "out.csv"));
                FUZZ_CHECK(saved || reports > before);
                if (names.Count() > 0) {
                    TStringList values;
                    db.getColumnValues(table, names.Strings(0), "", &values);
                }
            }
        }
        FUZZ_CHECK(!db.inTrans && db.state() == 0);
    }
    // Its first tables brought into a database of our own: a table is replaced only by a whole
    // copy, and merged rows come or the merge says they did not.
    if (r_sqlite::q && r_sqlite::q->isSQLite(file)) {
        const std::string local = dir + "local.db";
        std::error_code ec;
        std::filesystem::remove(local, ec);
        TliteDB here;
        here.onError = [](TObject*) {};
        here.setfile(local);
        TStringList theirs;
        {
            TliteDB other;
            other.onError = [](TObject*) {};
            other.setfile(file);
            if (other.valid()) theirs.Assign(*other.tables());
        }
        for (int i = 0; i < theirs.Count() && i < 2; ++i) {
            const std::string table = theirs.Strings(i);
            FUZZ_CHECK(here.ExecSQL("DROP TABLE IF EXISTS `keep`") &&
                       here.ExecSQL("CREATE TABLE `keep` (k TEXT)") &&
                       here.ExecSQL("INSERT INTO `keep` VALUES ('kept')"));
            if (!here.ImportTable("keep", file, table)) {
                FUZZ_CHECK(here.getstr("SELECT k FROM `keep`") == "kept");
                FUZZ_CHECK(!here.tableExists("x-keep"));
            }
            TStringList keys;
            keys.Add("k");
            here.mergeTables("keep", file, table, &keys);
            FUZZ_CHECK(!here.inTrans && here.state() == 0);
        }
    }
    std::string after;
    FUZZ_CHECK(ReadFileBytes(file, after));
    FUZZ_CHECK(after == bytes);
    return 0;
}
