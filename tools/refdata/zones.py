"""The Windows time zones as the system tz database has them, from zdump and Python's zoneinfo.

For the default zone of every Windows zone of the Unicode locale data (territory 001), every
change of offset from 1900 to 2100 as zdump lists it, the offset of each year without a change, and
for each year the shape of its changes (month, weekday, which of that weekday in the month, the
wall-clock time of the change on the clock before it, and the offsets), so that a test can tell
the years whose changes a yearly Windows rule of another year of the same shape reproduces.

    zones.py OUTPUT_FILE
Lines, tab-separated:
    zone    windows name    tz database id
    year    windows name    year    shape
    change  windows name    UTC seconds since 1970    offset before    offset after    isdst after
    sample  windows name    UTC seconds since 1970 (15 July)    offset    isdst
"""
import calendar
import datetime as dt
import re
import subprocess
import sys
import zoneinfo

CLDR = ["/usr/share/unicode/cldr/common/supplemental/windowsZones.xml",
        "/usr/share/unicode-cldr/common/supplemental/windowsZones.xml"]
FIRST, LAST = 1900, 2100

MONTHS = {m: i for i, m in enumerate(calendar.month_abbr) if m}


def windows_defaults():
    for path in CLDR:
        try:
            text = open(path, encoding="utf-8").read()
        except OSError:
            continue
        zones = {}
        for m in re.finditer(r'<mapZone other="([^"]+)" territory="001" type="([^"]+)"', text):
            zones[m.group(1)] = m.group(2).split()[0]
        return zones
    sys.exit("no windowsZones.xml of the Unicode locale data")


def changes(iana):
    """(UTC seconds, offset before, offset after, isdst after) of each change, from zdump."""
    out = subprocess.run(["zdump", "-v", "-c", f"{FIRST},{LAST + 1}", iana], capture_output=True,
                         text=True, check=True).stdout
    line = re.compile(r"^\S+\s+\w+ (\w+)\s+(\d+) (\d+):(\d+):(\d+) (-?\d+) UT = .* isdst=(\d) gmtoff=(-?\d+)$")
    rows = []
    for text in out.splitlines():
        m = line.match(text)
        if not m:
            continue
        mon, day, h, mi, s, year, isdst, off = m.groups()
        utc = calendar.timegm((int(year), MONTHS[mon], int(day), int(h), int(mi), int(s)))
        rows.append((utc, int(off), int(isdst)))
    # zdump gives each change as the second before it and the second it begins.
    result = []
    for before, after in zip(rows[0::2], rows[1::2]):
        assert after[0] == before[0] + 1, (iana, before, after)
        result.append((after[0], before[1], after[1], after[2]))
    return result


def shape(year_changes):
    parts = []
    for utc, off_before, off_after, isdst in year_changes:
        wall = dt.datetime(1970, 1, 1) + dt.timedelta(seconds=utc + off_before)
        dim = calendar.monthrange(wall.year, wall.month)[1]
        nth = (wall.day - 1) // 7 + 1
        last = wall.day + 7 > dim
        parts.append(f"{wall.month}/{wall.weekday()}/{nth}/{int(last)}/{wall:%H:%M:%S}/"
                     f"{off_before}/{off_after}/{isdst}")
    return ";".join(parts)


def main():
    out = open(sys.argv[1], "w", encoding="utf-8")
    for windows, iana in sorted(windows_defaults().items()):
        try:
            zone = zoneinfo.ZoneInfo(iana)
        except zoneinfo.ZoneInfoNotFoundError:
            continue
        print(f"zone\t{windows}\t{iana}", file=out)
        all_changes = changes(iana)
        for utc, a, b, isdst in all_changes:
            print(f"change\t{windows}\t{utc}\t{a}\t{b}\t{isdst}", file=out)
        for year in range(FIRST, LAST + 1):
            start = calendar.timegm((year, 1, 1, 0, 0, 0))
            end = calendar.timegm((year + 1, 1, 1, 0, 0, 0))
            in_year = [c for c in all_changes if start <= c[0] < end]
            if in_year:
                text = shape(in_year)
            else:
                # A year without a change keeps one offset: one day tells it.
                utc = calendar.timegm((year, 7, 15, 12, 0, 0))
                local = dt.datetime.fromtimestamp(utc, zone)
                off = int(local.utcoffset().total_seconds())
                isdst = int(bool(local.dst()))
                print(f"sample\t{windows}\t{utc}\t{off}\t{isdst}", file=out)
                text = f"none/{off}/{isdst}"
            print(f"year\t{windows}\t{year}\t{text}", file=out)


if __name__ == "__main__":
    main()
