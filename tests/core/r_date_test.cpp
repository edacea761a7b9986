/*
 * Checks the calendar manager and the TlongTime value against hand-picked cases whose answers are
 * written out in the tests. The fixture fetches the manager and sets English names and the 24-hour
 * clock, because the expected texts depend on both. Most tests walk a table of inputs and expected
 * results, then try the limits: not-a-number, months out of range, years before the common era,
 * and the switch from Julian 4 October 1582 to Gregorian 15 October. Decoding also leaves its
 * parts in the manager's own fields, which later calls read, so the order of calls matters there.
 * The value tests build on the same manager to work out the stamps and date-times they expect.
 */
#include "r_date.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {
struct EnglishDates : ::testing::Test {
    TdateMan* m = getDateman();
    void SetUp() override {
        m->inEnglish = true;
        m->useAmPm = false;
    }
    // Sets fixed values rather than the ones found in SetUp. It runs even after a failed
    // assertion, so a test may change either switch in its body without cleaning up.
    void TearDown() override {
        m->inEnglish = false;
        m->useAmPm = false;
    }
    // Adds milliseconds as a fraction of a day: 500 ms is 500 / 86400000, about 0.0000058. Plain
    // addition only suits dates from 1899-12-30 on; before that the time of day counts away from
    // zero.
    TDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return m->EncodeDateTime(y, mo, d, h, mi, s) + ms / 86400000.0;
    }
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

// ---- Julian dates ----

