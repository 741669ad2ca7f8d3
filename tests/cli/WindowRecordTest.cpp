// The window's record (导出分班记录, the export dialog's entry 分班记录) of a plain and a balanced division
// verifies with quorvel-cli verify against the roster it was imported from; a division changed by hand
// is refused a record; the entry 公示名单 writes the list for posting with masked names.

#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "division/PlainDivision.h"
#include "division/adjust/Adjustment.h"
#include "division/balanced/Command.h"
#include "export/WorkbookExport.h"
#include "import/ImportWindow.h"
#include "import/Staging.h"

namespace quorvel::batch {
namespace {

using namespace testing;
using quorvel::testing::TestSession;

class DialogUser : public core::ImportWindowHost {
public:
    core::Outcome runModal(core::CommandContext& context) override {
        import::ImportWindow model(context);
        model.created();
        if (!model.destroyed) {
            model.chooseWorkbook();
            model.runImport();
        }
        return model.commandOutcome();
    }
};

// A window session that imported `roster` with the rules of `rulesFile`.
struct Window {
    Window(const fs::path& roster, const fs::path& rulesFile) {
        session.context.importWindow = &dialog;
        session.context.rulesFile = rulesFile;
        session.desktop.fileAnswers.push_back(roster);
        EXPECT_TRUE(import::runImportCommand(session.context).isDone());
    }
    // The export dialog answered with `entry` and `target`.
    core::Outcome exportAs(int entry, const fs::path& target) {
        session.desktop.fileAnswers.push_back(target);
        session.desktop.filterAnswers.push_back(entry);
        return exporting::runDivisionExportCommand(session.context);
    }
    TestSession session;
    DialogUser dialog;
};

constexpr int kPublicListXlsxEntry = 5;
constexpr int kRecordEntry = 6;

fs::path templateRoster(const TempDir& dir) {
    const CliRun run = runCli(
        {"divide", "--data-dir", (dir.path() / "data").string(), "--overrides", noRulesFile(dir.path())}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    return dir.path() / "data" / "学生名册模板.xls";
}

TEST(WindowRecord, ofAPlainAndABalancedDivisionVerifies) {
    TempDir dir;
    const fs::path roster = templateRoster(dir);
    const fs::path rules = dir.path() / "rules.ini";
    writeFile(rules, "[zd]\na=010\na1=2\n[together]\ng=001,002\n[apart]\nx=003,004\n");

    Window plain(roster, rules);
    plain.session.desktop.inputAnswers.push_back("4");
    ASSERT_TRUE(division::runDivisionCommand(plain.session.context).isDone());
    ASSERT_TRUE(plain.exportAs(kRecordEntry, dir.path() / "plain").isDone());

    Window balanced(roster, rules);
    division::BalanceOptions options;
    options.drawNumber = 77;
    division::BalanceRequest request;
    request.classSizes = {{1, 60}};
    ASSERT_TRUE(division::divideBalancedInto(balanced.session.context, "3", options, nullptr, request).isDone());
    ASSERT_TRUE(balanced.exportAs(kRecordEntry, dir.path() / "balanced.txt").isDone());
    EXPECT_NE(fileBytes(dir.path() / "balanced.txt").find("班级人数\t1\t60\n"), std::string::npos);

    for (const char* record : {"plain.txt", "balanced.txt"}) {
        const CliRun verified =
            runCli({"verify", (dir.path() / record).string(), "--roster", roster.string()}, dir.path());
        EXPECT_EQ(verified.out, "一致\n") << record << ": " << verified.err;
        EXPECT_EQ(verified.status, 0) << record;
    }
}

TEST(WindowRecord, isRefusedAfterAChangeByHandAndThePublicListMasksNames) {
    TempDir dir;
    const fs::path roster = templateRoster(dir);
    Window window(roster, noRulesFile(dir.path()));
    window.session.desktop.inputAnswers.push_back("2");
    ASSERT_TRUE(division::runDivisionCommand(window.session.context).isDone());
    ASSERT_TRUE(window.exportAs(kPublicListXlsxEntry, dir.path() / "公示").isDone());
    const CliRun read = runCli({"read", (dir.path() / "公示.xlsx").string(), "--sheet", "公示名单"}, dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string firstName(window.session.window.divisionList.cellText(0, 1));
    EXPECT_EQ(read.out.find("\t" + utf8(firstName) + "\t"), std::string::npos);
    EXPECT_EQ(fields(lines(read.out)[1])[0], "001") << "学号 shown whole, in order";

    ASSERT_TRUE(division::moveStudents(window.session.context, {0}, 2).isDone());
    EXPECT_FALSE(window.exportAs(kRecordEntry, dir.path() / "moved.txt").isDone());
    EXPECT_FALSE(fs::exists(dir.path() / "moved.txt"));
}

}  // namespace
}  // namespace quorvel::batch
