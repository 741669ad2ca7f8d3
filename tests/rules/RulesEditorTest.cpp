// The balanced division dialog's model over a real rules file and a staged roster: what it shows,
// what it refuses, what it saves, and that what it saves is what both divisions then use.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "division/PlainDivision.h"
#include "division/balanced/Command.h"
#include "platform/ini/Profile.h"
#include "rules/DivisionRules.h"
#include "rules/RulesEditor.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::rules {
namespace {

using division::runBalancedDivisionCommand;
using division::runDivisionCommand;
using testing::column;
using testing::Student;
using testing::TestSession;
using testing::utf8;
using text::gbk;

// Drives RulesEditor as the dialog does: an editor is built over a path and the staged roster, its
// pages are taken and changed, and accept gets them back. An empty string from accept means
// success, with the choice filled and any rules saved; other text is the refusal, in GBK. Tests
// then look at the file through a new editor, an ini reader or its raw bytes. The command tests
// hand a lambda to the scripted desktop, so the same model passes through the real division
// commands. Each test has its own session, so no file or roster carries over.
std::string contents(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are on disk, which the byte for byte comparisons need.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The roster behind the limits below: six students, three 男 and three 女, each total the sum of the
// two scores (001: 90 + 60 = 150). Changing the number of students changes the expected messages
// about class counts and class sizes.
std::vector<Student> sixStudents() {
    return {{"001", "甲", "男", "90", "60", "150"}, {"002", "乙", "男", "80", "50", "130"},
            {"003", "丙", "男", "70", "40", "110"}, {"004", "丁", "女", "60", "30", "90"},
            {"005", "戊", "女", "50", "45", "95"},  {"006", "己", "女", "45", "40", "85"}};
}

// The base constructor has already made the folder and the context, so only the rules path is
// replaced here. Neither the file nor its folders exist at first: the first save has to create
// them, and the file's existence tells whether anything was saved.
struct EditorSession : TestSession {
    EditorSession() {
        stage(sixStudents());
        context.rulesFile = dir.path() / "config" / "Quorvel" / "h.ini";  // not there yet
    }
    // Each call builds a new editor, so pages read after a save come from the file and not from
    // what an earlier editor held.
    RulesEditor editor() { return RulesEditor(context.rulesFile, window.stagingList); }
};

// The lists go in the order locks, together, apart. A case with only apart groups must therefore
// pass an empty together list before them.
ui::RulesPages pagesOf(std::vector<ui::LockRow> locks, std::vector<ui::GroupRow> together = {},
                       std::vector<ui::GroupRow> apart = {}) {
    return {std::move(locks), std::move(together), std::move(apart)};
}

TEST(RulesEditor, showsTheRosterNameOfEach学号AndMarksThoseNotInIt) {
    EditorSession session;
    RulesEditor editor = session.editor();
    EXPECT_EQ(editor.nameOf("001"), gbk("甲"));
    EXPECT_EQ(editor.nameOf("999"), std::nullopt);
    EXPECT_EQ(editor.nameOf("001 "), std::nullopt) << "a 学号 matches exactly, as the division compares it";
    // One value mixes a wide comma and a blank as separators. The unknown 999 stays in its place
    // with no name instead of being dropped, so a typing mistake remains visible among the
    // members.
    const auto members = editor.groupMembers(gbk("001，999 004"));
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0], (std::pair<std::string, std::optional<std::string>>{"001", gbk("甲")}));
    EXPECT_EQ(members[1], (std::pair<std::string, std::optional<std::string>>{"999", std::nullopt}));
    EXPECT_EQ(members[2].second, gbk("丁"));
    EXPECT_EQ(editor.filePath(), session.context.rulesFile.string());
}

