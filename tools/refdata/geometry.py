"""Plane-geometry references from shapely (GEOS) and exact rational arithmetic, for the tests of
the trigonometry object: distances from points to segments with the nearest point, points in and
on triangles, and boxes that meet or overlap.

    geometry.py OUTPUT_FILE
Lines, tab-separated (coordinates as Python's repr, exact):
    segment   x y x1 y1 x2 y2   distance  nearest x  nearest y  position u (within 0..1 only, else -)
    triangle  x y x1 y1 x2 y2 x3 y3   strictly inside (1/0)  on the boundary (1/0)  on a corner (1/0)
    boxes     x1 y1 x2 y2 x3 y3 x4 y4   intersect (1/0)  overlap (1/0; - where a box has no area)
Triangles and boxes have whole or half coordinates, so that every answer is exact in doubles too.
"""
import random
import sys
from fractions import Fraction as F

from shapely.geometry import LineString, Point, Polygon, box

rnd = random.Random(11)
out = open(sys.argv[1], "w")


def r(v):
    return repr(float(v))


# ---- points and segments ----
for n in range(3000):
    scale = rnd.choice([1.0, 1000.0, 1e6, 1e-3])
    x1, y1, x2, y2, x, y = (rnd.uniform(-scale, scale) for _ in range(6))
    kind = n % 6
    if kind == 1:  # a point on the segment's line, beyond an end
        t = rnd.choice([-0.5, 1.5, 2.0])
        x, y = x1 + (x2 - x1) * t, y1 + (y2 - y1) * t
    elif kind == 2:  # a segment of length 0
        x2, y2 = x1, y1
    elif kind == 3:  # axis-parallel segments
        y2 = y1
    elif kind == 4:
        x2 = x1
    if (x1, y1) == (x2, y2):
        dist = Point(x, y).distance(Point(x1, y1))
        near = (x1, y1)
        u = "-"
    else:
        seg = LineString([(x1, y1), (x2, y2)])
        p = Point(x, y)
        dist = seg.distance(p)
        along = seg.project(p, normalized=True)
        q = seg.interpolate(along, normalized=True)
        near = (q.x, q.y)
        u = r(along) if 0 < along < 1 else "-"
    print("segment", *(r(v) for v in (x, y, x1, y1, x2, y2)), r(dist), r(near[0]), r(near[1]), u, sep="\t",
          file=out)


# ---- points and triangles ----
def pick():
    return F(rnd.randint(-8, 8), rnd.choice([1, 1, 2]))


for n in range(4000):
    tri = [(pick(), pick()) for _ in range(3)]
    kind = n % 5
    if kind == 0:  # a corner
        x, y = rnd.choice(tri)
    elif kind == 1:  # a point of an edge
        (ax, ay), (bx, by) = rnd.sample(tri, 2)
        t = F(rnd.randint(0, 4), 4)
        x, y = ax + (bx - ax) * t, ay + (by - ay) * t
    elif kind == 2:  # above or below a corner
        cx, cy = rnd.choice(tri)
        x, y = cx, pick()
    else:
        x, y = pick(), pick()
    corner = (x, y) in tri
    area2 = (tri[1][0] - tri[0][0]) * (tri[2][1] - tri[0][1]) - (tri[2][0] - tri[0][0]) * (tri[1][1] - tri[0][1])
    if area2 == 0:
        continue  # a degenerate triangle has no inside; its rules are the tests' own
    poly = Polygon([(float(a), float(b)) for a, b in tri])
    pt = Point(float(x), float(y))
    inside = poly.contains(pt)
    boundary = poly.boundary.intersects(pt)
    print("triangle", *(r(v) for v in (x, y, *tri[0], *tri[1], *tri[2])), int(inside), int(boundary),
          int(corner), sep="\t", file=out)

# ---- boxes ----
for n in range(3000):
    def corners():
        a, b = sorted(rnd.randint(-6, 6) for _ in range(2))
        c, d = sorted(rnd.randint(-6, 6) for _ in range(2))
        return a, c, b, d  # left, bottom, right, top
    l1, b1, r1, t1 = corners()
    l2, b2, r2, t2 = corners()
    g1 = box(l1, b1, r1, t1) if l1 < r1 and b1 < t1 else LineString([(l1, b1), (r1, t1)]) \
        if (l1, b1) != (r1, t1) else Point(l1, b1)
    g2 = box(l2, b2, r2, t2) if l2 < r2 and b2 < t2 else LineString([(l2, b2), (r2, t2)]) \
        if (l2, b2) != (r2, t2) else Point(l2, b2)
    meet = g1.intersects(g2)
    # Shared area is asked only of boxes that have an area of their own.
    proper = l1 < r1 and b1 < t1 and l2 < r2 and b2 < t2
    overlap = str(int(g1.intersection(g2).area > 0)) if proper else "-"
    print("boxes", *(r(v) for v in (l1, b1, r1, t1, l2, b2, r2, t2)), int(meet), overlap, sep="\t", file=out)
