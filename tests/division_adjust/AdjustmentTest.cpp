// Changing a division by hand: moves and swaps written into the division table, the summary lines
// always equal to a fresh computation from that table, 撤销 and 重做, and what is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "division/ClassSummary.h"
#include "division/PlainDivision.h"
#include "division/adjust/AdjustCommands.h"
#include "division/adjust/Adjustment.h"
#include "division/balanced/Command.h"
#include "import/Staging.h"
#include "platform/ini/Profile.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using testing::column;
using testing::Student;
using testing::TestSession;
using testing::utf8;

// Eight students of distinct totals and both genders, so every move shifts some average and count.
std::vector<Student> eightStudents() {
    // A student's record index is the number less one, so 001 is record 0 and 008 is record 7.
    // Here the total is the sum of the marks, for example 90 + 80 = 170. Odd numbers are 男, even
    // ones 女.
    return {{"001", "甲", "男", "90", "80", "170"}, {"002", "乙", "女", "85", "88", "173"},
            {"003", "丙", "男", "70", "60", "130"}, {"004", "丁", "女", "95", "91", "186"},
            {"005", "戊", "男", "66", "77", "143"}, {"006", "己", "女", "50", "52", "102"},
            {"007", "庚", "男", "81", "79", "160"}, {"008", "辛", "女", "99", "98", "197"}};
}

// The division table's 班级 column, in table order.
std::vector<std::string> tableClasses(TestSession& session) {
    // Reads the table again at each call, so the tests compare what was stored and not what the
    // window remembers.
    std::vector<StudentCells> records;
    EXPECT_TRUE(readDivisionRecords(session.context, records).isDone());
    std::vector<std::string> classes;
    for (const auto& cells : records) {
        classes.push_back(cells[6]);
    }
    return classes;
}

// What the division command would write into the summary box for the table as it is now.
std::string freshSummary(TestSession& session, bool balanced) {
    // Uses the session's own store, the one the commands work with, and therefore closes it again
    // before returning. The class count comes from the window, so this is meaningful only after a
    // division.
    auto& store = session.store;
    EXPECT_TRUE(store.open(session.context.paths.division()));
    const auto figures = allClassFigures(store, session.window.classCount);
    std::string text;
    // Classes are numbered from 1 and the figures from 0, hence the shift by one.
    for (std::int32_t c = 1; c <= session.window.classCount; ++c) {
        text += summaryLine(c, figures[static_cast<std::size_t>(c) - 1]);
    }
    // The balance line follows the class lines. Rule lines are not computed here; a test that
    // expects them appends them itself.
    if (balanced) {
        text += balanceLine(balanceFigures(store, session.window.classCount));
    }
    store.close();
    return text;
}

// Gives the zero-based index that the move, swap and lock calls take, or -1 with a failed
// expectation when nobody has the number. Should several records share it, the first is returned,
// also with a failure.
std::int32_t recordOf(TestSession& session, const std::string& number) {
    std::vector<StudentCells> records;
    EXPECT_TRUE(readDivisionRecords(session.context, records).isDone());
    const auto found = recordsWithNumber(records, text::gbk(number));
    EXPECT_EQ(found.size(), 1u) << number;
    return found.empty() ? -1 : found.front();
}

// A session already divided by the plain command, whose cycle gives record i the class i % classes
// + 1. The constructor uses EXPECT because ASSERT returns from the function, which a constructor
// does not allow.
struct Divided {
    TestSession session;
    explicit Divided(int classes = 4) {
        session.stage(eightStudents());
        session.desktop.inputAnswers = {std::to_string(classes)};
        EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    }
};

TEST(Adjustment, aMoveRewritesTheTableTheListAndTheSummaryAndUndoRestoresThemByteForByte) {
    Divided d;
    auto& s = d.session;
    const std::string summaryBefore = s.window.summaryBox.text();
    const auto listBefore = column(s.window.divisionList, 6);
    ASSERT_EQ(tableClasses(s), (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "3", "4"}));

    // Record 1 goes from class 2 to 4, leaving 006 alone in class 2 and putting 002, 004 and 008
    // together in class 4. Both classes' figures have to be recomputed.
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "002")}, 4).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "4", "3", "4", "1", "2", "3", "4"}));
    EXPECT_EQ(column(s.window.divisionList, 6), tableClasses(s));
    EXPECT_EQ(s.window.summaryBox.text(), freshSummary(s, false));
    // Shows that the move really shifted the figures; otherwise the comparison after the undo
    // would prove nothing.
    EXPECT_NE(s.window.summaryBox.text(), summaryBefore);
    EXPECT_EQ(utf8(s.window.statusLine.text()), "已将学号002（乙）从2班调到4班");

    ASSERT_TRUE(undoAdjustment(s.context).isDone());
    // Compared with the text saved before the move and not with a fresh computation, so any
    // difference in formatting would show as well.
    EXPECT_EQ(s.window.summaryBox.text(), summaryBefore);
    EXPECT_EQ(column(s.window.divisionList, 6), listBefore);
    EXPECT_EQ(utf8(s.window.statusLine.text()), "已撤销调班：学号002（乙）回到2班") << "the state after the undo";

    ASSERT_TRUE(redoAdjustment(s.context).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "4", "3", "4", "1", "2", "3", "4"}));
    EXPECT_EQ(s.window.summaryBox.text(), freshSummary(s, false));
}

