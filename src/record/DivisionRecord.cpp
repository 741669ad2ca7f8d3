/*
 * Turns a division record into its text, seals it with fingerprints and writes it, and feeds a
 * stored record file to RecordReader. recordBody produces the lines in their fixed order;
 * recordText adds the seal line, and sealRecord hashes the same body, so what is hashed and what
 * is stored come from one function. writeRecord seals before it builds the text. Reading first
 * turns away paths that are not suitable files, then passes the content on in blocks and leaves
 * the grammar to the reader.
 */
#include "record/DivisionRecord.h"

#include <ctime>
#include <fstream>

#include "platform/files/AtomicFile.h"
#include "record/RecordText.h"
#include "record/Sha256.h"
#include "text/Gb18030.h"
#include "text/LineEscape.h"

namespace quorvel::record {
namespace {

constexpr std::string_view kFormatKey = "分班记录格式";

// The fields are taken by value because the key is inserted in front of them, so that key and
// fields are joined and escaped alike. Without fields the line is the key alone.
void line(std::string& text, const std::string& key, std::vector<std::string> fields = {}) {
    fields.insert(fields.begin(), key);
    text += joinedFields(fields) + '\n';
}

std::string numberText(std::uint64_t number) { return std::to_string(number); }

}  // namespace

// Two names A and B give "班主任名单", a tab, 2, then A and B on lines of their own, each line ending
// in LF. The fingerprint covers these exact bytes, so changing the layout or the order of names
// changes it for the same list.
std::string teacherListCanonicalForm(const std::vector<std::string>& names) {
    std::string form = "班主任名单\t" + std::to_string(names.size()) + '\n';
    for (const std::string& name : names) {
        form += escapedField(name) + '\n';
    }
    return form;
}

// The seal is computed over this text, so any change in wording, order or number format gives the
// same record a different seal. The seal itself stays out, since it cannot cover its own value.
std::string recordBody(const DivisionRecord& record) {
    const bool sealed = record.formatVersion >= kSealedFormatVersion;
    std::string text;
    line(text, std::string(kFormatKey), {std::to_string(record.formatVersion)});
    line(text, "程序版本", {record.programVersion});
    line(text, "时间", {record.madeAt});
    line(text, "名册指纹", {record.rosterFingerprint});
    line(text, "名册人数", {std::to_string(record.rosterRows)});
    line(text, "规则指纹", {record.rulesFingerprint});
    // Having no rules is stated in a line of its own, so it cannot be confused with rule lines
    // that were lost.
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
    // An absent optional writes no line, while a present but empty list writes the key alone. The
    // two mean different things, every subject against none, so they must not be merged; the
    // categories below work the same way.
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
        // Format 1 has no such line, so a record of that version must be written without it even
        // if the field is filled.
        if (sealed) {
            line(text, "班主任名单指纹", {record.teacherListFingerprint});
        }
    }
    for (const TeacherAssignment& assignment : record.teachers) {
        line(text, "班主任", {std::to_string(assignment.classNumber), assignment.teacher});
    }
    line(text, "结果指纹", {record.resultFingerprint});
    // Counted from the list itself, so it agrees with the student lines that follow.
    line(text, "结果人数", {std::to_string(record.result.size())});
    for (const Placement& placement : record.result) {
        line(text, "学生", {placement.number, std::to_string(placement.classNumber)});
    }
    return text;
}

std::string recordText(const DivisionRecord& record) {
    std::string text = recordBody(record);
    if (record.formatVersion >= kSealedFormatVersion) {
        line(text, "记录指纹", {record.seal});
    }
    return text;
}

// Changes the record in place. Format 1 succeeds untouched, as it has nothing to seal.
bool sealRecord(DivisionRecord& record, std::string& error) {
    if (record.formatVersion < kSealedFormatVersion) {
        return true;
    }
    // This must come before the seal: recordBody includes the list's fingerprint, and filling it
    // in afterwards would leave a seal over different text.
    if (record.teacherDrawNumber) {
        const auto list = fingerprintOf(teacherListCanonicalForm(record.teacherList), error);
        if (!list) {
            return false;
        }
        record.teacherListFingerprint = *list;
    }
    const auto seal = fingerprintOf(recordBody(record), error);
    if (!seal) {
        return false;
    }
    record.seal = *seal;
    return true;
}

ParsedRecord readRecordFile(const std::filesystem::path& path) {
    ParsedRecord refused;
    const std::string shown = text::terminalSafe(files::displayPath(path));
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Tested before the regular-file check, which would also refuse a folder but with a less
    // helpful message.
    if (std::filesystem::is_directory(status)) {
        refused.error = "分班记录是一个文件夹，不是文件：" + shown;
        return refused;
    }
    if (!std::filesystem::exists(status)) {
        refused.error = "没有这个分班记录文件：" + shown;
        return refused;
    }
    if (!std::filesystem::is_regular_file(status)) {
        refused.error = "分班记录不是普通文件：" + shown;
        return refused;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A size that cannot be found is no refusal here, because the reader keeps the same limit
    // while streaming. The limit is 64 << 20 = 67,108,864 bytes, and a file of exactly that size
    // passes; the shift back by 20 prints it as 64.
    if (!error && size > kMaxRecordBytes) {
        refused.error = "分班记录有" + std::to_string(size) + "字节，超过" + std::to_string(kMaxRecordBytes >> 20) +
                        " MiB，不是本程序写的分班记录：" + shown;
        return refused;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refused.error = "无法读取分班记录：" + shown;
        return refused;
    }
    RecordReader reader;
    std::string buffer(std::size_t{1} << 16, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last block is usually short and sets the stream's end and fail flags, so gcount
        // decides how much is passed on. A file of 70,000 bytes arrives as 65,536 and then 4,464.
        if (!reader.add(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())))) {
            break;
        }
    }
    // Reaching the end of the file does not set bad, but a read error does; without this test a
    // partly read file would be judged as if it were the whole record.
    if (in.bad()) {
        refused.error = "无法读取分班记录：" + shown;
        return refused;
    }
    return reader.finish();
}

// The record is not const because sealing fills in its fingerprints, which stay set for the
// caller. If sealing fails, the file at the path is not touched.
std::string writeRecord(const std::filesystem::path& path, DivisionRecord& record) {
    std::string error;
    if (!sealRecord(record, error)) {
        return "cannot seal the division record " + files::displayPath(path) + ": " + error;
    }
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
    // The Windows function takes its arguments in the opposite order to gmtime_r. Both fill the
    // caller's own structure instead of the shared one that gmtime returns.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    // A time with a four-digit year takes 23 characters and the terminating zero, so 32 bytes
    // suffice.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return buffer;
}

}  // namespace quorvel::record
