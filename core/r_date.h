/*
 * Converts moments between four forms: Julian day numbers, TDateTime values, Windows SYSTEMTIME
 * records and separate calendar fields, and turns them into text and back. TlongTime carries one
 * moment as public fields plus a mode, and works out its stamp, date-time or Julian number when
 * asked. TdateMan does the calendar work for bare numbers and owns the lists behind the zone and
 * zodiac lookups. It also has working fields of its own, fyear to fmilli, so a decode without
 * output parameters and the encode that follows it belong together, with no other decode between
 * them.
 */
#pragma once
// The calendar: the process-wide calendar manager (Julian dates, date-times, day and month names,
// date and time texts, Windows time zones, seasons and zodiac) and the calendar value that reaches
// beyond the range of date-times and stands for "always" and "forever".
#include "classes.h"
#include "types.h"
#include "wintime.h"

#include <cstdint>
#include <memory>
#include <string>

class TdateMan;

// Julian dates with a meaning of their own: before every date, and 9999-01-01 00:00.
inline constexpr double julianAlways = 0.0;
// The half is there because a Julian day starts at noon, so midnight ends in .5. Counting from
// 2000-01-01 00:00, which is 2451544.5, the 7999 years to 9999-01-01 have 7999 * 365 + 1940 leap
// days = 2921575 days, and the sum is 5373119.5.
inline constexpr double julianForever = 5373119.5;

// ---- TlongTime ----
// A date and time as calendar fields; mode 0 = always, 1 = dated, 2 = forever.
class TlongTime : public TObject {
    KX_CLASS(TlongTime, r_date)
  public:
    TlongTime(); // the current UTC time, dated
    // One number holds the state, so a value cannot be always and forever at once. The calendar
    // fields below exist in every mode, so look at mode before comparing or printing them
    // directly.
    int mode = 1;
    // Independent of mode: setUndefined(true) on a dated value leaves mode at 1, so always() and
    // forever() both answer false and only undefined() tells the difference.
    bool fundefined = false;
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // Positive to the east: with timeZone 2, fields that read 14:00 mean 12:00 UT. Changing this
    // number alone leaves the fields as they are and so makes them name another instant.
    double timeZone = 0; // hours the fields' clock is ahead of UT

    bool always() const { return mode == 0; }
    void setAlways(bool v);
    bool forever() const { return mode == 2; }
    void setforever(bool v);
    bool undefined() const { return fundefined; }
    void setUndefined(bool v) { fundefined = v; }
    // The property-style readers forward to the get routines on every call, and the class declares
    // no stored stamp or Julian number that could fall behind when a field is changed directly.
    [[nodiscard]] std::string timestamp() const { return getstamp(); }
    void setstamp(const std::string& value);
    [[nodiscard]] TDateTime dateTime() const { return getdt(); }
    void setdt(TDateTime dt);
    [[nodiscard]] double julian() const { return getj(); }
    void setj(double jd);

    [[nodiscard]] std::string getstamp() const;
    [[nodiscard]] TDateTime getdt() const;
    [[nodiscard]] double getj() const;

    void assign(const TlongTime* source);
    void asSysTime(SYSTEMTIME& sys) const;
    [[nodiscard]] std::string LongDateTimeStr() const;
    [[nodiscard]] std::string LongDateStr() const;
    [[nodiscard]] bool Greater(const TlongTime& a) const;
    [[nodiscard]] bool GreaterOrEqual(const TlongTime& a) const;
    [[nodiscard]] double DaysGreaterThan(const TlongTime& a) const;
    // The unit is days and fractions count, so 0.25 is six hours and 1.5 is a day and a half.
    void addTime(double days);
    // Kept apart from addTime because a month has no fixed length in days: it may be 28, 29, 30 or
    // 31.
    void addMonth(int months);
    [[nodiscard]] double timeInHours() const;
};

// ---- Ttz ----
// One Windows time zone of the manager's list.
class Ttz : public TObject {
    KX_CLASS(Ttz, r_date)
  public:
    // Has no initializer here, unlike index, so fill it before reading it. Windows defines UTC =
    // local time + Bias, in minutes, which is the opposite sign to TlongTime::timeZone: a clock
    // one hour ahead of UT has timeZone 1 but Bias -60.
    TIME_ZONE_INFORMATION tzi;
    int index = 0;
    std::string zone; // display text
};

