#!/usr/bin/env bash
# Linux and Windows give the same division: quorvel-cli (Linux) and quorvel-cli.exe (under Wine) run the
# same commands on the same rosters, and everything they write is compared byte for byte: standard output
# and error, exit status, the three tables, the one-sheet .xls exports, the per-class .xlsx workbook (its
# parts, less the creation time in its properties) and the record (less its time and the seal over it,
# which standard error names too). Then each build's record is verified by the other.
#   cases: the built-in template, plain, 4 classes, view of class 2; a 400-student .xlsx roster with three
#   subjects and three categories, balanced into 8 classes with draw number 77, 语文 and 数学 read into the
#   score fields; the same roster plain into 7 classes with a hand move.
# Usage: compare-outputs.sh LINUX_CLI WINDOWS_CLI [--large]   (--large: also 100,000 students, timed)
# Needs wine set up (wine-env.sh) when not called from test.sh. Exit status 0 when all are identical.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$1 windows=$2 large=${3:-}
work=$(mktemp -d /tmp/quorvel-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -z "${WINEPATH:-}" ]; then
    source "$here/wine-env.sh"
    WINEPATH=$(wine_dll_folders)
    export WINEPATH
fi

/usr/bin/python3 - "$work" "$large" <<'PY'
import random, sys, openpyxl
work = sys.argv[1]
def roster(count, seed):
    rng = random.Random(seed)
    schools = ["实验小学", "东关小学", "西城小学", "南湖小学", "北街小学", "新华小学"]
    rows = []
    for i in range(count):
        s = [min(100.0, max(0.0, round(rng.gauss(75, 12) * 2) / 2)) for _ in range(3)]
        rows.append([f"2026{i + 1:06d}", f"学生{i + 1}", "男" if rng.random() < 0.55 else "女", s[0], s[1], sum(s), s[2],
                     "是" if rng.random() < 0.3 else "否", "是" if rng.random() < 0.1 else "否", rng.choice(schools)])
    return rows
header = ["学号", "姓名", "性别", "语文", "数学", "总分", "英语", "住校", "班干部", "原小学"]
book = openpyxl.Workbook(); sheet = book.active; sheet.title = "Sheet1"
sheet.append(header)
for row in roster(400, 7):
    sheet.append(row)
book.save(f"{work}/roster400.xlsx")
if sys.argv[2] == "--large":
    with open(f"{work}/roster100k.csv", "w", encoding="utf-8") as out:
        out.write(",".join(header) + "\n")
        for row in roster(100000, 11):
            out.write(",".join(str(v) for v in row) + "\n")
PY
printf '[zd]\na=2026000005\na1=3\n' > "$work/rules.ini"

# run NAME SIDE ARGS...: one command of one build in a data folder of its own, its outputs kept in
# $work/SIDE/NAME/. Windows paths are handed over as Wine sees them.
run() {
    local name=$1 side=$2
    shift 2
    local dir="$work/$side/$name"
    mkdir -p "$dir/data"
    local status=0
    if [ "$side" = linux ]; then
        ( cd "$dir" && "$linux" "$@" --data-dir data >stdout 2>stderr ) || status=$?
    else
        ( cd "$dir" && wine "$windows" "$@" --data-dir data >stdout 2>stderr ) || status=$?
    fi
    echo "$status" > "$dir/status"
}

cases=(template roster400-balanced roster400-plain)
args_template=(divide --classes 4 --view 2 --export list.xls --export-class class.xls --record record.txt
               --overrides ../../rules.ini)
args_roster400_balanced=(divide ../../roster400.xlsx --method balanced --classes 8 --draw 77
                         --column 指标分数一=语文 --column 指标分数二=数学 --export list.xls
                         --export-classes classes.xlsx --record record.txt --overrides ../../rules.ini)
args_roster400_plain=(divide ../../roster400.xlsx --classes 7 --move 2026000010=2 --view 2 --export list.xls
                      --export-classes classes.xlsx --record record.txt --overrides ../../rules.ini)
