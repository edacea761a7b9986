// Shortcuts read from desktop entries: any file gives a target or nothing, and a shortcut the
// library writes to the program or file named by the input's first line reads back to it.
#include "fuzzsupport.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string dir, entry, made;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("desktopentry");
    entry = dir + "input.desktop";
    made = dir + "made.desktop";
    writeSeeds([](const auto& add) {
        add("[Desktop Entry]\nName=x\nType=Application\nExec=\"/opt/my prog\" \"a b\" %f 100%%\n");
        add("[Desktop Entry]\nType=Link\nURL=file:///home/u/r%26d%3B%2050%25.pdf\n");
        add("[Desktop Action new]\nExec=other\n[Desktop Entry]\nType=Application\nExec=vim %F\n");
        add("[Desktop Entry]\nType=Application\nExec=\"unclosed \\\\\" \\\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzzBytes(data, size);
    WriteFileBytes(entry, bytes);
    (void)os->GetShortcutTarget(entry);
    // The first line names a file target (under the fuzz folder) and the rest are arguments.
    const size_t nl = bytes.find('\n');
    std::string name = bytes.substr(0, std::min<size_t>(nl, 200));
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") return 0;
    const std::string target = dir + name;
    const std::string params = nl == std::string::npos ? std::string() : bytes.substr(nl + 1, 200);
    // An odd first byte makes the target a program, so the entry is an application's.
    const bool program = (static_cast<unsigned char>(bytes[0]) & 1) != 0;
    if (program) {
        WriteFileBytes(target, "#!/bin/sh\n");
        ::chmod(target.c_str(), 0755);
    }
    ::unlink(made.c_str());
    if (os->MakeShortcut(made, target, params))
        FUZZ_CHECK(os->GetShortcutTarget(made) == target);
    else
        FUZZ_CHECK(!FileExists(made));
    if (program) ::unlink(target.c_str());
    return 0;
}