// ---- Tzodiac ----
class Tzodiac : public TObject {
    KX_CLASS(Tzodiac, r_date)
  public:
    std::string name;
    // A single code point, not UTF-8 text, so it has to be encoded before it can be joined to a
    // std::string such as name.
    char32_t ch = 0;
    // The limits carry no year. The sign that runs from December into January therefore has a
    // startmonth greater than its endmonth, and a plain "start <= date <= end" test would miss it.
    int startmonth = 0;
    int startday = 0;
    int endmonth = 0;
    int endday = 0;
};

// ---- TdateMan ----
class TdateMan : public TObject {
    KX_CLASS(TdateMan, r_date)
  public:
    TdateMan();
    ~TdateMan() override;

    TDateTime defaultdate = 0;
    bool useAmPm = false;
    bool inEnglish = false;
    int lastDaylightBias = 0;
    // Working fields shared by everyone who uses this manager. A later decode into them replaces
    // the earlier result, so use or copy the values before calling anything that may decode again.
    int fyear = 0, fmonth = 0, fday = 0, fhour = 0, fmin = 0, fsec = 0, fmilli = 0;

    // properties
    TStringList* TimeZones() const { return ftimezones.get(); }
    // Returned by reference to a member, so copy the text if it has to outlive the manager.
    const std::string& TimeZone() const { return fTZname; }
    const std::string& DaylightName() const { return fTZdayname; }
    // Not const, because the getter behind it is not; the same holds for the other clock readers
    // here except thisYear().
    TDateTime GMT() { return getgmtDt(); }
    SYSTEMTIME gmtSystemTime() { return getgmt(); }
    TDateTime LocalTime() { return getLocalTime(); }
    TlongTime* localNow() { return getLocal(); }
    int thisYear() const { return getyear(); }
    TIME_ZONE_INFORMATION Tzi(const std::string& value) const { return getTzi(value); }
    Tzodiac* Zodiac(int index) const { return getZodiac(index); }

    TlongTime* getLocal();
    [[nodiscard]] double NowJD();

    // names
    [[nodiscard]] std::string GetLocaleStr(uint32_t LCType, const std::string& def) const;
    [[nodiscard]] std::string DayName(int index) const;
    [[nodiscard]] std::string MonthName(int index) const;
    [[nodiscard]] int MonthIndex(const std::string& name) const; // raises EConvertError (see source)
    [[nodiscard]] int StrToMonthNumber(const std::string& s) const;

    // calendar arithmetic
    [[nodiscard]] int DaysInMonth(int year, int month) const;
    [[nodiscard]] int dayOfyear(int year, int month, int day) const;
    // Needs the year because of the leap day: counting 1 January as day 1, day 60 is 29 February
    // in 2024 but 1 March in 2023.
    void reverseDayOfYear(int dayOfYear, int year, int& month, int& day) const;
    [[nodiscard]] int dayOfWeek(int year, int month, int day) const;
    [[nodiscard]] int weekOfYear(int year, int month, int day) const;
    [[nodiscard]] int dayOfWeekDt(TDateTime dt) const;
    // Also hands back the day of the month through the reference, which saves the caller a second
    // decode.
    int dayOfWeekDt(TDateTime dt, int& dayOfMonth) const;
    [[nodiscard]] int minuteDt(TDateTime dt) const;

