// The command line prints what the window shows. The window's path is taken as the Qt dialog takes
// it (the import window created, the workbook chosen in the file dialog, start pressed), with a
// scripted user answering the same prompts; the lists and the summary it leaves are printed with
// the command line's own printers and compared with quorvel-cli's standard output byte for byte.

#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "division/PlainDivision.h"
#include "export/ClassView.h"
#include "import/ImportWindow.h"
#include "import/Staging.h"

namespace quorvel::batch {
namespace {

using namespace testing;
using quorvel::testing::TestSession;

// The import dialog with a user who chooses the workbook and presses start.
class DialogUser : public core::ImportWindowHost {
public:
    core::Outcome runModal(core::CommandContext& context) override {
        import::ImportWindow model(context);
        model.created();
        if (!model.destroyed) {
            model.chooseWorkbook();  // the file dialog answers from the scripted desktop
            model.runImport();
        }
        shown = true;
        return model.commandOutcome();
    }
    bool shown = false;
};

struct WindowRun {
    std::string out;       // the lists and the summary, printed as the command line prints them
    std::string messages;  // every message box, one a line
};

WindowRun throughTheWindow(const fs::path& roster, const fs::path& overrides, const std::string& classes,
                           const std::string& viewClass) {
    TestSession session;
    DialogUser dialog;
    session.context.importWindow = &dialog;
    session.context.rulesFile = overrides;
    session.context.animate = true;  // as on screen; the scripted desktop does not sleep
    session.desktop.fileAnswers.push_back(roster);
    EXPECT_TRUE(import::runImportCommand(session.context).isDone());
    EXPECT_TRUE(dialog.shown);
    session.desktop.inputAnswers.push_back(classes);
    EXPECT_TRUE(division::runDivisionCommand(session.context).isDone());
    session.desktop.inputAnswers.push_back(viewClass);
    EXPECT_TRUE(exporting::runClassChoiceCommand(session.context).isDone());

    const auto& window = session.window;
    WindowRun run;
    run.out = listAsTsv(window.divisionList) + "\n" + summaryAsText(window.summaryBox.text()) + "\n" +
              listAsTsv(window.classList);
    for (const auto& message : session.desktop.messages) {
        run.messages += quorvel::testing::utf8(message.text) + "\n";
    }
    return run;
}

struct RosterCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> write;
    std::string overrides;  // INI text; empty for a file without rules
    std::string classes, viewClass;
    bool messagesAlike = true;  // false where the roster check speaks: the command line words it per line
};

class SameAsTheWindow : public ::testing::TestWithParam<RosterCase> {};

TEST_P(SameAsTheWindow, rowForRowAndByteForByte) {
    const RosterCase& c = GetParam();
    TempDir dir;
    const fs::path roster = c.write(dir.path());
    const fs::path overrides = dir.path() / "h.ini";
    writeFile(overrides, c.overrides);  // empty: a file without rules

    const WindowRun window = throughTheWindow(roster, overrides, c.classes, c.viewClass);
    const CliRun cli = runCli({"divide", roster.string(), "--classes", c.classes, "--view", c.viewClass, "--overrides",
                               overrides.string(), "--data-dir", (dir.path() / "data").string()},
                              dir.path());
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(cli.out, window.out);
    EXPECT_GT(blocks(cli.out).division.size(), 1u);
    EXPECT_GT(blocks(cli.out).classList.size(), 1u);
    if (c.messagesAlike) {
        EXPECT_EQ(withoutFingerprintLines(cli.err), window.messages);
    }
}

fs::path templateRoster(const fs::path& folder) {
    const fs::path path = folder / u8"学生名册模板.xls";
    writeFile(path, workbook::rosterTemplateImage());
    return path;
}

// Equal totals, halves, a 学号 given twice, one without, a 性别 the staging cannot place, and scores
// that are no numbers: what the staging and the class view order and drop.
const std::vector<Student> kAwkward = {
    {"101", "张伟", "男", "85.5", "90", "175.5"}, {"102", "王芳", "女", "90", "85.5", "175.5"},
    {"103", "李娜", "女", "88", "88", "176"},     {"104", "刘强", "男", "88", "88", "176"},
    {"105", "陈静", "女", "70", "", "70"},        {"105", "杨磊", "男", "60", "60", "120"},
    {"", "黄勇", "男", "99", "99", "198"},        {"107", "赵艳", "M", "80", "80", "160"},
    {"108", "周杰", "男", "缺考", "75", "75"},    {"109", "吴娟", "女", "65", "95", "160"},
    {"110", "徐涛", "男", "85.5", "90", "175.5"}, {"111", "孙明", "nan", "50", "50", "100"},
    {"112", "马超", "男生", "77", "66", "143"},   {"113", "朱秀", "女", "0", "0", "0"},
};

INSTANTIATE_TEST_SUITE_P(
    Rosters, SameAsTheWindow,
    ::testing::Values(RosterCase{"theTemplate", templateRoster, "", "4", "2"},
                      RosterCase{"theTemplateWithOverrides", templateRoster,
                                 "[zd]\na=007\na1=2\nb=023\nb1=3班\nc=\nc1=9\n", "3", "3"},
                      RosterCase{"awkwardRosterAsXlsx",
                                 [](const fs::path& folder) { return writeRoster(folder / "roster.xlsx", kAwkward); },
                                 "[zd]\na=105\na1=1\nb=\"104\"\nb1=2\n", "5", "1", false},
                      RosterCase{"awkwardRosterAsXls",
                                 [](const fs::path& folder) { return writeRoster(folder / "roster.xls", kAwkward); },
                                 "", "2", "2", false},
                      RosterCase{"csvWithExtraColumnsInAnotherOrder",
                                 [](const fs::path& folder) {
                                     writeFile(folder / "roster.csv",
                                               "备注,总分,姓名,学号,性别,指标分数二,指标分数一\n"
                                               "转学,150,甲,3,男,70,80\n,171,乙,1,女,85,86\n,160.5,丙,2,男,80.5,80\n"
                                               ",171,丁,4,女,86,85\n");
                                     return folder / "roster.csv";
                                 },
                                 "", "3", "1"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quorvel::batch
