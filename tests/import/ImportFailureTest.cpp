// The import command when a table cannot be opened or written: one failure naming the file, no
// success text for what was not saved, no roster check over a staging that was not written. A failure
// before the roster table was emptied leaves everything as it was; a failure after it (the roster, the
// extra table or the staged roster table) leaves no list and no division current: the lists are empty,
// the divisions refuse until the roster is imported again, and the tables keep no half of anything.
// A full disk is the table store's budget of bytes (its test seam), which fails the write of the file
// that crosses it exactly as a filled volume does.

#include <gtest/gtest.h>

#include <fstream>

#include "core/Paths.h"
#include "division/PlainDivision.h"
#include "division/balanced/Command.h"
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
// speak of that student, and must not when the staging was not written. Each has a 住校, a column
// beyond the six, so the import writes the extra table as well.
void writeLaterRoster(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "学号,姓名,性别,指标分数一,指标分数二,总分,住校\r\n";
    for (int i = 0; i < 120; ++i) {
        out << 'S' << i << ",学生," << (i % 2 ? "女" : "男") << ",80,70," << 150 + i << ',' << (i % 3 ? "否" : "是")
            << "\r\n";
    }
    out << "X1,丙,未知,1,1,2,否\r\n";
}

// Sizes of the table files the later import writes, in the order it writes them, from a run on an
// unlimited disk: the emptied roster table, the filled roster table, the extra table, the staged table.
struct WrittenSizes {
    std::uintmax_t emptiedRoster = 0, roster = 0, extras = 0, staged = 0;
};
WrittenSizes sizesOfTheLaterImport() {
    TestSession reference;
    WrittenSizes sizes;
    sizes.emptiedRoster = fs::file_size(reference.context.paths.roster());
    const fs::path roster = reference.dir.path() / "later.csv";
    writeLaterRoster(roster);
    ChoosingWindow window(roster);
    reference.context.importWindow = &window;
    EXPECT_TRUE(runImportCommand(reference.context).isDone());
    sizes.roster = fs::file_size(reference.context.paths.roster());
    sizes.extras = fs::file_size(reference.context.paths.extras());
    sizes.staged = fs::file_size(reference.context.paths.staged());
    return sizes;
}

enum class Fault {
    RosterIsAFolder,
    StagedIsAFolder,
    DiskFullAtTheEmptiedRoster,
    DiskFullAtTheRoster,
    DiskFullAtTheExtras,
    DiskFullAtTheStaging
};

struct FailureCase {
    const char* name;
    Fault fault;
    const char* file;         // the table the message names
    int rosterRecords;        // what the roster table holds after it: 2 untouched, 0 emptied, 121 written
    const char* reasonWords;  // in the message, when the reason is one the user is told in Chinese
    const char* leftAs;       // the message's second line
};

class ImportFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ImportFailure, namesTheTableAndLeavesNoHalfImportCurrent) {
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
    writeLaterRoster(later);
    ChoosingWindow laterWindow(later);
    session.context.importWindow = &laterWindow;
    const std::string stagedBeforeTheFault = fileBytes(session.context.paths.staged());
    switch (c.fault) {
        case Fault::RosterIsAFolder:
            fs::remove(session.context.paths.roster());
            fs::create_directories(session.context.paths.roster());
            break;
        case Fault::StagedIsAFolder:
            fs::remove(session.context.paths.staged());
            fs::create_directories(session.context.paths.staged());
            break;
        case Fault::DiskFullAtTheEmptiedRoster:
            session.store.setDiskSpace(sizes.emptiedRoster - 1);
            break;
        case Fault::DiskFullAtTheRoster:
            session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster - 1);
            break;
        case Fault::DiskFullAtTheExtras:
            session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster + sizes.extras - 1);
            break;
        case Fault::DiskFullAtTheStaging:
            session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster + sizes.extras + sizes.staged - 1);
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
    EXPECT_EQ(failure.substr(failure.find('\n') + 1), c.leftAs);

    EXPECT_EQ(fileBytes(session.context.paths.division()), division);
    EXPECT_EQ(fileBytes(session.context.paths.staged()), staged) << "no half roster staged";
    session.store.setDiskSpace(std::nullopt);
    if (c.fault != Fault::RosterIsAFolder) {
        ASSERT_TRUE(session.store.open(session.context.paths.roster()));
        EXPECT_EQ(session.store.recordCount(), c.rosterRecords);
        session.store.close();
    }

    session.desktop.messages.clear();
    session.desktop.inputAnswers = {"2"};
    if (c.rosterRecords == 2) {
        // Nothing was changed: the earlier roster, its staging and its division stay current.
        EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！") << "the status line as it was";
        EXPECT_EQ(testing::column(session.window.divisionList, 0), divisionList);
        EXPECT_EQ(session.window.summaryBox.text(), summary);
        if (c.fault != Fault::StagedIsAFolder) {
            EXPECT_EQ(testing::column(session.window.stagingList, 0), stagingList);
        }
        EXPECT_TRUE(division::runDivisionCommand(session.context).isDone());
        return;
    }
    EXPECT_EQ(utf8(session.window.statusLine.text()), "导入没有完成，请重新导入学生数据。");
    EXPECT_EQ(session.window.stagingList.rowCount(), 0);
    EXPECT_EQ(session.window.divisionList.rowCount(), 0);
    EXPECT_EQ(session.window.classList.rowCount(), 0);
    EXPECT_EQ(session.window.summaryBox.text(), "");
    EXPECT_TRUE(session.window.rosterImportedSinceDivision) << "what needs a division says 名册已重新导入，请先分班。";

    // Neither division divides the staged table of the earlier roster; the plain one asks nothing first.
    EXPECT_TRUE(core::runCommand(session.context, &division::runDivisionCommand).isRefused());
    EXPECT_TRUE(core::runCommand(session.context, &division::runBalancedDivisionCommand).isRefused());
    ASSERT_EQ(session.desktop.messages.size(), 2u);
    for (const auto& message : session.desktop.messages) {
        EXPECT_EQ(utf8(message.text), "上一次导入没有完成，请重新导入学生数据，再分班。");
    }
    EXPECT_EQ(session.desktop.inputAnswers.size(), 1u) << "no class count asked";
    EXPECT_EQ(fileBytes(session.context.paths.division()), division);

    // Imported again on a disk with room, the roster is divided as any other.
    session.context.importWindow = &laterWindow;
    if (c.fault == Fault::StagedIsAFolder) {
        fs::remove(session.context.paths.staged());
        std::ofstream(session.context.paths.staged(), std::ios::binary) << stagedBeforeTheFault;
    }
    ASSERT_TRUE(core::runCommand(session.context, &runImportCommand).isDone());
    EXPECT_EQ(session.window.stagingList.rowCount(), 120);
    ASSERT_TRUE(core::runCommand(session.context, &division::runDivisionCommand).isDone());
    EXPECT_EQ(session.window.divisionList.rowCount(), 120);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ImportFailure,
    ::testing::Values(
        FailureCase{"rosterIsAFolder", Fault::RosterIsAFolder, "xinxi.edb", 2, "文件夹", "没有导入任何记录，各列表保持不变。"},
        FailureCase{"diskFullAtTheEmptiedRoster", Fault::DiskFullAtTheEmptiedRoster, "xinxi.edb", 2, "磁盘已满",
                    "没有导入任何记录，各列表保持不变。"},
        FailureCase{"diskFullAtTheRoster", Fault::DiskFullAtTheRoster, "xinxi.edb", 0, "磁盘已满",
                    "没有导入任何记录。学生名册表已清空，各列表也已清空。"},
        FailureCase{"diskFullAtTheExtras", Fault::DiskFullAtTheExtras, "fujia.edb", 121, "磁盘已满",
                    "学生已导入名册，但没有写入附加列表和分班名册，各列表已清空。"},
        FailureCase{"stagedIsAFolder", Fault::StagedIsAFolder, "banji.edb", 121, "文件夹",
                    "学生已导入名册，但没有写入分班名册，各列表已清空。"},
        FailureCase{"diskFullAtTheStaging", Fault::DiskFullAtTheStaging, "banji.edb", 121, "磁盘已满",
                    "学生已导入名册，但没有写入分班名册，各列表已清空。"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImportFailure, theStagingOnALargeEnoughDiskIsDone) {
    // The boundary of the staging fault above: one byte more and everything fits.
    const WrittenSizes sizes = sizesOfTheLaterImport();
    TestSession session;
    const fs::path later = session.dir.path() / "later.csv";
    writeLaterRoster(later);
    ChoosingWindow window(later);
    session.context.importWindow = &window;
    session.store.setDiskSpace(sizes.emptiedRoster + sizes.roster + sizes.extras + sizes.staged);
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