TEST(Adjustment, aSwapExchangesTwoClassesAndASeriesOfChangesUndoesAndRedoesInOrder) {
    Divided d;
    auto& s = d.session;
    // Index 0 holds the state before any change and index k the state after change k. Undoing
    // change k must therefore give entry k - 1, and redoing it entry k.
    std::vector<std::vector<std::string>> tables{tableClasses(s)};
    std::vector<std::string> summaries{s.window.summaryBox.text()};

    ASSERT_TRUE(swapStudents(s.context, recordOf(s, "001"), recordOf(s, "004")).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"4", "2", "3", "1", "1", "2", "3", "4"}));
    tables.push_back(tableClasses(s));
    summaries.push_back(s.window.summaryBox.text());
    // The three come from classes 3, 1 and 4, so each of them really changes class. They form one
    // change, which a single undo takes back.
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "003"), recordOf(s, "005"), recordOf(s, "008")}, 2).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"4", "2", "2", "1", "2", "2", "3", "2"}));
    EXPECT_EQ(utf8(s.window.statusLine.text()), "已将3名学生调到2班");
    tables.push_back(tableClasses(s));
    summaries.push_back(s.window.summaryBox.text());

    // Indexed by change less one: the swap's text comes first although it is undone last.
    const std::vector<std::string> undoneStatus = {"已撤销交换：学号001（甲）和学号004（丁）现在分别在1班和4班",
                                                   "已撤销调班：3名学生回到原来的班级"};
    // Goes backwards because the latest change is undone first: step 2 takes back the move of
    // three, step 1 the swap.
    for (int step = 2; step >= 1; --step) {
        ASSERT_TRUE(undoAdjustment(s.context).isDone());
        EXPECT_EQ(tableClasses(s), tables[static_cast<std::size_t>(step) - 1]);
        EXPECT_EQ(s.window.summaryBox.text(), summaries[static_cast<std::size_t>(step) - 1]);
        EXPECT_EQ(utf8(s.window.statusLine.text()), undoneStatus[static_cast<std::size_t>(step) - 1]);
    }
    EXPECT_FALSE(undoAdjustment(s.context).isDone()) << "nothing left to take back";
    for (int step = 1; step <= 2; ++step) {
        ASSERT_TRUE(redoAdjustment(s.context).isDone());
        EXPECT_EQ(tableClasses(s), tables[static_cast<std::size_t>(step)]);
        EXPECT_EQ(s.window.summaryBox.text(), summaries[static_cast<std::size_t>(step)]);
    }
    EXPECT_FALSE(redoAdjustment(s.context).isDone());

    // A new change after an undo drops what was undone.
    ASSERT_TRUE(undoAdjustment(s.context).isDone());
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "006")}, 1).isDone());
    EXPECT_FALSE(s.window.adjustments.canRedo());
    EXPECT_EQ(s.window.summaryBox.text(), freshSummary(s, false));
}

TEST(Adjustment, theClassBoundIsTheDivisionsClassCountOnBothSides) {
    Divided d(4);
    auto& s = d.session;
    const std::string before = s.window.summaryBox.text();
    // With four classes the valid targets are 1 to 4, so 0 and 5 are the nearest values outside.
    for (const std::int32_t refused : {0, 5, -1}) {
        const core::Outcome result = moveStudents(s.context, {recordOf(s, "001")}, refused);
        EXPECT_TRUE(result.isRefused()) << refused;
        EXPECT_EQ(utf8(result.shownMessage()), "您输入的班级数字超出了分班范围！");
        EXPECT_EQ(utf8(s.desktop.messages.back().text), "您输入的班级数字超出了分班范围！") << "and says so";
    }
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "3", "4"}));
    EXPECT_EQ(s.window.summaryBox.text(), before);
    // A refused move must not enter the history, or an undo would later take back something that
    // never happened.
    EXPECT_FALSE(s.window.adjustments.canUndo());
    EXPECT_TRUE(moveStudents(s.context, {recordOf(s, "001")}, 4).isDone()) << "the last class";
    EXPECT_TRUE(moveStudents(s.context, {recordOf(s, "004")}, 1).isDone()) << "the first class";
}

TEST(Adjustment, changesThatChangeNothingAreRefusedAndKeepNoHistory) {
    Divided d;
    auto& s = d.session;
    // 002 is record 1, which the cycle put into class 2 already.
    EXPECT_EQ(utf8(moveStudents(s.context, {recordOf(s, "002")}, 2).shownMessage()), "该学生已在2班。");
    EXPECT_EQ(utf8(moveStudents(s.context, {}, 2).shownMessage()), "请先在列表中选中要调整的学生。");
    // Records 0 and 4 share class 1, because with four classes the cycle starts again at the fifth
    // student.
    EXPECT_EQ(utf8(swapStudents(s.context, recordOf(s, "001"), recordOf(s, "005")).shownMessage()),
              "这两名学生同在1班，交换不会改变分班。");
    EXPECT_TRUE(swapStudents(s.context, 0, 99).isRefused()) << "no such record";
    // Two pairs as one change: a student in both pairs, or a pair of one class, changes nothing.
    const std::vector<std::string> before = tableClasses(s);
    // 001 would have to go to class 2 and to class 3 at once, so the outcome would depend on the
    // order of the pairs.
    EXPECT_EQ(utf8(swapStudentPairs(s.context, {{recordOf(s, "001"), recordOf(s, "002")},
                                                 {recordOf(s, "001"), recordOf(s, "003")}})
                       .shownMessage()),
              "学号001（甲）在两对交换中都出现，无法交换。");
    // The first pair alone would be valid, as 002 and 003 are in classes 2 and 3. The second pair
    // shares class 1, and the unchanged table below shows that the pairs are applied together or
    // not at all.
    EXPECT_TRUE(swapStudentPairs(s.context, {{recordOf(s, "002"), recordOf(s, "003")},
                                             {recordOf(s, "001"), recordOf(s, "005")}})
                    .isRefused());
    EXPECT_EQ(tableClasses(s), before);
    EXPECT_FALSE(s.window.adjustments.canUndo());
}

