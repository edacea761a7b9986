/*
 * Converts dates and times between separate year-to-second numbers, date-times counted in days
 * from 1899-12-30, Julian dates, SYSTEMTIME records and texts. TlongTime holds one moment, or the
 * markers "always" and "forever", and leaves the calendar work to the shared TdateMan that
 * getDateman creates on first use. TdateMan reads the Windows time zones from the registry once,
 * when it is built, and later conversions look them up by name or list position. Several of its
 * methods also store the parts they decode in fyear to fmilli, and the encoders without arguments
 * read these back, so a call in between changes their result. Input that cannot be converted
 * mostly gives the default date, 1 December 2010, instead of an error.
 */
#include "r_date.h"

#include "registry.h"
#include "sysutils.h"
#include "unicode.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <tuple>

TdateMan* dateman = nullptr;

namespace {
// Monday comes first, as in the Windows LOCALE_SDAYNAME1 series that DayName uses for other
// languages. dayOfWeek counts from Sunday = 0, so its result is no index into this table.
const char* const englishDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};
const char* const englishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Lower case and three letters long, because MonthIndex lowers and cuts its text before comparing.
// These stay English whatever language MonthName answers in.
const char* const monthKeys[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
// February without its leap day; DaysInMonth adds that.
const int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const timeZonesKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
const char* const currentZoneKey = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";
const char* const fallbackZone = "GMT Standard Time";

const double tropicalYear = 365.2437;
// Julian dates of the four season starts in 2010. Other years are counted from these in steps of
// tropicalYear, so the anchors and the 2010 in the season methods belong together.
const double spring2010 = 2455276.230555;
const double summer2010 = 2455368.977777;
const double autumn2010 = 2455462.63125;
const double winter2010 = 2455552.484722;

// The class library counts the time of a date before 1899-12-30 away from zero, like the date.
TDateTime composeDT(TDateTime date, TDateTime time) {
    return date >= 0 ? date + time : date - time;
}

// Splits a date-time that lies within years 1-9999; false for anything else (NaN included).
bool splitDT(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& milli) {
    // The lower limit lies a whole day below the first accepted date, since the time of day of
    // such early dates counts downwards from the date. On false the output parts are left
    // untouched, so callers must fill them in themselves.
    if (!std::isfinite(dt) || dt <= -693594.0 || dt >= 2958466.0) return false;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, milli);
    return true;
}

// Pads a single digit to two, 7 to "07"; longer numbers are left as they are.
std::string str2(int v) {
    std::string s = IntToStr(v);
    return s.size() == 1 ? "0" + s : s;
}

std::string str3(int v) {
    std::string s = IntToStr(v);
    while (s.size() < 3) s = "0" + s;
    return s;
}

// The class library's integer reading: leading blanks, a sign and a hexadecimal prefix ("$", "0x",
// "x") are accepted. On failure value holds what the leading digits gave (0 when none).
bool valPart(const std::string& s, int& value) {
    // Set before any reading, so an empty text or a bare sign leaves 0 and returns false.
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    }
    int64_t acc = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Stops before the number would leave the int range. "99999999999" ends with 999999999 in
        // value and, as characters remain, returns false. The magnitude never passes 2147483647,
        // so negating the result cannot overflow.
        if (acc * base + d > 2147483647LL) break;
        acc = acc * base + d;
    }
    value = static_cast<int>(neg ? -acc : acc);
    return digits > 0 && i == s.size();
}

// Reads the parts of an SQL time stamp; the parts after one that is no whole number keep their
// starting values.
void readStamp(std::string t, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    year = 0;
    month = 1;
    day = 1;
    hour = minute = second = 0;
    bool ok = true;
    // Cuts the next part off the front of t together with its separator. When the separator is
    // missing, or is '\0', the whole rest is the part and t becomes empty.
    auto take = [&t](char sep) {
        std::string part;
        const size_t p = sep ? t.find(sep) : std::string::npos;
        if (p == std::string::npos) {
            part = t;
            t.clear();
        } else {
            part = t.substr(0, p);
            t.erase(0, p + 1);
        }
        return part;
    };
    // Once a part has failed, nothing more is taken from t. The failed part itself keeps its
    // leading digits: with seconds "05.250" the reading stops at the point and second is 5.
    auto read = [&](char sep, int& v) {
        if (ok) ok = valPart(take(sep), v);
    };
    // The minus of a negative year must go first, because '-' is also the separator: otherwise
    // "-4713-01-01" would give an empty year. The sign is put back after the year is read.
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) t.erase(0, 1);
    read('-', year);
    if (negative) year = -year;
    read('-', month);
    read(' ', day);
    // A stamp with a date alone ends here and keeps the time 00:00:00.
    if (!t.empty()) {
        read(':', hour);
        read(':', minute);
        read('\0', second);
    }
}

// The day of a year before the 1582 switch has no Gregorian leap day in DaysInMonth; the day after
// a date is therefore taken from the Julian day count itself.
void nextDayOf(const TdateMan& m, double jd, int& year, int& month, int& day) {
    double hours;
    // Callers come here when the time was rounded up to midnight, so jd is at most about half a
    // second short of the next day. Adding one second is enough to cross over, and the hours that
    // come back are not needed.
    m.DayFromJulian(jd + 1.0 / 86400.0, year, month, day, hours);
}

// Carries a second rounded up to 60 into the minute, the minute into the hour and the hour past
// midnight to 0; true when the time went past midnight.
bool carrySecond(int& hour, int& minute, int& second) {
    if (second == 60) {
        second = 0;
        ++minute;
    }
    if (minute == 60) {
        minute = 0;
        ++hour;
    }
    if (hour != 24) return false;
    hour = 0;
    return true;
}

// Splits the hours into whole hours and minutes and rounds just the seconds. A fraction slightly
// too small is repaired by the carry: 12.7499999 hours gives 12, 44 and 60 seconds, which
// carrySecond turns into 12:45:00. If the carry passes midnight, the date is taken again from the
// next day.
void julianParts(const TdateMan& m, double jd, int& year, int& month, int& day, int& hour, int& minute,
                 int& second) {
    double hours = 0;
    m.DayFromJulian(jd, year, month, day, hours);
    hour = static_cast<int>(std::trunc(hours));
    const double minutes = (hours - hour) * 60.0;
    minute = static_cast<int>(std::trunc(minutes));
    second = static_cast<int>(std::nearbyint((minutes - minute) * 60.0));
    if (carrySecond(hour, minute, second)) nextDayOf(m, jd, year, month, day);
}

