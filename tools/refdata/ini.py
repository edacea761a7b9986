"""Ini files and Python's configparser reading of them, for the tests of the two ini readers.

Made files in the part of the ini form that configparser reads as both readers do (a header
line "[name]" in the first column, "key=value" lines, '=' the only delimiter, no comments, no
continuation lines), then damaged copies of them: cut short, a byte changed, a line repeated, a
byte-order mark put in front, blank lines and stray carriage returns put in. The damaged files
that are no longer in that part of the form are still listed: a reader must take them without
failing, and what configparser still reads from their intact lines is compared.

    ini.py OUTPUT_FOLDER
OUTPUT_FOLDER/NNN.ini, and OUTPUT_FOLDER/index.tsv with tab-separated lines (texts escaped: a
control character as \\xHH, the backslash doubled):
    file   NNN.ini   ok | configparser's error   1 when the file's first byte is '['
    value  NNN.ini   section   key   value | \\N for a key without a value   1 when the light ini
           reads it too (no blank next to '=')
A value line is written only where both readers' rules and configparser's agree: the section's
name is unique (without regard to case) and its header whole, the key stands once in it and is
ASCII, its line begins with no blank, the next line is no continuation, and it holds no control
character but the tab and no blank but the space and the tab.
"""
import configparser
import os
import random
import sys

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rnd = random.Random(5)

WORDS = ["settings", "location 1", "Location 2", "colours", "files", "größe", "日本", "a", "units",
         "window box", "x.y", "A-B", "columns", "style 7"]
KEYS = ["zoom", "name", "lat", "lon", "K", "key two", "a.b", "x-y", "count", "colour", "Z9", "w"]
VALUES = ["2", "", "51.50000000", "-0.25", "Paris", "a=b", "[not a header]", "; not a comment",
          "# hash", "100%", "Größe", "東京", "  inner  blanks  ", "x,y,z", "C:\\data\\maps\\a.bmp",
          "\"quoted\"", "tab\tin", "é" * 40]


def escape(s):
    return "".join("\\\\" if c == "\\" else f"\\x{ord(c):02x}" if ord(c) < 32 else c for c in s)


def make():
    sections = rnd.sample(WORDS, rnd.randint(1, 6))
    lines = []
    for name in sections:
        lines.append(f"[{name}]")
        for key in rnd.sample(KEYS, rnd.randint(0, 6)):
            value = rnd.choice(VALUES)
            sep = rnd.choice(["=", "=", "=", " = ", "= ", " ="])
            if rnd.random() < 0.05:
                lines.append(key)  # a line without '='
            else:
                lines.append(f"{key}{sep}{value}")
        if rnd.random() < 0.3:
            lines.append("")
    eol = rnd.choice(["\r\n", "\n"])
    return (eol.join(lines) + eol).encode("utf-8")


def damage(data):
    kind = rnd.randrange(6)
    if kind == 0 and data:
        return data[:rnd.randrange(len(data))]
    if kind == 1 and data:
        i = rnd.randrange(len(data))
        return data[:i] + bytes([rnd.choice([0, 10, 13, 32, 61, 91, 93, 0xFF, 0xC3, rnd.randrange(256)])]) + \
            data[i + 1:]
    if kind == 2:
        lines = data.split(b"\n")
        i = rnd.randrange(len(lines))
        return b"\n".join(lines[:i + 1] + [lines[i]] + lines[i + 1:])
    if kind == 3:
        return b"\xef\xbb\xbf" + data
    if kind == 4:
        return b"\r\n\r\n" + data if rnd.random() < 0.5 else data.replace(b"\n", b"\n\n")
    i = rnd.randrange(len(data) + 1)
    return data[:i] + b"\r" + data[i:]


def read(text):
    parser = configparser.ConfigParser(delimiters=("=",), comment_prefixes=(), inline_comment_prefixes=None,
                                       strict=False, interpolation=None, allow_no_value=True,
                                       empty_lines_in_values=False, default_section="\x00none")
    parser.read_string(text)
    return parser


def eligible(text):
    """(section, key) pairs whose reading all three agree on, with the light ini's among them."""
    lines = text.split("\n")
    if not text.startswith("["):
        return set(), set()
    counts = {}
    keys = {}
    section = None
    good = set()
    lite = set()
    for n, raw in enumerate(lines):
        line = raw[:-1] if raw.endswith("\r") else raw
        if not line.strip():
            continue
        if line.startswith("["):
            whole = line.endswith("]") and len(line) > 2 and line.isprintable()
            section = line[1:-1] if whole else None
            if section is not None:
                counts[section.lower()] = counts.get(section.lower(), 0) + 1
            else:
                counts["\x00bad"] = 1
            continue
        if section is None or line[0] in " \t" or "[" == line.lstrip()[:1]:
            continue
        # Control characters and blanks other than the space and the tab are trimmed by other
        # rules than configparser's; keys are compared with their ASCII letters folded.
        if any((ord(c) < 32 and c != "\t") or (c.isspace() and c not in " \t") for c in line):
            continue
        if not line.split("=", 1)[0].isascii():
            continue
        # A line after it that begins with white space (a carriage return too) continues it,
        # unless it is blank.
        nxt = lines[n + 1] if n + 1 < len(lines) else ""
        if nxt.strip() and nxt[0].isspace():
            continue
        key = line.split("=", 1)[0].strip().lower()
        if not key:
            continue
        keys.setdefault((section.lower(), key), []).append(line)
    if "\x00bad" in counts:
        return set(), set()
    for (sec, key), found in keys.items():
        if counts.get(sec) != 1 or len(found) != 1:
            continue
        good.add((sec, key))
        line = found[0]
        if "=" in line:
            k, v = line.split("=", 1)
            if k == k.strip() and v == v.strip() and line == line.strip():
                lite.add((sec, key))
        elif line == line.strip():
            lite.add((sec, key))
    return good, lite


index = []
for n in range(400):
    data = make()
    if n >= 150:
        data = damage(data)
        if rnd.random() < 0.3:
            data = damage(data)
    name = f"{n:03}.ini"
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        index.append(f"file\t{name}\tnot UTF-8\t{int(data[:1] == b'[')}")
        continue
    try:
        parser = read(text)
    except configparser.Error as e:
        index.append(f"file\t{name}\t{type(e).__name__}\t{int(data[:1] == b'[')}")
        continue
    index.append(f"file\t{name}\tok\t{int(data[:1] == b'[')}")
    good, lite = eligible(text)
    for sec in parser.sections():
        for key, value in parser.items(sec, raw=True):
            if (sec.lower(), key) not in good:
                continue
            shown = "\\N" if value is None else escape(value)
            index.append(f"value\t{name}\t{escape(sec)}\t{escape(key)}\t{shown}\t{int((sec.lower(), key) in lite)}")
with open(os.path.join(OUT, "index.tsv"), "w", encoding="utf-8") as f:
    f.write("\n".join(index) + "\n")
