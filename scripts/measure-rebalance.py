#!/usr/bin/python3
"""Measures 重新均衡 from the outside: for each seed, a roster of five subjects and three categories
(measure-balance.py's), divided balanced with a draw number; then one student (or more, --hand-moves)
moved by hand into another class with quorvel-cli --move; then the same with --rebalance. The classes
are read back from the exported per-class workbooks and every figure is recomputed from the students'
own cells (measure-balance.py's measure), never taken from the program's balance line.

Prints a markdown table: seed, students moved by the rebalance besides the hand-moved ones, and the
figures as made, after the hand move and after the rebalance (总分's spread, the worst score and
subject spreads, 人数差, 男生人数差, the worst category value's difference, the tenths).

Usage: scripts/measure-rebalance.py CLI STUDENTS CLASSES [--seeds 1,2,3] [--hand-moves N] [--draw N]
Exit status: 0 when measured, 1 when a command failed.
"""

import argparse
import importlib.util
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
_source = importlib.util.spec_from_file_location("measure_balance", os.path.join(HERE, "measure-balance.py"))
mb = importlib.util.module_from_spec(_source)
_source.loader.exec_module(mb)


def divided(cli, roster_path, work, name, classes, draw, more):
    data = os.path.join(work, "data-" + name)
    target = os.path.join(work, name + ".xlsx")
    command = [cli, "divide", roster_path, "--data-dir", data, "--method", "balanced", "--classes", str(classes),
               "--draw", str(draw), "--export-classes", target] + more
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode("utf-8", "replace"))
        return None, None
    return mb.classes_from_workbook(target), done.stderr.decode("utf-8", "replace")


def figures(rows, placed, classes):
    kept, where = mb.as_kept(rows, placed)
    f = mb.measure(kept, where, classes)
    return f, where


def row_of(f):
    worst_score = max(f[s] for s in mb.SCORES)
    worst_subject = max(f[s] for s in mb.SUBJECTS)
    return "%.2f / %.2f / %.2f / %d / %d / %d / %d,%d" % (
        f["总分"], worst_score, worst_subject, f["人数差"], f["男生人数差"], f["类别人数差"],
        f["分数段人数差"], f["全体分数段人数差"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("students", type=int)
    parser.add_argument("classes", type=int)
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("--hand-moves", type=int, default=1)
    parser.add_argument("--draw", type=int, default=77)
    arguments = parser.parse_args()
    print("| seed | hand moves | others moved | as made | after the hand moves | after 重新均衡 |")
    print("|---|---|---|---|---|---|")
    print("| | | | 总分 / worst score / worst subject spread / 人数差 / 男生人数差 / 类别人数差 / tenths (gender, whole) | | |")
    for seed in [int(s) for s in arguments.seeds.split(",")]:
        rows = mb.roster(arguments.students, seed)
        with tempfile.TemporaryDirectory() as work:
            roster_path = os.path.join(work, "roster.csv")
            mb.write_roster(roster_path, rows)
            made, _ = divided(arguments.cli, roster_path, work, "made", arguments.classes, arguments.draw, [])
            if made is None:
                return 1
            f_made, where = figures(rows, made, arguments.classes)
            rng = random.Random(seed * 13 + 5)
            moves = []
            moved_numbers = set()
            while len(moved_numbers) < arguments.hand_moves:
                number = rows[rng.randrange(len(rows))]["学号"]
                if number in moved_numbers:
                    continue
                moved_numbers.add(number)
                moves += ["--move", "%s=%d" % (number, where[number] % arguments.classes + 1)]
            hand, _ = divided(arguments.cli, roster_path, work, "hand", arguments.classes, arguments.draw, moves)
            again, said = divided(arguments.cli, roster_path, work, "again", arguments.classes, arguments.draw,
                                  moves + ["--rebalance"])
            if hand is None or again is None:
                return 1
            f_hand, where_hand = figures(rows, hand, arguments.classes)
            f_again, where_again = figures(rows, again, arguments.classes)
            others = sum(1 for n in where_hand if n not in moved_numbers and where_hand[n] != where_again[n])
            held = all(where_again[n] == where_hand[n] for n in moved_numbers)
            print("| %d | %d%s | %d | %s | %s | %s |" % (seed, arguments.hand_moves, "" if held else " (NOT held)",
                                                     others, row_of(f_made), row_of(f_hand), row_of(f_again)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