TEST_F(EnglishDates, JulianDatesOfKnownDays) {
    // Julian days begin at noon, so midnights end in .5. Years have no 0: 31 December of year -1
    // is 1721422.5, one day before 1 January of year 1. The two days around the calendar switch
    // differ by exactly 1 although their dates are eleven apart.
    struct Case {
        const char* name;
        int y, m, d;
        double hours, jd;
    } cases[] = {
        {"J2000", 2000, 1, 1, 12, 2451545.0},
        {"date-time zero", 1899, 12, 30, 0, 2415018.5},
        {"forever", 9999, 1, 1, 0, 5373119.5},
        {"start of the count", -4713, 1, 1, 12, 0.0},
        {"first Gregorian day", 1582, 10, 15, 0, 2299160.5},
        {"last Julian day", 1582, 10, 4, 0, 2299159.5},
        {"1 BC is year 0 of the count", -1, 12, 31, 0, 1721422.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(m->getJulianDate(c.y, c.m, c.d, c.hours), c.jd);
    }
    // Month 0 with day 0 is accepted and means the last day of the year before.
    EXPECT_DOUBLE_EQ(m->getJulianDate(2010, 0, 0, 0), m->getJulianDate(2009, 12, 31, 0));
    EXPECT_DOUBLE_EQ(m->EncodeJulian(2000, 1, 1, 18, 0, 0), 2451545.25);
    // Not-a-number hours give 0.0, the same number as the start of the count.
    EXPECT_EQ(m->getJulianDate(2000, 1, 1, notANumber), 0.0);
}

TEST_F(EnglishDates, DecodeJulianAcrossTheCalendarSwitch) {
    // Seconds are rounded, so 24 - 0.3 / 3600 hours, which is 23:59:59.7, must carry through
    // minute, hour, day, month and year. Day -0.75 lies a quarter day before the midnight at -0.5
    // that opens 1 January, hence 18:00 on 31 December of year -4714.
    struct Case {
        const char* name;
        double jd;
        int y, m, d, h, mi, s;
    } cases[] = {
        {"always", 0.0, -4713, 1, 1, 12, 0, 0},
        {"forever", 5373119.5, 9999, 1, 1, 0, 0, 0},
        {"first Gregorian day", 2299160.5, 1582, 10, 15, 0, 0, 0},
        {"last Julian day", 2299159.5, 1582, 10, 4, 0, 0, 0},
        {"J2000", 2451545.0, 2000, 1, 1, 12, 0, 0},
        {"seconds round into the new year", m->getJulianDate(2010, 12, 31, 24 - 0.3 / 3600), 2011, 1, 1, 0, 0,
         0},
        // 1500 is a Julian leap year: the carry lands on 29 February, not on 1 March.
        {"carry onto a Julian leap day", m->getJulianDate(1500, 2, 28, 24 - 0.3 / 3600), 1500, 2, 29, 0, 0,
         0},
        {"carry over the switch", m->getJulianDate(1582, 10, 4, 24 - 0.3 / 3600), 1582, 10, 15, 0, 0, 0},
        {"not a number gives the default date", notANumber, 2010, 12, 1, 0, 0, 0},
        // Before the start of the count the day and its hours count forward from midnight too.
        {"evening before the count", -0.75, -4714, 12, 31, 18, 0, 0},
        {"5000 BC", -104753.25, -5000, 3, 15, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int y, mo, d, h, mi, s;
        m->DecodeJulian(c.jd, y, mo, d, h, mi, s);
        EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({c.y, c.m, c.d, c.h, c.mi, c.s}));
        // The decoded parts are also kept in the manager, where callers read them after calls that
        // return only a number.
        EXPECT_EQ(m->fyear, c.y);
        EXPECT_EQ(m->fsec, c.s);
    }
}

TEST_F(EnglishDates, JulianRoundTripOverTwoMillennia) {
    // The quarter day in the step moves the time through midnight, 06:00, noon and 18:00 in turn,
    // over about 4000 years and 39,000 instants. The tolerance of 1e-6 day is under a tenth of a
    // second, so an error of one second fails.
    for (double jd = 1355807.5; jd < 2816787.5; jd += 37.25) {
        int y, mo, d, h, mi, s;
        m->DecodeJulian(jd, y, mo, d, h, mi, s);
        ASSERT_NEAR(m->EncodeJulian(y, mo, d, h, mi, s), jd, 1e-6) << y << "-" << mo << "-" << d;
    }
}

TEST_F(EnglishDates, DateTimesAndJulianDates) {
    EXPECT_DOUBLE_EQ(m->DateTimeToJulian(dt(2000, 1, 1, 12)), 2451545.0);
    // Near 2.45 million a double resolves about 5e-10 day, so 1e-9 is close to the tightest
    // tolerance that can hold while still proving that the half second is kept.
    EXPECT_NEAR(m->DateTimeToJulian(dt(2000, 1, 1, 12, 0, 0, 500)), 2451545.0 + 0.5 / 86400, 1e-9);
    // The half second is in the returned number only; fmilli reads 0 afterwards.
    EXPECT_EQ(m->fmilli, 0);
    EXPECT_DOUBLE_EQ(m->DateTimeToJulian(notANumber), m->getJulianDate(2010, 12, 1, 0));
    // This is a tenth of a day before date-time zero (2415018.5); the result is held at 0.0
    // instead of going negative.
    EXPECT_DOUBLE_EQ(m->DateTimeFromJulian(2415018.4), 0.0);
    EXPECT_DOUBLE_EQ(m->DateTimeFromJulian(2451545.0), dt(2000, 1, 1, 12));
    TDateTime out = 0;
    m->DecodeJulian(2451545.25, out);
    EXPECT_DOUBLE_EQ(out, dt(2000, 1, 1, 18));
    m->DecodeJulian(0.0, out); // year 4713 BC has no date-time
    EXPECT_EQ(out, m->defaultdate);
    // A whole day is a midnight, so the fraction must be .5; 2455197.0 is a noon.
    EXPECT_TRUE(m->WholeDay(2455196.5));
    EXPECT_FALSE(m->WholeDay(2455197.0));
}

// ---- calendar arithmetic ----

TEST_F(EnglishDates, MonthLengthsAndDayNumbers) {
    // Year -4 is no leap year: with no year 0 it stands for -3 in a continuous count, which 4 does
    // not divide. Months outside 1 to 12 have 0 days.
    struct Case {
        int y, m, days;
    } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {-4, 2, 28},       {2023, 12, 31},
                 {2023, 0, 0},  {2023, 13, 0}, {2023, -5, 0}, {2023, INT_MAX, 0}};
    for (const Case& c : cases) EXPECT_EQ(m->DaysInMonth(c.y, c.m), c.days) << c.y << "-" << c.m;

    EXPECT_EQ(m->dayOfyear(2024, 1, 1), 1);
    EXPECT_EQ(m->dayOfyear(2024, 12, 31), 366);
    // Month 99 adds the twelve month lengths and then the day: 365 + 1 = 366.
    EXPECT_EQ(m->dayOfyear(2023, 99, 1), 366); // no read past December
    int mo = 0, d = 0;
    // January's 31 days and February's 29 make day 60 the leap day. Day numbers outside the year
    // are held at its first or last day.
    m->reverseDayOfYear(60, 2024, mo, d);
    EXPECT_EQ(std::make_pair(mo, d), std::make_pair(2, 29));
    m->reverseDayOfYear(0, 2024, mo, d);
    EXPECT_EQ(std::make_pair(mo, d), std::make_pair(1, 1));
    m->reverseDayOfYear(400, 2023, mo, d);
    EXPECT_EQ(std::make_pair(mo, d), std::make_pair(12, 31));
}