TEST(Adjustment, nothingCanBeAdjustedBeforeADivisionOrAfterAnImport) {
    TestSession session;
    session.stage(eightStudents());
    // The students are staged but there is no division yet, so even a valid record and class are
    // refused.
    EXPECT_EQ(utf8(moveStudents(session.context, {0}, 1).shownMessage()), "请先分班，再调整学生。");

    session.desktop.inputAnswers = {"2"};
    ASSERT_TRUE(runDivisionCommand(session.context).isDone());
    // With two classes record 0 starts in class 1, so this leaves a hand-made change for the next
    // division to discard.
    ASSERT_TRUE(moveStudents(session.context, {0}, 2).isDone());
    EXPECT_TRUE(session.window.adjustments.canUndo());

    // A new division starts afresh: its own table, nothing to take back.
    session.desktop.inputAnswers = {"2"};
    ASSERT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_FALSE(session.window.adjustments.canUndo());
    // Back to 1 from the cycle; a leftover of the earlier move would read 2.
    EXPECT_EQ(tableClasses(session).front(), "1");

    EXPECT_TRUE(import::runImportCommand(session.context).isDone());
    // The import puts an end to the division, so the same move that worked above is refused until
    // the students are divided again.
    EXPECT_TRUE(moveStudents(session.context, {0}, 2).isRefused());
}

TEST(Adjustment, aTableWrittenByAnotherProgramIsNotOverwritten) {
    Divided d;
    auto& s = d.session;
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "001")}, 2).isDone());
    // Someone else puts 001 into class 3 behind the window's back.
    ASSERT_TRUE(s.store.open(s.context.paths.division()));
    // Field 7 counts from one and is the class, the cell read as index 6 elsewhere. The record is
    // the first one, the store having just been opened, as the later check of the front entry
    // confirms.
    s.store.write(7, 3.0);
    s.store.close();
    // The undo would put 001 back from class 2 to 1, but the table now says 3. Writing anyway
    // would lose the other program's change, so it is refused.
    EXPECT_TRUE(undoAdjustment(s.context).isRefused());
    EXPECT_EQ(tableClasses(s).front(), "3");
    EXPECT_TRUE(s.window.adjustments.canUndo()) << "the change stays where it was";
}

TEST(Adjustment, aTableThatCannotBeWrittenFailsAndTheListsKeepTheDivision) {
    Divided d;
    auto& s = d.session;
    const std::string before = s.window.summaryBox.text();
    // Set after the division so that only the move meets the full disk.
    s.store.setDiskSpace(tables::DiskSpace{0});
    const core::Outcome result = moveStudents(s.context, {recordOf(s, "001")}, 2);
    ASSERT_TRUE(result.isFailed());
    EXPECT_EQ(utf8(core::failureMessage(result.failure())),
              "无法写入分班表“fenban.edb”，因为磁盘已满。\n分班没有改动，列表中仍是改动前的分班。");
    // Lifts the limit before the table is read again; the checks below are about what the failed
    // move left behind.
    s.store.setDiskSpace(std::nullopt);
    EXPECT_EQ(tableClasses(s).front(), "1");
    EXPECT_EQ(s.window.summaryBox.text(), before);
    EXPECT_FALSE(s.window.adjustments.canUndo());
}

// recordsOfRows ties list rows to table records by content. The first two records share a number
// and differ in name and class, while the last two are equal in every cell.
TEST(Adjustment, rowsNameTheirRecordsByAllSevenCellsWhateverTheListsOrder) {
    std::vector<StudentCells> records = {{"001", "A", "M", "1", "1", "2", "1"},
                                         {"001", "B", "M", "1", "1", "2", "2"},
                                         {"002", "C", "F", "1", "1", "2", "1"},
                                         {"002", "C", "F", "1", "1", "2", "1"}};
    ui::ReportList list(ui::studentColumns());
    // Row 0 shows record 3, row 1 record 1, row 2 record 0 and row 3 record 2.
    for (const int record : {3, 1, 0, 2}) {  // as a sort might leave them
        const int row = list.insertRow(list.rowCount());
        for (int c = 0; c < 7; ++c) {
            list.setCellText(row, c, records[static_cast<std::size_t>(record)][static_cast<std::size_t>(c)]);
        }
    }
    // Row 4 has a number found in no record and its other cells blank. Row 7, asked for below,
    // does not exist at all; both must give -1.
    const int extra = list.insertRow(list.rowCount());
    list.setCellText(extra, 0, "009");
    // Two identical rows name two different records; a row that matches nothing names none.
    EXPECT_EQ(recordsOfRows(records, list, {0, 1, 2, 3, 4, 7}), (std::vector<std::int32_t>{2, 1, 0, 3, -1, -1}));
}