TEST(RulesEditor, whatItSavesReadsBackAsItWasGiven) {
    EditorSession session;
    ui::BalancedChoice choice;
    // The input is untidy on purpose: blanks around 004, an empty lock row, an empty group row and
    // a wide blank between 005 and 006. Saving trims and drops these, so four lock rows become
    // three and three together rows become two. 999 is kept although the roster lacks it.
    const ui::RulesPages given = pagesOf({{"001", "3"}, {" 004 ", "1"}, {"", ""}, {"999", "2"}},
                                         {{"", "002,003"}, {"", ""}, {"", gbk("005　006")}}, {{"", "001 004"}});
    ASSERT_EQ(utf8(session.editor().accept("3", "", given, choice)), "");
    EXPECT_EQ(choice.classCount, "3");
    EXPECT_EQ(choice.drawNumber, std::nullopt);

    const ui::RulesPages read = session.editor().pages();
    const std::vector<std::pair<std::string, std::string>> locks = {{"001", "3"}, {"004", "1"}, {"999", "2"}};
    ASSERT_EQ(read.locks.size(), locks.size());
    for (std::size_t i = 0; i < locks.size(); ++i) {
        EXPECT_EQ(read.locks[i].number, locks[i].first);
        EXPECT_EQ(read.locks[i].classText, locks[i].second);
    }
    ASSERT_EQ(read.together.size(), 2u);
    EXPECT_EQ(read.together[0].numbers, "002,003");
    EXPECT_EQ(read.together[1].numbers, "005,006");
    // Both groups came without a key, so the save had to name them. With equal names, a lookup by
    // key could not tell the two lines apart.
    EXPECT_NE(read.together[0].key, read.together[1].key);
    ASSERT_EQ(read.apart.size(), 1u);
    EXPECT_EQ(read.apart[0].numbers, "001,004");

    // Saved again unchanged, the file stays byte for byte the same, and the keys it named stay.
    const std::string saved = contents(session.context.rulesFile);
    ASSERT_EQ(session.editor().accept("3", "", read, choice), "");
    EXPECT_EQ(contents(session.context.rulesFile), saved);
}

TEST(RulesEditor, keepsEveryOtherLineOfALegacyFile) {
    EditorSession session;
    // Slot a holds 003 with its class in a1. Slot b has a key but no 学号, so it is free, and the
    // lock added below should fill it.
    const std::string before =
        gbk("; 分班规则，教务处维护\n[zd]\n; 教师子女\na=003\nb=\na1=2\n[print]\ntitle=一中\n[apart]\n; 不同班\n");
    // Opening a file for writing does not create its folders, so they are made first.
    std::filesystem::create_directories(session.context.rulesFile.parent_path());
    std::ofstream(session.context.rulesFile, std::ios::binary) << before;

    RulesEditor editor = session.editor();
    ui::RulesPages pages = editor.pages();
    // The empty slot b is not shown as a lock.
    ASSERT_EQ(pages.locks.size(), 1u);
    EXPECT_EQ(pages.locks[0].number, "003");
    pages.locks.push_back({"001", "3"});
    pages.apart.push_back({"", "004 005"});
    ui::BalancedChoice choice;
    ASSERT_EQ(utf8(editor.accept("3", "", pages, choice)), "");
    // The new lock fills b where it stands, and b1 follows a1, the last key of its section.
    // [apart] had no key, so g1 goes directly under the header, above the comment. Line ends stay
    // plain \n, as in the old file.
    EXPECT_EQ(
        utf8(contents(session.context.rulesFile)),
        "; 分班规则，教务处维护\n[zd]\n; 教师子女\na=003\nb=001\na1=2\nb1=3\n[print]\ntitle=一中\n[apart]\ng1=004,005\n"
        "; 不同班\n");
}

