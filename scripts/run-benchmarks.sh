#!/usr/bin/env bash
# Runs every benchmark of a build: each Google Benchmark executable under BUILD_DIR/bench, the
# balanced division's table (bench/balanced: spreads, bands and time per roster, namesake-heavy
# rosters of 20,000 to 100,000 students in 2 and 40 classes included), then quorvel-cli timed end to
# end, as a whole process, on generated rosters.
#
# Usage: scripts/run-benchmarks.sh BUILD_DIR [RUNS]
#
# The command-line timings: rosters of 200, 2,000 and 20,000 students as .xls and 100,000 as .xlsx,
# written by bench/cli's generator with our own writer (2,000 also with its files on /dev/shm); each
# divided with
#   quorvel-cli divide ROSTER --classes 20 --export out.<same kind> --data-dir DIR
# once to warm up (and to create the data files), then RUNS times (default 5) under /usr/bin/time.
# The table gives the median wall time with its range, the median CPU time (user + system) and the
# largest peak resident memory. Targets: 2,000 students under 0.03 s, 100,000 under 1.5 s, every run
# under 200 MB. On a shared machine quote the medians, and read CPU time where wall time is noisy.
# Last, read and divide on small rosters whose formatted blanks reach the sheet's last cell (written
# by tests/workbook_read/writers/formatted_blanks.py): each under 1 s. Between them, the
# 100,000-student roster as .csv without an export (under 0.3 s and 100 MB) beside bench/pandas/divide.py.
#
# Exit status: 0 when everything ran (a missed target is reported, not an error), 1 when a benchmark
# or a division failed, 2 usage.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-5}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "$0: RUNS must be a whole number above 0, not '$runs'" >&2
    exit 2
fi
status=0

echo "== Google Benchmark executables under $build/bench"
found=0
while IFS= read -r -d '' executable; do
    # Only what answers like a Google Benchmark binary; helpers such as the roster generator do not.
    if ! "$executable" --benchmark_list_tests=true >/dev/null 2>&1; then
        continue
    fi
    found=1
    echo
    echo "-- ${executable#"$build"/}"
    if ! "$executable" --benchmark_counters_tabular=true; then
        echo "!! ${executable#"$build"/} failed" >&2
        status=1
    fi
done < <(find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable -print0 2>/dev/null | sort -z)
if [ "$found" = 0 ]; then
    echo "(none: configure with -DQUORVEL_BENCHMARKS=ON and libbenchmark-dev installed)"
fi

echo
echo "== the balanced division against the plain deal (bench/balanced)"
if [ -x "$build/bench/balanced/balanced_bench" ]; then
    if ! "$build/bench/balanced/balanced_bench"; then
        echo "!! balanced_bench failed" >&2
        status=1
    fi
else
    echo "(not built: configure with -DQUORVEL_BENCHMARKS=ON)"
fi

echo
echo "== quorvel-cli divide, end to end ($runs runs each after one warm-up)"
cli=$build/src/cli/quorvel-cli
generator=$build/bench/cli/cli_roster_generator
for tool in "$cli" "$generator" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "!! missing $tool (build the targets quorvel-cli and cli_roster_generator; package time)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '\n%-9s %-5s %-22s %-10s %-9s %-9s %s\n' students kind "wall s (min-max)" "cpu s" "peak MB" target verdict
# The 2,000-student row once more with its tables and export on a RAM disk (/dev/shm), where flushing a
# file to the disk costs nothing: what the flushes of the four table files and the export cost here is
# the difference between the two rows.
ram=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    ram=$(mktemp -d /dev/shm/quorvel-bench-XXXXXX)
    trap 'rm -rf "$work" "$ram"' EXIT
fi
for roster_size in 200:xls 2000:xls ${ram:+2000:xls:ram} 20000:xls 100000:xlsx; do
    IFS=: read -r students kind place <<<"$roster_size"
    roster=$work/roster-$students.$kind
    [ -f "$roster" ] || "$generator" "$students" "$roster"
    out=$work
    [ "$place" = ram ] && out=$ram
    command=("$cli" divide "$roster" --classes 20 --export "$out/out-$students.$kind" --data-dir "$out/data-$students")
    if ! "${command[@]}" >"$work/out" 2>"$work/err"; then
        echo "!! quorvel-cli failed on $students students:" >&2
        cat "$work/err" >&2
        status=1
        continue
    fi
    : >"$work/walls"
    : >"$work/cpus"
    : >"$work/peaks"
    for ((run = 0; run < runs; run++)); do
        if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${command[@]}" >"$work/out" 2>"$work/err"; then
            echo "!! quorvel-cli failed on $students students:" >&2
            cat "$work/err" >&2
            status=1
            break
        fi
        read -r wall user system peak <"$work/time"
        echo "$wall" >>"$work/walls"
        awk -v u="$user" -v s="$system" 'BEGIN { print u + s }' >>"$work/cpus"
        echo "$peak" >>"$work/peaks"
    done
    wall=$(median <"$work/walls")
    low=$(sort -g "$work/walls" | head -n 1)
    high=$(sort -g "$work/walls" | tail -n 1)
    cpu=$(median <"$work/cpus")
    peakMb=$(sort -g "$work/peaks" | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
    case $students in
        2000) limit=0.03 ;;
        100000) limit=1.5 ;;
        *) limit= ;;
    esac
    verdict=ok
    if [ -n "$limit" ] && awk -v w="$wall" -v l="$limit" 'BEGIN { exit !(w >= l) }'; then
        verdict="MISSED (wall)"
    fi
    if awk -v m="$peakMb" 'BEGIN { exit !(m >= 200) }'; then
        verdict="MISSED (memory)"
    fi
    printf '%-9s %-5s %-22s %-10s %-9s %-9s %s\n' "$students" "$kind${place:+ ($place)}" "$wall ($low-$high)" "$cpu" "$peakMb" \
        "${limit:+< ${limit} s}" "$verdict"
