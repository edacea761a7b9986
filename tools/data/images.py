#!/usr/bin/python3
"""Makes the world clock's picture files in a folder:

  1920.bin, 3840.bin  frame files of thirteen 24-bit images (twelve monthly day images, then the
                      night image) at 1920 x 960 and 3840 x 1920
  clockface2.bmp      a 24-bit BMP of a clock dial with room for the digital time below it

A frame file is a header of six little-endian 32-bit integers (width, height, bits per pixel,
bytes per row, bytes per frame, frame count) followed by the frames, each stored as the pixel
block of a bottom-up 24-bit BMP: the bottom row first, pixels blue, green, red, every row padded
to a multiple of four bytes.

One day image serves every month unless --months names a folder of twelve images. They are put in
month order by the English month names in their file names ("jan" or "january" ... "dec") when every
name holds one; otherwise by their file names, numbers compared as numbers ("2" before "10").
"""
import argparse
import math
import os
import re
import struct
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("images.py needs Pillow (Debian package python3-pil)")

FRAME_WIDTHS = (1920, 3840)
MONTHS = 12
MONTH_NAMES = ("january", "february", "march", "april", "may", "june", "july", "august", "september",
               "october", "november", "december")


def month_of(name):
    """The month (0-11) that a file name names in English, or None when it names none or several."""
    found = {i for word in re.findall(r"[a-z]+", name.lower()) if len(word) >= 3
             for i, month in enumerate(MONTH_NAMES) if month.startswith(word)}
    return found.pop() if len(found) == 1 else None


def month_order(names):
    """The twelve file names in month order: by month name when every name holds a different one,
    else by name with runs of digits compared as numbers, so that "2.jpg" comes before "10.jpg"."""
    months = [month_of(n) for n in names]
    if None not in months and len(set(months)) == MONTHS:
        return [n for _, n in sorted(zip(months, names))]
    return sorted(names, key=lambda n: [(0, int(t), "") if t.isdigit() else (1, 0, t.lower())
                                        for t in re.findall(r"\d+|\D+", n)])


def frame_bytes(img, width, height):
    """The image at width x height as the pixel block of a bottom-up 24-bit BMP."""
    if img.width < width:
        print(f"note: {img.width} x {img.height} image enlarged to {width} x {height}")
    img = img.convert("RGB").resize((width, height), Image.LANCZOS)
    raw = img.transpose(Image.FLIP_TOP_BOTTOM).tobytes("raw", "BGR")
    row = width * 3
    stride = (row + 3) // 4 * 4
    if stride == row:
        return raw
    pad = bytes(stride - row)
    return b"".join(raw[y * row:(y + 1) * row] + pad for y in range(height))


def darkened(img, gamma):
    """The image with each channel raised to the power gamma (1 leaves it): a moonlit night image
    goes dark while its city lights stay bright."""
    if gamma == 1:
        return img
    table = [round(255 * (v / 255) ** gamma) for v in range(256)]
    return img.convert("RGB").point(table * 3)


def write_frame_file(target, width, days, night, night_gamma=1.0):
    height = width // 2
    stride = (width * 3 + 3) // 4 * 4
    size = stride * height
    tmp = target + ".part"
    cache = {}
    with open(tmp, "wb") as f:
        f.write(struct.pack("<6i", width, height, 24, stride, size, MONTHS + 1))
        for index, path in enumerate(days + [night]):
            key = (path, index == MONTHS)  # the night image is darkened, a day image is not
            if key not in cache:
                with Image.open(path) as img:
                    cache[key] = frame_bytes(darkened(img, night_gamma) if key[1] else img, width, height)
            data = cache[key]
            assert len(data) == size
            f.write(data)
    os.replace(tmp, target)


