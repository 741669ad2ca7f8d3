#pragma once
// The record of a division (分班记录): a small UTF-8 text file that a person can read and the program
// can check again (quorvel-cli verify). Each line is a key and its fields, separated by tabs and
// escaped as record/RecordText.h says; the first line names the format's version:
//
//   分班记录格式	1
//   程序版本	1.0.0
//   时间	2026-12-17 22:30:00 UTC
//   名册指纹	xxxxxxxx … (8 groups)        名册人数	400
//   规则指纹	…                           规则	指定班级	a	2024001	3   (one line per rule, or 规则	无规则)
//   分班方法	plain | balanced             班级数	8
//   对应列	指标分数一	语文   总分取两项分数之和   (the import's column choices, when made)
//   均衡学科	语文	数学   均衡类别	住校   (when chosen; the line without fields: none)
//   班级人数	3	50   摇号号码	N   调动	2024001	4
//   班主任抽签号码	N   班主任名单	张三	李四 …   班主任	1	张三
//   结果指纹	…   结果人数	400   学生	2024001	3   (one line per student, in 学号 order)
//
// A record is written whole or not at all (platform/files/AtomicFile.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "record/Fingerprints.h"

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
    std::string classes;  // the class count as typed
    std::vector<std::pair<std::string, std::string>> columns;  // field, title (UTF-8)
    bool totalFromScores = false;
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
