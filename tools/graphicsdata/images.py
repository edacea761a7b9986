#!/usr/bin/python3
"""Pictures written by Pillow, GDAL and ImageMagick with what Pillow (and `file`) read from them,
for the raster readers' tests.

  images.py OUTPUT

OUTPUT/images/   the pictures; index.tsv has one line a picture:
                 name, file, Pillow's format, width, height, Pillow's "ok" or why it refused the
                 file, `file --brief --mime-type`, the name of the raw file (RGB bytes, top row
                 first, as Pillow decodes it converted to RGB; "-" when Pillow refused it)
OUTPUT/damaged/  copies of some of them cut short, with bytes changed or with a header that
                 declares a huge picture; index.tsv as above (Pillow decodes with its default of
                 refusing truncated files)
OUTPUT/scale/    two pictures reduced to the average of the area behind each target pixel: one with
                 detail down to the pixel by whole factors (Pillow's BOX reduction), one with
                 gradients and hard edges by other factors (a model of area averaging written here,
                 as Pillow's BOX is none for those); index.tsv: name, source, width, height, raw
                 file
"""
import hashlib
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image, ImageDraw


def scene(w, h, seed=0):
    """A picture with smooth gradients, hard edges and fine detail, so that a wrong row order,
    channel order, stride or sampling shows."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1),
                        ((x * 7 + y * 13 + seed) * 37) % 256)
    d = ImageDraw.Draw(im)
    d.rectangle([w // 5, h // 4, w // 2, h // 2], fill=(250, 30, 20))
    d.ellipse([w // 2, h // 3, w - 2, h - 2], fill=(20, 200, 40), outline=(0, 0, 0))
    d.line([0, h - 1, w - 1, 0], fill=(255, 255, 255), width=1)
    return im


def file_mime(path):
    r = subprocess.run(["file", "--brief", "--mime-type", path], capture_output=True, text=True)
    return r.stdout.strip() or "-"


def pil_read(path):
    """Pillow's format, size, verdict and RGB bytes."""
    try:
        with Image.open(path) as im:
            fmt = im.format or "-"
            size = im.size
            im.load()
            rgb = im.convert("RGB").tobytes()
            return fmt, size, "ok", rgb
    except Exception as e:  # Pillow's refusal is the reference
        # The folder is left out of the reason, so that the tables do not depend on where they are.
        why = (type(e).__name__ + ": " + str(e)).replace(os.path.dirname(path) + os.sep, "")
        why = why.replace("\t", " ").replace("\n", " ")[:120]
        return "-", (0, 0), why, None


def record(folder, index, name, path):
    fmt, (w, h), verdict, rgb = pil_read(path)
    raw = "-"
    if rgb is not None:
        raw = name + ".rgb"
        with open(os.path.join(folder, raw), "wb") as f:
            f.write(rgb)
    index.append("\t".join([name, os.path.basename(path), fmt, str(w), str(h), verdict,
                            file_mime(path), raw]))


def bmp_v5_topdown(im, path):
    """A 24-bit BMP with a 124-byte (version 5) info header and a negative height (rows top
    down), as Pillow reads but does not write; the pixels come from Pillow's own bytes."""
    w, h = im.size
    row = (w * 3 + 3) // 4 * 4
    pixels = b"".join(im.tobytes("raw", "BGR")[y * w * 3:(y + 1) * w * 3].ljust(row, b"\0")
                      for y in range(h))
    info = struct.pack("<IiiHHIIiiII", 124, w, -h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    info += b"\0" * (124 - len(info))
    head = struct.pack("<2sIHHI", b"BM", 14 + 124 + len(pixels), 0, 0, 14 + 124)
    with open(path, "wb") as f:
        f.write(head + info + pixels)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def huge_png(path, w, h):
    """A PNG whose header declares w x h pixels (valid CRCs) followed by a few rows of data."""
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    raw = zlib.compress(b"\0" * 4096)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", raw) +
                png_chunk(b"IEND", b""))


