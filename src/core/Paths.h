#pragma once
// File paths travel through text boxes as GBK texts; the file system wants native paths.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::core {

// A GBK (GB18030) text as a path; undecodable bytes become U+FFFD, which names no file.
std::filesystem::path pathFromGbk(std::string_view gbk);
// A path as GBK text (every path has one: GB18030 covers all of Unicode).
std::string gbkFromPath(const std::filesystem::path& path);
std::string utf8FromPath(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view utf8);

}  // namespace quorvel::core
