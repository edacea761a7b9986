// The data generator run on a small work folder: bad input lines are reported and stop the output,
// and the program ends normally instead of being brought down by them.
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// The generator built beside the test programs; empty when it is not there.
std::string generator() {
    const std::filesystem::path p =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "kxdata";
    return std::filesystem::exists(p) ? p.string() : std::string();
}

} // namespace

TEST(DataGenerator, MalformedNumbersInTheCitiesAreReported) {
    const std::string kxdata = generator();
    if (kxdata.empty()) GTEST_SKIP() << "the data generator is not built";
    const std::string dir = std::string(std::getenv("HOME")) + "/kxdata/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "work");
    const std::string good = "United Kingdom\tGB\tEngland\tLondon\t51.5072\t-0.1275\t8908081\tEurope/London";
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"latitude", "France\tFR\tIle-de-France\tParis\tnorth\t2.35\t2138551\tEurope/Paris"},
        {"longitude", "France\tFR\tIle-de-France\tParis\t48.86\t2,35\t2138551\tEurope/Paris"},
        {"population", "France\tFR\tIle-de-France\tParis\t48.86\t2.35\t\tEurope/Paris"},
    };
    ASSERT_TRUE(WriteFileBytes(dir + "work/tznames.txt", "Europe/London\nEurope/Paris\n"));
    ASSERT_TRUE(WriteFileBytes(dir + "work/tztwins.tsv", "Europe/London\t\nEurope/Paris\t\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir + "work/cities.tsv", good + "\n" + c.line + "\n"));
        const std::string cmd = "'" + kxdata + "' '" + dir + "work' '" + dir + "out' 2> '" + dir + "err.txt'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string err;
        ASSERT_TRUE(ReadFileBytes(dir + "err.txt", err));
        EXPECT_NE(err.find("is not a number: " + c.line), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(dir + "out/places.db"));
    }
}