// Reads the 44 bytes of a registry "TZI" value: three 32-bit biases, then the standard and
// daylight change dates of 16 bytes each, at 12 and 28. The numbers are put together byte by byte,
// low byte first, so neither alignment nor structure padding matters. b must have all 44 bytes.
TIME_ZONE_INFORMATION tziFromBytes(const uint8_t* b) {
    auto get32 = [b](int at) {
        return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                    static_cast<uint32_t>(b[at + 2]) << 16 |
                                    static_cast<uint32_t>(b[at + 3]) << 24);
    };
    auto getSys = [b](int at) {
        uint16_t w[8];
        for (int i = 0; i < 8; ++i) w[i] = static_cast<uint16_t>(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
        return SYSTEMTIME{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    };
    TIME_ZONE_INFORMATION t;
    t.Bias = get32(0);
    t.StandardBias = get32(4);
    t.DaylightBias = get32(8);
    t.StandardDate = getSys(12);
    t.DaylightDate = getSys(28);
    return t;
}

// Date-times before 1899-12-30 count their time of day away from zero (-1.25 is 29 December 06:00),
// so time is added and subtracted on a count of days that runs straight across that day.
double straightDays(TDateTime dt) {
    const double date = std::trunc(dt);
    return date + std::fabs(dt - date);
}

// The inverse of straightDays. For -0.75 the floor is -1 and the time 0.25, which composeDT joins
// to -1.25; truncating would have given day 0 and a negative time.
TDateTime fromStraightDays(double days) {
    const double date = std::floor(days);
    return composeDT(date, days - date);
}

// Returns def when the record holds no existing date or time, such as month 0. Without withMillis
// the milliseconds are dropped, not rounded.
TDateTime sysToDT(const SYSTEMTIME& s, bool withMillis, TDateTime def) {
    TDateTime date, time;
    if (!TryEncodeDate(s.wYear, s.wMonth, s.wDay, date) ||
        !TryEncodeTime(s.wHour, s.wMinute, s.wSecond, withMillis ? s.wMilliseconds : 0, time))
        return def;
    return composeDT(date, time);
}
} // namespace

// ---- TlongTime ----

TlongTime::TlongTime() {
    // A new object starts with the present UTC time. This constructor also runs while TdateMan is
    // being built and dateman is still null, so it must not call getDateman: that would start
    // building another TdateMan.
    SYSTEMTIME st;
    GetSystemTime(st);
    year = st.wYear;
    month = st.wMonth;
    day = st.wDay;
    hour = st.wHour;
    minute = st.wMinute;
    second = st.wSecond;
    millisecond = st.wMilliseconds;
}

// The modes are 0 for always, 1 for an ordinary date and 2 for forever. Passing false makes an
// ordinary date of any mode, using whatever parts the fields hold.
void TlongTime::setAlways(bool v) {
    mode = v ? 0 : 1;
    fundefined = false;
}

void TlongTime::setforever(bool v) {
    mode = v ? 2 : 1;
    fundefined = false;
}

// A null source changes nothing. timeZone is not copied, so getj and asSysTime go on using this
// object's own offset.
void TlongTime::assign(const TlongTime* source) {
    if (!source) return;
    year = source->year;
    month = source->month;
    day = source->day;
    hour = source->hour;
    minute = source->minute;
    second = source->second;
    millisecond = source->millisecond;
    mode = source->mode;
    fundefined = source->fundefined;
}

// The texts for always and forever begin with the year prefixes that setstamp looks for, and an
// undefined time gives the empty text that setstamp reads as undefined, so these states survive
// writing and reading back.
std::string TlongTime::getstamp() const {
    if (fundefined) return {};
    switch (mode) {
    case 0:
        return "-9999-01-01 00:00:00";
    case 1:
        return getDateman()->SQLtimestamp(year, month, day, hour, minute, second);
    case 2:
        return "9999-01-01 00:00:00";
    default:
        return {};
    }
}

// An empty text sets undefined and also mode 0, so methods that look at mode alone, such as getdt
// and Greater, treat an undefined time as always.
void TlongTime::setstamp(const std::string& value) {
    if (value.empty()) {
        fundefined = true;
        mode = 0;
        return;
    }
    fundefined = false;
    const std::string v = LowerCase(value);
    // The text is in lower case by now, so "Always" matches too. The year prefixes decide before
    // any parsing: "9999-12-31" becomes forever, not a date.
    if (v == "always" || v.rfind("-9999", 0) == 0) {
        mode = 0;
    } else if (v == "forever" || v.rfind("9999", 0) == 0) {
        mode = 2;
    } else {
        getDateman()->SQLdate(v, year, month, day, hour, minute, second);
        mode = 1;
    }
}

// Always and forever come out as ordinary dates, 1 January of 1900 and of 9999. Passing them back
// through setdt gives mode 1, so the marker is lost on that way.
TDateTime TlongTime::getdt() const {
    switch (mode) {
    case 0:
        return EncodeDate(1900, 1, 1);
    case 1:
        return getDateman()->EncodeDateTime(year, month, day, hour, minute, second);
    case 2:
        return EncodeDate(9999, 1, 1);
    default:
        return 0;
    }
}

// The decoding used here returns no milliseconds, so the millisecond field keeps its earlier
// value.
void TlongTime::setdt(TDateTime dt) {
    mode = 1;
    getDateman()->DecodeDateTime(dt, year, month, day, hour, minute, second);
    fundefined = false;
}

double TlongTime::getj() const {
    switch (mode) {
    case 0:
        return julianAlways;
    case 1:
        // The fields are in the object's own zone and the Julian date is not, so timeZone hours
        // are taken off here and put back in setj. With timeZone 1, 12:00 gives the Julian date of
        // 11:00.
        return getDateman()->EncodeJulian(year, month, day, hour, minute, second) - timeZone / 24.0;
    case 2:
        return julianForever;
    default:
        return 0;
    }
}

// Goes through the DecodeJulian that also stores the parts in the shared TdateMan, so a later
// EncodeDateTime() or EncodeJulian() without arguments sees this date.
void TlongTime::setj(double jd) {
    mode = 1;
    getDateman()->DecodeJulian(jd + timeZone / 24.0, year, month, day, hour, minute, second);
    fundefined = false;
}

// mode is not looked at: the stored parts are used even for always and forever. The weekday of sys
// is not written and keeps what the caller had there.
void TlongTime::asSysTime(SYSTEMTIME& sys) const {
    int y = year, mo = month, d = day, h = hour, mi = minute, s = second;
    if (timeZone != 0) {
        TdateMan* m = getDateman();
        const TDateTime here = m->EncodeDateTime(year, month, day, hour, minute, second);
        m->DecodeDateTime(fromStraightDays(straightDays(here) + timeZone / 24.0), y, mo, d, h, mi, s);
    }
    sys.wYear = static_cast<uint16_t>(y);
    sys.wMonth = static_cast<uint16_t>(mo);
    sys.wDay = static_cast<uint16_t>(d);
    sys.wHour = static_cast<uint16_t>(h);
    sys.wMinute = static_cast<uint16_t>(mi);
    sys.wSecond = static_cast<uint16_t>(s);
    sys.wMilliseconds = 0;
}

std::string TlongTime::LongDateTimeStr() const {
    if (fundefined) return "undefined";
    if (mode == 0) return "always";
    if (mode == 2) return "forever";
    return getDateman()->LongDateTimestr(year, month, day, hour, minute, second);
}

std::string TlongTime::LongDateStr() const {
    if (fundefined) return "undefined";
    if (mode == 0) return "always";
    if (mode == 2) return "forever";
    return getDateman()->LongDateStr(year, month, day);
}

