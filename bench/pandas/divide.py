#!/usr/bin/python3
"""The plain division in pandas, as a yardstick for quorvel-cli's whole-process time.

Usage: /usr/bin/python3 bench/pandas/divide.py ROSTER.csv CLASSES OUT_DIR

Reads the roster (学号 kept as text), stages boys first and girls second, each by 总分 from highest
to lowest, deals the students out to the classes in turn, writes the staged roster and the division
as CSV files to OUT_DIR and prints the division list and one summary line per class, as the batch
command line does. Needs Debian's python3-pandas.
"""
import sys

import pandas as pd


def main():
    roster_file, classes, out_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    roster = pd.read_csv(roster_file, dtype={"学号": str})
    roster = roster.dropna(how="all")
    roster["男"] = roster["性别"] == "男"
    staged = roster.sort_values(["男", "总分"], ascending=[False, False], kind="stable").drop(columns="男")
    staged["班级"] = pd.RangeIndex(len(staged)) % classes + 1
    staged.to_csv(f"{out_dir}/staged.csv", index=False)
    division = staged.sort_values(["班级", "总分"], ascending=[True, False], kind="stable")
    division.to_csv(f"{out_dir}/division.csv", index=False)
    summary = division.groupby("班级").agg(
        score1=("指标分数一", "mean"),
        score2=("指标分数二", "mean"),
        total=("总分", "mean"),
        boys=("性别", lambda s: int((s == "男").sum())),
        girls=("性别", lambda s: int((s == "女").sum())),
    )
    out = sys.stdout
    division.to_csv(out, sep="\t", index=False)
    out.write("\n")
    for number, row in summary.iterrows():
        out.write(f"{number}班\t{row.score1:.2f}\t{row.score2:.2f}\t{row.total:.2f}\t{int(row.boys)}\t{int(row.girls)}\n")


if __name__ == "__main__":
    main()
