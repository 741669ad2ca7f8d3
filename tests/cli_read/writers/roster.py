#!/usr/bin/python3
"""Writes the small roster that quorvel-cli read must print back, with an independent writer.

Usage: roster.py xlwt|openpyxl OUTPUT

The content must match kExpected in ReadCommandTest.cpp: a first sheet 说明, then the roster on a
sheet named SHEET1 (the import finds Sheet1 without regard to case). Exit code 3 means the writer's
module is missing (the test then skips).
"""
import datetime
import sys

TITLES = ["学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "备注"]
ROWS = [
    ["001", "张三", "男", 90, 85.5, 175.5, "a\tb"],
    ["002", "李四", "女", -3, 0.001, 123456789012, "line1\nline2"],
    [3, "王五", "男", None, datetime.datetime(2024, 9, 1), datetime.datetime(2024, 9, 1, 8, 30, 15), "C:\\dir\\"],
    [],
    ["005", " 钱七 ", "M", True, False, datetime.datetime(2024, 9, 1, 8, 30), datetime.datetime(2024, 9, 1, 9), "尾"],
]
DATE_FORMAT = "yyyy-mm-dd hh:mm:ss"


def write_xlwt(path):
    try:
        import xlwt
    except ImportError:
        sys.exit(3)
    book = xlwt.Workbook(encoding="utf-8")
    book.add_sheet("说明").write(0, 0, "名册在第二页")
    sheet = book.add_sheet("SHEET1")
    date_style = xlwt.easyxf(num_format_str=DATE_FORMAT)
    for column, title in enumerate(TITLES):
        sheet.write(0, column, title)
    for row, values in enumerate(ROWS, start=1):
        for column, value in enumerate(values):
            if value is None:
                continue
            if isinstance(value, datetime.datetime):
                sheet.write(row, column, value, date_style)
            else:
                sheet.write(row, column, value)
    book.save(path)


def write_openpyxl(path):
    try:
        import openpyxl
    except ImportError:
        sys.exit(3)
    book = openpyxl.Workbook()
    book.active.title = "说明"
    book.active["A1"] = "名册在第二页"
    sheet = book.create_sheet("SHEET1")
    for column, title in enumerate(TITLES, start=1):
        sheet.cell(row=1, column=column, value=title)
    for row, values in enumerate(ROWS, start=2):
        for column, value in enumerate(values, start=1):
            if value is None:
                continue
            cell = sheet.cell(row=row, column=column, value=value)
            if isinstance(value, datetime.datetime):
                cell.number_format = DATE_FORMAT
    book.save(path)


def main():
    writer, path = sys.argv[1], sys.argv[2]
    if writer == "xlwt":
        write_xlwt(path)
    elif writer == "openpyxl":
        write_openpyxl(path)
    else:
        sys.exit("unknown writer " + writer)


main()
