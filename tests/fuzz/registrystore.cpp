// The user's registry store (~/.config/Corvath/registry.txt): whatever the file holds, a value
// written reads back, the values the file held under other names read as before, and every line
// that holds no value is written back as it stood, in its order.
#include "fuzzsupport.h"
#include "registry.h"

#include <sstream>
#include <vector>

namespace {

const char* const desktop = "\\Control Panel\\Desktop";

std::string storeFile() { return std::string(std::getenv("HOME")) + "/.config/Corvath/registry.txt"; }

// The lines of the text that are not blank, CR LF ends taken as LF ones.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// Whether the line holds a value: three tab-separated fields, the key and the name not empty.
bool holdsValue(const std::string& line) {
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    return a > 0 && b != std::string::npos && b > a + 1 && line.find('\t', b + 1) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        add("Control Panel\\\\Desktop\tWallpaper\t/w.png\n");
        add("Control Panel\\\\Desktop\tSCRNSAVE.EXE\t/usr/bin/saver\r\n# a note\nSoftware\\\\X\tonly two\n\n");
        add("Software\\\\Other\tName\ta\\tb\\\\c\\nd\nbroken\t\t\n\tno key\tvalue\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzzBytes(data, size);
    if (!WriteFileAtomic(storeFile(), in)) return 0;
    TRegistry reader;
    reader.setRootKey(HKEY_CURRENT_USER);
    const std::string wallpaper = reader.OpenKeyReadOnly(desktop) ? reader.ReadString("Wallpaper") : std::string();
    reader.CloseKey();

    TRegistry writer(KEY_WRITE);
    writer.setRootKey(HKEY_CURRENT_USER);
    FUZZ_CHECK(writer.OpenKey("\\Software\\Fuzz", true));
    writer.WriteString("Value", "written");

    std::string out;
    FUZZ_CHECK(ReadFileBytes(storeFile(), out));
    std::vector<std::string> kept, before;
    for (const std::string& l : linesOf(in))
        if (!holdsValue(l)) before.push_back(l);
    for (const std::string& l : linesOf(out))
        if (!holdsValue(l)) kept.push_back(l);
    FUZZ_CHECK(kept == before);
    FUZZ_CHECK(reader.OpenKeyReadOnly("\\Software\\Fuzz"));
    FUZZ_CHECK(reader.ReadString("Value") == "written");
    reader.CloseKey();
    FUZZ_CHECK((reader.OpenKeyReadOnly(desktop) ? reader.ReadString("Wallpaper") : std::string()) == wallpaper);
    return 0;
}
