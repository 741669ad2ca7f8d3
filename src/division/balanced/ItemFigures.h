#pragma once
// Figures of a finished balanced division for its summary: per class each extra subject's average and
// each category value's count, per item how far apart the classes are, and how far apart the tenths
// of the roster by 总分 ended up. Worked out from the students and their classes alone.

#include <cstdint>
#include <optional>
#include <vector>

#include "division/balanced/Division.h"

namespace quorvel::division {

struct ItemFigures {
    // [class − 1][subject]: the average of the class's cells that hold a number, in hundredths of a
    // point rounded half up; none where no cell of the class holds one.
    std::vector<std::vector<std::optional<std::int64_t>>> subjectAverages;
    // [subject]: the highest of those averages less the lowest (hundredths); 0 with fewer than two.
    std::vector<std::int64_t> subjectSpreads;
    // [class − 1][category][value]: how many of the class's students have the value.
    std::vector<std::vector<std::vector<std::int64_t>>> categoryCounts;
    // [category]: over its values, the largest difference between two classes of the value's count,
    // in hundredths of a student. With sizes set, each class's count is first scaled to a class of
    // the average size (count × students placed ÷ classes ÷ the class's size; empty classes left
    // out), so that a smaller class with proportionally fewer counts as even; rounded half up.
    // Without, the plain counts over all classes (an empty class counts 0), so always a multiple of 100.
    std::vector<std::int64_t> categorySpreads;
    // The largest difference between two classes of the count of one tenth of the whole roster ranked
    // by 总分 (equal totals in the tenth of the first of them), and of one tenth of one gender.
    std::int64_t wholeTenthDifference = 0;
    std::int64_t genderTenthDifference = 0;
};

// classes: per student, 1…classCount or anything else for a student in no class (left out of every
// figure). sizesSet: whether the division was asked for classes of set sizes.
ItemFigures itemFigures(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                        std::int32_t classCount, bool sizesSet);

}  // namespace quorvel::division