TEST(RulesEditor, refusesWithAMessageNamingThePageAndRowAndSavesNothing) {
    std::vector<ui::LockRow> full;
    // S0 to S21 fill the slots. None of them is in the roster, which is no reason for a refusal.
    for (int i = 0; i < 22; ++i) {
        full.push_back({"S" + std::to_string(i), "1"});
    }
    std::vector<ui::LockRow> tooMany = full;
    tooMany.push_back({"S22", "1"});
    // This makes 23 rows but still 22 locks: the limit counts locks, not rows.
    std::vector<ui::LockRow> fullWithBlankRows = full;
    fullWithBlankRows.insert(fullWithBlankRows.begin() + 3, {"", " "});

    // The message decides two checks, the returned text and whether the file exists. An accepted
    // case must therefore carry at least one lock or group, since accepting no rules creates no
    // file.
    struct Case {
        const char* what;
        std::string classCount, draw;
        ui::RulesPages pages;
        std::string message;  // "" when accepted
    };
    // Values come in pairs on both sides of a limit. With six students, 10000 classes pass the
    // upper bound and fail on the student count, while 10001 already fails on the bound. The group
    // "002,002" counts as one member because repeats are dropped. 18446744073709551615 is 2^64 -
    // 1, the largest draw number that fits in 64 bits.
    const std::vector<Case> cases = {
        {"22 locks fill zd", "2", "", pagesOf(full), ""},
        {"blank rows are no locks", "2", "", pagesOf(fullWithBlankRows), ""},
        {"a 23rd lock", "2", "", pagesOf(tooMany), "指定班级第23行：最多只能指定22个学生的班级"},
        {"class 0", "3", "", pagesOf({{"001", "0"}}), "指定班级第1行：班级必须是1到3之间的整数"},
        {"class 1", "3", "", pagesOf({{"001", "1"}}), ""},
        {"class N", "3", "", pagesOf({{"001", "3"}}), ""},
        {"class N+1", "3", "", pagesOf({{"001", "4"}}), "指定班级第1行：班级必须是1到3之间的整数"},
        // The class count of six students, checked before the lock that names class 2.
        {"no class", "0", "", pagesOf({{"001", "2"}}), "均衡分班至少要分2个班，您输入的班级数量是0。没有分班，列表保持不变。"},
        {"one class", "1", "", pagesOf({{"001", "2"}}), "均衡分班至少要分2个班，您输入的班级数量是1。没有分班，列表保持不变。"},
        {"two classes", "2", "", pagesOf({{"001", "2"}}), ""},
        {"a class per student", "6", "", pagesOf({{"001", "2"}}), ""},
        {"more classes than students", "7", "", pagesOf({{"001", "2"}}),
         "班级数量不能多于学生人数（6人），您输入的是7。没有分班，列表保持不变。"},
        {"ten thousand classes", "10000", "", pagesOf({}), "班级数量不能多于学生人数（6人），您输入的是10000。没有分班，列表保持不变。"},
        {"past ten thousand", "10001", "", pagesOf({}), "班级数量不能超过10000个，您输入的是10001。没有分班，列表保持不变。"},
        {"class not a number", "3", "", pagesOf({{"001", gbk("3班")}}), "指定班级第1行：班级必须是1到3之间的整数"},
        {"class without 学号", "3", "", pagesOf({{"", "2"}}), "指定班级第1行：缺少学号"},
        {"a 学号 locked twice", "3", "", pagesOf({{"001", "2"}, {"002", "1"}, {"001", "3"}}),
         "指定班级第3行：学号001已在第1行指定"},
        {"a one-member together group", "2", "", pagesOf({}, {{"", "001"}}), "同班第1组：至少要有两个学号"},
        {"a one-member apart group", "2", "", pagesOf({}, {}, {{"", "002,002"}}), "分开第1组：至少要有两个学号"},
        {"the largest draw number", "2", "18446744073709551615", pagesOf({{"001", "1"}}), ""},
        {"a draw number past 64 bits", "2", "18446744073709551616", pagesOf({}),
         "摇号号码必须是0到18446744073709551615之间的整数，或者留空"},
        {"a draw number with letters", "2", "12a", pagesOf({}),
         "摇号号码必须是0到18446744073709551615之间的整数，或者留空"},
        {"a class count with letters", "x", "", pagesOf({}), "班级数量只能是整数"},
    };
    for (const Case& c : cases) {
        // A new session for each case, or a file saved by an accepted case would still be there
        // when a refused one is checked.
        EditorSession session;
        ui::BalancedChoice choice;
        const std::string message = utf8(session.editor().accept(c.classCount, c.draw, c.pages, choice));
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(std::filesystem::exists(session.context.rulesFile), c.message.empty()) << c.what;
    }

    EditorSession session;
    ui::BalancedChoice choice;
    // Blanks around the draw number are ignored, so " 42 " is read as 42.
    ASSERT_EQ(session.editor().accept("2", " 42 ", pagesOf(full), choice), "");
    EXPECT_EQ(choice.drawNumber, 42u);
    // Read by key, past the editor: the slots run by letter from a, so S0 sits in a and S21 in v,
    // the 22nd letter, with its class in v1.
    ini::ProfileFile file(session.context.rulesFile);
    EXPECT_EQ(file.read("zd", "v"), "S21") << "the 22nd lock takes the last slot";
    EXPECT_EQ(file.read("zd", "v1"), "1");
}

