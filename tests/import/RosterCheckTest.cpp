// The roster check at the end of the import command: students the staging leaves out, scores that
// count as 0 without being numbers, shared and empty 学号, told in one message box.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/Paths.h"
#include "import/ImportWindow.h"
#include "import/RosterCheck.h"
#include "import/Staging.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"

namespace quorvel::import {
namespace {

using testing::Student;
using testing::TestSession;
using testing::utf8;

// Stands in for the import window: opens the roster table as its table-path handler does and adds
// the students as the import run would.
class RosterWindow : public core::ImportWindowHost {
public:
    // The students are plain UTF-8 texts; runModal converts them when it writes them.
    explicit RosterWindow(std::vector<Student> students) : m_students(std::move(students)) {}
    // Opening the roster makes it the current table, to which each addBlank appends a record that
    // the writes then fill. Fields are numbered from 1 and the array from 0, hence field - 1. The
    // seventh field, 班级, stays blank as after a real import. The outcome is always done, so the
    // command goes on to the staging and the check.
    core::Outcome runModal(core::CommandContext& context) override {
        context.store.open(context.paths.roster());
        for (const auto& s : m_students) {
            context.store.addBlank();
            const std::string cells[] = {s.number, s.name, s.gender, s.score1, s.score2, s.total};
            for (int field = 1; field <= 6; ++field) {
                context.store.write(field, text::gbk(cells[field - 1]));
            }
        }
        return core::Outcome::done();
    }

private:
    std::vector<Student> m_students;
};

// Runs the import command over `roster`; the texts of the message boxes it showed titled "提示".
std::vector<std::string> checkMessages(TestSession& session, const std::vector<Student>& roster) {
    // The context holds a plain pointer, so the window has to live until runImportCommand returns.
    RosterWindow window(roster);
    session.context.importWindow = &window;
    EXPECT_TRUE(runImportCommand(session.context).isDone());
    std::vector<std::string> texts;
    // The loop covers whatever the session's desktop has gathered, so a session should be used for
    // one command run if the texts are to belong to that roster.
    for (const auto& message : session.desktop.messages) {
        EXPECT_EQ(utf8(message.title), "提示");
        EXPECT_EQ(message.buttons, ui::MessageButtons::Ok);
        texts.push_back(utf8(message.text));
    }
    return texts;
}

// Gives the one-line form of the findings, which names the kind on each line, in UTF-8 for
// comparison with literals.
std::vector<std::string> utf8Lines(const RosterFindings& findings) {
    std::vector<std::string> out;
    for (const auto& line : rosterFindingLines(findings)) {
        out.push_back(utf8(line));
    }
    return out;
}

// `name` becomes part of the test's name, so GoogleTest requires it to be unique and made of
// letters, digits and underscores.
struct CheckCase {
    const char* name;
    std::vector<Student> roster;
    const char* message;  // "" for none
};

class RosterCheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RosterCheckCases, messageOfTheImportCommand) {
    TestSession session;
    const auto messages = checkMessages(session, GetParam().roster);
    if (std::string(GetParam().message).empty()) {
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    } else {
        // ASSERT rather than EXPECT, because the next line reads the first message and must not
        // run when there is none.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], GetParam().message);
    }
}

// These two bring no finding: their gender is recognised, their scores are numbers and their 学号
// differ. Cases mix them in to give a faulty row clean company, such as a filled score column.
const Student kBoy{"1", "甲", "男", "80", "90", "170"};
const Student kGirl{"2", "乙", "女", "85", "85", "170"};

// The cases fix these rules. Gender goes by the first character: 男生 passes, a leading blank or M
// does not. A score passes if it begins with a number, so 90分 and full-width ９０ do and 缺考 does
// not; an empty one is told only if others fill that column. Wholly blank rows are not counted. A
// student without a recognised gender appears in no other section: in the leftOut case, y shares
// 学号 1 with kBoy and no duplicate is told.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RosterCheckCases,
    ::testing::Values(
        CheckCase{"cleanRoster", {kBoy, kGirl}, ""},
        CheckCase{"genderThatGoesOnAfterItsCharacter",
                  {{"1", "a", "男生", "1", "1", "2"}, {"2", "b", "女士", "1", "1", "9"}},
                  ""},
        CheckCase{"scoresThatBeginWithANumber",
                  {{"1", "a", "男", "85.5", "９０", "-3.7"}, {"2", "b", "女", " 90", "90分", "1e2"}},
                  ""},
        CheckCase{
            "scoreColumnEmptyForEveryone", {{"1", "a", "男", "", "", "170"}, {"2", "b", "女", "", "", "160"}}, ""},
        CheckCase{"blankRowsOfTheSheetAreNoStudents", {kBoy, {"", "", "", "", "", ""}, kGirl}, ""},
        CheckCase{"letterM",
                  {kBoy, {"7", "丙", "M", "1", "1", "2"}},
                  "名册共2名学生，其中1名不会分到任何班级。\n\n"
                  "以下1名学生性别无法识别，不会分到任何班级：\n"
                  "学号 7  姓名 丙  性别「M」"},
        CheckCase{
            "genderEmptyLeadingBlankOrWord",
            {{"3", "c", "", "1", "1", "2"}, kBoy, {"4", "d", " 男", "1", "1", "2"}, {"5", "e", "boy", "1", "1", "2"}},
            "名册共4名学生，其中3名不会分到任何班级。\n\n"
            "以下3名学生性别无法识别，不会分到任何班级：\n"
            "学号 3  姓名 c  性别「」\n"
            "学号 4  姓名 d  性别「 男」\n"
            "学号 5  姓名 e  性别「boy」"},
        CheckCase{"leftOutStudentIsNotReportedForItsScoresOrNumber",
                  {kBoy, {"", "x", "F", "缺考", "", ""}, {"1", "y", "?", "", "", ""}},
                  "名册共3名学生，其中2名不会分到任何班级。\n\n"
                  "以下2名学生性别无法识别，不会分到任何班级：\n"
                  "学号   姓名 x  性别「F」\n"
                  "学号 1  姓名 y  性别「?」"},
        CheckCase{"scoreWordsCountAsZero",
                  {{"1", "a", "男", "九十", "80", "缺考"}, kGirl, {"3", "c", "女", "80", "abc", "80"}},
                  "名册共3名学生，其中0名不会分到任何班级。\n\n"
                  "以下2名学生的分数不是数字，按0分计算：\n"
                  "学号 1  姓名 a  指标分数一「九十」  总分「缺考」\n"
                  "学号 3  姓名 c  指标分数二「abc」"},
        CheckCase{"emptyScoreInAColumnOthersFill",
                  {kBoy, {"2", "b", "女", "80", "", "80"}},
                  "名册共2名学生，其中0名不会分到任何班级。\n\n"
                  "以下1名学生的分数不是数字，按0分计算：\n"
                  "学号 2  姓名 b  指标分数二「」"},
        CheckCase{
            "threeStudentsShareANumber",
            {{"9", "a", "男", "1", "1", "2"}, kGirl, {"9", "b", "女", "1", "1", "2"}, {"9", "c", "男", "1", "1", "3"}},
            "名册共4名学生，其中0名不会分到任何班级。\n\n"
            "以下1个学号重复，按学号手动分班时无法区分：\n"
            "学号「9」  姓名 a、b、c"},
        CheckCase{"numbersDifferingByABlankAreNotShared", {kBoy, {"1 ", "b", "女", "1", "1", "2"}}, ""},
        CheckCase{"emptyOrBlankNumber",
                  {{"", "a", "男", "1", "1", "2"}, kGirl, {"　", "b", "女", "1", "1", "2"}},
                  "名册共3名学生，其中0名不会分到任何班级。\n\n"
                  "以下2名学生没有学号，无法按学号手动分班：\n"
                  "学号「」  姓名 a\n"
                  "学号「　」  姓名 b"},
        CheckCase{"lineBreaksInACellStayOnOneLine",
                  {kBoy, {"8", "张\r\n三", "M\t", "1", "1", "2"}},
                  "名册共2名学生，其中1名不会分到任何班级。\n\n"
                  "以下1名学生性别无法识别，不会分到任何班级：\n"
                  "学号 8  姓名 张\\r\\n三  性别「M\\t」"}),
    [](const auto& row) { return std::string(row.param.name); });

