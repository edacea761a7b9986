#!/usr/bin/python3
"""Gradients, blends, pens and polygon fills drawn by cairo, for the drawing tests to compare with.

  cairodraw.py OUTPUT

OUTPUT/cairo/ holds raw pictures (RGB bytes, top row first, on a white ground unless told) and
cases.tsv, one case a line, fields separated by tabs:

  gradv   file  W H  left top right bottom  colourTop colourBottom       linear, top to bottom
  gradh   file  W H  left top right bottom  colourLeft colourRight       linear, left to right
  tri     file cover  W H  x1 y1 c1  x2 y2 c2  x3 y3 c3                  Gouraud triangle
  blend   file  W H  percent  under over                                 `over` painted on `under`
                                                                         at percent opacity
  fill    file cover  W H  colour  rule  ring;ring;...  outline          rings "x,y x,y ...";
                                                                         outline: the coverage of
                                                                         the fill with a one-pixel
                                                                         pen's outline
  pen     file  W H  colour width cap  dashes  x1 y1 x2 y2               a line; dashes "on,off,..."
                                                                         ("-" for none)

Colours are Windows colour values 0x00BBGGRR in decimal. "cover" files hold cairo's antialiased
coverage of the same shape, one byte a pixel (0 outside, 255 inside, between on an edge): where it is
0 or 255 every rasteriser must agree; edge pixels may go either way.
"""
import os
import sys

import cairo


def rgb_of(colour):
    return (colour & 0xFF) / 255, ((colour >> 8) & 0xFF) / 255, ((colour >> 16) & 0xFF) / 255


def surface(w, h, ground=0xFFFFFF):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    c = cairo.Context(s)
    c.set_source_rgb(*rgb_of(ground))
    c.paint()
    return s, c


def rgb_bytes(s):
    s.flush()
    w, h, stride = s.get_width(), s.get_height(), s.get_stride()
    data = bytes(s.get_data())
    out = bytearray()
    for y in range(h):
        row = data[y * stride:y * stride + 4 * w]
        for x in range(w):
            b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            out += bytes((r, g, b))
    return bytes(out)


def coverage(w, h, draw):
    s = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
    c = cairo.Context(s)
    c.set_antialias(cairo.ANTIALIAS_BEST)
    draw(c)
    s.flush()
    stride = s.get_stride()
    data = bytes(s.get_data())
    return b"".join(data[y * stride:y * stride + w] for y in range(h))


class Cases:
    def __init__(self, folder):
        self.folder = folder
        self.lines = []
        self.n = 0

    def name(self, kind):
        self.n += 1
        return f"{kind}{self.n}"

    def write(self, name, blob):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(blob)
        return name

    def add(self, *fields):
        self.lines.append("\t".join(str(f) for f in fields))


def gradients(cs):
    for kind, box, c1, c2 in (("gradv", (3, 2, 43, 32), 0x0000FF, 0xFF0000),
                              ("gradv", (0, 0, 48, 36), 0x204060, 0xF0E0D0),
                              ("gradh", (5, 4, 45, 30), 0x00FF00, 0x000000),
                              ("gradh", (0, 0, 48, 36), 0xC8DCFF, 0x101010)):
        w, h = 48, 36
        s, c = surface(w, h)
        left, top, right, bottom = box
        if kind == "gradv":
            g = cairo.LinearGradient(0, top, 0, bottom)
        else:
            g = cairo.LinearGradient(left, 0, right, 0)
        g.add_color_stop_rgb(0, *rgb_of(c1))
        g.add_color_stop_rgb(1, *rgb_of(c2))
        c.rectangle(left, top, right - left, bottom - top)
        c.set_source(g)
        c.fill()
        name = cs.name(kind)
        cs.add(kind, cs.write(name + ".rgb", rgb_bytes(s)), w, h, left, top, right, bottom, c1, c2)


def triangles(cs):
    for pts in (((4, 4, 0x0000FF), (60, 10, 0x00FF00), (20, 44, 0xFF0000)),
                ((63, 0, 0xFFFFFF), (0, 47, 0x000000), (63, 47, 0x80C0FF))):
        w, h = 64, 48
        s, c = surface(w, h)
        m = cairo.MeshPattern()
        m.begin_patch()
        m.move_to(pts[0][0], pts[0][1])
        m.line_to(pts[1][0], pts[1][1])
        m.line_to(pts[2][0], pts[2][1])
        for i, p in enumerate(pts):
            m.set_corner_color_rgb(i, *rgb_of(p[2]))
        m.end_patch()
        c.set_source(m)
        c.set_antialias(cairo.ANTIALIAS_NONE)

        def shape(cc):
            cc.move_to(pts[0][0], pts[0][1])
            cc.line_to(pts[1][0], pts[1][1])
            cc.line_to(pts[2][0], pts[2][1])
            cc.close_path()
            cc.fill()

        shape(c)
        name = cs.name("tri")
        cover = cs.write(name + ".cov", coverage(w, h, shape))
        cs.add("tri", cs.write(name + ".rgb", rgb_bytes(s)), cover, w, h, *[v for p in pts for v in p])