TEST(RulesEditor, drawsNumbersThatTheDialogAccepts) {
    EditorSession session;
    RulesEditor editor = session.editor();
    for (int i = 0; i < 3; ++i) {
        const std::string drawn = editor.drawNumber();
        ui::BalancedChoice choice;
        ASSERT_EQ(editor.accept("2", drawn, {}, choice), "") << drawn;
        // Turning the number back into text must give the same digits, so nothing is lost between
        // the drawn text and the 64-bit value. The dereference relies on the accept above having
        // succeeded with a draw number that was not blank.
        EXPECT_EQ(std::to_string(*choice.drawNumber), drawn);
    }
    EXPECT_FALSE(std::filesystem::exists(session.context.rulesFile)) << "no rules: no file is created";
}

// A lock and a group set in the dialog reach the balanced division at once and the plain division
// afterwards; cancelling changes nothing.
TEST(RulesEditor, theDialogsRulesReachBothDivisions) {
    EditorSession session;
    session.desktop.onBalancedDialog = [](ui::BalancedDialogModel& model) -> std::optional<ui::BalancedChoice> {
        ui::RulesPages pages = model.pages();
        pages.locks.push_back({"001", "3"});
        pages.together.push_back({"", "002 003"});
        ui::BalancedChoice choice;
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
        // in a lambda that returns a choice.
        EXPECT_EQ(utf8(model.accept("3", "", pages, choice)), "");
        return choice;
    };
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    ASSERT_EQ(session.desktop.balancedDialogs, 1);
    EXPECT_EQ(session.window.classCount, 3);
    // Column 6 is 班级. The checks go by row, so they rely on the list keeping the roster's order:
    // row 0 is 001, rows 1 and 2 are 002 and 003.
    auto classes = column(session.window.divisionList, 6);
    ASSERT_EQ(classes.size(), 6u);
    EXPECT_EQ(classes[0], "3") << "001 locked to class 3";
    EXPECT_EQ(classes[1], classes[2]) << "002 and 003 together";

    // The plain division asks for its class count in an input box. Three classes are needed again,
    // as the saved lock names class 3; without a queued answer the box would count as cancelled.
    session.desktop.inputAnswers = {"3"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    classes = column(session.window.divisionList, 6);
    EXPECT_EQ(classes[0], "3");

    // 取消: no save, no division.
    const std::string saved = contents(session.context.rulesFile);
    // A marker text: if it is still there after the cancelled dialog, the command wrote nothing to
    // the status line.
    session.window.statusLine.setText("untouched");
    session.desktop.onBalancedDialog = [](ui::BalancedDialogModel&) { return std::nullopt; };
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isRefused());
    EXPECT_EQ(session.window.statusLine.text(), "untouched");
    EXPECT_EQ(contents(session.context.rulesFile), saved);
}

