/*
 * Checks a saved division record by making the division again and comparing the two. runVerify
 * reads the record, holds it against its own fingerprints and the values the user gives, then has
 * optionsOf and writeRecordRules turn it into the options and rules file of a fresh run in a
 * temporary folder. runDivision is given a callback that passes the new result to
 * divisionDifference. The comparing functions return an empty text for agreement or else the first
 * difference, and a shared Report prints checks already passed ahead of the verdict.
 */
#include "cli/VerifyCommand.h"

#include <algorithm>
#include <cctype>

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
#include "text/LineEscape.h"

#ifndef QUORVEL_VERSION
// Must be a string literal: divisionDifference joins it to the literals beside it, besides
// comparing it with the recorded version.
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::batch {
namespace {

// A text of the record or of a file given, as the terminal is shown it.
std::string shown(std::string_view text, std::size_t longest = 60) { return text::terminalSafe(text, longest); }

// The error text is dropped, as the callers only compare the outcome with a recorded fingerprint.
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
        // The kind is compared before conversion, in the record's own encoding. A lock takes two
        // entries: the fields 指定班级, 3, 2024001, 2 give key 3 the number 2024001 and key 31, the
        // slot with "1" added, the class 2.
        if (rule[0] == "指定班级" && gbk.size() == 4) {
            locks.emplace_back(gbk[1], gbk[2]);
            locks.emplace_back(gbk[1] + "1", gbk[3]);
            continue;
        }
        // The students start at the third field: 同班, 1, 101, 102 gives key 1 the text "101,102".
        std::string numbers;
        for (std::size_t i = 2; i < gbk.size(); ++i) {
            numbers += (i > 2 ? "," : "") + gbk[i];
        }
        (rule[0] == "同班" ? together : apart).emplace_back(gbk[1], numbers);
    }
    return rules::saveRules(file, locks, together, apart);
}

