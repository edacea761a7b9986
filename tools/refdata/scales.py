"""Neat scales, neat numbers, grid spacings and subdivisions modelled again in Python from their
rules (the series stepped in numpy's extended precision), checked against the worked values the
rules give, and run on scales and numbers drawn from real map use.

    scales.py OUTPUT_FILE
Tab-separated lines:
    scale   value  NeatScale(value) NeatScale(value, -1) NeatScale(value, 1) NextNeatScale up, down
            (of NeatScale(value))
    number  value  NeatNumber(value, option) for options 0 1 2 3 4
    grid    scale  maxmm  spacing  subdivisions
    subdivs step   appropriateSubDivs(step)
Reals are written with repr (shortest round trip).
"""
import random
import sys

import numpy as np

OUT = sys.argv[1]
rnd = random.Random(1151)
LD = np.longdouble
assert np.finfo(LD).nmant >= 63, "extended precision is needed"

SERIES = {
    0: ([1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9], True, 0.001),
    1: ([1, 1.25, 1.5, 2, 2.5, 3.5, 5, 7.5], True, 0.001),
    2: ([1, 1.25, 2.5, 5], False, 0.000001),
    3: ([1, 1.25, 2.5, 5], False, 0.001),
    4: ([1, 2.5, 5], False, 0.001),
}


def walk(values, whole, start, target):
    """(last value below target, first value not below target, the one after it)."""
    cur, k, before = start, 0, start

    def step(cur, k):
        nxt = values[k + 1] if k + 1 < len(values) else 10
        cur = float(LD(cur) * (LD(nxt) / LD(values[k])))
        k = (k + 1) % len(values)
        if whole and cur >= 100:
            cur = float(np.rint(cur))
        return cur, k

    while target > cur:
        before = cur
        cur, k = step(cur, k)
    after, _ = step(cur, k)
    return before, cur, after


def neat_scale(s, round_up=0):
    if s <= 0.001:
        return 0.001
    before, first, after = walk(*SERIES[0], s)
    return before if round_up == -1 else after if round_up == 1 else first


TABLE = [1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10]
KEYS = {15: 1, 20: 2, 25: 3, 30: 4, 35: 5, 40: 6, 50: 7, 60: 8, 70: 9, 75: 10, 80: 11, 90: 12, 100: 13}


def next_neat(x, up):
    e = 0
    while x > 10:
        x /= 10
        e += 1
    while x <= 1:
        x *= 10
        e -= 1
    pos = KEYS.get(int(round(x * 10)), 0) + (1 if up else -1)
    if pos < 0:
        pos, e = 13, e - 1
    elif pos > 13:
        pos, e = 0, e + 1
    return TABLE[pos] * 10 ** e if e >= 0 else TABLE[pos] / 10 ** -e


def neat_number(n, option):
    values, whole, start = SERIES[option]
    before, first, _ = walk(values, whole, start, n)
    r = before if option in (3, 4) else first
    return round(r * 10000000) / 10000000 if option >= 2 else r


def grid(scale, maxmm):
    spacing, subdivs, k = 500000.0, 5, 0
    while spacing / scale * 1000 > maxmm:
        spacing, subdivs = [(spacing / 2, 5), (spacing * 0.8, 4), (spacing / 2, 10), (spacing / 2, 5)][k % 4]
        k += 1
    return spacing, subdivs


def subdivs(step):
    while step < 50:
        step *= 10
    while step >= 500:
        step /= 10
    r = round(step)
    return 5 if r in (50, 125, 250) else 10 if r == 100 else 4 if r in (120, 200, 400) else 3 if r in (150, 300) else 1


# The worked values of the rules.
assert neat_scale(123456) == 125000 and neat_scale(25000) == 25000
assert neat_scale(1.1) == 1.2500000000000009, neat_scale(1.1)
assert neat_scale(2500, -1) == 2000 and neat_scale(2500, 1) == 3000
assert next_neat(9000, True) == 10000 and next_neat(1.25, False) == 1
assert next_neat(10, True) == 12.5 and next_neat(2500, True) == 3000 and next_neat(10000, False) == 9000
assert abs(neat_number(3, 1) - 3.5) < 1e-12 and [neat_number(3, o) for o in (2, 3, 4)] == [5, 2.5, 2.5]
assert grid(10000, 20) == (200, 4) and grid(1000000, 50) == (50000, 5)
assert subdivs(0.25) == 5 and subdivs(3000) == 3 and subdivs(7) == 1

rows = []
scales = [1.1, 2500, 25000, 123456, 0.0015, 0.002, 1, 10, 100, 99.9, 100.1, 1e6, 1e7, 3.3e8]
scales += [10 ** rnd.uniform(-2.9, 8) for _ in range(600)]
scales += [rnd.choice([1, 2, 5, 10, 25]) * 10 ** rnd.randint(0, 7) for _ in range(100)]
for s in scales:
    n = neat_scale(s)
    rows.append("\t".join(["scale", repr(s)] + [repr(v) for v in (n, neat_scale(s, -1), neat_scale(s, 1),
                                                                   next_neat(n, True), next_neat(n, False))]))
for v in [3, 0.002, 1, 99, 101, 1234.5] + [10 ** rnd.uniform(-2.5, 7) for _ in range(500)]:
    rows.append("\t".join(["number", repr(v)] + [repr(neat_number(v, o)) for o in range(5)]))
for _ in range(400):
    sc, mm = 10 ** rnd.uniform(0, 7.5), rnd.choice([5, 10, 20, 25, 50, 100, rnd.uniform(1, 200)])
    sp, sd = grid(sc, mm)
    rows.append("\t".join(["grid", repr(sc), repr(mm), repr(sp), str(sd)]))
for st in [0.25, 3000, 7, 1.2, 12, 0.04, 15, 4e-3] + [rnd.choice([1, 1.2, 1.25, 1.5, 2, 2.5, 3, 4, 5, 7]) *
                                                   10 ** rnd.randint(-4, 6) for _ in range(300)]:
    rows.append("\t".join(["subdivs", repr(st), str(subdivs(st))]))
with open(OUT, "w", encoding="utf-8") as f:
    f.write("\n".join(rows) + "\n")
