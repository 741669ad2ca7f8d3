#include "cli/VerifyCommand.h"

#include <fstream>
#include <iterator>

#include "cli/DivideCommand.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/RecordSteps.h"
#include "cli/TemporaryDataFolder.h"
#include "platform/files/AtomicFile.h"
#include "record/RecordText.h"
#include "record/TeacherDraw.h"
#include "rules/DivisionRules.h"
#include "text/Gb18030.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::batch {
namespace {

std::optional<std::string> fileText(const std::filesystem::path& path, std::ostream& err) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        err << "quorvel-cli: no such division record: " << files::displayPath(path) << '\n';
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) {
        err << "quorvel-cli: cannot read the division record " << files::displayPath(path) << '\n';
        return std::nullopt;
    }
    return text;
}

std::string fingerprintOrEmpty(const std::string& form) {
    std::string error;
    return record::fingerprintOf(form, error).value_or("");
}

// The record's own rules as a rules file: each lock in its slot, each group under its key, in order.
std::string writeRecordRules(const std::filesystem::path& file, const record::DivisionRecord& made) {
    if (made.rules.empty()) {
        // An empty file: saving no sections would create none, and a named file must be there.
        return files::replaceFile(file, std::string_view()).ok() ? "" : text::gbk("无法写入临时规则文件");
    }
    rules::Entries locks, together, apart;
    for (const auto& rule : made.rules) {
        std::vector<std::string> gbk;
        for (const std::string& field : rule) {
            gbk.push_back(record::gbkOf(field));
        }
        if (rule[0] == "指定班级" && gbk.size() == 4) {
            locks.emplace_back(gbk[1], gbk[2]);
            locks.emplace_back(gbk[1] + "1", gbk[3]);
            continue;
        }
        std::string numbers;
        for (std::size_t i = 2; i < gbk.size(); ++i) {
            numbers += (i > 2 ? "," : "") + gbk[i];
        }
        (rule[0] == "同班" ? together : apart).emplace_back(gbk[1], numbers);
    }
    return rules::saveRules(file, locks, together, apart);
}

DivideOptions optionsOf(const record::DivisionRecord& made, const DivideOptions& given,
                        const std::filesystem::path& folder) {
    DivideOptions options;
    options.roster = given.roster;
    options.dataDirectory = folder / "data";
    options.rulesFile = given.rulesFile ? given.rulesFile : std::optional(folder / "rules.ini");
    options.classes = made.classes;
    options.method = made.balanced ? DivideOptions::Method::Balanced : DivideOptions::Method::Plain;
    options.drawNumber = made.drawNumber;
    for (const auto& [field, title] : made.columns) {
        options.columns.columns.emplace_back(record::gbkOf(field), record::gbkOf(title));
    }
    options.columns.totalFromScores = made.totalFromScores;
    for (const auto& [title, kind] : made.columnKinds) {
        options.columns.kinds.emplace_back(record::gbkOf(title), kind);
    }
    const auto gbkTitles = [](const std::optional<std::vector<std::string>>& titles) {
        std::optional<std::vector<std::string>> gbk;
        if (titles) {
            gbk.emplace();
            for (const std::string& title : *titles) {
                gbk->push_back(record::gbkOf(title));
            }
        }
        return gbk;
    };
    options.balanceSubjects = gbkTitles(made.balanceSubjects);
    options.spreadCategories = gbkTitles(made.spreadCategories);
    for (const auto& [classNumber, students] : made.classSizes) {
        options.classSizes.push_back({classNumber, students});
    }
    for (const auto& [number, classNumber] : made.moves) {
        options.moves.push_back({number, classNumber});
    }
    return options;
}

// The record against itself: "" when its fingerprints fit its own contents.
std::string selfDifference(const record::DivisionRecord& made, bool ownRules) {
    if (fingerprintOrEmpty(record::resultCanonicalForm(made.result)) != made.resultFingerprint) {
        return "the record's result fingerprint does not fit its own list of students: the list or the fingerprint "
               "was changed after the division";
    }
    if (ownRules && fingerprintOrEmpty(record::rulesCanonicalForm(made.rules)) != made.rulesFingerprint) {
        return "the record's rules fingerprint does not fit its own rules: the rules or the fingerprint were changed "
               "after the division";
    }
    return {};
}

std::string classText(std::int32_t classNumber) { return "class " + std::to_string(classNumber); }