// The dialog opens with the class count of the division on screen, whichever division made it, and
// with "2" before the first; its draw number is not carried over.
TEST(RulesEditor, theDialogOpensWithTheClassCountLastUsed) {
    EditorSession session;
    std::vector<std::string> offered;
    session.desktop.onBalancedDialog = [&offered](ui::BalancedDialogModel& model) -> std::optional<ui::BalancedChoice> {
        // Recorded before accept, so it is what the dialog opened with and not what this run
        // chose.
        offered.push_back(model.classCount());
        ui::BalancedChoice choice;
        EXPECT_EQ(utf8(model.accept("3", "77", model.pages(), choice)), "");
        return choice;
    };
    // The first dialog offers 2 and chooses 3, so the second offers 3. The plain division then
    // uses 4, which the third dialog offers.
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    session.desktop.inputAnswers = {"4"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    EXPECT_EQ(offered, (std::vector<std::string>{"2", "3", "4"}));
}

TEST(ReadRules, listsTheLocksTheDivisionReachesAndTheGroups) {
    TestSession session;
    // Slot b has a class but no 学号, and c names 001 again after a, so neither counts. Slot d shows
    // that reading is more lenient than the dialog: "2班" in the file is read as class 2, while
    // accept refuses such text.
    session.writeRules(
        "[zd]\na=001\na1=3\nb=\nb1=9\nc=001\nc1=1\nd=002\nd1=2班\n"
        "[together]\nt=001,002\n[apart]\np=003 004\n");
    const DivisionRules rules = readRules(session.context.rulesFile);
    ASSERT_EQ(rules.locks.size(), 2u) << "an empty slot and a shadowed one are not in force";
    EXPECT_EQ(rules.locks[0].key, "a");
    EXPECT_EQ(rules.locks[0].classNumber, 3);
    EXPECT_EQ(rules.locks[1].key, "d");
    EXPECT_EQ(rules.locks[1].classNumber, 2);
    ASSERT_EQ(rules.groups.together.size(), 1u);
    EXPECT_EQ(rules.groups.apart[0].numbers, (std::vector<std::string>{"003", "004"}));
}

// 班级人数 on the page 均衡项目, for 6 students in 3 classes: blank shares the rest; a size is a whole
// number from 1; the sizes set hold at most the students, and exactly them when every class has one.
struct SizesCase {
    const char* name;
    std::vector<std::string> typed;
    const char* problem;                 // "" when accepted
    // One entry for each class, 0 where its row is blank, and an empty list when no size is set at
    // all.
    std::vector<std::int32_t> sizes;     // the choice, when accepted
};

class ClassSizes : public ::testing::TestWithParam<SizesCase> {};

TEST_P(ClassSizes, areCheckedBeforeAnythingIsSaved) {
    const SizesCase& c = GetParam();
    EditorSession session;
    RulesEditor editor = session.editor();
    ui::BalancedChoice choice;
    ui::BalancePage balance;
    for (const std::string& size : c.typed) {
        balance.classSizes.push_back(gbk(size));
    }
    // No locks, groups or draw number are passed and the class count is valid, so a message can
    // only come from the sizes.
    EXPECT_EQ(utf8(editor.accept("3", "", {}, choice, balance)), c.problem);
    // The text is wrapped in a string because comparing the bare pointer would compare addresses.
    if (std::string(c.problem).empty()) {
        EXPECT_EQ(choice.classSizes, c.sizes);
    } else {
        EXPECT_FALSE(std::filesystem::exists(session.context.rulesFile)) << "nothing saved";
    }
}

// With {"", "2", ""} four students remain for the two blank classes. {"4", "3", ""} already adds
// up to 7 for 6 students, and {"1", "2", "2"} leaves one student without a class. The "x" in the
// fourth row does no harm because only three classes are asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassSizes,
    ::testing::Values(SizesCase{"noneSet", {"", " ", ""}, "", {}},
                      SizesCase{"oneSetTheOthersShare", {"", "2", ""}, "", {0, 2, 0}},
                      SizesCase{"allSetToTheStudents", {"1", "2", "3"}, "", {1, 2, 3}},
                      SizesCase{"rowsBeyondTheClassCountAreNotRead", {"", "", "", "x"}, "", {}},
                      SizesCase{"zero", {"0", "", ""}, "班级人数第1行：人数必须是正整数，或者留空", {}},
                      SizesCase{"notANumber", {"", "4人", ""}, "班级人数第2行：人数必须是正整数，或者留空", {}},
                      SizesCase{"moreThanTheStudents", {"4", "3", ""}, "班级人数：各班人数之和为7，学生共6名，不能超过学生人数", {}},
                      SizesCase{"allSetButNotTheStudents", {"1", "2", "2"}, "班级人数：各班人数之和为5，学生共6名，两者必须相等", {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The page 均衡项目 lists the roster's extra columns, all chosen; the choice carries them with the ticks
// the user left (every one, when the dialog shows no page).
TEST(RulesEditor, theChoiceCarriesTheExtraColumnsWithTheirTicks) {
    EditorSession session;
    // The two flags are subject and chosen: both columns start chosen, but only the first is a
    // subject.
    const std::vector<ui::BalanceItem> items = {{gbk("语文"), true, true}, {gbk("住校"), false, true}};
    RulesEditor editor(session.context.rulesFile, session.window.stagingList, 0, items);
    ASSERT_EQ(editor.balanceItems().size(), 2u);
    ui::BalancedChoice untouched;
    // Without a page argument the choice takes the items the editor was built with.
    ASSERT_EQ(editor.accept("2", "", {}, untouched), "");
    ASSERT_EQ(untouched.items.size(), 2u);
    EXPECT_TRUE(untouched.items[0].chosen && untouched.items[1].chosen);

    ui::BalancePage page{items, {}};
    // A cleared tick does not remove the column: the choice still has two items, the second with
    // chosen false.
    page.items[1].chosen = false;
    ui::BalancedChoice ticked;
    ASSERT_EQ(editor.accept("2", "", {}, ticked, page), "");
    ASSERT_EQ(ticked.items.size(), 2u);
    EXPECT_EQ(ticked.items[1].title, gbk("住校"));
    EXPECT_FALSE(ticked.items[1].subject);
    EXPECT_FALSE(ticked.items[1].chosen);
}

}  // namespace
}  // namespace quorvel::rules
