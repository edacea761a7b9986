// The calendar manager against tools others trust, on the data tools/refdata.sh makes: Julian
// dates, weekdays and week numbers against PyEphem and Python's calendar; equinoxes, solstices
// and the signs' first days against PyEphem's sun; the Windows time zones against zdump and
// Python's zoneinfo, every zone, 1900-2100, at each change of offset.
#include "r_date.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct CalendarReference : ::testing::Test {
    TdateMan* m = getDateman();
};

// A date-time from seconds since 1970 (UTC or local, as the caller means it).
TDateTime fromUnix(double secs) {
    return 25569.0 + secs / 86400.0;
}

SYSTEMTIME sysOf(TdateMan* m, double unixSecs) {
    return m->DateTimeToSysTime(fromUnix(unixSecs));
}

} // namespace

TEST_F(CalendarReference, JulianDatesWeekdaysAndWeeks) {
    KX_NEEDS_REF("julian.tsv");
    int encoded = 0, decoded = 0, weekdays = 0, weeks = 0, datetimes = 0;
    for (const auto& r : refRows("julian.tsv")) {
        const std::string& kind = r[0];
        if (kind == "encode") {
            ++encoded;
            const int y = refInt(r[1]), mo = refInt(r[2]), d = refInt(r[3]);
            const double hours = refDouble(r[4]), jd = refDouble(r[5]);
            EXPECT_NEAR(m->getJulianDate(y, mo, d, hours), jd, 1e-7)
                << y << "-" << mo << "-" << d << " " << hours;
        } else if (kind == "decode") {
            ++decoded;
            const double jd = refDouble(r[1]);
            int y, mo, d, h, mi, s;
            m->DecodeJulian(jd, y, mo, d, h, mi, s);
            EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}),
                      std::vector<int>({refInt(r[2]), refInt(r[3]), refInt(r[4]), refInt(r[5]), refInt(r[6]),
                                        refInt(r[7])}))
                << "jd " << r[1];
        } else if (kind == "weekday") {
            ++weekdays;
            EXPECT_EQ(m->dayOfWeek(refInt(r[1]), refInt(r[2]), refInt(r[3])), refInt(r[4]))
                << r[1] << "-" << r[2] << "-" << r[3];
        } else if (kind == "week") {
            ++weeks;
            EXPECT_EQ(m->weekOfYear(refInt(r[1]), refInt(r[2]), refInt(r[3])), refInt(r[4]))
                << r[1] << "-" << r[2] << "-" << r[3];
        } else if (kind == "datetime") {
            ++datetimes;
            const double jd = refDouble(r[2]);
            EXPECT_NEAR(m->DateTimeToJulian(refDouble(r[1])), jd, 2e-8) << "date-time " << r[1];
            const int weekday = static_cast<int>((static_cast<long long>(std::floor(jd + 0.5)) + 1) % 7);
            EXPECT_EQ(m->DateTimeToSysTime(refDouble(r[1])).wDayOfWeek, weekday) << "date-time " << r[1];
        }
    }
    EXPECT_GT(encoded, 1000);
    EXPECT_GT(decoded, 1000);
    EXPECT_GT(weekdays, 1000);
    EXPECT_GT(weeks, 1000);
    EXPECT_GT(datetimes, 1000);
}

// The seasons are estimates from the 2010 events and a tropical year of 365.2437 days: within a
// minute of the ephemeris in 2010 and within six hours from 1900 to 2100. The signs' first days
// are the calendar's fixed ones: each within two days of the sun's entry into the sign.
TEST_F(CalendarReference, SeasonsAndSigns) {
    KX_NEEDS_REF("seasons.tsv");
    int seasons = 0, signs = 0;
    for (const auto& r : refRows("seasons.tsv")) {
        const int year = refInt(r[1]), k = refInt(r[2]);
        if (r[0] == "season") {
            ++seasons;
            const double estimate[] = {m->springEquiox(year), m->summerSolstice(year), m->autumnEquiox(year),
                                       m->winterSolstice(year)};
            const double ephem = refDouble(r[3]);
            EXPECT_NEAR(estimate[k], ephem, year == 2010 ? 1.0 / 1440 : 0.25) << year << " event " << k;
        } else {
            ++signs;
            const Tzodiac* z = m->Zodiac(k);
            const int month = refInt(r[3]), day = refInt(r[4]);
            // The entry's day in the calendar's year of that month, against the sign's first day.
            const double entry = m->getJulianDate(2001, month, day, 0);
            const double first = m->getJulianDate(2001, z->startmonth, z->startday, 0);
            EXPECT_LE(std::fabs(entry - first), 2.0) << year << " " << z->name;
            EXPECT_EQ(m->ZodiacFromDate(z->startmonth, z->startday), k);
        }
    }
    EXPECT_EQ(seasons, 201 * 4);
    EXPECT_EQ(signs, 201 * 12);
}