    // Julian dates
    [[nodiscard]] double getJulianDate(int year, int month, int day, double hours) const;
    [[nodiscard]] double EncodeJulian(int year, int month, int day, int hour, int minute, int second) const;
    // The time is given as decimal hours, so 13.5 means 13:30. By the definition of the Julian
    // day, 2000-01-01 at 12.0 hours is 2451545.0.
    [[nodiscard]] double EncodeJulian(int year, int month, int day, double gmt) const;
    [[nodiscard]] double EncodeJulian() const;
    void DayFromJulian(double jd, int& year, int& month, int& day, double& hours) const;
    void DecodeJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second);
    void DecodeJulian(double jd, TDateTime& dt) const;
    // With no output parameters, the result can only be left in the manager itself; the forms
    // above that take references hand it to the caller instead.
    void DecodeJulian(double jd);
    double DateTimeToJulian(TDateTime dt);
    [[nodiscard]] double DateTimeFromJulian(double jd) const;
    // Remember the noon start when working on this: midnight has the fraction .5, and a number
    // without a fraction is midday.
    [[nodiscard]] bool WholeDay(double jd) const;
    [[nodiscard]] bool wholeday(const TlongTime& longtime) const;

    // date-times
    [[nodiscard]] TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute,
                                           int second) const;
    [[nodiscard]] TDateTime EncodeDateTime(int year, int month, int day, double hour) const;
    [[nodiscard]] TDateTime EncodeDateTime() const;
    void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                        int& milli) const;
    // The same split without milliseconds; use the form above when the fraction of a second
    // matters.
    void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute,
                        int& second) const;
    // Not const, unlike the forms with references, since it has only the manager's own fields to
    // put the parts in.
    void DecodeDateTime(TDateTime dt);
    void DecodeTimeDT(TDateTime dt, int& hour, int& minute, int& second, int& milli) const;

    // time texts
    [[nodiscard]] std::string TimeStr(int hour, int min) const;
    [[nodiscard]] std::string TimeStr(int hour, int min, int sec) const;
    [[nodiscard]] std::string TimeStr(int hour, int min, int sec, int milli) const;
    // Takes a Julian number, while the forms ending in DT take a TDateTime. Both are day counts
    // but from different starting points, so the suffix is what tells the caller which number to
    // pass. The same naming runs through the date and SQL texts.
    [[nodiscard]] std::string TimeStr(double jd);
    [[nodiscard]] std::string TimeStrAMPM(int hour, int min) const;
    [[nodiscard]] std::string TimeStrAMPM(int hour, int min, int sec) const;
    [[nodiscard]] std::string TimeStrDT(TDateTime dt, bool withseconds, bool withMilliseconds) const;
    [[nodiscard]] std::string TimeStrDT(TDateTime dt, bool withseconds) const;
    [[nodiscard]] std::string TimeStrDT(TDateTime dt) const;
    [[nodiscard]] std::string TimeStrDTampm(TDateTime dt, bool withseconds) const;
    [[nodiscard]] std::string TimeStrDTampm(TDateTime dt) const;

    // date texts
    [[nodiscard]] std::string LongDateStr(int year, int month, int day) const;
    [[nodiscard]] std::string shortDateStr(int year, int month, int day) const;
    [[nodiscard]] std::string LongDateTimestr(int year, int month, int day, int hour, int minute) const;
    [[nodiscard]] std::string LongDateTimestr(int year, int month, int day, int hour, int minute,
                                              int second) const;
    // Not const, unlike the version that takes year, month and day, so do not count on the working
    // fields keeping their values across this call.
    [[nodiscard]] std::string LongDateStr(double jd);
    [[nodiscard]] std::string LongDateTimestr(double jd);
    [[nodiscard]] std::string LongDateTimestrDT(TDateTime dt, bool withseconds) const;
    [[nodiscard]] std::string LongDateTimestrDT(TDateTime dt) const;
    [[nodiscard]] std::string LongDateStrDT(TDateTime dt) const;
    [[nodiscard]] std::string shortDateStrDT(TDateTime dt) const;

    // SQL texts
    [[nodiscard]] std::string SQLtimestamp(int year, int month, int day, int hour, int minute,
                                           int second) const;
    [[nodiscard]] std::string SQLtimestamp(double julianDate);
    [[nodiscard]] std::string SQLtimestamp2(double julianDate);
    [[nodiscard]] std::string SQLtimestamp() const;
    [[nodiscard]] std::string SQLtimestampDT(TDateTime dt) const;
    [[nodiscard]] std::string SQLtimestampDT(TDateTime dt, bool withMilliSeconds) const;
    [[nodiscard]] std::string SQLtimeOnlyStampDT(TDateTime dt, bool withMilliSeconds) const;
    [[nodiscard]] std::string SQLdatestamp() const;
    [[nodiscard]] std::string SQLdatestamp(double jd);
    [[nodiscard]] std::string SQLdatestamp2(double jd);
    [[nodiscard]] std::string SQLdatestampDT(TDateTime dt) const;
    [[nodiscard]] std::string SQLfriendly(const std::string& SQLstamp) const;

    // reading texts
    double SQLtime(const std::string& value);
    // Returns nothing, so the result gives the caller no sign of whether the text could be read.
    void SQLdate(const std::string& value, int& year, int& month, int& day, int& hour, int& minute,
                 int& second) const;
    void SQLdate(const std::string& value, TDateTime& dt) const;
    double SQLtimeDT(const std::string& value);
    // Look at the returned bool before using dt.
    bool strToDate(const std::string& s, TDateTime& dt) const;

    // Windows time zones
    SYSTEMTIME getgmt();
    [[nodiscard]] int getyear() const;
    TDateTime getgmtDt();
    void setgmtDt(TDateTime dt);
    TDateTime getLocalTime();
    [[nodiscard]] SYSTEMTIME DateTimeToSysTime(TDateTime dt) const;
    [[nodiscard]] TDateTime SysTimeToDateTime(const SYSTEMTIME& sys) const;
    [[nodiscard]] TDateTime SysTimeToLocalTime(const SYSTEMTIME& sys) const;
    [[nodiscard]] TDateTime LocalTimeFromGMT(TDateTime gmtDT) const;
    [[nodiscard]] TDateTime LocalTimeFromIndex(int index, const SYSTEMTIME& sys) const;
    [[nodiscard]] TDateTime localtimeFromName(const std::string& windowsname, const SYSTEMTIME& sys) const;
    [[nodiscard]] TDateTime localtimeFromName(const std::string& windowsname, TDateTime gmtDt) const;
    [[nodiscard]] TDateTime localtimeFromJulian(const std::string& windowsname, double gmtJ) const;
    // Local time does not map one to one onto UT. When clocks go back, an hour occurs twice and
    // localDT can stand for two instants; when they go forward, an hour is skipped and localDT may
    // stand for none. A trip to local time and back may therefore not return the starting value.
    [[nodiscard]] TDateTime GMTfromLocalTime(const std::string& windowsname, TDateTime localDT) const;
    [[nodiscard]] TIME_ZONE_INFORMATION getTzi(const std::string& value) const;
    bool isDaylightSaving(const std::string& windowsname);
    bool isDaylightSaving(const std::string& windowsname, const SYSTEMTIME& gmt);
    // Also reports a time difference in hours through the last parameter, where the Windows
    // records count in minutes.
    bool isDaylightSaving(const std::string& windowsname, const SYSTEMTIME& gmt, double& timeDiffHrs);

    // seasons and zodiac
    [[nodiscard]] double springEquiox(int year) const;
    [[nodiscard]] double summerSolstice(int year) const;
    [[nodiscard]] double autumnEquiox(int year) const;
    [[nodiscard]] double winterSolstice(int year) const;
    [[nodiscard]] Tzodiac* getZodiac(int index) const;
    // Needs no year, since the signs are bounded by month and day alone.
    [[nodiscard]] int ZodiacFromDate(int month, int day) const;

  private:
    std::unique_ptr<TStringList> ftimezones;
    std::string fTZname;
    std::string fTZdayname;
    std::unique_ptr<TStringList> fzodiac;
    // Owned here, like the two lists, and destroyed with the manager, so a raw pointer to any of
    // them must be neither deleted nor kept longer than that.
    std::unique_ptr<TlongTime> flocal;

    void readZones();
    void makeZodiac();
    const Ttz* findZone(const std::string& windowsname) const;
    TDateTime zoneLocal(const Ttz* zone, const SYSTEMTIME& sys, bool withMillis) const;
    // Takes the whole value rather than split fields because rounding can carry: 10:59:59.7 to the
    // nearest second is 11:00:00, while rounding the seconds alone would give 10:59:60.
    std::string roundedTime(TDateTime dt, bool twelveHour) const;
};

// ---- unit globals and routines ----
// The calendar manager; nil until the environment object (or the first user) makes it.
extern TdateMan* dateman;
// dateman, made first when it is still nil (user-interface thread only).
TdateMan* getDateman();

// Ordinary functions that C++ does not run by itself, so the program has to call them at its start
// and end.
void r_date_initialization();
void r_date_finalization();
