#include "record/DivisionRecord.h"

#include <charconv>
#include <ctime>
#include <functional>
#include <map>

#include "platform/files/AtomicFile.h"
#include "record/RecordText.h"

namespace quorvel::record {
namespace {

constexpr std::string_view kFormatKey = "分班记录格式";

void line(std::string& text, const std::string& key, std::vector<std::string> fields = {}) {
    fields.insert(fields.begin(), key);
    text += joinedFields(fields) + '\n';
}

std::string numberText(std::uint64_t number) { return std::to_string(number); }

template <typename Number>
std::optional<Number> wholeNumber(const std::string& digits) {
    Number value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string recordText(const DivisionRecord& record) {
    std::string text;
    line(text, std::string(kFormatKey), {std::to_string(record.formatVersion)});
    line(text, "程序版本", {record.programVersion});
    line(text, "时间", {record.madeAt});
    line(text, "名册指纹", {record.rosterFingerprint});
    line(text, "名册人数", {std::to_string(record.rosterRows)});
    line(text, "规则指纹", {record.rulesFingerprint});
    if (record.rules.empty()) {
        line(text, "规则", {std::string(kNoRules)});
    }
    for (const auto& rule : record.rules) {
        line(text, "规则", rule);
    }
    line(text, "分班方法", {record.balanced ? "balanced" : "plain"});
    line(text, "班级数", {record.classes});
    for (const auto& [field, title] : record.columns) {
        line(text, "对应列", {field, title});
    }
    if (record.totalFromScores) {
        line(text, "总分取两项分数之和");
    }
    for (const auto& [title, kind] : record.columnKinds) {
        line(text, "列类别", {title, kind == tables::ExtraColumn::Kind::Subject ? "学科" : "类别"});
    }
    if (record.balanceSubjects) {
        line(text, "均衡学科", *record.balanceSubjects);
    }
    if (record.spreadCategories) {
        line(text, "均衡类别", *record.spreadCategories);
    }
    for (const auto& [classNumber, students] : record.classSizes) {
        line(text, "班级人数", {std::to_string(classNumber), std::to_string(students)});
    }
    if (record.drawNumber) {
        line(text, "摇号号码", {numberText(*record.drawNumber)});
    }
    for (const auto& [number, classNumber] : record.moves) {
        line(text, "调动", {number, classNumber});
    }
    if (record.teacherDrawNumber) {
        line(text, "班主任抽签号码", {numberText(*record.teacherDrawNumber)});
        line(text, "班主任名单", record.teacherList);
    }
    for (const TeacherAssignment& assignment : record.teachers) {
        line(text, "班主任", {std::to_string(assignment.classNumber), assignment.teacher});
    }
    line(text, "结果指纹", {record.resultFingerprint});
    line(text, "结果人数", {std::to_string(record.result.size())});
    for (const Placement& placement : record.result) {
        line(text, "学生", {placement.number, std::to_string(placement.classNumber)});
    }
    return text;
}

namespace {

// What one key does with its fields (the key itself removed); false refuses them.
using Reader = std::function<bool(DivisionRecord&, const std::vector<std::string>&)>;

template <typename Number>
Reader single(Number DivisionRecord::*member) {
    return [member](DivisionRecord& record, const std::vector<std::string>& fields) {
        const auto value = fields.size() == 1 ? wholeNumber<Number>(fields[0]) : std::nullopt;
        if (value) {
            record.*member = *value;
        }
        return value.has_value();
    };
}

Reader textField(std::string DivisionRecord::*member) {
    return [member](DivisionRecord& record, const std::vector<std::string>& fields) {
        record.*member = fields.size() == 1 ? fields[0] : std::string();
        return fields.size() == 1;
    };
}

Reader optionalNumber(std::optional<std::uint64_t> DivisionRecord::*member) {
    return [member](DivisionRecord& record, const std::vector<std::string>& fields) {
        const auto value = fields.size() == 1 ? wholeNumber<std::uint64_t>(fields[0]) : std::nullopt;
        record.*member = value;
        return value.has_value();
    };
}

Reader titles(std::optional<std::vector<std::string>> DivisionRecord::*member) {
    return [member](DivisionRecord& record, const std::vector<std::string>& fields) {
        record.*member = fields;
        return true;
    };
}

Reader pairOfTexts(std::vector<std::pair<std::string, std::string>> DivisionRecord::*member) {
    return [member](DivisionRecord& record, const std::vector<std::string>& fields) {
        if (fields.size() != 2) {
            return false;
        }
        (record.*member).emplace_back(fields[0], fields[1]);
        return true;
    };
}

bool readRule(DivisionRecord& record, const std::vector<std::string>& fields) {
    if (fields.size() == 1 && fields[0] == kNoRules) {
        return true;
    }
    if (fields.size() < 2 || (fields[0] != "指定班级" && fields[0] != "同班" && fields[0] != "分开")) {
        return false;
    }
    record.rules.push_back(fields);
    return true;
}

bool readMethod(DivisionRecord& record, const std::vector<std::string>& fields) {
    record.balanced = fields.size() == 1 && fields[0] == "balanced";
    return fields.size() == 1 && (fields[0] == "plain" || fields[0] == "balanced");
}

bool readColumnKind(DivisionRecord& record, const std::vector<std::string>& fields) {
    using Kind = tables::ExtraColumn::Kind;
    if (fields.size() != 2 || (fields[1] != "学科" && fields[1] != "类别")) {
        return false;
    }
    record.columnKinds.emplace_back(fields[0], fields[1] == "学科" ? Kind::Subject : Kind::Category);
    return true;
}

bool readClassSize(DivisionRecord& record, const std::vector<std::string>& fields) {
    const auto classNumber = fields.size() == 2 ? wholeNumber<std::int32_t>(fields[0]) : std::nullopt;
    const auto students = fields.size() == 2 ? wholeNumber<std::int32_t>(fields[1]) : std::nullopt;
    if (!classNumber || !students) {
        return false;
    }
    record.classSizes.emplace_back(*classNumber, *students);
    return true;
}

bool readTeacher(DivisionRecord& record, const std::vector<std::string>& fields) {
    const auto classNumber = fields.size() == 2 ? wholeNumber<std::int32_t>(fields[0]) : std::nullopt;
    if (!classNumber) {
        return false;
    }
    record.teachers.push_back({*classNumber, fields[1]});
    return true;
}

bool readStudent(DivisionRecord& record, const std::vector<std::string>& fields) {
    const auto classNumber = fields.size() == 2 ? wholeNumber<std::int32_t>(fields[1]) : std::nullopt;
    if (!classNumber) {
        return false;
    }
    record.result.push_back({fields[0], *classNumber});
    return true;
}

const std::map<std::string, Reader, std::less<>>& readers() {
    static const std::map<std::string, Reader, std::less<>> table = {
        {"程序版本", textField(&DivisionRecord::programVersion)},
        {"时间", textField(&DivisionRecord::madeAt)},
        {"名册指纹", textField(&DivisionRecord::rosterFingerprint)},
        {"名册人数", single(&DivisionRecord::rosterRows)},
        {"规则指纹", textField(&DivisionRecord::rulesFingerprint)},
        {"规则", readRule},
        {"分班方法", readMethod},
        {"班级数", textField(&DivisionRecord::classes)},
        {"对应列", pairOfTexts(&DivisionRecord::columns)},
        {"总分取两项分数之和",
         [](DivisionRecord& record, const std::vector<std::string>& fields) {
             record.totalFromScores = true;
             return fields.empty();
         }},
        {"列类别", readColumnKind},
        {"均衡学科", titles(&DivisionRecord::balanceSubjects)},
        {"均衡类别", titles(&DivisionRecord::spreadCategories)},
        {"班级人数", readClassSize},
        {"摇号号码", optionalNumber(&DivisionRecord::drawNumber)},
        {"调动", pairOfTexts(&DivisionRecord::moves)},
        {"班主任抽签号码", optionalNumber(&DivisionRecord::teacherDrawNumber)},
        {"班主任名单",
         [](DivisionRecord& record, const std::vector<std::string>& fields) {
             record.teacherList = fields;
             return true;
         }},
        {"班主任", readTeacher},
        {"结果指纹", textField(&DivisionRecord::resultFingerprint)},
        {"结果人数", [](DivisionRecord&, const std::vector<std::string>& fields) { return fields.size() == 1; }},
        {"学生", readStudent},
    };
    return table;
}

// The lines of `text` (LF, a CR before it dropped), the last one without LF included when not empty.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view current = text.substr(0, end);
        if (current.ends_with('\r')) {
            current.remove_suffix(1);
        }
        lines.push_back(current);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

}  // namespace

ParsedRecord parseRecord(const std::string& recordBytes) {
    ParsedRecord parsed;
    std::string_view text = recordBytes;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);  // an editor's byte-order mark
    }
    const std::vector<std::string_view> lines = linesOf(text);
    const auto first = lines.empty() ? std::nullopt : splitFields(lines[0]);
    if (!first || first->size() != 2 || (*first)[0] != kFormatKey) {
        parsed.error = "not a division record (its first line must be 分班记录格式 and a version)";
        return parsed;
    }
    const auto version = wholeNumber<int>((*first)[1]);
    if (!version || *version < 1) {
        parsed.error = "the record's format version is not a whole number from 1: " + (*first)[1];
        return parsed;
    }
    if (*version > kRecordFormatVersion) {
        parsed.newerVersion = true;
        parsed.error = "the record is of format version " + std::to_string(*version) + ", newer than this program's " +
                       std::to_string(kRecordFormatVersion) + "; use a newer quorvel-cli";
        return parsed;
    }
    DivisionRecord record;
    record.formatVersion = *version;
    std::size_t resultCount = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        auto fields = splitFields(lines[i]);
        const std::string lineName = "line " + std::to_string(i + 1);
        if (!fields) {
            parsed.error = "the record's " + lineName + " has an unknown escape";
            return parsed;
        }
        const std::string key = fields->front();
        fields->erase(fields->begin());
        const auto reader = readers().find(key);
        if (reader == readers().end() || !reader->second(record, *fields)) {
            parsed.error = "the record's " + lineName + " is not understood: " + key;
            return parsed;
        }
        if (key == "结果人数") {
            resultCount = wholeNumber<std::size_t>(fields->front()).value_or(SIZE_MAX);
        }
    }
    if (record.rosterFingerprint.empty() || record.rulesFingerprint.empty() || record.resultFingerprint.empty() ||
        record.classes.empty()) {
        parsed.error = "the record lacks a fingerprint or the class count";
        return parsed;
    }
    if (resultCount != record.result.size()) {
        parsed.error = "the record says 结果人数 " + std::to_string(resultCount) + " but lists " +
                       std::to_string(record.result.size()) + " students";
        return parsed;
    }
    parsed.record = std::move(record);
    return parsed;
}

std::string writeRecord(const std::filesystem::path& path, const DivisionRecord& record) {
    const files::ReplaceResult written = files::replaceFile(path, recordText(record));
    if (written.ok()) {
        return {};
    }
    return "cannot write the division record " + files::displayPath(path) + ": " + written.code.message();
}

std::string currentTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return buffer;
}

}  // namespace quorvel::record