// One "M", one empty 性别, one score "缺考", two students sharing a 学号, one empty 学号.
const std::vector<Student> kFiveFindings = {
    {"001", "张三", "男", "90", "80", "170"}, {"002", "李四", "M", "85", "85", "170"},
    {"003", "王五", "", "70", "70", "140"},   {"004", "赵六", "女", "缺考", "80", "80"},
    {"005", "钱七", "男", "60", "60", "120"}, {"005", "孙八", "女", "75", "75", "150"},
    {"", "周九", "女", "88", "88", "176"},
};

TEST(RosterCheck, fiveFindingsOfEveryKindInOneMessage) {
    TestSession session;
    const auto messages = checkMessages(session, kFiveFindings);
    ASSERT_EQ(messages.size(), 1u);
    // The headline counts just the students whose gender is not recognised, here 2 of 7. Those in
    // the other sections are still staged, and a blank line separates one section from the next.
    EXPECT_EQ(messages[0],
              "名册共7名学生，其中2名不会分到任何班级。\n\n"
              "以下2名学生性别无法识别，不会分到任何班级：\n"
              "学号 002  姓名 李四  性别「M」\n"
              "学号 003  姓名 王五  性别「」\n\n"
              "以下1名学生的分数不是数字，按0分计算：\n"
              "学号 004  姓名 赵六  指标分数一「缺考」\n\n"
              "以下1个学号重复，按学号手动分班时无法区分：\n"
              "学号「005」  姓名 钱七、孙八\n\n"
              "以下1名学生没有学号，无法按学号手动分班：\n"
              "学号「」  姓名 周九");

    // The check is run again on the tables the command left, to look at the findings themselves
    // and not their message.
    const RosterFindings findings = checkRoster(session.store, session.context.paths);
    ASSERT_TRUE(findings.checked);
    EXPECT_EQ(findings.students, 7);
    // The two students with 学号 005 share one line, so a line stands for a shared number and not
    // for a student.
    EXPECT_EQ(utf8Lines(findings), (std::vector<std::string>{
                                       "性别无法识别：学号 002  姓名 李四  性别「M」",
                                       "性别无法识别：学号 003  姓名 王五  性别「」",
                                       "分数不是数字：学号 004  姓名 赵六  指标分数一「缺考」",
                                       "学号重复：学号「005」  姓名 钱七、孙八",
                                       "学号为空：学号「」  姓名 周九",
                                   }));
    ASSERT_EQ(findings.findings.size(), 5u);
    // Records are counted from 1: 李四 is the second row. A shared number carries the record of its
    // first holder, so 005, held by rows 5 and 6, gives 5.
    EXPECT_EQ(findings.findings[0].record, 2);
    EXPECT_EQ(findings.findings[3].record, 5);
    // The staging itself is as before: the five staged students, boys first.
    EXPECT_EQ(testing::column(session.window.stagingList, 0),
              (std::vector<std::string>{"001", "005", "", "005", "004"}));
}

