"""Calendar references from PyEphem and Python's own calendar, for the calendar manager's tests.

    dates.py OUTPUT_FOLDER
julian.tsv, tab-separated lines:
    encode  year  month  day  hours  julian date (PyEphem)
    decode  julian date  year  month  day  hour  minute  second (whole seconds, PyEphem's calendar)
    weekday year  month  day  0 = Sunday .. 6 = Saturday
    week    year  month  day  ISO 8601 week number (Python's isocalendar), years 1584-9998
    datetime  date-time (days since 1899-12-30)  julian date
Years are counted as the calendar manager counts them: -1 is 1 BC, there is no year 0; the
Julian calendar holds before 15 October 1582. PyEphem's dates are checked here against a day
count of Python's own (proleptic Gregorian dates, and the Julian calendar's rule of a leap year
every fourth year), so that the two references agree before anything is written.
seasons.tsv:
    season  year  0 March equinox, 1 June solstice, 2 September equinox, 3 December solstice
            julian date (UT, PyEphem)
    ingress year  sign (0 Aries .. 11 Pisces)  month  day of the sun's entry, UT
"""
import datetime as dt
import math
import os
import random
import sys

import ephem

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rnd = random.Random(20261217)
DUBLIN = 2415020.0  # PyEphem counts days from 1899-12-31 12:00


def ephem_jd(y, m, d, hours):
    return ephem.julian_date(ephem.Date((y, m, d, hours)))


def julian_calendar_jdn(y, m, d):
    """Day number of a Julian-calendar date (astronomical year numbering), by counting days."""
    a = y + 4800 - (0 if m > 2 else 1)  # years from March of 4801 BC, the leap year first
    mm = (m + 9) % 12  # months from March
    return d + (153 * mm + 2) // 5 + 365 * a + a // 4 - 32083


def own_jd(y, m, d, hours):
    """The same from Python alone: Gregorian from 15 October 1582, Julian before."""
    astro = y + 1 if y < 0 else y
    if (y, m, d) >= (1582, 10, 15):
        jdn = dt.date(y, m, d).toordinal() + 1721425
    else:
        jdn = julian_calendar_jdn(astro, m, d)
    return jdn - 0.5 + hours / 24.0


def days_in(y, m):
    if (y, m) >= (1582, 11) or (y == 1582 and m == 10):
        return [31, 29 if (y % 4 == 0 and (y % 100 or y % 400 == 0)) else 28, 31, 30, 31, 30, 31, 31,
                30, 31, 30, 31][m - 1]
    astro = y + 1 if y < 0 else y
    return [31, 29 if astro % 4 == 0 else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]


def random_date(lo, hi):
    while True:
        y = rnd.randint(lo, hi)
        if y == 0:
            continue
        m = rnd.randint(1, 12)
        d = rnd.randint(1, days_in(y, m))
        if y == 1582 and m == 10 and 5 <= d <= 14:
            continue  # days the switch left out
        return y, m, d


