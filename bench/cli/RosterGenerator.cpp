// cli_roster_generator STUDENTS FILE: writes a roster workbook of STUDENTS made-up students under
// FILE (.xlsx by extension, else .xls), laid out as the roster template: a title row 学号 姓名 性别
// 指标分数一 指标分数二 总分, then one student a row, 学号 as text, scores as numbers with halves.
// The same arguments give the same file. Exit 0 written, 1 the file could not be written, 2 usage.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "workbook/write/WorkbookWriter.h"

namespace {

using quorvel::workbook::OutCell;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                              "涛", "明", "超", "秀", "霞", "平", "宇", "浩", "欣", "怡", "晨", "雪", "婷", "博"};

// xorshift32, so the rosters do not depend on the standard library's distributions.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_state(seed) {}
    int below(int bound) {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<int>(m_state % static_cast<std::uint32_t>(bound));
    }

private:
    std::uint32_t m_state;
};

quorvel::workbook::OutWorkbook roster(int students) {
    Random random(20240901u + static_cast<std::uint32_t>(students));
    quorvel::workbook::OutSheet sheet{"Sheet1", {}};
    sheet.rows.reserve(static_cast<std::size_t>(students) + 1);
    std::vector<OutCell> titles;
    for (const char* title : {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"}) {
        titles.push_back(OutCell::ofText(title));
    }
    sheet.rows.push_back(std::move(titles));
    for (int i = 0; i < students; ++i) {
        std::string name = kSurnames[random.below(20)];
        for (int c = 0, given = 1 + random.below(2); c < given; ++c) {
            name += kGiven[random.below(28)];
        }
        const double first = 30 + random.below(141) * 0.5;  // 30 … 100
        const double second = 30 + random.below(141) * 0.5;
        char number[16];
        std::snprintf(number, sizeof number, "%06d", i + 1);
        sheet.rows.push_back({OutCell::ofText(number), OutCell::ofText(std::move(name)),
                              OutCell::ofText(random.below(100) < 52 ? "男" : "女"), OutCell::ofNumber(first),
                              OutCell::ofNumber(second), OutCell::ofNumber(first + second)});
    }
    quorvel::workbook::OutWorkbook book;
    book.sheets = {std::move(sheet), {"Sheet2", {}}, {"Sheet3", {}}};
    return book;
}

}  // namespace

int main(int argc, char* argv[]) {
    char* end = nullptr;
    const long students = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 3 || end == argv[1] || *end != '\0' || students < 0 || students > 1'000'000) {
        std::cerr << "usage: cli_roster_generator STUDENTS FILE   (0 to 1000000 students; .xlsx or .xls)\n";
        return 2;
    }
    const auto result = quorvel::workbook::saveWorkbook(roster(static_cast<int>(students)), argv[2]);
    if (!result.ok()) {
        std::cerr << quorvel::workbook::describe(result) << '\n';
        return 1;
    }
    return 0;
}
