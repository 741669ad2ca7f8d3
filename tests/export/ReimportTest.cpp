// A division belongs to the roster it was made of. After another roster is imported, the division table
// still holds the earlier division (its bytes untouched) but nothing shows, views, adjusts or exports it
// as the new roster's: each such command says so and changes nothing, until the next division. A
// division that fails then says what the lists hold (nothing), and the status line stays true.

#include <gtest/gtest.h>

#include <functional>

#include "division/PlainDivision.h"
#include "division/adjust/Adjustment.h"
#include "export/ClassExports.h"
#include "export/ClassView.h"
#include "export/WorkbookExport.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

using testing::ChoosingWindow;
using testing::column;
using testing::fileBytes;
using testing::Student;
using testing::TestSession;
using testing::utf8;
namespace fs = std::filesystem;

std::vector<Student> roster(const std::string& prefix, int count) {
    std::vector<Student> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({prefix + std::to_string(100 + i), "学生", i % 2 ? "女" : "男", "80", "70",
                       std::to_string(150 + i)});
    }
    return out;
}

constexpr const char* kReimported = "名册已重新导入，请先分班。";
constexpr const char* kImportedStatus = "名册已导入，请分班。";

// Import A (8 students), divide into 4, view class 2; then import B (12 students), whose first
// student numbers begin with B.
class Reimported : public ::testing::Test {
protected:
    void SetUp() override {
        import(roster("A", 8), "a.csv");
        session.desktop.inputAnswers = {"4"};
        ASSERT_TRUE(core::runCommand(session.context, &division::runDivisionCommand).isDone());
        ASSERT_TRUE(showClass(session.context, std::string("2")).isDone());
        ASSERT_EQ(session.window.classList.rowCount(), 2);
        earlierDivision = fileBytes(session.context.paths.division());

        import(roster("B", 12), "b.csv");
        session.desktop.messages.clear();
    }

    void import(const std::vector<Student>& students, const char* file) {
        const fs::path path = session.dir.path() / file;
        testing::writeCsv(path, students);
        ChoosingWindow window(path);
        session.context.importWindow = &window;
        ASSERT_TRUE(core::runCommand(session.context, &import::runImportCommand).isDone());
        session.context.importWindow = nullptr;
    }

    void expectNothingOfTheEarlierDivisionShown() {
        EXPECT_EQ(session.window.divisionList.rowCount(), 0);
        EXPECT_EQ(session.window.classList.rowCount(), 0);
        EXPECT_EQ(session.window.summaryBox.text(), "");
        EXPECT_EQ(utf8(session.window.statusLine.text()), kImportedStatus);
        EXPECT_EQ(fileBytes(session.context.paths.division()), earlierDivision) << "the table keeps its bytes";
    }

    TestSession session;
    std::string earlierDivision;
};

TEST_F(Reimported, theListsAreEmptiedAndTheStatusLineSaysTheRosterWaitsForItsDivision) {
    EXPECT_EQ(session.window.stagingList.rowCount(), 12);
    expectNothingOfTheEarlierDivisionShown();
}

struct StaleCase {
    const char* name;
    std::function<core::Outcome(core::CommandContext&)> command;
};

class StaleDivision : public Reimported, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleDivision, isRefusedWithOneMessageAndNothingChanges) {
    const fs::path target = session.dir.path() / "out.xlsx";
    session.desktop.fileAnswers = {target};
    const std::string classBox = session.window.classNumberBox.text();

    const core::Outcome outcome = core::runCommand(session.context, GetParam().command);

    EXPECT_TRUE(outcome.isRefused());
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.messages[0].text), kReimported);
    EXPECT_TRUE(session.desktop.fileRequests.empty()) << "no save dialog for what would be refused";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(session.window.classNumberBox.text(), classBox);
    expectNothingOfTheEarlierDivisionShown();
}

core::Outcome classListsAs(core::CommandContext& context, ExportFormat format) {
    const std::string failure = exportClassLists(context, format, context.paths.division().parent_path() / "out.xlsx");
    context.desktop.messageBox(failure, "", ui::MessageButtons::Ok);
    return failure.empty() ? core::Outcome::done() : core::Outcome::refused(failure);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StaleDivision,
    ::testing::Values(
        StaleCase{"classChoice", [](core::CommandContext& c) { return showClass(c, std::string("2")); }},
        StaleCase{"classView", &runViewCommand}, StaleCase{"divisionExport", &runDivisionExportCommand},
        StaleCase{"classExport", &runClassExportCommand},
        StaleCase{"perClassWorkbook", [](core::CommandContext& c) { return classListsAs(c, ExportFormat::ClassWorkbook); }},
        StaleCase{"printableLists", [](core::CommandContext& c) { return classListsAs(c, ExportFormat::ClassListPdf); }},
        StaleCase{"move", [](core::CommandContext& c) { return division::moveStudents(c, {0}, 1); }},
        StaleCase{"swap", [](core::CommandContext& c) { return division::swapStudents(c, 0, 1); }},
        StaleCase{"lock", [](core::CommandContext& c) { return division::lockStudents(c, {0}, true); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Reimported, theNextDivisionIsOfTheNewRosterAndEveryCommandWorksAgain) {
    session.desktop.inputAnswers = {"3"};
    ASSERT_TRUE(core::runCommand(session.context, &division::runDivisionCommand).isDone());
    ASSERT_TRUE(showClass(session.context, std::string("2")).isDone());
    const auto numbers = column(session.window.classList, 0);
    ASSERT_EQ(numbers.size(), 4u);
    for (const std::string& number : numbers) {
        EXPECT_EQ(number.front(), 'B') << number;
    }
    EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");
    EXPECT_TRUE(division::moveStudents(session.context, {0}, 2).isDone()) << "the first student, from class 1";
}

// The full disk at the division that follows the import: the message names the table and the reason,
// and its second line speaks of the empty lists, never of an earlier division still shown; the status
// line keeps what the import said; and the earlier division stays out of sight.
TEST_F(Reimported, aDivisionFailingOnAFullDiskSaysTheListsHoldNoDivision) {
    session.store.setDiskSpace(earlierDivision.size());  // 12 students need more than the 8 did
    session.desktop.inputAnswers = {"4"};

    const core::Outcome outcome = core::runCommand(session.context, &division::runDivisionCommand);

    ASSERT_TRUE(outcome.isFailed());
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    const std::string message = utf8(session.desktop.messages[0].text);
    EXPECT_EQ(message, "无法写入分班表“fenban.edb”，因为磁盘已满。\n没有分班，列表中没有分班结果。");
    expectNothingOfTheEarlierDivisionShown();

    session.desktop.messages.clear();
    EXPECT_TRUE(core::runCommand(session.context, &runDivisionExportCommand).isRefused());
    EXPECT_TRUE(showClass(session.context, std::string("2")).isRefused());
    ASSERT_EQ(session.desktop.messages.size(), 2u);
    EXPECT_EQ(utf8(session.desktop.messages[1].text), kReimported);
    expectNothingOfTheEarlierDivisionShown();
}

}  // namespace
}  // namespace quorvel::exporting
