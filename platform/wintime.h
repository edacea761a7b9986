#pragma once
// Windows time records, the time-zone conversions of the kernel and the locale's calendar names.
// The conversions with a zone record are plain arithmetic on the record, so any thread may call
// them; the computer's own zone is the C library's (the system tz database).
#include <cstdint>
#include <string>

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0; // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// A zone's rule. Bias is in minutes, UTC = local time + bias. StandardDate and DaylightDate give
// when standard and daylight time begin, as local wall-clock times before the change: with wYear 0
// they recur yearly (wMonth, wDayOfWeek, wDay 1-4 = that occurrence of the weekday, 5 = the last,
// wHour, wMinute ...); with a year they name one fixed day. wMonth 0 means the zone has no
// daylight time.
struct TIME_ZONE_INFORMATION {
    int32_t Bias = 0;
    std::u16string StandardName;
    SYSTEMTIME StandardDate;
    int32_t StandardBias = 0;
    std::u16string DaylightName;
    SYSTEMTIME DaylightDate;
    int32_t DaylightBias = 0;
};

// The current UTC time from the system clock.
void GetSystemTime(SYSTEMTIME& st);
// UTC to the local time of a zone; a null zone is the computer's own zone. False when the UTC time
// is not a valid date and time (local is then left as it was).
bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME& utc,
                                     SYSTEMTIME& local);
// Local time of a zone to UTC. A local time repeated when daylight time ends is taken as daylight
// time; one skipped when it begins is shifted by the daylight bias.
bool TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME& local,
                                     SYSTEMTIME& utc);

// ---- locale ----
inline constexpr uint32_t LOCALE_SDAYNAME1 = 0x2A; // Monday; ..7 is Sunday
inline constexpr uint32_t LOCALE_SABBREVDAYNAME1 = 0x31;
inline constexpr uint32_t LOCALE_SMONTHNAME1 = 0x38; // January; ..12 follow
inline constexpr uint32_t LOCALE_SABBREVMONTHNAME1 = 0x44;
// The text the user's locale gives for a locale item; empty when it has none (unknown items too).
std::string GetLocaleInfo(uint32_t lctype);
