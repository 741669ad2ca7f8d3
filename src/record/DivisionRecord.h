#pragma once
// The record of a division (分班记录): a small UTF-8 text file that a person can read and the program
// can check again (quorvel-cli verify). Each line is a key and its fields, separated by tabs and
// escaped as record/RecordText.h says. The first line names the format's version; the keys, in order:
//
//   分班记录格式 1 | 程序版本 | 时间 (UTC) | 名册指纹 (8 groups of 8 hex digits) | 名册人数
//   规则指纹 | 规则, one line per rule (指定班级 KEY 学号 CLASS, 同班 KEY 学号…, 分开 KEY 学号…), or 规则 无规则
//   分班方法 plain|balanced | 班级数 | 对应列 FIELD TITLE and 总分取两项分数之和 (the import's column choices)
//   列类别 TITLE 学科|类别, one line per extra column kept as another kind than its cells suggest
//   均衡学科 and 均衡类别 with their titles (absent: every one; without fields: none) | 班级人数 CLASS N
//   摇号号码 | 调动 学号 CLASS (moves after the division)
//   班主任抽签号码 | 班主任名单 (as listed) | 班主任 CLASS NAME, one line per class
//   结果指纹 | 结果人数 | 学生 学号 CLASS, one line per student in 学号 order
//
// A record is written whole or not at all (platform/files/AtomicFile.h).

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
inline constexpr int kRecordFormatVersion = 1;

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
    std::optional<std::vector<std::string>> balanceSubjects;  // UTF-8; absent: every subject
    std::optional<std::vector<std::string>> spreadCategories;
    std::vector<std::pair<std::int32_t, std::int32_t>> classSizes;
    std::optional<std::uint64_t> drawNumber;
    std::vector<std::pair<std::string, std::string>> moves;  // 学号, class as typed (UTF-8)
    std::optional<std::uint64_t> teacherDrawNumber;
    std::vector<std::string> teacherList;     // the names as listed, which the draw shuffles (UTF-8)
    std::vector<TeacherAssignment> teachers;  // by class
    std::string resultFingerprint;
    std::vector<Placement> result;  // 学号 order
};

std::string recordText(const DivisionRecord& record);

struct ParsedRecord {
    std::optional<DivisionRecord> record;
    // Set when the record is of a later format than this program writes (its version in `error`).
    bool newerVersion = false;
    std::string error;  // why it is no record (English, one line), naming the line
};

ParsedRecord parseRecord(const std::string& text);

// The record's text written to `path` whole or not at all; empty on success, else why not (one line,
// naming the file and the system's reason).
std::string writeRecord(const std::filesystem::path& path, const DivisionRecord& record);

// The current time as the record writes it.
std::string currentTimeText();

}  // namespace quorvel::record