TEST(Adjustment, afterABalancedDivisionTheBalanceLineFollowsAndTheRuleLinesStay) {
    TestSession session;
    session.stage(eightStudents());
    // A keep-together group naming a 学号 nobody has gives a rule line that the adjustments keep.
    session.writeRules("[together]\r\ng=001,999\r\n");
    session.desktop.inputAnswers = {"2"};
    ASSERT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    const std::string divided = session.window.summaryBox.text();
    // The rule lines come from the division and are kept with the adjustments, because they cannot
    // be recomputed from the table. Each new summary is the fresh figures followed by this text.
    const std::string ruleLines = session.window.adjustments.trailingLines();
    ASSERT_FALSE(ruleLines.empty());
    ASSERT_EQ(divided, freshSummary(session, true) + ruleLines);

    // Where the balanced division puts 008 is not fixed by the test, so the target is whichever of
    // the two classes record 7 is not in.
    ASSERT_TRUE(
        moveStudents(session.context, {recordOf(session, "008")}, tableClasses(session)[7] == "1" ? 2 : 1).isDone());
    EXPECT_EQ(session.window.summaryBox.text(), freshSummary(session, true) + ruleLines);
    EXPECT_NE(session.window.summaryBox.text(), divided);
    ASSERT_TRUE(undoAdjustment(session.context).isDone());
    EXPECT_EQ(session.window.summaryBox.text(), divided);
}

// 调到…班（保持均衡）…: on one student after a balanced division only; asks for the class, shows the
// proposals with the balance as it is first, swaps with the one chosen as one change that 撤销 takes
// back; cancelled, nothing changes.
TEST(Adjustment, theMoveThatKeepsTheBalanceSwapsWithTheChosenProposal) {
    TestSession session;
    session.stage(eightStudents());
    session.desktop.inputAnswers = {"2"};
    ASSERT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    auto& list = session.window.divisionList;
    list.setSelectedRows({0});
    // Builds the menu anew at each call, so the answer reflects the selection and history of that
    // moment. An entry missing from the menu counts as disabled.
    const auto entry = [&](AdjustCommand command) {
        for (const auto& shown : adjustMenu(session.window, list, session.context.rulesFile)) {
            if (shown.id == static_cast<int>(command)) {
                return shown.enabled;
            }
        }
        return false;
    };
    EXPECT_TRUE(entry(AdjustCommand::MoveKeepingBalance));
    EXPECT_FALSE(entry(AdjustCommand::Rebalance)) << "no change to rebalance around yet";
    list.setSelectedRows({0, 1});
    EXPECT_FALSE(entry(AdjustCommand::MoveKeepingBalance)) << "one student at a time";

    list.setSelectedRows({0});
    // The row is turned into a record through its number, because the list's order need not be the
    // table's.
    const std::string number = utf8(list.cellText(0, 0));
    const std::vector<std::string> before = tableClasses(session);
    const std::size_t record = static_cast<std::size_t>(recordOf(session, number));
    const std::string from = before[record];
    // With two classes the only other class is the target, which is also why the prompt can be
    // checked for proposing exactly this one.
    const std::string to = from == "1" ? "2" : "1";

    session.desktop.inputAnswers = {to};
    // The class is answered but no proposal is chosen, so the command stops at its second
    // question.
    session.desktop.rowChoices = {std::nullopt};
    EXPECT_TRUE(runAdjustCommand(session.context, list, AdjustCommand::MoveKeepingBalance, {}).isRefused());
    EXPECT_EQ(tableClasses(session), before) << "cancelled: nothing changes";

    ASSERT_FALSE(session.desktop.prompts.empty());
    const std::string name = utf8(list.cellText(0, 1));
    EXPECT_EQ(utf8(session.desktop.prompts.back().prompt), "请输入要把学号" + number + "（" + name + "）调到的班级（整数）");
    EXPECT_EQ(session.desktop.prompts.back().initial, to) << "another class than the student's own is proposed";

    list.setSelectedRows({0});
    session.desktop.inputAnswers = {to};
    session.desktop.rowChoices = {0};
    ASSERT_TRUE(runAdjustCommand(session.context, list, AdjustCommand::MoveKeepingBalance, {}).isDone());
    // One table of proposals was shown by the cancelled run and one by this run, hence two; the
    // last belongs to this run.
    ASSERT_EQ(session.desktop.tables.size(), 2u);
    const ui::ChoiceTable& shown = session.desktop.tables.back();
    EXPECT_EQ(utf8(shown.shownRow.front()), "当前");
    ASSERT_FALSE(shown.rows.empty());
    // The partner comes back; a second swap (here the best proposal has one) moves one more each way.
    const auto& best = shown.rows.front();
    ASSERT_FALSE(best[3].empty()) << "eight students in two classes: a second swap evens 总分 best";
    // Cuts the cell at the full-width bracket that opens the name, leaving the number. The bracket
    // is converted to GBK because the cell is in that encoding. A cell without one is returned
    // whole.
    const auto numberIn = [](const std::string& cell) { return utf8(cell.substr(0, cell.find(text::gbk("（")))); };
    // The chosen student and the first of the second pair go to the target class, their two
    // partners to the old one. Two go each way, so the class sizes stay as they were.
    const std::map<std::size_t, std::string> placed = {
        {record, to},
        {static_cast<std::size_t>(recordOf(session, utf8(best[1]))), from},
        {static_cast<std::size_t>(recordOf(session, numberIn(best[3]))), to},
        {static_cast<std::size_t>(recordOf(session, numberIn(best[4]))), from}};
    // A map keeps one entry per record, so a student named twice in the proposal would leave fewer
    // than four.
    ASSERT_EQ(placed.size(), 4u);
    const std::vector<std::string> after = tableClasses(session);
    // Covers every record: the four must be where the proposal says, the others where they were.
    for (std::size_t one = 0; one < after.size(); ++one) {
        EXPECT_EQ(after[one], placed.count(one) ? placed.at(one) : before[one]) << "record " << one;
    }
    EXPECT_EQ(session.window.summaryBox.text(), freshSummary(session, true));
    ASSERT_TRUE(undoAdjustment(session.context).isDone());
    EXPECT_EQ(tableClasses(session), before) << "both swaps are one step";
    ASSERT_TRUE(redoAdjustment(session.context).isDone());
    EXPECT_EQ(tableClasses(session), after);
    // The redo brought the swaps back into the history, so there is again a change by hand to
    // rebalance around.
    EXPECT_TRUE(entry(AdjustCommand::Rebalance));

    // 重新均衡 around the swaps: the four students stay where the swaps put them, and it says so.
    ASSERT_TRUE(runAdjustCommand(session.context, list, AdjustCommand::Rebalance, {}).isDone());
    const std::vector<std::string> rebalanced = tableClasses(session);
    for (const auto& [one, where] : placed) {
        EXPECT_EQ(rebalanced[one], where) << "record " << one;
    }
    // rfind with position 0 tests for a beginning, so the rest of the message may vary.
    EXPECT_EQ(utf8(session.desktop.messages.back().text).rfind("重新均衡完毕：4名手动调整的学生留在原处", 0), 0u)
        << utf8(session.desktop.messages.back().text);
    EXPECT_FALSE(entry(AdjustCommand::Rebalance)) << "a new division: nothing to rebalance around";
}

