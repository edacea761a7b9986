#pragma once
// Where the tests find the real data files that tools/makedata.sh writes: $KX_DATA_DIR (./test.sh
// sets it to build/data), else build/data of the source tree, else build/release/apps, the
// programs' folder of ./run.sh. With a trailing separator.
#include "sysutils.h"
#include "testpaths.h"

#include <cstdlib>
#include <string>

inline std::string realDataDir() {
    if (const char* env = std::getenv("KX_DATA_DIR"); env && *env) return IncludeTrailingPathDelimiter(env);
    const std::string built = ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/data") + "/";
    if (FileExists(built + "tz.bin")) return built;
    return ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/release/apps") + "/";
}
