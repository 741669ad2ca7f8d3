#include "import/RosterCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "tables/ExtraTable.h"
#include "text/Convert.h"
#include "text/Gb18030.h"
#include "text/LineEscape.h"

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

using Row = std::array<std::string_view, kFields>;

// The six fields of every record of one open table, as views into the table (a text field) or into
// texts kept here (an integer field, in decimal; a field the table lacks reads as ""). Valid while
// the table stays open and unchanged.
class TableRows {
public:
    explicit TableRows(const tables::TableData& table) : m_table(table) {
        for (std::size_t field = 0; field < m_fields.size(); ++field) {
            m_fields[field] = table.field(fieldNames()[field]);
        }
    }
    std::size_t size() const { return m_table.recordCount(); }
    Row row(std::size_t index) {
        Row row;
        for (std::size_t field = 0; field < m_fields.size(); ++field) {
            row[field] = cell(index, field);
        }
        return row;
    }
    std::string_view cell(std::size_t index, std::size_t field) {
        const tables::FieldDef* def = m_fields[field];
        if (def == nullptr) {
            return {};
        }
        const char* record = m_table.record(index);
        if (def->type == tables::FieldType::Text) {
            return tables::textIn(record, *def);
        }
        return m_numbers.emplace_back(text::fromInteger(tables::integerIn(record, *def)));
    }

private:
    const tables::TableData& m_table;
    std::array<const tables::FieldDef*, kFields> m_fields{};
    std::deque<std::string> m_numbers;  // stable addresses for the views
};

// Opens the table at path (or finds it current) and hands it over; false (error set) when it
// neither opens nor is current.
const tables::TableData* openTable(tables::TableStore& store, const std::filesystem::path& path, std::string& error) {
    if (!store.open(path) && !store.isCurrent(path)) {
        error = store.lastError().empty() ? "cannot open " + path.string() : store.lastError();
        return nullptr;
    }
    return store.currentData();
}

// 学号, 姓名 and 性别: what ties a staged record to its roster record.
struct Identity {
    std::string_view number, name, gender;
    friend bool operator==(const Identity&, const Identity&) = default;
};

struct IdentityHash {
    std::size_t operator()(const Identity& identity) const {
        const std::hash<std::string_view> hash;
        std::size_t h = hash(identity.number);
        h = h * 31 + hash(identity.name);
        return h * 31 + hash(identity.gender);
    }
};

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>()(key); }

// Keys of one pass over a roster, each with a value, in one block of slots probed in turn: a hundred
// thousand students cost no allocation per student and no pointer to follow per lookup. A key may be
// added more than once; each addition is an entry of its own.
template <typename Key, typename Hash>
class FlatIndex {
public:
    explicit FlatIndex(std::size_t entries) {
        std::size_t slots = 16;
        while (slots < 2 * entries) {
            slots *= 2;
        }
        m_slots.assign(slots, Slot{});
        m_entries.reserve(entries);
    }
    // The value of a new entry, to be set.
    int& add(const Key& key) {
        Slot* slot = probe(key, [](const Entry&) { return false; });
        slot->entry = static_cast<std::int32_t>(m_entries.size());
        return m_entries.emplace_back(Entry{key, 0}).value;
    }
    // The first entry of that key whose value `wanted` accepts, or nullptr.
    template <typename Wanted>
    int* find(const Key& key, Wanted wanted) {
        Slot* slot = probe(key, [&](const Entry& entry) { return wanted(entry.value); });
        return slot->entry < 0 ? nullptr : &m_entries[static_cast<std::size_t>(slot->entry)].value;
    }
    int* find(const Key& key) {
        return find(key, [](int) { return true; });
    }

private:
    struct Entry {
        Key key;
        int value;
    };
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t entry = -1;  // into m_entries; -1 while free
    };
    // The slot of the first entry of the key that `stop` accepts, or else the free slot ending the
    // key's run (its hash already set).
    template <typename Stop>
    Slot* probe(const Key& key, Stop stop) {
        const std::size_t full = Hash()(key);
        const auto hash = static_cast<std::uint32_t>(full ^ (full >> 32));
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = full & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.entry < 0) {
                slot.hash = hash;
                return &slot;
            }
            const Entry& entry = m_entries[static_cast<std::size_t>(slot.entry)];
            if (slot.hash == hash && entry.key == key && stop(entry)) {
                return &slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
};

