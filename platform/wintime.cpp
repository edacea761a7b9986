#include "wintime.h"
#include "civilimpl.h"
#include "sysutils.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <ctime>

namespace {
constexpr int64_t msPerMinute = 60000;
constexpr int64_t msPerDay = 86400000;

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// 0 = Sunday
int weekday(int64_t days) {
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

bool toMs(const SYSTEMTIME& st, int64_t& ms) {
    if (st.wYear < 1 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInAMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return false;
    ms = daysFromCivil(st.wYear, st.wMonth, st.wDay) * msPerDay + st.wHour * 3600000LL +
         st.wMinute * msPerMinute + st.wSecond * 1000LL + st.wMilliseconds;
    return true;
}

bool fromMs(int64_t ms, SYSTEMTIME& st) {
    const int64_t days = floorDiv(ms, msPerDay);
    const int64_t rest = ms - days * msPerDay;
    int64_t y, m, d;
    civilFromDays(days, y, m, d);
    if (y < 1 || y > 30827) return false;
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(m);
    st.wDay = static_cast<uint16_t>(d);
    st.wDayOfWeek = static_cast<uint16_t>(weekday(days));
    st.wHour = static_cast<uint16_t>(rest / 3600000);
    st.wMinute = static_cast<uint16_t>(rest / msPerMinute % 60);
    st.wSecond = static_cast<uint16_t>(rest / 1000 % 60);
    st.wMilliseconds = static_cast<uint16_t>(rest % 1000);
    return true;
}

int64_t yearOfMs(int64_t ms) {
    int64_t y, m, d;
    civilFromDays(floorDiv(ms, msPerDay), y, m, d);
    return y;
}

bool ruleUsable(const SYSTEMTIME& r) {
    return r.wMonth >= 1 && r.wMonth <= 12 && r.wDayOfWeek <= 6 && r.wDay >= 1 && r.wDay <= 31;
}

// The local wall-clock moment (in milliseconds) at which a rule fires in the given year.
int64_t ruleMoment(const SYSTEMTIME& r, int64_t year) {
    const int dim = DaysInAMonth(static_cast<int>(year), r.wMonth);
    int day;
    if (r.wYear != 0) {
        day = r.wDay > dim ? dim : r.wDay;
    } else {
        const int first = 1 + (r.wDayOfWeek - weekday(daysFromCivil(year, r.wMonth, 1)) + 7) % 7;
        day = first + (r.wDay > 5 ? 4 : r.wDay - 1) * 7;
        while (day > dim) day -= 7;
    }
    return daysFromCivil(year, r.wMonth, day) * msPerDay + r.wHour * 3600000LL + r.wMinute * msPerMinute +
           r.wSecond * 1000LL + r.wMilliseconds;
}

bool hasDaylight(const TIME_ZONE_INFORMATION& z) {
    return ruleUsable(z.StandardDate) && ruleUsable(z.DaylightDate);
}

// Daylight time is in force between its start and the start of standard time; in the southern
// hemisphere that span wraps over the new year.
bool inDaylight(int64_t t, int64_t start, int64_t end) {
    return start < end ? (t >= start && t < end) : !(t >= end && t < start);
}

bool utcIsDaylight(const TIME_ZONE_INFORMATION& z, int64_t utc) {
    if (!hasDaylight(z)) return false;
    const int64_t year = yearOfMs(utc - z.Bias * msPerMinute);
    const int64_t start = ruleMoment(z.DaylightDate, year) + (z.Bias + z.StandardBias) * msPerMinute;
    const int64_t end = ruleMoment(z.StandardDate, year) + (z.Bias + z.DaylightBias) * msPerMinute;
    return inDaylight(utc, start, end);
}

bool localIsDaylight(const TIME_ZONE_INFORMATION& z, int64_t local) {
    if (!hasDaylight(z)) return false;
    const int64_t year = yearOfMs(local);
    return inDaylight(local, ruleMoment(z.DaylightDate, year), ruleMoment(z.StandardDate, year));
}

// Offset of the computer's zone at a UTC moment; milliseconds count from 1970 here as everywhere in
// this file, so they go to the C library as they are.
int64_t systemOffsetMs(int64_t utcMs) {
    const time_t secs = static_cast<time_t>(floorDiv(utcMs, 1000));
    struct tm tmv {};
    if (!localtime_r(&secs, &tmv)) return 0;
    return static_cast<int64_t>(tmv.tm_gmtoff) * 1000;
}
} // namespace

void GetSystemTime(SYSTEMTIME& st) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    fromMs(ms, st);
}

bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME& utc,
                                     SYSTEMTIME& local) {
    int64_t ms;
    if (!toMs(utc, ms)) return false;
    int64_t localMs;
    if (!zone) {
        localMs = ms + systemOffsetMs(ms);
    } else {
        const int32_t bias =
            zone->Bias + (utcIsDaylight(*zone, ms) ? zone->DaylightBias : zone->StandardBias);
        localMs = ms - bias * msPerMinute;
    }
    SYSTEMTIME out;
    if (!fromMs(localMs, out)) return false;
    local = out;
    return true;
}

bool TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME& local,
                                     SYSTEMTIME& utc) {
    int64_t ms;
    if (!toMs(local, ms)) return false;
    int64_t utcMs;
    if (!zone) {
        // Two passes settle the offset also next to a change of the zone's offset.
        utcMs = ms;
        for (int pass = 0; pass < 2; ++pass) utcMs = ms - systemOffsetMs(utcMs);
    } else {
        const int32_t bias =
            zone->Bias + (localIsDaylight(*zone, ms) ? zone->DaylightBias : zone->StandardBias);
        utcMs = ms + bias * msPerMinute;
    }
    SYSTEMTIME out;
    if (!fromMs(utcMs, out)) return false;
    utc = out;
    return true;
}

std::string GetLocaleInfo(uint32_t lctype) {
    const QLocale locale = QLocale::system();
    QString s;
    if (lctype >= LOCALE_SDAYNAME1 && lctype < LOCALE_SDAYNAME1 + 7)
        s = locale.dayName(static_cast<int>(lctype - LOCALE_SDAYNAME1) + 1, QLocale::LongFormat);
    else if (lctype >= LOCALE_SABBREVDAYNAME1 && lctype < LOCALE_SABBREVDAYNAME1 + 7)
        s = locale.dayName(static_cast<int>(lctype - LOCALE_SABBREVDAYNAME1) + 1, QLocale::ShortFormat);
    else if (lctype >= LOCALE_SMONTHNAME1 && lctype < LOCALE_SMONTHNAME1 + 12)
        s = locale.standaloneMonthName(static_cast<int>(lctype - LOCALE_SMONTHNAME1) + 1,
                                       QLocale::LongFormat);
    else if (lctype >= LOCALE_SABBREVMONTHNAME1 && lctype < LOCALE_SABBREVMONTHNAME1 + 12)
        s = locale.standaloneMonthName(static_cast<int>(lctype - LOCALE_SABBREVMONTHNAME1) + 1,
                                       QLocale::ShortFormat);
    return s.toStdString();
}