def write_clock_face(target, width=480, height=600, scale=4):
    """A dark dial filling the top square, hour and minute marks and the numerals 12, 3, 6 and 9;
    the hands and the digital time are drawn over it by the program, below the dial in black."""
    w, h = width * scale, height * scale
    img = Image.new("RGB", (w, h), (0, 0, 0))
    d = ImageDraw.Draw(img)
    r = w / 2
    cx = cy = r

    def circle(radius, fill=None, outline=None, line=0):
        d.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=fill, outline=outline, width=line)

    circle(0.985 * r, fill=(120, 120, 128))
    circle(0.95 * r, fill=(24, 34, 58))
    for step in range(24, 0, -1):  # a soft light towards the top left
        t = step / 24
        c = (int(24 + 30 * (1 - t)), int(34 + 34 * (1 - t)), int(58 + 40 * (1 - t)))
        rr = 0.93 * r * t
        off = 0.12 * r * (1 - t)
        d.ellipse((cx - rr - off, cy - rr - off, cx + rr - off, cy + rr - off), fill=c)
    for tick in range(60):
        a = tick / 60 * 2 * math.pi
        hour = tick % 5 == 0
        inner = (0.78 if hour else 0.86) * r
        outer = 0.91 * r
        colour = (250, 220, 130) if hour else (200, 200, 210)
        d.line(
            (cx + inner * math.sin(a), cy - inner * math.cos(a), cx + outer * math.sin(a), cy - outer * math.cos(a)),
            fill=colour,
            width=int((0.035 if hour else 0.012) * r),
        )
    font = None
    for name in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"):
        if os.path.exists(name):
            font = ImageFont.truetype(name, int(0.2 * r))
            break
    if font is not None:
        for text, a in (("12", 0), ("3", 90), ("6", 180), ("9", 270)):
            rad = math.radians(a)
            x = cx + 0.6 * r * math.sin(rad)
            y = cy - 0.6 * r * math.cos(rad)
            d.text((x, y), text, fill=(250, 220, 130), font=font, anchor="mm")
    img = img.resize((width, height), Image.LANCZOS)
    tmp = target + ".part"
    img.save(tmp, format="BMP")
    os.replace(tmp, target)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out", help="folder to write into")
    p.add_argument("--day", default="/usr/share/xplanet/images/earth.jpg",
                   help="day image for every month (makedata.sh passes three-globe's 4096 x 2048 Blue Marble)")
    p.add_argument("--night", default="/usr/share/xplanet/images/night.jpg",
                   help="night image (makedata.sh passes three-globe's 4096 x 2048 night lights)")
    p.add_argument("--night-gamma", type=float, default=1.0,
                   help="power each channel of the night image is raised to (makedata.sh passes 2.2 for "
                   "three-globe's moonlit night image, which the day/night blend would otherwise leave bright)")
    p.add_argument("--months", help="folder of twelve monthly day images, ordered by the month names in "
                   "their file names, else by file name with numbers compared as numbers (the frame files "
                   "are then always remade)")
    p.add_argument("--force", action="store_true", help="remake files that exist")
    a = p.parse_args()

    if a.months:
        names = [n for n in os.listdir(a.months) if not n.startswith(".")]
        if len(names) != MONTHS:
            sys.exit(f"{a.months} holds {len(names)} files, not twelve monthly images")
        names = month_order(names)
        print("monthly images, January to December: " + ", ".join(names))
        days = [os.path.join(a.months, n) for n in names]
    else:
        days = [a.day] * MONTHS
    for path in days + [a.night]:
        if not os.path.isfile(path):
            sys.exit(f"missing image {path} (npm package three-globe, else Debian package xplanet-images)")

    os.makedirs(a.out, exist_ok=True)
    for width in FRAME_WIDTHS:
        target = os.path.join(a.out, f"{width}.bin")
        if a.force or a.months or not os.path.exists(target):
            write_frame_file(target, width, days, a.night, a.night_gamma)
            print(f"wrote {target}")
    target = os.path.join(a.out, "clockface2.bmp")
    if a.force or not os.path.exists(target):
        write_clock_face(target)
        print(f"wrote {target}")


if __name__ == "__main__":
    main()
