// The data generator run on a small work folder: bad input lines are reported and stop the output,
// and the program ends normally instead of being brought down by them; each zone gets a Windows
// zone that keeps its clock.
#include "r_date.h"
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

// A zone whose Windows zone of the locale data's table no longer keeps its clock gets the Windows
// zone of a zone that keeps the same time: Bishkek stayed at +6 when Almaty, the table's Central
// Asia zone, went to +5; London keeps its own.
TEST(DataGenerator, AZoneGetsAWindowsZoneThatKeepsItsClock) {
    const std::string kxdata = generator();
    if (kxdata.empty()) GTEST_SKIP() << "the data generator is not built";
    const std::string dir = std::string(std::getenv("HOME")) + "/kxdata-clock/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "work");
    ASSERT_TRUE(WriteFileBytes(dir + "work/tznames.txt", "Europe/London\nAsia/Bishkek\n"));
    ASSERT_TRUE(WriteFileBytes(dir + "work/tztwins.tsv", "Europe/London\tEurope/Guernsey\n"
                                                         "Asia/Bishkek\tAsia/Urumqi Asia/Dhaka Asia/Omsk\n"));
    ASSERT_TRUE(
        WriteFileBytes(dir + "work/cities.tsv",
                       "United Kingdom\tGB\tEngland\tLondon\t51.5072\t-0.1275\t8908081\tEurope/London\n"
                       "Kyrgyzstan\tKG\tBishkek\tBishkek\t42.8731\t74.5903\t1120827\tAsia/Bishkek\n"));
    ASSERT_TRUE(WriteFileBytes(dir + "work/tzgrid.bin", std::string(3600 * 1800 * 2, '\0')));
    const std::string cmd = "'" + kxdata + "' '" + dir + "work' '" + dir + "out' 2> '" + dir + "err.txt'";
    const int status = std::system(cmd.c_str());
    std::string err;
    ReadFileBytes(dir + "err.txt", err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    const std::string out = dir + "rows.txt";
    ASSERT_EQ(
        std::system(("sqlite3 '" + dir + "out/zones.db' 'SELECT code, tz FROM timezones ORDER BY code' > '" +
                     out + "' && sqlite3 '" + dir +
                     "out/places.db' 'SELECT id, name, tz FROM timezones' >> '" + out + "'")
                        .c_str()),
        0);
    std::string rows;
    ASSERT_TRUE(ReadFileBytes(out, rows));
    // Bishkek's zone, whichever Windows zone the calendar has at +6 all year.
    const size_t kg = rows.find("KG|"), end = rows.find('\n', kg);
    ASSERT_NE(end, std::string::npos) << rows;
    const std::string zone = rows.substr(kg + 3, end - kg - 3);
    for (const TDateTime gmt : {46037.5, 46218.5}) // 15 January and 15 July 2026, noon UTC
        EXPECT_NEAR((getDateman()->localtimeFromName(zone, gmt) - gmt) * 24, 6, 1e-6) << zone;
    EXPECT_EQ(rows, "GB|GMT Standard Time\nKG|" + zone +
                        "\n1|Europe/London|GMT Standard Time\n2|Asia/Bishkek|" + zone + "\n");
}
