#!/usr/bin/python3
"""The environment object's number texts, written apart from the library from their description,
with Python's decimal arithmetic as the reference for the rounding.

Prints one case a line, fields separated by tabs: the operation, its arguments and the expected
result as text ("-" for "no number"). Doubles are given as the 16 hexadecimal digits of their bits,
so that no reading of a decimal text stands between the two sides.

    numbermodel.py SEED COUNT
"""
import random
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 1000  # room for every digit of a double written with any number of decimals


def bits(d):
    return struct.pack(">d", d).hex()


def fixed(d, dp, sep="."):
    """Fixed decimals: the value taken to 18 significant digits, then rounded at the last kept
    decimal, a following digit of 5 or more away from zero."""
    v = Decimal("%.17e" % abs(d)).quantize(Decimal(1).scaleb(-dp), rounding=ROUND_HALF_UP)
    text = "{:f}".format(v)
    if "." in text and dp == 0:
        text = text.split(".")[0]
    if d < 0 and v != 0:
        text = "-" + text
    return text.replace(".", sep)


def decplaces(d, mx, sep="."):
    if mx == 0 or d == int(d):
        return 0
    t = fixed(d, mx, sep)
    return mx - (len(t) - len(t.rstrip("0")))


def read_float(t):
    """Blanks, a sign, digits with a point and fraction, an exponent; nothing may follow."""
    i = 0
    while i < len(t) and t[i] == " ":
        i += 1
    body = t[i:]
    k = 0
    if body[k : k + 1] in ("+", "-") and k < len(body):
        k += 1
    digits = 0
    while k < len(body) and body[k].isascii() and body[k].isdigit():
        k, digits = k + 1, digits + 1
    if k < len(body) and body[k] == ".":
        k += 1
        while k < len(body) and body[k].isascii() and body[k].isdigit():
            k, digits = k + 1, digits + 1
    if digits == 0:
        return None
    if k < len(body) and body[k] in "eE":
        k += 1
        if k < len(body) and body[k] in "+-":
            k += 1
        e = 0
        while k < len(body) and body[k].isascii() and body[k].isdigit():
            k, e = k + 1, e + 1
        if e == 0:
            return None
    if k != len(body):
        return None
    v = float(body)
    return None if v in (float("inf"), float("-inf")) else v


def str_to_double(s, dec, thou):
    if s == "":
        return None
    t = "".join("" if c == thou else "." if c == dec else c for c in s)
    return read_float(t)


def rand_double(rng):
    r = rng.random()
    if r < 0.25:
        return rng.choice([0.0, -0.0, 0.5, -0.5, 2.5, 0.125, 1.005, 2.675, 1e-7, 123456789.125, 1e15 + 0.5,
                           0.045, 1.0000000000000002, 999999.9999995, -1e-320, 1e22, 5e-5, 0.3])
    if r < 0.5:
        return rng.randrange(-10**6, 10**6) / rng.choice([1, 2, 4, 8, 10, 100, 1000, 3, 7])
    if r < 0.75:
        return rng.uniform(-1, 1) * 10 ** rng.randrange(-12, 20)
    return struct.unpack(">d", rng.getrandbits(64).to_bytes(8, "big"))[0]


def number_text(rng):
    parts = [" ", "-", "+", "1", "23", ".", ",", "e", "E", "5", "0", "x", "\u00a0", "\u202f", "'", "9"]
    return "".join(rng.choice(parts) for _ in range(rng.randrange(7)))


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        d = rand_double(rng)
        if d != d or d in (float("inf"), float("-inf")):
            continue
        dp = rng.choice([0, 1, 2, 3, 6, 10, 17, 20])
        out.append("\t".join(["DoubleToStrUK", bits(d), str(dp), fixed(d, dp)]))
        mx = rng.choice([0, 1, 3, 10, 12])
        out.append("\t".join(["getdecplaces", bits(d), str(mx), str(decplaces(d, mx))]))
    for dec, thou in [(".", ","), (",", "."), (",", "\u00a0"), (",", "\u202f"), (".", "'")]:
        for _ in range(count):
            s = number_text(rng)
            v = str_to_double(s, dec, thou)
            out.append("\t".join(["StrToDouble", s.encode().hex(), dec.encode().hex(), thou.encode().hex(),
                                  "-" if v is None else bits(v)]))
    print("\n".join(out))


main()
