"""Writes what openpyxl reads from a workbook, for the tests to compare with: per sheet a line
"#sheet NAME", then one line per row, its cells separated by tabs, each cell "-" when empty,
"b:1" or "b:0" for a Boolean, "i:" and an integer, "f:" and repr() of a float, or "s:" and a
text with backslash, tab, line feed and carriage return written as \\, \t, \n and \r.
    readbook.py WORKBOOK.xlsx OUTPUT.txt
"""
import sys

import openpyxl


def cell(v):
    if v is None:
        return "-"
    if isinstance(v, bool):
        return "b:1" if v else "b:0"
    if isinstance(v, int):
        return "i:%d" % v
    if isinstance(v, float):
        return "f:" + repr(v)
    s = str(v)
    for a, b in (("\\", "\\\\"), ("\t", "\\t"), ("\n", "\\n"), ("\r", "\\r")):
        s = s.replace(a, b)
    return "s:" + s


wb = openpyxl.load_workbook(sys.argv[1])
with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
    for ws in wb.worksheets:
        out.write("#sheet %s\n" % ws.title)
        for row in ws.iter_rows(values_only=True):
            out.write("\t".join(cell(v) for v in row) + "\n")