struct TextHash {
    std::size_t operator()(std::string_view key) const { return hashOf(key); }
};

Identity identityOf(const Row& row) { return {row[kNumber], row[kName], row[kGender]}; }

Identity identityOf(TableRows& rows, std::size_t index) {
    return {rows.cell(index, kNumber), rows.cell(index, kName), rows.cell(index, kGender)};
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
bool isBlankNumber(std::string_view number) {
    return text::fullWidthToAscii(number).find_first_not_of(" \t") == std::string::npos;
}

// A text as shown in a finding: one line, so CR, LF and tab are written as \r, \n and \t.
std::string shown(const std::string& value) { return text::escapedForLine(value, text::Backslash::Kept); }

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

constexpr std::array<KindWords, 5> kKinds = {{
    {FindingKind::LeftOut, "性别无法识别", "名学生性别无法识别，不会分到任何班级："},
    {FindingKind::ScoreNotANumber, "分数不是数字", "名学生的分数不是数字，按0分计算："},
    {FindingKind::SubjectNotANumber, "学科成绩不是数字", "名学生的学科成绩不是数字，按缺少成绩计算："},
    {FindingKind::DuplicateNumber, "学号重复", "个学号重复，按学号手动分班时无法区分："},
    {FindingKind::EmptyNumber, "学号为空", "名学生没有学号，无法按学号手动分班："},
}};

// The subject cells of the extra table that hold a text, one finding per staged student, in roster
// order. Nothing when the roster has no extra table or it does not match the staged roster table row
// for row: then it is not the one this staging wrote, and the division will not use it either.
std::vector<RosterFinding> subjectTexts(const tables::DataPaths& paths, TableRows& stagedRows,
                                        const std::vector<int>& rosterPositionOf) {
    std::string error;
    const auto extras = tables::readExtraTable(paths, error);
    std::vector<RosterFinding> findings;
    if (!extras || extras->cells.size() != stagedRows.size()) {
        return findings;
    }
    for (std::size_t row = 0; row < extras->cells.size(); ++row) {
        if (extras->numbers[row] != stagedRows.cell(row, kNumber)) {
            return {};
        }
        std::vector<FindingCell> texts;
        for (std::size_t column = 0; column < extras->columns.size(); ++column) {
            const std::string& cell = extras->cells[row][column];
            if (extras->columns[column].kind == tables::ExtraColumn::Kind::Subject && !cell.empty() &&
                tables::subjectHundredths(cell) == tables::kMissingHundredths) {
                texts.push_back({extras->columns[column].title, cell});
            }
        }
        if (!texts.empty()) {
            findings.push_back({FindingKind::SubjectNotANumber,
                                rosterPositionOf[row] + 1,
                                std::string(stagedRows.cell(row, kNumber)),
                                {std::string(stagedRows.cell(row, kName))},
                                std::move(texts)});
        }
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const RosterFinding& a, const RosterFinding& b) { return a.record < b.record; });
    return findings;
}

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
    // Both tables stay open while they are compared, and the comparison works on views into them.
    const tables::TableData* rosterTable = openTable(store, paths.roster(), result.error);
    if (rosterTable == nullptr) {
        return result;
    }
    // The roster's rows are taken from the table as they are needed, not copied out: its fields are
    // texts, so a row is six views and costs nothing to take again.
    TableRows rosterRows(*rosterTable);
    const tables::TableData* stagedTable = openTable(store, paths.staged(), result.error);
    if (stagedTable == nullptr) {
        store.close();
        return result;
    }
    TableRows stagedRows(*stagedTable);
    // Each staged record once, its value its position + 1 until a roster record claims it, then negated.
    FlatIndex<Identity, IdentityHash> staged(stagedRows.size());
    for (std::size_t i = 0; i < stagedRows.size(); ++i) {
        staged.add(identityOf(stagedRows, i)) = static_cast<int>(i) + 1;
    }
    std::vector<int> rosterPositionOf(stagedRows.size(), -1);  // by staged position
    result.checked = true;

    // A roster record is staged when the staged roster table holds a record with the same 学号, 姓名
    // and 性别 that no earlier roster record has claimed; the scores are not compared, since the
    // staging stores them as whole numbers.
    std::array<bool, 3> scoreColumnUsed{};
    std::vector<int> stagedRecords;  // positions in the roster
    std::vector<RosterFinding> leftOut;
    for (std::size_t i = 0; i < rosterRows.size(); ++i) {
        const Row row = rosterRows.row(i);
        if (isBlankRecord(row)) {
            continue;
        }
        ++result.students;
        for (std::size_t score = 0; score < scoreColumnUsed.size(); ++score) {
            scoreColumnUsed[score] = scoreColumnUsed[score] || !row[kFirstScore + score].empty();
        }
        if (int* unclaimed = staged.find(identityOf(row), [](int left) { return left > 0; })) {
            rosterPositionOf[static_cast<std::size_t>(*unclaimed - 1)] = static_cast<int>(i);
            *unclaimed = -*unclaimed;
            stagedRecords.push_back(static_cast<int>(i));
        } else {
            leftOut.push_back({FindingKind::LeftOut,
                               static_cast<int>(i) + 1,
                               std::string(row[kNumber]),
                               {std::string(row[kName])},
                               {{fieldNames()[kGender], std::string(row[kGender])}}});
        }
    }

    std::vector<RosterFinding> scores, duplicates, emptyNumbers;
    struct FirstWithNumber {
        int record;             // position in the roster
        std::size_t duplicate;  // index into duplicates once a second student has the 学号
    };
    constexpr std::size_t kUnique = static_cast<std::size_t>(-1);
    // 学号 → the first record with it (views of the roster's cells); a second one gives a finding.
    FlatIndex<std::string_view, TextHash> byNumber(stagedRecords.size());
    std::vector<FirstWithNumber> firsts;
    firsts.reserve(stagedRecords.size());
    for (const int i : stagedRecords) {
        const Row row = rosterRows.row(static_cast<std::size_t>(i));
        std::vector<FindingCell> badScores;
        for (std::size_t score = 0; score < scoreColumnUsed.size(); ++score) {
            const std::string_view cell = row[kFirstScore + score];
            const bool notANumber = cell.empty() ? scoreColumnUsed[score] : !text::startsWithNumber(cell);
            if (notANumber) {
                badScores.push_back({fieldNames()[kFirstScore + score], std::string(cell)});
            }
        }
        if (!badScores.empty()) {
            scores.push_back({FindingKind::ScoreNotANumber,
                              i + 1,
                              std::string(row[kNumber]),
                              {std::string(row[kName])},
                              std::move(badScores)});
        }

        if (isBlankNumber(row[kNumber])) {
            emptyNumbers.push_back(
                {FindingKind::EmptyNumber, i + 1, std::string(row[kNumber]), {std::string(row[kName])}, {}});
            continue;
        }
        const int* known = byNumber.find(row[kNumber]);
        if (known == nullptr) {
            byNumber.add(row[kNumber]) = static_cast<int>(firsts.size());
            firsts.push_back({i, kUnique});
        } else {
            FirstWithNumber& first = firsts[static_cast<std::size_t>(*known)];
            if (first.duplicate == kUnique) {
                first.duplicate = duplicates.size();
                const int earlier = first.record;
                duplicates.push_back({FindingKind::DuplicateNumber,
                                      earlier + 1,
                                      std::string(row[kNumber]),
                                      {std::string(rosterRows.cell(static_cast<std::size_t>(earlier), kName))},
                                      {}});
            }
            duplicates[first.duplicate].names.emplace_back(row[kName]);
        }
    }

    std::vector<RosterFinding> subjects = subjectTexts(paths, stagedRows, rosterPositionOf);
    store.close();                                     // the staged roster table, current
    store.close(tables::displayPath(paths.roster()));  // the roster table, open below it

    for (const std::string& field : missingColumns) {
        result.findings.push_back({FindingKind::MissingColumn, 0, {}, {}, {{field, {}}}});
    }
    for (auto* group : {&leftOut, &scores, &subjects, &duplicates, &emptyNumbers}) {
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
