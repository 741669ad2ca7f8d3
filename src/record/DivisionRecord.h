#pragma once
// The record of a division (分班记录): a small UTF-8 text file that a person can read and the program
// can check again (quorvel-cli verify). Each line is a key and its fields, separated by tabs and
// escaped as record/RecordText.h says. The grammar is strict: each key at most once, in this order,
// only the lines marked * repeated (and those together), nothing else, no empty line:
//
//   分班记录格式 2 | 程序版本 | 时间 (UTC, "2026-12-17 22:30:00 UTC") | 名册指纹 | 名册人数
//   规则指纹 | 规则 * (指定班级 KEY 学号 CLASS, 同班 KEY 学号…, 分开 KEY 学号…), or one line 规则 无规则
//   分班方法 plain|balanced | 班级数 (1 to 10,000; a balanced division from 2)
//   对应列 * FIELD TITLE | 总分取两项分数之和 (the import's column choices)
//   列类别 * TITLE 学科|类别, one line per extra column kept as another kind than its cells suggest
//   balanced only: 均衡学科 and 均衡类别 with their titles (absent: every one; without fields: none)
//                  | 班级人数 * CLASS N | 摇号号码
//   调动 * 学号 CLASS (moves after the division)
//   班主任抽签号码 | 班主任名单 (as listed) | 班主任名单指纹 | 班主任 * CLASS NAME, classes 1…N in turn
//   结果指纹 | 结果人数 | 学生 * 学号 CLASS, one line per student in 学号 order
//   记录指纹: the seal, SHA-256 over every line before it (each ending in LF), the record's last line
//
// The head-teacher lines come all four or none. Format 1 (the first version's) is the same without
// 班主任名单指纹 and 记录指纹; it is still read. Fingerprints are 8 groups of 8 lowercase hex digits.
//
// A record is written whole or not at all (platform/files/AtomicFile.h), and read as a stream: a
// record over kMaxRecordBytes or a line over kMaxRecordLineBytes is refused before it is read whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "record/Fingerprints.h"
#include "tables/ExtraTable.h"

namespace quorvel::record {

// The version this program writes; a record of a higher one is refused rather than half understood.
inline constexpr int kRecordFormatVersion = 2;
// The first version with the seal (记录指纹) and the teacher list's fingerprint.
inline constexpr int kSealedFormatVersion = 2;

inline constexpr std::size_t kMaxRecordBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxRecordLineBytes = std::size_t{1} << 20;
// The most students a record may list (名册人数, 结果人数): far beyond any school district's, and few
// enough that the list read stays within a few dozen megabytes whatever the record says. With the
// fields of the whole record and of a line, and the bytes of one field, bounded too, reading any
// record of up to 64 MiB stays under 100 MB.
inline constexpr std::size_t kMaxRecordStudents = 500'000;
inline constexpr std::size_t kMaxRecordFields = 2 * kMaxRecordStudents + 200'000;
inline constexpr std::size_t kMaxRecordFieldsALine = 10'010;  // a teacher list of 10,000 classes fits
inline constexpr std::size_t kMaxRecordFieldBytes = 1024;
inline constexpr std::int32_t kMaxRecordClasses = 10'000;

struct TeacherAssignment {
    std::int32_t classNumber = 0;
    std::string teacher;  // UTF-8

    friend bool operator==(const TeacherAssignment&, const TeacherAssignment&) = default;
};

struct DivisionRecord {
    int formatVersion = kRecordFormatVersion;
    std::string programVersion;
    std::string madeAt;  // UTC, "2026-12-17 22:30:00 UTC"
    std::string rosterFingerprint;
    std::size_t rosterRows = 0;
    std::string rulesFingerprint;
    std::vector<std::vector<std::string>> rules;  // ruleLines(), UTF-8
    bool balanced = false;
    std::string classes;                                       // the class count as typed
    std::vector<std::pair<std::string, std::string>> columns;  // field, title (UTF-8)
    bool totalFromScores = false;
    // Only the columns whose kind was switched: a roster kept as its cells suggest has no such line, so
    // its record reads as before (older programs verify it too), and a title that two columns share is
    // never named twice, which the import could not take back.
    std::vector<std::pair<std::string, tables::ExtraColumn::Kind>> columnKinds;  // title (UTF-8), kind
    std::optional<std::vector<std::string>> balanceSubjects;                     // UTF-8; absent: every subject
    std::optional<std::vector<std::string>> spreadCategories;
    std::vector<std::pair<std::int32_t, std::int32_t>> classSizes;
    std::optional<std::uint64_t> drawNumber;
    std::vector<std::pair<std::string, std::string>> moves;  // 学号, class as typed (UTF-8)
    std::optional<std::uint64_t> teacherDrawNumber;
    std::vector<std::string> teacherList;     // the names as listed, which the draw shuffles (UTF-8)
    std::string teacherListFingerprint;       // teacherListCanonicalForm's (format 2 on)
    std::vector<TeacherAssignment> teachers;  // by class
    std::string resultFingerprint;
    std::vector<Placement> result;  // 学号 order
    std::string seal;               // 记录指纹 (format 2 on)
};

// The record's lines from the first to the one before the seal, each with its LF.
std::string recordBody(const DivisionRecord& record);
// The body and, from format 2 on, the 记录指纹 line with record.seal as it is.
std::string recordText(const DivisionRecord& record);

// The teacher list's canonical form: "班主任名单", the count, then one name a line, as listed.
std::string teacherListCanonicalForm(const std::vector<std::string>& names);

// Fills in what the record's own contents fix: from format 2 on, the teacher list's fingerprint
// (when there is a draw) and the seal over the body. False with `error` when libcrypto cannot be used.
bool sealRecord(DivisionRecord& record, std::string& error);

struct ParsedRecord {
    std::optional<DivisionRecord> record;
    // Set when the record is of a later format than this program writes.
    bool newerVersion = false;
    // Why it is no record, in Chinese on one line, "记录第N行：…" when one line is at fault.
    std::string error;
    // From format 2 on: the fingerprint of every line before the 记录指纹 line, as read.
    std::string computedSeal;
};

// Reads a record piece by piece: bytes as they come, then finish(). Refuses as soon as the record
// is over kMaxRecordBytes, a line over kMaxRecordLineBytes, or a line breaks the grammar.
class RecordReader {
public:
    RecordReader();
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // False once the record is refused (the reason in finish()'s error); nothing more need be given.
    bool add(std::string_view bytes);
    ParsedRecord finish();

private:
    struct State;
    State* m_state;
};

ParsedRecord parseRecord(std::string_view text);

// The record file read through RecordReader, its size checked before anything is read; a folder, a
// missing file or one that cannot be read is refused in those words (the path as given, escaped).
ParsedRecord readRecordFile(const std::filesystem::path& path);

// Seals the record (sealRecord) and writes its text to `path` whole or not at all; empty on success,
// else why not (one line, naming the file and the system's reason).
std::string writeRecord(const std::filesystem::path& path, DivisionRecord& record);

// The current time as the record writes it.
std::string currentTimeText();

// Whether `text` is a fingerprint as shown: 8 groups of 8 lowercase hex digits, one blank between.
bool isFingerprintText(std::string_view text);

}  // namespace quorvel::record
