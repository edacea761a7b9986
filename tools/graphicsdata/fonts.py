#!/usr/bin/python3
"""What fontconfig and FreeType say of the fonts the library draws with.

  fonts.py OUTPUT

OUTPUT/fonts/fonts.tsv, one font a line, fields separated by tabs:
  requested name, the file fontconfig resolves it to (fc-match), the family fc-query reads from that
  file, units per em, the capital "A"'s lowest and highest y and the small "m"'s (font units,
  unhinted outlines), the advance of each of the sample texts below summed over its characters with
  the font's kerning pairs (font units), and the kerning of the pairs below (font units); "-" where
  FreeType cannot tell (kerning it does not read)
Sample texts and kerning pairs are on the lines "texts" and "pairs" of OUTPUT/fonts/samples.tsv.
"""
import os
import subprocess
import sys

import freetype

# The Windows names the layer lists under their metric twins, and a font of its own name.
NAMES = ["Arial", "Times New Roman", "Courier New", "Calibri", "DejaVu Sans"]
TEXTS = ["Hamburgefonstiv", "AVATAR To Wa", "0123456789", "Le mot juste"]
PAIRS = ["AV", "To", "Wa", "LT", "Ty"]


def fc(args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()


def bbox(face, ch):
    face.load_char(ch, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_HINTING)
    b = face.glyph.outline.get_bbox()
    return b.yMin, b.yMax


def advance(face, text):
    total = 0
    prev = None
    for ch in text:
        face.load_char(ch, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_HINTING)
        total += face.glyph.advance.x
        if prev is not None and face.has_kerning:
            total += face.get_kerning(prev, ch, freetype.FT_KERNING_UNSCALED).x
        prev = ch
    return total


def main():
    folder = os.path.join(sys.argv[1], "fonts")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name in NAMES:
        path = fc(["fc-match", "-f", "%{file}", name])
        family = fc(["fc-query", "-f", "%{family[0]}", path])
        face = freetype.Face(path)
        a = bbox(face, "A")
        m = bbox(face, "m")
        # FreeType reads kerning from the old 'kern' table only. A font that keeps its kerning in
        # its layout tables (Carlito does) is measured only where no pair of PAIRS can kern: "-"
        # stands for what FreeType cannot tell.
        adv = [advance(face, t) if face.has_kerning or not any(p in t for p in PAIRS) else "-"
               for t in TEXTS]
        kern = [face.get_kerning(p[0], p[1], freetype.FT_KERNING_UNSCALED).x if face.has_kerning else "-"
                for p in PAIRS]
        lines.append("\t".join([name, path, family, str(face.units_per_EM), str(a[0]), str(a[1]),
                                str(m[0]), str(m[1])] + [str(v) for v in adv] + [str(v) for v in kern]))
    with open(os.path.join(folder, "fonts.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "samples.tsv"), "w") as f:
        f.write("texts\t" + "\t".join(TEXTS) + "\npairs\t" + "\t".join(PAIRS) + "\n")


if __name__ == "__main__":
    main()