def julian():
    rows = []
    dates = [(-4713, 1, 1), (-4712, 2, 29), (-1, 12, 31), (1, 1, 1), (-1, 2, 29), (1500, 2, 29),
             (1582, 10, 4), (1582, 10, 15), (1600, 2, 29), (1899, 12, 30), (1900, 2, 28), (2000, 2, 29),
             (9999, 12, 31), (-9999, 1, 1), (-20000, 6, 15)]
    dates += [random_date(-20000, 9999) for _ in range(3000)]
    dates += [random_date(1500, 1700) for _ in range(1000)]
    for y, m, d in dates:
        hours = rnd.choice([0.0, 12.0, 23.5, rnd.randint(0, 86399) / 3600.0])
        jd = ephem_jd(y, m, d, hours)
        assert abs(jd - own_jd(y, m, d, hours)) < 1e-6, (y, m, d, hours, jd, own_jd(y, m, d, hours))
        rows.append(f"encode\t{y}\t{m}\t{d}\t{hours!r}\t{jd!r}")
    # Julian dates of whole seconds, decoded by PyEphem: the seconds the manager rounds to.
    for _ in range(4000):
        y, m, d = random_date(-20000, 9998)
        secs = rnd.randint(0, 86399)
        jd = own_jd(y, m, d, 0) + secs / 86400.0
        t = ephem.Date(jd - DUBLIN).tuple()
        ey, em, ed, eh, emi, es = t
        back = own_jd(ey, em, ed, 0) + (eh * 3600 + emi * 60 + es) / 86400.0
        assert abs(back - jd) < 1e-6, (y, m, d, secs, t)
        rows.append(f"decode\t{jd!r}\t{y}\t{m}\t{d}\t{secs // 3600}\t{secs // 60 % 60}\t{secs % 60}")
    # Weekdays from the day count; week numbers of ISO 8601 for Gregorian years.
    for _ in range(3000):
        y, m, d = random_date(-20000, 9998)
        jdn = round(own_jd(y, m, d, 12))
        rows.append(f"weekday\t{y}\t{m}\t{d}\t{(jdn + 1) % 7}")
    week_days = []
    for y in range(1584, 10000, 7):
        week_days += [(y, 1, d) for d in range(1, 8)] + [(y, 12, d) for d in range(25, 32)]
    for _ in range(3000):
        y, m, d = random_date(1584, 9998)
        week_days.append((y, m, d))
    for y, m, d in week_days:
        rows.append(f"week\t{y}\t{m}\t{d}\t{dt.date(y, m, d).isocalendar()[1]}")
    # Date-times (days since 1899-12-30, the time of day counted away from zero before it).
    for _ in range(3000):
        y, m, d = random_date(1, 9999)
        if (y, m, d) < (1582, 10, 15):
            continue  # date-times are proleptic Gregorian; the Julian date is not
        ms = rnd.randint(0, 86399999)
        days = dt.date(y, m, d).toordinal() - dt.date(1899, 12, 30).toordinal()
        value = days + ms / 86400000.0 if days >= 0 else days - ms / 86400000.0
        jd = ephem_jd(y, m, d, ms / 3600000.0)
        rows.append(f"datetime\t{value!r}\t{jd!r}")
    with open(os.path.join(OUT, "julian.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


def sun_longitude(date):
    return math.degrees(ephem.Ecliptic(ephem.Sun(date), epoch=date).lon)


def ingress(after, target):
    """The first moment after 'after' at which the sun's longitude of date reaches target."""
    a = ephem.Date(after)
    while ((sun_longitude(ephem.Date(a + 1)) - target) % 360) > 180 or \
            ((sun_longitude(a) - target) % 360) < 180:
        a = ephem.Date(a + 1)
    b = ephem.Date(a + 1)
    for _ in range(40):
        mid = ephem.Date((a + b) / 2)
        if (sun_longitude(mid) - target) % 360 > 180:
            a = mid
        else:
            b = mid
    return b


def seasons():
    rows = []
    events = [ephem.next_vernal_equinox, ephem.next_summer_solstice, ephem.next_autumnal_equinox,
              ephem.next_winter_solstice]
    for year in range(1900, 2101):
        for k, event in enumerate(events):
            jd = ephem.julian_date(event(ephem.Date(f"{year}/1/1")))
            rows.append(f"season\t{year}\t{k}\t{jd!r}")
        start = ephem.next_vernal_equinox(ephem.Date(f"{year}/1/1"))
        rows.append(f"ingress\t{year}\t0\t" + "\t".join(str(v) for v in start.tuple()[1:3]))
        at = start
        for sign in range(1, 12):
            at = ingress(ephem.Date(at + 25), 30 * sign)
            rows.append(f"ingress\t{year}\t{sign}\t" + "\t".join(str(v) for v in at.tuple()[1:3]))
    with open(os.path.join(OUT, "seasons.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


julian()
seasons()