done

# The 100,000-student roster as a .csv file, divided without an export, beside the same job in pandas
# (bench/pandas/divide.py, when Debian's python3-pandas is installed): the plain path's own speed.
echo
echo "== quorvel-cli against pandas on a 100,000-student .csv, 20 classes ($runs runs each)"
csv=$work/roster-100000.csv
printf '\n%-8s %-10s %-10s %-9s %-12s %s\n' program "wall s" "cpu s" "peak MB" target verdict
if /usr/bin/python3 "$(dirname "$0")/../bench/pandas/to_csv.py" "$work/roster-100000.xlsx" "$csv" 2>"$work/err"; then
    mkdir -p "$work/pandas"
    for program in quorvel pandas; do
        if [ "$program" = quorvel ]; then
            command=("$cli" divide "$csv" --classes 20 --data-dir "$work/data-csv")
        elif /usr/bin/python3 -c 'import pandas' 2>/dev/null; then
            command=(/usr/bin/python3 "$(dirname "$0")/../bench/pandas/divide.py" "$csv" 20 "$work/pandas")
        else
            echo "(pandas: not installed; apt-get install python3-pandas)"
            continue
        fi
        "${command[@]}" >/dev/null 2>&1 || true
        : >"$work/walls"
        : >"$work/cpus"
        : >"$work/peaks"
        for ((run = 0; run < runs; run++)); do
            /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${command[@]}" >/dev/null 2>&1 || status=1
            read -r wall user system peak <"$work/time"
            echo "$wall" >>"$work/walls"
            awk -v u="$user" -v s="$system" 'BEGIN { print u + s }' >>"$work/cpus"
            echo "$peak" >>"$work/peaks"
        done
        wall=$(median <"$work/walls")
        cpu=$(median <"$work/cpus")
        peakMb=$(sort -g "$work/peaks" | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
        target= verdict=
        if [ "$program" = quorvel ]; then
            target="<0.3s,100MB"
            missed=
            if awk -v w="$wall" 'BEGIN { exit !(w >= 0.3) }'; then missed="wall"; fi
            if awk -v m="$peakMb" 'BEGIN { exit !(m >= 100) }'; then missed="${missed:+$missed, }memory"; fi
            verdict=${missed:+MISSED ($missed)}
            verdict=${verdict:-ok}
        fi
        printf '%-8s %-10s %-10s %-9s %-12s %s\n' "$program" "$wall" "$cpu" "$peakMb" "$target" "$verdict"
    done
else
    echo "(no .csv roster: $(head -n 1 "$work/err"))"
fi

# Sheets formatted to their last cell by other writers (openpyxl to XFD1048576, xlwt to row 65,536):
# the used range ends at the data, so read and divide take as long as three students do.
echo
echo "== quorvel-cli on rosters with formatted blanks to the sheet's last cell ($runs runs each)"
blanks=$(dirname "$0")/../tests/workbook_read/writers/formatted_blanks.py
printf '\n%-6s %-7s %-10s %-9s %s\n' kind command "wall s" target verdict
for kind in xlsx xls; do
    roster=$work/blanks.$kind
    code=0
    /usr/bin/python3 "$blanks" "$kind" "$roster" >/dev/null 2>&1 || code=$?
    if [ "$code" != 0 ]; then
        echo "(.$kind skipped: its writer is not installed)"
        continue
    fi
    for verb in read divide; do
        if [ "$verb" = read ]; then
            command=("$cli" read "$roster")
        else
            command=("$cli" divide "$roster" --data-dir "$work/data-blanks-$kind")
        fi
        : >"$work/walls"
        for ((run = 0; run < runs; run++)); do
            if ! /usr/bin/time -f '%e' -o "$work/time" "${command[@]}" >"$work/out" 2>"$work/err"; then
                echo "!! quorvel-cli $verb failed on the formatted .$kind:" >&2
                cat "$work/err" >&2
                status=1
                break
            fi
            cat "$work/time" >>"$work/walls"
        done
        wall=$(median <"$work/walls")
        verdict=ok
        if awk -v w="$wall" 'BEGIN { exit !(w >= 1) }'; then
            verdict=MISSED
        fi
        printf '%-6s %-7s %-10s %-9s %s\n' "$kind" "$verb" "$wall" "< 1 s" "$verdict"
    done
done
exit "$status"
