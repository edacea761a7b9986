#!/usr/bin/python3
"""The shapes that styled lines put at their ends and that pointer arrows put at their tips, worked
out from the shapes' own rules (apart from the engine's code) and filled by cairo, for the style
drawer tests to compare with.

  styleshapes.py OUTPUT

OUTPUT/styleshapes/ holds cairo's antialiased coverage of each shape (one byte a pixel, top row
first: 0 outside, 255 inside, between on an edge) and cases.tsv, one case a line, fields separated
by tabs:

  end   file W H  endType size  x1 y1 x2 y2          a line end (no owning line): type code and
                                                     size in pixels, at the end point (x1, y1)
                                                     whose next point inward is (x2, y2)
  head  file W H  tipType size linewidth  tx ty px py   a pointer arrow's head: sizes in pixels,
                                                     tip (tx, ty), the point behind it (px, py)

and discs.tsv, the plain symbol that a style draws when the host draws no symbols (a silver disc
with a one-pixel black rim, its box from xi - a to xi + a with a = size / 2 rounded half to even):

  disc  file W H  size xi yi  a                      size in pixels; the file holds the coverage of
                                                     the whole disc, then of its silver inside

and hierarchy.tsv, the built-in styles of hierarchy lines by level at PPMM pixels a millimetre,
stroked by cairo (flat ends, round joins, dashes following the chain round its vertices):

  level file W H  ppmm level  width dash gap colour  x,y x,y ...   widths and lengths in pixels
                                                     (dash 0: solid); the file holds the coverage

A pixel (i, j) covers [i, i + 1) x [j, j + 1); a whole pixel coordinate names its centre.
"""
import math
import os
import sys

import cairo

from cairodraw import coverage


def polygon(c, pts):
    c.move_to(*pts[0])
    for p in pts[1:]:
        c.line_to(*p)
    c.close_path()


def end_frame(x1, y1, x2, y2):
    # The end point is the origin, +y runs from it into the line and -x lies on the right of the
    # direction of travel from the end point into the line (y grows downwards).
    dx, dy = x2 - x1, y2 - y1
    d = math.hypot(dx, dy)
    ux, uy = dx / d, dy / d   # +y
    rx, ry = -uy, ux          # right of travel = -x
    return lambda X, Y: (x1 + 0.5 - X * rx + Y * ux, y1 + 0.5 - X * ry + Y * uy)


def end_shape(c, end_type, size, x1, y1, x2, y2):
    q = max(1, round(size / 2))
    to = end_frame(x1, y1, x2, y2)
    if end_type in (1, 2):  # blob, ring: circles about the end point
        c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        cx, cy = to(0, 0)
        c.arc(cx, cy, q + 0.5, 0, 2 * math.pi)
        if end_type == 2:
            inner = q - max(1, round(size / 8))
            c.new_sub_path()
            c.arc(cx, cy, inner + 0.5, 0, 2 * math.pi)
    else:  # arrows: half-width a, length b
        a, b = q, q
        if end_type == 4:
            b = q // 2
        if end_type == 5:
            a = q // 2
        if end_type == 6:
            a = q // 4
        polygon(c, [to(0, 0), to(-a, b), to(a, b)])
    c.fill()


def head_shape(c, tip_type, size, linewidth, tx, ty, px, py):
    # A frame of 200 units per head size, its x axis from the tip towards the point behind it.
    d = math.hypot(px - tx, py - ty)
    cs, sn = (px - tx) / d, (py - ty) / d
    k = size / 200

    def to(X, Y):
        return tx + 0.5 + k * (X * cs - Y * sn), ty + 0.5 + k * (X * sn + Y * cs)

    if tip_type == 3:
        polygon(c, [to(0, 0), to(173, 100), to(173, -100)])
    elif tip_type == 4:
        polygon(c, [to(0, 0), to(200, 100), to(100, 0), to(200, -100)])
    else:  # blob, ring
        c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        cx, cy = to(0, 0)
        c.arc(cx, cy, size / 2, 0, 2 * math.pi)
        if tip_type == 6:
            q = 100 - round(200 * linewidth / size)
            c.new_sub_path()
            c.arc(cx, cy, q * k, 0, 2 * math.pi)
    c.fill()


def disc_cover(w, h, xi, yi, radius):
    def draw(c):
        c.arc(xi + 0.5, yi + 0.5, radius, 0, 2 * math.pi)
        c.fill()
    return coverage(w, h, draw)