// Always is greater than nothing, and forever is greater than all but forever. Two dates are
// compared from year to second as tuples, without milliseconds or timeZone.
bool TlongTime::Greater(const TlongTime& a) const {
    switch (mode) {
    case 0:
        return false;
    case 2:
        return a.mode != 2;
    case 1: {
        if (a.mode == 0) return true;
        const auto mine = std::make_tuple(year, month, day, hour, minute, second);
        // Against a date, forever stands for 9999-01-01 00:00:00, the same moment getstamp writes.
        const auto theirs = a.mode == 2 ? std::make_tuple(9999, 1, 1, 0, 0, 0)
                                        : std::make_tuple(a.year, a.month, a.day, a.hour, a.minute, a.second);
        return mine > theirs;
    }
    default:
        return false;
    }
}

// Greater is strict, so equality is added here for two ordinary dates. Always equals always, and
// forever passes against anything.
bool TlongTime::GreaterOrEqual(const TlongTime& a) const {
    if (mode == 0) return a.mode == 0;
    if (mode == 1) {
        if (Greater(a)) return true;
        return a.mode == 1 && std::make_tuple(year, month, day, hour, minute, second) ==
                                  std::make_tuple(a.year, a.month, a.day, a.hour, a.minute, a.second);
    }
    return true;
}

double TlongTime::DaysGreaterThan(const TlongTime& a) const {
    if (mode < 0 || mode > 2 || a.mode < 0 || a.mode > 2) return 0;
    // Row is this object's mode, column the other's. 9999 days serves as a large difference where
    // one side has no real date, and two equal markers differ by 0.
    static const double table[3][3] = {{0, -9999, -9999}, {9999, 0, -9999}, {9999, 9999, 0}};
    if (mode != 1 || a.mode != 1) return table[mode][a.mode];
    // Date-times before 1899-12-30 count the time away from zero, so plain subtraction fails
    // there: 06:00 and 18:00 on 29 December 1899 are -1.25 and -1.75, whose difference of +0.5 has
    // the wrong sign. Julian dates run evenly and are used for the early years.
    if (year < 1900 || a.year < 1900) return getj() - a.getj();
    return getdt() - a.getdt();
}

// Always and forever do not move. Years before 1900 go through Julian dates for the same reason as
// in DaysGreaterThan.
void TlongTime::addTime(double days) {
    if (mode != 1) return;
    if (year < 1900)
        setj(getj() + days);
    else
        setdt(getdt() + days);
}

void TlongTime::addMonth(int months) {
    // Whole years are carried by division so that any count ends quickly; there is no year 0.
    const int64_t total = static_cast<int64_t>(month) - 1 + months;
    // Division cuts towards zero, so a negative remainder is raised by twelve and one more year is
    // taken off. January minus one month gives total -1, years 0 and m -1, which become year -1
    // and m 11: December of the year before.
    int64_t years = total / 12;
    int64_t m = total % 12;
    if (m < 0) {
        m += 12;
        --years;
    }
    int64_t y = year;
    // Crossing from one era to the other skips year 0: year 1 less one year is -1, and -1 plus one
    // year is 1. The sum is made in 64 bits and then held to the int range.
    if (y > 0 && y + years <= 0)
        y += years - 1;
    else if (y < 0 && y + years >= 0)
        y += years + 1;
    else
        y += years;
    year = static_cast<int>(std::clamp<int64_t>(y, -2147483647, 2147483647));
    month = static_cast<int>(m) + 1;
    // The day is held to the length of the new month, so 31 January plus one month is 28 or 29
    // February. Going back a month does not restore the 31.
    const int dim = getDateman()->DaysInMonth(year, month);
    if (day > dim) day = dim;
}

double TlongTime::timeInHours() const {
    return hour + minute / 60.0 + second / 3600.0;
}

// ---- TdateMan ----

TdateMan::TdateMan()
    : ftimezones(std::make_unique<TStringList>(true)), fzodiac(std::make_unique<TStringList>(true)),
      flocal(std::make_unique<TlongTime>()) {
    // Set before anything else, as failed conversions return it. The same date is written out as
    // numbers in DayFromJulian, DateTimeToJulian and DecodeDateTime, so a change here has to be
    // made there too.
    defaultdate = EncodeDate(2010, 12, 1);
    readZones();
    makeZodiac();
}

TdateMan::~TdateMan() = default;

// Returns the one object that TdateMan owns: the caller must not delete it, and the next call
// overwrites its parts. A caller that needs to keep the time should copy it with assign. The
// millisecond field is not refreshed.
TlongTime* TdateMan::getLocal() {
    int y, mo, d, h, mi, s, ms;
    if (!splitDT(Now(), y, mo, d, h, mi, s, ms)) DecodeDateTime(defaultdate, y, mo, d, h, mi, s, ms);
    flocal->mode = 1;
    flocal->fundefined = false;
    flocal->year = y;
    flocal->month = mo;
    flocal->day = d;
    flocal->hour = h;
    flocal->minute = mi;
    flocal->second = s;
    return flocal.get();
}

double TdateMan::NowJD() {
    return DateTimeToJulian(GMT());
}

// names

std::string TdateMan::GetLocaleStr(uint32_t LCType, const std::string& def) const {
    const std::string s = GetLocaleInfo(LCType);
    return s.empty() ? def : s;
}

// Index 0 is Monday and any number is wrapped into the week, so -1 and 6 are both Sunday. The
// second remainder is needed because % keeps the sign of a negative index.
std::string TdateMan::DayName(int index) const {
    index = ((index % 7) + 7) % 7;
    if (inEnglish) return englishDays[index];
    return GetLocaleStr(LOCALE_SDAYNAME1 + static_cast<uint32_t>(index), "");
}

// The index starts at 0 for January, so callers with a month number pass month - 1. Unlike day
// names it is not wrapped: anything outside 0-11 gives an empty text.
std::string TdateMan::MonthName(int index) const {
    if (index < 0 || index > 11) return {};
    if (inEnglish) return englishMonths[index];
    return GetLocaleStr(LOCALE_SMONTHNAME1 + static_cast<uint32_t>(index), "");
}

// Gives a zero-based month, 2 for "March", "mar" or "3", and -1 for an unknown name. An empty text
// counts as a number and so raises EConvertError as well.
int TdateMan::MonthIndex(const std::string& name) const {
    const std::string key = utf8Lower(utf8Copy(name, 0, 3));
    // One or two characters are a month number; a text that is no number raises EConvertError.
    if (utf8Length(key) <= 2) return StrToInt(key) - 1;
    for (int i = 0; i < 12; ++i)
        if (key == monthKeys[i]) return i;
    return -1;
}

// Compares with the names MonthName gives, so it follows inEnglish and the system language. It
// counts from 1, unlike MonthIndex.
int TdateMan::StrToMonthNumber(const std::string& s) const {
    const std::string key = utf8Lower(utf8Copy(s, 0, 3));
    for (int i = 0; i < 12; ++i)
        if (utf8Lower(utf8Copy(MonthName(i), 0, 3)) == key) return i + 1;
    return -1;
}

// calendar arithmetic