def make_images(out):
    folder = os.path.join(out, "images")
    os.makedirs(folder, exist_ok=True)
    index = []
    base = scene(37, 23)  # an odd width: BMP rows carry padding
    written = []

    def save(name, ext, im, **kw):
        path = os.path.join(folder, name + "." + ext)
        im.save(path, **kw)
        written.append((name, path))

    save("rgb24", "bmp", base)
    save("mono1", "bmp", base.convert("L").point(lambda v: 255 if v > 100 else 0).convert("1"))
    save("pal8", "bmp", base.convert("P", palette=Image.ADAPTIVE, colors=32))
    save("rgb", "png", base)
    save("rgba", "png", base.convert("RGBA"))
    save("grey", "png", base.convert("L"))
    save("pal", "png", base.convert("P", palette=Image.ADAPTIVE, colors=64))
    save("baseline", "jpg", base, quality=90)
    save("progressive", "jpg", base, quality=90, progressive=True)
    save("greyjpeg", "jpeg", base.convert("L"), quality=90)
    save("plain", "tif", base)
    save("lzw", "tif", base, compression="tiff_lzw")
    save("deflate", "tiff", base, compression="tiff_adobe_deflate")
    save("anim", "gif", base.convert("P", palette=Image.ADAPTIVE, colors=64))
    # Forms Pillow reads but does not write: a version 5 BMP with its rows top down, and a TIFF in
    # big-endian byte order (GDAL writes it).
    v5 = os.path.join(folder, "v5topdown.bmp")
    bmp_v5_topdown(base, v5)
    written.append(("v5topdown", v5))
    rgb_tif = os.path.join(folder, "plain.tif")
    be = os.path.join(folder, "bigendian.tif")
    subprocess.run(["gdal_translate", "-q", "-co", "ENDIANNESS=BIG", "-co", "PHOTOMETRIC=RGB", rgb_tif,
                    be], check=True)
    for aux in (be + ".aux.xml", rgb_tif + ".aux.xml"):
        if os.path.exists(aux):
            os.remove(aux)
    written.append(("bigendian", be))
    # PNG Adam7 interlacing: Pillow writes none, ImageMagick does (the real one, not a stand-in).
    im6 = "/usr/bin/convert"
    if os.path.exists(im6):
        inter = os.path.join(folder, "interlaced.png")
        subprocess.run([im6, os.path.join(folder, "rgb.png"), "-interlace", "PNG", inter], check=True)
        written.append(("interlaced", inter))
    for name, path in written:
        record(folder, index, name, path)
    with open(os.path.join(folder, "index.tsv"), "w") as f:
        f.write("\n".join(index) + "\n")
    return folder, written


