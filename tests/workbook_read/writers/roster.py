#!/usr/bin/python3
"""Writes the roster test workbook with an independent writer, for the workbook reader's tests.

Usage: roster.py xlwt|openpyxl|csv-utf8|csv-gb18030 OUTPUT [1904]

The content must match the expected table in WriterRosterTest.cpp. Exit code 3 means the writer's
module is missing (the test then skips).
"""
import csv
import datetime
import sys

LONG_TEXT = "长" * 9000 + "尾"  # 18002 bytes of UTF-16: the shared string spans two CONTINUE records
TITLES = ["学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "备注", "状态"]
DATE = datetime.datetime(2024, 9, 1)
DATE_TIME = datetime.datetime(2024, 9, 1, 8, 30, 15)


def write_xlwt(path, mode1904):
    try:
        import xlwt
    except ImportError:
        sys.exit(3)
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = mode1904
    sheet = book.add_sheet("Sheet1")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    date_time_style = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
    for column, title in enumerate(TITLES):
        sheet.write(0, column, title)
    rows = [("001", "张三", "男", 90, 85.5), ("002", "李四", "女", 78, 91.25), ("003", "王五", "男", -3, 0.001)]
    for row, values in enumerate(rows, start=1):
        for column, value in enumerate(values):
            sheet.write(row, column, value)
    sheet.write(1, 5, xlwt.Formula("D2+E2"))
    sheet.write(1, 6, xlwt.Formula('B2&"同学"'))
    sheet.row(1).set_cell_error(7, 0x2A)  # #N/A; this xlwt knows it only by its code
    sheet.write(2, 5, xlwt.Formula("D3+E3"))
    sheet.write(2, 6, True)
    sheet.write(3, 5, xlwt.Formula("D4/0"))
    sheet.write(3, 6, False)
    sheet.write(4, 0, "004")
    sheet.write(4, 1, "赵六")
    sheet.write(4, 2, "女")
    sheet.write(4, 3, DATE, date_style)
    sheet.write(4, 4, DATE_TIME, date_time_style)
    sheet.write(4, 5, 123456789012)
    sheet.write(6, 0, LONG_TEXT)
    sheet.write(6, 1, "末尾")
    second = book.add_sheet("第二页")
    for row in range(3000):
        second.write(row, 0, "名字%04d" % row)
    second.write(0, 1, 3.25)
    book.save(path)


def write_openpyxl(path, mode1904):
    try:
        import openpyxl
        from openpyxl.utils.datetime import CALENDAR_MAC_1904
    except ImportError:
        sys.exit(3)
    book = openpyxl.Workbook()
    if mode1904:
        book.epoch = CALENDAR_MAC_1904
    sheet = book.active
    sheet.title = "Sheet1"
    sheet.append(TITLES)
    sheet.append(["001", "张三", "男", 90, 85.5, "=D2+E2", '=B2&"同学"', "#N/A"])
    sheet.append(["002", "李四", "女", 78, 91.25, "=D3+E3", True])
    sheet.append(["003", "王五", "男", -3, 0.001, "=D4/0", False])
    sheet.append(["004", "赵六", "女", DATE, DATE_TIME, 123456789012])
    sheet["D5"].number_format = "yyyy-mm-dd"
    sheet["E5"].number_format = "yyyy-mm-dd hh:mm:ss"
    sheet["A7"] = LONG_TEXT
    sheet["B7"] = "末尾"
    second = book.create_sheet("第二页")
    for row in range(3000):
        second.cell(row=row + 1, column=1, value="名字%04d" % row)
    second["B1"] = 3.25
    book.save(path)


def write_csv(path, encoding):
    rows = [TITLES,
            ["001", "张三", "男", "90", "85.5", "175.5", "张三同学", "#N/A"],
            ["002", "李四", "女", "78", "91.25", "169.25", "TRUE"],
            ["003", "王五", "男", "-3", "0.001", "#DIV/0!", "FALSE"],
            ["004", "赵六", "女", "2024-09-01", "2024-09-01 08:30:15", "123456789012"],
            [],
            [LONG_TEXT, "末尾, \"引号\"\n第二行"]]
    with open(path, "w", encoding=encoding, newline="") as out:
        csv.writer(out, lineterminator="\r\n").writerows(rows)


def main():
    writer, path = sys.argv[1], sys.argv[2]
    mode1904 = len(sys.argv) > 3 and sys.argv[3] == "1904"
    if writer == "xlwt":
        write_xlwt(path, mode1904)
    elif writer == "openpyxl":
        write_openpyxl(path, mode1904)
    elif writer == "csv-utf8":
        write_csv(path, "utf-8")
    elif writer == "csv-gb18030":
        write_csv(path, "gb18030")
    else:
        sys.exit("unknown writer " + writer)


main()
