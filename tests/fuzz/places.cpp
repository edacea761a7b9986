// The queries of the shipped databases (places, zones, words) through the product's SQLite layer,
// on any file: they read what they can, write nothing, and never fail in a harmful way.
#include "fuzzsupport.h"
#include "tn_sqlite.h"

namespace {
std::string dir;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization}});
    dir = fuzzDir("places");
    writeSeeds([](const auto& add) {
        const std::vector<std::vector<std::string>> dbs = {
            {"CREATE TABLE places (code TEXT, name TEXT, lon DOUBLE, lat DOUBLE)",
             "INSERT INTO places VALUES ('A1', 'Paris', 2.35, 48.85)",
             "INSERT INTO places VALUES ('B''2', 'L''Aquila', 13.4, 42.35)",
             "CREATE TABLE timezones (id INTEGER, name TEXT, tz TEXT)",
             "INSERT INTO timezones VALUES (1, 'Europe', 'W. Europe Standard Time')"},
            {"CREATE TABLE timezones (code TEXT, tz TEXT)", "INSERT INTO timezones VALUES ('A1', 'Romance Standard Time')"},
            {"CREATE TABLE languages (name TEXT)", "INSERT INTO languages VALUES ('Deutsch')",
             "CREATE TABLE words (language TEXT, english TEXT, word TEXT)",
             "INSERT INTO words VALUES ('Deutsch', 'Monday', 'Montag')"},
        };
        for (size_t i = 0; i < dbs.size(); ++i) {
            const std::string file = dir + "seed" + std::to_string(i) + ".db";
            {
                TliteDb2 db;
                db.setDatabase(file);
                for (const std::string& sql : dbs[i]) db.ExecSQL(sql);
            }
            std::string bytes;
            if (ReadFileBytes(file, bytes)) add(bytes);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = dir + "in.db";
    const std::string bytes = fuzzBytes(data, size);
    writeDatabaseInput(file, bytes);
    {
        TliteDb2 db;
        db.mustExist = true;
        db.setDatabase(file);
        const std::vector<TplaceRow> rows = readPlaces(db);
        std::string name, tz;
        for (int id : {0, 1, 2, -1}) (void)zoneOfId(db, id, name, tz);
        TStringList languages;
        readLanguages(db, languages);
        for (size_t i = 0; i < rows.size() && i < 8; ++i) {
            (void)zoneOfCode(db, rows[i].code);
            for (int l = 0; l < languages.Count() && l < 4; ++l) (void)translateWord(db, languages.Strings(l), rows[i].name);
        }
        for (int l = 0; l < languages.Count() && l < 4; ++l) (void)translateWord(db, languages.Strings(l), "Monday");
    }
    std::string after;
    ReadFileBytes(file, after);
    FUZZ_CHECK(after == bytes);
    return 0;
}
