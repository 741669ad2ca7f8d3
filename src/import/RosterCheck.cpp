#include "import/RosterCheck.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::import {
namespace {

// Fields 1 to 6 of the student row, by name; the staged roster table stores the scores as integers.
constexpr int kFields = 6;
constexpr int kNumber = 0, kName = 1, kGender = 2, kFirstScore = 3;

const std::array<std::string, kFields>& fieldNames() {
    static const std::array<std::string, kFields> names = {text::gbk("学号"),       text::gbk("姓名"),
                                                           text::gbk("性别"),       text::gbk("指标分数一"),
                                                           text::gbk("指标分数二"), text::gbk("总分")};
    return names;
}

using Row = std::array<std::string, kFields>;

// Hands every record of the table at path to `take` (which may move its cells away), one at a time,
// so that a caller keeping less than the whole row holds less; false (error set) when the table
// neither opens nor is current.
bool readTable(tables::TableStore& store, const std::filesystem::path& path, std::string& error,
               const std::function<void(Row&)>& take) {
    if (!store.open(path) && !store.isCurrent(path)) {
        error = store.lastError().empty() ? "cannot open " + path.string() : store.lastError();
        return false;
    }
    // Each field's number once, not its name on every record; a field the table lacks reads as "".
    std::array<int, kFields> numbers{};
    for (int number = 1; number <= store.fieldCount(); ++number) {
        const std::string name = store.fieldName(number);
        for (std::size_t field = 0; field < numbers.size(); ++field) {
            if (numbers[field] == 0 && fieldNames()[field] == name) {
                numbers[field] = number;
            }
        }
    }
    Row row;
    store.goToFirst();
    while (!store.afterLast()) {
        for (std::size_t field = 0; field < numbers.size(); ++field) {
            tables::FieldValue value = store.read(numbers[field]);
            if (auto* text = std::get_if<std::string>(&value)) {
                row[field] = std::move(*text);
            } else {
                row[field] = tables::fieldText(value);
            }
        }
        take(row);
        store.skip();
    }
    store.close();
    return true;
}

bool isBlankRecord(const Row& row) {
    for (const auto& cell : row) {
        if (!cell.empty()) {
            return false;
        }
    }
    return true;
}

// Empty, or blanks only (full-width ones included): what every list shows as no 学号.
bool isBlankNumber(const std::string& number) {
    return text::fullWidthToAscii(number).find_first_not_of(" \t") == std::string::npos;
}

// 学号, 姓名 and 性别 in one key; a table text never holds a zero byte, so zeros keep them apart.
std::string identityOf(const Row& row) {
    std::string key;
    key.reserve(row[kNumber].size() + row[kName].size() + row[kGender].size() + 2);
    key.append(row[kNumber]).append(1, '\0').append(row[kName]).append(1, '\0').append(row[kGender]);
    return key;
}

// A text as shown in a finding: one line, so CR, LF and tab are written as \r, \n and \t.
std::string shown(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string quoted(const std::string& value) { return text::gbk("「") + shown(value) + text::gbk("」"); }

// The words of one finding, without its kind:
//   学号 004  姓名 赵六  性别「M」          (left out; a score finding names its score fields)
//   学号「007」  姓名 张三、李四            (shared 学号, and likewise an empty one)
std::string findingText(const RosterFinding& finding) {
    const bool numberAtFault = finding.kind == FindingKind::DuplicateNumber || finding.kind == FindingKind::EmptyNumber;
    std::string line = text::gbk("学号") + (numberAtFault ? quoted(finding.number) : " " + shown(finding.number));
    line += text::gbk("  姓名 ");
    for (std::size_t i = 0; i < finding.names.size(); ++i) {
        line += (i ? text::gbk("、") : std::string()) + shown(finding.names[i]);
    }
    for (const FindingCell& cell : finding.cells) {
        line += "  " + cell.field + quoted(cell.text);
    }
    return line;
}

// "缺少列：指标分数一，该项全部按0分计": the field and what its absence does to every student.
std::string missingColumnText(const std::string& field) {
    const auto& names = fieldNames();
    const char* consequence = "该项全部为空";
    if (field == names[kGender]) {
        consequence = "所有学生都不会分到任何班级";
    } else if (field == names[kNumber]) {
        consequence = "该项全部为空，无法按学号手动分班";
    } else if (field == names[kFirstScore] || field == names[kFirstScore + 1] || field == names[kFirstScore + 2]) {
        consequence = "该项全部按0分计";
    }
    return text::gbk("缺少列：") + field + text::gbk("，") + text::gbk(consequence);
}

struct KindWords {
    FindingKind kind;
    const char* label;    // leads each line on standard error
    const char* heading;  // follows "以下" and the count
};

constexpr std::array<KindWords, 4> kKinds = {{
    {FindingKind::LeftOut, "性别无法识别", "名学生性别无法识别，不会分到任何班级："},
    {FindingKind::ScoreNotANumber, "分数不是数字", "名学生的分数不是数字，按0分计算："},
    {FindingKind::DuplicateNumber, "学号重复", "个学号重复，按学号手动分班时无法区分："},
    {FindingKind::EmptyNumber, "学号为空", "名学生没有学号，无法按学号手动分班："},
}};

}  // namespace

int RosterFindings::findingCount(FindingKind kind) const {
    int count = 0;
    for (const auto& finding : findings) {
        count += finding.kind == kind ? 1 : 0;
    }
    return count;
}

int RosterFindings::studentCount(FindingKind kind) const {
    int count = 0;
    for (const auto& finding : findings) {
        count += finding.kind == kind ? static_cast<int>(finding.names.size()) : 0;
    }
    return count;
}

RosterFindings checkRoster(tables::TableStore& store, const tables::DataPaths& paths,
                           const std::vector<std::string>& missingColumns) {
    RosterFindings result;
    std::vector<Row> rows;
    if (!readTable(store, paths.roster(), result.error, [&](Row& row) { rows.push_back(std::move(row)); })) {
        return result;
    }
    const std::vector<Row>* roster = &rows;
    // Of the staged roster only the identities are kept, not its rows.
    std::unordered_map<std::string, int> stagedCount;
    stagedCount.reserve(rows.size());
    if (!readTable(store, paths.staged(), result.error, [&](Row& row) { ++stagedCount[identityOf(row)]; })) {
        return result;
    }
    result.checked = true;

    // A roster record is staged when the staged roster table holds a record with the same 学号, 姓名
    // and 性别 that no earlier roster record has claimed; the scores are not compared, since the
    // staging stores them as whole numbers.
    std::array<bool, 3> scoreColumnUsed{};
    std::vector<int> stagedRecords;  // positions in *roster
    std::vector<RosterFinding> leftOut;
    for (std::size_t i = 0; i < roster->size(); ++i) {
        const Row& row = (*roster)[i];
        if (isBlankRecord(row)) {
            continue;
        }
        ++result.students;
        for (std::size_t score = 0; score < scoreColumnUsed.size(); ++score) {
            scoreColumnUsed[score] = scoreColumnUsed[score] || !row[kFirstScore + score].empty();
        }
        const auto found = stagedCount.find(identityOf(row));
        if (found != stagedCount.end() && found->second > 0) {
            --found->second;
            stagedRecords.push_back(static_cast<int>(i));
        } else {
            leftOut.push_back({FindingKind::LeftOut,
                               static_cast<int>(i) + 1,
                               row[kNumber],
                               {row[kName]},
                               {{fieldNames()[kGender], row[kGender]}}});
        }
    }

    std::vector<RosterFinding> scores, duplicates, emptyNumbers;
    struct FirstWithNumber {
        int record;             // position in *roster
        std::size_t duplicate;  // index into duplicates once a second student has the 学号
    };
    constexpr std::size_t kUnique = static_cast<std::size_t>(-1);
    std::unordered_map<std::string_view, FirstWithNumber> byNumber;  // views of *roster's cells
    byNumber.reserve(stagedRecords.size());
    for (const int i : stagedRecords) {
        const Row& row = (*roster)[static_cast<std::size_t>(i)];
        RosterFinding bad{FindingKind::ScoreNotANumber, i + 1, row[kNumber], {row[kName]}, {}};
        for (std::size_t score = 0; score < scoreColumnUsed.size(); ++score) {
            const std::string& cell = row[kFirstScore + score];
            const bool notANumber = cell.empty() ? scoreColumnUsed[score] : !text::startsWithNumber(cell);
            if (notANumber) {
                bad.cells.push_back({fieldNames()[kFirstScore + score], cell});
            }
        }
        if (!bad.cells.empty()) {
            scores.push_back(std::move(bad));
        }

        if (isBlankNumber(row[kNumber])) {
            emptyNumbers.push_back({FindingKind::EmptyNumber, i + 1, row[kNumber], {row[kName]}, {}});
            continue;
        }
        const auto [at, first] = byNumber.try_emplace(std::string_view(row[kNumber]), FirstWithNumber{i, kUnique});
        if (!first) {
            if (at->second.duplicate == kUnique) {
                at->second.duplicate = duplicates.size();
                const int earlier = at->second.record;
                duplicates.push_back({FindingKind::DuplicateNumber,
                                      earlier + 1,
                                      row[kNumber],
                                      {(*roster)[static_cast<std::size_t>(earlier)][kName]},
                                      {}});
            }
            duplicates[at->second.duplicate].names.push_back(row[kName]);
        }
    }

    for (const std::string& field : missingColumns) {
        result.findings.push_back({FindingKind::MissingColumn, 0, {}, {}, {{field, {}}}});
    }
    for (auto* group : {&leftOut, &scores, &duplicates, &emptyNumbers}) {
        for (auto& finding : *group) {
            result.findings.push_back(std::move(finding));
        }
    }
    return result;
}

std::string rosterCheckTitle() { return text::gbk("提示"); }

std::string rosterCheckMessage(const RosterFindings& findings) {
    if (!findings.any()) {
        return {};
    }
    // Missing columns first, one line each: they explain the findings that follow.
    std::string message;
    for (const RosterFinding& finding : findings.findings) {
        if (finding.kind == FindingKind::MissingColumn) {
            message += missingColumnText(finding.cells.front().field) + text::gbk("。") + "\n";
        }
    }
    if (!message.empty()) {
        message += "\n";
    }
    message += text::gbk("名册共") + text::fromInteger(findings.students) + text::gbk("名学生，其中") +
               text::fromInteger(findings.studentCount(FindingKind::LeftOut)) + text::gbk("名不会分到任何班级。") +
               "\n";
    for (const KindWords& words : kKinds) {
        const int count = findings.findingCount(words.kind);
        if (count == 0) {
            continue;
        }
        message += "\n" + text::gbk("以下") + text::fromInteger(count) + text::gbk(words.heading) + "\n";
        int lines = 0;
        for (const RosterFinding& finding : findings.findings) {
            if (finding.kind == words.kind && lines++ < kMaxLinesPerKind) {
                message += findingText(finding) + "\n";
            }
        }
        if (count > kMaxLinesPerKind) {
            message +=
                text::gbk("……等") + text::fromInteger(findings.studentCount(words.kind)) + text::gbk("人") + "\n";
        }
    }
    message.pop_back();  // no line break after the last line
    return message;
}

std::vector<std::string> rosterFindingLines(const RosterFindings& findings) {
    std::vector<std::string> lines;
    for (const RosterFinding& finding : findings.findings) {
        if (finding.kind == FindingKind::MissingColumn) {
            lines.push_back(missingColumnText(finding.cells.front().field));
        }
        for (const KindWords& words : kKinds) {
            if (words.kind == finding.kind) {
                lines.push_back(text::gbk(words.label) + text::gbk("：") + findingText(finding));
            }
        }
    }
    return lines;
}

}  // namespace quorvel::import