// 重新均衡 after one move by hand, which leaves two classes a student apart beyond what the balance
// allows: it asks first how many students it would move; 取消 changes nothing and keeps the change to
// rebalance around; 确定 moves just those, keeps the student put by hand where it was put, and the
// head-counts are back within one.
TEST(Adjustment, rebalanceAsksHowManyItMovesAndMovesOnlyThose) {
    TestSession session;
    std::vector<Student> students;
    for (int i = 0; i < 40; ++i) {
        // Spreads the marks without chance, so each run sees the same students: the first lies
        // between 40 and 94, the second between 30 and 90. For i = 5, 185 % 55 = 20 and 265 % 61 =
        // 21 give 60, 51 and a total of 111.
        const int first = 40 + (i * 37) % 55, second = 30 + (i * 53) % 61;
        students.push_back({"N" + std::to_string(100 + i), "学生", i < 22 ? "男" : "女", std::to_string(first),
                            std::to_string(second), std::to_string(first + second)});
    }
    session.stage(students);
    session.desktop.inputAnswers = {"4"};
    ASSERT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    auto& list = session.window.divisionList;
    const std::int32_t handMoved = recordOf(session, "N105");
    const std::string home = tableClasses(session)[static_cast<std::size_t>(handMoved)];
    // Some class other than the student's own. Forty students in four classes within one of each
    // other means ten each, so after this move two classes hold 9 and 11.
    const std::int32_t to = home == "1" ? 2 : 1;
    ASSERT_TRUE(moveStudents(session.context, {handMoved}, to).isDone());
    // Taken after the move by hand, as this is the state the rebalancing starts from and its moves
    // are counted against.
    const std::vector<std::string> moved = tableClasses(session);
    session.desktop.messages.clear();

    // Stands for 取消 in the question about how many would be moved.
    session.desktop.messageAnswers = {false};
    EXPECT_TRUE(runAdjustCommand(session.context, list, AdjustCommand::Rebalance, {}).isRefused());
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    const std::string asked = utf8(session.desktop.messages[0].text);
    EXPECT_EQ(session.desktop.messages[0].buttons, ui::MessageButtons::OkCancel);
    const std::string prefix = "重新均衡将调动", suffix = "名学生，继续吗？";
    ASSERT_EQ(asked.rfind(prefix, 0), 0u) << asked;
    ASSERT_EQ(asked.substr(asked.size() - suffix.size()), suffix) << asked;
    // stoi reads the digits after the prefix and stops at the first byte that is not one, so the
    // rest of the sentence does no harm.
    const int announced = std::stoi(asked.substr(prefix.size()));
    EXPECT_GE(announced, 1);
    EXPECT_EQ(tableClasses(session), moved) << "declined: nothing changes";
    EXPECT_TRUE(session.window.adjustments.canUndo()) << "the change by hand stays to rebalance around";

    session.desktop.messages.clear();
    ASSERT_TRUE(runAdjustCommand(session.context, list, AdjustCommand::Rebalance, {}).isDone());
    const std::vector<std::string> after = tableClasses(session);
    int changed = 0;
    std::map<std::string, int> sizes;
    // Counts the students whose class differs from the state after the hand move and, in the same
    // pass, the size of each class.
    for (std::size_t record = 0; record < after.size(); ++record) {
        changed += after[record] != moved[record] ? 1 : 0;
        ++sizes[after[record]];
    }
    EXPECT_EQ(changed, announced) << "it moves as many as it said";
    EXPECT_LE(changed, 4) << "one move by hand is mended with a few";
    // The student moved by hand must not be sent home, which would be the easiest way to restore
    // the sizes.
    EXPECT_EQ(after[static_cast<std::size_t>(handMoved)], std::to_string(to));
    const auto [fewest, most] = std::minmax_element(sizes.begin(), sizes.end(),
                                                    [](const auto& x, const auto& y) { return x.second < y.second; });
    // With forty students in four classes, a gap of at most one means ten in each.
    EXPECT_LE(most->second - fewest->second, 1);
    EXPECT_EQ(utf8(session.desktop.messages.back().text)
                  .rfind("重新均衡完毕：1名手动调整的学生留在原处，另有" + std::to_string(changed) + "名学生换了班级。", 0),
              0u)
        << utf8(session.desktop.messages.back().text);
}

