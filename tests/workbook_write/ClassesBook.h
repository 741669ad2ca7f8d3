#pragma once
// The per-class workbook's shape, for the tests and the benchmark: the class sheets, then 统计 (general
// cells) with a row per class (班级 人数 男生 女生 总分平均分) and the export's two charts below it, the
// averages as columns and boys and girls as stacked columns.

#include <string>
#include <vector>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook::testing {

struct ClassFigures {
    double students = 0;
    double boys = 0;
    double girls = 0;
    double average = 0;
};

inline void addStatisticsAndCharts(OutWorkbook& book, const std::vector<ClassFigures>& classes) {
    OutSheet statistics{"统计",
                        {{OutCell::ofText("班级"), OutCell::ofText("人数"), OutCell::ofText("男生"),
                          OutCell::ofText("女生"), OutCell::ofText("总分平均分")}}};
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const ClassFigures& f = classes[k];
        statistics.rows.push_back({OutCell::ofText(std::to_string(k + 1) + "班"), OutCell::ofNumber(f.students),
                                   OutCell::ofNumber(f.boys), OutCell::ofNumber(f.girls),
                                   OutCell::ofNumber(f.average)});
    }
    book.sheets.push_back(std::move(statistics));
    book.generalSheets = {book.sheets.size() - 1};
    OutChart averages;
    averages.sheet = book.sheets.size() - 1;
    averages.anchorRow = classes.size() + 2;
    averages.firstRow = 1;
    averages.lastRow = classes.size();
    averages.series = {{"总分平均分", 4}};
    averages.title = "各班总分平均分";
    averages.valueTitle = "总分";
    OutChart genders = averages;
    genders.kind = OutChart::Kind::StackedColumn;
    genders.anchorColumn = 8;
    genders.series = {{"男生", 2}, {"女生", 3}};
    genders.title = "各班男女生人数";
    genders.valueTitle = "人数";
    book.charts = {averages, genders};
}

}  // namespace quorvel::workbook::testing