// Each Windows zone has one yearly rule, made from this year's changes of its tz database zone,
// and applied to every year. So in every year whose changes have the same shape as this year's
// (the same months, weekdays, which weekday of the month, wall-clock times and offsets), local
// times, daylight time and the way back to UTC must be those of the tz database, a second before
// and at each change and a day before and after it, and in a year without changes on one day; in
// years of another shape they may differ by design.
TEST_F(CalendarReference, WindowsZonesAgainstTheTzDatabase) {
    KX_NEEDS_REF("zones.tsv");
    const int ruleYear = m->thisYear();
    const auto rows = refRows("zones.tsv");
    // Per zone: its position in the list and the years of the rule year's shape.
    struct Zone {
        int index = -1;
        std::set<int> years;
    };
    std::map<std::string, Zone> zones;
    {
        std::map<std::string, std::map<int, std::string>> shapes;
        for (const auto& r : rows)
            if (r[0] == "year") shapes[r[1]][refInt(r[2])] = r[3];
        for (const auto& [name, years] : shapes) {
            Zone& z = zones[name];
            z.index = m->TimeZones()->IndexOf(name);
            const auto rule = years.find(ruleYear);
            for (const auto& [year, shape] : years)
                if (rule != years.end() && shape == rule->second) z.years.insert(year);
        }
    }
    auto yearOf = [&](double unixSecs) { return m->DateTimeToSysTime(fromUnix(unixSecs)).wYear; };
    std::set<std::string> zonesChecked;
    int checked = 0;
    for (const auto& r : rows) {
        if (r[0] != "change" && r[0] != "sample") continue;
        const std::string& name = r[1];
        const Zone& zone = zones[name];
        const double at = refDouble(r[2]);
        auto covered = [&](double t) { return zone.years.count(yearOf(t)) > 0; };
        if (r[0] == "change") {
            if (!covered(at) || !covered(at - 86400) || !covered(at + 86400)) continue;
            const double before = refDouble(r[3]), after = refDouble(r[4]);
            // By name at the change, by position a day either side.
            EXPECT_NEAR(m->localtimeFromName(name, sysOf(m, at - 1)), fromUnix(at - 1 + before), 1e-8)
                << name << " before the change at " << r[2];
            EXPECT_NEAR(m->localtimeFromName(name, sysOf(m, at)), fromUnix(at + after), 1e-8)
                << name << " at the change at " << r[2];
            EXPECT_NEAR(m->LocalTimeFromIndex(zone.index, sysOf(m, at - 86400)),
                        fromUnix(at - 86400 + before), 1e-8)
                << name << " a day before the change at " << r[2];
            EXPECT_NEAR(m->LocalTimeFromIndex(zone.index, sysOf(m, at + 86400)), fromUnix(at + 86400 + after),
                        1e-8)
                << name << " a day after the change at " << r[2];
            if (m->Tzi(name).DaylightBias != 0) {
                EXPECT_EQ(m->isDaylightSaving(name, sysOf(m, at)), r[5] == "1") << name << " at " << r[2];
            }
            // Three hours either side lies outside any skipped or repeated hour.
            EXPECT_NEAR(m->GMTfromLocalTime(name, fromUnix(at - 3 * 3600 + before)), fromUnix(at - 3 * 3600),
                        1e-8)
                << name << " back to UTC before " << r[2];
            EXPECT_NEAR(m->GMTfromLocalTime(name, fromUnix(at + 3 * 3600 + after)), fromUnix(at + 3 * 3600),
                        1e-8)
                << name << " back to UTC after " << r[2];
        } else {
            if (!covered(at)) continue;
            EXPECT_NEAR(m->LocalTimeFromIndex(zone.index, sysOf(m, at)), fromUnix(at + refDouble(r[3])), 1e-8)
                << name << " on " << r[2];
            if (yearOf(at) == ruleYear) {
                double hours = 0;
                m->isDaylightSaving(name, sysOf(m, at), hours);
                EXPECT_DOUBLE_EQ(hours * 3600, refDouble(r[3])) << name << " on " << r[2];
            }
        }
        ++checked;
        zonesChecked.insert(name);
    }
    // Every zone is checked at least in the year of its rule, and each is in the list.
    EXPECT_EQ(zonesChecked.size(), zones.size());
    for (const auto& [name, zone] : zones) EXPECT_GE(zone.index, 0) << name;
    EXPECT_GT(checked, 10000);
}
