// Checks of the real data files that tools/makedata.sh writes; skipped when they are absent.
#include "datadir.h"
#include "sqlitetest.h"

#include "r_date.h"
#include "sysutils.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string dataDir() {
    return realDataDir();
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. The names are appended to dir as they are, so dir must already end in a
// separator.
#define REQUIRE_DATA(dir)                                                                                    \
    do {                                                                                                     \
        for (const char* f : {"tz.bin", "places.db", "zones.db", "words.db", "1920.bin", "3840.bin",         \
                              "clockface2.bmp", "locations.txt"})                                            \
            if (!FileExists(dir + f)) GTEST_SKIP() << "no data file " << dir << f;                           \
    } while (0)

// The zone number of the grid cell that the globe reads for a place.
int gridZone(const std::string& grid, double lat, double lon) {
    // Cells are a tenth of a degree, columns counted from 180 west and rows from 90 north. Paris
    // (48.8566, 2.3522) gives column 24 + 1800 = 1824 and row 900 - 489 = 411, so its two bytes
    // start at 8 + 2 * (411 * 3600 + 1824) = 2962856.
    const int col = static_cast<int>(std::nearbyint(lon * 10)) + 1800;
    const int row = 900 - static_cast<int>(std::nearbyint(lat * 10));
    const size_t at = 8 + 2 * (static_cast<size_t>(row) * 3600 + static_cast<size_t>(col));
    // A negative row or column has wrapped around in the unsigned offset by now, so both are
    // tested themselves before anything is read. Longitude 180 gives column 3600 and latitude -90
    // gives row 1800, and both return -1.
    if (col < 0 || col >= 3600 || row < 0 || row >= 1800 || at + 1 >= grid.size()) return -1;
    // The low byte comes first; the casts keep bytes above 127 from turning negative.
    const int v = static_cast<unsigned char>(grid[at]) | static_cast<unsigned char>(grid[at + 1]) << 8;
    return v == 0xFFFF ? 0 : v;
}

} // namespace

TEST(DataFiles, SizesOfTheBinaryFiles) {
    const std::string dir = dataDir();
    REQUIRE_DATA(dir);
    // A 24-byte header and 13 frames of three bytes per pixel: 24 + 13 * 1920 * 960 * 3.
    EXPECT_EQ(FileSizeByName(dir + "1920.bin"), 71884824);
    EXPECT_EQ(FileSizeByName(dir + "3840.bin"), 287539224);
    // Eight bytes, then 3600 * 1800 cells of two bytes, the layout gridZone relies on.
    EXPECT_EQ(FileSizeByName(dir + "tz.bin"), 12960008);
    std::string bmp;
    ASSERT_TRUE(ReadFileBytes(dir + "clockface2.bmp", bmp));
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24); // bits per pixel
}

TEST(DataFiles, ZonesUnderWellKnownPlaces) {
    const std::string dir = dataDir();
    REQUIRE_DATA(dir);
    std::string grid;
    ASSERT_TRUE(ReadFileBytes(dir + "tz.bin", grid));
    TliteDb2 places;
    places.mustExist = true;
    places.setDatabase(dir + "places.db");
    ASSERT_TRUE(places.valid());
    struct Case {
        const char* name;
        double lat, lon;
        const char* zone;
    };
    const Case cases[] = {
        {"New Delhi", 28.6139, 77.2090, "India Standard Time"},
        {"Paris", 48.8566, 2.3522, "Romance Standard Time"},
        {"New York", 40.7128, -74.0060, "Eastern Standard Time"},
        {"Tokyo", 35.6762, 139.6503, "Tokyo Standard Time"},
        {"Sydney", -33.8688, 151.2093, "AUS Eastern Standard Time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = gridZone(grid, c.lat, c.lon);
        // Stops at both -1 (outside the grid) and 0 (no zone), so the lookup gets a real number.
        ASSERT_GT(id, 0);
        std::string name, tz;
        ASSERT_TRUE(zoneOfId(places, id, name, tz));
        EXPECT_EQ(tz, c.zone);
        EXPECT_FALSE(name.empty());
    }
    EXPECT_EQ(gridZone(grid, 30, -40), 0); // the middle of the Atlantic has no zone
}

TEST(DataFiles, EveryZoneIsOneTheCalendarKnows) {
    const std::string dir = dataDir();
    REQUIRE_DATA(dir);
    const TStringList* known = getDateman()->TimeZones();
    TliteDb2 places, zones;
    places.mustExist = zones.mustExist = true;
    places.setDatabase(dir + "places.db");
    zones.setDatabase(dir + "zones.db");
    for (TliteDb2* db : {&places, &zones}) {
        sqlite3_stmt* stmt = db->start("SELECT `tz` FROM `timezones`");
        int rows = 0;
        while (db->getnext(stmt)) {
            const std::string tz = db->getstr(stmt, 0);
            EXPECT_GE(known->IndexOf(tz), 0) << tz;
            ++rows;
        }
        db->finish(stmt);
        // An empty table would pass the loop above without a single check.
        EXPECT_GT(rows, 100) << db->database();
    }

    // Each group of places has its zone, and France's is the Paris zone.
    const std::vector<TplaceRow> rows = readPlaces(places);
    ASSERT_GT(rows.size(), 1000u);
    std::string last;
    bool france = false;
    for (const TplaceRow& r : rows) {
        // Only the first row of each run of equal codes is checked, so France is found by the name
        // on that row.
        if (r.code == last) continue;
        last = r.code;
        EXPECT_FALSE(zoneOfCode(zones, r.code).empty()) << r.code;
        if (r.name == "France") {
            france = true;
            EXPECT_EQ(zoneOfCode(zones, r.code), "Romance Standard Time");
        }
    }
    EXPECT_TRUE(france);
}

TEST(DataFiles, WordsMatchTheCalendarsEnglishNames) {
    const std::string dir = dataDir();
    REQUIRE_DATA(dir);
    TdateMan* dm = getDateman();
    // The calendar object outlives this test, so its language is put back at the end. Only EXPECT
    // checks come in between: an ASSERT would return early and leave it in English.
    const bool wasEnglish = dm->inEnglish;
    dm->inEnglish = true;
    TliteDb2 words;
    words.mustExist = true;
    words.setDatabase(dir + "words.db");
    TStringList languages;
    readLanguages(words, languages);
    EXPECT_GE(languages.Count(), 20);
    EXPECT_LT(languages.IndexOf("English"), 0);
    for (int l = 0; l < languages.Count(); ++l) {
        SCOPED_TRACE(languages.Strings(l));
        for (int d = 0; d < 7; ++d) EXPECT_NE(translateWord(words, languages.Strings(l), dm->DayName(d)), "");
        for (int m = 0; m < 12; ++m)
            EXPECT_NE(translateWord(words, languages.Strings(l), dm->MonthName(m)), "");
    }
    // Days count from Monday as 0 and months from January as 0, so 3 is Thursday and 7 is August.
    EXPECT_EQ(translateWord(words, "German", dm->DayName(3)), "Donnerstag");
    EXPECT_EQ(translateWord(words, "French", dm->MonthName(7)), "août");
    dm->inEnglish = wasEnglish;
}