TEST_F(EnglishDates, WeekdaysNamesAndWeeks) {
    // dayOfWeek counts from Sunday as 0, while DayName counts from Monday as 0. That is why a
    // weekday is passed on less 1: Thursday is 4 and becomes 3, and Sunday becomes -1, which
    // DayName has to wrap round to 6.
    EXPECT_EQ(m->dayOfWeek(2000, 1, 2), 0);
    EXPECT_EQ(m->dayOfWeek(2024, 2, 29), 4);
    EXPECT_EQ(m->DayName(m->dayOfWeek(2024, 2, 29) - 1), "Thursday");
    EXPECT_EQ(m->DayName(-1), "Sunday");
    EXPECT_EQ(m->DayName(6), "Sunday");
    EXPECT_EQ(m->DayName(7), "Monday");
    // The remainder of a negative number is negative in C++: INT_MIN % 7 is -2, and adding 7 gives
    // 5. Negating INT_MIN first would overflow.
    EXPECT_EQ(m->DayName(INT_MIN), m->DayName(INT_MIN % 7 + 7));
    EXPECT_EQ(m->dayOfWeekDt(dt(2000, 1, 2, 23, 59)), 0);
    int dom = 0;
    EXPECT_EQ(m->dayOfWeekDt(dt(2024, 2, 29), dom), 4);
    EXPECT_EQ(dom, 29);
    EXPECT_EQ(m->minuteDt(dt(2024, 2, 29, 13, 47)), 47);

    // Weeks start on Monday and belong to the year that holds their Thursday. 29 December 2008 is
    // a Monday whose Thursday is 1 January 2009, so it is in week 1; 1 January 2010 is a Friday
    // and still belongs to week 53 of 2009.
    struct Case {
        int y, m, d, week;
    } weeks[] = {{2010, 1, 1, 53},
                 {2008, 12, 29, 1},
                 {2010, 1, 4, 1},
                 {2020, 12, 31, 53},
                 {2024, 7, 4, 27},
                 // The days before week 1 are in the last week of the year before: 52 after a year of
                 // 52 weeks.
                 {2011, 1, 1, 52},
                 {2011, 1, 2, 52},
                 {2022, 1, 1, 52},
                 {2021, 1, 3, 53},
                 {2016, 1, 1, 53}};
    for (const Case& c : weeks)
        EXPECT_EQ(m->weekOfYear(c.y, c.m, c.d), c.week) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(EnglishDates, MonthNamesAndIndexes) {
    EXPECT_EQ(m->MonthName(0), "January");
    EXPECT_EQ(m->MonthName(12), "");
    EXPECT_EQ(m->MonthName(-1), "");
    // MonthIndex counts from 0 and StrToMonthNumber from 1, so December is 11 here and September
    // is 9 below.
    EXPECT_EQ(m->MonthIndex("December"), 11);
    EXPECT_EQ(m->MonthIndex("DEC"), 11);
    EXPECT_EQ(m->MonthIndex("12"), 11);
    // An unknown name can fail in two ways: "Foo" returns -1, but "x" throws, so a caller has to
    // handle both.
    EXPECT_EQ(m->MonthIndex("Foo"), -1);
    EXPECT_THROW((void)m->MonthIndex("x"), EConvertError);
    EXPECT_EQ(m->StrToMonthNumber("sept"), 9);
    EXPECT_EQ(m->StrToMonthNumber("nothing"), -1);
    m->inEnglish = false; // the locale's own names
    // The names depend on the locale of the machine, so only their presence and the way back from
    // name to number can be checked.
    EXPECT_FALSE(m->MonthName(0).empty());
    EXPECT_EQ(m->StrToMonthNumber(m->MonthName(0)), 1);
    EXPECT_FALSE(m->DayName(3).empty());
}

TEST_F(EnglishDates, DateTimeEncodingAndFailures) {
    EXPECT_EQ(m->defaultdate, EncodeDate(2010, 12, 1));
    // Parts that make no real date or time give the default date, not an exception: 30 February,
    // year 0, hour 24 and month 13.
    EXPECT_EQ(m->EncodeDateTime(2010, 2, 30, 0, 0, 0), m->defaultdate);
    EXPECT_EQ(m->EncodeDateTime(0, 1, 1, 0, 0, 0), m->defaultdate);
    EXPECT_EQ(m->EncodeDateTime(2010, 1, 1, 24, 0, 0), m->defaultdate);
    EXPECT_EQ(m->EncodeDateTime(2010, 13, 1, 6.0), m->defaultdate);
    // Before 1899-12-30 the time counts away from zero, so the hours stay on their own day.
    int y, mo, d, h, mi, s, ms;
    // 29 December 1899 is day -1, so six in the morning is -1.25; -0.75 would be read as 18:00 on
    // 30 December.
    m->DecodeDateTime(m->EncodeDateTime(1899, 12, 29, 6.0), y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h}), std::vector<int>({1899, 12, 29, 6}));
    // 3e6 days lies past the year 9999, the end of the date-time range. A failed split gives the
    // default date at midnight, and a failed time split gives zeros.
    for (double bad : {notANumber, std::numeric_limits<double>::infinity(), -1e12, 3e6}) {
        m->DecodeDateTime(bad, y, mo, d, h, mi, s, ms);
        EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({2010, 12, 1, 0, 0, 0, 0}));
        m->DecodeTimeDT(bad, h, mi, s, ms);
        EXPECT_EQ(h + mi + s + ms, 0);
    }
    // The one-argument form leaves the parts in the manager, and EncodeDateTime() without
    // arguments builds from them. Another decode between the two calls would change the result.
    m->DecodeDateTime(dt(2011, 3, 4, 5, 6, 7));
    EXPECT_EQ(m->EncodeDateTime(), dt(2011, 3, 4, 5, 6, 7));
}

