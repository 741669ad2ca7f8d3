#pragma once
// A roster .xlsx whose every 姓名 names one shared string: the shape of a workbook that makes the same
// long text reach thousands of cells. Built with the fixture builders, for tests and benchmarks.

#include <string>

namespace quorvel::workbook::fixtures {

// Titles 学号 姓名 性别 指标分数一 指标分数二 总分 in row 1, then `rows` students: 学号 20260002 on,
// 姓名 the shared string `name` in every row, 性别 男 and 女 in turn, scores that vary by row.
std::string sharedNameRoster(int rows, const std::string& name);

// `characters` characters of `pattern` (UTF-8) repeated.
std::string repeatedText(const std::string& pattern, std::size_t characters);

}  // namespace quorvel::workbook::fixtures
