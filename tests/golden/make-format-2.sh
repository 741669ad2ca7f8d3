#!/usr/bin/env bash
# How the golden records of format 2 were made, by the version that introduced the format (the seal,
# 记录指纹), from the rosters of format-1. Kept to show the settings of each; never run again over the
# folder: a record of a later version goes in a folder of its own, and these stay as they were made.
# Usage: tests/golden/make-format-2.sh QUORVEL_CLI OUTDIR
set -euo pipefail
cli="$(realpath "$1")"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
r="$here/format-1/rosters"
divide() {
    local name="$1"
    shift
    "$cli" divide --data-dir "$work/data-$name" --record "$out/$name.txt" "$@" >/dev/null 2>"$work/$name.err" || {
        cat "$work/$name.err"
        exit 1
    }
}
divide plain "$r/template.xls" --overrides "$r/none.ini" --classes 4
divide balanced-rules-draw "$r/template.xls" --overrides "$r/rules.ini" --classes 5 --method balanced --draw 20260901
divide balanced-sizes "$r/template.xls" --overrides "$r/none.ini" --classes 4 --method balanced --draw 7 \
    --size 1=45 --size 2=55
divide moves "$r/template.xls" --overrides "$r/none.ini" --classes 4 --move 030=1 --move 101=3
divide balanced-moves "$r/template.xls" --overrides "$r/rules.ini" --classes 4 --method balanced \
    --draw 18446744073709551615 --move 150=2
divide head-teachers "$r/template.xls" --overrides "$r/none.ini" --classes 4 --teachers "$r/teachers.txt" \
    --teacher-draw 42
divide subjects-categories "$r/extras.csv" --overrides "$r/none.ini" --classes 4 --method balanced --draw 99 \
    --balance 语文,数学 --spread 住校,原小学 --kind 原小学=类别
divide column-choice "$r/columns.csv" --overrides "$r/none.ini" --classes 3 --column 学号=编号 --column 姓名=名字 \
    --column 指标分数一=语文 --column 指标分数二=数学 --total-from-scores
