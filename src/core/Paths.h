#pragma once
// File paths travel through text boxes as GBK texts; the file system wants native paths.
//
// On POSIX a file name is bytes and need not be UTF-8: a folder unpacked from an archive made on a
// Chinese Windows keeps its GBK bytes. Such bytes travel as the private-use characters U+EF80 to
// U+EFFF, one per byte, and come back as the same bytes, so every path survives the trip through a
// text box: pathFromGbk(gbkFromPath(p)) == p. A name that holds those characters itself has their
// bytes carried the same way, which keeps the trip exact for it too.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::core {

// A GBK (GB18030) text as a path; undecodable bytes become U+FFFD, which names no file.
std::filesystem::path pathFromGbk(std::string_view gbk);
// A path as GBK text (every path has one: GB18030 covers all of Unicode, and raw bytes are carried
// as described above).
std::string gbkFromPath(const std::filesystem::path& path);
// The path's name as UTF-8 for messages: raw bytes that are not UTF-8 come out as they are.
std::string utf8FromPath(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view utf8);

}  // namespace quorvel::core
