// The light ini read from a file: every value read from it reads the same after a save and a
// reload, and a write reads back.
#include "fuzzsupport.h"
#include "r_LiteIni.h"

#include <map>
#include <utility>

namespace {

std::string dir;

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

Snapshot readAll(const TiniLite& ini) {
    Snapshot result;
    const TStringList* names = ini.sections();
    for (int i = 0; i < names->Count(); ++i) {
        const std::string& section = names->Strings(i);
        const TStringList* lines = ini.getSec(section);
        result[{section, "\x01" "lines"}] = lines ? lines->Text() : "\x01" "none";
        for (int k = 0; lines && k < lines->Count(); ++k) {
            const std::string& line = lines->Strings(k);
            const std::string key = line.substr(0, line.find('='));
            result[{section, key}] = ini.readString(section, key, "\x01" "default");
            result[{section, key + "\x01" "i"}] = std::to_string(ini.readInteger(section, key, 7));
            result[{section, key + "\x01" "f"}] = std::to_string(ini.readFloatUK(section, key, 0.25));
        }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("liteini");
    writeSeeds([](const auto& add) {
        {
            TiniLite ini(dir + "seed.ini");
            ini.writeString("settings", "name", "Paris");
            ini.writeInteger("settings", "zoom", 3);
            ini.writeFloatUK("location 1", "lat", 48.8566);
            ini.writeFloatUK("location 1", "lon", -2.35);
            ini.writeString("location 2", "name", "Größe");
            ini.saveToFile(dir + "seed.ini");
        }
        std::string bytes;
        ReadFileBytes(dir + "seed.ini", bytes);
        add(bytes);
        add("[a]\r\n[a]\r\nk=1\r\n");
        add("k=0\r\n[]\r\n x = 1 \r\n[b]\r\ny=2\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = dir + "in.ini", out = dir + "out.ini";
    WriteFileBytes(in, fuzzBytes(data, size));
    TiniLite first(in);
    const Snapshot before = readAll(first);
    FUZZ_CHECK(first.saveToFile(out));
    TiniLite second(out);
    FUZZ_CHECK(readAll(second) == before);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    // A write reads back, whatever the file held.
    const std::string key = size > 0 && data[0] < 0x80 ? std::string(1, static_cast<char>(data[0])) : "k";
    if (r_LiteIni::keyFits(key) && key.find_first_of(" \t") == std::string::npos) {
        first.writeString("written", key, "value");
        FUZZ_CHECK(first.readString("written", key, "\x01" "default") == "value");
    }
    return 0;
}
