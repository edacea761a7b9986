// Zip archives extracted into a folder: whatever the archive holds (names with "..", absolute
// names, links leading out, links that later entries go through, zip64 fields, data in any
// method, sizes and CRCs that lie), nothing outside the target folder is made, changed or
// removed, and no temporary file is left in it.
#include "fuzzsupport.h"
#include "core/zipcraft.h"

#include <map>

namespace fs = std::filesystem;

namespace {

std::string top;    // the snapshot covers everything under it but the target folder
std::string target; // three folders below top, so that ".." chains stay inside what is watched

// Every entry under top outside the target folder: its kind, link text, size and bytes.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> result;
    std::error_code ec;
    const fs::path skip = fs::path(target).parent_path();
    for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        if (p == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status st = fs::symlink_status(p, ec);
        std::string what = std::to_string(static_cast<int>(st.type()));
        if (fs::is_symlink(st)) {
            what += " -> " + fs::read_symlink(p, ec).string();
        } else if (fs::is_regular_file(st)) {
            std::string bytes;
            ReadFileBytes(p.string(), bytes);
            what += " " + bytes;
        }
        result[p.string()] = what + " " + std::to_string(static_cast<int>(fs::status(p, ec).permissions()));
    }
    return result;
}

// The target folder, empty but for a link that leads out of it.
void freshTarget() {
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target, ec);
    fs::create_directory_symlink("../../../outside", target + "out", ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    top = fuzzDir("unzip");
    target = top + "a/b/target/";
    fs::create_directories(top + "outside/inner");
    WriteFileBytes(top + "outside/kept.txt", "outside");
    WriteFileBytes(top + "outside/inner/deep.txt", "deep");
    WriteFileBytes(top + "a/b/sibling.txt", "sibling");
    std::error_code ec;
    fs::create_symlink("outside/kept.txt", top + "link", ec);
    freshTarget();
    writeSeeds([](const auto& add) {
        const std::string src = fuzzDir("unzip-seeds");
        WriteFileBytes(src + "a.txt", "alpha");
        WriteFileBytes(src + "b.bin", std::string("\0\1\2\3", 4));
        fs::create_directories(src + "folder/inner");
        WriteFileBytes(src + "folder/inner/c.txt", "gamma");
        std::error_code e;
        fs::create_symlink("a.txt", src + "link.txt", e);
        const std::vector<std::vector<std::pair<std::string, std::string>>> sets = {
            {{"a.txt", "a.txt"}},
            {{"a.txt", "a.txt"}, {"folder/inner/c.txt", "folder/inner/c.txt"}, {"b.bin", "x/y/b.bin"}},
            {{"a.txt", "../escape.txt"}, {"a.txt", "out/through.txt"}},
            {{"link.txt", "link.txt"}, {"a.txt", "sub/a.txt"}},
        };
        for (size_t i = 0; i < sets.size(); ++i) {
            Tzip z;
            for (const auto& [file, name] : sets[i]) z.add(src + file, name);
            const std::string zip = src + "seed" + std::to_string(i) + ".zip";
            try {
                z.zip(zip);
            } catch (...) {
                continue;
            }
            std::string bytes;
            if (ReadFileBytes(zip, bytes)) add(bytes);
        }
        // Made byte by byte: each method, zip64 fields and end records, a program before the
        // archive, code page 437 names, a file in a folder's way, lying sizes and CRCs.
        const std::string text = "text that packs " + std::string(300, 'x');
        add(makeZip(
            {{"stored.txt", text}, {"deflated.txt", text, 20, 0, 8}, {"bzip2.txt", text, 20, 0, 12}}));
        add(makeZip({{"a/zip64.txt", text, 20, 0, 8, 0, true}, {"b.txt", text, 20, 0, 12, 0, true}},
                    {true, "MZ stub", "comment"}));
        add(makeZip({{"Z\x81rich.txt", "cp437"}, {"caf\xC3\xA9.txt", "utf-8", 20, 0, 0, 0x800}}));
        add(makeZip({{"a", "file"}, {"a/b.txt", "in a file's way"}}));
        add(makeZip({{"crc.txt", text, 20, 0, 8, 0, false, 1},
                     {"short.txt", text, 20, 0, 12, 0, false, -1, 10},
                     {"cut.txt", text, 20, 0, 8, 0, false, -1, -1, -1, 5}}));
        add(makeZip({{"lzma.txt", text, 20, 0, 14}, {"big.bin", "x", 20, 0, 0, 0, true, -1, 1ll << 40, 1}}));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::map<std::string, std::string> before = snapshot();
    const std::string zip = top + "in.zip";
    WriteFileBytes(zip, fuzzBytes(data, size));
    freshTarget();
    Tzip z;
    const bool ok = z.unzip(zip, target);
    FUZZ_CHECK(ok || !z.err.empty());
    std::map<std::string, std::string> after = snapshot();
    after.erase(zip);
    std::map<std::string, std::string> expected = before;
    expected.erase(zip);
    for (const auto& [path, what] : expected)
        if (!after.count(path) || after[path] != what) std::fprintf(stderr, "changed or removed: %s\n", path.c_str());
    for (const auto& [path, what] : after)
        if (!expected.count(path)) std::fprintf(stderr, "made: %s\n", path.c_str());
    FUZZ_CHECK(after == expected);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().rfind(".unzip~", 0) == 0)
            std::fprintf(stderr, "temporary file left: %s\n", it->path().c_str());
        FUZZ_CHECK(it->path().filename().string().rfind(".unzip~", 0) != 0);
    }
    return 0;
}
