// The zones of the places and of the zone grid against zdump (tools/placesref.sh): every place of
// places.db is found among the cities of the source it was made from, and the Windows zone that
// zones.db gives its group keeps, through the calendar manager, the clock of the city's tz
// database zone over 2025-2027; every zone of the grid's table keeps the clock of the zone it is
// named after. The instants compared are the middle of each quarter and two hours either side of
// each change of the tz database zone. Where the calendar manager's yearly rule of a Windows zone
// misses the changes of a year (Morocco's Ramadan, Palestine's spring), its own tz database zone
// (the locale data's, territory 001) keeping the same clock as the place's is enough: the rules
// themselves are the calendar's checks, the choice of the zone is checked here.
#include "core/refdata.h"
#include "datadir.h"
#include "sqlitetest.h"

#include "r_date.h"
#include "tn_sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Tclock {
    int first = 0;                                // offset in seconds at the start of 2025
    std::vector<std::pair<int64_t, int>> changes; // UTC seconds, offset from then on
    [[nodiscard]] int at(int64_t utc) const {
        int off = first;
        for (const auto& [t, o] : changes)
            if (t <= utc) off = o;
        return off;
    }
};

std::pair<int64_t, int64_t> cell(double lat, double lon) {
    return {std::llround(lat * 1e7), std::llround(lon * 1e7)};
}

struct TplacesRef {
    std::map<std::string, Tclock> clocks;
    std::map<std::string, std::string> defaultZone; // of a Windows zone
    // (latitude, longitude) to the cities there: name and zone. The database's reals may be a unit
    // in the last place off the source's text (SQLite's reading of a number): a ten-millionth of a
    // degree tells the places apart.
    std::map<std::pair<int64_t, int64_t>, std::vector<std::pair<std::string, std::string>>> cities;
};

TplacesRef readRef() {
    TplacesRef ref;
    for (const auto& r : refRows("placezones.tsv")) {
        if (r[0] == "city" && r.size() >= 5)
            ref.cities[cell(refDouble(r[2]), refDouble(r[3]))].emplace_back(r[1], r[4]);
        else if (r[0] == "zone" && r.size() >= 3)
            ref.clocks[r[1]].first = refInt(r[2]);
        else if (r[0] == "change" && r.size() >= 4)
            ref.clocks[r[1]].changes.emplace_back(std::stoll(r[2]), refInt(r[3]));
        else if (r[0] == "windows" && r.size() >= 3)
            ref.defaultZone[r[1]] = r[2];
    }
    return ref;
}

// The instants at which a zone's clock is compared, in UTC seconds.
std::vector<int64_t> instants(const Tclock& clock) {
    std::vector<int64_t> t;
    for (int year = 2025; year <= 2027; ++year)
        for (unsigned month : {2u, 5u, 8u, 11u}) {
            const std::chrono::sys_days day{std::chrono::year{year} / std::chrono::month{month} / 15};
            t.push_back(static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + 12 * 3600);
        }
    for (const auto& [at, off] : clock.changes) {
        t.push_back(at - 7200);
        t.push_back(at + 7200);
    }
    return t;
}

// The offset in seconds of a Windows zone at a UTC instant, as the program shows its clocks.
int windowsOffset(const std::string& windowsName, int64_t utc) {
    const TDateTime gmt = 25569.0 + static_cast<double>(utc) / 86400.0;
    const TDateTime local = getDateman()->localtimeFromName(windowsName, gmt);
    return static_cast<int>(std::lround((local - gmt) * 86400.0));
}

// The first instant at which the Windows zone's clock differs from the zone's, unless its own tz
// database zone keeps the zone's clock then; -1 when none.
int64_t firstDifference(const TplacesRef& ref, const std::string& windowsName, const Tclock& clock) {
    const Tclock* own = nullptr;
    if (const auto d = ref.defaultZone.find(windowsName); d != ref.defaultZone.end())
        if (const auto c = ref.clocks.find(d->second); c != ref.clocks.end()) own = &c->second;
    for (const int64_t t : instants(clock))
        if (windowsOffset(windowsName, t) != clock.at(t) && !(own && own->at(t) == clock.at(t))) return t;
    return -1;
}

} // namespace

