#!/usr/bin/env python3
"""Generates src/platform/pinyin/ReadingTable.inc, the toneless Mandarin readings of the 6,763 GB2312
Chinese characters, from the Unicode Han Database (Unihan).

Usage: tools/gen-pinyin-table.py [--unihan DIR] [--output FILE] [--version]

DIR (default /usr/share/unicode, where Debian's unicode-data puts it) holds Unihan_OtherMappings.txt
and Unihan_Readings.txt, each plain or as .bz2, or the two inside Unihan.zip. FILE defaults to
src/platform/pinyin/ReadingTable.inc beside this tool; "-" writes to standard output. --version prints
the Unicode version of the data in DIR and stops.

What is taken:
- kGB0 (row and cell of GB2312) places a character: its bytes are A0+row, A0+cell. Only rows 16-87,
  the Chinese characters, are kept.
- kMandarin first (the customary reading), then every reading of kXHC1983 (the Xiandai Hanyu Cidian,
  which has the surname readings kMandarin leaves out: 单 shan, 曾 zeng). kHanyuPinyin is left out on
  purpose: its archaic readings would let 女 read ru.
- Tones are dropped and ü is spelled "v", so 女 reads nv and 奴 nu: ü and u stay apart.

Any character or field the script does not expect stops it with a message and writes nothing.
"""

import argparse
import bz2
import io
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.join(HERE, "..", "src", "platform", "pinyin", "ReadingTable.inc")
FIRST_ROW, LAST_ROW, CELLS = 16, 87, 94
NO_CHARACTER = 0xFFFF
MORE_FLAG = 0x8000
SYLLABLE_BYTES = 7  # "zhuang" and its terminating zero

# Toned and umlauted letters of Unihan's pinyin, as the plain letters the table uses.
PLAIN = {}
for plain, toned in (("a", "āáǎà"), ("e", "ēéěè"), ("i", "īíǐì"), ("o", "ōóǒò"), ("u", "ūúǔù"),
                     ("v", "üǖǘǚǜ"), ("m", "ḿ"), ("n", "ńňǹ")):
    for letter in toned:
        PLAIN[letter] = plain
SYLLABLE = re.compile(r"^[a-z]+$")

# The permission notice under which Debian's unicode-data ships the Unicode data files
# (/usr/share/doc/unicode-data/copyright); it must travel with any copy of data derived from them.
PERMISSION_NOTICE = """\
Permission is hereby granted, free of charge, to any person obtaining a copy of the Unicode data files
and any associated documentation (the "Data Files") or Unicode software and any associated
documentation (the "Software") to deal in the Data Files or Software without restriction, including
without limitation the rights to use, copy, modify, merge, publish, distribute, and/or sell copies of
the Data Files or Software, and to permit persons to whom the Data Files or Software are furnished to
do so, provided that (a) the above copyright notice(s) and this permission notice appear with all
copies of the Data Files or Software, (b) both the above copyright notice(s) and this permission notice
appear in associated documentation, and (c) there is clear notice in each modified Data File or in the
Software as well as in the documentation associated with the Data File(s) or Software that the data or
software has been modified.

THE DATA FILES AND SOFTWARE ARE PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED,
INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT OF THIRD PARTY RIGHTS. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR HOLDERS INCLUDED IN
THIS NOTICE BE LIABLE FOR ANY CLAIM, OR ANY SPECIAL INDIRECT OR CONSEQUENTIAL DAMAGES, OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR
OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THE DATA FILES OR
SOFTWARE.

Except as contained in this notice, the name of a copyright holder shall not be used in advertising or
otherwise to promote the sale, use or other dealings in these Data Files or Software without prior
written authorization of the copyright holder.

Unicode and the Unicode logo are trademarks of Unicode, Inc., and may be registered in some
jurisdictions."""


def fail(message):
    sys.exit("gen-pinyin-table: " + message)