// The first student whose class differs, in 学号 order; "" when every class agrees.
std::string studentDifference(const std::vector<record::Placement>& recorded,
                              const std::vector<record::Placement>& now) {
    for (std::size_t i = 0; i < std::min(recorded.size(), now.size()); ++i) {
        if (recorded[i].number != now[i].number) {
            const bool recordedFirst = recorded[i].number < now[i].number;
            const std::string& number = recordedFirst ? recorded[i].number : now[i].number;
            return "学号 " + escapeForLine(number) +
                   (recordedFirst ? " is in the record but not in the division now"
                                  : " is in the division now but not in the record");
        }
        if (recorded[i].classNumber != now[i].classNumber) {
            return "学号 " + escapeForLine(recorded[i].number) + " is in " + classText(recorded[i].classNumber) +
                   " in the record but in " + classText(now[i].classNumber) + " now";
        }
    }
    if (recorded.size() != now.size()) {
        return "the record lists " + std::to_string(recorded.size()) + " students, the division now " +
               std::to_string(now.size());
    }
    return {};
}

std::string teacherDifference(const record::DivisionRecord& made) {
    if (!made.teacherDrawNumber) {
        return made.teachers.empty() ? "" : "the record names head teachers without a draw number";
    }
    const auto drawn = record::drawTeachers(made.teacherList, *made.teacherDrawNumber);
    for (std::size_t i = 0; i < std::max(drawn.size(), made.teachers.size()); ++i) {
        if (i >= drawn.size() || i >= made.teachers.size() || !(drawn[i] == made.teachers[i])) {
            const std::int32_t classNumber = i < drawn.size() ? drawn[i].classNumber : made.teachers[i].classNumber;
            return "the head teacher of " + classText(classNumber) + " is not the one the draw " +
                   std::to_string(*made.teacherDrawNumber) + " gives";
        }
    }
    return {};
}

// Now against the record: "" when all agree.
std::string divisionDifference(const record::DivisionRecord& made, const RunFingerprints& now,
                               const std::vector<record::Placement>& result) {
    if (now.roster != made.rosterFingerprint) {
        return "the roster's fingerprint differs: " + made.rosterFingerprint + " (" + std::to_string(made.rosterRows) +
               " rows) in the record, " + now.roster + " (" + std::to_string(now.rosterRows) + " rows) now";
    }
    if (now.rules != made.rulesFingerprint) {
        return "the rules' fingerprint differs: " + made.rulesFingerprint + " in the record, " + now.rules + " now";
    }
    if (std::string student = studentDifference(made.result, result); !student.empty()) {
        // Another version may divide otherwise; the record names the one it was made by.
        if (made.programVersion != QUORVEL_VERSION) {
            student += " (the record was made by version " + made.programVersion + ", this is " QUORVEL_VERSION ")";
        }
        return student;
    }
    if (fingerprintOrEmpty(record::resultCanonicalForm(result)) != made.resultFingerprint) {
        return "the result's fingerprint differs from the record's";
    }
    return teacherDifference(made);
}

int differs(const std::string& difference, std::ostream& out) {
    out << "不一致：" << difference << '\n';
    return kFailure;
}

}  // namespace

int runVerify(const VerifyOptions& verify, const DivideOptions& given, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> text = fileText(verify.recordFile, err);
    if (!text) {
        return kFailure;
    }
    const record::ParsedRecord parsed = record::parseRecord(*text);
    if (!parsed.record) {
        err << "quorvel-cli: " << files::displayPath(verify.recordFile) << ": " << parsed.error << '\n';
        return parsed.newerVersion ? kUsage : kFailure;
    }
    const record::DivisionRecord& made = *parsed.record;
    const bool ownRules = !given.rulesFile.has_value();
    if (const std::string self = selfDifference(made, ownRules); !self.empty()) {
        return differs(self, out);
    }
    const TemporaryDataFolder folder;
    std::error_code error;
    std::filesystem::create_directories(folder.path(), error);
    const DivideOptions options = optionsOf(made, given, folder.path());
    if (ownRules) {
        if (const std::string failed = writeRecordRules(*options.rulesFile, made); !failed.empty()) {
            err << "quorvel-cli: " << oneLine(utf8(failed)) << '\n';
            return kFailure;
        }
    }
    // The run's own messages (the import's, the summary's) are not the verdict: they go to standard
    // error, which also tells a failure of the division itself.
    return runDivision(options, folder.path(), err, RunUntil::Divided, [&](core::CommandContext& context, std::size_t) {
        std::string failed;
        const std::optional<RunFingerprints> now = takeFingerprints(context, failed);
        if (!now) {
            err << "quorvel-cli: no fingerprints: " << failed << '\n';
            return static_cast<int>(kFailure);
        }
        const std::string difference = divisionDifference(made, *now, record::resultOf(context.window.divisionList));
        if (!difference.empty()) {
            return differs(difference, out);
        }
        out << "一致\n";
        return static_cast<int>(kSuccess);
    });
}

}  // namespace quorvel::batch
