"""The zones of the places that the world clock's data were made from, and their clocks by zdump.

The cities come from the source the places database was made from (the npm package
city-timezones, read here from its own JSON file, not through the data generator); every zone of
the system's tz database gets its offsets over the years checked by zdump.

    placezones.py CITYMAP_JSON OUTPUT_FILE
Lines, tab-separated:
    city    name    latitude    longitude    tz database id
    zone    tz database id    offset in seconds at the start of FIRST
    change  tz database id    UTC seconds since 1970    offset in seconds from then on
    windows Windows zone name    its tz database zone (territory 001 of the Unicode locale data)
"""
import calendar
import json
import re
import subprocess
import sys
import zoneinfo

from zones import windows_defaults  # the same file of the Unicode locale data

FIRST, LAST = 2025, 2027


def offset_seconds(text):
    m = re.fullmatch(r"([+-])(\d\d)(\d\d)?(\d\d)?", text)
    if not m:
        raise ValueError(text)
    sign, h, mi, s = m.groups()
    secs = int(h) * 3600 + int(mi or 0) * 60 + int(s or 0)
    return -secs if sign == "-" else secs


def zdump_all(zones):
    """{zone: (initial offset, [(utc, offset)])} from zdump -i over FIRST..LAST."""
    out = subprocess.run(["zdump", "-i", "-c", f"{FIRST},{LAST + 1}", *zones], capture_output=True,
                         text=True, check=True).stdout
    result = {}
    zone = None
    for line in out.splitlines():
        if line.startswith("TZ="):
            zone = line[4:-1]
            result[zone] = [None, []]
            continue
        f = line.split("\t")
        if zone is None or len(f) < 3:
            continue
        off = offset_seconds(f[2])
        if f[0] == "-":
            result[zone][0] = off
            continue
        # The date and the wall-clock time on the new offset at which it begins.
        y, mo, d = (int(x) for x in f[0].split("-"))
        h, mi, s = ([int(x) for x in f[1].split(":")] + [0, 0])[:3]
        local = calendar.timegm((y, mo, d, h, mi, s))
        result[zone][1].append((local - off, off))
    return result


def main():
    source, output = sys.argv[1], sys.argv[2]
    cities = json.load(open(source, encoding="utf-8"))
    zones = sorted(z for z in zoneinfo.available_timezones() if "/" in z and not z.startswith(("Etc/", "posix/", "right/")))
    offsets = zdump_all(zones)
    with open(output, "w", encoding="utf-8") as f:
        for c in cities:
            if not c.get("timezone") or c.get("lat") is None or c.get("lng") is None:
                continue
            name = re.sub(r"[\t\r\n]+", " ", str(c.get("city", ""))).strip()
            f.write(f"city\t{name}\t{c['lat']!r}\t{c['lng']!r}\t{c['timezone']}\n")
        for w, z in sorted(windows_defaults().items()):
            f.write(f"windows\t{w}\t{z}\n")
        for z in zones:
            first, changes = offsets.get(z, (None, []))
            if first is None:
                continue
            f.write(f"zone\t{z}\t{first}\n")
            for utc, off in changes:
                f.write(f"change\t{z}\t{utc}\t{off}\n")


main()