int TdateMan::DaysInMonth(int year, int month) const {
    // A month outside 1-12 has no days; the table is never read out of its bounds.
    if (month < 1 || month > 12) return 0;
    // The Gregorian rule for every year from 0 on: 1900 has 28 days in February, 2000 has 29.
    // Negative years are given no leap day.
    const bool leap = year >= 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return monthLengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Adds the lengths of the months before: 1 March 2012 is 31 + 29 + 1 = 61. reverseDayOfYear takes
// the same lengths off again.
int TdateMan::dayOfyear(int year, int month, int day) const {
    int result = day;
    for (int m = 1; m < month && m <= 12; ++m) result += DaysInMonth(year, m);
    return result;
}

void TdateMan::reverseDayOfYear(int dayOfYear, int year, int& month, int& day) const {
    // Day numbers outside the year are held to its first and last day.
    int rest = dayOfYear < 1 ? 1 : dayOfYear;
    int m = 1;
    while (m < 12 && rest > DaysInMonth(year, m)) rest -= DaysInMonth(year, m++);
    if (rest > DaysInMonth(year, m)) rest = DaysInMonth(year, m);
    month = m;
    day = rest;
}

int TdateMan::dayOfWeek(int year, int month, int day) const {
    // At 11 hours, j + 1.5 is a whole number plus 11/24, so the remainder of the division by seven
    // is the weekday plus about 0.46 and rounds down to it despite small errors. For 1 January
    // 2000 the remainder is 6.46, giving 6: Saturday, with Sunday as 0.
    const double j = getJulianDate(year, month, day, 11);
    const double q = (j + 1.5) / 7.0;
    int result = static_cast<int>(std::nearbyint((q - std::trunc(q)) * 7.0));
    if (result < 0) result += 7; // days before the start of the day count
    return result == 7 ? 0 : result;
}

int TdateMan::weekOfYear(int year, int month, int day) const {
    // Numbers weeks from Monday, so Sunday becomes 7. The week holding 1 January is week 1 if that
    // day falls on Monday to Thursday, and otherwise belongs to the year before, which first = 0
    // expresses.
    int a = dayOfWeek(year, 1, 1);
    if (a == 0) a = 7;
    const int first = a <= 4 ? 1 : 0;
    const int w = (dayOfyear(year, month, day) + a - 2) / 7 + first;
    // A day before week 1 is in the last week of the year before, which is week 52 when that year
    // had no week 53 (1 January 2011, a Saturday, is in week 52 of 2010).
    if (w == 0) return weekOfYear(year == 1 ? -1 : year - 1, 12, 31);
    // Week 53 belongs to the next year when that year starts on Monday to Thursday. 31 December
    // 2008 gives (366 + 2 - 2) / 7 + 1 = 53, but 1 January 2009 was a Thursday, so the answer is
    // 1.
    if (w == 53) {
        const int next = dayOfWeek(year + 1, 1, 1);
        if (next >= 1 && next <= 4) return 1;
    }
    return w;
}

int TdateMan::dayOfWeekDt(TDateTime dt) const {
    int dom;
    return dayOfWeekDt(dt, dom);
}

int TdateMan::dayOfWeekDt(TDateTime dt, int& dayOfMonth) const {
    int y, m, h, mi, s;
    DecodeDateTime(dt, y, m, dayOfMonth, h, mi, s);
    return dayOfWeek(y, m, dayOfMonth);
}

int TdateMan::minuteDt(TDateTime dt) const {
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    return m;
}

// Julian dates

double TdateMan::getJulianDate(int year, int month, int day, double hours) const {
    // There is no year 0, so -1 is moved to 0, -2 to -1 and so on, to let the arithmetic run
    // without a gap. DayFromJulian undoes this at its end.
    double y = year < 0 ? year + 1.0 : year;
    double d = day;
    double m = month;
    // Month 0 with day 0 means 31 December of the year before: the next step turns month 0 into 12
    // and takes off one year.
    if (m == 0 && d == 0) d = 31;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    const double c = y >= 0 ? std::trunc(365.25 * y) : std::trunc(365.25 * y - 0.75);
    // Gives the days of the months counted from March. The extra 0.0001 keeps products such as
    // 30.6 * 5 from falling just below a whole number and being cut a day short.
    const double dd = std::trunc(30.6001 * (m + 1));
    double b = 0;
    // Dates before 15 October 1582 are read in the Julian calendar, later ones with the Gregorian
    // correction b. For 1 January 2000 the month is 13 and y is 1999, so b = 2 - 19 + 4 = -13 and
    // the result is -13 + 730134 + 428 + 1 + 1720994.5 = 2451544.5.
    const bool julian = y < 1582 || (y == 1582 && m < 10) || (y == 1582 && m == 10 && d < 15);
    if (!julian) {
        const double a = std::trunc(y / 100.0);
        b = 2 - a + std::trunc(a / 4.0);
    }
    const double jd = b + c + dd + d + 1720994.5 + hours / 24.0;
    return std::isfinite(jd) ? jd : 0.0;
}

double TdateMan::EncodeJulian(int year, int month, int day, int hour, int minute, int second) const {
    return getJulianDate(year, month, day, hour + minute / 60.0 + second / 3600.0);
}

double TdateMan::EncodeJulian(int year, int month, int day, double gmt) const {
    return getJulianDate(year, month, day, gmt);
}

double TdateMan::EncodeJulian() const {
    return EncodeJulian(fyear, fmonth, fday, fhour, fmin, fsec);
}

void TdateMan::DayFromJulian(double jd, int& year, int& month, int& day, double& hours) const {
    // Far outside any calendar the count gives the default date rather than overflowing.
    if (!std::isfinite(jd) || std::fabs(jd) > 1e9) {
        year = 2010;
        month = 12;
        day = 1;
        hours = 0;
        return;
    }
    // The classic count takes whole parts by truncation, which holds for Julian dates from -0.5 on;
    // before the count began it gave negative hours and days. Rounding down gives the same from
    // there on and the right day before it.
    const double i = std::floor(jd + 0.5);
    const double f = jd + 0.5 - i;
    double b = i;
    // Day 2299161 is 15 October 1582, the first Gregorian day, so from there on the skipped
    // century leap days are put back. For 2451544.5, i is 2451545, a is 15 and b is i + 1 + 15 - 3
    // = 2451558, which leads on to 1 January 2000.
    if (i > 2299160) {
        const double a = std::floor((i - 1867216.25) / 36524.25);
        b = i + 1 + a - std::floor(a / 4.0);
    }
    const double c = b + 1524;
    const double d = std::floor((c - 122.1) / 365.25);
    const double e = std::floor(365.25 * d);
    const double g = std::floor((c - e) / 30.6001);
    const double dayFrac = c - e + f - std::floor(30.6001 * g);
    day = static_cast<int>(std::trunc(dayFrac));
    hours = (dayFrac - day) * 24.0;
    // g counts months from March as getJulianDate does: 14 and 15 are January and February of the
    // following year, which is why the year below is one higher for them.
    month = static_cast<int>(g < 13.5 ? g - 1 : g - 13);
    year = static_cast<int>(month <= 2.5 ? d - 4715 : d - 4716);
    // Year 0 of the arithmetic is year -1 of the calendar, and earlier years move down with it.
    if (year <= 0) --year;
}

// The overload that also stores the parts. The text methods taking a Julian date call it, which is
// why they are not const and why they change fyear to fsec.
void TdateMan::DecodeJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    julianParts(*this, jd, year, month, day, hour, minute, second);
    fyear = year;
    fmonth = month;
    fday = day;
    fhour = hour;
    fmin = minute;
    fsec = second;
    fmilli = 0;
}

