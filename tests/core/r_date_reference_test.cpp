// The calendar manager against tools others trust, on the data tools/refdata.sh makes: Julian
// dates, weekdays and week numbers against PyEphem and Python's calendar; equinoxes, solstices
// and the signs' first days against PyEphem's sun; the Windows time zones against zdump and
// Python's zoneinfo, every zone, 1900-2100, at each change of offset.
#include "r_date.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
                // A year without changes: daylight time all year or (mostly) never.
                EXPECT_EQ(m->isDaylightSaving(name, sysOf(m, at), hours), r[4] == "1")
                    << name << " on " << r[2];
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

namespace {

// A date-time from its parts, as the class library composes one: before 1899-12-30 the time of day
// counts away from zero like the date.
TDateTime dateTimeOf(int y, int mo, int d, int h, int mi, int s, int ms) {
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(y, mo, d, date) && TryEncodeTime(h, mi, s, ms, time));
    return date >= 0 ? date + time : date - time;
}

} // namespace

// Every written text form against Python's datetime and strftime with Babel's English month names,
// and every read form against a model of the reading rules that Python's strptime confirms
// wherever it reads the same text.
TEST_F(CalendarReference, TextFormsAsPythonWritesAndReadsThem) {
    KX_NEEDS_REF("texts.tsv");
    struct Restore {
        TdateMan* m;
        bool english = m->inEnglish, ampm = m->useAmPm;
        ~Restore() { m->inEnglish = english, m->useAmPm = ampm; }
    } restore{m};
    m->inEnglish = true;
    int written = 0, read = 0, dates = 0;
    for (const auto& r : refRows("texts.tsv")) {
        if (r[0] == "write") {
            ++written;
            ASSERT_EQ(r.size(), 26u);
            const int y = refInt(r[1]), mo = refInt(r[2]), d = refInt(r[3]), h = refInt(r[4]),
                      mi = refInt(r[5]), s = refInt(r[6]), ms = refInt(r[7]);
            const std::string* want = &r[8];
            const std::string what =
                r[1] + "-" + r[2] + "-" + r[3] + " " + r[4] + ":" + r[5] + ":" + r[6] + "." + r[7];
            m->useAmPm = false;
            std::vector<std::string> got = {m->SQLtimestamp(y, mo, d, h, mi, s),
                                            "",
                                            "",
                                            "",
                                            "",
                                            m->LongDateStr(y, mo, d),
                                            m->shortDateStr(y, mo, d),
                                            m->LongDateTimestr(y, mo, d, h, mi, s),
                                            m->LongDateTimestr(y, mo, d, h, mi),
                                            m->TimeStr(h, mi),
                                            m->TimeStr(h, mi, s),
                                            m->TimeStr(h, mi, s, ms),
                                            m->TimeStrAMPM(h, mi),
                                            m->TimeStrAMPM(h, mi, s)};
            for (size_t k = 0; k < got.size(); ++k)
                if (!got[k].empty()) {
                    EXPECT_EQ(got[k], want[k]) << what << " form " << k;
                }
            m->useAmPm = true;
            EXPECT_EQ(m->TimeStr(h, mi), want[12]) << what;
            EXPECT_EQ(m->TimeStr(h, mi, s), want[13]) << what;
            EXPECT_EQ(m->TimeStr(h, mi, s, ms), want[13]) << what;
            EXPECT_EQ(m->LongDateTimestr(y, mo, d, h, mi), want[5] + " " + want[12]) << what;
            if (y < 1) continue; // no date-time holds the years before the common era
            const TDateTime dt = dateTimeOf(y, mo, d, h, mi, s, ms);
            m->useAmPm = false;
            EXPECT_EQ(m->SQLtimestampDT(dt), want[0]) << what;
            EXPECT_EQ(m->SQLtimestampDT(dt, true), want[1]) << what;
            EXPECT_EQ(m->SQLdatestampDT(dt), want[2]) << what;
            EXPECT_EQ(m->SQLtimeOnlyStampDT(dt, false), want[3]) << what;
            EXPECT_EQ(m->SQLtimeOnlyStampDT(dt, true), want[4]) << what;
            EXPECT_EQ(m->LongDateStrDT(dt), want[5]) << what;
            EXPECT_EQ(m->shortDateStrDT(dt), want[6]) << what;
            EXPECT_EQ(m->LongDateTimestrDT(dt), want[7]) << what;
            EXPECT_EQ(m->LongDateTimestrDT(dt, false), want[8]) << what;
            EXPECT_EQ(m->TimeStrDT(dt, false), want[9]) << what;
            EXPECT_EQ(m->TimeStrDT(dt, false, true), want[11]) << what;
            EXPECT_EQ(m->TimeStrDT(dt), want[14]) << what;
            EXPECT_EQ(m->TimeStrDT(dt, true), want[15]) << what;
            EXPECT_EQ(m->TimeStrDTampm(dt, true), want[16]) << what;
            EXPECT_EQ(m->TimeStrDTampm(dt), want[17]) << what;
            EXPECT_EQ(m->TimeStrDTampm(dt, false), want[12]) << what;
        } else if (r[0] == "read") {
            ++read;
            const std::string& text = r[1];
            const std::vector<int> want = {refInt(r[2]), refInt(r[3]), refInt(r[4]),
                                           refInt(r[5]), refInt(r[6]), refInt(r[7])};
            const double jd = m->SQLtime(text);
            EXPECT_EQ(std::vector<int>({m->fyear, m->fmonth, m->fday, m->fhour, m->fmin, m->fsec}), want)
                << "SQLtime of \"" << text << "\"";
            if (r[8] != "-") {
                EXPECT_NEAR(jd, refDouble(r[8]), 1e-8) << "SQLtime of \"" << text << "\"";
            }
            if (text.empty() || text == "always") {
                EXPECT_EQ(jd, 0.0);
            }
            if (text.empty() || text == "always" || text == "forever") continue;
            std::vector<int> parts(6);
            m->SQLdate(text, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
            EXPECT_EQ(parts, want) << "SQLdate of \"" << text << "\"";
        } else if (r[0] == "date") {
            ++dates;
            TDateTime dt = -1;
            const bool ok = m->strToDate(r[1], dt);
            EXPECT_EQ(ok, r[2] == "1") << "strToDate of \"" << r[1] << "\"";
            if (!ok || r[2] != "1") continue;
            const int y = refInt(r[3]);
            const TDateTime want =
                y == 0 ? m->defaultdate : dateTimeOf(y, refInt(r[4]), refInt(r[5]), 0, 0, 0, 0);
            EXPECT_EQ(dt, want) << "strToDate of \"" << r[1] << "\"";
        }
    }
    EXPECT_GT(written, 3000);
    EXPECT_GT(read, 3000);
    EXPECT_GT(dates, 1500);
}

// Day and month names in other languages, and the dates written with them, against Babel. The
// locale is the process's, so each language is tried in a fresh run of this program with LC_ALL
// set (Russian declines its month names: a date shows the name as it stands alone).
TEST_F(CalendarReference, LocalNamesAsBabelHasThem) {
    KX_NEEDS_REF("texts.tsv");
    std::map<std::string, std::vector<std::vector<std::string>>> byLocale;
    for (const auto& r : refRows("texts.tsv"))
        if (r[0] == "name") byLocale[r[1]].push_back(r);
    ASSERT_EQ(byLocale.size(), 2u);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* kept = std::getenv("LC_ALL");
    const std::string keptValue = kept ? kept : "";
    for (const auto& [locale, rows] : byLocale) {
        setenv("LC_ALL", (locale + ".UTF-8").c_str(), 1);
        EXPECT_EXIT(
            {
                TdateMan* dm = getDateman();
                dm->inEnglish = false;
                int bad = 0;
                std::string december;
                for (const auto& r : rows) {
                    const int i = refInt(r[3]);
                    const std::string got = r[2] == "month" ? dm->MonthName(i) : dm->DayName(i);
                    if (r[2] == "month" && i == 11) december = r[4];
                    if (got != r[4]) {
                        std::fprintf(stderr, "%s %s %d: \"%s\", not \"%s\"\n", locale.c_str(), r[2].c_str(),
                                     i, got.c_str(), r[4].c_str());
                        ++bad;
                    }
                }
                if (dm->LongDateStr(2010, 12, 1) != "1 " + december + " 2010") ++bad;
                std::fflush(stderr);
                std::_Exit(bad ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << locale;
    }
    if (kept)
        setenv("LC_ALL", keptValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    GTEST_FLAG_SET(death_test_style, style);
}