def discs(folder):
    # The pixels xi - a ... xi + a, both included, and the rim the outermost pixel of them.
    lines = []
    for n, (size, xi, yi) in enumerate(((3, 20, 20), (4, 21, 20), (5, 20, 21), (8, 20, 20), (9, 20, 20),
                                        (10.5, 19, 22), (11, 20, 20), (16, 21, 21), (24, 20, 20),
                                        (40, 24, 24)), 1):
        a = round(size / 2)   # half to even, as the drawer rounds
        w = h = 2 * xi + 8 if xi > a + 4 else 2 * a + 8
        name = f"disc{n}.cov"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(disc_cover(w, h, xi, yi, a + 0.5) + disc_cover(w, h, xi, yi, a - 0.5))
        lines.append("\t".join(map(str, ("disc", name, w, h, size, xi, yi, a))))
    with open(os.path.join(folder, "discs.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


# The built-in hierarchy levels: line width, type, gap and dash in millimetres (a cleared style
# otherwise: 0.2 mm, solid, black, gap 1 mm, dash 2 mm), and colour.
LEVELS = {0: (2, "solid", 1, 2, 0), 1: (1, "solid", 1, 2, 0), 2: (0.5, "dashed", 1, 2, 0),
          3: (0.3, "dashed", 2, 2, 0), 4: (0.2, "dashed", 3, 1, 0)}
OTHER_LEVEL = (0.2, "solid", 1, 2, 0xC0C0C0)   # "gray"


def hierarchy(folder):
    ppmm = 8
    w, h = 160, 100
    chains = (((12, 84), (60, 16), (104, 72), (148, 28)),
              ((10, 20), (150, 24), (40, 60), (140, 88)))
    lines = []
    n = 0
    for chain in chains:
        for level in (0, 1, 2, 3, 4, 7, -1):
            width_mm, kind, gap_mm, dash_mm, colour = LEVELS.get(level, OTHER_LEVEL)
            # Millimetres to pixels: a width rounded, at least 1; a dash at least 3, a gap at least 2.
            width = max(1, round(width_mm * ppmm))
            dash = max(3.0, dash_mm * ppmm) if kind == "dashed" else 0
            gap = max(2.0, gap_mm * ppmm) if kind == "dashed" else 0

            def draw(c):
                c.set_line_width(width)
                c.set_line_cap(cairo.LINE_CAP_BUTT)
                c.set_line_join(cairo.LINE_JOIN_ROUND)
                if dash:
                    c.set_dash([dash, gap], 0)
                c.move_to(chain[0][0] + 0.5, chain[0][1] + 0.5)
                for x, y in chain[1:]:
                    c.line_to(x + 0.5, y + 0.5)
                c.stroke()
            n += 1
            name = f"level{n}.cov"
            with open(os.path.join(folder, name), "wb") as f:
                f.write(coverage(w, h, draw))
            lines.append("\t".join(map(str, ("level", name, w, h, ppmm, level, width, dash, gap, colour,
                                             " ".join(f"{x},{y}" for x, y in chain)))))
    with open(os.path.join(folder, "hierarchy.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    folder = os.path.join(sys.argv[1], "styleshapes")
    os.makedirs(folder, exist_ok=True)
    lines = []
    n = 0
    w, h = 64, 64
    # Directions into the line: along the axes and at angles between, both ways round.
    inward = ((30, 0), (0, 30), (-30, 0), (0, -30), (26, 15), (-21, 21), (-12, -28), (29, -8))
    for end_type, size in ((1, 24), (2, 30), (3, 28), (4, 28), (5, 28), (6, 40)):
        for dx, dy in inward:
            n += 1
            name = f"end{n}.cov"
            x1, y1 = 32, 32
            cov = coverage(w, h, lambda c: end_shape(c, end_type, size, x1, y1, x1 + dx, y1 + dy))
            with open(os.path.join(folder, name), "wb") as f:
                f.write(cov)
            lines.append("\t".join(map(str, ("end", name, w, h, end_type, size, x1, y1, x1 + dx, y1 + dy))))
    for tip_type, size, linewidth in ((3, 28, 3), (4, 28, 3), (5, 24, 3), (6, 28, 5)):
        for dx, dy in inward:
            n += 1
            name = f"head{n}.cov"
            tx, ty = 32, 32
            # The head lies behind the tip: the tip in the middle leaves it room on every side.
            cov = coverage(w, h, lambda c: head_shape(c, tip_type, size, linewidth, tx, ty, tx + dx, ty + dy))
            with open(os.path.join(folder, name), "wb") as f:
                f.write(cov)
            lines.append("\t".join(map(str, ("head", name, w, h, tip_type, size, linewidth, tx, ty,
                                             tx + dx, ty + dy))))
    with open(os.path.join(folder, "cases.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    discs(folder)
    hierarchy(folder)


if __name__ == "__main__":
    main()
