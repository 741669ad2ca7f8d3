// The window's record (导出分班记录, the export dialog's entry 分班记录) of a plain and a balanced division
// verifies with quorvel-cli verify against the roster it was imported from; a division changed by hand
// is refused a record; the entry 公示名单 writes the list for posting with masked names; 班主任抽签
// asks until the list fits the classes, shows the draw in the summary and the class lists, and the
// record carries it; a roster imported with a column choice or a kind switched is recorded with it.

#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "division/PlainDivision.h"
#include "division/adjust/Adjustment.h"
#include "division/balanced/Command.h"
#include "export/RecordExport.h"
#include "export/TeacherDrawCommand.h"
#include "export/WorkbookExport.h"
#include "import/ImportWindow.h"
#include "import/Staging.h"
#include "record/TeacherDraw.h"
#include "support/RosterImport.h"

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
    // The context keeps the address of the member dialog, so a Window must stay where it was
    // built: a copy's context would still point into the first object. A failed import is only an
    // EXPECT here, so the test body goes on and fails again at its division.
    Window(const fs::path& roster, const fs::path& rulesFile) {
        session.context.importWindow = &dialog;
        session.context.rulesFile = rulesFile;
        session.desktop.fileAnswers.push_back(roster);
        EXPECT_TRUE(import::runImportCommand(session.context).isDone());
    }
    // The export dialog answered with `entry` and `target`.
    core::Outcome exportAs(int entry, const fs::path& target) {
        // Path and entry are both queued before the command runs, since it asks for them while
        // running. The entry decides the extension when the target has none: with the record
        // entry, plain is saved as plain.txt, and with the public list entry 公示 becomes 公示.xlsx.
        session.desktop.fileAnswers.push_back(target);
        session.desktop.filterAnswers.push_back(entry);
        return exporting::runDivisionExportCommand(session.context);
    }
    TestSession session;
    DialogUser dialog;
};

// Entry numbers as the scripted filter answer gives them. They follow the order of the export
// dialog's filters, so a change of that order has to be carried over here.
constexpr int kPublicListXlsxEntry = 5;
constexpr int kRecordEntry = 6;