TEST(RosterCheck, aLongKindShowsTwentyLinesAndTheCount) {
    TestSession session;
    std::vector<Student> roster = {kBoy};
    // Each round adds one student with an unknown gender and one with a shared number. Since i / 3
    // is an integer division, D0 to D7 get three students each, and i = 24 starts D8 with a single
    // one. With kBoy and the extra D8 below, the roster has 1 + 50 + 1 = 52 students.
    for (int i = 0; i < 25; ++i) {
        roster.push_back({"L" + std::to_string(i), "n", "X", "1", "1", "2"});
        roster.push_back({"D" + std::to_string(i / 3), "m", "女", "1", "1", "2"});  // 8 shared 学号, 24 students
    }
    roster.push_back({"D8", "m", "女", "1", "1", "2"});  // D8 is shared by two
    const auto messages = checkMessages(session, roster);
    ASSERT_EQ(messages.size(), 1u);
    const std::string& message = messages[0];
    // L0 to L19 fill the twenty lines, so L20 is the first left out. The closing line gives the
    // full count of 25, not the 5 that were cut.
    EXPECT_EQ(message.find("学号 L20"), std::string::npos);
    EXPECT_NE(message.find("学号 L19  姓名 n  性别「X」\n……等25人\n\n以下9个学号重复"), std::string::npos) << message;
    // Nine shared numbers stay under the limit, so the last one is still shown, and no line break
    // follows it.
    EXPECT_TRUE(message.ends_with("学号「D8」  姓名 m、m")) << message;
    EXPECT_NE(message.find("名册共52名学生，其中25名不会分到任何班级。"), std::string::npos);

    const RosterFindings findings = checkRoster(session.store, session.context.paths);
    // 25 students with an unknown gender and 9 shared numbers make 34 lines, because the limit of
    // twenty applies to the message box alone.
    EXPECT_EQ(rosterFindingLines(findings).size(), 34u);  // none cut on standard error
    // studentCount counts students, not shared numbers: 8 times 3, plus the 2 of D8, is 26.
    EXPECT_EQ(findings.studentCount(FindingKind::DuplicateNumber), 26);
}

