#pragma once
// A compound file ([MS-CFB], version 3) holding exactly one stream named "Workbook", which is all an .xls
// needs. Layout of what we write, in 512-byte sectors after the 512-byte header:
//
//   sectors 0 .. F-1        FAT: 128 four-byte entries each, one per sector of the file
//   sectors F .. F+D-1      DIFAT: the FAT sector numbers past the header's first 109, 127 per sector,
//                           the last entry of each the next DIFAT sector (ENDOFCHAIN at the end)
//   sector  F+D             directory: Root Entry, "Workbook", two unused entries
//   sectors F+D+1 ..        the stream, one contiguous chain, its last sector zero-filled
//
//   Header
//   offset size  content
//        0    8  signature D0 CF 11 E0 A1 B1 1A E1
//        8   16  CLSID, zero
//       24    2  minor version 0x003E
//       26    2  major version 3
//       28    2  byte order 0xFFFE (little-endian)
//       30    2  sector shift 9 (512-byte sectors)
//       32    2  mini sector shift 6
//       34    6  reserved, zero
//       40    4  directory sector count, 0 in version 3
//       44    4  FAT sector count F
//       48    4  first directory sector
//       52    4  transaction signature, 0
//       56    4  mini stream cutoff 4096
//       60    4  first mini FAT sector: ENDOFCHAIN (there is no mini stream)
//       64    4  mini FAT sector count, 0
//       68    4  first DIFAT sector, ENDOFCHAIN when D is 0
//       72    4  DIFAT sector count D
//       76  436  the first 109 FAT sector numbers, FREESECT after the last
//
// A stream shorter than the 4096-byte cutoff would have to live in the mini stream; we never write one,
// so the caller pads shorter streams.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::workbook {

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMiniStreamCutoff = 4096;
// Version 3 stores stream sizes below 2^31.
constexpr std::size_t kMaxStreamSize = 0x7FFFFFFF;

// The whole compound file. nullopt when the stream is shorter than kMiniStreamCutoff or longer than
// kMaxStreamSize.
std::optional<std::string> compoundFileImage(std::string_view workbookStream);

}  // namespace quorvel::workbook
