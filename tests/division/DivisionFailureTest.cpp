// Both division commands when the division table cannot be written or opened, and when the class
// count is one nobody means: the window shows one message naming the table, never "分班完毕！", and
// the earlier division stays in the table, the lists, the summary and the class count.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "division/DivisionSteps.h"
#include "text/Convert.h"
#include "division/PlainDivision.h"
#include "division/balanced/Command.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"

namespace quorvel::division {
namespace {

using testing::column;
using testing::fileBytes;
using testing::Student;
using testing::TestSession;
using testing::utf8;
namespace fs = std::filesystem;

using Command = core::Outcome (*)(core::CommandContext&);

// Totals run down from 200, one less for each student, so they are distinct and, up to 200
// students, positive. They are not the sum of the two marks, which are 80 and 70 for everyone.
// Genders alternate beginning with 男.
std::vector<Student> students(int count) {
    std::vector<Student> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({"S" + std::to_string(i), "学生", i % 2 ? "女" : "男", "80", "70", std::to_string(200 - i)});
    }
    return out;
}

// What a failed or refused division must leave as it found it.
struct Earlier {
    std::string table, summary, status;
    std::vector<std::string> classes;
    std::int32_t classCount = 0;

    // Reads the table's bytes from the disk and the rest from the window at this moment. It has to
    // be built after the first division and after the test's own status text, but before the fault
    // or the second command.
    explicit Earlier(const TestSession& session)
        : table(fileBytes(session.context.paths.division())),
          summary(session.window.summaryBox.text()),
          status(session.window.statusLine.text()),
          classes(column(session.window.divisionList, 6)),
          classCount(session.window.classCount) {}

    // Uses EXPECT throughout, so one run reports every part that changed instead of stopping at
    // the first.
    void expectKept(const TestSession& session) const {
        EXPECT_EQ(fileBytes(session.context.paths.division()), table);
        EXPECT_EQ(session.window.summaryBox.text(), summary);
        EXPECT_EQ(column(session.window.divisionList, 6), classes);
        EXPECT_EQ(session.window.classCount, classCount);
        EXPECT_EQ(session.window.statusLine.text(), status);
    }
};

// The two faults differ in what survives: a full disk leaves the earlier table readable, while a
// folder in its place means the test itself has removed it.
enum class Fault { DiskFull, TableIsAFolder };

// One row per command and fault; reasonWords is UTF-8 text looked for in the message after that is
// converted.
struct FailureCase {
    const char* name;
    Command command;
    Fault fault;
    const char* reasonWords;
};

class DivisionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DivisionFailure, showsOneMessageNamingTheTableAndKeepsTheEarlierDivision) {
    const FailureCase& c = GetParam();
    TestSession session;
    session.stage(students(40));
    session.desktop.inputAnswers = {"3"};
    ASSERT_TRUE(c.command(session.context).isDone());
    // A text put there by the test, so a division that touches the status line shows. It has to be
    // set before the snapshot, which records it.
    session.window.statusLine.setText(text::gbk("导出完毕！"));
    const Earlier earlier(session);

    if (c.fault == Fault::DiskFull) {
        // The limit comes after the first division, which needs the space. For an old table of N
        // bytes it leaves N - 1, the narrowest shortage there is.
        session.store.setDiskSpace(earlier.table.size() - 1);  // the new division is as large as the old
    } else {
        // The file has to go first, because a folder cannot be created under a name a file still
        // holds.
        fs::remove(session.context.paths.division());
        fs::create_directories(session.context.paths.division());
    }
    session.desktop.inputAnswers = {"4"};
    const core::Outcome outcome = core::runCommand(session.context, c.command);

    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failure().file, session.context.paths.division());
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    const std::string message = utf8(session.desktop.messages[0].text);
    EXPECT_NE(message.find("fenban.edb"), std::string::npos) << message;
    EXPECT_NE(message.find(c.reasonWords), std::string::npos) << message;
    EXPECT_NE(message.find("上一次的分班结果"), std::string::npos) << message;
    EXPECT_EQ(utf8(session.window.statusLine.text()), "导出完毕！") << "the status line as it was";
    // The earlier table is gone by the test's own doing, so its bytes cannot be compared. What is
    // left to check is that the command neither removed nor replaced the folder.
    if (c.fault == Fault::TableIsAFolder) {
        EXPECT_EQ(fileBytes(session.context.paths.division()), "(a folder)");
        return;
    }
    earlier.expectKept(session);

    // The same disk with a byte more takes the division.
    session.store.setDiskSpace(earlier.table.size());
    session.desktop.inputAnswers = {"4"};
    EXPECT_TRUE(core::runCommand(session.context, c.command).isDone());
    EXPECT_EQ(session.window.classCount, 4);
}

