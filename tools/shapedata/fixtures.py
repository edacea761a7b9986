"""Small shapefiles written by pyshp for the shapefile reader's tests:
  multipoint   one multipoint record of three points
  nullshape    a null record, then a square
  islands      one record: a square of land, a lake in it and an island in the lake
  twoparts     one record of two squares apart

    fixtures.py FOLDER
"""
import os
import sys

import shapefile


def square(x, y, side, clockwise=True):
    ring = [(x, y), (x, y + side), (x + side, y + side), (x + side, y), (x, y)]
    return ring if clockwise else ring[::-1]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with shapefile.Writer(os.path.join(folder, "multipoint"), shapeType=shapefile.MULTIPOINT) as w:
        w.field("NAME", "C", 10)
        w.multipoint([(1, 2), (3, 4), (5, 6)])
        w.record("three")
    with shapefile.Writer(os.path.join(folder, "nullshape"), shapeType=shapefile.POLYGON) as w:
        w.field("NAME", "C", 10)
        w.null()
        w.record("none")
        w.poly([square(0, 0, 1)])
        w.record("square")
    with shapefile.Writer(os.path.join(folder, "islands"), shapeType=shapefile.POLYGON) as w:
        w.field("NAME", "C", 10)
        w.poly([square(0, 0, 10), square(2, 2, 6, clockwise=False), square(4, 4, 2)])
        w.record("lake isle")
    with shapefile.Writer(os.path.join(folder, "twoparts"), shapeType=shapefile.POLYGON) as w:
        w.field("NAME", "C", 10)
        w.poly([square(0, 0, 1), square(5, 5, 1)])
        w.record("two")


main()