void TdateMan::DecodeJulian(double jd, TDateTime& dt) const {
    int y, m, d;
    double hours;
    DayFromJulian(jd, y, m, d, hours);
    TDateTime date;
    // Dates without a date-time, such as those before year 1, give defaultdate.
    dt = TryEncodeDate(y, m, d, date) ? composeDT(date, hours / 24.0) : defaultdate;
}

void TdateMan::DecodeJulian(double jd) {
    int y, m, d, h, mi, s;
    DecodeJulian(jd, y, m, d, h, mi, s);
}

// Stores the decoded parts as well as returning the Julian date. The milliseconds count in the
// result, while fmilli is set to 0.
double TdateMan::DateTimeToJulian(TDateTime dt) {
    int y, m, d, h, mi, s, ms;
    if (!splitDT(dt, y, m, d, h, mi, s, ms)) {
        y = 2010, m = 12, d = 1, h = mi = s = ms = 0;
    }
    fyear = y;
    fmonth = m;
    fday = d;
    fhour = h;
    fmin = mi;
    fsec = s;
    fmilli = 0;
    return getJulianDate(y, m, d, h + mi / 60.0 + s / 3600.0 + ms / 3600000.0);
}

double TdateMan::DateTimeFromJulian(double jd) const {
    // 2415018.5 is the Julian date of date-time 0, so earlier moments return 0. The negated
    // comparison also catches NaN, for which every comparison is false.
    if (!(jd >= 2415018.5)) return 0;
    return jd - 2415018.5;
}

bool TdateMan::WholeDay(double jd) const {
    if (!std::isfinite(jd)) return false;
    // Julian days begin at noon, so midnight has the fraction 0.5. The tolerance, below a tenth of
    // a millisecond, allows for rounding in the sum.
    return std::fabs(jd - std::floor(jd) - 0.5) < 1e-9;
}

bool TdateMan::wholeday(const TlongTime& longtime) const {
    return longtime.hour == 0 && longtime.minute == 0 && longtime.second == 0 && longtime.millisecond == 0;
}

// date-times

TDateTime TdateMan::EncodeDateTime(int year, int month, int day, int hour, int minute, int second) const {
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return defaultdate;
    return composeDT(date, time);
}

TDateTime TdateMan::EncodeDateTime(int year, int month, int day, double hour) const {
    TDateTime date;
    // The hour may be 24 or more, since nothing but finiteness is checked; 36.0 runs on to noon of
    // the next day.
    if (!TryEncodeDate(year, month, day, date) || !std::isfinite(hour)) return defaultdate;
    return composeDT(date, hour / 24.0);
}

TDateTime TdateMan::EncodeDateTime() const {
    return EncodeDateTime(fyear, fmonth, fday, fhour, fmin, fsec);
}

void TdateMan::DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute,
                              int& second, int& milli) const {
    if (!splitDT(dt, year, month, day, hour, minute, second, milli)) {
        year = 2010, month = 12, day = 1, hour = minute = second = milli = 0;
    }
}

void TdateMan::DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute,
                              int& second) const {
    int ms;
    DecodeDateTime(dt, year, month, day, hour, minute, second, ms);
}

// Fills the stored parts for EncodeDateTime() and EncodeJulian() but leaves fmilli as it was.
void TdateMan::DecodeDateTime(TDateTime dt) {
    DecodeDateTime(dt, fyear, fmonth, fday, fhour, fmin, fsec);
}

void TdateMan::DecodeTimeDT(TDateTime dt, int& hour, int& minute, int& second, int& milli) const {
    int y, m, d;
    if (!splitDT(dt, y, m, d, hour, minute, second, milli)) hour = minute = second = milli = 0;
}

// time texts

std::string TdateMan::TimeStr(int hour, int min) const {
    return useAmPm ? TimeStrAMPM(hour, min) : str2(hour) + ":" + str2(min);
}

std::string TdateMan::TimeStr(int hour, int min, int sec) const {
    return useAmPm ? TimeStrAMPM(hour, min, sec) : str2(hour) + ":" + str2(min) + ":" + str2(sec);
}

std::string TdateMan::TimeStr(int hour, int min, int sec, int milli) const {
    // The a.m./p.m. form has no place for milliseconds and leaves them out.
    return useAmPm ? TimeStrAMPM(hour, min, sec) : TimeStr(hour, min, sec) + "." + str3(milli);
}

std::string TdateMan::TimeStr(double jd) {
    int y, m, d, h, mi, s;
    DecodeJulian(jd, y, m, d, h, mi, s);
    return TimeStr(h, mi, s);
}

// The hour is wrapped into 0-23, so 24 counts as 0. Exactly 0:00 and 12:00 get words; otherwise
// hours 0 and 12 are both shown as 12, so 0:05 is "12:05 a.m." and 13:05 is "1:05 p.m.".
std::string TdateMan::TimeStrAMPM(int hour, int min) const {
    hour = ((hour % 24) + 24) % 24;
    if (hour < 12) {
        if (hour == 0 && min == 0) return "12 midnight";
        return IntToStr(hour == 0 ? 12 : hour) + ":" + str2(min) + " a.m.";
    }
    if (hour == 12 && min == 0) return "12 Noon";
    return IntToStr(hour == 12 ? 12 : hour - 12) + ":" + str2(min) + " p.m.";
}

std::string TdateMan::TimeStrAMPM(int hour, int min, int sec) const {
    hour = ((hour % 24) + 24) % 24;
    if (hour < 12) {
        if (hour == 0 && min == 0 && sec == 0) return "12 midnight";
        return IntToStr(hour == 0 ? 12 : hour) + ":" + str2(min) + ":" + str2(sec) + " a.m.";
    }
    if (hour == 12 && min == 0 && sec == 0) return "12 Noon";
    return IntToStr(hour == 12 ? 12 : hour - 12) + ":" + str2(min) + ":" + str2(sec) + " p.m.";
}

std::string TdateMan::roundedTime(TDateTime dt, bool twelveHour) const {
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    // Rounds to the nearest second, and exact halves to the even one. The carry keeps 60 from
    // being shown: 10:59:59.7 becomes 11:00:00. Past midnight the text is that of 00:00:00, and
    // the day is not reported.
    int sec = static_cast<int>(std::nearbyint(s + ms / 1000.0));
    carrySecond(h, m, sec);
    return twelveHour ? TimeStrAMPM(h, m, sec) : TimeStr(h, m, sec);
}

std::string TdateMan::TimeStrDT(TDateTime dt, bool withseconds, bool withMilliseconds) const {
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    if (withMilliseconds) return TimeStr(h, m, s, ms);
    // Seconds are rounded here but cut off in the other forms: 10:20:30.9 gives 10:20:31 with
    // withseconds, 10:20:30 from the overload with dt alone, and 10:20 without seconds.
    if (withseconds) return roundedTime(dt, false);
    return TimeStr(h, m);
}

