#!/usr/bin/env python3
"""Generates src/text/Gb18030Table.inc, the tables of the program's own GB18030 codec, from ICU.

Usage: tools/gen-gb18030-table.py [output]     (default: src/text/Gb18030Table.inc beside this tool)

Run once, by hand, when the tables are to be rebuilt; the output is committed. It needs only ICU's
`uconv` (Debian: icu-devtools) and asks ICU's "gb18030" converter about every code of the encoding:

- all 23,940 two-byte codes (lead 81-FE, trail 40-7E or 80-FE), which become a 126x190 decode table;
- the whole four-byte space 81308130-FE39FE39; the BMP part (lead 81-84) becomes a short table of
  ranges in which code point minus linear index is constant, the supplementary planes must follow
  90308130 + linear exactly, and everything else must be unassigned;
- every code point U+0080-U+10FFFF but the surrogates, encoded without fallbacks, which must give
  back exactly the code the decode tables give it (so every mapping is round-trip and the encoder's
  reverse index, built here, agrees with ICU).

Any disagreement stops the script with a message and writes nothing.
"""

import os
import subprocess
import sys

TRAILS = [t for t in range(0x40, 0xFF) if t != 0x7F]  # the 190 trail bytes of a two-byte code
LEADS = list(range(0x81, 0xFF))  # the 126 lead bytes
BMP_FOUR_BYTE_LEADS = range(0x81, 0x85)  # 81308130-8439FE39
SUPPLEMENTARY_FIRST = 0x90308130
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ICU-LICENSE")


def fail(message):
    sys.exit("gen-gb18030-table: " + message)


