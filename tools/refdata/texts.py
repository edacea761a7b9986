"""Date and time texts as Python's datetime, strftime, strptime and Babel write and read them, for
the calendar manager's text forms.

    texts.py OUTPUT_FILE
Tab-separated lines:
    write  year month day hour minute second millisecond  then the texts, in this order:
           SQL stamp, SQL stamp with milliseconds, SQL date stamp, time only, time only with
           milliseconds, long date, short date, long date and time with seconds, long date and
           time, 24-hour time hh:mm, hh:mm:ss, hh:mm:ss.zzz, 12-hour time without and with
           seconds, the time with seconds cut, the time with seconds rounded (half to even), the
           12-hour time with seconds rounded, the 12-hour time with seconds cut
    read   text  year month day hour minute second (the parts an SQL stamp reading takes)
           julian date (Python's day count; "-" where the parts form no Gregorian date after
           15 October 1582)
    date   text  1 year month day | 0 (strToDate's reading; year 0 = the default date)
    name   locale  month | day  index (0 = January, 0 = Monday)  the locale's full name by Babel
           (months stand-alone, as a date shows them in the locale's own words; days as named)
English names are Babel's ("en"). Years the datetime module cannot hold (below 1) are written by
the same rules from the parts. Each reading is a model of the rules written apart from the code;
wherever Python's strptime reads a text too, the two are checked to agree before anything is
written.
"""
import datetime as dt
import random
import re
import sys
from decimal import ROUND_HALF_EVEN, Decimal

from babel.dates import format_date, get_day_names, get_month_names

OUT = sys.argv[1]
rnd = random.Random(20261217)
MONTHS = get_month_names("wide", locale="en")  # 1..12
KEYS = [MONTHS[i][:3].lower() for i in range(1, 13)]
rows = []


def two(v):
    s = str(v)
    return "0" + s if len(s) == 1 else s


def long_date(y, m, d):
    if y >= 1:
        text = format_date(dt.date(y, m, d), "d MMMM y", locale="en")
        assert text == f"{d} {MONTHS[m]} {y}", text
        return text
    return f"{d} {MONTHS[m]} {y}"


def short_date(y, m, d):
    name = MONTHS[m]
    return f"{d} {name[:3] if len(name) > 4 else name} {y}"


def twelve(h, mi, s=None):
    """The 12-hour forms: strftime's %I and %p, with midnight and noon said in words."""
    if (h, mi, s or 0) == (0, 0, 0):
        return "12 midnight"
    if (h, mi, s or 0) == (12, 0, 0):
        return "12 Noon"
    t = dt.time(h, mi, s or 0)
    body = t.strftime("%I").lstrip("0") + t.strftime(":%M") + ("" if s is None else t.strftime(":%S"))
    return body + {"AM": " a.m.", "PM": " p.m."}[t.strftime("%p")]


def rounded(h, mi, s, ms):
    secs = (Decimal(s) + Decimal(ms) / 1000).quantize(Decimal(1), rounding=ROUND_HALF_EVEN)
    t = dt.datetime(2000, 1, 1, h, mi) + dt.timedelta(seconds=int(secs))
    return t.hour, t.minute, t.second


def write_row(y, m, d, h, mi, s, ms):
    if y >= 1:
        x = dt.datetime(y, m, d, h, mi, s, ms * 1000)
        stamp = str(y) + x.strftime("-%m-%d %H:%M:%S")
        time = x.strftime("%H:%M:%S")
        hm = x.strftime("%H:%M")
    else:
        stamp = f"{y}-{two(m)}-{two(d)} {two(h)}:{two(mi)}:{two(s)}"
        time = f"{two(h)}:{two(mi)}:{two(s)}"
        hm = f"{two(h)}:{two(mi)}"
    milli = f"{ms:03d}"
    rh, rm, rs = rounded(h, mi, s, ms)
    rtime = dt.time(rh, rm, rs).strftime("%H:%M:%S")
    texts = [
        stamp,
        stamp + "." + milli,
        stamp.split(" ")[0],
        time,
        time + "." + milli,
        long_date(y, m, d),
        short_date(y, m, d),
        long_date(y, m, d) + " " + time,
        long_date(y, m, d) + " " + hm,
        hm,
        time,
        time + "." + milli,
        twelve(h, mi),
        twelve(h, mi, s),
        time,
        rtime,
        twelve(rh, rm, rs),
        twelve(h, mi, s),
    ]
    rows.append("\t".join(["write"] + [str(v) for v in (y, m, d, h, mi, s, ms)] + texts))