std::string TdateMan::TimeStrDT(TDateTime dt, bool withseconds) const {
    return TimeStrDT(dt, withseconds, false);
}

std::string TdateMan::TimeStrDT(TDateTime dt) const {
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    return TimeStr(h, m, s);
}

std::string TdateMan::TimeStrDTampm(TDateTime dt, bool withseconds) const {
    if (withseconds) return roundedTime(dt, true);
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    return TimeStrAMPM(h, m);
}

std::string TdateMan::TimeStrDTampm(TDateTime dt) const {
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    return TimeStrAMPM(h, m, s);
}

// date texts

std::string TdateMan::LongDateStr(int year, int month, int day) const {
    return IntToStr(day) + " " + MonthName(month - 1) + " " + IntToStr(year);
}

std::string TdateMan::shortDateStr(int year, int month, int day) const {
    std::string name = MonthName(month - 1);
    // Names of up to four letters stay whole, so June and July are not cut, while September
    // becomes "Sep". Length and cut are in characters, not bytes, for month names outside ASCII.
    if (utf8Length(name) > 4) name = utf8Copy(name, 0, 3);
    return IntToStr(day) + " " + name + " " + IntToStr(year);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute) const {
    return LongDateStr(year, month, day) + " " + TimeStr(hour, minute);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute, int second) const {
    return LongDateStr(year, month, day) + " " + TimeStr(hour, minute, second);
}

std::string TdateMan::LongDateStr(double jd) {
    // An exact comparison suffices because the markers are these constants themselves, passed on
    // unchanged by getj.
    if (jd == julianAlways) return "Always";
    if (jd == julianForever) return "Forever";
    int y, m, d, h, mi, s;
    DecodeJulian(jd, y, m, d, h, mi, s);
    return LongDateStr(y, m, d);
}

std::string TdateMan::LongDateTimestr(double jd) {
    if (jd == julianAlways) return "Always";
    if (jd == julianForever) return "Forever";
    int y, m, d, h, mi, s;
    DecodeJulian(jd, y, m, d, h, mi, s);
    return LongDateTimestr(y, m, d, h, mi, s);
}

std::string TdateMan::LongDateTimestrDT(TDateTime dt, bool withseconds) const {
    int y, m, d, h, mi, s;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    return withseconds ? LongDateTimestr(y, m, d, h, mi, s) : LongDateTimestr(y, m, d, h, mi);
}

std::string TdateMan::LongDateTimestrDT(TDateTime dt) const {
    return LongDateTimestrDT(dt, true);
}

std::string TdateMan::LongDateStrDT(TDateTime dt) const {
    int y, m, d, h, mi, s;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    return LongDateStr(y, m, d);
}

std::string TdateMan::shortDateStrDT(TDateTime dt) const {
    int y, m, d, h, mi, s;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    return shortDateStr(y, m, d);
}

// SQL texts

std::string TdateMan::SQLtimestamp(int year, int month, int day, int hour, int minute, int second) const {
    // The year is not padded, so year 800 is written "800-01-01 ...", and texts of years with
    // fewer than four digits do not sort by date.
    return IntToStr(year) + "-" + str2(month) + "-" + str2(day) + " " + str2(hour) + ":" + str2(minute) +
           ":" + str2(second);
}

std::string TdateMan::SQLtimestamp(double julianDate) {
    int y, m, d, h, mi, s;
    DecodeJulian(julianDate, y, m, d, h, mi, s);
    return SQLtimestamp(y, m, d, h, mi, s);
}

std::string TdateMan::SQLtimestamp2(double julianDate) {
    if (julianDate == julianAlways) return "Always";
    if (julianDate == julianForever) return "Forever";
    return SQLtimestamp(julianDate);
}

std::string TdateMan::SQLtimestamp() const {
    return SQLtimestampDT(Now());
}

std::string TdateMan::SQLtimestampDT(TDateTime dt) const {
    return SQLtimestampDT(dt, false);
}

std::string TdateMan::SQLtimestampDT(TDateTime dt, bool withMilliSeconds) const {
    int y, m, d, h, mi, s, ms;
    DecodeDateTime(dt, y, m, d, h, mi, s, ms);
    const std::string stamp = SQLtimestamp(y, m, d, h, mi, s);
    return withMilliSeconds ? stamp + "." + str3(ms) : stamp;
}

std::string TdateMan::SQLtimeOnlyStampDT(TDateTime dt, bool withMilliSeconds) const {
    int h, m, s, ms;
    DecodeTimeDT(dt, h, m, s, ms);
    const std::string t = str2(h) + ":" + str2(m) + ":" + str2(s);
    return withMilliSeconds ? t + "." + str3(ms) : t;
}

std::string TdateMan::SQLdatestamp() const {
    return SQLdatestampDT(Now());
}

std::string TdateMan::SQLdatestamp(double jd) {
    int y, m, d, h, mi, s;
    DecodeJulian(jd, y, m, d, h, mi, s);
    return IntToStr(y) + "-" + str2(m) + "-" + str2(d);
}

std::string TdateMan::SQLdatestamp2(double jd) {
    if (jd == julianAlways) return "Always";
    if (jd == julianForever) return "Forever";
    return SQLdatestamp(jd);
}

std::string TdateMan::SQLdatestampDT(TDateTime dt) const {
    int y, m, d, h, mi, s, ms;
    // Reports a date-time out of range as text, where the other stamps write the default date.
    if (!splitDT(dt, y, m, d, h, mi, s, ms)) return "invalid date";
    return IntToStr(y) + "-" + str2(m) + "-" + str2(d);
}

std::string TdateMan::SQLfriendly(const std::string& SQLstamp) const {
    // This is how SQLtimestamp writes Julian date 0: DayFromJulian gets 1 January, 12 hours and 3
    // - 4715 = -4712, which becomes -4713 because there is no year 0.
    if (SQLstamp == "-4713-01-01 12:00:00") return "Always";
    std::string s = SQLstamp;
    if (s.find("00:00:00") != std::string::npos) {
        const size_t blank = s.find(' ');
        if (blank != std::string::npos) s = s.substr(0, blank);
    }
    // Tested after a midnight time has been cut off, so "9999-01-01 00:00:00" and the bare date
    // both give "Forever".
    return s == "9999-01-01" ? std::string("Forever") : s;
}

// reading texts

double TdateMan::SQLtime(const std::string& value) {
    int y, m, d, h, mi, s;
    readStamp(value, y, m, d, h, mi, s);
    // An empty text or "always" stores year 0, 1 January, and returns 0 further down. SQLtimeDT
    // relies on that 0 as the marker. The word must be in lower case here.
    if (value.empty() || value == "always") y = 0, m = 1, d = 1, h = mi = s = 0;
    fyear = y;
    fmonth = m;
    fday = d;
    fhour = h;
    fmin = mi;
    fsec = s;
    if (value.empty() || value == "always") return 0;
    return EncodeJulian(y, m, d, h, mi, s);
}

void TdateMan::SQLdate(const std::string& value, int& year, int& month, int& day, int& hour, int& minute,
                       int& second) const {
    if (value.empty() || value == "always" || value == "forever") {
        // The same years that TlongTime uses in its stamps for the two markers. Year -9999 has no
        // date-time, so the overload returning a TDateTime answers always with defaultdate.
        year = value == "forever" ? 9999 : -9999;
        month = 1;
        day = 1;
        hour = minute = second = 0;
        return;
    }
    readStamp(value, year, month, day, hour, minute, second);
}

