#!/usr/bin/python3
"""Python's zipfile as the reference of the zip archive tests (tests/core/r_base_zip_test.cpp).

  zipref.py make OUT SRC      writes into OUT the archives of the files and folders under SRC,
                              one for each way zipfile writes: py-stored, py-deflated, py-bzip2,
                              py-lzma, py-stream (to a pipe: data descriptors), py-zip64 (every
                              entry with the zip64 extra field), py-comment (comments on the
                              archive and its entries) and py-stub (a program's bytes before it)
  zipref.py extract OUT ZIP...  extracts each ZIP into OUT/<its file name>/ as zipfile reads it:
                              folders, then each file's bytes, all read (and their CRCs checked)
                              before anything is written; where zipfile cannot, it writes why into
                              OUT/<its file name>.refused instead

A name without the UTF-8 flag is decoded as code page 437, as zipfile does, unless its bytes are
UTF-8: then it is taken as UTF-8 (Info-ZIP's zip on Unix writes names so, and its unzip reads
them so; zipfile alone would make "Z├╝rich" of "Zürich").
"""
import io
import os
import sys
import zipfile


def files_under(src):
    """(path on disk, name in the archive) of every folder and file under src, sorted."""
    out = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(folder, src)
        if rel != ".":
            out.append((folder, rel + "/"))
        for f in sorted(files):
            path = os.path.join(folder, f)
            out.append((path, os.path.relpath(path, src)))
    return out


class Pipe(io.RawIOBase):
    """A stream that cannot seek, as a pipe: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def make(out, src):
    entries = files_under(src)
    methods = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED,
               "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
    for name, method in methods.items():
        with zipfile.ZipFile(os.path.join(out, "py-" + name + ".zip"), "w", method) as z:
            for path, arc in entries:
                z.write(path, arc)
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as z:
        for path, arc in entries:
            z.write(path, arc)
    with open(os.path.join(out, "py-stream.zip"), "wb") as f:
        f.write(pipe.data)
    with zipfile.ZipFile(os.path.join(out, "py-zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for path, arc in entries:
            if arc.endswith("/"):
                z.write(path, arc)
                continue
            with open(path, "rb") as f, z.open(arc, "w", force_zip64=True) as w:
                w.write(f.read())
    with zipfile.ZipFile(os.path.join(out, "py-comment.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = "the archive's own comment".encode()
        for path, arc in entries:
            info = zipfile.ZipInfo.from_file(path, arc)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.comment = ("comment of " + arc).encode()
            with open(path, "rb") if not arc.endswith("/") else io.BytesIO() as f:
                z.writestr(info, f.read())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for path, arc in entries:
            z.write(path, arc)
    with open(os.path.join(out, "py-stub.zip"), "wb") as f:
        f.write(b"MZ" + bytes(range(256)) * 8 + buf.getvalue())


def extract(zip_path, out):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    try:
        with zipfile.ZipFile(zip_path) as z:
            items = []
            for info in z.infolist():
                name = info.filename
                if not info.flag_bits & 0x800:
                    try:
                        name = name.encode("cp437").decode("utf-8")
                    except UnicodeDecodeError:
                        pass
                items.append((name, None if info.is_dir() else z.read(info)))
    except Exception as e:  # zipfile's refusals are several kinds of error
        with open(out + ".refused", "w") as f:
            f.write(str(e))
        return
    os.makedirs(out)
    for name, data in items:
        dest = os.path.join(out, name)
        if data is None:
            os.makedirs(dest, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        with open(dest, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "extract":
        for zip_path in sys.argv[3:]:
            extract(zip_path, os.path.join(sys.argv[2], os.path.basename(zip_path)))
    else:
        sys.exit(__doc__)