for name in "${cases[@]}"; do
    var="args_${name//-/_}[@]"
    run "$name" linux "${!var}"
    run "$name" windows "${!var}"
done

failed=0
printf '\n| case | file | Linux vs Windows |\n|---|---|---|\n'
for name in "${cases[@]}"; do
    for file in status stdout stderr data/xinxi.edb data/banji.edb data/fenban.edb list.xls class.xls classes.xlsx \
                record.txt; do
        l="$work/linux/$name/$file" w="$work/windows/$name/$file"
        [ -e "$l" ] || [ -e "$w" ] || continue
        verdict=identical
        if [ "${file##*.}" = xlsx ]; then
            # Part by part; the package's creation time (docProps/core.xml) is the moment of the run.
            /usr/bin/python3 - "$l" "$w" <<'PY' || verdict=DIFFERENT
import re, sys, zipfile
def parts(name):
    with zipfile.ZipFile(name) as package:
        return [(i.filename, re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", b"TIME", package.read(i)))
                for i in package.infolist()]
sys.exit(0 if parts(sys.argv[1]) == parts(sys.argv[2]) else 1)
PY
        elif [ "$file" = record.txt ] || [ "$file" = stderr ]; then
            # The record's time differs by nature, and so does its seal, which covers the time (each
            # build's seal is checked by the other's verify below); every other line must not.
            if ! cmp -s <(grep -v '^时间\|^记录指纹' "$l") <(grep -v '^时间\|^记录指纹' "$w" 2>/dev/null); then
                verdict=DIFFERENT
            fi
        elif ! cmp -s "$l" "$w"; then
            verdict=DIFFERENT
        fi
        [ "$verdict" = identical ] || failed=1
        printf '| %s | %s | %s (%s bytes) |\n' "$name" "$file" "$verdict" "$(stat -c %s "$l" 2>/dev/null || echo -)"
    done
done

# Each build's record verified by the other build.
for name in roster400-balanced roster400-plain template; do
    roster=../roster400.xlsx
    [ "$name" = template ] && roster="$work/linux/$name/data/学生名册模板.xls"
    for pair in "linux windows" "windows linux"; do
        set -- $pair
        dir="$work/verify-$name-$1-by-$2"
        mkdir -p "$dir"
        cp "$work/$1/$name/record.txt" "$dir/"
        local_roster=$roster
        [ "$name" = template ] && cp "$roster" "$dir/roster.xls" && local_roster=roster.xls
        status=0
        if [ "$2" = linux ]; then
            ( cd "$dir" && "$linux" verify record.txt --roster "$local_roster" --overrides "$work/rules.ini" >out 2>&1 ) || status=$?
        else
            ( cd "$dir" && wine "$windows" verify record.txt --roster "$local_roster" --overrides ../rules.ini >out 2>&1 ) || status=$?
        fi
        verdict="$(tail -1 "$dir/out" | tr -d '\r') (exit $status)"
        [ "$status" = 0 ] || failed=1
        printf '| %s | record made on %s, verified on %s | %s |\n' "$name" "$1" "$2" "$verdict"
    done
done

if [ "$large" = --large ]; then
    for side in linux windows; do
        start=$(date +%s.%N)
        run large "$side" divide ../../roster100k.csv --method balanced --classes 200 --draw 5
        echo "100,000 students, balanced into 200 classes, $side: $(echo "$(date +%s.%N) - $start" | bc) s"
    done
    for file in status stdout stderr data/fenban.edb; do
        cmp -s "$work/linux/large/$file" "$work/windows/large/$file" && echo "large $file identical" ||
            { echo "large $file DIFFERENT"; failed=1; }
    done
fi
[ "$failed" = 0 ] && echo "Linux and Windows outputs: all identical" || echo "Linux and Windows outputs differ" >&2
exit "$failed"