// ---- text forms ----

TEST_F(EnglishDates, SqlStampsWritten) {
    EXPECT_EQ(m->SQLtimestamp(2010, 12, 1, 9, 5, 0), "2010-12-01 09:05:00");
    // The year is written without padding and keeps its sign, while the other parts have two
    // digits. Such stamps therefore don't sort as text.
    EXPECT_EQ(m->SQLtimestamp(-500, 3, 7, 0, 0, 0), "-500-03-07 00:00:00");
    EXPECT_EQ(m->SQLtimestamp(500, 3, 7, 0, 0, 0), "500-03-07 00:00:00");
    EXPECT_EQ(m->SQLtimestamp(0.0), "-4713-01-01 12:00:00");
    // The forms ending in 2 write words for the two ends of the range; the plain form above writes
    // 0.0 as a date.
    EXPECT_EQ(m->SQLtimestamp2(0.0), "Always");
    EXPECT_EQ(m->SQLtimestamp2(julianForever), "Forever");
    EXPECT_EQ(m->SQLtimestamp2(2451545.0), "2000-01-01 12:00:00");
    EXPECT_EQ(m->SQLdatestamp2(2451545.0), "2000-01-01");
    EXPECT_EQ(m->SQLdatestamp2(0.0), "Always");
    EXPECT_EQ(m->SQLtimestampDT(dt(2010, 12, 1, 9, 5, 7, 42), true), "2010-12-01 09:05:07.042");
    EXPECT_EQ(m->SQLtimeOnlyStampDT(dt(2010, 12, 1, 9, 5, 7, 42), true), "09:05:07.042");
    EXPECT_EQ(m->SQLtimeOnlyStampDT(dt(2010, 12, 1, 9, 5, 7, 42), false), "09:05:07");
    EXPECT_EQ(m->SQLdatestampDT(dt(2010, 12, 1)), "2010-12-01");
    // The two forms fail differently: the date form says so in its text, the timestamp form writes
    // the default date.
    EXPECT_EQ(m->SQLdatestampDT(notANumber), "invalid date");
    EXPECT_EQ(m->SQLtimestampDT(notANumber), "2010-12-01 00:00:00");
    EXPECT_EQ(m->SQLdatestamp().size(), 10u);
    EXPECT_EQ(m->SQLtimestamp().size(), 19u);
}