TEST(Adjustment, theClassOnViewIsReloadedThroughTheFrontEndsRoutine) {
    Divided d;
    auto& s = d.session;
    // A number in this box means that class is on view and its list has to follow the changes.
    s.window.classNumberBox.setText("2");
    int reloads = 0;
    // Counts the calls in place of the front end's real routine, and reports success so that the
    // adjustment goes on to its end.
    const ClassListReload reload = [&](core::CommandContext&) {
        ++reloads;
        return core::Outcome::done();
    };
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "002")}, 3, reload).isDone());
    ASSERT_TRUE(undoAdjustment(s.context, reload).isDone());
    EXPECT_EQ(reloads, 2);
    // With the box empty the routine must not be called although it is passed in.
    s.window.classNumberBox.setText({});
    ASSERT_TRUE(redoAdjustment(s.context, reload).isDone());
    EXPECT_EQ(reloads, 2) << "no class on view, nothing to reload";
}

// The rows of `list` whose 学号 is one of `numbers`.
std::vector<int> rowsOf(const ui::ReportList& list, const std::vector<std::string>& numbers) {
    std::vector<int> rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        for (const auto& number : numbers) {
            if (utf8(list.cellText(row, 0)) == number) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

// The flags stand in menu order, the order of the texts checked at the start of the next test.
std::vector<bool> enabledEntries(const TestSession& session, const ui::ReportList& list) {
    std::vector<bool> enabled;
    for (const auto& entry : adjustMenu(session.window, list, session.context.rulesFile)) {
        enabled.push_back(entry.enabled);
    }
    return enabled;
}

TEST(AdjustMenu, entriesAreOnOnlyWhenTheyCanDoSomething) {
    TestSession session;
    session.stage(eightStudents());
    auto& list = session.window.divisionList;
    std::vector<std::string> texts;
    for (const auto& entry : adjustMenu(session.window, list, session.context.rulesFile)) {
        texts.push_back(utf8(entry.text));
    }
    // Fixes the positions that the lists of flags below rely on: move, swap, fix, unfix, undo,
    // redo, balanced move, rebalance. The last two stay off throughout, since the division made
    // here is a plain one.
    EXPECT_EQ(texts, (std::vector<std::string>{"调到…班", "与…交换", "固定在本班", "取消固定", "撤销", "重做", "调到…班（保持均衡）…",
                                                   "重新均衡"}));
    using On = std::vector<bool>;
    EXPECT_EQ(enabledEntries(session, list), (On{false, false, false, false, false, false, false, false})) << "no division";

    session.desktop.inputAnswers = {"4"};
    ASSERT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_EQ(enabledEntries(session, list), (On{false, false, false, false, false, false, false, false})) << "no selection";
    list.setSelectedRows({0, 1});
    EXPECT_EQ(enabledEntries(session, list), (On{true, true, true, false, false, false, false, false}))
        << "nobody fixed: nothing to unfix";
    list.setSelectedRows({0, 1, 2});
    EXPECT_EQ(enabledEntries(session, list), (On{true, false, true, false, false, false, false, false})) << "swap takes two";

    // 固定在本班 for those not fixed yet, 取消固定 for those fixed; a selection of both offers both.
    list.setSelectedRows({0});
    // A lock is an entry in the history like a move, which is why the undo flag is on in the next
    // expectations.
    ASSERT_TRUE(lockStudents(session.context, {recordOf(session, utf8(list.cellText(0, 0)))}, true).isDone());
    // Selected again before the menu is asked, because its first four entries depend on the
    // selection.
    list.setSelectedRows({0});
    EXPECT_EQ(enabledEntries(session, list), (On{true, true, false, true, true, false, false, false})) << "fixed";
    list.setSelectedRows({0, 1});
    EXPECT_EQ(enabledEntries(session, list), (On{true, true, true, true, true, false, false, false})) << "both";
    // Takes the lock back so that the move below is the only change left to undo. That move also
    // drops the undone lock, hence redo is off after it.
    ASSERT_TRUE(undoAdjustment(session.context).isDone());

    ASSERT_TRUE(moveStudents(session.context, {0}, 2).isDone());
    EXPECT_EQ(enabledEntries(session, list), (On{false, false, false, false, true, false, false, false}))
        << "the reload ended the selection; a change to take back";
    ASSERT_TRUE(undoAdjustment(session.context).isDone());
    // Undo and redo have changed places: the one change is now waiting to be redone.
    EXPECT_EQ(enabledEntries(session, list), (On{false, false, false, false, false, true, false, false}));
}

TEST(AdjustMenu, moveAsksForTheClassAndMovesEverySelectedStudentFromEitherList) {
    Divided d;
    auto& s = d.session;
    // The class list, sorted by total as the view leaves it, names students as the division list does.
    s.window.classList.deleteAllRows();
    for (int row = 0; row < s.window.divisionList.rowCount(); ++row) {
        // Each row goes in front of the earlier ones, so row r of the division list ends up as row
        // 7 - r here. A command that took the row for the record would move the wrong students.
        s.window.classList.insertRow(0);
        for (int c = 0; c < 7; ++c) {
            s.window.classList.setCellText(0, c, s.window.divisionList.cellText(row, c));
        }
    }
    // Nobody selected: said at once, nothing asked.
    EXPECT_TRUE(runAdjustCommand(s.context, s.window.classList, AdjustCommand::MoveTo, {}).isRefused());
    // The one prompt is the class count asked by the division in the setup, so the menu command
    // asked nothing.
    ASSERT_EQ(s.desktop.prompts.size(), 1u);
    EXPECT_EQ(utf8(s.desktop.messages.back().text), "请先在列表中选中要调整的学生。");
    s.desktop.messages.clear();

    s.window.classList.setSelectedRows(rowsOf(s.window.classList, {"003", "006"}));
    s.desktop.inputAnswers = {"1"};
    ASSERT_TRUE(runAdjustCommand(s.context, s.window.classList, AdjustCommand::MoveTo, {}).isDone());
    ASSERT_EQ(s.desktop.prompts.size(), 2u);
    EXPECT_EQ(utf8(s.desktop.prompts[1].prompt), "请输入要调到的班级（整数）");
    EXPECT_TRUE(s.desktop.prompts[1].integerMode);
    // 003 came from class 3 and 006 from class 2. The other six keep the class the cycle gave
    // them.
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "2", "1", "4", "1", "1", "3", "4"}));

    // Cancelled, or a class beyond the count: nothing changes; only the second says why.
    s.window.divisionList.setSelectedRows(rowsOf(s.window.divisionList, {"001"}));
    // One answer for each of the two runs: the first is cancelled, the second names class 5 of
    // four.
    s.desktop.inputAnswers = {std::nullopt, "5"};
    EXPECT_FALSE(runAdjustCommand(s.context, s.window.divisionList, AdjustCommand::MoveTo, {}).isDone());
    s.window.divisionList.setSelectedRows(rowsOf(s.window.divisionList, {"001"}));
    EXPECT_FALSE(runAdjustCommand(s.context, s.window.divisionList, AdjustCommand::MoveTo, {}).isDone());
    // The messages were cleared before the successful move, so this one is from the class out of
    // range; neither the move nor the cancelled prompt added any.
    ASSERT_EQ(s.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(s.desktop.messages[0].text), "您输入的班级数字超出了分班范围！");
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "2", "1", "4", "1", "1", "3", "4"}));
}

