#!/usr/bin/python3
"""Prints how a spreadsheet program lays out an .xlsx workbook, as openpyxl reads it, for the exports'
cross-check of their layout.

Usage: read_layout.py WORKBOOK ROWS. Per sheet a line
"sheet<TAB>name<TAB>frozen cell<TAB>title bold (1/0 per title cell)<TAB>columns too narrow<TAB>widths",
where a column is too narrow when its width is under what its first ROWS rows (the title row
included) hold, counting a wide (CJK) character two and any other one, capped at 40; then a line
"types<TAB>" with each column's cell types below the title row (s text, n number, joined per column,
"|" between columns); then per chart a line "axis<TAB>min<TAB>max<TAB>step<TAB>label format"; last,
each cell whose text starts with 纵轴 as "note<TAB>cell<TAB>text".
Exit code 3 means openpyxl is missing.
"""
import sys
import unicodedata

try:
    import openpyxl
    from openpyxl.utils import get_column_letter
except ImportError:
    sys.exit(3)


def shown(value):
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    text = str(value)
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in text)


path, rows = sys.argv[1], int(sys.argv[2])
book = openpyxl.load_workbook(path)
out = []
for ws in book.worksheets:
    narrow, widths, kinds = [], [], []
    for column in range(1, ws.max_column + 1):
        letter = get_column_letter(column)
        width = ws.column_dimensions[letter].width if letter in ws.column_dimensions else None
        widths.append("%s=%s" % (letter, width))
        needed = max([shown(ws.cell(r, column).value) for r in range(1, min(rows, ws.max_row) + 1)
                      if ws.cell(r, column).value is not None] or [0])
        if needed and (width is None or width < min(needed, 40)):
            narrow.append(letter)
        types = sorted({ws.cell(r, column).data_type for r in range(2, min(rows, ws.max_row) + 1)
                        if ws.cell(r, column).value is not None})
        kinds.append("".join(types))
    bold = "".join("1" if c.font.b else "0" for c in ws[1] if c.value is not None) if ws.max_row else ""
    out.append("sheet\t%s\t%s\t%s\t%s\t%s" % (ws.title, ws.freeze_panes, bold, ",".join(narrow), " ".join(widths)))
    out.append("types\t" + "|".join(kinds))
    for chart in ws._charts:
        axis = chart.y_axis
        out.append("axis\t%s\t%s\t%s\t%s" % (axis.scaling.min, axis.scaling.max, axis.majorUnit,
                                            axis.numFmt.formatCode if axis.numFmt else None))
    for row in ws.iter_rows():
        for c in row:
            if isinstance(c.value, str) and c.value.startswith("纵轴"):
                out.append("note\t%s\t%s" % (c.coordinate, c.value))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
