/*
 * Checks the date manager's time zone conversions, the zone list and registry records behind them,
 * and the mapping from IANA zone names to Windows ones. Most tests use one fixture that holds the
 * manager: they give a UTC moment as a SYSTEMTIME built by sys() and compare the result with a
 * date-time built by dt(). The last test calls the rule functions directly with a hand-made zone
 * record. The two tests that compare against the installed Unicode locale data skip themselves
 * when it cannot be read.
 */
#include "r_date.h"
#include "registry.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const char* const cldrPath = "/usr/share/unicode/cldr/common/supplemental/windowsZones.xml";

// A file that cannot be opened leaves the text empty and so gives an empty set, which the caller
// takes as its sign to skip. The set also merges repeats, because the data lists one Windows zone
// once per territory.
std::set<std::string> cldrWindowsNames() {
    std::ifstream in(cldrPath);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::set<std::string> names;
    const std::regex re("<mapZone other=\"([^\"]+)\"");
    // The iterator keeps pointers into both text and re, so both must be named objects that
    // outlive the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Copies the numbers without checking them, so tests can also build impossible dates such as 30
// February or month 13. It does not assign wDayOfWeek.
SYSTEMTIME sys(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

struct TimeZones : ::testing::Test {
    TdateMan* m = getDateman();
    // Expected values go through the manager's own encoding, so they can be compared directly with
    // its results. Resolution is whole seconds; tests add milliseconds as a fraction of 86400.
    TDateTime dt(int y, int mo, int d, int h, int mi, int s = 0) {
        return m->EncodeDateTime(y, mo, d, h, mi, s);
    }
};
} // namespace

// A position found by name is also what LocalTimeFromIndex takes, so each entry's stored index
// must equal its place in the list. The strict ordering check at the end also rules out two names
// that differ only in case.
TEST_F(TimeZones, EveryWindowsZoneOfTheLocaleDataIsListed) {
    const std::set<std::string> names = cldrWindowsNames();
    if (names.empty()) GTEST_SKIP() << "no " << cldrPath;
    TStringList* zones = m->TimeZones();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const int i = zones->IndexOf(name);
        // Stops the test here, because Objects() below must not be asked for position -1.
        ASSERT_GE(i, 0);
        const auto* zone = dynamic_cast<const Ttz*>(zones->Objects(i));
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->index, i);
        // rfind with start position 0 can match only at the very beginning, so this is a "starts
        // with" test.
        EXPECT_EQ(zone->zone.rfind("(UTC", 0), 0u) << zone->zone;
    }
    for (const char* name :
         {"India Standard Time", "Nepal Standard Time", "UTC", "Dateline Standard Time", "GMT Standard Time"})
        EXPECT_GE(zones->IndexOf(name), 0) << name;
    // The registry lists its keys sorted without regard to case.
    for (int i = 1; i < zones->Count(); ++i)
        EXPECT_LT(CompareText(zones->Strings(i - 1), zones->Strings(i)), 0) << zones->Strings(i);
}