TEST(AdjustMenu, swapTakesTwoSelectedStudentsOrAsksForTheOthersNumber) {
    Divided d;
    auto& s = d.session;
    auto& list = s.window.divisionList;
    // With two selected both partners are known: 002 goes from class 2 to 3 and 007 from 3 to 2.
    list.setSelectedRows(rowsOf(list, {"002", "007"}));
    ASSERT_TRUE(runAdjustCommand(s.context, list, AdjustCommand::SwapWith, {}).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "3", "3", "4", "1", "2", "2", "4"}));

    list.setSelectedRows(rowsOf(list, {"001"}));
    s.desktop.inputAnswers = {"008"};
    ASSERT_TRUE(runAdjustCommand(s.context, list, AdjustCommand::SwapWith, {}).isDone());
    // The number is asked for as text, since read as an integer 008 would lose its zeros and match
    // nobody.
    EXPECT_FALSE(s.desktop.prompts.back().integerMode);
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"4", "3", "3", "4", "1", "2", "2", "1"}));

    list.setSelectedRows(rowsOf(list, {"001"}));
    // An unknown number is refused and leaves no history, so the two undos below reach exactly the
    // two swaps.
    s.desktop.inputAnswers = {"999"};
    EXPECT_FALSE(runAdjustCommand(s.context, list, AdjustCommand::SwapWith, {}).isDone());
    EXPECT_EQ(utf8(s.desktop.messages.back().text), "没有学号为999的学生。");

    // 撤销 and 重做 from the menu step through both swaps.
    ASSERT_TRUE(runAdjustCommand(s.context, list, AdjustCommand::Undo, {}).isDone());
    ASSERT_TRUE(runAdjustCommand(s.context, list, AdjustCommand::Undo, {}).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "3", "4"}));
    ASSERT_TRUE(runAdjustCommand(s.context, list, AdjustCommand::Redo, {}).isDone());
    EXPECT_EQ(tableClasses(s), (std::vector<std::string>{"1", "3", "3", "4", "1", "2", "2", "4"}));
}

// Opened in binary so that the line ends are compared as they are stored. A file that cannot be
// opened reads as empty.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A session whose rules file has a comment, another section and a lock of its own, divided in four.
struct LockSession {
    TestSession session;
    // A slot in zd is a pair of keys: a letter with the 学号 and the letter followed by 1 with the
    // class. By default slot a fixes 009, whom none of the eight students is, in class 2, so the
    // first free slot is b.
    explicit LockSession(const std::string& zd = "a=009\r\na1=2\r\n") {
        session.stage(eightStudents());
        session.writeRules("; the office's rules\r\n[zd]\r\n" + zd + "[other]\r\nx=1\r\n");
        session.desktop.inputAnswers = {"4"};
        EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    }
    // Reads the rules file again at each call. A missing key comes back as an empty string.
    std::string zd(const std::string& key) {
        return utf8(ini::readProfileString(session.context.rulesFile, "zd", key));
    }
};

