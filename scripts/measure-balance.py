#!/usr/bin/python3
"""Measures a balanced division from the outside: writes a roster with five subjects and three
categories, divides it with quorvel-cli and reads the classes back from the exported per-class workbook
(openpyxl), then recomputes every spread from the students' own cells. Nothing is taken from the
program's balance line.

The roster is shaped as an office's after the entrance test: 语文, 数学, 英语, 科学, 道德与法治 about
normal (mean 75, deviation 12, halves of a point), 总分 their sum, the two indicator scores on their
own; 住校 about 30%, 班干部 about 10%, 原小学 one of 12 schools; about 55% boys.

With --hand-moves N, N moves by hand are made through the placement helper after the division, as
an office would make them: a student drawn from the roster's seed to another class drawn too, swapped
with the first student --suggest proposes, with the second swap that proposal names if any (each
request made on the division the moves before it left); the figures are then those of the moved
division.

With --blind, each of those swaps is with a student of the target class drawn too (moves made
without the helper); with --rebalance, the division is then made again around the moved students
(重新均衡), and the count of moved students left where they were put is printed.

Usage: scripts/measure-balance.py CLI STUDENTS CLASSES [--seed N] [--draw N] [--size CLASS=N]...
                                  [--hand-moves N [--blind] [--rebalance]]
Prints one line per figure and ends with a table row (markdown): students/classes, 总分's spread, the
worst subject's spread, 人数差, the largest distance of a class's boys and of a category value's count
from the class's share, and the whole roster's tenths difference.
Exit status: 0 when measured, 1 when the division or the workbook failed, 2 usage.
"""

import argparse
import csv
import os
import random
import subprocess
import sys
import tempfile

import openpyxl

SUBJECTS = ["语文", "数学", "英语", "科学", "道德与法治"]
SCORES = ["指标分数一", "指标分数二"]
CATEGORIES = ["住校", "班干部", "原小学"]
SCHOOLS = ["实验小学", "东关小学", "西城小学", "南湖小学", "北街小学", "新华小学",
           "育才小学", "红星小学", "光明小学", "向阳小学", "城南小学", "第一小学"]


def roster(students, seed):
    rng = random.Random(seed)
    rows = []
    for i in range(students):
        subjects = [min(100.0, max(0.0, round(rng.gauss(75, 12) * 2) / 2)) for _ in SUBJECTS]
        rows.append({
            "学号": "2026%05d" % (i + 1),
            "姓名": "学生%d" % (i + 1),
            "性别": "男" if rng.random() < 0.55 else "女",
            "指标分数一": rng.randint(30, 60),
            "指标分数二": rng.randint(10, 30),
            "总分": sum(subjects),
            **dict(zip(SUBJECTS, subjects)),
            "住校": "是" if rng.random() < 0.30 else "否",
            "班干部": "是" if rng.random() < 0.10 else "否",
            "原小学": rng.choice(SCHOOLS),
        })
    return rows


