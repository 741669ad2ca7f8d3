#!/usr/bin/python3
"""Writes a small roster whose sheet also carries formatted blanks far beyond its data, as an office
gets after formatting whole rows and columns.

Usage: formatted_blanks.py xlsx|xls|csv OUTPUT

Every variant holds the same data: the six titles in row 1 and three students in rows 2 to 4
(columns A to F). Beyond that:
  xlsx (openpyxl): a filled blank at XFD1048576 and a bordered blank at G2, with the fill on the
                   sheet's last cell the writer also states the dimension A1:XFD1048576;
  xls (xlwt):      a styled blank at row 65,535 column 255 (IV65535), a run of styled blanks in row
                   65,536 (written as MULBLANK) and styled blanks down column G;
  csv:             every line padded with trailing empty fields, and lines of commas only after the data.
Exit code 3 means the writer's module is missing (the test then skips).
"""
import sys

TITLES = ["学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"]
ROWS = [
    ["001", "张三", "男", 90, 85.5, 175.5],
    ["002", "李四", "女", 80, 70, 150],
    ["003", "王五", "男", 60, 65, 125],
]


def write_xlsx(path):
    try:
        import openpyxl
        from openpyxl.styles import Border, PatternFill, Side
    except ImportError:
        sys.exit(3)
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Sheet1"
    for row, values in enumerate([TITLES] + ROWS, start=1):
        for column, value in enumerate(values, start=1):
            sheet.cell(row=row, column=column, value=value)
    sheet.cell(row=1048576, column=16384).fill = PatternFill("solid", fgColor="FFFF00")
    thin = Side(style="thin")
    sheet.cell(row=2, column=7).border = Border(left=thin, right=thin, top=thin, bottom=thin)
    book.save(path)


def write_xls(path):
    try:
        import xlwt
    except ImportError:
        sys.exit(3)
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for row, values in enumerate([TITLES] + ROWS):
        for column, value in enumerate(values):
            sheet.write(row, column, value)
    styled = xlwt.easyxf("pattern: pattern solid, fore_colour yellow")
    sheet.write(65534, 255, None, styled)
    for column in range(200, 256):
        sheet.write(65535, column, None, styled)
    for row in range(1, 65536, 7):
        sheet.write(row, 6, None, styled)
    book.save(path)


def write_csv(path):
    def text(value):
        return str(value)

    lines = [",".join(text(v) for v in values) + ",,,,," for values in [TITLES] + ROWS]
    lines += [",,,,,,,,,,"] * 50
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("xlsx", "xls", "csv"):
        sys.exit("usage: formatted_blanks.py xlsx|xls|csv OUTPUT")
    {"xlsx": write_xlsx, "xls": write_xls, "csv": write_csv}[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()
