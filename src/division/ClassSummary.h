#pragma once
// One summary line per class after a division: the averages of 指标分数一, 指标分数二 and 总分 floored
// to hundredths, the numbers of boys and girls, and the head-count.

#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandContext.h"

namespace quorvel::division {

// The floor-to-hundredths of a summary average: F(average × 100) / 100 with F the floor that takes a
// fraction above 0.999999999999 as a whole step, held as a 32-bit integer of hundredths.
double floorToHundredths(double average);

struct ClassFigures {
    double average1 = 0;
    double average2 = 0;
    double average3 = 0;
    std::int32_t boys = 0;
    std::int32_t girls = 0;
};

// The line for class c as its seven appends, the last being CR LF.
std::vector<std::string> summaryLineAppends(std::int32_t classNumber, const ClassFigures& figures);
std::string summaryLine(std::int32_t classNumber, const ClassFigures& figures);

// What one pass over the division table adds up for one class: the records whose 班级 lies within
// 1e-7 of the class number; boys and girls by 性别 equal to "男" or "女" byte for byte.
struct ClassSums {
    double score1 = 0, score2 = 0, total = 0;  // as the summary averages them, in record order
    std::int64_t records = 0;
    std::int32_t boys = 0, girls = 0;
};

// The sums of classes 1…classCount (none when below 1) over the current table, in one pass; the
// current record is left where it was.
std::vector<ClassSums> classSums(tables::TableStore& store, std::int32_t classCount);

ClassFigures figuresOf(const ClassSums& sums);

// The figures of classes 1…classCount from the current table (the division table).
std::vector<ClassFigures> allClassFigures(tables::TableStore& store, std::int32_t classCount);

// Appends the lines for classes 1…classCount to the summary box.
void appendSummaryLines(ui::TextControl& summaryBox, const std::vector<ClassSums>& sums);

}  // namespace quorvel::division
