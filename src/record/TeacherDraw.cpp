/*
 * Reads a list of teachers' names and deals them onto numbered classes by a seeded shuffle.
 * readTeachers picks the workbook or the text reader by the file's extension; both trim the names,
 * drop empty ones and only then drop a leading title. duplicateTeacherRefusal and
 * teacherCountRefusal return a message or an empty string, and drawTeachers calls neither, so
 * those checks are up to its caller. teacherLine writes the finished assignment as one line.
 */
#include "record/TeacherDraw.h"

#include <fstream>
#include <iterator>
#include <numeric>
#include <set>

#include "division/balanced/Draw.h"
#include "platform/files/AtomicFile.h"
#include "text/AsciiCase.h"
#include "text/Gb18030.h"
#include "text/LineEscape.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::record {
namespace {

// Without the blanks around it: ASCII blank, tab, CR, and the full-width blank U+3000.
std::string trimmed(std::string_view text) {
    // Byte offsets that close in from both ends, moving by the length of the blank found, since
    // U+3000 takes three bytes. For " 张三" followed by U+3000, 10 bytes in all, first ends at 1 and
    // last at 7.
    std::size_t first = 0;
    std::size_t last = text.size();
    // The length of the blank that starts at `at`, or with fromEnd the one that ends there; 0 when
    // there is none.
    const auto blankAt = [&](std::size_t at, bool fromEnd) -> std::size_t {
        for (const std::string_view blank : {std::string_view(" "), std::string_view("\t"), std::string_view("\r"),
                                             std::string_view("\xE3\x80\x80")}) {
            if (!fromEnd && text.substr(at).starts_with(blank)) {
                return blank.size();
            }
            if (fromEnd && text.substr(0, at).ends_with(blank)) {
                return blank.size();
            }
        }
        return 0;
    };
    while (first < last) {
        const std::size_t size = blankAt(first, false);
        if (size == 0) {
            break;
        }
        first += size;
    }
    // A text of blanks alone has already brought first up to last, so this loop does not run and
    // the result is empty.
    while (last > first) {
        const std::size_t size = blankAt(last, true);
        if (size == 0) {
            break;
        }
        last -= size;
    }
    return std::string(text.substr(first, last - first));
}

// A first line that titles the column rather than names a teacher.
void dropTitle(std::vector<std::string>& names) {
    // Compares the whole name and looks at the front only, so the callers must have trimmed the
    // names and removed empty ones first.
    if (!names.empty() && (names.front() == "姓名" || names.front() == "班主任" || names.front() == "教师")) {
        names.erase(names.begin());
    }
}

bool isWorkbook(const std::filesystem::path& file) {
    // Lowered first so that ".XLSX" counts as well; any other extension is read as text.
    const std::string extension = text::asciiLowered(file.extension().string());
    return extension == ".csv" || extension == ".xlsx" || extension == ".xls";
}

std::optional<std::vector<std::string>> namesFromWorkbook(const std::filesystem::path& file, std::string& error) {
    const workbook::ReadResult read = workbook::readWorkbook(file);
    if (!read.ok()) {
        error = read.message;
        return std::nullopt;
    }
    std::vector<std::string> names;
    // A workbook without sheets is no error here: the empty list makes readTeachers refuse the
    // file.
    if (!read.workbook.sheets.empty()) {
        const workbook::Sheet& sheet = read.workbook.sheets.front();
        for (int row = 0; row < sheet.rowCount(); ++row) {
            const workbook::Cell cell = sheet.cell(row, 0);
            // Cells of other types, such as numbers, are passed over rather than turned into
            // names.
            if (cell.type == workbook::Cell::Type::Text) {
                names.push_back(trimmed(cell.text));
            }
        }
    }
    // Before dropTitle, so that a title below blank cells still comes to the front.
    std::erase_if(names, [](const std::string& name) { return name.empty(); });
    dropTitle(names);
    return names;
}

std::optional<std::vector<std::string>> namesFromText(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the teachers' file " + files::displayPath(file);
        return std::nullopt;
    }
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Left in place, the mark would stick to the first name, and a title there would not be
    // recognised.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    // The conversion serves only as a test; its result is dropped and the names stay UTF-8.
    if (!text::utf8ToGb18030(bytes)) {
        error = "the teachers' file is not UTF-8 text: " + files::displayPath(file);
        return std::nullopt;
    }
    return teacherNamesOf(bytes);
}

}  // namespace

