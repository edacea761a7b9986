"""Copies an SQLite database with one page of a table damaged: the leaf page of the table's b-tree
in the middle of its leaves gets a page type no b-tree page has, so that a reader meets
"database disk image is malformed" on that page after the rows of the leaves before it.
Writes DAMAGED and DAMAGED.rows, the number of rows in the leaves before the damaged one.
    damage.py DATABASE TABLE DAMAGED
"""
import shutil
import sqlite3
import struct
import sys

source, table, target = sys.argv[1:4]
con = sqlite3.connect(source)
root = con.execute("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", (table,)).fetchone()[0]
page_size = con.execute("PRAGMA page_size").fetchone()[0]
con.close()
data = bytearray(open(source, "rb").read())


def header(page):
    # Page 1 begins with the 100-byte file header.
    return (page - 1) * page_size + (100 if page == 1 else 0)


def leaves(page):
    at = header(page)
    kind = data[at]
    cells = struct.unpack(">H", data[at + 3:at + 5])[0]
    if kind == 0x0D:
        return [(page, cells)]
    if kind != 0x05:
        sys.exit("page %d of %s is no table b-tree page" % (page, table))
    right = struct.unpack(">I", data[at + 8:at + 12])[0]
    base = (page - 1) * page_size
    result = []
    for i in range(cells):
        pointer = struct.unpack(">H", data[at + 12 + 2 * i:at + 14 + 2 * i])[0]
        child = struct.unpack(">I", data[base + pointer:base + pointer + 4])[0]
        result += leaves(child)
    return result + leaves(right)


pages = leaves(root)
if len(pages) < 3:
    sys.exit("%s has %d leaf pages: too few to damage one in the middle" % (table, len(pages)))
middle = len(pages) // 2
data[header(pages[middle][0])] = 0x42
shutil.copyfile(source, target)
with open(target, "r+b") as f:
    f.write(data)
with open(target + ".rows", "w") as f:
    f.write("%d\n" % sum(cells for _, cells in pages[:middle]))
