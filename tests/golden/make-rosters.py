#!/usr/bin/env python3
"""The .csv rosters of the golden records (format 1), written once: a roster with two subjects and two
categories, and one whose titles the import does not know, read through column choices. The template
roster of the other cases is the program's own 学生名册模板.xls, copied as it was written."""
import sys

def students(count, seed):
    state = seed
    def roll(low, high):
        nonlocal state
        state = (state * 1103515245 + 12345) % 2**31
        return low + state % (high - low + 1)
    surnames, given = "张王李赵刘陈杨黄周吴", "伟芳静敏强磊军洋勇杰娟涛明超秀"
    for i in range(count):
        name = surnames[roll(0, 9)] + given[roll(0, 14)] + (given[roll(0, 14)] if roll(0, 2) else "")
        yield (f"2026{i + 1:03d}", name, "男" if roll(0, 99) < 55 else "女", roll(40, 99), roll(40, 99),
               roll(50, 100), roll(50, 100), "是" if roll(0, 99) < 30 else "否", roll(1, 6))

folder = sys.argv[1]
with open(f"{folder}/extras.csv", "w", encoding="utf-8", newline="") as out:
    out.write("学号,姓名,性别,指标分数一,指标分数二,总分,语文,数学,住校,原小学\r\n")
    for n, name, gender, a, b, chinese, maths, boarding, school in students(60, 7):
        out.write(f"{n},{name},{gender},{a},{b},{a + b},{chinese},{maths},{boarding},{school}\r\n")
with open(f"{folder}/columns.csv", "w", encoding="utf-8", newline="") as out:
    out.write("编号,名字,性别,语文,数学\r\n")
    for n, name, gender, a, b, *_ in students(45, 11):
        out.write(f"{n},{name},{gender},{a},{b}\r\n")
