#!/usr/bin/env bash
# Builds the libFuzzer harnesses of every parser (fuzz/: the workbook reader's three formats, the table
# file reader, the INI reader, the quick XML reader held to expat, and the division record's reader) with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs each for a while on seeds (workbooks from independent writers,
# the built-in tables, small INI files, worksheet XML).
# Usage: scripts/fuzz-smoke.sh OUTDIR [SECONDS_PER_TARGET] [TARGETS...]
#   TARGETS: any of xls xlsx csv table ini plainxml record (default: all). Exit 77 (skip) when clang's fuzzer runtime
#   is missing;
#   non-zero when a harness finds a crash, a leak or a hang (the input is kept in OUTDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: fuzz-smoke.sh OUTDIR [SECONDS] [TARGETS...]}"
seconds="${2:-10}"
shift $(( $# >= 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xls xlsx csv table ini plainxml record)

cxx="${FUZZ_CXX:-clang++}"
if ! command -v "$cxx" >/dev/null; then
    echo "fuzz-smoke: $cxx not found; skipping"
    exit 77
fi
mkdir -p "$out/obj"
probe="$out/obj/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe"
if ! "$cxx" -fsanitize=fuzzer,address "$probe" -o "$out/obj/probe" 2>/dev/null; then
    echo "fuzz-smoke: $cxx has no libFuzzer runtime; skipping"
    exit 77
fi

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" -I"$root/tests" $(pkg-config --cflags libzip xlsxwriter expat))
libs=($(pkg-config --libs libzip expat))
sources=("$root"/src/workbook/read/*.cpp "$root"/src/workbook/common/*.cpp "$root"/src/platform/libraries/*.cpp "$root"/src/text/*.cpp
         "$root"/src/tables/TableFile.cpp "$root"/src/platform/ini/*.cpp "$root"/tests/workbook_read/WorkbookFixtures.cpp
         "$root"/src/record/RecordReader.cpp "$root"/src/record/RecordText.cpp "$root"/src/record/Sha256.cpp)

# The parser objects once, instrumented for coverage but without libFuzzer's main; rebuilt when any
# source or header they use has changed since the last run.
stamp="$(cat "${sources[@]}" "$root"/src/workbook/read/*.h "$root"/src/workbook/common/*.h "$root"/src/platform/libraries/*.h \
             "$root"/src/text/*.h "$root"/src/text/*.inc \
             "$root"/src/tables/TableFile.h "$root"/src/platform/ini/*.h "$root"/tests/workbook_read/*.h \
             "$root"/src/record/*.h \
             2>/dev/null | sha1sum | cut -d' ' -f1)"
if [ "$(cat "$out/obj/stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -f "$out"/obj/*.o
fi
objects=()
pids=()
for source in "${sources[@]}"; do
    object="$out/obj/$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o"
    objects+=("$object")
    if [ ! -f "$object" ]; then
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
        pids+=($!)
        if [ ${#pids[@]} -ge "$(nproc)" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
echo "$stamp" >"$out/obj/stamp"

if [ -x /usr/bin/python3 ]; then
    /usr/bin/python3 "$root/fuzz/seeds.py" "$out/seeds" || echo "fuzz-smoke: seed generation failed; fuzzing without seeds"
fi
# Real records: the golden ones every version must verify.
mkdir -p "$out/seeds/record"
for record in "$root"/tests/golden/format-*/*.txt; do
    [ -f "$record" ] && cp "$record" "$out/seeds/record/$(basename "$(dirname "$record")")-$(basename "$record")"
done

status=0
for target in "${targets[@]}"; do
    case "$target" in
        xls) harness=FuzzXls ;;
        xlsx) harness=FuzzXlsx ;;
        csv) harness=FuzzCsv ;;
        table) harness=FuzzTable ;;
        ini) harness=FuzzIni ;;
        plainxml) harness=FuzzPlainXml ;;
        record) harness=FuzzRecord ;;
        *) echo "fuzz-smoke: unknown target $target"; exit 2 ;;
    esac
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/$harness.cpp" "${objects[@]}" "${libs[@]}" -o "$out/$harness"
    mkdir -p "$out/corpus-$target" "$out/seeds/$target"
    echo "fuzz-smoke: $harness for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 "$out/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$harness-" \
            "$out/corpus-$target" "$out/seeds/$target" 2>"$out/$harness.log"; then
        echo "fuzz-smoke: $harness FAILED; see $out/$harness.log"
        tail -n 40 "$out/$harness.log"
        status=1
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$out/$harness.log" | sed "s/^/  $harness /" || true
done
exit $status