TEST(RosterCheck, readsAndChangesNoTable) {
    TestSession session;
    checkMessages(session, kFiveFindings);
    // Reads the whole file in binary mode, so that a change in any byte shows, line endings
    // included.
    const auto bytes = [&](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The bytes are taken after the import command has ended, so a difference further down can
    // come only from the separate check.
    const auto roster = bytes(session.context.paths.roster());
    const auto staged = bytes(session.context.paths.staged());
    // Requiring a finding shows that the tables were really read; a check that gave up early would
    // leave the files alone too.
    EXPECT_TRUE(checkRoster(session.store, session.context.paths).any());
    // The check leaves the store without an open table, so code that runs after it has to open the
    // one it needs.
    EXPECT_FALSE(session.store.hasCurrentTable());
    EXPECT_EQ(bytes(session.context.paths.roster()), roster);
    EXPECT_EQ(bytes(session.context.paths.staged()), staged);
}

TEST(RosterCheck, aTableThatCannotBeReadChecksNothingAndSaysNothing) {
    TestSession session;
    // The M would be a finding if the check went through, so the empty message below is not due to
    // a clean roster.
    session.fillRoster({{"1", "a", "M", "", "", ""}});
    // Just the staged table is spoilt and the roster stays readable: one unreadable table is
    // enough to stop the check. The reason is kept in `error` and not put in the message box text.
    std::ofstream(session.context.paths.staged(), std::ios::binary | std::ios::trunc) << "not a table";
    const RosterFindings findings = checkRoster(session.store, session.context.paths);
    EXPECT_FALSE(findings.checked);
    EXPECT_FALSE(findings.error.empty());
    EXPECT_TRUE(rosterCheckMessage(findings).empty());
}

TEST(RosterCheck, theTemplateRosterGivesNoMessage) {
    TestSession session;
    const auto workbookPath = session.dir.path() / "roster.xls";
    const std::string image = workbook::rosterTemplateImage();
    std::ofstream(workbookPath, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    // Runs the real import window inside the command, where the other tests add rows through
    // RosterWindow. This covers the path from workbook to staging and check in one go.
    struct TemplateWindow : core::ImportWindowHost {
        std::filesystem::path path;
        core::Outcome runModal(core::CommandContext& context) override {
            ImportWindow window(context);
            window.created();
            // The path is put straight into the box, so no file dialog is asked for and no answer
            // has to be queued. The titles must be read before selectAll, which marks the items of
            // the list they fill.
            window.workbookPathBox.setText(core::gbkFromPath(path));
            window.readColumnTitles();
            window.selectAll();
            window.runImport();
            // The command receives the outcome of the real run, so a failed import would not be
            // passed on as done.
            return window.commandOutcome();
        }
    } host;
    host.path = workbookPath;
    session.context.importWindow = &host;
    EXPECT_TRUE(runImportCommand(session.context).isDone());
    // The single box is the one that tells the success, so the check added none of its own.
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.messages[0].title), "导入成功");
    // The 200 rows of the template reach the staging, which agrees with a check that leaves no
    // student out.
    EXPECT_EQ(session.window.stagingList.rowCount(), 200);
    const RosterFindings findings = checkRoster(session.store, session.context.paths);
    EXPECT_TRUE(findings.checked);
    EXPECT_EQ(findings.students, 200);
    EXPECT_FALSE(findings.any());
}

}  // namespace
}  // namespace quorvel::import
