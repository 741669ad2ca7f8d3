/*
 * Parses a division record from bytes that arrive in pieces, checking it line by line.
 * RecordReader::add cuts out the lines and gives each to State::take, which checks text, limits
 * and the order of keys, feeds the line to the seal's hash and passes the fields to takeFields for
 * their values. RecordReader::finish takes a last line without LF and makes the checks that need
 * the whole record. The first refusal is kept, stops the reading and becomes the error returned.
 * Fingerprints are checked for their shape only; the computed seal is handed out beside the
 * written one.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "record/DivisionRecord.h"
#include "record/RecordText.h"
#include "record/Sha256.h"
#include "text/Gb18030.h"
#include "text/LineEscape.h"

// The reading of a record (RecordReader): on its own, so that the fuzzing harness builds it with the
// field escapes and SHA-256 alone.

namespace quorvel::record {
namespace {

// Must stay equal to the name of kVersionKey in kKeys: takeFirst compares with this one, while
// later lines are looked up in the table.
constexpr std::string_view kFormatKey = "分班记录格式";

template <typename Number>
std::optional<Number> wholeNumber(std::string_view digits) {
    // Digits are checked first because from_chars would take a minus sign for a signed type.
    // Leading zeros pass, so "007" gives 7.
    Number value{};
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // A value too large for Number comes back as an error, so 4294967296 read as a 32-bit number
    // gives nullopt instead of a wrapped value.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// A whole number that may be negative (a lock's class as the rules file gives it).
std::optional<std::int32_t> signedNumber(std::string_view text) {
    const bool negative = text.starts_with('-');
    const auto value = wholeNumber<std::int64_t>(negative ? text.substr(1) : text);
    // The magnitude is held in 64 bits because the negative side reaches one further:
    // "-2147483648" passes, "2147483648" does not. A second minus sign fails in wholeNumber.
    if (!value || *value > std::int64_t{INT32_MAX} + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -*value : *value);
}

}  // namespace

// Accepts exactly 71 bytes: 64 lower-case hex digits and 7 single spaces. Upper-case digits are
// refused, so one digest has one spelling.
bool isFingerprintText(std::string_view text) {
    if (text.size() != 8 * 8 + 7) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Every ninth byte is a space, at indexes 8, 17 and so on to 62; the last group has none
        // after it.
        const bool separator = i % 9 == 8;
        if (separator ? c != ' ' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

namespace {

// The keys in the order divide writes them.
enum Key : std::size_t {
    // The values index kKeys and State::seenAt, and take compares them to check the order. A new
    // key therefore goes where its line stands in the record, with its row at the same place in
    // kKeys.
    kVersionKey,
    kProgramKey,
    kTimeKey,
    kRosterKey,
    kRosterRowsKey,
    kRulesKey,
    kRuleKey,
    kMethodKey,
    kClassesKey,
    kColumnKey,
    kTotalKey,
    kKindKey,
    kSubjectsKey,
    kCategoriesKey,
    kSizeKey,
    kDrawKey,
    kMoveKey,
    kTeacherDrawKey,
    kTeacherListKey,
    kTeacherListPrintKey,
    kTeacherKey,
    kResultKey,
    kResultCountKey,
    kStudentKey,
    kSealKey,
    kKeyCount
};

// What take checks about a key before its values are looked at.
struct KeyRule {
    std::string_view name;
    // Several lines may carry the key, but only directly after one another.
    bool repeatable = false;
    bool required = false;
    // Refused unless the method is balanced. The method's own line comes before these keys, so the
    // answer is known when they are reached.
    bool balancedOnly = false;
    // The first format that has the key: an older record may not contain it and is not asked for
    // it.
    int fromFormat = 1;
};

// The teacher keys are not marked required here, since that depends on the teacher draw;
// requiredNow decides it.
constexpr std::array<KeyRule, kKeyCount> kKeys = {{
    {"分班记录格式", false, true},
    {"程序版本", false, true},
    {"时间", false, true},
    {"名册指纹", false, true},
    {"名册人数", false, true},
    {"规则指纹", false, true},
    {"规则", true, true},
    {"分班方法", false, true},
    {"班级数", false, true},
    {"对应列", true},
    {"总分取两项分数之和"},
    {"列类别", true},
    {"均衡学科", false, false, true},
    {"均衡类别", false, false, true},
    {"班级人数", true, false, true},
    {"摇号号码", false, false, true},
    {"调动", true},
    {"班主任抽签号码"},
    {"班主任名单"},
    {"班主任名单指纹", false, false, false, 2},
    {"班主任", true},
    {"结果指纹", false, true},
    {"结果人数", false, true},
    {"学生", true},
    {"记录指纹", false, true, false, 2},
}};

std::optional<Key> keyNamed(std::string_view name) {
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
        if (kKeys[k].name == name) {
            return static_cast<Key>(k);
        }
    }
    return std::nullopt;
}

// A field of the record as a message quotes it: escaped and cut.
std::string shownField(std::string_view field) { return "「" + text::terminalSafe(field, 40) + "」"; }

std::string keyQuoted(Key key) { return "「" + std::string(kKeys[key].name) + "」"; }

}  // namespace

// All that is kept between calls of add. The record fills up as lines are taken, but finish gives
// it out only when nothing was refused.
struct RecordReader::State {
    DivisionRecord record;
    std::size_t bytes = 0;
    std::size_t lineNumber = 0;  // of the last line taken
    std::string pending;         // the line being read, without its LF
    bool started = false;        // the byte-order mark is looked for at the start only
    // The first reason for refusal; once set, no further line is taken.
    std::optional<std::string> refused;
    bool newer = false;
    std::array<std::size_t, kKeyCount> seenAt{};  // the line where each key came first, 0: not yet
    // Starts at kVersionKey, the key of the first line, and never goes down, because take refuses
    // a key that comes too late.
    std::size_t position = 0;                     // the last key taken
    std::size_t fieldsKept = 0;                   // the fields of the lines so far, keys not counted
    bool noRules = false;
    std::optional<std::size_t> resultCount;
    std::set<std::int32_t> sizedClasses;
    // The number form of record.classes, 0 until 班级数 is read; later class numbers are checked
    // against it.
    std::int32_t classCount = 0;
    // Runs over the lines before 记录指纹, without that line itself.
    Sha256Stream seal;
    std::string computedSeal;
    bool sealLineTaken = false;

    void refuse(std::string reason) {
        // Later reasons are dropped, so checks may run on after a failure without hiding its first
        // cause.
        if (!refused) {
            refused = "记录第" + std::to_string(lineNumber) + "行：" + reason;
        }
    }

    void take(std::string_view text);
    void takeFirst(const std::vector<std::string>& fields);
    void takeFields(Key key, const std::vector<std::string>& fields);
    bool requiredNow(Key key) const;
};

// Tells whether the record, as read so far, must have the key. The format is looked at first, so a
// format 1 record with a teacher draw needs the list and the teachers but not 班主任名单指纹.
bool RecordReader::State::requiredNow(Key key) const {
    if (kKeys[key].fromFormat > record.formatVersion) {
        return false;
    }
    if (key == kTeacherListKey || key == kTeacherListPrintKey || key == kTeacherKey) {
        return seenAt[kTeacherDrawKey] != 0;
    }
    return kKeys[key].required;
}

void RecordReader::State::takeFirst(const std::vector<std::string>& fields) {
    if (fields.size() != 2 || fields[0] != kFormatKey) {
        // Set without refuse, as a line number says little about a text that is no record at all.
        refused = "不是分班记录（第一行应为「分班记录格式」和版本号）";
        return;
    }
    const std::string& version = fields[1];
    if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos) {
        refuse("格式版本" + shownField(version) + "不是正整数");
        return;
    }
    // Only digits are left here, so a failed conversion means a number too large for int, which
    // counts as a newer format and not as a malformed one.
    const auto value = wholeNumber<int>(version);
    if (!value || *value > kRecordFormatVersion) {
        newer = true;
        refused = "这份记录的格式版本为" + text::terminalSafe(version, 24) + "，比本程序能读的格式" +
                  std::to_string(kRecordFormatVersion) + "新，请用更新的 quorvel-cli 核对";
        return;
    }
    if (*value < 1) {
        refuse("格式版本" + shownField(version) + "不是正整数");
        return;
    }
    record.formatVersion = *value;
    seenAt[kVersionKey] = lineNumber;
}

// Checks one line without its LF, in an order that matters: plain text checks and limits come
// before splitting, the place of the key before its values. A line that fails is not stored.
void RecordReader::State::take(std::string_view text) {
    ++lineNumber;
    if (text.ends_with('\r')) {
        text.remove_suffix(1);  // an editor's CR LF
    }
    // Even an empty line after the seal is refused, since this check comes before the one for
    // empty lines.
    if (sealLineTaken) {
        refuse("「记录指纹」是记录的最后一行，其后不应再有内容");
        return;
    }
    // A length of 0 marks bytes that are not UTF-8; leaving at once also keeps the loop from
    // standing still.
    for (std::size_t at = 0; at < text.size();) {
        const text::Utf8Character character = text::decodeUtf8(text, at);
        if (character.length == 0) {
            refuse("不是 UTF-8 文字");
            return;
        }
        // A tab is let through as the separator. Other control characters have to be written as
        // escapes, so a CR inside a line ends here.
        if ((character.codePoint < 0x20 && character.codePoint != '\t') || character.codePoint == 0x7F) {
            refuse("含有控制字符");
            return;
        }
        at += character.length;
    }
    if (text.empty()) {
        refuse("空行（分班记录中没有空行）");
        return;
    }
    // Counted before the fields are made: a line of a million tabs is no million empty texts in memory.
    const auto fieldCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
    // Tabs equal the fields after the key: 学生, a 学号 and a class have two tabs and count as two.
    // The sum over all lines bounds what the whole record can hold.
    fieldsKept += fieldCount;
    if (fieldCount > kMaxRecordFieldsALine || fieldsKept > kMaxRecordFields) {
        refuse(fieldCount > kMaxRecordFieldsALine ? "这一行的项目过多" : "记录的项目过多，不是本程序写的分班记录");
        return;
    }
    std::optional<std::vector<std::string>> fields = splitFields(text);
    if (!fields) {
        refuse("有无法识别的转义（\\ 之后只能是 t、r、n、\\ 或 xHH）");
        return;
    }
    // Measured after the escapes are resolved. The message counts the key as the first item.
    for (std::size_t k = 0; k < fields->size(); ++k) {
        if ((*fields)[k].size() > kMaxRecordFieldBytes) {
            refuse("第" + std::to_string(k + 1) + "项超过" + std::to_string(kMaxRecordFieldBytes) + "字节");
            return;
        }
    }
    if (lineNumber == 1) {
        takeFirst(*fields);
        if (!refused) {
            // Hashed without the CR and with an LF, so a copy saved with CR LF line ends gives the
            // same seal.
            seal.add(text);
            seal.add("\n");
        }
        return;
    }
    const std::optional<Key> key = keyNamed(fields->front());
    if (!key || *key == kVersionKey) {
        refuse(key ? "「分班记录格式」只能是第一行" : "未知的项目" + shownField(fields->front()));
        return;
    }
    const KeyRule& rule = kKeys[*key];
    if (rule.fromFormat > record.formatVersion) {
        refuse("格式" + std::to_string(record.formatVersion) + "的记录没有" + keyQuoted(*key));
        return;
    }
    // A key seen before is accepted only if it is repeatable and was also the key of the previous
    // line. With 规则, 分班方法, 规则, the third line is refused here.
    if (seenAt[*key] != 0 && !(rule.repeatable && position == *key)) {
        refuse(keyQuoted(*key) + (rule.repeatable ? "的各行应连在一起" : "重复") + "（第" +
               std::to_string(seenAt[*key]) + "行已有）");
        return;
    }
    // The key is new, but one that belongs after it has already been taken.
    if (*key < position) {
        refuse(keyQuoted(*key) + "不在应有的位置：应在" + keyQuoted(static_cast<Key>(position)) + "之前");
        return;
    }
    // Keys jumped over can no longer come, so a required one among them is missing. Going from 时间
    // straight to 名册人数 passes 名册指纹 and is refused.
    for (std::size_t between = position + 1; between < *key; ++between) {
        if (seenAt[between] == 0 && requiredNow(static_cast<Key>(between))) {
            refuse("缺少" + keyQuoted(static_cast<Key>(between)) + "（应在" + keyQuoted(*key) + "之前）");
            return;
        }
    }
    if (rule.balancedOnly && !record.balanced) {
        refuse("普通分班的记录不应有" + keyQuoted(*key));
        return;
    }
    // These keys describe the outcome of the teacher draw and have no meaning without its number.
    if ((*key == kTeacherListKey || *key == kTeacherListPrintKey || *key == kTeacherKey) &&
        seenAt[kTeacherDrawKey] == 0) {
        refuse("没有「班主任抽签号码」，不应有" + keyQuoted(*key));
        return;
    }
    // The hash is closed before this line could enter it, as a seal cannot cover its own value.
    // The result is only stored, next to the value that takeFields reads.
    if (*key == kSealKey) {
        std::string error;
        const auto digest = seal.finish(error);
        computedSeal = digest ? groupedHex(*digest) : std::string();
        if (!digest) {
            // Set directly, without a line number: the hashing failed, not the record's line.
            refused = "无法计算记录指纹：" + error;
            return;
        }
        sealLineTaken = true;
    } else {
        seal.add(text);
        seal.add("\n");
    }
    // Must come before takeFields, which compares this with lineNumber to recognise the first 规则
    // line.
    if (seenAt[*key] == 0) {
        seenAt[*key] = lineNumber;
    }
    position = *key;
    // From here on fields[0] is the first value, not the key.
    fields->erase(fields->begin());
    takeFields(*key, *fields);
}

// Checks and stores the values of one line, the key already removed. Some cases store a value even
// after refusing it, which does no harm because finish then returns no record.
void RecordReader::State::takeFields(Key key, const std::vector<std::string>& fields) {
    // On false the number of fields is wrong and there may be none, so a case must not index them
    // unguarded.
    const auto fieldCount = [&](std::size_t count) {
        if (fields.size() != count) {
            refuse(keyQuoted(key) + "应有" + std::to_string(count) + "项，这一行有" + std::to_string(fields.size()) +
                   "项");
            return false;
        }
        return true;
    };
    const auto fingerprint = [&](std::string& into) {
        if (fieldCount(1) && !isFingerprintText(fields[0])) {
            refuse(keyQuoted(key) + shownField(fields[0]) + "不是指纹（8组8位小写十六进制数字）");
        }
        into = fields.empty() ? std::string() : fields[0];
    };
    // Returns 0 after a refusal, but 0 is also a valid class when from is 0, so callers look at
    // refused and not at the value.
    const auto classInRange = [&](std::string_view what, const std::string& field, std::int32_t from) {
        const auto value = wholeNumber<std::int64_t>(field);
        if (!value || *value < from || *value > classCount) {
            refuse(std::string(what) + shownField(field) + "不是" + std::to_string(from) + "到" +
                   std::to_string(classCount) + "之间的班号");
            return std::int32_t{0};
        }
        return static_cast<std::int32_t>(*value);
    };
    switch (key) {
        case kProgramKey:
            if (fieldCount(1) && (fields[0].empty() || fields[0].size() > 64)) {
                refuse("程序版本" + shownField(fields[0]) + "应有1到64个字节");
            }
            record.programVersion = fields.empty() ? "" : fields[0];
            break;
        case kTimeKey: {
            if (!fieldCount(1)) {
                break;
            }
            const std::string& time = fields[0];
            const std::string_view shape = "0000-00-00 00:00:00 UTC";
            // The length is compared first, which keeps the indexing in range. A 0 in the shape
            // stands for any digit; each other character must match exactly.
            bool fits = time.size() == shape.size();
            for (std::size_t i = 0; fits && i < shape.size(); ++i) {
                fits = shape[i] == '0' ? (time[i] >= '0' && time[i] <= '9') : time[i] == shape[i];
            }
            if (!fits) {
                refuse("时间" + shownField(time) + "不是「2026-12-17 22:30:00 UTC」的样式");
            }
            record.madeAt = time;
            break;
        }
        case kRosterKey:
            fingerprint(record.rosterFingerprint);
            break;
        case kRosterRowsKey: {
            const auto rows = fieldCount(1) ? wholeNumber<std::size_t>(fields[0]) : std::nullopt;
            // A wrong number of fields has already been refused, so fields[0] is read only when it
            // exists.
            if (!refused && (!rows || *rows > kMaxRecordStudents)) {
                refuse("名册人数" + shownField(fields[0]) + "不是0到" + std::to_string(kMaxRecordStudents) +
                       "之间的整数");
            }
            record.rosterRows = rows.value_or(0);
            break;
        }
        case kRulesKey:
            fingerprint(record.rulesFingerprint);
            break;
        case kRuleKey: {
            if (fields.size() == 1 && fields[0] == kNoRules) {
                // seenAt holds this line's number only when it is the first 规则 line, so an earlier
                // rule makes 无规则 a contradiction.
                if (seenAt[kRuleKey] != lineNumber) {
                    refuse("已有规则，不应再有「规则 无规则」");
                }
                // No line is added to record.rules, and rulesCanonicalForm turns an empty list
                // back into the same text.
                noRules = true;
                break;
            }
            if (noRules) {
                refuse("「规则 无规则」之后不应再有规则");
                break;
            }
            const bool lock = !fields.empty() && fields[0] == "指定班级";
            const bool group = !fields.empty() && (fields[0] == "同班" || fields[0] == "分开");
            // A lock has exactly four fields, the label included, and its class may be negative. A
            // group needs its label and key, while its list of 学号 may be empty.
            if ((!lock && !group) || (lock && (fields.size() != 4 || !signedNumber(fields[3]))) ||
                (group && fields.size() < 2)) {
                refuse("规则应为「指定班级 键 学号 班号」「同班 键 学号…」「分开 键 学号…」或「无规则」");
                break;
            }
            // Kept as text in the layout that ruleLines produces, so rulesCanonicalForm can be
            // applied to the lines read back.
            record.rules.push_back(fields);
            break;
        }
        case kMethodKey:
            if (fieldCount(1) && fields[0] != "plain" && fields[0] != "balanced") {
                refuse("分班方法" + shownField(fields[0]) + "不是 plain 或 balanced");
            }
            // Set before the later keys are reached: it decides the least number of classes and
            // whether the balanced keys are allowed.
            record.balanced = !fields.empty() && fields[0] == "balanced";
            break;
        case kClassesKey: {
            if (!fieldCount(1)) {
                break;
            }
            const auto count = wholeNumber<std::int64_t>(fields[0]);
            const std::int32_t least = record.balanced ? 2 : 1;
            if (!count || *count < least || *count > kMaxRecordClasses) {
                refuse("班级数" + shownField(fields[0]) + "不是" + std::to_string(least) + "到" +
                       std::to_string(kMaxRecordClasses) + "之间的整数");
                break;
            }
            // Later cases rely on this value; 班级数 is required and stands before them, so it has
            // been read by then.
            classCount = static_cast<std::int32_t>(*count);
            record.classes = fields[0];
            break;
        }
        case kColumnKey: {
            static const std::set<std::string, std::less<>> kFields = {"学号",       "姓名",       "性别",
                                                                       "指标分数一", "指标分数二", "总分"};
            if (fieldCount(2) && (!kFields.contains(fields[0]) || fields[1].empty())) {
                refuse("对应列应为六项之一和一个列标题");
                break;
            }
            if (!refused) {
                record.columns.emplace_back(fields[0], fields[1]);
            }
            break;
        }
        case kTotalKey:
            // The key alone is the statement, so any field after it is refused.
            fieldCount(0);
            record.totalFromScores = true;
            break;
        case kKindKey:
            if (fieldCount(2) && (fields[0].empty() || (fields[1] != "学科" && fields[1] != "类别"))) {
                refuse("列类别应为一个列标题和「学科」或「类别」");
                break;
            }
            if (!refused) {
                record.columnKinds.emplace_back(fields[0], fields[1] == "学科" ? tables::ExtraColumn::Kind::Subject
                                                                               : tables::ExtraColumn::Kind::Category);
            }
            break;
        case kSubjectsKey:
            // Any number of fields is accepted; the key alone gives an empty list.
            record.balanceSubjects = fields;
            break;
        case kCategoriesKey:
            record.spreadCategories = fields;
            break;
        case kSizeKey: {
            if (!fieldCount(2)) {
                break;
            }
            const std::int32_t classNumber = classInRange("班级人数的班号", fields[0], 1);
            const auto students = wholeNumber<std::int32_t>(fields[1]);
            // The pointer-like access to students is reached only after the empty case has been
            // refused.
            if (!refused && (!students || *students < 1 || static_cast<std::size_t>(*students) > kMaxRecordStudents)) {
                refuse("班级人数" + shownField(fields[1]) + "不是正整数");
            }
            // insert reports false for a class already given. The test of refused comes first, so
            // the 0 from a failed range check is never inserted.
            if (!refused && !sizedClasses.insert(classNumber).second) {
                refuse("班级人数重复给出" + std::to_string(classNumber) + "班");
            }
            if (!refused) {
                record.classSizes.emplace_back(classNumber, *students);
            }
            break;
        }
        case kDrawKey:
        case kTeacherDrawKey: {
            const auto number = fieldCount(1) ? wholeNumber<std::uint64_t>(fields[0]) : std::nullopt;
            if (!refused && !number) {
                refuse(keyQuoted(key) + shownField(fields[0]) + "不是0到18446744073709551615之间的整数");
            }
            (key == kDrawKey ? record.drawNumber : record.teacherDrawNumber) = number;
            break;
        }
        case kMoveKey:
            if (fieldCount(2) && fields[0].empty()) {
                refuse("调动的学号是空的");
            }
            if (!refused) {
                // Called for its range check alone; the move keeps the class as the text that was
                // written.
                classInRange("调动的班号", fields[1], 1);
            }
            if (!refused) {
                record.moves.emplace_back(fields[0], fields[1]);
            }
            break;
        case kTeacherListKey: {
            // The views point into fields, which outlives the set, so the names are not copied to
            // find duplicates.
            std::set<std::string_view> names;
            for (const std::string& name : fields) {
                if (name.empty()) {
                    refuse("班主任名单中有空的名字");
                    break;
                }
                if (!names.insert(name).second) {
                    refuse("班主任名单中有重名：" + text::terminalSafe(name, 40));
                    break;
                }
            }
            // The list must have one name for each class.
            if (!refused && fields.size() != static_cast<std::size_t>(classCount)) {
                refuse("班主任名单有" + std::to_string(fields.size()) + "人，班级数为" + std::to_string(classCount));
            }
            record.teacherList = fields;
            break;
        }
        case kTeacherListPrintKey:
            fingerprint(record.teacherListFingerprint);
            break;
        case kTeacherKey: {
            if (!fieldCount(2)) {
                break;
            }
            // Teachers stand in class order without gaps, so the third line must say 3. It is
            // compared as text, which refuses "03".
            const std::string expected = std::to_string(record.teachers.size() + 1);
            if (fields[0] != expected) {
                refuse("班主任应按班号依次列出，这里应是" + expected + "班");
                break;
            }
            record.teachers.push_back({static_cast<std::int32_t>(record.teachers.size() + 1), fields[1]});
            break;
        }
        case kResultKey:
            fingerprint(record.resultFingerprint);
            break;
        case kResultCountKey: {
            if (!fieldCount(1)) {
                break;
            }
            // An unreadable number becomes one above the limit, so a single test covers both
            // failures.
            const std::size_t count = wholeNumber<std::size_t>(fields[0]).value_or(kMaxRecordStudents + 1);
            if (count > kMaxRecordStudents) {
                refuse("结果人数" + shownField(fields[0]) + "不是0到" + std::to_string(kMaxRecordStudents) +
                       "之间的整数");
                break;
            }
            resultCount = count;
            // Comes after the limit check, so a huge count in the record cannot ask for that much
            // memory.
            record.result.reserve(count);
            break;
        }
        case kStudentKey: {
            if (!fieldCount(2)) {
                break;
            }
            // Stops at the first student beyond the count; too few students show only at the end,
            // in finish.
            if (record.result.size() >= resultCount.value_or(0)) {
                refuse("学生多于结果人数" + std::to_string(resultCount.value_or(0)));
                break;
            }
            // Class 0 is accepted here, unlike in sizes and moves.
            const std::int32_t classNumber = classInRange("学生的班号", fields[1], 0);
            // Equal 学号 are allowed, as resultOf keeps students who share one; only a step
            // backwards in byte order is refused.
            if (!refused && !record.result.empty() && fields[0] < record.result.back().number) {
                refuse("学生不是按学号的顺序列出的");
            }
            if (!refused) {
                record.result.push_back({fields[0], classNumber});
            }
            break;
        }
        case kSealKey:
            fingerprint(record.seal);
            break;
        // The version line is handled by takeFirst and kKeyCount is no key, so neither reaches
        // this point from take.
        case kVersionKey:
        case kKeyCount:
            break;
    }
}

RecordReader::RecordReader() : m_state(new State) {}

// The reader owns its State and frees it here, where the type is complete.
RecordReader::~RecordReader() { delete m_state; }

// Takes the next piece, which may end in the middle of a line. Returns false once the record is
// refused, and every later call does the same.
bool RecordReader::add(std::string_view bytes) {
    State& s = *m_state;
    if (s.refused) {
        return false;
    }
    // Counted before any line is taken, so the limit holds for the whole input however it is cut
    // into pieces.
    s.bytes += bytes.size();
    if (s.bytes > kMaxRecordBytes) {
        s.refused = "记录超过" + std::to_string(kMaxRecordBytes >> 20) + " MiB，不是本程序写的分班记录";
        return false;
    }
    if (!s.started && !bytes.empty()) {
        s.started = true;
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            bytes.remove_prefix(3);  // an editor's byte-order mark
        }
    }
    while (!bytes.empty() && !s.refused) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Tested before anything is appended, so pending never grows past the limit. The line has
        // not reached take, which does the counting, so it is counted here for the message.
        if (s.pending.size() + piece.size() > kMaxRecordLineBytes) {
            ++s.lineNumber;
            s.refuse("这一行超过" + std::to_string(kMaxRecordLineBytes >> 20) + " MiB");
            return false;
        }
        // The rest has no LF yet and waits for the next call or for finish.
        if (end == std::string_view::npos) {
            s.pending += piece;
            break;
        }
        // A line that lies whole within the piece is taken from it directly; only one begun in an
        // earlier piece goes through pending.
        if (s.pending.empty()) {
            s.take(piece);
        } else {
            s.pending += piece;
            s.take(s.pending);
            s.pending.clear();
        }
        bytes.remove_prefix(end + 1);
    }
    return !s.refused;
}

// Ends the reading and gives either the record or the error. The record is moved out at the end,
// so this is called once, after the last add.
ParsedRecord RecordReader::finish() {
    State& s = *m_state;
    ParsedRecord parsed;
    if (!s.refused && !s.pending.empty()) {
        s.take(s.pending);  // a last line without its LF
        s.pending.clear();
    }
    // No line was taken at all, as with empty input, so takeFirst never had a chance to refuse it.
    if (!s.refused && s.lineNumber == 0) {
        s.refused = "不是分班记录（第一行应为「分班记录格式」和版本号）";
    }
    if (!s.refused) {
        // take checks for missing keys only when a later key arrives; those after the last key
        // taken are checked here.
        for (std::size_t key = s.position + 1; key < kKeyCount; ++key) {
            if (s.seenAt[key] == 0 && s.requiredNow(static_cast<Key>(key))) {
                s.refuse("记录到此结束，缺少" + keyQuoted(static_cast<Key>(key)));
                break;
            }
        }
    }
    if (!s.refused && s.record.result.size() != s.resultCount.value_or(0)) {
        // The message should name the line that states the count, not the last one read. That line
        // exists, as the check above has made sure of it.
        s.lineNumber = s.seenAt[kResultCountKey];
        s.refuse("结果人数为" + std::to_string(s.resultCount.value_or(0)) + "，记录中列出" +
                 std::to_string(s.record.result.size()) + "名学生");
    }
    // One teacher for each class is asked for only if there was a teacher draw; too few lines show
    // only now.
    if (!s.refused && s.seenAt[kTeacherDrawKey] != 0 &&
        s.record.teachers.size() != static_cast<std::size_t>(s.classCount)) {
        s.lineNumber = s.seenAt[kTeacherDrawKey];
        s.refuse("班级数为" + std::to_string(s.classCount) + "，记录中列出" + std::to_string(s.record.teachers.size()) +
                 "位班主任");
    }
    // The caller gets the reason and whether the format is newer, with no part of the record.
    if (s.refused) {
        parsed.error = *s.refused;
        parsed.newerVersion = s.newer;
        return parsed;
    }
    parsed.computedSeal = s.computedSeal;
    parsed.record = std::move(s.record);
    return parsed;
}

ParsedRecord parseRecord(std::string_view text) {
    RecordReader reader;
    // The return value can be ignored, since finish reports the same refusal.
    reader.add(text);
    return reader.finish();
}

}  // namespace quorvel::record
