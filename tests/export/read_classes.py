#!/usr/bin/python3
"""Prints an .xlsx workbook as openpyxl sees it, for the per-class workbook's cross-check.

Usage: read_classes.py WORKBOOK. Per sheet a line "sheet<TAB>name<TAB>charts", then one line per row,
cells joined by tabs: texts as they are, numbers as "%.2f", empty cells as nothing. Last a line
"parts<TAB>" with the names of the package's chart parts, comma-separated.
Exit code 3 means openpyxl is missing.
"""
import sys
import zipfile

try:
    import openpyxl
except ImportError:
    sys.exit(3)

path = sys.argv[1]
book = openpyxl.load_workbook(path)
out = []
for sheet in book.worksheets:
    out.append("sheet\t%s\t%d" % (sheet.title, len(sheet._charts)))
    for row in sheet.iter_rows(values_only=True):
        cells = []
        for value in row:
            if value is None:
                cells.append("")
            elif isinstance(value, (int, float)):
                cells.append("%.2f" % value)
            else:
                cells.append(str(value))
        out.append("\t".join(cells))
parts = sorted(name for name in zipfile.ZipFile(path).namelist() if name.startswith("xl/charts/"))
out.append("parts\t" + ",".join(parts))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
