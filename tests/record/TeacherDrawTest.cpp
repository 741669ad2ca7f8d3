// The head-teacher draw: the same names and number give the same classes, other numbers other
// assignments, every teacher exactly once; the names come from a text file or a workbook's first column.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "record/TeacherDraw.h"
#include "support/TestSession.h"

namespace quorvel::record {
namespace {

const std::vector<std::string> kTeachers = {"张老师", "王老师", "李老师", "赵老师", "刘老师", "陈老师"};

TEST(TeacherDraw, isReproducibleAndDiffersBetweenNumbers) {
    const auto first = drawTeachers(kTeachers, 20261217);
    EXPECT_EQ(drawTeachers(kTeachers, 20261217), first);
    std::set<std::string> names;
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].classNumber, static_cast<std::int32_t>(k + 1));
        names.insert(first[k].teacher);
    }
    EXPECT_EQ(names.size(), kTeachers.size()) << "each teacher once";
    std::set<std::vector<std::string>> orders;
    for (std::uint64_t number = 0; number < 20; ++number) {
        std::vector<std::string> order;
        for (const auto& assignment : drawTeachers(kTeachers, number)) {
            order.push_back(assignment.teacher);
        }
        orders.insert(order);
    }
    EXPECT_GE(orders.size(), 15u) << "twenty numbers give mostly different assignments";
}

TEST(TeacherDraw, aCountOtherThanTheClassesIsRefused) {
    EXPECT_EQ(teacherCountRefusal(6, 6), "");
    EXPECT_NE(teacherCountRefusal(5, 6), "");
    EXPECT_NE(teacherCountRefusal(7, 6), "");
    EXPECT_EQ(teacherLine({{1, "张三"}, {2, "李四"}}), "班主任：1班 张三  2班 李四");
    EXPECT_EQ(teacherLine({{1, "张\t三"}, {2, "\x1B[2K李四"}}), "班主任：1班 张\\t三  2班 \\x1B[2K李四")
        << "a tab or a control character never reaches the summary raw";
}

// The same name twice is one teacher for two classes: refused, naming the name. A first line that
// titles the column is no teacher.
TEST(TeacherDraw, aNameListedTwiceIsNamedAndATitleIsNoTeacher) {
    EXPECT_EQ(duplicateTeacherRefusal({"张老师", "王老师"}), "");
    EXPECT_EQ(duplicateTeacherRefusal({"张老师", "王老师", "张老师"}), "班主任名单中有重名：张老师");
    for (const char* title : {"姓名", "班主任", "教师"}) {
        EXPECT_EQ(teacherNamesOf(std::string(title) + "\n张老师\n王老师\n"),
                  (std::vector<std::string>{"张老师", "王老师"}))
            << title;
    }
    EXPECT_EQ(teacherNamesOf("张老师\n姓名\n"), (std::vector<std::string>{"张老师", "姓名"})) << "only a first line";
    quorvel::testing::TempDir dir;
    std::ofstream(dir.path() / "teachers.csv", std::ios::binary) << "班主任,科目\r\n张老师,语文\r\n王老师,数学\r\n";
    std::string error;
    EXPECT_EQ(readTeachers(dir.path() / "teachers.csv", error), (std::vector<std::string>{"张老师", "王老师"}))
        << error;
    EXPECT_FALSE(readTeachers(dir.path(), error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST(TeacherDraw, namesAreReadOneALineTrimmedBlankLinesSkipped) {
    quorvel::testing::TempDir dir;
    const auto file = dir.path() / "teachers.txt";
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF 张老师\r\n\n王老师\t\n\xE3\x80\x80李老师";
    std::string error;
    const auto names = readTeachers(file, error);
    ASSERT_TRUE(names) << error;
    EXPECT_EQ(*names, (std::vector<std::string>{"张老师", "王老师", "李老师"}));

    // A workbook's first column, blank cells skipped; the other columns are not names.
    std::ofstream(dir.path() / "teachers.csv", std::ios::binary) << "张老师,语文\r\n,\r\n王老师,数学\r\n";
    const auto fromCsv = readTeachers(dir.path() / "teachers.csv", error);
    ASSERT_TRUE(fromCsv) << error;
    EXPECT_EQ(*fromCsv, (std::vector<std::string>{"张老师", "王老师"}));

    std::ofstream(dir.path() / "gbk.txt", std::ios::binary) << "\xD5\xC5";  // GBK, not UTF-8
    std::ofstream(dir.path() / "blank.txt", std::ios::binary) << "\n \n";
    for (const char* name : {"gbk.txt", "blank.txt", "absent.txt"}) {
        error.clear();
        EXPECT_FALSE(readTeachers(dir.path() / name, error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace quorvel::record
