"""Files of known kinds written by other tools, with what libmagic and the shared MIME database
say of them, and gzip files with Python's reading of them, for the file-type table's tests and
the gzip reader's.

    desktop.py OUTPUT_FOLDER
OUTPUT_FOLDER/files/: one small file of each kind (Pillow's pictures and PDF, Python's gzip, zip
and sqlite3 modules, openpyxl's workbook, pyshp's shapefile and table, plain texts);
OUTPUT_FOLDER/gzip/: gzip files, each beside NAME.lines, its text as Python reads it (one line per
line, UTF-8);
OUTPUT_FOLDER/index.tsv, tab-separated lines:
    file   name   libmagic's MIME type   libmagic's extensions (/-separated, ??? for none)
    glob   extension   MIME type of *.extension by the shared MIME database (highest weight)
    alias  MIME type   the type it stands for (the database's aliases and sub-classes)
    gzip   name   ok | the error Python's gzip module gives
"""
import gzip
import os
import sqlite3
import sys
import zipfile

import magic
import openpyxl
import shapefile
from PIL import Image

OUT = sys.argv[1]
files = os.path.join(OUT, "files")
gz = os.path.join(OUT, "gzip")
os.makedirs(files, exist_ok=True)
os.makedirs(gz, exist_ok=True)
rows = []

# ---- files of known kinds ----
picture = Image.new("RGB", (8, 8), (200, 10, 10))
for ext in ["png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "pdf"]:
    picture.save(os.path.join(files, "sample." + ext))
with open(os.path.join(files, "sample.txt"), "w") as f:
    f.write("hello\n")
with open(os.path.join(files, "sample.csv"), "w") as f:
    f.write("a,b\n1,2\n")
with open(os.path.join(files, "sample.xml"), "w") as f:
    f.write('<?xml version="1.0"?><a/>\n')
with open(os.path.join(files, "sample.htm"), "w") as f:
    f.write("<!DOCTYPE html><html><body>x</body></html>\n")
with gzip.open(os.path.join(files, "sample.gz"), "wb") as f:
    f.write(b"x\n")
with zipfile.ZipFile(os.path.join(files, "sample.zip"), "w") as z:
    z.writestr("a.txt", "x")
for name in ["sample.db", "sample.db3"]:
    db = sqlite3.connect(os.path.join(files, name))
    db.execute("CREATE TABLE t (a)")
    db.commit()
    db.close()
openpyxl.Workbook().save(os.path.join(files, "sample.xlsx"))
w = shapefile.Writer(os.path.join(files, "sample"))
w.field("a", "C")
w.point(1, 2)
w.record("x")
w.close()
for name in sorted(os.listdir(files)):
    path = os.path.join(files, name)
    rows.append(f"file\t{name}\t{magic.from_file(path, mime=True)}\t{magic.Magic(extension=True).from_file(path)}")

# ---- the shared MIME database's simple globs and aliases ----
best = {}
for base in ["/usr/local/share/mime", "/usr/share/mime"]:
    try:
        lines = open(os.path.join(base, "globs2"), encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        if not line or line.startswith("#"):
            continue
        parts = line.split(":")
        weight, mime, glob = int(parts[0]), parts[1], parts[2]
        if not glob.startswith("*.") or any(c in glob[2:] for c in "*?[]."):
            continue
        ext = glob[2:].lower()
        if weight > best.get(ext, (-1, ""))[0]:
            best[ext] = (weight, mime)
    for kind in ["aliases", "subclasses"]:
        try:
            for line in open(os.path.join(base, kind), encoding="utf-8").read().splitlines():
                a, b = line.split()
                rows.append(f"alias\t{a}\t{b}")
        except OSError:
            pass
for ext, (_, mime) in sorted(best.items()):
    rows.append(f"glob\t{ext}\t{mime}")

# ---- gzip files ----
cases = {
    "plain": [b"first line\nsecond line\n"],
    "crlf": [b"a\r\nb\r\nlast without end"],
    "members": [b"one\ntwo\n", b"three\n", b"four\nfive\n"],
    "utf8bom": ["\ufeffGröße\nStraße\n".encode("utf-8")],
    "utf16": ["Größe\r\nΑθήνα\r\n".encode("utf-16")],
    "empty": [b""],
    "emptymember": [b"a\n", b"", b"b\n"],
    "long": [b"".join(b"line %d\n" % i for i in range(20000))],
}
for name, members in cases.items():
    data = b"".join(gzip.compress(m, mtime=0) for m in members)
    with open(os.path.join(gz, name + ".gz"), "wb") as f:
        f.write(data)
damaged = {
    "cut": gzip.compress(b"abcdef\n" * 100, mtime=0)[:-12],
    "notgzip": b"plain text, no gzip at all\n",
    "trailing": gzip.compress(b"ok\n", mtime=0) + b"\x00\x01garbage",
    "badcrc": gzip.compress(b"crc\n", mtime=0)[:-8] + b"\0\0\0\0\x04\0\0\0",
}
for name, data in damaged.items():
    with open(os.path.join(gz, name + ".gz"), "wb") as f:
        f.write(data)
for name in sorted(list(cases) + list(damaged)):
    raw = open(os.path.join(gz, name + ".gz"), "rb").read()
    try:
        data = gzip.decompress(raw)
    except Exception as e:  # the module's own verdict is the reference
        rows.append(f"gzip\t{name}.gz\t{type(e).__name__}")
        continue
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        text = data.decode("utf-16")
    else:
        text = data.decode("utf-8-sig")
    with open(os.path.join(gz, name + ".lines"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(line + "\n" for line in text.splitlines()))
    rows.append(f"gzip\t{name}.gz\tok")

with open(os.path.join(OUT, "index.tsv"), "w", encoding="utf-8") as f:
    f.write("\n".join(rows) + "\n")
