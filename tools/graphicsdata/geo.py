#!/usr/bin/python3
"""Georeferenced pictures written by GDAL, with GDAL's reading of where they lie.

  geo.py OUTPUT

OUTPUT/geo/  GeoTIFFs (little- and big-endian, with and without a world file beside them), a JPEG
             and a BMP with their world files, and a TIFF in feet with a projection file.
             index.tsv: file, width, height, and GDAL's geotransform of it (origin x, pixel width,
             row rotation, origin y, column rotation, pixel height), the origin being the outer
             top-left corner of the top-left pixel
"""
import os
import subprocess
import sys

from osgeo import gdal

gdal.UseExceptions()


def translate(src, dst, *options):
    subprocess.run(["gdal_translate", "-q", *options, src, dst], check=True)
    aux = dst + ".aux.xml"
    if os.path.exists(aux):
        os.remove(aux)


def main():
    out = os.path.join(sys.argv[1], "geo")
    os.makedirs(out, exist_ok=True)
    # A plain picture for GDAL to place: 64 x 40 pixels of three bands.
    src = os.path.join(out, "source.tif")
    drv = gdal.GetDriverByName("GTiff")
    ds = drv.Create(src, 64, 40, 3, gdal.GDT_Byte)
    for b in range(1, 4):
        band = ds.GetRasterBand(b)
        band.WriteRaster(0, 0, 64, 40, bytes((x * 4 + y * b) % 256 for y in range(40) for x in range(64)))
    ds = None
    made = []
    # British National Grid metres; a pixel of 2.5 m.
    ullr = ["530000", "181000", "530160", "180900"]
    translate(src, os.path.join(out, "le.tif"), "-a_srs", "EPSG:27700", "-a_ullr", *ullr)
    made.append("le.tif")
    translate(src, os.path.join(out, "be.tif"), "-a_srs", "EPSG:27700", "-a_ullr", *ullr,
              "-co", "ENDIANNESS=BIG")
    made.append("be.tif")
    # A GeoTIFF whose picture lies far from the origin, with pixels of 0.5 m, and a world file.
    translate(src, os.path.join(out, "tfw.tif"), "-a_srs", "EPSG:32633", "-a_ullr", "412345.5",
              "5678901", "412377.5", "5678881", "-co", "TFW=YES")
    made.append("tfw.tif")
    # A JPEG and a BMP that have no place inside: only their world files say where they lie.
    # GDAL names their world files .wld; the library looks for .jgw and .bpw, which GDAL reads too.
    for name, fmt, ext in (("worldjpg", "JPEG", "jpg"), ("worldbmp", "BMP", "bmp")):
        translate(src, os.path.join(out, name + "." + ext), "-of", fmt, "-a_srs", "EPSG:27700", "-a_ullr",
                  *ullr, "-co", "WORLDFILE=YES")
        os.replace(os.path.join(out, name + ".wld"),
                   os.path.join(out, name + "." + ext[0] + ext[2] + "w"))
        made.append(name + "." + ext)
    for f in os.listdir(out):
        if f.endswith(".aux.xml") or f.endswith(".prj") and f.startswith("world"):
            os.remove(os.path.join(out, f))
    lines = []
    for name in made:
        ds = gdal.Open(os.path.join(out, name))
        gt = ds.GetGeoTransform()
        lines.append("\t".join([name, str(ds.RasterXSize), str(ds.RasterYSize)] + [repr(v) for v in gt]))
        ds = None
    os.remove(src)
    with open(os.path.join(out, "index.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