def make_damaged(out, folder, written):
    dfolder = os.path.join(out, "damaged")
    os.makedirs(dfolder, exist_ok=True)
    index = []
    for name, path in written:
        data = open(path, "rb").read()
        ext = os.path.splitext(path)[1]
        variants = {
            "cut10": data[:10],
            "cut60": data[:max(len(data) * 60 // 100, 11)],
            "cut95": data[:len(data) * 95 // 100],
        }
        # Bytes changed past the header: a stream that no longer decodes, or decodes to other
        # pixels, the reader must not call good in place of what the file held.
        mid = bytearray(data)
        for k in range(len(mid) // 2, min(len(mid) // 2 + 16, len(mid))):
            mid[k] ^= 0x5A
        variants["flipped"] = bytes(mid)
        for v, blob in variants.items():
            p = os.path.join(dfolder, f"{name}-{v}{ext}")
            with open(p, "wb") as f:
                f.write(blob)
            record(dfolder, index, f"{name}-{v}", p)
    # Headers that declare pictures far larger than their files.
    huge = os.path.join(dfolder, "huge.png")
    huge_png(huge, 60000, 60000)
    record(dfolder, index, "huge", huge)
    hbmp = os.path.join(dfolder, "huge.bmp")
    with open(hbmp, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + 12, 0, 0, 54) +
                struct.pack("<IiiHHIIiiII", 40, 50000, 50000, 1, 24, 0, 0, 0, 0, 0, 0) + b"\0" * 12)
    record(dfolder, index, "hugebmp", hbmp)
    hjpg = os.path.join(dfolder, "huge.jpg")
    jp = bytearray(open(os.path.join(folder, "baseline.jpg"), "rb").read())
    sof = jp.find(b"\xff\xc0")
    struct.pack_into(">HH", jp, sof + 5, 65000, 65000)
    with open(hjpg, "wb") as f:
        f.write(jp)
    record(dfolder, index, "hugejpg", hjpg)
    with open(os.path.join(dfolder, "index.tsv"), "w") as f:
        f.write("\n".join(index) + "\n")


def smooth_scene(w, h):
    """Gradients and a few shapes, without detail finer than a few pixels: two averaging rules that
    weigh the pixels on a block's border a little apart agree on it but for those borders."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 255) // (w - 1), (y * 255) // (h - 1), ((x + 2 * y) * 255) // (w + 2 * h))
    d = ImageDraw.Draw(im)
    d.rectangle([w // 5, h // 4, w // 2, h // 2], fill=(250, 30, 20))
    d.ellipse([w // 2, h // 3, w - 2, h - 2], fill=(20, 200, 40))
    return im


def area_weights(s, d):
    """For each of d target cells along an axis of s source cells, the source cells behind it with
    the share of the target cell each covers."""
    scale = s / d
    cells = []
    for t in range(d):
        lo, hi = t * scale, (t + 1) * scale
        parts = []
        for k in range(int(lo), min(s, int(hi) + 1)):
            overlap = min(k + 1, hi) - max(k, lo)
            if overlap > 0:
                parts.append((k, overlap / scale))
        cells.append(parts)
    return cells


def area_reduce(im, w, h):
    """The mean of the area behind each target pixel, weighing the source pixels a target pixel's
    border cuts by the part it covers. Pillow's BOX counts a cut pixel wholly or not at all (by
    where its centre falls), which for other than whole factors is not the area's mean."""
    src = im.load()
    xs, ys = area_weights(im.size[0], w), area_weights(im.size[1], h)
    out = Image.new("RGB", (w, h))
    px = out.load()
    for ty, yparts in enumerate(ys):
        for tx, xparts in enumerate(xs):
            acc = [0.0, 0.0, 0.0]
            for sy, wy in yparts:
                for sx, wx in xparts:
                    p = src[sx, sy]
                    for i in range(3):
                        acc[i] += p[i] * wx * wy
            px[tx, ty] = tuple(min(255, max(0, round(v))) for v in acc)
    return out


def make_scale(out):
    folder = os.path.join(out, "scale")
    os.makedirs(folder, exist_ok=True)
    # Whole factors of a picture with detail down to the pixel, by Pillow's BOX reduction: each
    # target pixel is the mean of a whole block, exactly. Other factors of a picture with gradients
    # and hard edges, by the area model above.
    index = []
    for source, im, widths in (("detail.bmp", scene(240, 120, seed=5), (120, 60, 80)),
                               ("smooth.bmp", smooth_scene(240, 120), (97, 150, 33))):
        im.save(os.path.join(folder, source))
        for w in widths:
            h = round(w * 120 / 240)
            small = im.resize((w, h), Image.BOX) if 240 % w == 0 else area_reduce(im, w, h)
            raw = f"{source[:-4]}{w}.rgb"
            with open(os.path.join(folder, raw), "wb") as f:
                f.write(small.tobytes())
            index.append("\t".join([raw[:-4], source, str(w), str(h), raw]))
    with open(os.path.join(folder, "index.tsv"), "w") as f:
        f.write("\n".join(index) + "\n")


def main():
    out = sys.argv[1]
    folder, written = make_images(out)
    make_damaged(out, folder, written)
    make_scale(out)


if __name__ == "__main__":
    main()
