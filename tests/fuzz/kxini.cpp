// The settings ini read from a file: every value read from it reads the same after a save and a
// reload, and the saved file reads back to the same file.
#include "fuzzsupport.h"

#include <map>
#include <utility>
#include <vector>

namespace {

std::string dir;

// Every section name with the lines the ini shows under it, and every value that its keys read.
using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

// The section names are those of the ini first read: empty sections are not written, so a reload
// may list fewer names, while every name still reads as before.
Snapshot readAll(const TKXini& ini, const TStringList& names) {
    Snapshot result;
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& section = names.Strings(i);
        // Empty lines and sections without lines are not written: they are not part of what
        // the ini says.
        const TStringList* lines = ini.getSection(section);
        std::string said;
        for (int k = 0; lines && k < lines->Count(); ++k) {
            const std::string& line = lines->Strings(k);
            if (line.empty()) continue;
            said += line + "\n";
            const std::string key = line.substr(0, line.find('='));
            for (const std::string& asked : {key, Trim(key)})
                result[{section, asked}] = ini.readString(section, asked, "\x01" "default");
        }
        if (!said.empty()) result[{section, "\x01" "lines"}] = said;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("kxini");
    writeSeeds([](const auto& add) {
        std::string bytes;
        TKXini ini;
        ini.saveAs(dir + "seed.ini");
        ini.writestring("settings", "zoom", "2");
        ini.writeFloat("settings", "lat", 51.5);
        ini.writeRGB("colours", "back", 0x102030);
        ini.writeInteger("colours", "count", -7);
        ini.writeFilename("files", "map", dir + "maps/a.bmp");
        TMemoryStream mem;
        mem.Write("\x01\x02\xFF", 3);
        ini.writeBinaryStream("files", "blob", &mem);
        ini.getOrCreateSection("empty");
        ini.saveAs(dir + "seed.ini");
        ReadFileBytes(dir + "seed.ini", bytes);
        add(bytes);
        add("[a]\r\n[a]\r\nk=1\r\n");
        add("\xEF\xBB\xBF[s]\r\n zoom = 2 \r\nK=x\r\nk=y\r\n=e\r\nplain\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = dir + "in.ini", out = dir + "out.ini", again = dir + "again.ini";
    WriteFileBytes(in, fuzzBytes(data, size));
    TKXini first(in, true);
    TStringList names;
    first.ReadSections(&names);
    const Snapshot before = readAll(first, names);
    FUZZ_CHECK(first.saveAs(out));
    TKXini second(out, true);
    FUZZ_CHECK(readAll(second, names) == before);
    FUZZ_CHECK(second.saveAs(again));
    std::string a, b;
    ReadFileBytes(out, a);
    ReadFileBytes(again, b);
    // An ini with nothing to write keeps no byte-order mark on the second round: the texts agree.
    TTextEncoding ea = teNone, eb = teNone;
    FUZZ_CHECK(decodeTextBytes(a, ea) == decodeTextBytes(b, eb));
    FUZZ_CHECK(before.empty() || a == b);
    // The same bytes as a stream (no first '[' needed, any line end): every value its sections
    // read reads the same from the ini's text.
    TMemoryStream mem;
    mem.Write(data, static_cast<int64_t>(size));
    TKXini fromStream(&mem);
    TStringList streamNames;
    fromStream.ReadSections(&streamNames);
    TStringList text;
    fromStream.saveToList(&text);
    TKXini fromText(&text);
    FUZZ_CHECK(readAll(fromText, streamNames) == readAll(fromStream, streamNames));
    return 0;
}