# ---- written forms ----
special_times = [(0, 0, 0, 0), (0, 0, 0, 500), (0, 5, 0, 0), (12, 0, 0, 0), (12, 0, 0, 499), (12, 0, 1, 0),
                 (11, 59, 59, 500), (11, 59, 59, 499), (23, 59, 59, 500), (23, 59, 59, 999), (12, 34, 59, 600),
                 (13, 7, 9, 0), (0, 0, 1, 0), (12, 59, 58, 500), (1, 0, 0, 0), (23, 0, 0, 0)]
for h, mi, s, ms in special_times:
    write_row(2010, 12, 1, h, mi, s, ms)
for y, m, d in [(500, 3, 7), (1, 1, 1), (1899, 12, 29), (1899, 12, 30), (1582, 10, 15), (9999, 12, 31),
                (2024, 2, 29), (1900, 6, 30), (2026, 7, 4), (2026, 9, 9), (2026, 5, 1)]:
    write_row(y, m, d, 9, 5, 0, 0)
for _ in range(3000):
    y = rnd.choice([rnd.randint(1, 9999), rnd.randint(1850, 2150), rnd.randint(1, 120)])
    m = rnd.randint(1, 12)
    d = rnd.randint(1, 28 if m == 2 else 30)
    write_row(y, m, d, rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59),
              rnd.choice([0, 500, rnd.randint(0, 999)]))
for _ in range(100):  # before the common era: the int forms only (no date-time holds them)
    m = rnd.randint(1, 12)
    write_row(-rnd.randint(1, 9999), m, rnd.randint(1, 28), rnd.randint(0, 23), rnd.randint(0, 59),
              rnd.randint(0, 59), 0)


# ---- reading an SQL stamp ----
INT = re.compile(r" *[+-]?(\$[0-9A-Fa-f]+|0[xX][0-9A-Fa-f]+|[xX][0-9A-Fa-f]+|[0-9]+)")


def class_int(part):
    """The class library's integer reading: (value, whole). A part that is not a whole number gives
    the value of its leading digits (0 with none)."""
    m = INT.match(part)
    if not m:
        return 0, False
    body = m.group(0).strip()
    sign = -1 if body.startswith("-") else 1
    digits = body.lstrip("+-")
    if digits[:1] == "$":
        v = int(digits[1:], 16)
    elif digits[:2].lower() == "0x":
        v = int(digits[2:], 16)
    elif digits[:1] in "xX":
        v = int(digits[1:], 16)
    else:
        v = int(digits)
    return sign * v, m.end() == len(part)


def read_stamp(text):
    parts = [0, 1, 1, 0, 0, 0]
    if text in ("", "always"):
        return parts
    rest = [text]

    def take(sep):
        t = rest[0]
        i = t.find(sep) if sep else -1
        if i < 0:
            rest[0] = ""
            return t
        rest[0] = t[i + 1:]
        return t[:i]

    negative = text.startswith("-")
    if negative:
        rest[0] = text[1:]
    ok = True
    seps = ["-", "-", " "]
    for k, sep in enumerate(seps):
        v, ok = class_int(take(sep))
        parts[k] = -v if (k == 0 and negative) else v
        if not ok:
            return parts
    if rest[0]:
        for k, sep in zip((3, 4, 5), (":", ":", None)):
            v, ok = class_int(take(sep))
            parts[k] = v
            if not ok:
                return parts
    return parts


def gregorian_jd(p):
    y, m, d, h, mi, s = p
    try:
        day = dt.date(y, m, d)
    except (ValueError, OverflowError):
        return None
    if day < dt.date(1582, 10, 15) or not (0 <= h < 24 and 0 <= mi < 60 and 0 <= s < 60):
        return None
    return day.toordinal() + 1721424.5 + (h * 3600 + mi * 60 + s) / 86400.0


def read_row(text):
    p = read_stamp(text)
    try:  # wherever strptime reads the stamp, the parts are its own
        q = dt.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
        assert p == [q.year, q.month, q.day, q.hour, q.minute, q.second], (text, p)
    except ValueError:
        pass
    jd = None if text in ("", "always") else gregorian_jd(p)
    rows.append("\t".join(["read", text] + [str(v) for v in p] + ["-" if jd is None else repr(jd)]))


