#!/usr/bin/python3
"""Prints every cell of a workbook as xlrd reads it, one line per cell, for the reader's cross-check.

Usage: dump_xlrd.py WORKBOOK. Lines: "sheet<TAB>name-hex" once per sheet, then
"cell<TAB>sheet<TAB>row<TAB>column<TAB>type<TAB>value" with type one of
text (value: UTF-8 as hex), number (repr), date (Y-M-D h:m:s), bool (0/1), error (name).
Exit code 3 means xlrd is missing.
"""
import sys

try:
    import xlrd
except ImportError:
    sys.exit(3)

book = xlrd.open_workbook(sys.argv[1])
for index in range(book.nsheets):
    sheet = book.sheet_by_index(index)
    print("sheet\t%s" % sheet.name.encode("utf-8").hex())
    for row in range(sheet.nrows):
        for column in range(sheet.ncols):
            cell = sheet.cell(row, column)
            if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                continue  # the empty text (a formula's empty result) holds no value for the reader
            if cell.ctype == xlrd.XL_CELL_TEXT:
                kind, value = "text", cell.value.encode("utf-8").hex()
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                kind, value = "number", repr(cell.value)
            elif cell.ctype == xlrd.XL_CELL_DATE:
                y, mo, d, h, mi, s = xlrd.xldate_as_tuple(cell.value, book.datemode)
                kind, value = "date", "%d-%d-%d %d:%d:%d" % (y, mo, d, h, mi, s)
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                kind, value = "bool", str(int(cell.value))
            elif cell.ctype == xlrd.XL_CELL_ERROR:
                kind, value = "error", xlrd.error_text_from_code.get(cell.value, "?")
            else:
                continue
            print("cell\t%d\t%d\t%d\t%s\t%s" % (index, row, column, kind, value))
