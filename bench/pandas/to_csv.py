#!/usr/bin/python3
"""Writes Sheet1 of an .xlsx roster as a UTF-8 .csv file, whole numbers without a fraction.

Usage: /usr/bin/python3 bench/pandas/to_csv.py ROSTER.xlsx ROSTER.csv   (needs python3-openpyxl)
"""
import csv
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True)
    with open(sys.argv[2], "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        for row in book["Sheet1"].iter_rows(values_only=True):
            writer.writerow(
                [
                    "" if v is None else int(v) if isinstance(v, float) and v.is_integer() else v
                    for v in row
                ]
            )


if __name__ == "__main__":
    main()
