// The date and time texts: SQL time stamps, the calendar value's stamp and eight-digit dates read
// from any text without harm, and a stamp written from what was read reads back the same.
#include "fuzzsupport.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        TdateMan* dm = getDateman();
        for (double jd : {2451545.0, 2460000.25, 1721425.5, 0.0}) {
            add(dm->SQLtimestamp(jd));
            add(dm->SQLdatestamp(jd));
        }
        add(dm->SQLtimestampDT(45000.5, true));
        TlongTime t;
        add(t.getstamp());
        t.setstamp("always");
        add(t.getstamp());
        add("20240501");
        add("forever");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s = fuzzBytes(data, size);
    TdateMan* dm = getDateman();
    const double jd = dm->SQLtime(s);
    // A Julian date read from a stamp writes a stamp that reads back as the same date, to the
    // rounded second, also before the count began (negative Julian dates).
    if (std::isfinite(jd) && std::fabs(jd) < 1e8) {
        const double again = dm->SQLtime(dm->SQLtimestamp(jd));
        FUZZ_CHECK(std::fabs(again - jd) <= 0.5 / 86400 + 1e-6);
    }
    (void)dm->SQLtimeDT(s);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0;
    dm->SQLdate(s, y, m, d, h, mi, sec);
    TDateTime dt = 0;
    dm->SQLdate(s, dt);
    if (dm->strToDate(s, dt)) (void)dm->shortDateStrDT(dt);
    (void)dm->SQLfriendly(s);
    // The calendar value: its own stamp of what it read reads back as the same value. A stamp
    // beginning with "9999" or "-9999" means "forever" or "always", so only the years between
    // those marks can come back as dates.
    TlongTime t;
    t.setstamp(s);
    const std::string stamp = t.getstamp();
    TlongTime again;
    again.setstamp(stamp);
    if (t.mode != 1 || (t.year > -9999 && t.year < 9999)) FUZZ_CHECK(again.getstamp() == stamp);
    return 0;
}
