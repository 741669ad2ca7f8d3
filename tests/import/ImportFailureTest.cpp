// The import command when a table cannot be opened or written: one failure naming the file, no
// success text for what was not saved, no roster check over a staging that was not written, and the
// earlier staging and division left as they were, on disk and in the lists.

#include <gtest/gtest.h>

#include <fstream>

#include "core/Paths.h"
#include "division/PlainDivision.h"
#include "import/ImportWindow.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"

namespace quorvel::import {
namespace {

using testing::Student;
using testing::TestSession;
using testing::utf8;
using testing::ChoosingWindow;
using testing::fileBytes;
using testing::writeCsv;
namespace fs = std::filesystem;

const std::vector<Student> kEarlier = {{"001", "甲", "男", "90", "80", "170"}, {"002", "乙", "女", "85", "85", "170"}};
// 60 boys and 60 girls and one student whose 性别 the staging leaves out: the roster check would
// speak of that student, and must not when the staging was not written.
std::vector<Student> laterRoster() {
    std::vector<Student> out;
    for (int i = 0; i < 120; ++i) {
        out.push_back({"S" + std::to_string(i), "学生", i % 2 ? "女" : "男", "80", "70", std::to_string(150 + i)});
    }
    out.push_back({"X1", "丙", "未知", "1", "1", "2"});
    return out;
}

// Sizes of the table files the later import writes, from a run on an unlimited disk: the emptied
// roster table, the filled roster table, the staged roster table.
struct WrittenSizes {
    std::uintmax_t emptiedRoster = 0, roster = 0, staged = 0;
};
WrittenSizes sizesOfTheLaterImport() {
    TestSession reference;
    WrittenSizes sizes;
    sizes.emptiedRoster = fs::file_size(reference.context.paths.roster());
    const fs::path roster = reference.dir.path() / "later.csv";
    writeCsv(roster, laterRoster());
    ChoosingWindow window(roster);
    reference.context.importWindow = &window;
    EXPECT_TRUE(runImportCommand(reference.context).isDone());
    sizes.roster = fs::file_size(reference.context.paths.roster());
    sizes.staged = fs::file_size(reference.context.paths.staged());
    return sizes;
}

enum class Fault { RosterIsAFolder, StagedIsAFolder, DiskFullAtTheRoster, DiskFullAtTheStaging };

struct FailureCase {
    const char* name;
    Fault fault;
    const char* file;         // the table the message names
    bool rosterWritten;       // the roster was written and the staging failed: still no success message
    const char* reasonWords;  // in the message, when the reason is one the user is told in Chinese
};

class ImportFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ImportFailure, namesTheTableAndLeavesTheEarlierStagingAndDivision) {
    const FailureCase& c = GetParam();
    const WrittenSizes sizes = sizesOfTheLaterImport();

    TestSession session;
    const fs::path earlier = session.dir.path() / "earlier.csv";
    writeCsv(earlier, kEarlier);
    ChoosingWindow earlierWindow(earlier);
    session.context.importWindow = &earlierWindow;
    ASSERT_TRUE(runImportCommand(session.context).isDone());
    session.desktop.inputAnswers = {"2"};
    ASSERT_TRUE(division::runDivisionCommand(session.context).isDone());
    session.desktop.messages.clear();