// Running divide without naming a roster leaves the template workbook in the data folder, and that
// file is then used as an ordinary roster. The rules file passed holds no rules, so nothing but
// the template shapes that run.
fs::path templateRoster(const TempDir& dir) {
    const CliRun run = runCli(
        {"divide", "--data-dir", (dir.path() / "data").string(), "--overrides", noRulesFile(dir.path())}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    return dir.path() / "data" / u8"学生名册模板.xls";
}

TEST(WindowRecord, ofAPlainAndABalancedDivisionVerifies) {
    TempDir dir;
    const fs::path roster = templateRoster(dir);
    const fs::path rules = dir.path() / "rules.ini";
    // One rule of each sort, a fixed class, a pair kept together and a pair kept apart, so that
    // verify has to reproduce the division with rules in force.
    writeFile(rules, "[zd]\na=010\na1=2\n[together]\ng=001,002\n[apart]\nx=003,004\n");

    Window plain(roster, rules);
    plain.session.desktop.inputAnswers.push_back("4");
    ASSERT_TRUE(division::runDivisionCommand(plain.session.context).isDone());
    ASSERT_TRUE(plain.exportAs(kRecordEntry, dir.path() / "plain").isDone());

    Window balanced(roster, rules);
    // The balanced division is called directly with its options, so no prompt is answered. The
    // fixed draw number makes it repeatable, and the wish for 60 students in class 1 must come
    // back in the record as 班级人数, 1, 60.
    division::BalanceOptions options;
    options.drawNumber = 77;
    division::BalanceRequest request;
    request.classSizes = {{1, 60}};
    ASSERT_TRUE(division::divideBalancedInto(balanced.session.context, "3", options, nullptr, request).isDone());
    ASSERT_TRUE(balanced.exportAs(kRecordEntry, dir.path() / "balanced.txt").isDone());
    const std::string text = fileBytes(dir.path() / "balanced.txt");
    EXPECT_NE(text.find("班级人数\t1\t60\n"), std::string::npos);
    // The seal ends the record and stays in the status line, to be read out where the division is announced.
    const std::size_t seal = text.rfind("记录指纹\t");
    ASSERT_NE(seal, std::string::npos) << text;
    EXPECT_EQ(utf8(balanced.session.window.statusLine.text()),
              "导出完毕！记录指纹：" + text.substr(seal + std::string("记录指纹\t").size(), 71));

    for (const char* record : {"plain.txt", "balanced.txt"}) {
        // verify is given only the record and the roster, so whatever the division depended on,
        // rules, class sizes and draw number included, has to be found in the record itself.
        const CliRun verified =
            runCli({"verify", (dir.path() / record).string(), "--roster", roster.string()}, dir.path());
        EXPECT_TRUE(verified.out.ends_with("\n一致\n")) << verified.out << record << ": " << verified.err;
        EXPECT_EQ(verified.status, 0) << record;
    }
}

TEST(WindowRecord, isRefusedAfterAChangeByHandAndThePublicListMasksNames) {
    TempDir dir;
    const fs::path roster = templateRoster(dir);
    Window window(roster, noRulesFile(dir.path()));
    window.session.desktop.inputAnswers.push_back("2");
    ASSERT_TRUE(division::runDivisionCommand(window.session.context).isDone());
    ASSERT_TRUE(window.exportAs(kPublicListXlsxEntry, dir.path() / u8"公示").isDone());
    const CliRun read = runCli({"read", (dir.path() / u8"公示.xlsx").string(), "--sheet", "公示名单"}, dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    // Row 0, column 1 of the division list is a student's full name. The search below puts a tab
    // on both sides of it, so it matches a whole cell and not a part of some longer text.
    const std::string firstName(window.session.window.divisionList.cellText(0, 1));
    EXPECT_EQ(read.out.find("\t" + utf8(firstName) + "\t"), std::string::npos);
    EXPECT_EQ(fields(lines(read.out)[1])[0], "001") << "学号 shown whole, in order";

    // Moving the student of row 0 to class 2 is the change by hand. The refusal must also leave no
    // file behind, which is why the path is checked after the outcome.
    ASSERT_TRUE(division::moveStudents(window.session.context, {0}, 2).isDone());
    EXPECT_FALSE(window.exportAs(kRecordEntry, dir.path() / "moved.txt").isDone());
    EXPECT_FALSE(fs::exists(dir.path() / "moved.txt"));
}

std::string summaryUtf8(const Window& window) { return utf8(window.session.window.summaryBox.text()); }

TEST(WindowTeacherDraw, asksUntilTheListFitsThenShowsRecordsAndReplacesTheDraw) {
    TempDir dir;
    const fs::path roster = templateRoster(dir);
    Window window(roster, noRulesFile(dir.path()));
    auto& desktop = window.session.desktop;
    auto& context = window.session.context;
    EXPECT_FALSE(exporting::runTeacherDrawCommand(context).isDone()) << "no division yet";
    EXPECT_TRUE(desktop.teacherForms.empty());

    desktop.inputAnswers.push_back("4");
    ASSERT_TRUE(division::runDivisionCommand(context).isDone());
    // The summary before any draw is the baseline: later checks expect exactly this text plus one
    // teacher line, so a leftover or doubled line would show.
    const std::string divided = summaryUtf8(window);
    // Spaces around a name and an empty line are put in on purpose. They must not count as
    // teachers: the list has to come out as four names for four classes.
    const std::string four = text::gbk("王老师\r\n  李老师 \r\n\r\n张老师\r\n赵老师\r\n");
    // Answers are used in order, one for each time the form opens. The first three are refused and
    // the fourth is accepted, so four forms are expected. The third number is 2 to the 64th, one
    // more than an unsigned 64-bit value can hold, and must be refused rather than wrap round to
    // 0.
    desktop.teacherAnswers = {std::pair{text::gbk("王老师\r\n李老师"), std::string("7")},  // two for four classes
                              std::pair{four, std::string("7x")},                          // no number
                              std::pair{four, std::string("18446744073709551616")},        // one past the largest
                              std::pair{four, std::string("7")}};
    ASSERT_TRUE(exporting::runTeacherDrawCommand(context).isDone());
    ASSERT_EQ(desktop.teacherForms.size(), 4u);
    EXPECT_TRUE(desktop.teacherForms[0].message.empty());
    EXPECT_EQ(desktop.teacherForms[0].classCount, 4);
    // The form at index n carries the complaint about answer n-1, so the two-name list answered to
    // form 0 is reported in form 1.
    EXPECT_EQ(utf8(desktop.teacherForms[1].message), "班主任名单有2人，分了4个班：每班一名班主任，人数必须相同。");
    EXPECT_EQ(utf8(desktop.teacherForms[2].message), "抽签号码必须是0到18446744073709551615之间的整数。");
    EXPECT_EQ(desktop.teacherForms[3].message, desktop.teacherForms[2].message);

    const std::vector<std::string> names{"王老师", "李老师", "张老师", "赵老师"};
    // The expected line comes from the record module's own draw with the same names and number.
    // This checks that the window passes on the cleaned list and the number, not which teacher
    // gets which class.
    const std::string line = record::teacherLine(record::drawTeachers(names, 7));
    EXPECT_EQ(summaryUtf8(window), divided + line + "\r\n");

    // The class lists carry it, and a change by hand keeps it at the end of the summary.
    ASSERT_TRUE(window.exportAs(2, dir.path() / "classes.xlsx").isDone());
    const CliRun sheet = runCli({"read", (dir.path() / "classes.xlsx").string(), "--sheet", "统计"}, dir.path());
    EXPECT_NE(sheet.out.find(line), std::string::npos) << sheet.out;
    ASSERT_TRUE(division::moveStudents(context, {0}, 2).isDone());
    EXPECT_TRUE(summaryUtf8(window).ends_with(line + "\r\n"));
    // The move has to be undone: a division changed by hand is refused a record, and the later
    // comparisons start from the summary of the unmoved division.
    ASSERT_TRUE(division::undoAdjustment(context).isDone());

    // A second draw opens with the first one's list and number and replaces it.
    desktop.teacherAnswers = {std::pair{four, std::string("8")}};
    ASSERT_TRUE(exporting::runTeacherDrawCommand(context).isDone());
    // The form opens with the cleaned list, without the spaces and the empty line that were typed
    // in the first time.
    EXPECT_EQ(desktop.teacherForms[4].names, text::gbk("王老师\r\n李老师\r\n张老师\r\n赵老师\r\n"));
    EXPECT_EQ(desktop.teacherForms[4].drawNumber, "7");
    const std::string second = record::teacherLine(record::drawTeachers(names, 8));
    EXPECT_EQ(summaryUtf8(window), divided + second + "\r\n");
    // An empty optional stands for a cancelled dialog. The command then reports not done, and the
    // second draw has to remain in place for the record below.
    desktop.teacherAnswers = {std::nullopt};
    EXPECT_FALSE(exporting::runTeacherDrawCommand(context).isDone());
    EXPECT_EQ(summaryUtf8(window), divided + second + "\r\n") << "a cancelled dialog changes nothing";

    ASSERT_TRUE(window.exportAs(kRecordEntry, dir.path() / "r.txt").isDone());
    const std::string recorded = fileBytes(dir.path() / "r.txt");
    EXPECT_NE(recorded.find("班主任抽签号码\t8\n"), std::string::npos) << recorded;
    const CliRun verified =
        runCli({"verify", (dir.path() / "r.txt").string(), "--roster", roster.string()}, dir.path());
    EXPECT_TRUE(verified.out.ends_with("\n一致\n")) << verified.out << verified.err;
}

TEST(WindowRecord, namesTheColumnChoiceTheRosterWasImportedWith) {
    TempDir dir;
    const fs::path roster = dir.path() / u8"名册.csv";
    writeFile(roster,
              "学号,姓名,性别,语文,数学,合计\r\n001,甲,男,90,80,170\r\n002,乙,女,85,88,173\r\n"
              "003,丙,男,70,60,130\r\n004,丁,女,95,91,186\r\n");
    TestSession session;
    quorvel::testing::ChoosingWindow choosing(roster, [](import::ImportWindow& importWindow) {
        const std::vector<std::string> titles = importWindow.columnTitles();
        import::ColumnRequest request;
        // The roster titles its scores 语文 and 数学 and its total 合计, so each pair names the field
        // first and the column that feeds it second. Both are in GBK, like the titles taken from
        // the window.
        request.columns = {{text::gbk("指标分数一"), text::gbk("语文")},
                           {text::gbk("指标分数二"), text::gbk("数学")},
                           {text::gbk("总分"), text::gbk("合计")}};
        importWindow.columnMapping = import::resolveColumnRequest(titles, request).mapping;
    });
    session.context.importWindow = &choosing;
    session.context.rulesFile = noRulesFile(dir.path());
    ASSERT_TRUE(import::runImportCommand(session.context).isDone());
    session.desktop.inputAnswers.push_back("2");
    ASSERT_TRUE(division::runDivisionCommand(session.context).isDone());
    const fs::path target = dir.path() / "r.txt";
    // The record is saved without the export dialog; an empty return value means that it was
    // written.
    ASSERT_TRUE(exporting::saveWindowRecord(session.context, target).empty());
    const std::string recorded = fileBytes(target);
    EXPECT_NE(recorded.find("对应列\t总分\t合计\n"), std::string::npos) << recorded;
    const CliRun verified = runCli({"verify", target.string(), "--roster", roster.string()}, dir.path());
    EXPECT_TRUE(verified.out.ends_with("\n一致\n")) << verified.out << verified.err;
    EXPECT_EQ(verified.status, 0);
}

// A kind switched in the column list is recorded as --kind would be, and one switched back is not.
TEST(WindowRecord, namesTheKindSwitchedInTheColumnList) {
    TempDir dir;
    const fs::path roster = dir.path() / u8"名册.csv";
    std::string csv = "学号,姓名,性别,指标分数一,指标分数二,总分,原小学,语文\r\n";
    for (int i = 0; i < 24; ++i) {
        // Row 0 becomes 100,生0,男,60,70,130,1,80. The total is always the sum of both scores, 60+i
        // and 70. 原小学 runs from 1 to 12 twice and 语文 from 80 to 86, so both extra columns hold
        // nothing but numbers.
        csv += std::to_string(100 + i) + ",生" + std::to_string(i) + (i % 2 ? ",女," : ",男,") +
               std::to_string(60 + i) + ",70," + std::to_string(130 + i) + "," + std::to_string(1 + i % 12) + "," +
               std::to_string(80 + i % 7) + "\r\n";
    }
    writeFile(roster, csv);
    TestSession session;
    quorvel::testing::ChoosingWindow choosing(roster, [](import::ImportWindow& importWindow) {
        // Columns count from 0, so 6 is 原小学, which its numbers first make a subject. A failed
        // ASSERT only leaves this lambda; the test body after it still runs.
        ASSERT_EQ(importWindow.columnList[6].kind, import::ExtraKind::Subject);
        importWindow.setColumnKind(6, import::ExtraKind::Category);
        // 语文 is switched and switched back, ending at the kind it was given at first, so the
        // record must not mention it.
        importWindow.setColumnKind(7, import::ExtraKind::Category);
        importWindow.setColumnKind(7, import::ExtraKind::Subject);
    });
    session.context.importWindow = &choosing;
    session.context.rulesFile = noRulesFile(dir.path());
    ASSERT_TRUE(import::runImportCommand(session.context).isDone());
    session.desktop.inputAnswers.push_back("3");
    ASSERT_TRUE(division::runDivisionCommand(session.context).isDone());
    const fs::path target = dir.path() / "r.txt";
    ASSERT_TRUE(exporting::saveWindowRecord(session.context, target).empty());
    const std::string recorded = fileBytes(target);
    // The leading line break ties the match to the start of a line. Only the column whose final
    // kind differs from the one first given is written.
    EXPECT_NE(recorded.find("\n列类别\t原小学\t类别\n"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("列类别\t语文"), std::string::npos) << recorded;
    const CliRun verified = runCli({"verify", target.string(), "--roster", roster.string()}, dir.path());
    EXPECT_TRUE(verified.out.ends_with("\n一致\n")) << verified.out << verified.err;
    EXPECT_EQ(verified.status, 0);
}

}  // namespace
}  // namespace quorvel::batch