TEST_F(TimeZones, ZonesWithoutDaylightTime) {
    // The bias is in minutes and is what must be added to local time to get UTC, so zones east of
    // Greenwich are negative: -330 is shown as UTC+05:30, and 720 as UTC-12:00.
    struct Case {
        const char* name;
        int bias;
        const char* display;
    } cases[] = {
        {"India Standard Time", -330, "(UTC+05:30) "},
        {"Nepal Standard Time", -345, "(UTC+05:45) "},
        {"UTC", 0, "(UTC+00:00) "},
        {"Dateline Standard Time", 720, "(UTC-12:00) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TIME_ZONE_INFORMATION tzi = m->Tzi(c.name);
        EXPECT_EQ(tzi.Bias, c.bias);
        // Month 0 is how a zone record says that its clocks never change.
        EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
        // As Windows' records have it: an hour of daylight bias that no daylight date brings in.
        EXPECT_EQ(tzi.DaylightBias, -60);
        const auto* zone = dynamic_cast<const Ttz*>(m->TimeZones()->Objects(m->TimeZones()->IndexOf(c.name)));
        EXPECT_EQ(zone->zone.rfind(c.display, 0), 0u) << zone->zone;
        // January and July, so that a daylight rule applied by mistake would show up for either
        // hemisphere.
        for (const SYSTEMTIME& utc : {sys(2024, 1, 15, 0, 0), sys(2024, 7, 15, 0, 0)}) {
            // Date-times count days, hence 1440 minutes: the Dateline bias of 720 moves the time
            // back by half a day, and India's -330 moves it forward by 5.5 hours.
            EXPECT_DOUBLE_EQ(m->localtimeFromName(c.name, utc), m->SysTimeToDateTime(utc) - c.bias / 1440.0);
            // No zone is 99 hours from UTC, so the check below fails if the call leaves hours
            // unwritten. The offset must be filled in even when the answer is false.
            double hours = 99;
            EXPECT_FALSE(m->isDaylightSaving(c.name, utc, hours)) << "never daylight time";
            EXPECT_DOUBLE_EQ(hours, -c.bias / 60.0);
        }
    }
    EXPECT_DOUBLE_EQ(m->localtimeFromName("India Standard Time", dt(2024, 6, 1, 0, 0)),
                     dt(2024, 6, 1, 5, 30));
}

// Each change is sampled one second before and exactly at the switch. Berlin switches at 01:00 UTC
// both times. New York switches at 02:00 on its own clock, which is 07:00 UTC in spring (five
// hours behind) but 06:00 UTC in autumn (four hours behind).
TEST_F(TimeZones, DaylightChangesOf2024) {
    struct Case {
        // More than a label: rows whose name contains "after autumn" are left out of the
        // conversion back to UTC.
        const char* name;
        const char* zone;
        SYSTEMTIME utc;
        TDateTime local;
        bool daylight;
    } cases[] = {
        {"Berlin before spring", "W. Europe Standard Time", sys(2024, 3, 31, 0, 59, 59),
         dt(2024, 3, 31, 1, 59, 59), false},
        {"Berlin after spring", "W. Europe Standard Time", sys(2024, 3, 31, 1, 0), dt(2024, 3, 31, 3, 0),
         true},
        {"Berlin before autumn", "W. Europe Standard Time", sys(2024, 10, 27, 0, 59, 59),
         dt(2024, 10, 27, 2, 59, 59), true},
        {"Berlin after autumn", "W. Europe Standard Time", sys(2024, 10, 27, 1, 0), dt(2024, 10, 27, 2, 0),
         false},
        {"New York before spring", "Eastern Standard Time", sys(2024, 3, 10, 6, 59, 59),
         dt(2024, 3, 10, 1, 59, 59), false},
        {"New York after spring", "Eastern Standard Time", sys(2024, 3, 10, 7, 0), dt(2024, 3, 10, 3, 0),
         true},
        {"New York before autumn", "Eastern Standard Time", sys(2024, 11, 3, 5, 59, 59),
         dt(2024, 11, 3, 1, 59, 59), true},
        {"New York after autumn", "Eastern Standard Time", sys(2024, 11, 3, 6, 0), dt(2024, 11, 3, 1, 0),
         false},
        {"Sydney summer", "AUS Eastern Standard Time", sys(2024, 1, 15, 0, 0), dt(2024, 1, 15, 11, 0), true},
        {"Sydney winter", "AUS Eastern Standard Time", sys(2024, 7, 15, 0, 0), dt(2024, 7, 15, 10, 0), false},
        {"key names ignore case", "w. europe standard time", sys(2024, 7, 1, 12, 0), dt(2024, 7, 1, 14, 0),
         true},
        {"unknown names are UK time", "Nowhere Standard Time", sys(2024, 7, 1, 12, 0), dt(2024, 7, 1, 13, 0),
         true},
        {"empty names are UK time", "", sys(2024, 1, 1, 12, 0), dt(2024, 1, 1, 12, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1e-8 of a day is just under a millisecond, which absorbs floating-point rounding but not
        // an error of one second.
        EXPECT_NEAR(m->localtimeFromName(c.zone, c.utc), c.local, 1e-8);
        EXPECT_EQ(m->isDaylightSaving(c.zone, c.utc), c.daylight);
        // Back to UTC; the hour repeated in autumn is read as daylight time.
        if (std::string(c.name).find("after autumn") == std::string::npos) {
            // Berlin's 02:00 on 27 October occurs at 00:00 UTC and again at 01:00 UTC. The first
            // reading is the one returned, so the "after autumn" rows could not come back to their
            // own UTC time.
            EXPECT_NEAR(m->GMTfromLocalTime(c.zone, c.local), m->SysTimeToDateTime(c.utc), 1e-8);
        }
    }
}

// The three-argument form also returns the whole offset from UTC in hours. For Berlin in summer
// that is the bias of -60 plus the daylight bias of -60, so 120 minutes or 2.0. The call leaves
// the daylight bias in the manager's lastDaylightBias, which is why that member is read straight
// after it.
TEST_F(TimeZones, DaylightTestGivesTheOffset) {
    double hours = 0;
    EXPECT_TRUE(m->isDaylightSaving("W. Europe Standard Time", sys(2010, 7, 1, 12, 0), hours));
    EXPECT_DOUBLE_EQ(hours, 2.0);
    EXPECT_EQ(m->lastDaylightBias, -60);
    EXPECT_FALSE(m->isDaylightSaving("W. Europe Standard Time", sys(2010, 1, 1, 12, 0), hours));
    EXPECT_DOUBLE_EQ(hours, 1.0);
    EXPECT_DOUBLE_EQ(m->localtimeFromName("W. Europe Standard Time", sys(2010, 1, 1, 12, 0)),
                     dt(2010, 1, 1, 13, 0));
    // A zone without daylight time has, as in Windows' records, an hour of daylight bias that its
    // rule never brings in: never daylight time.
    EXPECT_FALSE(m->isDaylightSaving("India Standard Time", sys(2010, 1, 1, 12, 0), hours));
    EXPECT_DOUBLE_EQ(hours, 5.5);
    EXPECT_EQ(m->lastDaylightBias, -60);
    // The rule holds for every year, also before 30 December 1899, where date-times count the time
    // of day away from zero; and across that day.
    struct Case {
        const char* name;
        SYSTEMTIME utc;
        bool daylight;
        double hours;
    } old[] = {
        {"summer 1850", sys(1850, 7, 1, 12, 0), true, 2},
        {"winter 1850", sys(1850, 1, 1, 12, 0), false, 1},
        {"into the first day of date-times", sys(1899, 12, 29, 23, 30), false, 1},
    };
    // The last row crosses the zero day: 29 December 1899 23:30 is stored as about -1.979, and
    // adding an hour as a plain number gives -1.9375, which reads as 22:30 on the same day instead
    // of 00:30 on the next.
    for (const Case& c : old) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m->isDaylightSaving("W. Europe Standard Time", c.utc, hours), c.daylight);
        EXPECT_DOUBLE_EQ(hours, c.hours);
    }
}

TEST_F(TimeZones, ConversionsKeepOrDropMilliseconds) {
    const int i = m->TimeZones()->IndexOf("Eastern Standard Time");
    ASSERT_GE(i, 0);
    const SYSTEMTIME utc = sys(2024, 6, 1, 12, 0, 0, 250);
    // The tolerance is under a tenth of a millisecond, so losing the 250 ms would fail.
    EXPECT_NEAR(m->LocalTimeFromIndex(i, utc), dt(2024, 6, 1, 8, 0) + 0.25 / 86400, 1e-9);
    EXPECT_NEAR(m->localtimeFromName("Eastern Standard Time", utc), dt(2024, 6, 1, 8, 0) + 0.25 / 86400,
                1e-9);
    // Only a few units in the last place are allowed here, so the way through a Julian date must
    // land on the whole second.
    EXPECT_DOUBLE_EQ(m->localtimeFromJulian("Eastern Standard Time", m->EncodeJulian(2024, 6, 1, 12, 0, 0)),
                     dt(2024, 6, 1, 8, 0));
    // Positions outside the list fall back like unknown names instead of reading past it.
    EXPECT_NEAR(m->LocalTimeFromIndex(-1, sys(2024, 7, 1, 12, 0)), dt(2024, 7, 1, 13, 0), 1e-9);
    EXPECT_NEAR(m->LocalTimeFromIndex(1 << 30, sys(2024, 7, 1, 12, 0)), dt(2024, 7, 1, 13, 0), 1e-9);
    // Dates that do not exist give the manager's default date. The next line does the same with a
    // valid zone name, so there it is the month that decides.
    EXPECT_EQ(m->SysTimeToDateTime(sys(2024, 2, 30, 0, 0)), m->defaultdate);
    EXPECT_EQ(m->localtimeFromName("UTC", sys(2024, 13, 1, 0, 0)), m->defaultdate);

    const double g = m->GMT();
    // Exact equality: GMT() must already be rounded to a whole second.
    EXPECT_EQ(g, std::floor(g * 86400 + 0.5) / 86400);
    // The two clock readings happen at different moments, hence five seconds of slack. The
    // LocalTimeFromGMT check reuses g and can be far stricter.
    EXPECT_NEAR(g, NowUTC(), 5.0 / 86400);
    EXPECT_NEAR(m->LocalTime(), Now(), 5.0 / 86400);
    EXPECT_NEAR(m->LocalTimeFromGMT(g), UtcToLocal(g), 1e-8);
    EXPECT_EQ(m->thisYear(), m->gmtSystemTime().wYear);
    // Days of the week count from Sunday as 0. The two older dates have negative date-times: 29
    // December 1899 06:00 is -1.25, and rounding that down to -2 would give Thursday instead of
    // Friday.
    EXPECT_EQ(m->DateTimeToSysTime(dt(2000, 1, 2, 12, 0)).wDayOfWeek, 0);
    EXPECT_EQ(m->DateTimeToSysTime(dt(1850, 6, 1, 18, 0)).wDayOfWeek, 6);  // a Saturday
    EXPECT_EQ(m->DateTimeToSysTime(dt(1899, 12, 29, 6, 0)).wDayOfWeek, 5); // a Friday
    EXPECT_NEAR(m->NowJD(), m->DateTimeToJulian(NowUTC()), 5.0 / 86400);
    // The sum is only exact to about a microsecond and may fall just short of 7 ms, so the split
    // into fields has to round rather than cut off.
    m->setgmtDt(dt(2001, 2, 3, 4, 5, 6) + 0.007 / 86400);
    EXPECT_EQ(std::vector<int>({m->fyear, m->fmonth, m->fday, m->fhour, m->fmin, m->fsec, m->fmilli}),
              std::vector<int>({2001, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m->localNow()->mode, 1);
}

// Four threads convert through the same manager at once, over all twelve months so that both
// standard and daylight time are used. Each thread writes only its own slot of a vector sized
// beforehand, and the slots are read only after the joins, so the test itself needs no lock.
TEST_F(TimeZones, ConversionsFromWorkerThreads) {
    std::vector<std::thread> workers;
    std::vector<double> results(4);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([this, w, &results] {
            double sum = 0;
            for (int i = 0; i < 2000; ++i)
                sum += m->localtimeFromName("Eastern Standard Time", sys(2024, 1 + i % 12, 1 + w, 12, 0));
            results[w] = sum;
        });
    for (auto& t : workers) t.join();
    for (double r : results) EXPECT_GT(r, 0);
}

TEST_F(TimeZones, ComputersOwnZone) {
    EXPECT_FALSE(m->TimeZone().empty());
    EXPECT_GE(m->TimeZones()->IndexOf(m->TimeZone()), 0);
    const std::string own = WindowsZoneOfIana(SystemIanaZone());
    // An IANA zone may have no Windows counterpart. Then only the checks above apply.
    if (!own.empty()) {
        EXPECT_EQ(m->TimeZone(), own);
    }

    // The TZ variable names the zone first, with or without its leading colon.
    const std::string savedTz = GetEnvironmentVariable("TZ");
    for (const char* tz : {"Asia/Kolkata", ":Asia/Kolkata"}) {
        ::setenv("TZ", tz, 1);
        // EXPECT carries on after a failure, so the variable is still restored below.
        EXPECT_EQ(SystemIanaZone(), "Asia/Kolkata") << tz;
    }
    // An empty value is taken to mean that TZ was not set. Setting it to empty text instead would
    // make the C library use UTC.
    if (savedTz.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", savedTz.c_str(), 1);

    // Old and new spellings of one place must give the same Windows zone; unknown and empty names
    // give an empty string.
    struct Case {
        const char* iana;
        const char* windows;
    } cases[] = {
        {"Asia/Kolkata", "India Standard Time"},
        {"Asia/Calcutta", "India Standard Time"},
        {"Asia/Kathmandu", "Nepal Standard Time"},
        {"Europe/Kyiv", "FLE Standard Time"},
        {"Etc/UTC", "UTC"},
        {"Europe/London", "GMT Standard Time"},
        {"America/New_York", "Eastern Standard Time"},
        // New names whose old names the Windows mapping uses
        {"Africa/Asmara", "E. Africa Standard Time"},
        {"Africa/Asmera", "E. Africa Standard Time"},
        {"Pacific/Chuuk", "West Pacific Standard Time"},
        {"Pacific/Truk", "West Pacific Standard Time"},
        {"Pacific/Pohnpei", "Central Pacific Standard Time"},
        {"America/Atikokan", "SA Pacific Standard Time"},
        {"America/Coral_Harbour", "SA Pacific Standard Time"},
        {"Nowhere/Special", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowsZoneOfIana(c.iana), c.windows) << c.iana;

    // /etc/localtime may link to the zone's new name.
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/kx-localtime-" + std::to_string(::getpid());
    // The process id in the name keeps test runs at the same time out of each other's directory.
    std::filesystem::create_directories(dir);
    std::error_code ec;
    std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Kolkata", dir + "/localtime", ec);
    ASSERT_FALSE(ec) << ec.message();
    // Resolved from the test directory, this target does not lead to the system's zone database,
    // so the name has to come from the text of the link. The "right/" part, the database's variant
    // with leap seconds, must be dropped from it.
    std::filesystem::create_symlink("../usr/share/zoneinfo/right/Europe/Berlin", dir + "/relative", ec);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is looked at. Being no link, it names no zone.
    std::ofstream(dir + "/plain") << "TZif";
    EXPECT_EQ(IanaZoneOfLocaltime(dir + "/localtime"), "Asia/Kolkata");
    EXPECT_EQ(WindowsZoneOfIana(IanaZoneOfLocaltime(dir + "/localtime")), "India Standard Time");
    EXPECT_EQ(IanaZoneOfLocaltime(dir + "/relative"), "Europe/Berlin");
    EXPECT_EQ(IanaZoneOfLocaltime(dir + "/plain"), "");
    EXPECT_EQ(IanaZoneOfLocaltime(dir + "/missing"), "");
    std::filesystem::remove_all(dir, ec);
}

// The locale data lists the names of one place together ("Pacific/Truk Pacific/Chuuk
// Pacific/Yap"); the Windows mapping names only one of them, and every other must map the same.
TEST_F(TimeZones, EveryNameOfAMappedPlaceMaps) {
    std::ifstream in("/usr/share/unicode/cldr/common/bcp47/timezone.xml");
    if (!in) GTEST_SKIP() << "no locale data";
    // Captures the space-separated names; [^>]* keeps the match inside a single tag. As the file
    // is read line by line, a tag and its alias must share a line.
    const std::regex alias("<type [^>]*alias=\"([^\"]+)\"");
    int groups = 0;
    for (std::string line; std::getline(in, line);) {
        // Inside this loop m is the match and hides the fixture's manager.
        std::smatch m;
        if (!std::regex_search(line, m, alias)) continue;
        std::istringstream names(m[1].str());
        std::vector<std::string> group;
        for (std::string n; names >> n;) group.push_back(n);
        std::string windows;
        // The first name that maps sets the expected zone. Names before it that gave an empty
        // string are caught by the comparison below, which goes through the whole group again.
        for (const std::string& n : group)
            if (windows.empty()) windows = WindowsZoneOfIana(n);
        // A single name has nothing to be compared with, and a group without any mapping is a
        // place the Windows list does not cover.
        if (group.size() < 2 || windows.empty()) continue;
        ++groups;
        for (const std::string& n : group) EXPECT_EQ(WindowsZoneOfIana(n), windows) << n;
    }
    // Guards against passing because the expression matched little or nothing.
    EXPECT_GT(groups, 50);
}

// The steps depend on their order, because reg remembers the open key: a plain path is looked up
// below it, while a leading backslash starts again from the root.
TEST_F(TimeZones, RegistryKeys) {
    TRegistry reg;
    reg.setRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Nothing\\Here"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"));
    TStringList names;
    reg.GetKeyNames(names);
    EXPECT_EQ(names.Count(), m->TimeZones()->Count());
    ASSERT_TRUE(reg.OpenKeyReadOnly("w. europe standard time")); // below the open key
    // The path keeps the caller's lower-case spelling, although the key was found without regard
    // to case.
    EXPECT_EQ(reg.CurrentPath(),
              "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\w. europe standard time");
    EXPECT_TRUE(reg.ValueExists("TZI"));
    EXPECT_FALSE(reg.ValueExists("Nothing"));
    uint8_t raw[64] = {};
    // The result is the size of the value, not of the buffer: three 32-bit biases and two 16-byte
    // dates make 12 + 32 = 44. A shorter buffer, as in the next call, gets only as many bytes as
    // it holds.
    EXPECT_EQ(reg.ReadBinaryData("TZI", raw, sizeof raw), 44);
    EXPECT_EQ(reg.ReadBinaryData("TZI", raw, 4), 4);
    EXPECT_EQ(reg.ReadBinaryData("Missing", raw, sizeof raw), 0);
    // 65536 - 60 is 0xFFC4, stored as C4 FF. This also shows that the read of the missing value
    // left the buffer alone.
    EXPECT_EQ(raw[0] | raw[1] << 8, 0xFFC4); // bias -60, little-endian
    EXPECT_EQ(reg.ReadString("Dlt"), "W. Europe Daylight Time");
    EXPECT_EQ(reg.ReadString("TZI"), ""); // binary values are no text
    EXPECT_TRUE(reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation"));
    EXPECT_EQ(reg.ReadString("TimeZoneKeyName"), m->TimeZone());
    reg.CloseKey();
    EXPECT_EQ(reg.ReadString("TimeZoneKeyName"), "");
    // GetKeyNames must empty the list even with no key open, not add to what is there.
    names.Add("stale");
    reg.GetKeyNames(names);
    EXPECT_EQ(names.Count(), 0);
    // The path that opened above must fail here, so the root key takes part in the lookup.
    reg.setRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"));

    const TIME_ZONE_INFORMATION eastern = m->Tzi("Eastern Standard Time");
    EXPECT_EQ(eastern.Bias, 300);
    EXPECT_EQ(eastern.DaylightBias, -60);
    // In a rule without a year, wDay counts the weekday's occurrence within the month: month 3,
    // weekday 0, occurrence 2, hour 2 is the second Sunday in March at 02:00.
    EXPECT_EQ(std::vector<int>({eastern.DaylightDate.wMonth, eastern.DaylightDate.wDayOfWeek,
                                eastern.DaylightDate.wDay, eastern.DaylightDate.wHour}),
              std::vector<int>({3, 0, 2, 2}));
    EXPECT_EQ(std::vector<int>({eastern.StandardDate.wMonth, eastern.StandardDate.wDayOfWeek,
                                eastern.StandardDate.wDay, eastern.StandardDate.wHour}),
              std::vector<int>({11, 0, 1, 2}));
    const TIME_ZONE_INFORMATION berlin = m->Tzi("W. Europe Standard Time");
    // Occurrence 5 means the last one in the month. The hours are on the clock in force before
    // each change, so 02:00 in March and 03:00 in October are both 01:00 UTC.
    EXPECT_EQ(
        std::vector<int>({berlin.DaylightDate.wMonth, berlin.DaylightDate.wDay, berlin.DaylightDate.wHour,
                          berlin.StandardDate.wMonth, berlin.StandardDate.wDay, berlin.StandardDate.wHour}),
        std::vector<int>({3, 5, 2, 10, 5, 3}));
}

TEST(TimeZoneRules, BrokenRulesDoNotCrash) {
    TIME_ZONE_INFORMATION tzi;
    tzi.Bias = -60;
    tzi.DaylightBias = -60;
    // Month, occurrence and hour are all out of range, as is the weekday set next, while the
    // standard date below is ordinary: one bad half is enough to drop daylight time. The result is
    // then 12:00 plus 60 minutes, not plus 120.
    tzi.DaylightDate = sys(0, 13, 9, 30, 0);
    tzi.DaylightDate.wDayOfWeek = 9;
    tzi.StandardDate = sys(0, 10, 5, 3, 0);
    SYSTEMTIME out;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tzi, sys(2024, 7, 1, 12, 0), out));
    EXPECT_EQ(out.wHour, 13); // an unusable rule means no daylight time
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&tzi, sys(2024, 2, 30, 0, 0), out));
    // Year 0 is accepted in a rule's dates but not as a moment to convert, even with a valid month
    // and day.
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(&tzi, sys(0, 1, 1, 0, 0), out));
}
