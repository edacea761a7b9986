// The settings store in SQLite read from any file: the ini built from its tables, once stored,
// stores and reads back unchanged, and a value written reads back.
#include "fuzzsupport.h"
#include "r_LiteIni.h"
#include "r_iniDb.h"
#include "tn_sqlite.h"

namespace {

std::string dir;

// The sections and lines of an ini.
std::string textOf(const TiniLite& ini) {
    std::string text;
    for (int i = 0; i < ini.sections()->Count(); ++i) {
        text += "[" + ini.sections()->Strings(i) + "]\n";
        text += ini.getSection(i)->Text();
    }
    return text;
}

// Control characters shown as \xNN, so that a report shows every byte.
std::string printable(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 32 && c != '\n') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization}});
    dir = fuzzDir("settingsdb");
    writeSeeds([](const auto& add) {
        std::error_code ec;
        std::filesystem::remove(dir + "seed.db", ec);
        {
            TiniLite ini("");
            ini.writeString("settings", "base directory", "/opt/globe");
            ini.writeInteger("settings", "zoom", 2);
            ini.writeFloatUK("location 1", "lat", 48.8566);
            ini.writeString("location 1", "name", "Paris 'quoted'");
            ini.writeString("location 10", "name", "Zürich");
            TiniDb db(dir + "seed.db");
            db.setIni(&ini);
            TMemoryStream blob;
            blob.Write("\x01\x02", 2);
            db.writeBlob("settings", "blob", &blob);
        }
        std::string bytes;
        if (ReadFileBytes(dir + "seed.db", bytes)) add(bytes);
    });
    return 0;
}

// Storing an ini normalises its lines as the text file's reader does (keys and values trimmed,
// quotes of a key dropped); from then on storing and reading back changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = dir + "in.db";
    writeDatabaseInput(file, fuzzBytes(data, size));
    std::string stored;
    {
        TiniDb db(file);
        std::unique_ptr<TiniLite> first;
        db.getAsIni(first);
        for (int i = 0; i < first->sections()->Count(); ++i) {
            const std::string& section = first->sections()->Strings(i);
            const TStringList* lines = first->getSection(i);
            for (int k = 0; k < lines->Count() && k < 8; ++k) {
                const std::string key = lines->Names(k);
                (void)db.readstring(section, key, "");
                (void)db.readDouble(section, key, 0.5);
                try {
                    (void)db.readInteger(section, key, 7);
                    TMemoryStream mem;
                    (void)db.readBlob(section, key, &mem);
                } catch (const EConvertError&) {
                }
            }
        }
        // Keys and values reach the database inside the text of SQL statements, which a zero byte
        // cuts short: a table damaged enough to hold one is not stored back whole (a limit of the
        // layer; what the program writes never holds one).
        if (textOf(*first).find('\0') != std::string::npos) return 0;
        if (!db.setIni(first.get())) return 0; // not a database that can be replaced
        std::unique_ptr<TiniLite> second;
        db.getAsIni(second);
        stored = textOf(*second);
        FUZZ_CHECK(db.setIni(second.get()));
    }
    TiniDb again(file);
    std::unique_ptr<TiniLite> third;
    again.getAsIni(third);
    if (textOf(*third) != stored)
        std::fprintf(stderr, "stored:\n%s\nread back:\n%s\n", printable(stored).c_str(),
                     printable(textOf(*third)).c_str());
    FUZZ_CHECK(textOf(*third) == stored);
    if (again.writestring("settings", "written", "value"))
        FUZZ_CHECK(again.readstring("settings", "written", "") == "value");
    return 0;
}