void TdateMan::SQLdate(const std::string& value, TDateTime& dt) const {
    int y, m, d, h, mi, s;
    SQLdate(value, y, m, d, h, mi, s);
    dt = EncodeDateTime(y, m, d, h, mi, s);
}

double TdateMan::SQLtimeDT(const std::string& value) {
    const double jd = SQLtime(value);
    return jd != 0 ? DateTimeFromJulian(jd) : 0;
}

bool TdateMan::strToDate(const std::string& s, TDateTime& dt) const {
    // Accepts "20101201", "2010 Dec 1" and "2010-12-01", the last with anything after it. The
    // tests for more than 8 characters come before s[4] and the later pieces are read, so no
    // position lies outside the text. On false dt is unchanged.
    int y = 0, m = 0, d = 0;
    if (s.size() == 8) {
        if (!TryStrToInt(s.substr(0, 4), y) || !TryStrToInt(s.substr(4, 2), m) ||
            !TryStrToInt(s.substr(6, 2), d))
            return false;
    } else if (s.size() > 8 && s[4] == ' ') {
        if (!TryStrToInt(s.substr(0, 4), y)) return false;
        const std::string rest = s.substr(5);
        const size_t blank = rest.find(' ');
        const std::string monthText = blank == std::string::npos ? rest : rest.substr(0, blank);
        const std::string dayText = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        // MonthIndex raises an error for a one- or two-character month that is no number; here
        // that simply means the text is no date.
        try {
            m = MonthIndex(monthText) + 1;
        } catch (const EConvertError&) {
            return false;
        }
        if (!TryStrToInt(Trim(dayText), d)) return false;
    } else if (s.size() > 8 && s[4] == '-') {
        if (!TryStrToInt(s.substr(0, 4), y) || !TryStrToInt(s.substr(5, 2), m) ||
            !TryStrToInt(s.substr(8, 2), d))
            return false;
    } else {
        return false;
    }
    // True says that the parts were numbers, not that the date exists: "20100231" gives
    // defaultdate and true.
    dt = EncodeDateTime(y, m, d, 0.0);
    return true;
}

// Windows time zones

void TdateMan::readZones() {
    TRegistry reg;
    reg.setRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(timeZonesKey)) {
        // The key names are the Windows zone names that findZone searches for. A zone whose key
        // does not open below keeps its name here without a record.
        reg.GetKeyNames(*ftimezones);
        reg.CloseKey();
    }
    for (int i = 0; i < ftimezones->Count(); ++i) {
        if (!reg.OpenKeyReadOnly(std::string(timeZonesKey) + "\\" + ftimezones->Strings(i))) continue;
        // A missing or short rule leaves the rest of the record zero: UTC without daylight time.
        uint8_t raw[44];
        std::memset(raw, 0, sizeof raw);
        reg.ReadBinaryData("TZI", raw, sizeof raw);
        auto zone = std::make_unique<Ttz>();
        zone->tzi = tziFromBytes(raw);
        // Position in the list, the same number LocalTimeFromIndex takes.
        zone->index = i;
        zone->zone = reg.ReadString("Display");
        // release() hands the record over to the list, so it must not be deleted here.
        ftimezones->setObjects(i, zone.release());
        reg.CloseKey();
    }
    if (reg.OpenKeyReadOnly(currentZoneKey)) {
        fTZname = reg.ReadString("TimeZoneKeyName");
        reg.CloseKey();
    }
    if (!fTZname.empty() && reg.OpenKeyReadOnly(std::string(timeZonesKey) + "\\" + fTZname)) {
        fTZdayname = reg.ReadString("Dlt");
        if (fTZdayname == "GMT Daylight Time") fTZdayname = "British Summer Time";
        reg.CloseKey();
    }
}

// Unknown names fall back to the United Kingdom's zone; with neither (or an entry without a
// record) the result is null and conversions keep UTC.
const Ttz* TdateMan::findZone(const std::string& windowsname) const {
    int i = ftimezones->IndexOf(windowsname);
    if (i < 0) i = ftimezones->IndexOf(fallbackZone);
    if (i < 0) return nullptr;
    return dynamic_cast<const Ttz*>(ftimezones->Objects(i));
}

TDateTime TdateMan::zoneLocal(const Ttz* zone, const SYSTEMTIME& sys, bool withMillis) const {
    SYSTEMTIME local = sys;
    // Without a zone the UTC time goes through unchanged; a failed conversion gives defaultdate.
    if (zone && !SystemTimeToTzSpecificLocalTime(&zone->tzi, sys, local)) return defaultdate;
    return sysToDT(local, withMillis, defaultdate);
}

// Stores the UTC parts too, so getgmtDt and isDaylightSaving without a time also overwrite the
// stored date. getyear asks the system itself to avoid this.
SYSTEMTIME TdateMan::getgmt() {
    SYSTEMTIME st;
    GetSystemTime(st);
    fyear = st.wYear;
    fmonth = st.wMonth;
    fday = st.wDay;
    fhour = st.wHour;
    fmin = st.wMinute;
    fsec = st.wSecond;
    fmilli = st.wMilliseconds;
    return st;
}

int TdateMan::getyear() const {
    SYSTEMTIME st;
    GetSystemTime(st);
    return st.wYear;
}

TDateTime TdateMan::getgmtDt() {
    return SysTimeToDateTime(getgmt());
}

void TdateMan::setgmtDt(TDateTime dt) {
    DecodeDateTime(dt, fyear, fmonth, fday, fhour, fmin, fsec, fmilli);
}

// Keeps the milliseconds in fmilli but returns a value cut to whole seconds.
TDateTime TdateMan::getLocalTime() {
    DecodeDateTime(Now(), fyear, fmonth, fday, fhour, fmin, fsec, fmilli);
    return EncodeDateTime(fyear, fmonth, fday, fhour, fmin, fsec);
}

SYSTEMTIME TdateMan::DateTimeToSysTime(TDateTime dt) const {
    int y, m, d, h, mi, s, ms;
    if (!splitDT(dt, y, m, d, h, mi, s, ms)) {
        // dt is replaced as well as the parts, so that the weekday worked out below belongs to the
        // date returned.
        dt = defaultdate;
        DecodeDateTime(dt, y, m, d, h, mi, s, ms);
    }
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(m);
    st.wDay = static_cast<uint16_t>(d);
    // The weekday of the date part: before 1899-12-30 the time of day counts away from zero, so
    // rounding the whole value down would give the day before.
    st.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(std::trunc(dt)) - 1);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    st.wSecond = static_cast<uint16_t>(s);
    st.wMilliseconds = static_cast<uint16_t>(ms);
    return st;
}

TDateTime TdateMan::SysTimeToDateTime(const SYSTEMTIME& sys) const {
    return sysToDT(sys, false, defaultdate);
}