TEST_F(EnglishDates, SqlStampsRead) {
    // Missing parts roll the date back instead of failing: month 0 of 2010 is December 2009, and
    // day 0 of December is 30 November. The $ marks a hexadecimal number, so $C is month 12.
    struct Case {
        const char* name;
        const char* text;
        double jd;
    } cases[] = {
        {"full stamp", "2010-12-01 09:05:00", m->EncodeJulian(2010, 12, 1, 9, 5, 0)},
        {"date alone", "2010-12-01", m->EncodeJulian(2010, 12, 1, 0, 0, 0)},
        {"year alone reads month 0", "2010", m->EncodeJulian(2009, 12, 1, 0, 0, 0)},
        {"no day reads day 0", "2010-12", m->EncodeJulian(2010, 11, 30, 0, 0, 0)},
        {"BC year", "-500-03-07 00:00:00", m->EncodeJulian(-500, 3, 7, 0, 0, 0)},
        {"T separator stops at the day", "2010-12-01T10:00", m->EncodeJulian(2010, 12, 1, 0, 0, 0)},
        {"hexadecimal part", "2010-$C-01", m->EncodeJulian(2010, 12, 1, 0, 0, 0)},
        {"empty", "", 0.0},
        {"always", "always", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(m->SQLtime(c.text), c.jd);
    }
    m->SQLtime("-500-03-07 00:00:00");
    EXPECT_EQ(m->fyear, -500);
    EXPECT_DOUBLE_EQ(m->SQLtimeDT("2000-01-01 12:00:00"), dt(2000, 1, 1, 12));
    // Empty text gives date-time zero, 30 December 1899, and not the default date.
    EXPECT_EQ(m->SQLtimeDT(""), 0.0);

    // Written and read back, across the switch and before the common era.
    for (double jd : {2299159.5, 2299160.5, 1000000.25, 2451545.0, 2816787.75}) {
        SCOPED_TRACE(jd);
        // The samples fall on quarter days, so stamps in whole seconds lose nothing of them.
        EXPECT_NEAR(m->SQLtime(m->SQLtimestamp(jd)), jd, 1e-6);
    }

    int y, mo, d, h, mi, s;
    m->SQLdate("forever", y, mo, d, h, mi, s);
    EXPECT_EQ(std::vector<int>({y, mo, d}), std::vector<int>({9999, 1, 1}));
    m->SQLdate("", y, mo, d, h, mi, s);
    // The parts form marks empty text with year -9999, the year TlongTime writes for Always,
    // whereas SQLtime returns 0.0 for the same text.
    EXPECT_EQ(y, -9999);
    TDateTime out = 0;
    m->SQLdate("2010-06-05 07:08:09", out);
    EXPECT_DOUBLE_EQ(out, dt(2010, 6, 5, 7, 8, 9));
    // No date-time can stand for these, so the default date comes back; the long year must not
    // overflow into a believable one.
    for (const char* bad : {"garbage", "always", "2010-13-40", "99999999999999-01-01"}) {
        m->SQLdate(bad, out);
        EXPECT_EQ(out, m->defaultdate) << bad;
    }
}

TEST_F(EnglishDates, TimeTexts) {
    // With the seconds flag given as true the milliseconds are rounded: 59.6 seconds become 60 and
    // carry to 12:35:00, and 3.5 goes to the even 4. Rounding over midnight wraps to 00:00:00, and
    // the text doesn't show that the day has changed. With false nothing is rounded up, so
    // 12:34:59.6 stays 12:34.
    struct Case {
        const char* name;
        TDateTime value;
        bool seconds;
        const char* text;
    } rounded[] = {
        {"rounds up into the minute", dt(2010, 1, 1, 12, 34, 59, 600), true, "12:35:00"},
        {"rounds over midnight", dt(2010, 1, 1, 23, 59, 59, 700), true, "00:00:00"},
        {"half second to even", dt(2010, 1, 1, 1, 2, 3, 500), true, "01:02:04"},
        {"without seconds", dt(2010, 1, 1, 12, 34, 59, 600), false, "12:34"},
        {"failed split", notANumber, true, "00:00:00"},
    };
    for (const Case& c : rounded) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m->TimeStrDT(c.value, c.seconds), c.text);
    }
    // Without the flag the seconds are cut, not rounded.
    EXPECT_EQ(m->TimeStrDT(dt(2010, 1, 1, 12, 34, 59, 600)), "12:34:59");
    EXPECT_EQ(m->TimeStrDT(dt(2010, 1, 1, 12, 34, 59, 6), true, true), "12:34:59.006");

    EXPECT_EQ(m->TimeStrAMPM(0, 0), "12 midnight");
    EXPECT_EQ(m->TimeStrAMPM(12, 0), "12 Noon");
    EXPECT_EQ(m->TimeStrAMPM(0, 5), "12:05 a.m.");
    EXPECT_EQ(m->TimeStrAMPM(12, 30), "12:30 p.m.");
    EXPECT_EQ(m->TimeStrAMPM(13, 7, 9), "1:07:09 p.m.");
    EXPECT_EQ(m->TimeStrAMPM(0, 0, 1), "12:00:01 a.m.");
    // Rounding comes before the choice of words, so 23:59:59.7 reads as midnight.
    EXPECT_EQ(m->TimeStrDTampm(dt(2010, 1, 1, 23, 59, 59, 700), true), "12 midnight");
    EXPECT_EQ(m->TimeStrDTampm(dt(2010, 1, 1, 9, 15)), "9:15:00 a.m.");
    EXPECT_EQ(m->TimeStr(2451545.0), "12:00:00");

    m->useAmPm = true;
    EXPECT_EQ(m->TimeStr(18, 30), "6:30 p.m.");
    // The 12-hour form has no place for milliseconds and drops them.
    EXPECT_EQ(m->TimeStr(18, 30, 5, 250), "6:30:05 p.m.");
    EXPECT_EQ(m->TimeStrDT(dt(2010, 1, 1, 18, 30, 4, 600), true), "6:30:05 p.m.");
}

TEST_F(EnglishDates, DateTexts) {
    EXPECT_EQ(m->LongDateStr(2010, 12, 1), "1 December 2010");
    // Short months are not a plain cut to three letters: June stays whole, while September and
    // March are shortened.
    EXPECT_EQ(m->shortDateStr(2010, 6, 1), "1 June 2010");
    EXPECT_EQ(m->shortDateStr(2010, 9, 1), "1 Sep 2010");
    EXPECT_EQ(m->shortDateStr(2010, 3, 1), "1 Mar 2010");
    EXPECT_EQ(m->LongDateTimestr(2010, 12, 1, 9, 5), "1 December 2010 09:05");
    EXPECT_EQ(m->LongDateTimestrDT(dt(2010, 12, 1, 9, 5, 7)), "1 December 2010 09:05:07");
    EXPECT_EQ(m->LongDateTimestrDT(dt(2010, 12, 1, 9, 5, 7), false), "1 December 2010 09:05");
    EXPECT_EQ(m->LongDateTimestrDT(notANumber), "1 December 2010 00:00:00");
    EXPECT_EQ(m->LongDateStrDT(dt(2024, 2, 29, 23)), "29 February 2024");
    EXPECT_EQ(m->shortDateStrDT(dt(2024, 2, 29, 23)), "29 Feb 2024");
    // The forms without DT take a single number as a Julian date, so 0.0 is Always here; as a
    // date-time it would be 30 December 1899.
    EXPECT_EQ(m->LongDateStr(0.0), "Always");
    EXPECT_EQ(m->LongDateTimestr(julianForever), "Forever");
    EXPECT_EQ(m->LongDateStr(2299160.5), "15 October 1582");
    EXPECT_EQ(m->LongDateTimestr(2299159.75), "4 October 1582 06:00:00");
    EXPECT_EQ(m->LongDateStr(2010, 13, 1), "1  2010"); // no month name, no crash
}

