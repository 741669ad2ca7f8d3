/*
 * Decides which rules file is used and replaces sections in it. The choice takes the environment
 * as a value, so it depends only on its arguments and on whether the fixed file exists. Saving
 * reads the whole file, rewrites it in memory and hands the result to tables::replaceFile. The
 * check for reading reports in UTF-8 and the save in GBK, so their messages cannot be mixed.
 */
#include "rules/RulesFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/Paths.h"
#include "platform/ini/Profile.h"
#include "tables/SafeFile.h"
#include "text/Gb18030.h"

namespace quorvel::rules {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset. The value is copied because a later change to the environment
// may invalidate the pointer from getenv.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// An environment value as a path: UTF-8 on Windows' side of the C library is not assured, but the
// narrow environment there is the ANSI code page, which std::filesystem::path takes as it is.
fs::path pathFromEnvironment(const std::string& value) {
#ifdef _WIN32
    return fs::path(value);
#else
    return core::pathFromUtf8(value);
#endif
}

}  // namespace

RulesEnvironment RulesEnvironment::current() {
    // The values are matched to the members by position, so this order must follow the declaration
    // of the struct.
    return {variable("XDG_CONFIG_HOME"), variable("HOME"), variable("APPDATA")};
}

fs::path legacyRulesFile() { return ini::nativeProfilePath(ini::kLegacyRulesFile); }

std::optional<fs::path> userRulesFile(const RulesEnvironment& environment) {
    std::optional<fs::path> folder;
#ifdef _WIN32
    if (environment.appData) {
        folder = pathFromEnvironment(*environment.appData);
    }
#else
    // A relative value would depend on the working directory. With XDG_CONFIG_HOME "conf" and HOME
    // "/home/u" the result is /home/u/.config/Quorvel/h.ini.
    if (environment.xdgConfigHome && pathFromEnvironment(*environment.xdgConfigHome).is_absolute()) {
        folder = pathFromEnvironment(*environment.xdgConfigHome);
    } else if (environment.home) {
        folder = pathFromEnvironment(*environment.home) / ".config";
    }
#endif
    if (!folder) {
        return std::nullopt;
    }
    return *folder / "Quorvel" / "h.ini";
}

fs::path chooseRulesFile(const fs::path& legacy, const RulesEnvironment& environment) {
    std::error_code error;
    // The error_code form does not throw: a fixed place that cannot be reached, such as an absent
    // drive, counts as having no file. So does a folder of that name.
    if (fs::is_regular_file(legacy, error)) {
        return legacy;
    }
    return userRulesFile(environment).value_or(legacy);
}

fs::path defaultRulesFile() { return chooseRulesFile(legacyRulesFile(), RulesEnvironment::current()); }

std::string unreadableRulesFile(const fs::path& path) {
    const std::string shown = core::utf8FromPath(path);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before the error code, which can be set for a missing file as well.
    if (status.type() == fs::file_type::not_found) {
        return "no such rules file: " + shown;
    }
    if (error) {
        return "cannot reach the rules file " + shown + ": " + error.message();
    }
    if (fs::is_directory(status)) {
        return "the rules file is a folder: " + shown;
    }
    if (!fs::is_regular_file(status)) {
        return "the rules file is not a regular file: " + shown;
    }
    // The status says nothing about permission to read; only opening the file shows that.
    if (!std::ifstream(path, std::ios::binary)) {
        return "cannot read the rules file " + shown;
    }
    if (fs::file_size(path, error) > ini::kMaxFileBytes) {
        return "the rules file is too large to be one: " + shown;
    }
    return {};
}

std::string saveRuleSections(const fs::path& path, const std::vector<ini::SectionText>& sections) {
    using text::gbk;
    const std::string shown = core::gbkFromPath(path);
    std::error_code error;
    std::string bytes;
    const fs::file_status status = fs::status(path, error);
    // Only a file known to be absent leads to creation. When the status cannot be determined, the
    // type is not not_found, so this branch is taken and the save is refused.
    if (status.type() != fs::file_type::not_found) {
        if (!fs::is_regular_file(status)) {
            return gbk("规则文件不是普通文件：") + shown;
        }
        // The size is checked before reading, so an oversized file is not loaded into memory.
        if (fs::file_size(path, error) > ini::kMaxFileBytes || error) {
            return gbk("规则文件过大或无法读取：") + shown;
        }
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A failed open sets the fail state without end of file. Without this test the old content
        // would pass for empty, and the other sections would be lost on saving.
        if (!in.good() && !in.eof()) {
            return gbk("无法读取规则文件：") + shown;
        }
    } else if (std::all_of(sections.begin(), sections.end(), [](const auto& s) { return s.entries.empty(); })) {
        return {};  // no rules and no file: nothing to keep, and no empty file to leave behind
    } else if (path.has_parent_path()) {
        // A bare file name has no parent and skips this step. A folder that already exists is no
        // error here.
        fs::create_directories(path.parent_path(), error);
        if (error) {
            return gbk("无法建立规则文件所在的文件夹：") + core::gbkFromPath(path.parent_path());
        }
    }
    // For a new file `bytes` is empty, and the sections make up the whole content.
    const ini::Rewrite rewrite = ini::rewriteSections(bytes, sections);
    if (!rewrite.ok()) {
        return shown + gbk("：") + rewrite.error;
    }
    std::string why;
    if (!tables::replaceFile(path, rewrite.bytes, why)) {
        // replaceFile explains itself in UTF-8; if that text has no GB18030 form, a general
        // message with the path is given.
        return text::utf8ToGb18030(why).value_or(gbk("无法保存规则文件：") + shown);
    }
    return {};
}

}  // namespace quorvel::rules