    const fs::path later = session.dir.path() / "later.csv";
    writeCsv(later, laterRoster());
    ChoosingWindow laterWindow(later);
    session.context.importWindow = &laterWindow;
    switch (c.fault) {
        case Fault::RosterIsAFolder:
            fs::remove(session.context.paths.roster());
            fs::create_directories(session.context.paths.roster());
            break;
        case Fault::StagedIsAFolder:
            fs::remove(session.context.paths.staged());
            fs::create_directories(session.context.paths.staged());
            break;
        case Fault::DiskFullAtTheRoster:
            session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster - 1);
            break;
        case Fault::DiskFullAtTheStaging:
            session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster + sizes.staged - 1);
            break;
    }
    const std::string staged = fileBytes(session.context.paths.staged());
    const std::string division = fileBytes(session.context.paths.division());
    const auto stagingList = testing::column(session.window.stagingList, 0);
    const auto divisionList = testing::column(session.window.divisionList, 0);
    const std::string summary = session.window.summaryBox.text();
    session.window.statusLine.setText(text::gbk("分班完毕！"));

    const core::Outcome outcome = core::runCommand(session.context, &runImportCommand);

    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failure().file.filename(), c.file);
    std::vector<std::string> texts;
    for (const auto& message : session.desktop.messages) {
        texts.push_back(utf8(message.text));
        EXPECT_NE(utf8(message.title), "提示") << "no roster check: " << texts.back();
    }
    ASSERT_EQ(texts.size(), 1u) << "one failure message, and never the import's success";
    const std::string& failure = texts.back();
    EXPECT_EQ(failure.find("导入成功"), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.file), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.reasonWords), std::string::npos) << failure;
    EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！") << "the status line as it was";

    EXPECT_EQ(fileBytes(session.context.paths.division()), division);
    EXPECT_EQ(testing::column(session.window.divisionList, 0), divisionList);
    EXPECT_EQ(session.window.summaryBox.text(), summary);
    EXPECT_EQ(fileBytes(session.context.paths.staged()), staged) << "no half roster staged";
    if (c.fault != Fault::StagedIsAFolder) {
        EXPECT_EQ(testing::column(session.window.stagingList, 0), stagingList);
    }
    if (c.rosterWritten) {
        session.store.setDiskSpace(std::nullopt);
        ASSERT_TRUE(session.store.open(session.context.paths.roster()));
        EXPECT_EQ(session.store.recordCount(), 121) << "the import itself was written";
        session.store.close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ImportFailure,
    ::testing::Values(FailureCase{"rosterIsAFolder", Fault::RosterIsAFolder, "xinxi.edb", false, "文件夹"},
                      FailureCase{"stagedIsAFolder", Fault::StagedIsAFolder, "banji.edb", true, "文件夹"},
                      FailureCase{"diskFullAtTheRoster", Fault::DiskFullAtTheRoster, "xinxi.edb", false, "磁盘已满"},
                      FailureCase{"diskFullAtTheStaging", Fault::DiskFullAtTheStaging, "banji.edb", true, "磁盘已满"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImportFailure, theStagingOnALargeEnoughDiskIsDone) {
    // The boundary of the staging fault above: one byte more and everything fits.
    const WrittenSizes sizes = sizesOfTheLaterImport();
    TestSession session;
    const fs::path later = session.dir.path() / "later.csv";
    writeCsv(later, laterRoster());
    ChoosingWindow window(later);
    session.context.importWindow = &window;
    session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster + sizes.staged);
    EXPECT_TRUE(core::runCommand(session.context, &runImportCommand).isDone());
    EXPECT_EQ(session.window.stagingList.rowCount(), 120);
    ASSERT_FALSE(session.desktop.messages.empty());
    EXPECT_EQ(utf8(session.desktop.messages[0].text), "导入成功！共导入记录：121条。");
    EXPECT_EQ(utf8(session.desktop.messages[0].title), "导入成功");
    EXPECT_EQ(session.desktop.messages[0].buttons, ui::MessageButtons::OkCancel);
}

}  // namespace
}  // namespace quorvel::import

namespace quorvel::import {
namespace {

TEST(ImportWindowFailure, aRosterTableThatWouldNotOpenIsNamedWithItsOwnReasonAfterAFieldNameWasTried) {
    TestSession session;
    fs::remove(session.context.paths.roster());
    fs::create_directories(session.context.paths.roster());
    const fs::path roster = session.dir.path() / "roster.csv";
    writeCsv(roster, kEarlier);
    ImportWindow window(session.context);
    window.created();                                // the table-path handler: the roster table does not open
    window.tablePathBox.setText(text::gbk("学号"));  // as a click in the field list sets it
    window.workbookPathBox.setText(core::gbkFromPath(roster));
    window.readColumnTitles();
    window.selectAll();
    window.runImport();

    EXPECT_EQ(window.outcome(), ImportWindow::Outcome::RosterTableUnavailable);
    EXPECT_TRUE(session.desktop.messages.empty()) << "the import command shows the failure, once";
    const core::Outcome outcome = window.commandOutcome();
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failure().file, session.context.paths.roster());
    EXPECT_NE(outcome.failure().reason.find("xinxi.edb: is a folder"), std::string::npos) << outcome.failure().reason;
    const std::string message = utf8(core::failureMessage(outcome.failure()));
    EXPECT_EQ(message,
              "无法打开学生名册表“xinxi.edb”，因为这个名字被一个文件夹占用了。\n没有导入任何记录，各列表保持不变。");
}

}  // namespace
}  // namespace quorvel::import