def open_unihan(directory, name):
    """The text of Unihan_<name>.txt from DIR, plain, bz2 or inside Unihan.zip."""
    base = os.path.join(directory, "Unihan_%s.txt" % name)
    if os.path.exists(base):
        return open(base, encoding="utf-8")
    if os.path.exists(base + ".bz2"):
        return bz2.open(base + ".bz2", "rt", encoding="utf-8")
    archive = os.path.join(directory, "Unihan.zip")
    if os.path.exists(archive):
        with zipfile.ZipFile(archive) as z:
            return io.StringIO(z.read("Unihan_%s.txt" % name).decode("utf-8"))
    fail("no Unihan_%s.txt(.bz2) or Unihan.zip in %s" % (name, directory))


def read_fields(directory, name, wanted):
    """{code point: {field: value}} for the wanted fields, and the file's header lines."""
    fields, header = {}, []
    with open_unihan(directory, name) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                header.append(line)
                continue
            if not line:
                continue
            parts = line.split("\t")
            if len(parts) != 3 or not parts[0].startswith("U+"):
                fail("%s: unexpected line %r" % (name, line))
            if parts[1] in wanted:
                fields.setdefault(int(parts[0][2:], 16), {})[parts[1]] = parts[2]
    return fields, header


def header_value(header, prefix):
    for line in header:
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    fail("no %r line in the Unihan header" % prefix)


def toneless(reading, code_point):
    plain = "".join(PLAIN.get(letter, letter) for letter in reading)
    if not SYLLABLE.match(plain):
        fail("U+%04X: reading %r has a letter the table cannot spell" % (code_point, reading))
    if len(plain) >= SYLLABLE_BYTES:
        fail("U+%04X: reading %r is longer than %d letters" % (code_point, reading, SYLLABLE_BYTES - 1))
    return plain


def readings_of(code_point, fields):
    """Toneless readings, kMandarin's first, without repeats."""
    raw = fields.get("kMandarin", "").split()
    for entry in fields.get("kXHC1983", "").split():
        if ":" not in entry:
            fail("U+%04X: kXHC1983 entry %r has no reading" % (code_point, entry))
        raw.append(entry.split(":", 1)[1])
    result = []
    for reading in raw:
        plain = toneless(reading, code_point)
        if plain not in result:
            result.append(plain)
    return result


def build(directory):
    mappings, _ = read_fields(directory, "OtherMappings", {"kGB0"})
    readings, header = read_fields(directory, "Readings", {"kMandarin", "kXHC1983"})
    version = header_value(header, "# Unicode version:")
    copyright_line = "© " + header_value(header, "# ©")
    terms_line = "For terms of use, see " + header_value(header, "# For terms of use, see")

    cells = {}
    for code_point, fields in mappings.items():
        position = fields["kGB0"]
        if not re.match(r"^\d{4}$", position):
            fail("U+%04X: kGB0 %r is not a row and cell" % (code_point, position))
        row, cell = int(position[:2]), int(position[2:])
        if FIRST_ROW <= row <= LAST_ROW and 1 <= cell <= CELLS:
            index = (row - FIRST_ROW) * CELLS + cell - 1
            if index in cells:
                fail("GB2312 %s is given to U+%04X and U+%04X" % (position, cells[index][0], code_point))
            found = readings_of(code_point, readings.get(code_point, {}))
            if not found:
                fail("U+%04X (GB2312 %s) has no Mandarin reading" % (code_point, position))
            cells[index] = (code_point, found)
    if len(cells) != 6763:
        fail("expected the 6763 Chinese characters of GB2312, found %d" % len(cells))

    syllables = sorted({s for _, found in cells.values() for s in found})
    number = {s: i for i, s in enumerate(syllables)}
    entries, more = [], []
    for index in range((LAST_ROW - FIRST_ROW + 1) * CELLS):
        if index not in cells:
            entries.append(NO_CHARACTER)
            continue
        found = cells[index][1]
        if len(found) == 1:
            entries.append(number[found[0]])
        else:
            entries.append(MORE_FLAG | len(more))
            more.append(len(found))
            more.extend(number[s] for s in found)
    if len(more) >= MORE_FLAG or len(syllables) >= MORE_FLAG:
        fail("the table outgrew its 15-bit indices")
    return version, [copyright_line, terms_line], syllables, entries, more, len(cells)