TEST(AdjustLocks, aLockTakesTheStudentsClassIntoZdKeepsTheRestOfTheFileAndHoldsInTheNextDivision) {
    LockSession l;
    auto& s = l.session;
    // 006 is in class 2 by the cycle; moved to 3 and locked there.
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "006")}, 3).isDone());
    // The class written is the one the student is in now, 3, and not the 2 the cycle gave. The
    // move therefore has to come first.
    ASSERT_TRUE(lockStudents(s.context, {recordOf(s, "006")}, true).isDone());
    EXPECT_EQ(l.zd("b"), "006");
    EXPECT_EQ(l.zd("b1"), "3");
    EXPECT_EQ(l.zd("a"), "009") << "the slot in use stays";
    const std::string file = fileText(s.context.rulesFile);
    EXPECT_NE(file.find("; the office's rules"), std::string::npos);
    EXPECT_NE(file.find("[other]\r\nx=1"), std::string::npos);
    EXPECT_EQ(utf8(s.window.statusLine.text()), "已将学号006（己）固定在本班");

    // Locking again where the student already is changes nothing.
    EXPECT_EQ(utf8(lockStudents(s.context, {recordOf(s, "006")}, true).shownMessage()), "所选学生已固定在本班。");

    // The cycle alone would put 006, record 5, into class 2 again, so a 3 can only come from the
    // lock.
    s.desktop.inputAnswers = {"4"};
    ASSERT_TRUE(runDivisionCommand(s.context).isDone());
    EXPECT_EQ(tableClasses(s)[5], "3") << "the next division honours the lock";

    ASSERT_TRUE(lockStudents(s.context, {recordOf(s, "006")}, false).isDone());
    EXPECT_EQ(l.zd("b"), "");
    // An empty value and a missing key read alike through the profile call, so the file's text is
    // searched to show that the key itself is gone.
    EXPECT_EQ(fileText(s.context.rulesFile).find("b1"), std::string::npos) << "both keys of the slot go";
    EXPECT_EQ(utf8(lockStudents(s.context, {recordOf(s, "006")}, false).shownMessage()),
              "所选学生没有固定在任何班级。");
}

TEST(AdjustLocks, undoAndRedoTakeALockBackAndSetItAgain) {
    LockSession l;
    auto& s = l.session;
    const std::string before = fileText(s.context.rulesFile);
    // Two students in one call take the free slots in turn, b for 001 and c for 004, and count as
    // one change.
    ASSERT_TRUE(lockStudents(s.context, {recordOf(s, "001"), recordOf(s, "004")}, true).isDone());
    EXPECT_EQ(l.zd("b"), "001");
    EXPECT_EQ(l.zd("c"), "004");
    EXPECT_EQ(l.zd("c1"), "4");
    ASSERT_TRUE(undoAdjustment(s.context).isDone());
    // The whole text is compared, so the undo must also leave comments, other sections and spacing
    // as they were.
    EXPECT_EQ(fileText(s.context.rulesFile), before);
    ASSERT_TRUE(redoAdjustment(s.context).isDone());
    EXPECT_EQ(l.zd("c"), "004");
    EXPECT_EQ(l.zd("c1"), "4");
}

TEST(AdjustLocks, aFullZdIsRefusedWithAClearMessageAndTheFileStaysAsItWas) {
    // Slots a…u taken: the last free one, v, takes one lock; then none is left.
    std::string zd;
    // Fills 21 of the 22 slots with numbers from Xa to Xu, which belong to none of the students,
    // so the division itself is not affected.
    for (char key = 'a'; key <= 'u'; ++key) {
        zd += std::string(1, key) + "=X" + std::string(1, key) + "\r\n" + std::string(1, key) + "1=1\r\n";
    }
    LockSession l(zd);
    auto& s = l.session;
    ASSERT_TRUE(lockStudents(s.context, {recordOf(s, "002")}, true).isDone());
    EXPECT_EQ(l.zd("v"), "002");
    const std::string full = fileText(s.context.rulesFile);
    const core::Outcome refused = lockStudents(s.context, {recordOf(s, "003")}, true);
    ASSERT_TRUE(refused.isRefused());
    EXPECT_EQ(utf8(refused.shownMessage()),
              "固定的学生已满22个（规则文件zd节的a到v都已使用），无法再固定。请先取消固定其他学生。");
    EXPECT_EQ(utf8(s.desktop.messages.back().text), utf8(refused.shownMessage()));
    EXPECT_EQ(fileText(s.context.rulesFile), full);
    // A student who already has a slot can still be locked to another class when all are taken.
    ASSERT_TRUE(moveStudents(s.context, {recordOf(s, "002")}, 1).isDone());
    EXPECT_TRUE(lockStudents(s.context, {recordOf(s, "002")}, true).isDone());
    EXPECT_EQ(l.zd("v1"), "1");
}

TEST(AdjustLocks, aStudentWithoutANumberCannotBeLocked) {
    TestSession session;
    // The first student's 学号 is empty. A slot identifies its student by number alone, so a lock
    // for this one could not be found again.
    session.stage({{"", "甲", "男", "1", "1", "2"}, {"002", "乙", "女", "1", "1", "2"}});
    session.desktop.inputAnswers = {"2"};
    ASSERT_TRUE(runDivisionCommand(session.context).isDone());
    // The record is given by its index, 0, because there is no number to look it up by.
    EXPECT_EQ(utf8(lockStudents(session.context, {0}, true).shownMessage()), "学号为空的学生不能固定。");
}

}  // namespace
}  // namespace quorvel::division
