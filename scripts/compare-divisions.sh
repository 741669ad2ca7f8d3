#!/usr/bin/env bash
# Compares two quorvel-cli binaries byte for byte on the balanced division (and, as a control, on the
# plain path): every benchmark roster of scripts/run-benchmarks.sh, in several class counts, without
# rules and with override files that lock ([zd]), keep together and keep apart, including keys that
# name unknown 学号 and a lock to a class that does not exist.
#
# Usage: scripts/compare-divisions.sh OLD_CLI NEW_CLI GENERATOR [--quick] [--plain] [-- EXTRA DIVIDE OPTIONS...]
#   OLD_CLI    the reference binary (for example an untouched build of the main branch)
#   NEW_CLI    the binary under test
#   GENERATOR  bench/cli's cli_roster_generator (from either build; its rosters do not depend on it)
#   --quick    leave out the 100,000-student roster
#   --plain    only the plain path (for binaries whose balanced division is meant to differ)
#   Options after "--" are passed to NEW_CLI only.
#
# Each case runs `divide ROSTER --classes N [--method balanced] [--overrides FILE]` with a fresh data
# folder for each binary and compares standard output, standard error and the exit status.
# Exit status: 0 all identical, 1 some case differs (the first lines of the difference are shown), 2 usage.
set -euo pipefail

if [ $# -lt 3 ]; then
    sed -n '2,16p' "$0" >&2
    exit 2
fi
old=$1
new=$2
generator=$3
shift 3
quick=0
plain_only=0
extra=()
while [ $# -gt 0 ]; do
    case $1 in
        --quick) quick=1 ;;
        --plain) plain_only=1 ;;
        --) shift; extra=("$@"); break ;;
        *) echo "$0: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
for tool in "$old" "$new" "$generator"; do
    if [ ! -x "$tool" ]; then
        echo "$0: not an executable: $tool" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# An override file for a roster of N students (学号 are %06d from 1): 22 locks, one of them to a class
# beyond every class count used here, together groups (two that share a student, so they form one
# unit; one with a member locked elsewhere; one naming a 学号 nobody has) and apart groups (one larger
# than some class counts, so pairs must share).
rules_file() {
    local students=$1 file=$2
    local n
    n() { printf '%06d' $(( ($1 % students) + 1 )); }
    {
        echo "[zd]"
        local k=0
        for key in a b c d e f g h i j k l m n o p q r s t u v; do
            echo "$key=$(n $(( k * 37 + 5 )))"
            if [ "$key" = v ]; then
                echo "${key}1=999"
            else
                echo "${key}1=$(( k % 3 + 1 ))"
            fi
            k=$(( k + 1 ))
        done
        echo "[together]"
        echo "t1=$(n 11),$(n 12) $(n 13)"
        echo "t2=$(n 13)，$(n 14)"
        echo "t3=$(n 5),$(n 16)"
        echo "t4=$(n 17),999999"
        for g in 0 1 2 3 4 5 6 7 8 9; do
            echo "tg$g=$(n $(( 101 + g * 7 ))),$(n $(( 203 + g * 11 ))),$(n $(( 307 + g * 13 )))"
        done
        echo "[apart]"
        echo "x1=$(n 21),$(n 22),$(n 23),$(n 24),$(n 25),$(n 26),$(n 27)"
        echo "x2=$(n 11),$(n 31)　$(n 32)"
        echo "x3=$(n 41),888888"
        for g in 0 1 2 3 4 5 6 7 8 9; do
            echo "ag$g=$(n $(( 401 + g * 17 ))),$(n $(( 503 + g * 19 ))),$(n $(( 607 + g * 23 )))"
        done
    } >"$file"
}

rosters=(200:xls 2000:xls 20000:xls)
if [ "$quick" = 0 ]; then
    rosters+=(100000:xlsx)
fi

cases=0
failed=0
run_case() {
    local label=$1
    shift
    cases=$((cases + 1))
    local status=0
    "$old" "$@" --data-dir "$work/data-old" >"$work/old.out" 2>"$work/old.err" || status=$?
    echo "exit $status" >>"$work/old.err"
    status=0
    "$new" "$@" "${extra[@]}" --data-dir "$work/data-new" >"$work/new.out" 2>"$work/new.err" || status=$?
    echo "exit $status" >>"$work/new.err"
    if cmp -s "$work/old.out" "$work/new.out" && cmp -s "$work/old.err" "$work/new.err"; then
        printf 'same     %s (%s bytes)\n' "$label" "$(wc -c <"$work/new.out")"
    else
        failed=$((failed + 1))
        printf 'DIFFERS  %s\n' "$label"
        diff "$work/old.out" "$work/new.out" | head -n 10 || true
        diff "$work/old.err" "$work/new.err" | head -n 10 || true
    fi
    rm -rf "$work/data-old" "$work/data-new"
}

if [ "$plain_only" = 1 ]; then
    rosters=(2000:xls)
fi
for roster_size in "${rosters[@]}"; do
    students=${roster_size%%:*}
    kind=${roster_size##*:}
    roster=$work/roster-$students.$kind
    "$generator" "$students" "$roster"
    rules=$work/rules-$students.ini
    rules_file "$students" "$rules"
    empty=$work/empty.ini
    : >"$empty"
    for classes in 2 4 20 40; do
        if [ "$plain_only" = 1 ]; then
            break
        fi
        if [ "$students" -ge 100000 ] && [ "$classes" != 20 ]; then
            continue  # the largest roster in the benchmark's class count only: minutes each otherwise
        fi
        run_case "$students students, $classes classes, balanced" \
            divide "$roster" --classes "$classes" --method balanced --overrides "$empty"
        run_case "$students students, $classes classes, balanced with rules" \
            divide "$roster" --classes "$classes" --method balanced --overrides "$rules"
    done
done

# The plain path stays as it was too: the division, one class, and both export kinds.
roster=$work/roster-2000.xls
run_case "plain, 4 classes, view 2" divide "$roster" --classes 4 --view 2 --overrides "$work/rules-2000.ini"
for kind in xls xlsx; do
    cases=$((cases + 1))
    "$old" divide "$roster" --classes 4 --export "$work/old.$kind" --data-dir "$work/data-old" >/dev/null 2>&1 || true
    "$new" divide "$roster" --classes 4 --export "$work/new.$kind" --data-dir "$work/data-new" >/dev/null 2>&1 || true
    # An .xlsx records when it was made (docProps/core.xml): compare every other part of it.
    same=0
    if [ "$kind" = xlsx ]; then
        [ -s "$work/old.$kind" ] && cmp -s <(unzip -p "$work/old.$kind" -x docProps/core.xml) \
            <(unzip -p "$work/new.$kind" -x docProps/core.xml) && same=1
    else
        [ -s "$work/old.$kind" ] && cmp -s "$work/old.$kind" "$work/new.$kind" && same=1
    fi
    if [ "$same" = 1 ]; then
        printf 'same     plain export .%s (%s bytes)\n' "$kind" "$(wc -c <"$work/new.$kind")"
    else
        failed=$((failed + 1))
        printf 'DIFFERS  plain export .%s\n' "$kind"
    fi
    rm -rf "$work/data-old" "$work/data-new"
done

echo "$cases cases, $failed differ"
[ "$failed" = 0 ]