TEST(PlacesReference, EveryPlaceKeepsTheClockOfItsCitysZone) {
    KX_NEEDS_REF("placezones.tsv");
    const std::string dir = realDataDir();
    for (const char* f : {"places.db", "zones.db"})
        if (!FileExists(dir + f)) GTEST_SKIP() << "no data file " << dir << f;
    const TplacesRef ref = readRef();
    ASSERT_GT(ref.clocks.size(), 300u);
    ASSERT_GT(ref.cities.size(), 1000u);
    TliteDb2 places, zones;
    places.mustExist = zones.mustExist = true;
    places.setDatabase(dir + "places.db");
    zones.setDatabase(dir + "zones.db");
    ASSERT_TRUE(places.valid());
    ASSERT_TRUE(zones.valid());

    // Each place's Windows zone and the zones of the source's cities it stands for.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>>
        pairs; // (zone, windows) -> places
    std::map<std::string, std::string> windowsOfCode;
    int matched = 0, groups = 0;
    std::vector<std::string> unmatched;
    std::string last;
    for (const TplaceRow& row : readPlaces(places)) {
        const bool group = row.code != last;
        last = row.code;
        if (group) ++groups;
        auto w = windowsOfCode.find(row.code);
        if (w == windowsOfCode.end()) w = windowsOfCode.emplace(row.code, zoneOfCode(zones, row.code)).first;
        ASSERT_FALSE(w->second.empty()) << row.code;
        // A group's own row stands at its largest city under the country's name.
        const auto there = ref.cities.find(cell(row.lat, row.lon));
        std::set<std::string> found;
        if (there != ref.cities.end())
            for (const auto& [name, zone] : there->second)
                if (group || row.name == name || row.name.starts_with(name + ", ")) found.insert(zone);
        if (found.empty()) {
            unmatched.push_back(row.code + " " + row.name);
            continue;
        }
        ++matched;
        for (const std::string& zone : found) pairs[{zone, w->second}].push_back(row.name);
    }
    EXPECT_GT(groups, 200);
    EXPECT_GT(matched, 5000);
    EXPECT_TRUE(unmatched.empty()) << unmatched.size() << " places not among the source's cities, first "
                                   << unmatched.front();

    std::vector<std::string> wrong;
    for (const auto& [key, names] : pairs) {
        const auto clock = ref.clocks.find(key.first);
        if (clock == ref.clocks.end()) {
            wrong.push_back(key.first + " (unknown to zdump) for " + names.front());
            continue;
        }
        if (const int64_t t = firstDifference(ref, key.second, clock->second); t >= 0)
            wrong.push_back(names.front() + " (" + std::to_string(names.size()) + " places): " + key.first +
                            " " + std::to_string(clock->second.at(t)) + " s, " + key.second + " " +
                            std::to_string(windowsOffset(key.second, t)) + " s at " + std::to_string(t));
    }
    EXPECT_TRUE(wrong.empty()) << [&] {
        std::string s;
        for (const std::string& w : wrong) s += "\n  " + w;
        return s;
    }();
}

TEST(PlacesReference, EveryZoneOfTheGridKeepsTheClockOfItsName) {
    KX_NEEDS_REF("placezones.tsv");
    const std::string dir = realDataDir();
    if (!FileExists(dir + "places.db")) GTEST_SKIP() << "no data file " << dir << "places.db";
    const TplacesRef ref = readRef();
    TliteDb2 places;
    places.mustExist = true;
    places.setDatabase(dir + "places.db");
    ASSERT_TRUE(places.valid());
    sqlite3_stmt* stmt = places.start("SELECT `id`,`name`,`tz` FROM `timezones`");
    int rows = 0;
    std::set<int> ids;
    std::vector<std::string> wrong;
    while (places.getnext(stmt)) {
        ++rows;
        const int id = places.getint(stmt, 0);
        EXPECT_TRUE(ids.insert(id).second) << "zone number " << id << " twice";
        std::string zone = places.getstr(stmt, 1);
        std::replace(zone.begin(), zone.end(), ' ', '_');
        const std::string windows = places.getstr(stmt, 2);
        const auto clock = ref.clocks.find(zone);
        if (clock == ref.clocks.end()) {
            wrong.push_back(zone + " (unknown to zdump)");
            continue;
        }
        if (const int64_t t = firstDifference(ref, windows, clock->second); t >= 0)
            wrong.push_back(zone + " " + std::to_string(clock->second.at(t)) + " s, " + windows + " " +
                            std::to_string(windowsOffset(windows, t)) + " s at " + std::to_string(t));
    }
    places.finish(stmt);
    EXPECT_GT(rows, 300);
    EXPECT_TRUE(wrong.empty()) << [&] {
        std::string s;
        for (const std::string& w : wrong) s += "\n  " + w;
        return s;
    }();
}
