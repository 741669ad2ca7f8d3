#!/usr/bin/python3
"""Prints the first sheet of an .xls workbook as xlrd sees it, for the export's cross-check.

Usage: read_sheet1.py WORKBOOK. First line "size<TAB>rows<TAB>columns"; then one line per cell,
"row<TAB>column<TAB>ctype<TAB>value as UTF-8 hex" (ctype as xlrd numbers it: 1 text, 2 number, ...).
Exit code 3 means xlrd is missing.
"""
import sys

try:
    import xlrd
except ImportError:
    sys.exit(3)

sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print("size\t%d\t%d" % (sheet.nrows, sheet.ncols))
for row in range(sheet.nrows):
    for column in range(sheet.ncols):
        cell = sheet.cell(row, column)
        print("%d\t%d\t%d\t%s" % (row, column, cell.ctype, str(cell.value).encode("utf-8").hex()))
