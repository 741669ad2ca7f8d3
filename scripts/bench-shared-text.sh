#!/usr/bin/env bash
# Times quorvel-cli on a roster whose 12,000 姓名 cells all name one shared string of 1 Mi characters
# (written by bench/cli's cli_shared_text_roster): read's peak memory (its output, about 850 MB, goes to
# /dev/null) and the import's time in divide. Targets: read within 100 MB, divide under 1 s.
#
# Usage: scripts/bench-shared-text.sh BUILD_DIR [ROWS [CHARACTERS]]
# Exit status: 0 when both ran (a missed target is reported, not an error), 1 when one failed, 2 usage.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    sed -n '2,7p' "$0" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
rows=${2:-12000}
characters=${3:-1048576}
cli=$build/src/cli/quorvel-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/cli/cli_shared_text_roster" "$work/shared.xlsx" "$rows" "$characters"
echo "roster: $rows rows naming one text of $characters characters, $(stat -c %s "$work/shared.xlsx") bytes"

/usr/bin/time -v "$cli" read "$work/shared.xlsx" >/dev/null 2>"$work/read.time"
read_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/read.time")
read_s=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/read.time")
echo "read:   peak $((read_kb / 1024)) MB, $read_s (target: within 100 MB)"

: >"$work/none.ini"
/usr/bin/time -f '%e %U %S %M' -o "$work/divide.time" \
    "$cli" divide "$work/shared.xlsx" --data-dir "$work/data" --overrides "$work/none.ini" >/dev/null 2>&1
read -r wall user system kb <"$work/divide.time"
echo "divide: ${wall} s wall, $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') s CPU, peak $((kb / 1024)) MB (target: under 1 s)"
