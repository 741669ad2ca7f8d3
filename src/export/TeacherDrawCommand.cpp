/*
 * Runs the draw of head teachers onto the classes of the current division. The command fills a
 * form, shows the dialog again until checkTeacherForm finds nothing to object to, then stores the
 * draw in the window's divisionSettings and puts its line at the end of the summary. The stored
 * draw is what a later run opens the form with, and what it must remove from the summary before
 * adding its own line. Names are UTF-8 in the draw but GBK in the form, so they are converted in
 * both directions.
 */
#include "export/TeacherDrawCommand.h"

#include <charconv>
#include <random>

#include "core/Paths.h"
#include "record/TeacherDraw.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

std::string gbkOf(const std::string& utf8) { return text::utf8ToGb18030(utf8).value_or(std::string()); }

// Each name ends with a line break, the last one too: two names A and B give "A\r\nB\r\n".
std::string joinedLines(const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) {
        lines += name + "\r\n";
    }
    return lines;
}

std::optional<std::string> namesFromFile(const std::filesystem::path& file, std::string& error) {
    std::string reason;
    const std::optional<std::vector<std::string>> names = record::readTeachers(file, reason);
    if (!names) {
        // The user gets one fixed message naming the file; the reader's own `reason` is not passed
        // on.
        error = text::gbk("无法从“") + core::gbkFromPath(file) +
                text::gbk("”读取班主任名单：文件不能读取，或其中没有姓名。");
        return std::nullopt;
    }
    return gbkOf(joinedLines(*names));
}

// The form as it first opens: the teachers and number of the draw before, or a fresh number.
ui::TeacherDrawForm firstForm(const core::MainWindowState& window) {
    ui::TeacherDrawForm form;
    form.classCount = window.classCount;
    form.namesFromFile = &namesFromFile;
    if (const auto& before = window.divisionSettings.headTeachers) {
        form.names = gbkOf(joinedLines(before->listed));
        form.drawNumber = std::to_string(before->drawNumber);
    } else {
        std::random_device source;
        // Two random values make 64 bits, and the remainder keeps the proposal within 0…999999,
        // short enough to read out. The user may still type any number checkTeacherForm accepts.
        form.drawNumber = std::to_string((std::uint64_t{source()} << 32U | source()) % 1000000U);
    }
    return form;
}

// The summary box without the line of the draw before, so that a new draw replaces it.
void dropTeacherLine(core::MainWindowState& window) {
    // The line is rebuilt from the draw still stored in the window, so this must run before
    // headTeachers is overwritten. It is cut only from the very end of the summary; anywhere else
    // it stays.
    const std::string line = core::headTeacherSummaryLine(window);
    const std::string& summary = window.summaryBox.text();
    if (!line.empty() && summary.ends_with(line)) {
        window.summaryBox.setText(summary.substr(0, summary.size() - line.size()));
    }
}

}  // namespace

core::HeadTeacherDraw headTeacherDraw(const std::vector<std::string>& names, std::uint64_t drawNumber) {
    core::HeadTeacherDraw draw;
    draw.drawNumber = drawNumber;
    draw.listed = names;
    const std::vector<record::TeacherAssignment> drawn = record::drawTeachers(names, drawNumber);
    for (const record::TeacherAssignment& assignment : drawn) {
        // Position carries the class: index 0 is read as class 1 by the record, so the order
        // drawTeachers returns must be kept.
        draw.byClass.push_back(assignment.teacher);
    }
    draw.summaryLine = record::teacherLine(drawn);
    return draw;
}

std::string checkTeacherForm(const ui::TeacherDrawForm& form, std::vector<std::string>& names,
                             std::uint64_t& drawNumber) {
    names = record::teacherNamesOf(text::gb18030ToUtf8Lossy(form.names));
    // The count is checked first: 11 names for 12 classes are refused here, before duplicates or
    // the number are looked at.
    if (names.size() != static_cast<std::size_t>(form.classCount)) {
        return text::gbk("班主任名单有") + std::to_string(names.size()) + text::gbk("人，分了") +
               std::to_string(form.classCount) + text::gbk("个班：每班一名班主任，人数必须相同。");
    }
    if (const std::string duplicate = record::duplicateTeacherRefusal(names); !duplicate.empty()) {
        return gbkOf(duplicate + "：每位班主任只能带一个班。");
    }
    const std::string& digits = form.drawNumber;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), drawNumber);
    // from_chars takes no sign or leading space and stops at the first character that is no digit,
    // so "12a" fails on `end`, and 18446744073709551616 fails on `error` as out of range. "007"
    // passes as 7.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return text::gbk("抽签号码必须是0到18446744073709551615之间的整数。");
    }
    return {};
}

core::Outcome runTeacherDrawCommand(core::CommandContext& context) {
    core::MainWindowState& window = context.window;
    if (window.rosterImportedSinceDivision) {
        return core::refuse(context, core::reimportedRosterMessage());
    }
    if (window.divisionList.rowCount() == 0 || window.classCount < 1) {
        return core::refuse(context, text::gbk("列表中没有分班结果，请先分班再抽签。"));
    }
    ui::TeacherDrawForm form = firstForm(window);
    std::vector<std::string> names;
    std::uint64_t drawNumber = 0;
    for (;;) {
        std::optional<ui::TeacherDrawForm> answer = context.desktop.teacherDrawDialog(form);
        if (!answer) {
            // Nothing in the window has been touched yet, so cancelling keeps the draw before.
            return core::Outcome::refused();
        }
        // The answer becomes the next form, so what the user typed is still there beside the
        // message.
        form = std::move(*answer);
        form.message = checkTeacherForm(form, names, drawNumber);
        if (form.message.empty()) {
            break;
        }
    }
    // The old line goes first, while the old draw can still produce it; then the new draw is
    // stored, and the same call to headTeacherSummaryLine yields the new line.
    dropTeacherLine(window);
    window.divisionSettings.headTeachers = headTeacherDraw(names, drawNumber);
    window.summaryBox.append(core::headTeacherSummaryLine(window));
    window.statusLine.setText(text::gbk("班主任抽签完毕！抽签号码：") + std::to_string(drawNumber));
    return core::Outcome::done();
}

}  // namespace quorvel::exporting
