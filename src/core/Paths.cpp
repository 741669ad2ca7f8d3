#include "core/Paths.h"

#include "text/Gb18030.h"

namespace quorvel::core {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path pathFromGbk(std::string_view gbk) { return pathFromUtf8(text::gb18030ToUtf8Lossy(gbk)); }

std::string gbkFromPath(const std::filesystem::path& path) {
    return text::utf8ToGb18030(utf8FromPath(path)).value_or(std::string());
}

}  // namespace quorvel::core
