"""References of the globe and the sun, for the world clock's tests.

    globe.py OUTPUT_FOLDER
ortho.tsv, tab-separated lines, pixel offsets from the disc centre with y downwards:
    grid     radius  tilt  rotation  row step
             a frame's grid follows: the inverse projection of every pixel of rows 0, step, 2 step ..
             of the disc's square (step 1: every row)
    cell     i  j  longitude  latitude     (off the sphere: "off")
    forward  radius  tilt  rotation  centre longitude  longitude  latitude  x  y  visible (1/0; on the
             far side x and y are "-": PROJ places nothing there)
The sphere's projection is PROJ's orthographic one (pyproj), centred on latitude = tilt and on the
centre longitude; the picture's rotation in the screen plane is a plain turn of the pixel offsets
about the centre, by +rotation degrees from the view to the picture.
sun.tsv:
    sun      date-time (days since 1899-12-30, UT)  right ascension  declination (degrees, apparent,
             of date, PyEphem)  Greenwich apparent sidereal time (hours, skyfield, the instant taken as UT1)
             sub-solar longitude  sub-solar latitude (degrees)
    place    date-time  longitude  latitude  elevation  bearing (degrees, geometric, without
             refraction, PyEphem)
"""
import datetime as dt
import math
import os
import random
import sys

import ephem
import numpy as np
from pyproj import CRS, Transformer
from skyfield.api import load

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rnd = random.Random(20261218)


def ortho(radius, tilt, centre):
    """PROJ's transformers for a view tilted by tilt degrees (-90..270): past the pole the view
    looks at latitude 180 - tilt over the far meridian, upside down (see flip)."""
    if tilt > 90:
        tilt, centre = 180 - tilt, centre + 180
    crs = CRS.from_proj4(f"+proj=ortho +R={radius} +lat_0={tilt} +lon_0={centre} +no_defs")
    geo = CRS.from_proj4(f"+proj=longlat +R={radius} +no_defs")
    return (Transformer.from_crs(geo, crs, always_xy=True),
            Transformer.from_crs(crs, geo, always_xy=True))


def flip(tilt):
    """-1 where a tilt past the pole turns PROJ's picture upside down (x and y both change sign)."""
    return -1 if tilt > 90 else 1


def write_ortho(path):
    lines = []
    # A window's globe at the renderer's tilt, a turned picture under another tilt, a globe under
    # a tilt past the pole, and a zoomed globe far larger than any test frame (sampled rows).
    for radius, tilt, rot, step in ((60, 30, 0, 1), (45, -20, 25, 1), (30, 120, -70, 1), (1328, 30, 0, 332)):
        fwd, inv = ortho(radius, tilt, 0)
        lines.append(f"grid\t{radius}\t{tilt}\t{rot}\t{step}")
        r = math.radians(rot)
        side = 2 * radius + 1
        js = list(range(0, side, step))
        ii, jj = np.meshgrid(np.arange(side), np.array(js))
        x = (ii - radius).astype(float).ravel()
        y = (jj - radius).astype(float).ravel()
        # From the picture back to the view: the turn undone.
        xv = x * math.cos(r) - y * math.sin(r)
        yv = x * math.sin(r) + y * math.cos(r)
        lng, lat = inv.transform(flip(tilt) * xv, -flip(tilt) * yv, errcheck=False)
        for i, j, lo, la in zip(ii.ravel(), jj.ravel(), lng, lat):
            if math.isfinite(lo) and math.isfinite(la):
                lines.append(f"cell\t{i}\t{j}\t{lo:.9f}\t{la:.9f}")
            else:
                lines.append(f"cell\t{i}\t{j}\toff")
    for _ in range(1500):
        radius = rnd.choice((250, 60, 1328))
        tilt = rnd.choice((0, 30, -45, 89, 120))
        rot = rnd.choice((0, 0, 17.5, -90))
        centre = round(rnd.uniform(-180, 180), 3)
        fwd, _ = ortho(radius, tilt, centre)
        lo = round(rnd.uniform(-180, 180), 6)
        la = round(math.degrees(math.asin(rnd.uniform(-1, 1))), 6)
        X, Y = fwd.transform(lo, la, errcheck=False)
        # Visibility from the sphere itself: the cosine of the angle from the view's centre.
        c = (math.sin(math.radians(tilt)) * math.sin(math.radians(la)) +
             math.cos(math.radians(tilt)) * math.cos(math.radians(la)) * math.cos(math.radians(lo - centre)))
        if abs(c) < 1e-9:
            continue
        visible = math.isfinite(X) and math.isfinite(Y)
        if visible != (c > 0):
            sys.exit(f"PROJ and the sphere disagree on ({lo}, {la}) seen from ({centre}, {tilt})")
        if not visible:
            lines.append(f"forward\t{radius}\t{tilt}\t{rot}\t{centre}\t{lo}\t{la}\t-\t-\t0")
            continue
        x, y = flip(tilt) * X, -flip(tilt) * Y
        r = math.radians(rot)
        xp = x * math.cos(r) + y * math.sin(r)
        yp = -x * math.sin(r) + y * math.cos(r)
        lines.append(f"forward\t{radius}\t{tilt}\t{rot}\t{centre}\t{lo}\t{la}\t{xp:.9f}\t{yp:.9f}\t1")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def delphi(t):
    return (t - dt.datetime(1899, 12, 30)).total_seconds() / 86400


def write_sun(path):
    ts = load.timescale(builtin=True)
    instants = []
    for _ in range(1500):
        seconds = rnd.uniform(0, (dt.datetime(2100, 12, 31) - dt.datetime(1900, 1, 1)).total_seconds())
        instants.append(dt.datetime(1900, 1, 1) + dt.timedelta(seconds=round(seconds)))
    # The year's turning points, where the polar day and night are deepest.
    for year in (1900, 1951, 2000, 2024, 2099):
        for when in (ephem.next_solstice(str(year)), ephem.next_equinox(str(year)),
                     ephem.next_solstice(f"{year}/9/1"), ephem.next_equinox(f"{year}/7/1")):
            instants.append(when.datetime().replace(microsecond=0))
    lines = []
    for t in instants:
        sun = ephem.Sun()
        sun.compute(ephem.Date(t))
        ra, dec = math.degrees(sun.g_ra), math.degrees(sun.g_dec)
        # The instants are Universal Time (UT1): skyfield's UTC holds leap seconds fixed outside
        # 1972-today, tens of seconds away from the turning Earth in 1900 and 2100.
        st = ts.ut1(t.year, t.month, t.day, t.hour, t.minute, t.second)
        gast = float(st.gast)
        lng = (ra - gast * 15 + 180) % 360 - 180
        d = delphi(t)
        lines.append(f"sun\t{d:.9f}\t{ra:.9f}\t{dec:.9f}\t{gast:.9f}\t{lng:.9f}\t{dec:.9f}")
        for _ in range(3):
            obs = ephem.Observer()
            plo = rnd.uniform(-180, 180)
            pla = math.degrees(math.asin(rnd.uniform(-0.999, 0.999)))
            obs.lon, obs.lat = math.radians(plo), math.radians(pla)
            obs.elevation = 0
            obs.pressure = 0
            obs.date = ephem.Date(t)
            sun.compute(obs)
            lines.append(f"place\t{d:.9f}\t{plo:.6f}\t{pla:.6f}\t{math.degrees(sun.alt):.9f}\t"
                         f"{math.degrees(sun.az):.9f}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


write_ortho(os.path.join(OUT, "ortho.tsv"))
write_sun(os.path.join(OUT, "sun.tsv"))
