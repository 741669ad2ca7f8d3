/*
 * Ranks students by total within their gender, cuts each ranking into bands and measures how
 * unevenly the classes share those bands. scoreBands does the ranking on two parallel vectors, and
 * both scoreBandsOf and bandCountDifference unpack their student records into that form.
 * bandCountDifference then tallies the bands per class and returns the widest gap. genderOfText
 * supplies the gender from a cell's text.
 */
#include "division/balanced/Bands.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <numeric>

#include "platform/pinyin/Pinyin.h"
#include "text/Gb18030.h"

namespace quorvel::division {

namespace balanced {

std::vector<std::int32_t> scoreBands(const std::vector<Gender>& genders, const std::vector<std::int64_t>& totals) {
    std::vector<std::size_t> order(genders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting indexes, not students, keeps the result in input order. Gender is the first key, so
    // each gender forms one unbroken stretch, which the loop below depends on.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (genders[a] != genders[b]) {
            return genders[a] < genders[b];
        }
        return totals[a] > totals[b];
    });
    std::vector<std::int32_t> bands(genders.size(), 0);
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first;
        while (end < order.size() && genders[order[end]] == genders[order[first]]) {
            ++end;
        }
        const std::size_t count = end - first;
        std::size_t runStart = 0;  // equal totals share the rank of the first of them
        for (std::size_t rank = 0; rank < count; ++rank) {
            if (totals[order[first + rank]] != totals[order[first + runStart]]) {
                runStart = rank;
            }
            // For four students with totals 90, 80, 80 and 70 and ten bands, runStart is 0, 1, 1
            // and 3, giving bands 0, 2, 2 and 7. runStart stays below count, so a band stays below
            // kBands.
            bands[order[first + rank]] = static_cast<std::int32_t>(runStart * kBands / count);
        }
        first = end;
    }
    return bands;
}

std::vector<std::int32_t> scoreBandsOf(const std::vector<BalancedStudent>& students) {
    std::vector<Gender> genders;
    std::vector<std::int64_t> totals;
    for (const BalancedStudent& student : students) {
        genders.push_back(student.gender);
        totals.push_back(student.scores[kTotalScore]);
    }
    return scoreBands(genders, totals);
}

}  // namespace balanced

// Boy is tried first, so a text that matched both would count as a boy; an empty or unknown text
// that matches neither gives Other.
Gender genderOfText(std::string_view genderText) {
    static const std::string kBoy = text::gbk("男");
    static const std::string kGirl = text::gbk("女");
    if (pinyin::soundsLike(kBoy, genderText)) {
        return Gender::Boy;
    }
    if (pinyin::soundsLike(kGirl, genderText)) {
        return Gender::Girl;
    }
    return Gender::Other;
}

std::int64_t bandCountDifference(const std::vector<BandedStudent>& students, std::int32_t classCount) {
    std::vector<Gender> genders;
    std::vector<std::int64_t> totals;
    for (const BandedStudent& student : students) {
        genders.push_back(student.gender);
        totals.push_back(student.total);
    }
    const std::vector<std::int32_t> bands = balanced::scoreBands(genders, totals);
    // Per (gender, band): the count in each class that has any; kept in maps, so a huge class count
    // costs nothing beyond the classes that have students.
    std::map<std::int32_t, std::map<std::int32_t, std::int64_t>> counts;
    for (std::size_t at = 0; at < students.size(); ++at) {
        const std::int32_t classNumber = students[at].classNumber;
        // A student with a class outside 1 to classCount still took part in the ranking above, and
        // so can shift the bands of others, but is counted in no class.
        if (classNumber >= 1 && classNumber <= classCount) {
            // One number for gender and band together; it is unique because a band is less than
            // kBands.
            const auto kind = static_cast<std::int32_t>(students[at].gender) * kBands + bands[at];
            ++counts[kind][classNumber];
        }
    }
    std::int64_t difference = 0;
    for (const auto& [kind, perClass] : counts) {
        std::int64_t high = 0;
        std::int64_t low = std::numeric_limits<std::int64_t>::max();
        for (const auto& [classNumber, count] : perClass) {
            high = std::max(high, count);
            low = std::min(low, count);
        }
        // A class absent from the map has no student of this kind, so the lowest count is 0: with
        // three classes and counts 4 and 3 in two of them, the difference is 4, not 1.
        if (static_cast<std::int64_t>(perClass.size()) < classCount) {
            low = 0;
        }
        difference = std::max(difference, high - low);
    }
    return difference;
}

}  // namespace quorvel::division