def wrap(values, indent="    ", width=120):
    lines, line = [], indent
    for text in values:
        piece = text + ","
        if len(line) + len(piece) + 1 > width and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += piece + " "
    if line.strip():
        lines.append(line.rstrip())
    return lines


def render(version, notice_lines, syllables, entries, more, count):
    out = []
    out.append("// Toneless Mandarin readings of the %d Chinese characters of GB2312." % count)
    out.append("// Generated by tools/gen-pinyin-table.py; do not edit. Included only by Pinyin.cpp.")
    out.append("//")
    out.append("// This table is derived from the Unicode Han Database (Unihan_OtherMappings.txt, field kGB0;")
    out.append("// Unihan_Readings.txt, fields kMandarin and kXHC1983), Unicode version %s, and modified:" % version)
    out.append("// only GB2312 characters are kept, tones are removed, ü is spelled v, and the readings are")
    out.append("// recoded as indices into a list of syllables. The Unicode copyright and permission notice:")
    out.append("//")
    out.extend("// " + line for line in notice_lines)
    out.append("//")
    for line in PERMISSION_NOTICE.split("\n"):
        out.append(("// " + line).rstrip())
    out.append("")
    out.append("// clang-format off")
    out.append("// Unicode version: %s" % version)
    out.append("")
    out.append("// The syllables, sorted; an entry of kCells or kMore is an index into this list.")
    out.append("inline constexpr std::size_t kSyllableCount = %d;" % len(syllables))
    out.append("inline constexpr std::size_t kSyllableBytes = %d;" % SYLLABLE_BYTES)
    out.append("inline constexpr char kSyllables[kSyllableCount][kSyllableBytes] = {")
    out.extend(wrap(['"%s"' % s for s in syllables]))
    out.append("};")
    out.append("")
    out.append("// One entry per cell of rows %d-%d (lead bytes B0-F7, trail bytes A1-FE), row after row:" % (FIRST_ROW, LAST_ROW))
    out.append("// kNoCharacter for an empty cell, a syllable index for a character with one reading, or")
    out.append("// kMoreFlag | offset into kMore, where the count of readings comes first, then the readings.")
    out.append("inline constexpr std::uint16_t kNoCharacter = 0x%04X;" % NO_CHARACTER)
    out.append("inline constexpr std::uint16_t kMoreFlag = 0x%04X;" % MORE_FLAG)
    out.append("inline constexpr std::size_t kCellCount = %d;" % len(entries))
    out.append("inline constexpr std::uint16_t kCells[kCellCount] = {")
    for row in range(LAST_ROW - FIRST_ROW + 1):
        out.append("    // %02X" % (0xA0 + FIRST_ROW + row))
        chunk = entries[row * CELLS:(row + 1) * CELLS]
        out.extend(wrap(["0x%04X" % e if e & MORE_FLAG else str(e) for e in chunk]))
    out.append("};")
    out.append("")
    out.append("inline constexpr std::size_t kMoreCount = %d;" % len(more))
    out.append("inline constexpr std::uint16_t kMore[kMoreCount] = {")
    out.extend(wrap([str(m) for m in more]))
    out.append("};")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--unihan", default="/usr/share/unicode")
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    parser.add_argument("--version", action="store_true")
    args = parser.parse_args()
    if args.version:
        _, header = read_fields(args.unihan, "Readings", set())
        print(header_value(header, "# Unicode version:"))
        return
    text = render(*build(args.unihan))
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
