"""Conversion factors of the units of measure, from PROJ's unit table (pyproj).

Each length unit's size in metres and each angle's in degrees is PROJ's own (minutes and seconds
are left out: they are written by the angle texts, not converted); area units are the
squares of PROJ's lengths, with the hectare (100 m x 100 m), the acre (4840 square yards) and the
point (1/72 inch) by their definitions.

    units.py OUTPUT_FILE
Lines, tab-separated:
    unit code    what the unit is    its size in metres, square metres or degrees
"""
import math
import sys

import pyproj


def main():
    table = pyproj.get_units_map()

    def size(name):
        return table[name].conv_factor

    degree = size("degree")
    rows = [
        (1, "kilometre", size("kilometre")),
        (2, "metre", size("metre")),
        (3, "centimetre", size("centimetre")),
        (4, "millimetre", size("millimetre")),
        (5, "micrometre", size("millimetre") / 1000),
        (6, "nanometre", size("millimetre") / 1e6),
        (7, "picometre", size("millimetre") / 1e9),
        (51, "Statute mile", size("Statute mile")),
        (52, "yard", size("yard")),
        (53, "foot", size("foot")),
        (54, "inch", size("inch")),
        (55, "point, 1/72 inch", size("inch") / 72),
        (56, "feet and inches, as feet", size("foot")),
        (57, "yards and inches, as yards", size("yard")),
        (58, "miles and yards, as miles", size("Statute mile")),
        (59, "miles and feet, as miles", size("Statute mile")),
        (60, "miles, feet and inches, as miles", size("Statute mile")),
        (61, "miles, yards and inches, as miles", size("Statute mile")),
        (62, "US survey foot", size("US survey foot")),
        (63, "chain", size("chain")),
        (101, "square kilometre", size("kilometre") ** 2),
        (102, "hectare", (100 * size("metre")) ** 2),
        (103, "square metre", size("metre") ** 2),
        (104, "square centimetre", size("centimetre") ** 2),
        (105, "square millimetre", size("millimetre") ** 2),
        (106, "square micrometre", (size("millimetre") / 1000) ** 2),
        (107, "square nanometre", (size("millimetre") / 1e6) ** 2),
        (151, "square Statute mile", size("Statute mile") ** 2),
        (152, "acre, 4840 square yards", 4840 * size("yard") ** 2),
        (153, "square yard", size("yard") ** 2),
        (154, "square foot", size("foot") ** 2),
        (155, "square inch", size("inch") ** 2),
        (156, "square US survey foot", size("US survey foot") ** 2),
        (200, "degree", size("degree") / degree),
        (203, "radian", size("radian") / degree),
        (206, "grad", size("grad") / degree),
    ]
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for code, what, value in rows:
            assert math.isfinite(value) and value > 0, (code, value)
            print(f"{code}\t{what}\t{value!r}", file=out)


if __name__ == "__main__":
    main()