def blends(cs):
    w, h = 40, 30
    under, c = surface(w, h)
    for y in range(h):
        for x in range(w):
            c.set_source_rgb(x / (w - 1), y / (h - 1), ((x * 5 + y * 3) % 256) / 255)
            c.rectangle(x, y, 1, 1)
            c.fill()
    over, c2 = surface(w, h)
    for y in range(h):
        for x in range(w):
            c2.set_source_rgb(((x * y) % 256) / 255, 1 - x / (w - 1), 0.5)
            c2.rectangle(x, y, 1, 1)
            c2.fill()
    u = cs.write("under.rgb", rgb_bytes(under))
    o = cs.write("over.rgb", rgb_bytes(over))
    for percent in (0, 30, 50, 77, 100):
        s, c = surface(w, h)
        c.set_source_surface(under)
        c.paint()
        c.set_source_surface(over)
        c.paint_with_alpha(round(percent * 255 / 100) / 255)
        name = cs.name("blend")
        cs.add("blend", cs.write(name + ".rgb", rgb_bytes(s)), w, h, percent, u, o)


def fills(cs):
    shapes = [
        # a star whose rings cross themselves: even-odd leaves its middle empty
        ("evenodd", [[(32, 2), (44, 44), (4, 16), (60, 16), (20, 44)]]),
        # a square with a square hole
        ("evenodd", [[(6, 6), (58, 6), (58, 42), (6, 42)], [(20, 16), (44, 16), (44, 32), (20, 32)]]),
        # a slanted quadrilateral
        ("evenodd", [[(3, 10), (50, 3), (61, 40), (12, 45)]]),
    ]
    for rule, rings in shapes:
        w, h = 64, 48
        s, c = surface(w, h)
        c.set_antialias(cairo.ANTIALIAS_NONE)
        colour = 0x2040C0

        def shape(cc):
            cc.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            for ring in rings:
                cc.move_to(*ring[0])
                for p in ring[1:]:
                    cc.line_to(*p)
                cc.close_path()
            cc.fill()

        c.set_source_rgb(*rgb_of(colour))
        def outlined(cc):
            # The fill and a one-pixel line along each ring through the centres of the pixels its
            # points name, as a one-pixel pen draws its outline on a pixel grid.
            shape(cc)
            cc.save()
            cc.translate(0.5, 0.5)
            for ring in rings:
                cc.move_to(*ring[0])
                for p in ring[1:]:
                    cc.line_to(*p)
                cc.close_path()
            cc.set_line_width(1)
            cc.set_line_join(cairo.LINE_JOIN_ROUND)
            cc.stroke()
            cc.restore()

        shape(c)
        name = cs.name("fill")
        cover = cs.write(name + ".cov", coverage(w, h, shape))
        outline = cs.write(name + ".out", coverage(w, h, outlined))
        text = ";".join(" ".join(f"{x},{y}" for x, y in ring) for ring in rings)
        cs.add("fill", cs.write(name + ".rgb", rgb_bytes(s)), cover, w, h, colour, rule, text, outline)


def pens(cs):
    # Horizontal lines through pixel rows: a pen of odd width w covers w whole rows, so that the
    # dashes are read along the middle row without any rasteriser's edge rule deciding.
    for width, cap, dashes in ((1, "flat", (4, 3)), (3, "flat", (3, 5)), (5, "flat", (5, 2, 1, 2)),
                               (3, "flat", None), (1, "flat", (1, 1))):
        w, h = 60, 16
        s, c = surface(w, h)
        colour = 0x000080
        c.set_source_rgb(*rgb_of(colour))
        c.set_line_width(width)
        c.set_line_cap(cairo.LINE_CAP_BUTT)
        if dashes:
            c.set_dash(dashes)
        c.set_antialias(cairo.ANTIALIAS_NONE)
        c.move_to(4, 8.5)
        c.line_to(56, 8.5)
        c.stroke()
        name = cs.name("pen")
        cs.add("pen", cs.write(name + ".rgb", rgb_bytes(s)), w, h, colour, width, cap,
               ",".join(map(str, dashes)) if dashes else "-", 4, 8, 56, 8)


def main():
    folder = os.path.join(sys.argv[1], "cairo")
    os.makedirs(folder, exist_ok=True)
    cs = Cases(folder)
    gradients(cs)
    triangles(cs)
    blends(cs)
    fills(cs)
    pens(cs)
    with open(os.path.join(folder, "cases.tsv"), "w") as f:
        f.write("\n".join(cs.lines) + "\n")


if __name__ == "__main__":
    main()
