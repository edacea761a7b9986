#!/usr/bin/python3
"""The colour names of X11 (rgb.txt) and of CSS (as Pillow's ImageColor holds them), for the colour
vocabulary's tests.

  colours.py OUTPUT

OUTPUT/colours/names.tsv: source ("x11" or "css"), name in lower case, red, green, blue.
"""
import os
import sys

from PIL import ImageColor


def main():
    folder = os.path.join(sys.argv[1], "colours")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for path in ("/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt"):
        if os.path.exists(path):
            for line in open(path):
                if line.startswith("!") or not line.strip():
                    continue
                parts = line.split()
                r, g, b = parts[:3]
                lines.append("\t".join(["x11", " ".join(parts[3:]).lower(), r, g, b]))
            break
    for name in sorted(ImageColor.colormap):
        r, g, b = ImageColor.getrgb(name)[:3]
        lines.append("\t".join(["css", name, str(r), str(g), str(b)]))
    with open(os.path.join(folder, "names.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
