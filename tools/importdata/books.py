"""Writes the workbook of the import readers' tests with openpyxl (Debian's python3-openpyxl):
inline strings, no spans, a dimension, Booleans and numbers.
    books.py OUTPUT.xlsx
"""
import sys

import openpyxl

wb = openpyxl.Workbook()
alpha = wb.active
alpha.title = "Alpha"
alpha.append(["Name", None, "Name", None, None])
alpha.append(["Ann", "inline text", True, 1.5, "01234"])
alpha.append(["Bob", "Donn\u00e9es & more", False, -2, "O'Brien"])
alpha.append(["Cy", "tab\there", True, 0.30000000000000004, "line one\nline two"])
alpha.append(["Dee", "  padded  ", False, 12345678901234, "Ann"])
beta = wb.create_sheet("Beta")
beta.append(["Key", "Value"])
beta.append(["k1", 3.5])
beta.append(["k2", 4.25])
wb.save(sys.argv[1])
