#pragma once
// The head-teacher draw (班主任抽签): the teachers dealt onto classes 1…N by a draw number, with the
// same seeded sequence as the balanced division's draw (division/balanced/Draw.h), so the same list
// and number give the same assignment on any machine, and nothing depends on the clock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "record/DivisionRecord.h"

namespace quorvel::record {

// The teachers' names from a file: a UTF-8 text file with one name a line (blank lines skipped, blanks
// around a name trimmed, a byte-order mark ignored), or the first column of a .csv or .xlsx workbook's
// first sheet; a first name that is a column's title (姓名, 班主任, 教师) is no teacher. nullopt with
// `error` (one line) when the file is no file, cannot be read or holds no name.
std::optional<std::vector<std::string>> readTeachers(const std::filesystem::path& file, std::string& error);

// The names of a text of one name a line (UTF-8): blanks around each trimmed, blank lines skipped, a
// title first (姓名, 班主任, 教师) left out.
std::vector<std::string> teacherNamesOf(std::string_view lines);

// "班主任名单中有重名：张老师" (UTF-8) for the first name listed twice; empty when every name is once.
std::string duplicateTeacherRefusal(const std::vector<std::string>& names);

// Class k (from 1) gets the k-th teacher of a shuffle of `teachers` (Fisher–Yates over the draw
// sequence of `drawNumber`). `teachers` must hold one name per class.
std::vector<TeacherAssignment> drawTeachers(const std::vector<std::string>& teachers, std::uint64_t drawNumber);

// The refusal when the count of teachers is not the class count (English, one line); empty when it is.
std::string teacherCountRefusal(std::size_t teachers, std::int32_t classCount);

// "班主任：1班 张三  2班 李四 …" (UTF-8, no line end), the summary's line for the draw; a name with a tab
// or another control character in it shown escaped (text::terminalSafe), a long one cut.
std::string teacherLine(const std::vector<TeacherAssignment>& assignments);

}  // namespace quorvel::record
