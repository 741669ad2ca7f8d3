#pragma once
// Where the division rules live (the manual class assignments of section zd and the groups of sections
// together and apart), and how they are saved.
//
// The rules file is the fixed d:\se\h.ini (on other systems /mnt/d/se/h.ini) when that file exists:
// the fixed place comes first so that a rules file kept there is used without any setting, whoever
// runs the program; otherwise the user's own Quorvel/h.ini under the configuration folder
// ($XDG_CONFIG_HOME, else ~/.config; %APPDATA% on Windows). With neither file there, reading
// either gives no rules, so the divisions run exactly as without a file. The window, the balanced
// division and quorvel-cli all take the file from here; quorvel-cli --overrides names another.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/ProfileWriter.h"

namespace quorvel::rules {

// The environment variables the choice depends on, as the process has them (unset: nullopt).
struct RulesEnvironment {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    std::optional<std::string> appData;

    static RulesEnvironment current();
};

// The fixed rules file, as this platform names d:\se\h.ini.
std::filesystem::path legacyRulesFile();

// Quorvel/h.ini under the user's configuration folder; nullopt when the environment names none (a
// relative $XDG_CONFIG_HOME is ignored, as the XDG rules say).
std::optional<std::filesystem::path> userRulesFile(const RulesEnvironment& environment);

// `legacy` when it exists as a file, else the user's file, else `legacy` (nothing to read either way).
std::filesystem::path chooseRulesFile(const std::filesystem::path& legacy, const RulesEnvironment& environment);

// chooseRulesFile(legacyRulesFile(), RulesEnvironment::current()).
std::filesystem::path defaultRulesFile();

// Why a rules file the user named cannot be read (absent, a folder or other non-file, unreadable), as
// one line of UTF-8 naming the path; empty when it can be read.
std::string unreadableRulesFile(const std::filesystem::path& path);

// Rewrites the given sections of `path` (see ini::rewriteSections) and replaces the file atomically,
// creating it and its folder when absent (unless every section is empty: then nothing is created).
// Empty on success, else why not (GBK, one line); the file is then as it was.
std::string saveRuleSections(const std::filesystem::path& path, const std::vector<ini::SectionText>& sections);

}  // namespace quorvel::rules
