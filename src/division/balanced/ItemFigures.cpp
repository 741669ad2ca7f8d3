/*
 * Computes the summary figures of a finished division in one pass over the students and then one
 * pass per subject, category and tenth. The first pass adds up sums, cells, sizes and counts per
 * class, skipping students who are in no class. The later passes turn these into averages and into
 * the gap between the highest and the lowest class. Averages and category spreads are kept in
 * hundredths and computed with integers, rounded half up.
 */
#include "division/balanced/ItemFigures.h"

#include <algorithm>
#include <limits>

#include "division/balanced/Evening.h"
#include "division/balanced/State.h"

namespace quorvel::division {
namespace {

using balanced::floorDiv;
using balanced::Wide;

// The largest count difference of one value between classes, in hundredths of a student (see
// ItemFigures::categorySpreads).
std::int64_t valueSpread(const std::vector<std::int64_t>& counts, const std::vector<std::int64_t>& sizes,
                         std::int64_t placed, bool sizesSet) {
    // Plain counts of 12 and 10 give 200. counts must not be empty, since the extremes are
    // dereferenced; itemFigures calls this only when there is a class.
    if (!sizesSet) {
        return (*std::max_element(counts.begin(), counts.end()) - *std::min_element(counts.begin(), counts.end())) *
               100;
    }
    std::optional<std::size_t> high;
    std::optional<std::size_t> low;
    for (std::size_t classIndex = 0; classIndex < counts.size(); ++classIndex) {
        // An empty class has no share: its size would be a zero denominator below.
        if (sizes[classIndex] == 0) {
            continue;
        }
        const auto share = [&](std::size_t at) { return static_cast<Wide>(counts[at]); };
        // Shares are compared as fractions count/size without dividing, so no rounding can pick
        // the wrong class.
        if (!high || balanced::lessThan(share(*high), sizes[*high], share(classIndex), sizes[classIndex])) {
            high = classIndex;
        }
        if (!low || balanced::lessThan(share(classIndex), sizes[classIndex], share(*low), sizes[*low])) {
            low = classIndex;
        }
    }
    if (!high) {
        return 0;
    }
    const auto classes = static_cast<Wide>(counts.size());
    // The gap between the two shares, scaled to a class of average size. Counts 4 of 20 and 3 of
    // 30 with 50 placed in 2 classes: (4 × 30 − 3 × 20) × 50 × 100 = 300000 over 20 × 30 × 2 =
    // 1200 gives 250, that is 5 against 2.5 students.
    const Wide numerator =
        (static_cast<Wide>(counts[*high]) * sizes[*low] - static_cast<Wide>(counts[*low]) * sizes[*high]) * placed *
        100;
    const Wide denominator = static_cast<Wide>(sizes[*high]) * sizes[*low] * classes;
    // floor((2n + d) / 2d) is n/d plus one half, floored, which rounds half up.
    return static_cast<std::int64_t>(floorDiv(2 * numerator + denominator, 2 * denominator));
}

std::int64_t countDifference(const std::vector<std::int64_t>& counts) {
    return *std::max_element(counts.begin(), counts.end()) - *std::min_element(counts.begin(), counts.end());
}

}  // namespace

// classes needs one entry per student. The first student fixes how many subjects and categories
// are read from each of the others.
ItemFigures itemFigures(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                        std::int32_t classCount, bool sizesSet) {
    ItemFigures figures;
    const auto classTotal = static_cast<std::size_t>(std::max<std::int32_t>(classCount, 0));
    const std::size_t subjects = students.empty() ? 0 : students[0].subjects.size();
    const std::size_t categories = students.empty() ? 0 : students[0].categories.size();
    std::vector<std::int32_t> values(categories, 0);
    for (const BalancedStudent& student : students) {
        for (std::size_t category = 0; category < categories; ++category) {
            // A category gets its largest value plus one slots, so values 0, 2 and 1 give three.
            // Students in no class count here too, and each class gets a list of the same length.
            values[category] = std::max(values[category], student.categories[category] + 1);
        }
    }
    const auto inClass = [&](std::size_t student) { return classes[student] >= 1 && classes[student] <= classCount; };
    std::vector<std::vector<std::int64_t>> sums(classTotal, std::vector<std::int64_t>(subjects, 0));
    std::vector<std::vector<std::int64_t>> cells(classTotal, std::vector<std::int64_t>(subjects, 0));
    std::vector<std::int64_t> sizes(classTotal, 0);
    std::vector<std::int64_t> wholeTenths(classTotal * static_cast<std::size_t>(kBands), 0);
    figures.categoryCounts.assign(classTotal, {});
    for (std::size_t classIndex = 0; classIndex < classTotal; ++classIndex) {
        for (std::size_t category = 0; category < categories; ++category) {
            figures.categoryCounts[classIndex].emplace_back(static_cast<std::size_t>(values[category]), 0);
        }
    }
    // Ranked over the whole roster, so a student's tenth does not shift when others are left out
    // of the classes.
    const std::vector<std::int32_t> tenths = balanced::wholeRosterBands(students);
    std::int64_t placed = 0;
    std::vector<BandedStudent> banded;
    for (std::size_t student = 0; student < students.size(); ++student) {
        // Added before the class check, so bandCountDifference receives the whole roster, with
        // class numbers that may lie outside 1…classCount.
        banded.push_back({students[student].gender, students[student].scores[kTotalScore], classes[student]});
        if (!inClass(student)) {
            continue;
        }
        const auto classIndex = static_cast<std::size_t>(classes[student] - 1);
        ++placed;
        ++sizes[classIndex];
        // One flat table with a row of kBands cells per class: class 3, tenth 4 is at 2 × kBands +
        // 4.
        ++wholeTenths[classIndex * static_cast<std::size_t>(kBands) + static_cast<std::size_t>(tenths[student])];
        for (std::size_t subject = 0; subject < subjects; ++subject) {
            // A missing cell adds to neither the sum nor the count; taken as a score it would
            // distort the average.
            if (students[student].subjects[subject] != kMissingSubject) {
                sums[classIndex][subject] += students[student].subjects[subject];
                ++cells[classIndex][subject];
            }
        }
        for (std::size_t category = 0; category < categories; ++category) {
            ++figures.categoryCounts[classIndex][category]
                                    [static_cast<std::size_t>(std::max(0, students[student].categories[category]))];
        }
    }
    figures.subjectAverages.assign(classTotal, std::vector<std::optional<std::int64_t>>(subjects));
    for (std::size_t subject = 0; subject < subjects; ++subject) {
        std::optional<std::int64_t> high;
        std::optional<std::int64_t> low;
        for (std::size_t classIndex = 0; classIndex < classTotal; ++classIndex) {
            const std::int64_t count = cells[classIndex][subject];
            // Without cells the average stays empty, the division by zero is avoided, and the
            // class does not affect the spread.
            if (count == 0) {
                continue;
            }
            const Wide sum = sums[classIndex][subject];
            // Rounds half up: a sum of 25 over 2 cells gives (50 + 2) / 4 = 13.
            const auto average = static_cast<std::int64_t>(floorDiv(2 * sum + count, 2 * static_cast<Wide>(count)));
            figures.subjectAverages[classIndex][subject] = average;
            high = std::max(high.value_or(average), average);
            low = std::min(low.value_or(average), average);
        }
        figures.subjectSpreads.push_back(high ? *high - *low : 0);
    }
    // With no classes there are no counts to take extremes of, so categorySpreads stays empty,
    // whereas subjectSpreads still gets a 0 per subject.
    for (std::size_t category = 0; category < categories && classTotal > 0; ++category) {
        std::int64_t spread = 0;
        for (std::size_t value = 0; value < static_cast<std::size_t>(values[category]); ++value) {
            std::vector<std::int64_t> counts;
            for (std::size_t classIndex = 0; classIndex < classTotal; ++classIndex) {
                counts.push_back(figures.categoryCounts[classIndex][category][value]);
            }
            // The category's spread is that of its worst value, not a sum over values.
            spread = std::max(spread, valueSpread(counts, sizes, placed, sizesSet));
        }
        figures.categorySpreads.push_back(spread);
    }
    for (std::size_t tenth = 0; tenth < static_cast<std::size_t>(kBands) && classTotal > 0; ++tenth) {
        std::vector<std::int64_t> counts;
        for (std::size_t classIndex = 0; classIndex < classTotal; ++classIndex) {
            counts.push_back(wholeTenths[classIndex * static_cast<std::size_t>(kBands) + tenth]);
        }
        figures.wholeTenthDifference = std::max(figures.wholeTenthDifference, countDifference(counts));
    }
    figures.genderTenthDifference = bandCountDifference(banded, classCount);
    return figures;
}

}  // namespace quorvel::division