// Crosses the two commands with the two faults. The names become part of the test names, so they
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, DivisionFailure,
    ::testing::Values(FailureCase{"plainDiskFull", &runDivisionCommand, Fault::DiskFull, "磁盘已满"},
                      FailureCase{"balancedDiskFull", &runBalancedDivisionCommand, Fault::DiskFull, "磁盘已满"},
                      FailureCase{"plainTableIsAFolder", &runDivisionCommand, Fault::TableIsAFolder, "文件夹"},
                      FailureCase{"balancedTableIsAFolder", &runBalancedDivisionCommand, Fault::TableIsAFolder,
                                  "文件夹"}),
    [](const auto& row) { return std::string(row.param.name); });

struct CountCase {
    const char* name;
    Command command;
    const char* answer;
    bool refused;
    // The default suits counts above the fixed limit. Rows refused for another reason set it: "2"
    // for the balanced minimum, "6人" when there are more classes than the six students.
    const char* named = "10000";  // what the refusal names besides the count typed
};

class ClassCountLimit : public ::testing::TestWithParam<CountCase> {};

// The plain division takes up to 10,000 classes; the balanced one from 2 to 10,000, at most a class a student.
TEST_P(ClassCountLimit, aCountOutOfRangeIsRefusedBeforeAnythingChanges) {
    const CountCase& c = GetParam();
    TestSession session;
    session.stage(students(6));
    // Three classes for six students lie within the range of both commands, so either can make the
    // earlier division.
    session.desktop.inputAnswers = {"3"};
    ASSERT_TRUE(c.command(session.context).isDone());
    // Cleared so that the single message expected below belongs to the refused count alone.
    session.desktop.messages.clear();
    session.window.statusLine.setText(text::gbk("导出完毕！"));
    const Earlier earlier(session);
    // The count box is not part of Earlier, so its text is kept separately and compared at the
    // end.
    const std::string box = session.window.classCountBox.text();

    session.desktop.inputAnswers = {c.answer};
    const core::Outcome outcome = core::runCommand(session.context, c.command);
    if (!c.refused) {
        ASSERT_TRUE(outcome.isDone());
        // Empty classes count too: six students in 10000 classes are still expected to give at
        // least 10000 lines. A balanced summary may have more lines than classes, as it also has a
        // balance line.
        const std::int32_t count = text::toInteger(c.answer);
        EXPECT_EQ(session.window.classCount, count);
        EXPECT_GE(std::count(session.window.summaryBox.text().begin(), session.window.summaryBox.text().end(), '\n'),
                  count) << "a line per class";
        return;
    }
    ASSERT_TRUE(outcome.isRefused());
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    EXPECT_EQ(outcome.shownMessage(), session.desktop.messages[0].text);
    const std::string message = utf8(session.desktop.messages[0].text);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find(c.answer), std::string::npos) << message;
    earlier.expectKept(session);
    EXPECT_EQ(session.window.classCountBox.text(), box);
}

// The rows stand on both sides of each bound: 10000 and 10001, 1 and 2, 6 and 7 for six students.
// The balanced 10001 also exceeds the student count, yet its message must name 10000, so the fixed
// limit is the one reported.
INSTANTIATE_TEST_SUITE_P(Counts, ClassCountLimit,
                         ::testing::Values(CountCase{"plainAtTheLimit", &runDivisionCommand, "10000", false},
                                           CountCase{"plainOneAbove", &runDivisionCommand, "10001", true},
                                           CountCase{"plainHundredMillion", &runDivisionCommand, "100000000", true},
                                           CountCase{"balancedNone", &runBalancedDivisionCommand, "0", true, "2"},
                                           CountCase{"balancedOne", &runBalancedDivisionCommand, "1", true, "2"},
                                           CountCase{"balancedTwo", &runBalancedDivisionCommand, "2", false},
                                           CountCase{"balancedAClassAStudent", &runBalancedDivisionCommand, "6", false},
                                           CountCase{"balancedMoreThanStudents", &runBalancedDivisionCommand, "7", true,
                                                     "6人"},
                                           CountCase{"balancedOneAbove", &runBalancedDivisionCommand, "10001", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quorvel::division