stamps = ["", "always", "2010-12-01 09:05:00", "2010-12-01", "-500-03-07 00:00:00", "500-03-07 00:00:00",
          "2010", "2010-12", "2010-12-01 09", "2010-12-01 09:05", "2010-12-01T09:05:00", "2010-12-01 09:05:00.250",
          " 2010-12-01 09:05:00", "2010-$C-01 09:05:00", "2010-0x0C-01 09:05:00", "2010-x0C-01 09:05:00",
          "2010-12-01  09:05:00", "2010-1a-01 09:05:00", "2010--01 09:05:00", "forever", "Always",
          "9999-01-01 00:00:00", "+2010-12-01", "2010-12-01 ", "2010/12/01 09:05:00", "-0-01-01"]
for t in stamps:
    read_row(t)
noise = " -:T.x$0a+9Z"
for _ in range(3000):
    y = rnd.choice([rnd.randint(1583, 9999), rnd.randint(1900, 2100), -rnd.randint(1, 4713)])
    t = f"{y}-{two(rnd.randint(1, 12))}-{two(rnd.randint(1, 28))} " \
        f"{two(rnd.randint(0, 23))}:{two(rnd.randint(0, 59))}:{two(rnd.randint(0, 59))}"
    for _ in range(rnd.choice([0, 0, 1, 1, 2, 3])):
        i = rnd.randint(0, len(t))
        what = rnd.randint(0, 2)
        if what == 0:
            t = t[:i] + t[i + 1:]
        elif what == 1:
            t = t[:i] + rnd.choice(noise) + t[i:]
        else:
            t = t[:i]
    read_row(t)


# ---- reading a date ----
def month_index(name):
    key = name[:3].lower()
    if len(key) <= 2:
        v, ok = class_int(key)
        if not ok:
            return None  # the conversion error: not a number
        return v - 1
    return KEYS.index(key) if key in KEYS else -1


def str_to_date(s):
    def num(t):
        v, ok = class_int(t.rstrip(" "))
        return v if ok else None

    if len(s) == 8:
        y, m, d = num(s[0:4]), num(s[4:6]), num(s[6:8])
    elif len(s) > 8 and s[4] == " ":
        y = num(s[0:4])
        rest = s[5:]
        month_text, _, day_text = rest.partition(" ")
        mi = month_index(month_text)
        m = None if mi is None else mi + 1
        d = num(day_text.strip(" "))
    elif len(s) > 8 and s[4] == "-":
        y, m, d = num(s[0:4]), num(s[5:7]), num(s[8:10])
    else:
        return None
    if None in (y, m, d):
        return None
    try:
        day = dt.date(y, m, d)
    except (ValueError, OverflowError):
        return (0, 0, 0)  # the default date
    for form in ("%Y%m%d", "%Y %b %d", "%Y %B %d", "%Y %m %d"):
        try:
            q = dt.datetime.strptime(s, form)
        except ValueError:
            continue
        if form != "%Y%m%d" or len(s) == 8:
            assert q.date() == day, (s, form)
    return (y, m, d)


def date_row(s):
    r = str_to_date(s)
    rows.append("\t".join(["date", s] + (["0"] if r is None else ["1", str(r[0]), str(r[1]), str(r[2])])))


for s in ["20101201", "2010 Dec 1", "2010 December 1", "2010 12 01", "2010-12-01T10:00", "2010/12/01",
          "20101301", "2010 Foo 1", "2010 D 1", "2010-1x-01", "201012", "2010 dec 01", "2010 Dec", "2010-02-30",
          "2010 1 31", "2010 June 30", "2010 Sept 9", "2010-12-01 09:05:00", "abcdefgh", "2010 $C 01"]:
    date_row(s)
for _ in range(1500):
    day = dt.date(rnd.randint(1000, 9999), 1, 1) + dt.timedelta(days=rnd.randint(0, 364))
    form = rnd.choice(["%Y%m%d", "%Y %b %d", "%Y %B %d", "%Y %m %d", "%Y-%m-%d", "%Y-%m-%dT%H:00",
                       "%Y %b %-d", "%Y %B %-d"])
    s = day.strftime(form)
    if rnd.random() < 0.3:
        i = rnd.randint(0, len(s) - 1)
        s = s[:i] + rnd.choice("0913 -xA") + s[i + 1:]
    date_row(s)

# ---- the locale's names (Russian declines month names) ----
for loc in ["de_DE", "ru_RU"]:
    months = get_month_names("wide", context="stand-alone", locale=loc)
    days = get_day_names("wide", context="format", locale=loc)  # 0 = Monday
    for i in range(12):
        rows.append(f"name\t{loc}\tmonth\t{i}\t{months[i + 1]}")
    for i in range(7):
        rows.append(f"name\t{loc}\tday\t{i}\t{days[i]}")

with open(OUT, "w", encoding="utf-8") as f:
    f.write("\n".join(rows) + "\n")
