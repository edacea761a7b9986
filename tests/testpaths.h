#pragma once
// Folders the tests read from and write to: the source tree's tests/data and build/shots. They are
// compiled into one small unit of their own (testpaths.cpp) rather than into every test, so that
// the test objects do not depend on where the tree was checked out and the compiler cache serves
// them to any clone.
#include <string>

namespace kxtest {
std::string testDataDir();
std::string shotsDir();
} // namespace kxtest

#define KX_TEST_DATA ::kxtest::testDataDir()
#define KX_SHOTS_DIR ::kxtest::shotsDir()