// Takes from `given` just the roster and, when named, the rules file; the classes, method, draw
// number, columns, sizes and moves come from the record, so that the new run repeats the recorded
// one. An announced draw number is not used here: recordDifference compares it with the record
// beforehand.
DivideOptions optionsOf(const record::DivisionRecord& made, const DivideOptions& given,
                        const std::filesystem::path& folder) {
    DivideOptions options;
    options.roster = given.roster;
    options.dataDirectory = folder / "data";
    // When no file was named, runVerify has to fill this path through writeRecordRules before the
    // division starts.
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
    // Keeps nullopt apart from an empty list: a record without the choice leaves the option unset,
    // while an empty choice is passed on as empty.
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

// A fingerprint as typed (any case, blanks anywhere, or none): its 64 hex digits, lower case; empty
// when it is not one.
std::string fingerprintDigits(std::string_view typed) {
    std::string digits;
    for (const char c : typed) {
        // Only space and tab are skipped; another character that is no hex digit, such as a dash,
        // rejects the whole text.
        if (c == ' ' || c == '\t') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits.size() == 64 ? digits : std::string();
}

// Takes out spaces only and keeps the letter case, so a seal compared with fingerprintDigits'
// result has to be in lower case already.
std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// What verify says: the lines of what it checked, then the verdict.
class Report {
public:
    explicit Report(std::ostream& out) : m_out(out) {}

    void checked(const std::string& line) { m_out << line << '\n'; }

    // A difference gives the same exit status as a check that could not be carried out; the stream
    // tells them apart, the verdict going to `out` and such failures to `err`.
    int differs(const std::string& difference) {
        m_out << "不一致：" << difference << '\n';
        return kFailure;
    }

    int agrees() {
        m_out << "一致\n";
        return kSuccess;
    }

private:
    std::ostream& m_out;
};

std::string methodText(const record::DivisionRecord& made) { return made.balanced ? "均衡分班" : "普通分班"; }

std::string sizesText(const record::DivisionRecord& made) {
    if (made.classSizes.empty()) {
        return "班级人数：各班人数由分班决定";
    }
    std::string line = "班级人数：";
    for (std::size_t i = 0; i < made.classSizes.size(); ++i) {
        line += (i > 0 ? "，" : "") + std::to_string(made.classSizes[i].first) + "班" +
                std::to_string(made.classSizes[i].second) + "人";
    }
    return line;
}

// The count is the full one, but at most ten moves are spelled out: with 12, the line says 12项,
// lists ten and ends in an ellipsis.
std::string movesText(const record::DivisionRecord& made) {
    if (made.moves.empty()) {
        return "调动：无";
    }
    std::string line = "调动：" + std::to_string(made.moves.size()) + "项（";
    for (std::size_t i = 0; i < made.moves.size() && i < 10; ++i) {
        line += (i > 0 ? "，" : "") + std::string("学号") + shown(made.moves[i].first, 20) + "调到" +
                shown(made.moves[i].second, 8) + "班";
    }
    return line + (made.moves.size() > 10 ? "，…）" : "）");
}

// The record against itself, and against what was announced: "" when all agree.
std::string recordDifference(const record::ParsedRecord& parsed, const VerifyOptions& verify,
                             const DivideOptions& given, bool ownRules, Report& report) {
    const record::DivisionRecord& made = *parsed.record;
    if (made.formatVersion >= record::kSealedFormatVersion) {
        // The record's own seal is tested before the announced one: once it equals computedSeal, a
        // match with the announced text ties that text to the content as read.
        if (parsed.computedSeal != made.seal) {
            return "记录指纹不符：记录写的是" + made.seal + "，按记录的内容算得" + parsed.computedSeal +
                   "（记录在分班之后被改动过）";
        }
        if (verify.seal) {
            if (fingerprintDigits(*verify.seal) != withoutBlanks(made.seal)) {
                return "记录指纹为" + made.seal + "，与公布的" + shown(*verify.seal, 80) + "不同";
            }
            report.checked("记录指纹：" + made.seal + "（与记录内容相符，与公布的相同）");
        } else {
            report.checked("记录指纹：" + made.seal + "（与记录内容相符）");
        }
    } else {
        if (verify.seal) {
            return "这份记录是格式" + std::to_string(made.formatVersion) + "的，没有记录指纹，无法与公布的" +
                   shown(*verify.seal, 80) + "核对";
        }
        report.checked("记录指纹：无（格式" + std::to_string(made.formatVersion) + "的记录没有记录指纹）");
    }
    // With another rules file named, the record's rules take no part in the new division and this
    // is skipped; divisionDifference then compares the recorded fingerprint with that of the rules
    // used.
    if (ownRules && fingerprintOrEmpty(record::rulesCanonicalForm(made.rules)) != made.rulesFingerprint) {
        return "规则指纹与记录中的规则不符（规则或规则指纹在分班之后被改动过）";
    }
    if (made.teacherDrawNumber && made.formatVersion >= record::kSealedFormatVersion &&
        fingerprintOrEmpty(record::teacherListCanonicalForm(made.teacherList)) != made.teacherListFingerprint) {
        return "班主任名单指纹与记录中的班主任名单不符（名单或指纹在分班之后被改动过）";
    }
    // given.drawNumber is the announced number, something to compare and not an input to the new
    // division.
    if (given.drawNumber) {
        if (!made.drawNumber) {
            return "记录中没有摇号号码，公布的摇号号码是" + std::to_string(*given.drawNumber);
        }
        if (*made.drawNumber != *given.drawNumber) {
            return "摇号号码：记录为" + std::to_string(*made.drawNumber) + "，公布的是" +
                   std::to_string(*given.drawNumber);
        }
    }
    return {};
}

// The teachers named by --teachers against the record's list, as listed: "" when they are the same.
std::string announcedTeachersDifference(const record::DivisionRecord& made, const std::vector<std::string>& names) {
    if (!made.teacherDrawNumber) {
        return "记录中没有班主任抽签，公布的名单有" + std::to_string(names.size()) + "人";
    }
    // Runs to the longer length so that a missing or extra name is noticed, and order counts. With
    // three recorded and two announced, the first two pairs are compared and the third turn
    // reports the counts.
    for (std::size_t i = 0; i < std::max(names.size(), made.teacherList.size()); ++i) {
        if (i >= names.size() || i >= made.teacherList.size()) {
            return "班主任名单：记录中有" + std::to_string(made.teacherList.size()) + "人，公布的名单有" +
                   std::to_string(names.size()) + "人";
        }
        if (names[i] != made.teacherList[i]) {
            return "班主任名单第" + std::to_string(i + 1) + "人：记录为" + shown(made.teacherList[i], 20) +
                   "，公布的名单为" + shown(names[i], 20);
        }
    }
    return {};
}

// The first student whose class differs, in 学号 order; "" when every class agrees.
std::string studentDifference(const std::vector<record::Placement>& recorded,
                              const std::vector<record::Placement>& now) {
    const auto classText = [](std::int32_t classNumber) {
        return classNumber == 0 ? std::string("不在任何班") : std::to_string(classNumber) + "班";
    };
    // Both lists must be sorted by number in string order. At the first mismatch the smaller
    // number is the one the other list lacks: recorded 101, 102, 103 against 101, 103 stops at the
    // second place, where 102 < 103 shows that 102 is only in the record.
    for (std::size_t i = 0; i < std::min(recorded.size(), now.size()); ++i) {
        if (recorded[i].number != now[i].number) {
            const bool recordedFirst = recorded[i].number < now[i].number;
            const std::string& number = recordedFirst ? recorded[i].number : now[i].number;
            return "学号" + shown(number, 30) +
                   (recordedFirst ? "：在记录中，重新分班中没有这个学号" : "：在重新分班中，记录中没有这个学号");
        }
        if (recorded[i].classNumber != now[i].classNumber) {
            return "学号" + shown(recorded[i].number, 30) + "：记录为" + classText(recorded[i].classNumber) +
                   "，重新分班为" + classText(now[i].classNumber);
        }
    }
    // Reached only when the shorter list equals the start of the longer, so the extra students all
    // stand at its end.
    if (recorded.size() != now.size()) {
        return "记录中有" + std::to_string(recorded.size()) + "名学生，重新分班有" + std::to_string(now.size()) + "名";
    }
    return {};
}

// Draws again from the record's own teacher list and number and compares place by place. It needs
// nothing from the new division, but divisionDifference calls it last, so a student's difference
// is reported first.
std::string teacherDifference(const record::DivisionRecord& made, Report& report) {
    if (!made.teacherDrawNumber) {
        report.checked("班主任抽签：无");
        return {};
    }
    const auto drawn = record::drawTeachers(made.teacherList, *made.teacherDrawNumber);
    for (std::size_t i = 0; i < std::max(drawn.size(), made.teachers.size()); ++i) {
        if (i >= drawn.size() || i >= made.teachers.size()) {
            return "记录中有" + std::to_string(made.teachers.size()) + "位班主任，重新抽签有" +
                   std::to_string(drawn.size()) + "位";
        }
        if (!(drawn[i] == made.teachers[i])) {
            return std::to_string(drawn[i].classNumber) + "班的班主任：记录为" + shown(made.teachers[i].teacher, 20) +
                   "，按号码" + std::to_string(*made.teacherDrawNumber) + "重新抽签为" + shown(drawn[i].teacher, 20);
        }
    }
    report.checked("班主任抽签：号码" + std::to_string(*made.teacherDrawNumber) + "，" +
                   std::to_string(made.teacherList.size()) + "位班主任" +
                   (made.formatVersion >= record::kSealedFormatVersion ? "，名单指纹" + made.teacherListFingerprint
                                                                       : std::string()) +
                   "，与重新抽签相同");
    return {};
}

// Now against the record: "" when all agree.
std::string divisionDifference(const record::DivisionRecord& made, const RunFingerprints& now,
                               const std::vector<record::Placement>& result, bool drawAnnounced, Report& report) {
    // The inputs are compared before the outcome: another roster or other rules can change the
    // classes too, and naming a student would then hide the cause.
    if (now.roster != made.rosterFingerprint) {
        return "名册指纹不同：记录为" + made.rosterFingerprint + "（" + std::to_string(made.rosterRows) +
               "人），名册为" + now.roster + "（" + std::to_string(now.rosterRows) + "人）";
    }
    if (now.rosterRows != made.rosterRows) {
        return "名册人数：记录为" + std::to_string(made.rosterRows) + "人，名册为" + std::to_string(now.rosterRows) +
               "人";
    }
    report.checked("名册指纹：" + now.roster + "（" + std::to_string(now.rosterRows) + "人），与名册相同");
    if (now.rules != made.rulesFingerprint) {
        return "规则指纹不同：记录为" + made.rulesFingerprint + "，所用规则为" + now.rules;
    }
    report.checked("规则指纹：" + now.rules + "（" +
                   (made.rules.empty() ? std::string("无规则") : std::to_string(made.rules.size()) + "条规则") +
                   "），与所用规则相同");
    report.checked("分班方法：" + methodText(made) + "，" + shown(made.classes, 8) + "个班");
    if (made.balanced) {
        report.checked(sizesText(made));
        report.checked("摇号号码：" + (made.drawNumber ? std::to_string(*made.drawNumber) : std::string("无")) +
                       (drawAnnounced ? "（与公布的相同）" : ""));
    }
    report.checked(movesText(made));
    // A list edited by hand names its first edited student, whether or not its fingerprint was taken again.
    const bool listFitsItsPrint =
        fingerprintOrEmpty(record::resultCanonicalForm(made.result)) == made.resultFingerprint;
    if (std::string student = studentDifference(made.result, result); !student.empty()) {
        // A list that does not fit its own fingerprint is the nearer explanation, so the version
        // note is added only when the list fits.
        if (!listFitsItsPrint) {
            student += "（记录中的结果指纹与其学生名单也不符：名单在分班之后被改动过）";
        } else if (made.programVersion != QUORVEL_VERSION) {
            // Another version may divide otherwise; the record names the one it was made by.
            student += "（记录由版本" + shown(made.programVersion, 20) + "做出，本程序为版本" QUORVEL_VERSION "）";
        }
        return student;
    }
    if (!listFitsItsPrint) {
        return "结果指纹与记录中的学生名单不符（结果指纹在分班之后被改动过）";
    }
    report.checked("分班结果：" + std::to_string(result.size()) + "名学生，结果指纹" + made.resultFingerprint +
                   "，与重新分班相同");
    return teacherDifference(made, report);
}

}  // namespace

int runVerify(const VerifyOptions& verify, const DivideOptions& given, std::ostream& out, std::ostream& err) {
    const std::string recordName = shown(files::displayPath(verify.recordFile), 200);
    const record::ParsedRecord parsed = record::readRecordFile(verify.recordFile);
    if (!parsed.record) {
        err << "quorvel-cli: " << recordName << "：" << shown(parsed.error, 400) << '\n';
        // The exit status sets a record flagged newerVersion apart from one that could not be read
        // for another reason.
        return parsed.newerVersion ? kUsage : kFailure;
    }
    std::optional<std::vector<std::string>> announcedTeachers;
    // The announced list is read and checked for duplicates before anything is written to `out`,
    // so a bad file leaves no half-finished report.
    if (given.teachersFile) {
        std::string error;
        announcedTeachers = record::readTeachers(*given.teachersFile, error);
        if (announcedTeachers) {
            error = record::duplicateTeacherRefusal(*announcedTeachers);
        }
        if (!error.empty()) {
            err << "quorvel-cli: " << shown(error, 400) << '\n';
            return kFailure;
        }
    }
    const record::DivisionRecord& made = *parsed.record;
    Report report(out);
    report.checked("分班记录：格式" + std::to_string(made.formatVersion) + "，程序版本" +
                   shown(made.programVersion, 64) + "，时间" + shown(made.madeAt, 30));
    const bool ownRules = !given.rulesFile.has_value();
    if (const std::string self = recordDifference(parsed, verify, given, ownRules, report); !self.empty()) {
        return report.differs(self);
    }
    if (announcedTeachers) {
        if (const std::string teachers = announcedTeachersDifference(made, *announcedTeachers); !teachers.empty()) {
            return report.differs(teachers);
        }
    }
    // Made only after the checks that need no division have passed. It lives until runDivision has
    // returned, so its destructor removes the data and rules files once the run is done with them.
    const TemporaryDataFolder folder;
    if (folder.path().empty()) {
        err << "quorvel-cli: 无法在临时文件夹中建立核对用的文件夹\n";
        return kFailure;
    }
    const DivideOptions options = optionsOf(made, given, folder.path());
    // The condition protects the user's file: when one was named, options.rulesFile is that very
    // path, and writing here would overwrite it.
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
            err << "quorvel-cli: 无法计算指纹：" << oneLine(failed) << '\n';
            return static_cast<int>(kFailure);
        }
        // has_value() is enough to report the draw number as the announced one, since
        // recordDifference has already ended the run if the two differed.
        const std::string difference = divisionDifference(made, *now, record::resultOf(context.window.divisionList),
                                                          given.drawNumber.has_value(), report);
        return difference.empty() ? report.agrees() : report.differs(difference);
    });
}

}  // namespace quorvel::batch