def write_roster(path, rows):
    titles = ["学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"] + SUBJECTS + CATEGORIES
    with open(path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(titles)
        for row in rows:
            writer.writerow(["%g" % row[t] if isinstance(row[t], float) else row[t] for t in titles])


def classes_from_workbook(path):
    """学号 → (class number, the student's cells by column title), from the sheets named "N班"."""
    book = openpyxl.load_workbook(path, read_only=True)
    placed = {}
    for sheet in book.worksheets:
        if not sheet.title.endswith("班"):
            continue
        number = int(sheet.title[:-1])
        rows = sheet.iter_rows(values_only=True)
        titles = list(next(rows))
        at = titles.index("学号")
        for row in rows:
            if row[at] is not None:
                placed[str(row[at])] = (number, dict(zip(titles, row)))
    return placed


def as_kept(rows, placed):
    """The roster's rows with every column the workbook holds taken from it, as the program keeps them
    (总分 is kept in whole points); the columns it does not carry from the roster written."""
    kept = []
    for row in rows:
        cells = dict(row)
        for title, value in placed[row["学号"]][1].items():
            if title in row and value not in (None, ""):
                cells[title] = float(value) if isinstance(row[title], (int, float)) else str(value)
        kept.append(cells)
    return kept, {number: where[0] for number, where in placed.items()}


def hand_moves(command, rows, arguments):
    """The --move options of arguments.hand_moves swaps, each the first the helper proposes (or, with
    --blind, a student of the target class drawn too); None when the command line fails."""
    rng = random.Random(arguments.seed * 7 + 1)
    partners = random.Random(arguments.seed * 7 + 2)  # blind partners apart, so the requests stay the same
    divide = [part for part in command if True]
    at = divide.index("--export-classes")
    divide = divide[:at] + divide[at + 2:]
    moves = []
    made = 0
    for _ in range(arguments.hand_moves * 5):
        if made == arguments.hand_moves:
            break
        student = rows[rng.randrange(len(rows))]["学号"]
        target = rng.randrange(arguments.classes) + 1
        asked = [] if arguments.blind else ["--suggest", "%s=%d" % (student, target)]
        done = subprocess.run(divide + moves + asked, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0:
            continue  # the student is in that class already, or no swap keeps the rules
        lines = done.stdout.decode("utf-8", "replace").splitlines()
        current = [line.split("\t") for line in lines if line.startswith("%s\t" % student)]
        if not current or int(current[0][6]) == target:
            continue
        home = int(current[0][6])
        if arguments.blind:
            there = [line.split("\t")[0] for line in lines
                     if line.count("\t") == 6 and line.split("\t")[6] == str(target)]
            first = [["1", there[partners.randrange(len(there))], "", "", ""]]
        else:
            first = [line.split("\t") for line in lines if line.startswith("1\t")]
        if not first:
            continue
        moves += ["--move", "%s=%d" % (student, target), "--move", "%s=%d" % (first[0][1], home)]
        if first[0][3]:  # a second swap between the same two classes
            moves += ["--move", "%s=%d" % (first[0][3].split("（")[0], target),
                      "--move", "%s=%d" % (first[0][4].split("（")[0], home)]
        made += 1
    print("手动调换\t%d" % made)
    return moves


def spread(values):
    return max(values) - min(values)


def tenth_difference(rows, placed, classes, by_gender):
    worst = 0
    genders = ["男", "女"] if by_gender else [None]
    for gender in genders:
        members = [r for r in rows if gender is None or r["性别"] == gender]
        totals = sorted((r["总分"] for r in members), reverse=True)
        first_at = {}
        for index, total in enumerate(totals):
            first_at.setdefault(total, index)
        counts = {}
        for r in members:
            tenth = first_at[r["总分"]] * 10 // len(totals)
            per_class = counts.setdefault(tenth, [0] * classes)
            per_class[placed[r["学号"]] - 1] += 1
        worst = max([worst] + [spread(c) for c in counts.values()])
    return worst


def measure(rows, placed, classes):
    by_class = [[] for _ in range(classes)]
    for r in rows:
        by_class[placed[r["学号"]] - 1].append(r)
    figures = {"人数差": spread([len(c) for c in by_class]),
               "总分": spread([sum(r["总分"] for r in c) / len(c) for c in by_class])}
    for score in SCORES:
        figures[score] = spread([sum(r[score] for r in c) / len(c) for c in by_class])
    for subject in SUBJECTS:
        figures[subject] = spread([sum(r[subject] for r in c) / len(c) for c in by_class])
    sizes = [len(c) for c in by_class]

    def from_share(counts):
        """The largest distance of a class's count from its share (the same as a spread within 1 when
        the sizes are equal; with set sizes, counts are compared in proportion)."""
        return max(abs(count - sum(counts) * size / len(rows)) for count, size in zip(counts, sizes))

    boys = [sum(r["性别"] == "男" for r in c) for c in by_class]
    figures["男生人数差"] = spread(boys)
    figures["男生离份额"] = from_share(boys)
    worst_value = worst_share = 0
    for category in CATEGORIES:
        for value in sorted({r[category] for r in rows}):
            counts = [sum(r[category] == value for r in c) for c in by_class]
            worst_value = max(worst_value, spread(counts))
            worst_share = max(worst_share, from_share(counts))
    figures["类别人数差"] = worst_value
    figures["类别离份额"] = worst_share
    figures["全体分数段人数差"] = tenth_difference(rows, placed, classes, False)
    figures["分数段人数差"] = tenth_difference(rows, placed, classes, True)
    figures["sizes"] = [len(c) for c in by_class]
    return figures


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("cli")
    parser.add_argument("students", type=int)
    parser.add_argument("classes", type=int)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--draw", type=int, default=0)
    parser.add_argument("--size", action="append", default=[])
    parser.add_argument("--hand-moves", type=int, default=0)
    parser.add_argument("--blind", action="store_true")
    parser.add_argument("--rebalance", action="store_true")
    arguments = parser.parse_args()
    rows = roster(arguments.students, arguments.seed)
    with tempfile.TemporaryDirectory() as work:
        roster_path = os.path.join(work, "roster.csv")
        write_roster(roster_path, rows)
        rules = os.path.join(work, "none.ini")
        open(rules, "w").close()
        workbook = os.path.join(work, "classes.xlsx")
        command = [arguments.cli, "divide", roster_path, "--data-dir", os.path.join(work, "data"),
                   "--overrides", rules, "--classes", str(arguments.classes), "--method", "balanced",
                   "--draw", str(arguments.draw), "--export-classes", workbook]
        for size in arguments.size:
            command += ["--size", size]
        moves = hand_moves(command, rows, arguments) if arguments.hand_moves > 0 else []
        if moves is None:
            return 1
        command += moves + (["--rebalance"] if arguments.rebalance else [])
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.stderr.write(done.stderr.decode("utf-8", "replace"))
            return 1
        placed = classes_from_workbook(workbook)
    if len(placed) != len(rows):
        print("the workbook holds %d of %d students" % (len(placed), len(rows)), file=sys.stderr)
        return 1
    put = {}
    for at in range(0, len(moves), 2):
        number, where = moves[at + 1].split("=")
        put[number] = int(where)
    stayed = sum(placed[number][0] == where for number, where in put.items())
    if put:
        print("留在手动调整的班级\t%d/%d" % (stayed, len(put)))
    rows, placed = as_kept(rows, placed)
    f = measure(rows, placed, arguments.classes)
    for name in ["总分"] + SCORES + SUBJECTS:
        print("%s平均分极差\t%.3f" % (name, f[name]))
    for name in ["人数差", "男生人数差", "类别人数差", "全体分数段人数差", "分数段人数差"]:
        print("%s\t%d" % (name, f[name]))
    for name in ["男生离份额", "类别离份额"]:
        print("%s\t%.2f" % (name, f[name]))
    print("班级人数\t" + ",".join(map(str, f["sizes"])))
    label = "%d/%d%s%s" % (arguments.students, arguments.classes,
                           "" if arguments.seed == 2026 else " (seed %d)" % arguments.seed,
                         "".join(" --size " + s for s in arguments.size))
    print("| %s | %.3f | %.3f | %d | %.2f | %.2f | %d |" % (
        label, f["总分"], max(f[s] for s in SUBJECTS), f["人数差"], f["男生离份额"], f["类别离份额"],
        f["全体分数段人数差"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
