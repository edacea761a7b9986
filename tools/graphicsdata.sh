#!/usr/bin/env bash
# Pictures, georeferenced images, drawings and font measures made by other tools, each beside what
# that tool reads or draws, for the raster graphics and text tests, in OUTPUT (build/graphicsdata
# unless named):
#   images/ damaged/ scale/   pictures written by Pillow (and GDAL and ImageMagick for the forms
#                             Pillow does not write) with Pillow's decoding of them, damaged copies
#                             with Pillow's verdict, and Pillow's BOX reductions of a picture
#                             (tools/graphicsdata/images.py)
#   geo/                      GeoTIFFs and pictures with world files written by GDAL, with GDAL's
#                             geotransforms (tools/graphicsdata/geo.py)
#   cairo/                    gradients, blends, dashed pens and polygon fills drawn by cairo
#                             (tools/graphicsdata/cairodraw.py)
#   styleshapes/              line ends, arrow heads, the plain symbol disc and the hierarchy lines
#                             of the map styles worked out from their rules, drawn by cairo
#                             (tools/graphicsdata/styleshapes.py)
#   fonts/                    fontconfig's files for the Windows font names and FreeType's outline
#                             boxes, advances and kerning of them (tools/graphicsdata/fonts.py)
#   colours/                  X11's rgb.txt and the CSS colour names (tools/graphicsdata/colours.py)
# Made once and kept; a stamp of the inputs (these tools, the packages' versions) makes everything
# anew when they change, so ./test.sh can run this before every test run.
#
#   tools/graphicsdata.sh [OUTPUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/graphicsdata}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# Debian's Python, which has Pillow, cairo, GDAL and FreeType from its python3- packages.
py=/usr/bin/python3

inputs() {
  cd "$root"
  sha256sum tools/graphicsdata.sh tools/graphicsdata/*.py
  dpkg-query -W -f='${Package} ${Version}\n' python3-pil python3-cairo python3-gdal gdal-bin \
    python3-freetype fontconfig fonts-liberation2 fonts-dejavu-core fonts-crosextra-carlito x11-common file imagemagick-6.q16 \
    2>/dev/null || true
}
stamp="$out/.inputs"
current="$(inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$current" ] && [ -f "$out/fonts/fonts.tsv" ] && [ -f "$out/styleshapes/hierarchy.tsv" ]; then
  exit 0
fi
echo "Making the raster graphics test data in $out"
rm -rf "$out/images" "$out/damaged" "$out/scale" "$out/geo" "$out/cairo" "$out/fonts" "$out/colours" "$out/styleshapes"
rm -f "$stamp"
# Pillow's warnings about the damaged copies are what those copies are for.
"$py" -W ignore "$root/tools/graphicsdata/images.py" "$out" 2>/dev/null
"$py" "$root/tools/graphicsdata/geo.py" "$out"
"$py" "$root/tools/graphicsdata/cairodraw.py" "$out"
"$py" "$root/tools/graphicsdata/styleshapes.py" "$out"
"$py" "$root/tools/graphicsdata/fonts.py" "$out"
"$py" "$root/tools/graphicsdata/colours.py" "$out"
echo "$current" > "$stamp"
echo "Raster graphics test data ready in $out"
