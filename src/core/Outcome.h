#pragma once
// How a command ended. Every command of the main window returns one, so no front end has to guess
// from what the lists hold: done; refused, when the user's answer or a rule stopped it (with the
// message it showed, if any); or failed, naming the file, what was being done and the system's reason.
//
// A command that fails shows nothing itself and never its success text; runCommand (below) shows the
// failure in one message box and puts back the status line, as the window and the headless tests do.
// The batch command line maps the outcome to its own line and exit status.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel::core {

struct CommandContext;

struct Failure {
    std::filesystem::path file;  // the table or workbook that could not be read or written
    std::string doing;           // GBK: what could not be done, as "无法" + doing + the file's name reads
    std::string leftAs;  // GBK: what the user is left with ("列表中仍是上一次的分班结果。"), or empty
    std::string reason;  // UTF-8: the system's words, naming the file; for logs and the command line
    std::string shown;   // GBK: the whole message when the writer words its own; else built from above
    // GBK: the status line after the failure, when the failed command changed what the lists show and
    // the text from before would no longer be true; empty to put that text back.
    std::string status;
};

class [[nodiscard]] Outcome {
public:
    enum class Kind { Done, Refused, Failed };

    static Outcome done() { return Outcome(Kind::Done); }
    // `shown`: the message the command showed (GBK); empty when the user simply cancelled.
    static Outcome refused(std::string shown = {}) {
        Outcome outcome(Kind::Refused);
        outcome.m_shown = std::move(shown);
        return outcome;
    }
    static Outcome failed(Failure failure) {
        Outcome outcome(Kind::Failed);
        outcome.m_failure = std::move(failure);
        return outcome;
    }

    Kind kind() const { return m_kind; }
    bool isDone() const { return m_kind == Kind::Done; }
    bool isRefused() const { return m_kind == Kind::Refused; }
    bool isFailed() const { return m_kind == Kind::Failed; }
    // Refused: the message it showed (GBK), empty when none.
    const std::string& shownMessage() const { return m_shown; }
    // Failed: what failed; empty fields otherwise.
    const Failure& failure() const { return m_failure; }

private:
    explicit Outcome(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::string m_shown;
    Failure m_failure;
};

// Says why a command does nothing (one message box) and hands that on as a refusal.
Outcome refuse(CommandContext& context, std::string message);

// The system's reason in Chinese (GBK) for the common cases (disk full, no permission, read-only disk,
// no such file, a folder in the file's place, a file that is no table); empty for any other.
std::string reasonInChinese(std::string_view systemReason);

// The message box of a failure, GBK: "无法写入分班表“fenban.edb”，因为磁盘已满。" and, on the next line,
// what the user is left with. A reason without Chinese words is left out (it goes to the log).
std::string failureMessage(const Failure& failure);

// Runs a command as the window runs it: when it fails, the status line gets back the text it had
// before (or the failure's own status text), the system's reason goes to the log (standard error) and the failure is shown in one
// message box. The outcome is handed on.
Outcome runCommand(CommandContext& context, const std::function<Outcome(CommandContext&)>& command);

}  // namespace quorvel::core
