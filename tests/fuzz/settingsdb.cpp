// The settings store in SQLite read from any file: the ini built from its tables, once stored,
// stores and reads back unchanged, and a value written reads back.
#include "fuzzsupport.h"
#include "r_LiteIni.h"
#include "r_base.h"
#include "r_iniDb.h"
#include "tn_sqlite.h"
#include "unicode.h"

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

// The start's reading of the settings says what the file is and, for a good one, gives what the
// database's own ini gives. Storing an ini normalises its lines as the text file's reader does
// (keys and values trimmed, quotes of a key dropped); from then on storing and reading back
// changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = dir + "in.db";
    writeDatabaseInput(file, fuzzBytes(data, size));
    std::error_code ec;
    {
        std::unique_ptr<TiniLite> read;
        std::string reason;
        const TiniDbState state = TiniDb::readSettings(file, read, reason, 1);
        FUZZ_CHECK((state == dsGood) == (read != nullptr));
        FUZZ_CHECK(state == dsGood || !reason.empty());
        std::string bytes;
        FUZZ_CHECK(ReadFileBytes(file, bytes) && bytes == fuzzBytes(data, size)); // only read
        if (state == dsGood) {
            TiniDb db(file);
            std::unique_ptr<TiniLite> own;
            db.getAsIni(own);
            FUZZ_CHECK(textOf(*own) == textOf(*read));
        }
        WriteFileBytes(file, fuzzBytes(data, size));
    }
    {
        // The same bytes as a locations.txt: the ini the start takes from it, stored as the close
        // stores it, reads back the same.
        const std::string text = dir + "in.txt", saved = dir + "saved.db";
        WriteFileBytes(text, fuzzBytes(data, size));
        std::filesystem::remove(saved, ec);
        const TKXini source(text, true);
        const std::unique_ptr<TiniLite> taken = TiniDb::asStored(source);
        std::string error;
        if (!TiniDb::saveIni(saved, taken.get(), error)) {
            // Only a section that no table can be named after fails: a zero byte ends the
            // statement that would make it, and names beginning "sqlite_" are the library's own.
            bool unnamable = false;
            for (int i = 0; i < taken->sections()->Count(); ++i) {
                const std::string& name = taken->sections()->Strings(i);
                unnamable = unnamable || name.find('\0') != std::string::npos ||
                            LowerCase(name.substr(0, 7)) == "sqlite_";
            }
            FUZZ_CHECK(unnamable && !error.empty());
            return 0;
        }
        std::unique_ptr<TiniLite> back;
        std::string reason;
        const TiniDbState state = TiniDb::readSettings(saved, back, reason, 1);
        const TStringList* settings = taken->getSec("settings");
        FUZZ_CHECK((state == dsGood) == (settings && settings->Count() > 0));
        if (back) FUZZ_CHECK(textOf(*back) == textOf(*taken));
    }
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
    if (again.writestring("settings", "written", "value")) {
        const std::string back = again.readstring("settings", "written", "");
        if (back != "value") {
            std::unique_ptr<TiniLite> all;
            again.getAsIni(all);
            std::fprintf(stderr, "written read back as \"%s\"; tables %s\n%s\n", printable(back).c_str(),
                         again.sections->CommaText().c_str(), printable(textOf(*all)).c_str());
        }
        FUZZ_CHECK(back == "value");
        // Any key and value, halves of the input: stored whole, zero bytes and quotes included, and
        // read back as the text they are (bytes that are no UTF-8 as the replacement character);
        // the other key keeps its value.
        const std::string bytes = fuzzBytes(data, size);
        const std::string key = bytes.substr(0, bytes.size() / 2), value = bytes.substr(bytes.size() / 2);
        auto asText = [](const std::string& s) { return u16ToUtf8(utf8ToU16(s)); };
        if (asText(key) != "written" && again.writestring("settings", key, value)) {
            FUZZ_CHECK(again.readstring("settings", key, "") == asText(value));
            FUZZ_CHECK(again.readstring("settings", "written", "") == "value");
        }
    }
    return 0;
}
