/*
 * Runs a command and tells the user how it failed. A command that refuses shows its message itself
 * through refuse; runCommand shows a box for failed outcomes only, so a refusal is not announced
 * twice. For a failure it sets the status line, logs the raw reason and shows the text that
 * failureMessage composes, with the reason put into Chinese where it is known.
 */
#include "core/Outcome.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>

#include "core/CommandContext.h"
#include "core/Paths.h"
#include "text/AsciiCase.h"
#include "text/Gb18030.h"

namespace quorvel::core {

Outcome refuse(CommandContext& context, std::string message) {
    context.desktop.messageBox(message, ui::defaultMessageTitle(), ui::MessageButtons::Ok);
    return Outcome::refused(std::move(message));
}

std::string reasonInChinese(std::string_view systemReason) {
    // The words of the table store and of the system (POSIX strerror, Windows messages), lower-cased;
    // the first match wins, so "is a folder, not a table file" comes before "not a table file".
    static const std::array<std::pair<const char*, const char*>, 14> kReasons = {{
        {"no space left", "磁盘已满"},
        {"file too large", "文件超过了系统允许的大小"},
        {"not enough space", "磁盘已满"},
        {"disk is full", "磁盘已满"},
        {"quota exceeded", "磁盘配额已用完"},
        {"read-only file system", "磁盘是只读的"},
        {"permission denied", "没有写入这个文件的权限"},
        {"access is denied", "没有写入这个文件的权限"},
        {"operation not permitted", "没有写入这个文件的权限"},
        {"is a folder, not a table file", "这个名字被一个文件夹占用了"},
        {"not a table file", "它不是表文件或已经损坏"},
        {"already open", "它已经打开"},
        {"no such file", "文件不存在"},
        {"cannot be read", "无法读取这个文件"},
    }};
    // The phrases in the table are lower case, so "Permission denied" must be lowered to match.
    const std::string lower = text::asciiLowered(systemReason);
    for (const auto& [words, chinese] : kReasons) {
        if (lower.find(words) != std::string::npos) {
            return text::gbk(chinese);
        }
    }
    // Empty for an unknown reason: failureMessage then leaves out the 因为 clause.
    return {};
}

std::string failureMessage(const Failure& failure) {
    // A ready-made text replaces the whole composed message, leftAs included.
    if (!failure.shown.empty()) {
        return failure.shown;
    }
    std::string message =
        text::gbk("无法") + failure.doing + text::gbk("“") + gbkFromPath(failure.file.filename()) + text::gbk("”");
    if (const std::string why = reasonInChinese(failure.reason); !why.empty()) {
        message += text::gbk("，因为") + why;
    }
    message += text::gbk("。");
    if (!failure.leftAs.empty()) {
        message += "\n" + failure.leftAs;
    }
    return message;
}

Outcome runCommand(CommandContext& context, const std::function<Outcome(CommandContext&)>& command) {
    // Taken before the command runs, since the command may overwrite the line; a failure that
    // brings no status of its own gets this text back.
    const std::string statusBefore = context.window.statusLine.text();
    Outcome outcome = command(context);
    if (outcome.isFailed()) {
        context.window.statusLine.setText(outcome.failure().status.empty() ? statusBefore
                                                                           : outcome.failure().status);
        if (!outcome.failure().reason.empty()) {
            std::clog << "quorvel: " << outcome.failure().reason << '\n';
        }
        context.desktop.messageBox(failureMessage(outcome.failure()), ui::defaultMessageTitle(),
                                   ui::MessageButtons::Ok);
    }
    return outcome;
}

}  // namespace quorvel::core
