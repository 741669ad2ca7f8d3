#pragma once
// What the command-line tests share: a run of runCommandLine into strings, rosters written with our
// own writer, and output split into its blocks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"

namespace quorvel::batch::testing {

namespace fs = std::filesystem;
using quorvel::testing::Student;
using quorvel::testing::TempDir;

struct CliRun {
    int status = -1;
    std::string out, err;
};

inline CliRun runCli(const std::vector<std::string>& arguments, const fs::path& programDirectory) {
    std::ostringstream out, err;
    const int status = runCommandLine(arguments, programDirectory, out, err);
    return {status, out.str(), err.str()};
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        out.push_back(line.substr(start, tab - start));
    }
    out.push_back(line.substr(start));
    return out;
}

// Standard output of a divide cut at its empty lines: the division list, the summary, the class list.
struct Blocks {
    std::vector<std::string> division, summary, classList;
};

inline Blocks blocks(const std::string& out) {
    Blocks result;
    std::vector<std::string>* block = &result.division;
    for (const std::string& line : lines(out)) {
        if (line.empty()) {
            block = block == &result.division ? &result.summary : &result.classList;
        } else {
            block->push_back(line);
        }
    }
    return result;
}

inline std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Standard error without the fingerprint lines a division adds (名册指纹, 规则指纹): what is left are the
// messages the window shows too.
inline std::string withoutFingerprintLines(const std::string& err) {
    std::string kept;
    for (const std::string& line : lines(err)) {
        if (!line.starts_with("名册指纹：") && !line.starts_with("规则指纹：")) {
            kept += line + '\n';
        }
    }
    return kept;
}

// An empty rules file in `folder`, for --overrides: no rules, whatever rules file the user running the
// tests has of their own.
inline std::string noRulesFile(const fs::path& folder) {
    const fs::path path = folder / "none.ini";
    writeFile(path, "");
    return path.string();
}

inline const std::vector<std::string> kTemplateTitles = {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"};

// A roster workbook laid out as the template: the six titles, then one student a row. Texts that
// read as numbers are written as numbers, as a spreadsheet program keeps typed scores. With other
// titles, as many columns as there are titles (a roster without 总分 has five).
inline fs::path writeRoster(const fs::path& path, const std::vector<Student>& students,
                            const std::string& sheetName = "Sheet1",
                            const std::vector<std::string>& titleTexts = kTemplateTitles) {
    using workbook::OutCell;
    workbook::OutSheet sheet{sheetName, {}};
    std::vector<OutCell> titles;
    for (const std::string& title : titleTexts) {
        titles.push_back(OutCell::ofText(title));
    }
    sheet.rows.push_back(std::move(titles));
    for (const Student& s : students) {
        std::vector<OutCell> row{OutCell::ofText(s.number), OutCell::ofText(s.name), OutCell::ofText(s.gender)};
        const std::vector<const std::string*> scores = {&s.score1, &s.score2, &s.total};
        for (std::size_t k = 0; k + 3 < titleTexts.size() && k < scores.size(); ++k) {
            const std::string* score = scores[k];
            char* end = nullptr;
            const double value = std::strtod(score->c_str(), &end);
            const bool isNumber = !score->empty() && *end == '\0';
            row.push_back(isNumber ? OutCell::ofNumber(value) : OutCell::ofText(*score));
        }
        sheet.rows.push_back(std::move(row));
    }
    workbook::OutWorkbook book;
    book.sheets = {std::move(sheet)};
    EXPECT_TRUE(workbook::saveWorkbook(book, path).ok()) << path;
    return path;
}

}  // namespace quorvel::batch::testing
