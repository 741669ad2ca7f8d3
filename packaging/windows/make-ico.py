#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon (.ico), each stored as PNG, as Windows Vista and later read.
Usage: make-ico.py OUT.ico PICTURE.png...   (square pictures of 16 to 256 pixels)"""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG picture")
    return struct.unpack(">II", data[16:24])


def main():
    out, pictures = sys.argv[1], [open(name, "rb").read() for name in sys.argv[2:]]
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, images = b"", b""
    for data in pictures:
        width, height = png_size(data)
        # 256 is written as 0 in the one-byte fields.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    with open(out, "wb") as icon:
        icon.write(header + entries + images)


if __name__ == "__main__":
    main()