std::vector<std::string> teacherNamesOf(std::string_view lines) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < lines.size();) {
        // Without a further line feed, find gives npos and min turns it into the text's size, so
        // an unterminated last line is read too. "张三\n李四" has 13 bytes: the lines are 0 to 6 and 7
        // to 13, then start is 14 and the loop ends.
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        if (std::string name = trimmed(lines.substr(start, end - start)); !name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    dropTitle(names);
    return names;
}

std::string duplicateTeacherRefusal(const std::vector<std::string>& names) {
    // The views point into `names`, which outlives the set. Names match only when their bytes are
    // equal.
    std::set<std::string_view> seen;
    for (const std::string& name : names) {
        if (!seen.insert(name).second) {
            return "班主任名单中有重名：" + name;
        }
    }
    return {};
}

std::optional<std::vector<std::string>> readTeachers(const std::filesystem::path& file, std::string& error) {
    // Passing an error code keeps these file checks from throwing; a path that cannot be examined
    // falls through to the refusals below.
    std::error_code code;
    if (std::filesystem::is_directory(file, code)) {
        error = "the teachers' file is a folder: " + files::displayPath(file);
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(file, code)) {
        error = "no such teachers' file: " + files::displayPath(file);
        return std::nullopt;
    }
    auto names = isWorkbook(file) ? namesFromWorkbook(file, error) : namesFromText(file, error);
    if (!names) {
        return std::nullopt;
    }
    std::erase_if(*names, [](const std::string& name) { return name.empty(); });
    // A file that holds nothing but a title ends here too.
    if (names->empty()) {
        error = "the teachers' file names no teacher: " + files::displayPath(file);
        return std::nullopt;
    }
    return names;
}

std::vector<TeacherAssignment> drawTeachers(const std::vector<std::string>& teachers, std::uint64_t drawNumber) {
    // Positions are shuffled instead of names, leaving `teachers` untouched.
    std::vector<std::size_t> order(teachers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    division::balanced::DrawSequence sequence(drawNumber);
    // Works from the back and needs sequence.below(i) to give an index from 0 to i - 1. With three
    // teachers and draws 0 and 1, the order 0 1 2 becomes 2 1 0, so class 1 gets the third
    // teacher. Another loop direction or an extra draw would change the outcome for an existing
    // drawNumber.
    for (std::size_t i = order.size(); i > 1; --i) {
        std::swap(order[i - 1], order[sequence.below(i)]);
    }
    std::vector<TeacherAssignment> assignments;
    for (std::size_t k = 0; k < order.size(); ++k) {
        assignments.push_back({static_cast<std::int32_t>(k + 1), teachers[order[k]]});
    }
    return assignments;
}

std::string teacherCountRefusal(std::size_t teachers, std::int32_t classCount) {
    if (teachers == static_cast<std::size_t>(classCount)) {
        return {};
    }
    return "--teachers names " + std::to_string(teachers) + " teacher(s) for " + std::to_string(classCount) +
           " classes; one per class is needed, nothing divided";
}

std::string teacherLine(const std::vector<TeacherAssignment>& assignments) {
    std::string line = "班主任：";
    // Keeps the order of the list, which drawTeachers builds by rising class number.
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        line += (i > 0 ? "  " : "") + std::to_string(assignments[i].classNumber) + "班 " +
                text::terminalSafe(assignments[i].teacher, 40);
    }
    return line;
}

}  // namespace quorvel::record
