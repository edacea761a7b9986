#include "testpaths.h"

namespace kxtest {

std::string testDataDir() {
    return KX_SOURCE_TESTS "/data";
}

std::string shotsDir() {
    return KX_SOURCE_ROOT "/build/shots";
}

} // namespace kxtest