TEST_F(EnglishDates, ReadingDatesAndFriendlyStamps) {
    // A true result means the text had a readable shape, not that the date exists: month 13 and
    // "Foo" succeed with the default date, which is the same 1 December 2010 as in the readable
    // rows. A month of "x" fails outright, and a time after the day is ignored.
    struct Case {
        const char* text;
        bool ok;
        TDateTime value;
    } cases[] = {
        {"20101201", true, EncodeDate(2010, 12, 1)},
        {"2010 Dec 1", true, EncodeDate(2010, 12, 1)},
        {"2010 12 01", true, EncodeDate(2010, 12, 1)},
        {"2010-12-01T10:00", true, EncodeDate(2010, 12, 1)},
        {"20101301", true, EncodeDate(2010, 12, 1)},
        {"2010 Foo 1", true, EncodeDate(2010, 12, 1)},
        {"2010/12/01", false, 0},
        {"2010 x 1", false, 0},
        {"2010 Dec", false, 0},
        {"abcd1201", false, 0},
        {"", false, 0},
        {"2010", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime out = 0;
        EXPECT_EQ(m->strToDate(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }
    // A time of midnight is dropped, and the stamps at the two ends of the range become words.
    EXPECT_EQ(m->SQLfriendly("2010-12-01 00:00:00"), "2010-12-01");
    EXPECT_EQ(m->SQLfriendly("9999-01-01 00:00:00"), "Forever");
    EXPECT_EQ(m->SQLfriendly("-4713-01-01 12:00:00"), "Always");
    EXPECT_EQ(m->SQLfriendly("2010-12-01 09:05:00"), "2010-12-01 09:05:00");
}

// ---- calendar value ----

TEST_F(EnglishDates, FreshValueIsNowInUtc) {
    TlongTime t;
    EXPECT_EQ(t.mode, 1);
    EXPECT_FALSE(t.undefined());
    TDateTime stamped = 0;
    m->SQLdate(t.timestamp(), stamped);
    // The stamp holds whole seconds and the clock runs on between the two readings, hence the five
    // seconds of play.
    EXPECT_NEAR(stamped, NowUTC(), 5.0 / 86400);
}

TEST_F(EnglishDates, AlwaysForeverAndUndefined) {
    TlongTime t;
    t.setAlways(true);
    EXPECT_EQ(t.timestamp(), "-9999-01-01 00:00:00");
    EXPECT_EQ(t.julian(), 0.0);
    EXPECT_EQ(t.dateTime(), EncodeDate(1900, 1, 1));
    t.setforever(true);
    EXPECT_EQ(t.timestamp(), "9999-01-01 00:00:00");
    EXPECT_EQ(t.julian(), julianForever);
    EXPECT_EQ(t.dateTime(), EncodeDate(9999, 1, 1));

    struct Case {
        const char* text;
        // Mode 0 is Always, 1 an ordinary moment and 2 Forever.
        int mode;
    } stamps[] = {{"-9999-01-01 00:00:00", 0},
                  {"9999-01-01 00:00:00", 2},
                  {"Always", 0},
                  {"FOREVER", 2},
                  {"2010-12-01 09:05:00", 1}};
    for (const Case& c : stamps) {
        t.setstamp(c.text);
        EXPECT_EQ(t.mode, c.mode) << c.text;
        EXPECT_FALSE(t.undefined());
    }
    // An empty stamp makes the value undefined, which also counts as Always, but keeps the date
    // parts it had. setforever(false) brings them back, so the texts below are those of the
    // table's last row, which must remain the ordinary stamp.
    t.setstamp("");
    EXPECT_TRUE(t.undefined());
    EXPECT_TRUE(t.always());
    EXPECT_EQ(t.LongDateTimeStr(), "undefined");
    EXPECT_EQ(t.timestamp(), "");
    t.setforever(false);
    EXPECT_FALSE(t.undefined());
    EXPECT_EQ(t.LongDateTimeStr(), "1 December 2010 09:05:00");
    EXPECT_EQ(t.LongDateStr(), "1 December 2010");
}

TEST_F(EnglishDates, ValueTimeZoneAndJulian) {
    TlongTime t;
    t.timeZone = 2;
    t.setstamp("2010-06-01 14:00:00");
    // The parts are local time and the Julian date is UTC: 14:00 in zone 2 is 12:00. setj adds the
    // zone again, which restores 14.
    EXPECT_DOUBLE_EQ(t.julian(), m->EncodeJulian(2010, 6, 1, 12, 0, 0));
    t.setj(t.julian());
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.timeInHours(), 14.0);
    EXPECT_DOUBLE_EQ(t.dateTime(), dt(2010, 6, 1, 14)); // the zone is not applied

    TlongTime other;
    other.timeZone = -5;
    // assign takes over the moment but keeps the target's own zone; a null source changes nothing.
    other.assign(&t);
    EXPECT_EQ(other.timeZone, -5);
    EXPECT_EQ(other.timestamp(), t.timestamp());
    other.assign(nullptr);
    EXPECT_EQ(other.timestamp(), t.timestamp());

    SYSTEMTIME sys;
    // The weekday is preset to show that asSysTime leaves it alone: 1 June 2010 was a Tuesday, yet
    // 6 remains. The hour has the zone added, 14 + 2 = 16.
    sys.wDayOfWeek = 6;
    t.asSysTime(sys);
    EXPECT_EQ(std::vector<int>({sys.wYear, sys.wMonth, sys.wDay, sys.wHour, sys.wDayOfWeek}),
              std::vector<int>({2010, 6, 1, 16, 6}));
    // Before 30 December 1899 too, where date-times count the time of day away from zero.
    const struct {
        const char* stamp;
        double zone;
        int y, mo, d, h;
    } early[] = {{"1850-06-01 14:00:00", 2, 1850, 6, 1, 16},
                 {"1850-06-01 23:00:00", 2, 1850, 6, 2, 1},
                 {"1899-12-29 23:00:00", 2, 1899, 12, 30, 1},
                 {"1899-12-30 01:00:00", -2, 1899, 12, 29, 23}};
    // The zone can't simply be added to the number near day zero: 01:00 on 30 December less two
    // hours would be -1/24, which reads as 01:00 on the same day instead of 23:00 the day before.
    for (const auto& c : early) {
        SCOPED_TRACE(c.stamp);
        TlongTime old;
        old.timeZone = c.zone;
        old.setstamp(c.stamp);
        old.asSysTime(sys);
        EXPECT_EQ(std::vector<int>({sys.wYear, sys.wMonth, sys.wDay, sys.wHour}),
                  std::vector<int>({c.y, c.mo, c.d, c.h}));
    }
}

TEST_F(EnglishDates, ValueArithmetic) {
    // A day too large for the new month is cut to its last day, and the year steps from -1
    // straight to 1, in both directions.
    struct Case {
        const char* name;
        const char* stamp;
        int months;
        const char* result;
    } months[] = {
        {"cut to February", "2011-01-31 00:00:00", 1, "2011-02-28 00:00:00"},
        {"back over a year", "2011-03-15 00:00:00", -13, "2010-02-15 00:00:00"},
        {"forward twelve", "2011-03-15 00:00:00", 12, "2012-03-15 00:00:00"},
        {"no year 0 going back", "1-01-15 00:00:00", -1, "-1-12-15 00:00:00"},
        {"no year 0 going forward", "-1-12-15 00:00:00", 1, "1-01-15 00:00:00"},
    };
    for (const Case& c : months) {
        SCOPED_TRACE(c.name);
        TlongTime t;
        t.setstamp(c.stamp);
        t.addMonth(c.months);
        EXPECT_EQ(t.timestamp(), c.result);
    }
    TlongTime huge;
    huge.addMonth(INT_MIN); // ends at once, no overflow
    EXPECT_GE(huge.month, 1);
    EXPECT_LE(huge.month, 12);

    TlongTime old;
    old.setstamp("1500-03-01 00:00:00");
    old.addTime(1);
    EXPECT_EQ(old.timestamp(), "1500-03-02 00:00:00");
    TlongTime modern;
    modern.setstamp("2024-02-28 12:00:00");
    // addTime counts in days: half a day reaches the start of 29 February, and one more day
    // reaches 1 March.
    modern.addTime(1.5);
    EXPECT_EQ(modern.timestamp(), "2024-03-01 00:00:00");
    TlongTime always;
    always.setAlways(true);
    always.addTime(5);
    EXPECT_TRUE(always.always());

    TlongTime z;
    z.setstamp("2010-01-01 00:00:00");
    // Set by hand because the stamp text carries no milliseconds and wholeday takes them into
    // account.
    z.millisecond = 0;
    EXPECT_TRUE(m->wholeday(z));
    z.millisecond = 1;
    EXPECT_FALSE(m->wholeday(z));
}

TEST_F(EnglishDates, ValueComparisons) {
    // A temporary made by this helper lives until the end of the full expression, so it may be
    // passed straight into a comparison.
    auto value = [](const char* stamp) {
        auto t = std::make_unique<TlongTime>();
        t->setstamp(stamp);
        return t;
    };
    auto always = value("always"), forever = value("forever");
    auto y500 = value("500-01-01 00:00:00"), y2010 = value("2010-01-01 00:00:00");
    auto bc500 = value("-500-01-01 00:00:00"), bc1000 = value("-1000-01-01 00:00:00");
    // Years must be compared as numbers: as text, "500" would sort after "2010".
    EXPECT_FALSE(y500->Greater(*y2010));
    EXPECT_TRUE(y2010->Greater(*y500));
    EXPECT_TRUE(bc500->Greater(*bc1000));
    EXPECT_TRUE(y500->Greater(*always));
    EXPECT_FALSE(y500->Greater(*forever));
    // Greater is strict at both ends: Always is not greater than Always, nor Forever than Forever,
    // while GreaterOrEqual holds for both pairs.
    EXPECT_FALSE(always->Greater(*always));
    EXPECT_TRUE(forever->Greater(*y2010));
    EXPECT_FALSE(forever->Greater(*forever));
    EXPECT_TRUE(y2010->GreaterOrEqual(*value("2010-01-01 00:00:00")));
    EXPECT_FALSE(y500->GreaterOrEqual(*y2010));
    EXPECT_TRUE(always->GreaterOrEqual(*always));
    EXPECT_FALSE(always->GreaterOrEqual(*y500));
    EXPECT_TRUE(forever->GreaterOrEqual(*forever));

    // Against an end of the range the difference is a fixed 9999 with a sign, not a real count of
    // days; two equal ends give 0.
    EXPECT_EQ(always->DaysGreaterThan(*y2010), -9999);
    EXPECT_EQ(y2010->DaysGreaterThan(*always), 9999);
    EXPECT_EQ(y2010->DaysGreaterThan(*forever), -9999);
    EXPECT_EQ(forever->DaysGreaterThan(*forever), 0);
    EXPECT_DOUBLE_EQ(value("2010-01-02 12:00:00")->DaysGreaterThan(*y2010), 1.5);
    // Across the switch the difference is counted in Julian days.
    EXPECT_DOUBLE_EQ(value("1582-10-15 00:00:00")->DaysGreaterThan(*value("1582-10-04 00:00:00")), 1.0);
}

// ---- seasons and zodiac ----

TEST_F(EnglishDates, SeasonsAndZodiac) {
    // 2010 is the base year, so the estimate is the stored event itself. Other years move by
    // multiples of 365.2437 days, about 5 hours 51 minutes more than 365 days.
    EXPECT_DOUBLE_EQ(m->springEquiox(2010), 2455276.230555);
    EXPECT_NEAR(m->springEquiox(2011) - m->springEquiox(2010), 365.2437, 1e-8);
    EXPECT_DOUBLE_EQ(m->summerSolstice(2010), 2455368.977777);
    EXPECT_DOUBLE_EQ(m->autumnEquiox(2010), 2455462.63125);
    EXPECT_EQ(m->SQLtimestamp(m->winterSolstice(2010)), "2010-12-21 23:38:00");

    // Sign 9 runs over the new year, so both 25 December and 10 January must find it. The day
    // isn't checked against the month's length: 30 February still gets a sign, but month 13 and
    // month 0 give -1.
    struct Case {
        int month, day, sign;
    } days[] = {{3, 21, 0},  {3, 20, 11}, {12, 25, 9}, {1, 10, 9},  {2, 30, 11},
                {13, 1, -1}, {0, 0, -1},  {7, 23, 4},  {10, 23, 6}, {INT_MIN, INT_MAX, -1}};
    for (const Case& c : days)
        EXPECT_EQ(m->ZodiacFromDate(c.month, c.day), c.sign) << c.month << "/" << c.day;

    // Zodiac wraps any number into the twelve signs, so the -1 that ZodiacFromDate returns for a
    // bad date would come out as Pisces; check for it first. 25 % 12 is 1, and INT_MIN wraps to -8
    // + 12 = 4.
    EXPECT_EQ(m->Zodiac(-1)->name, "Pisces");
    EXPECT_EQ(m->Zodiac(12)->name, "Aries");
    EXPECT_EQ(m->Zodiac(25)->name, "Taurus");
    EXPECT_EQ(m->Zodiac(INT_MIN), m->Zodiac(INT_MIN % 12 + 12));
    // The symbols have consecutive codes, sign 0 at 94 and sign 11 at 94 + 11 = 105.
    EXPECT_EQ(m->Zodiac(0)->ch, char32_t(94));
    EXPECT_EQ(m->Zodiac(11)->ch, char32_t(105));
    EXPECT_EQ(m->Zodiac(9)->startmonth, 12);
    EXPECT_EQ(m->Zodiac(9)->endday, 19);
}