TDateTime TdateMan::SysTimeToLocalTime(const SYSTEMTIME& sys) const {
    SYSTEMTIME local;
    // A null zone stands for the machine's current time zone, unlike the methods that take a zone
    // name.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, sys, local)) return defaultdate;
    return SysTimeToDateTime(local);
}

TDateTime TdateMan::LocalTimeFromGMT(TDateTime gmtDT) const {
    return SysTimeToLocalTime(DateTimeToSysTime(gmtDT));
}

TDateTime TdateMan::LocalTimeFromIndex(int index, const SYSTEMTIME& sys) const {
    // An index outside the list, or an entry without a record, falls back to the United Kingdom's
    // zone, as an unknown name does.
    const Ttz* zone = index >= 0 && index < ftimezones->Count()
                          ? dynamic_cast<const Ttz*>(ftimezones->Objects(index))
                          : nullptr;
    if (!zone) zone = findZone(fallbackZone);
    return zoneLocal(zone, sys, true);
}

TDateTime TdateMan::localtimeFromName(const std::string& windowsname, const SYSTEMTIME& sys) const {
    return zoneLocal(findZone(windowsname), sys, true);
}

TDateTime TdateMan::localtimeFromName(const std::string& windowsname, TDateTime gmtDt) const {
    return localtimeFromName(windowsname, DateTimeToSysTime(gmtDt));
}

// Moments before 1899-12-30 arrive from DateTimeFromJulian as 0, so they are all treated as that
// midnight.
TDateTime TdateMan::localtimeFromJulian(const std::string& windowsname, double gmtJ) const {
    return localtimeFromName(windowsname, DateTimeFromJulian(gmtJ));
}

// Without a zone the local time is returned as UTC. Milliseconds are dropped on the way back.
TDateTime TdateMan::GMTfromLocalTime(const std::string& windowsname, TDateTime localDT) const {
    const Ttz* zone = findZone(windowsname);
    const SYSTEMTIME local = DateTimeToSysTime(localDT);
    SYSTEMTIME utc = local;
    if (zone && !TzSpecificLocalTimeToSystemTime(&zone->tzi, local, utc)) return defaultdate;
    return SysTimeToDateTime(utc);
}

TIME_ZONE_INFORMATION TdateMan::getTzi(const std::string& value) const {
    const Ttz* zone = findZone(value);
    return zone ? zone->tzi : TIME_ZONE_INFORMATION{};
}

bool TdateMan::isDaylightSaving(const std::string& windowsname) {
    return isDaylightSaving(windowsname, getgmt());
}

bool TdateMan::isDaylightSaving(const std::string& windowsname, const SYSTEMTIME& gmt) {
    double diff;
    return isDaylightSaving(windowsname, gmt, diff);
}

bool TdateMan::isDaylightSaving(const std::string& windowsname, const SYSTEMTIME& gmt, double& timeDiffHrs) {
    const Ttz* zone = findZone(windowsname);
    const TDateTime utc = sysToDT(gmt, true, defaultdate);
    const TDateTime local = zoneLocal(zone, gmt, true);
    // The difference between local time and UTC in whole minutes. Both sides are made straight
    // first so that times before 1899-12-30 subtract correctly, and rounding removes the small
    // error of day fractions.
    const int offset = static_cast<int>(std::nearbyint((straightDays(local) - straightDays(utc)) * 1440.0));
    const TIME_ZONE_INFORMATION tzi = zone ? zone->tzi : TIME_ZONE_INFORMATION{};
    lastDaylightBias = tzi.DaylightBias;
    timeDiffHrs = offset / 60.0;
    // Windows biases are the minutes to add to local time to reach UTC, so their sign is opposite
    // to offset. With Bias 0 and DaylightBias -60, a local time one hour ahead has offset 60 and
    // the two sides agree.
    return tzi.Bias + tzi.DaylightBias == -offset;
}

// seasons and zodiac

double TdateMan::springEquiox(int year) const {
    // Returns a Julian date counted in average years from 2010, so 2011 is spring2010 + 365.2437.
    // The three methods below work alike from their own anchors.
    return (year - 2010) * tropicalYear + spring2010;
}
double TdateMan::summerSolstice(int year) const {
    return (year - 2010) * tropicalYear + summer2010;
}
double TdateMan::autumnEquiox(int year) const {
    return (year - 2010) * tropicalYear + autumn2010;
}
double TdateMan::winterSolstice(int year) const {
    return (year - 2010) * tropicalYear + winter2010;
}

void TdateMan::makeZodiac() {
    struct Sign {
        const char* name;
        int sm, sd, em, ed;
    };
    // Start and end days are both included, and each sign starts the day after the one before it
    // ends. The order fixes the index that getZodiac and ZodiacFromDate use, and the character
    // numbers given below.
    static const Sign signs[12] = {
        {"Aries", 3, 21, 4, 19},      {"Taurus", 4, 20, 5, 20},    {"Gemini", 5, 21, 6, 20},
        {"Cancer", 6, 21, 7, 22},     {"Leo", 7, 23, 8, 22},       {"Virgo", 8, 23, 9, 22},
        {"Libra", 9, 23, 10, 23},     {"Scorpio", 10, 24, 11, 21}, {"Sagittarius", 11, 22, 12, 21},
        {"Capricorn", 12, 22, 1, 19}, {"Aquarius", 1, 20, 2, 18},  {"Pisces", 2, 19, 3, 20}};
    for (int i = 0; i < 12; ++i) {
        auto z = std::make_unique<Tzodiac>();
        z->name = signs[i].name;
        z->ch = static_cast<char32_t>(94 + i);
        z->startmonth = signs[i].sm;
        z->startday = signs[i].sd;
        z->endmonth = signs[i].em;
        z->endday = signs[i].ed;
        // Copied first because the order in which arguments are evaluated is not fixed: if
        // z.release() ran first, z->name would go through a null pointer.
        const std::string name = z->name;
        fzodiac->AddObject(name, z.release());
    }
}

Tzodiac* TdateMan::getZodiac(int index) const {
    // The same sign as raising a negative number by twelves, without looping over huge numbers.
    index = ((index % 12) + 12) % 12;
    return static_cast<Tzodiac*>(fzodiac->Objects(index));
}

// Looks at the start month from the start day and at the end month up to the end day. Capricorn,
// which runs over the new year, therefore needs no special case: 25 December matches its start and
// 10 January its end. The ranges leave no gaps, so -1 means a month outside 1-12.
int TdateMan::ZodiacFromDate(int month, int day) const {
    for (int i = 0; i < 12; ++i) {
        const Tzodiac* z = getZodiac(i);
        if ((month == z->startmonth && day >= z->startday) || (month == z->endmonth && day <= z->endday))
            return i;
    }
    return -1;
}

// ---- unit globals and routines ----

TdateMan* getDateman() {
    // Created on first use and kept until r_date_finalization deletes it; callers must not delete
    // it.
    if (!dateman) dateman = new TdateMan();
    return dateman;
}

// Drops the pointer without deleting, so it has to run before the first getDateman.
void r_date_initialization() {
    dateman = nullptr;
}

// Pointers taken from the manager, such as the one from getLocal, are invalid after this. The null
// makes a second call harmless, but a later getDateman would build a new manager.
void r_date_finalization() {
    delete dateman;
    dateman = nullptr;
}