def uconv(args, data):
    result = subprocess.run(["uconv", *args], input=data, capture_output=True)
    if result.returncode != 0:
        fail("uconv %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result.stdout


def icu_version():
    text = subprocess.run(["uconv", "--version"], capture_output=True, text=True).stdout
    return text.strip().split("ICU ")[-1]


def decode_each(codes):
    """ICU's decoding of each byte string: a code point, or None when ICU rejects it."""
    out = uconv(["-f", "gb18030", "-t", "utf-8", "--from-callback", "escape-icu"],
                b"".join(c + b"\n" for c in codes))
    lines = out.split(b"\n")
    if len(lines) != len(codes) + 1 or lines[-1] != b"":
        fail("decode: expected %d lines from uconv, got %d" % (len(codes), len(lines) - 1))
    result = []
    for code, line in zip(codes, lines):
        if line.startswith(b"%X"):
            result.append(None)
            continue
        text = line.decode("utf-8")
        if len(text) != 1:
            fail("decode: %s gives %r, not one character" % (code.hex().upper(), text))
        result.append(ord(text))
    return result


def encode_each(code_points):
    """ICU's encoding of each code point without fallbacks: bytes, or None when ICU cannot."""
    data = b"".join(cp.to_bytes(4, "big") + b"\0\0\0\n" for cp in code_points)
    out = uconv(["-f", "utf-32be", "-t", "gb18030", "--no-fallback", "--to-callback", "escape-icu"], data)
    # No GB18030 code holds the byte 0A, so the newlines split the output exactly.
    lines = out.split(b"\n")
    if len(lines) != len(code_points) + 1:
        fail("encode: expected %d lines from uconv, got %d" % (len(code_points), len(lines) - 1))
    return [None if line.startswith(b"%U") else line for line in lines[:-1]]


def four_byte(linear, first=0x81308130):
    """The four-byte code `linear` steps after `first`."""
    b = [(first >> 24) & 0xFF, (first >> 16) & 0xFF, (first >> 8) & 0xFF, first & 0xFF]
    linear += (((b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30)
    b4 = linear % 10
    linear //= 10
    b3 = linear % 126
    linear //= 126
    b2 = linear % 10
    b1 = linear // 10
    return bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4])


def build():
    # Single bytes: ASCII is itself; 80 and FF are no character.
    singles = decode_each([bytes([b]) for b in range(0x00, 0x100) if b != 0x0A and not 0x81 <= b <= 0xFE])
    for b, cp in zip([b for b in range(0x100) if b != 0x0A and not 0x81 <= b <= 0xFE], singles):
        expected = b if b < 0x80 else None
        if cp != expected:
            fail("single byte %02X decodes to %r" % (b, cp))

    # Two-byte area.
    two_codes = [bytes([lead, trail]) for lead in LEADS for trail in TRAILS]
    two_cps = decode_each(two_codes)
    two = {}
    for code, cp in zip(two_codes, two_cps):
        if cp is None:
            continue
        if cp < 0x80 or cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
            fail("two-byte %s decodes to U+%04X, outside what a 16-bit table holds" % (code.hex().upper(), cp))
        if cp in two:
            fail("U+%04X has two two-byte codes, %s and %s" % (cp, two[cp].hex().upper(), code.hex().upper()))
        two[cp] = code

    # Four-byte space, lead 81-FE.
    total = 126 * 10 * 126 * 10
    four_codes = [four_byte(n) for n in range(total)]
    four_cps = decode_each(four_codes)
    bmp_end = 4 * 12600  # linear index of 85308130
    supp_start = (0x90 - 0x81) * 12600
    bmp = []  # code point of each BMP four-byte code, in linear order, up to the last assigned one
    for n in range(bmp_end):
        cp = four_cps[n]
        if cp is None:
            if any(c is not None for c in four_cps[n:bmp_end]):
                fail("BMP four-byte area has a hole at %s" % four_codes[n].hex().upper())
            break
        if cp > 0xFFFF:
            fail("%s decodes to U+%X, beyond the BMP" % (four_codes[n].hex().upper(), cp))
        bmp.append(cp)
    for n in range(bmp_end, total):
        cp = four_cps[n]
        offset = n - supp_start
        expected = 0x10000 + offset if 0 <= offset <= 0xFFFFF else None
        if cp != expected:
            fail("%s decodes to %r, not %r" % (four_codes[n].hex().upper(), cp, expected))

    # The two areas must cover every BMP code point from U+0080 but the surrogates, once each.
    seen = set(two)
    for n, cp in enumerate(bmp):
        if cp in seen:
            fail("U+%04X is reached twice (four-byte %s)" % (cp, four_byte(n).hex().upper()))
        seen.add(cp)
    missing = [cp for cp in range(0x80, 0x10000) if not 0xD800 <= cp <= 0xDFFF and cp not in seen]
    if missing:
        fail("no code for %d BMP code points, first U+%04X" % (len(missing), missing[0]))

    # Encoding: every code point, round trip only.
    expected_code = dict(two)
    for n, cp in enumerate(bmp):
        expected_code[cp] = four_byte(n)
    all_cps = [cp for cp in range(0x80, 0x110000) if not 0xD800 <= cp <= 0xDFFF]
    for cp, code in zip(all_cps, encode_each(all_cps)):
        expected = expected_code[cp] if cp <= 0xFFFF else four_byte(cp - 0x10000, SUPPLEMENTARY_FIRST)
        if code != expected:
            fail("U+%04X encodes to %r, but %s decodes to it" % (cp, code, expected.hex().upper()))
    return two, bmp


def ranges_of(bmp):
    """Runs of four-byte codes whose code points rise by one with the linear index."""
    runs = []
    for n, cp in enumerate(bmp):
        if runs and cp == runs[-1][1] + (n - runs[-1][0]):
            runs[-1][2] += 1
        else:
            runs.append([n, cp, 1])
    return runs


DIFFERING_2022 = ["A6D9", "A6DA", "A6DB", "A6DC", "A6DD", "A6DE", "A6DF", "A6EC", "A6ED", "A6F3", "FE59", "FE61",
                  "FE66", "FE67", "FE6D", "FE7E", "FE90", "FEA0"]


def pua_notes(two, bmp):
    """How ICU maps the 18 two-byte codes that GB18030-2022 moved out of the private use area, and where
    the characters -2022 gives them (U+FE10-U+FE19, U+9FB4-U+9FBB) are."""
    code_of = dict(two)
    for n, cp in enumerate(bmp):
        code_of[cp] = four_byte(n)
    decode = {code.hex().upper(): cp for cp, code in two.items()}
    notes = ["%s U+%04X" % (code, decode[code]) for code in DIFFERING_2022]
    targets = ["U+%04X %s" % (cp, code_of[cp].hex().upper())
               for cp in list(range(0xFE10, 0xFE1A)) + list(range(0x9FB4, 0x9FBC))]
    return notes, targets


def emit(two, bmp, path):
    version = icu_version()
    with open(LICENSE, encoding="utf-8") as f:
        notice = f.read().split("-" * 70)[0].strip().splitlines()
    decode = {code: cp for cp, code in two.items()}
    runs = ranges_of(bmp)
    by_cp = sorted(two.items())
    index_of = {bytes([lead, trail]): (lead - 0x81) * 190 + i for lead in LEADS for i, trail in enumerate(TRAILS)}
    # Start of each block of 256 code points in the sorted reverse index.
    buckets = []
    k = 0
    for high in range(257):
        while k < len(by_cp) and (by_cp[k][0] >> 8) < high:
            k += 1
        buckets.append(k)

    out = []
    w = out.append
    w("// Generated by tools/gen-gb18030-table.py from the \"gb18030\" converter of ICU %s. Do not edit;" % version)
    w("// run the tool again instead. Included once, by Gb18030.cpp.")
    w("//")
    w("// The mappings are ICU's data, under this notice (full text in tools/ICU-LICENSE):")
    w("//")
    for line in notice:
        w(("// " + line).rstrip())
    w("//")
    w("// Codes that GB18030-2005 and GB18030-2022 map differently, as ICU %s (and so this table) maps them:" % version)
    notes, targets = pua_notes(two, bmp)
    for i in range(0, len(notes), 6):
        w("//   " + ", ".join(notes[i:i + 6]))
    w("// and the characters -2022 gives those codes keep their four-byte codes:")
    for i in range(0, len(targets), 5):
        w("//   " + ", ".join(targets[i:i + 5]))
    w("")
    w("// Two-byte decode: kTwoByte[lead - 0x81][trail index] is the code point, 0 when ICU has none. The")
    w("// trail index counts the 190 trail bytes 40-7E, 80-FE (7F is no trail).")
    w("constexpr std::uint16_t kTwoByte[126][190] = {")
    for lead in LEADS:
        values = ["0x%04X" % decode.get(bytes([lead, trail]), 0) for trail in TRAILS]
        w("    {  // %02X" % lead)
        for i in range(0, 190, 12):
            w("        " + ", ".join(values[i:i + 12]) + ",")
        w("    },")
    w("};")
    w("")
    w("// Two-byte encode: indices into kTwoByte (lead index * 190 + trail index), sorted by code point.")
    w("constexpr std::uint16_t kTwoByteByCodePoint[%d] = {" % len(by_cp))
    values = ["%d" % index_of[code] for _, code in by_cp]
    for i in range(0, len(values), 16):
        w("    " + ", ".join(values[i:i + 16]) + ",")
    w("};")
    w("")
    w("// kTwoByteBucket[h] is the first position in kTwoByteByCodePoint of a code point >= h * 256.")
    w("constexpr std::uint16_t kTwoByteBucket[257] = {")
    values = ["%d" % b for b in buckets]
    for i in range(0, len(values), 16):
        w("    " + ", ".join(values[i:i + 16]) + ",")
    w("};")
    w("")
    w("// Four-byte BMP codes 81308130-%s (linear index 0-%d): runs in which the code point rises with"
      % (four_byte(len(bmp) - 1).hex().upper(), len(bmp) - 1))
    w("// the linear index (((b1-81)*10 + (b2-30))*126 + (b3-81))*10 + (b4-30).")
    w("constexpr std::uint32_t kFourByteLinearCount = %d;" % len(bmp))
    w("constexpr FourByteRun kFourByteByLinear[%d] = {" % len(runs))
    for linear, cp, length in runs:
        w("    {%d, 0x%04X, %d},  // %s U+%04X-U+%04X" % (linear, cp, length, four_byte(linear).hex().upper(), cp,
                                                       cp + length - 1))
    w("};")
    w("")
    w("// The same runs sorted by code point.")
    w("constexpr FourByteRun kFourByteByCodePoint[%d] = {" % len(runs))
    for linear, cp, length in sorted(runs, key=lambda r: r[1]):
        w("    {%d, 0x%04X, %d}," % (linear, cp, length))
    w("};")

    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, path)
    print("wrote %s: %d two-byte codes, %d four-byte BMP codes in %d runs (ICU %s)"
          % (path, len(two), len(bmp), len(runs), version))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "text", "Gb18030Table.inc")
    two, bmp = build()
    emit(two, bmp, os.path.normpath(path))


if __name__ == "__main__":
    main()
