// balanced_bench [--quick] [--only N]: for each generated roster, the plain cycle and the balanced division side by
// side: the spreads of the class averages of 总分, 指标分数一 and 指标分数二 (floored to hundredths, as
// the balance line shows them), the differences of class sizes and of boys, of the score bands
// (分数段人数差) and the spread of the classes' standard deviations of 总分, the rules not met, and the
// time. Rosters are made like the template's: scores 10–90 and 34–98, total their sum, about 60% boys,
// names from the template's pools (so namesakes occur; the namesake-heavy rows give every student a
// one-character given name, some 600 names in all), fixed seeds. Targets: any roster up to 20,000
// students under 1 s, 100,000 under 5 s, every spread at most 0.05.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "division/PlainDivision.h"
#include "division/balanced/Division.h"
#include "text/Gb18030.h"

namespace {

using quorvel::division::BalancedStudent;
using quorvel::division::Gender;

// Kept local so that a seed gives the same roster with any standard library; the library's own
// distributions may differ between implementations.
class Random {
public:
    // Shifting and XORing a zero state gives zero again, so seed 0 is replaced by 1. From a
    // nonzero state zero is never reached.
    explicit Random(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Both ends are included: between(1, 2) takes the remainder by 2, which is 0 or 1, and adds 1.
    // high must not be below low; one below would make the divisor 0.
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::uint32_t m_state;
};

constexpr std::array<std::string_view, 20> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                                        "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
constexpr std::array<std::string_view, 30> kGiven = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                                     "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                                     "刚", "桂", "英", "华", "玉", "文", "辉", "建", "国", "鹏"};

// Staged order: boys first, then girls, each by total from the highest (as the staging leaves them).
std::vector<BalancedStudent> roster(int count, std::uint32_t seed, bool namesakes = false) {
    // One generator feeds all draws in a fixed order, so adding, dropping or moving a draw changes
    // every later student and makes new figures incomparable with earlier ones.
    Random random(seed);
    std::vector<BalancedStudent> students;
    for (int i = 0; i < count; ++i) {
        BalancedStudent s;
        char number[16];
        // Five digits is a minimum width: student 100,000 gets six and stays unique. Numbers are
        // given before the sort, so they do not follow the final row order.
        std::snprintf(number, sizeof number, "%05d", i + 1);
        s.number = number;
        std::string name(kSurnames[static_cast<std::size_t>(random.between(0, kSurnames.size() - 1))]);
        // One character allows 20 × 30 = 600 names, so 20,000 students come to about 33 per name.
        const int given = namesakes ? 1 : random.between(1, 2);
        for (int g = 0; g < given; ++g) {
            name += kGiven[static_cast<std::size_t>(random.between(0, kGiven.size() - 1))];
        }
        s.name = quorvel::text::gbk(name);
        s.gender = random.between(0, 99) < 60 ? Gender::Boy : Gender::Girl;
        const int first = random.between(10, 90);
        // The bounds keep the total within 96 to 180 as well as the second score within 34 to 98:
        // a first score of 10 allows 86 to 98, and one of 90 allows 34 to 90. For first scores of
        // 10 to 90 the lower bound stays below the upper one.
        const int second = random.between(std::max(34, 96 - first), std::min(98, 180 - first));
        // The total must come first: the sort, the bands and the deviations read index 0.
        s.scores = {first + second, first, second};
        students.push_back(std::move(s));
    }
    // Stable, so students equal in gender and total keep the order they were made in, whatever
    // library sorts them. Row order matters because the plain cycle is handed the row index.
    std::stable_sort(students.begin(), students.end(), [](const BalancedStudent& a, const BalancedStudent& b) {
        if (a.gender != b.gender) {
            return a.gender == Gender::Boy;
        }
        return a.scores[0] > b.scores[0];
    });
    return students;
}

// An absent key reads as an empty string, so a roster without rules just leaves the map empty.
class MapLocks : public quorvel::rules::LockSource {
public:
    // The transparent comparison lets find take a string_view without building a string for each
    // lookup.
    std::map<std::string, std::string, std::less<>> keys;
    std::string read(std::string_view key) override {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    }
};

struct Figures {
    // Indexed like the students' scores: total, first score, second score.
    std::array<double, 3> spread{};
    std::int64_t sizeDiff = 0, boysDiff = 0, bandDiff = 0;
    double deviationSpread = 0;
};

// Spreads floored to hundredths from the exact class sums.
Figures figures(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes, int count) {
    // Sums stay whole numbers so that the spread can be worked out without rounding; doubles only
    // pick the highest and lowest class.
    std::vector<std::array<std::int64_t, 3>> sums(static_cast<std::size_t>(count), {0, 0, 0});
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), 0), boys(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < students.size(); ++i) {
        const int c = classes[i];
        // Classes count from 1 and the vectors from 0. A class outside 1 to count would index past
        // them, so that student is left out of the sums, sizes and boys.
        if (c < 1 || c > count) {
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            sums[static_cast<std::size_t>(c) - 1][k] += students[i].scores[k];
        }
        ++sizes[static_cast<std::size_t>(c) - 1];
        boys[static_cast<std::size_t>(c) - 1] += students[i].gender == Gender::Boy;
    }
    Figures f;
    for (std::size_t k = 0; k < 3; ++k) {
        double high = -1e300, low = 1e300;
        std::size_t hi = 0, lo = 0;
        for (std::size_t c = 0; c < sizes.size(); ++c) {
            // An empty class counts as average 0 and so shows up as a large spread beside filled
            // ones; the deviations further down skip empty classes instead.
            const double avg = sizes[c] ? static_cast<double>(sums[c][k]) / static_cast<double>(sizes[c]) : 0;
            if (avg > high) high = avg, hi = c;
            if (avg < low) low = avg, lo = c;
        }
        // exact: floor(100 (S_hi/n_hi - S_lo/n_lo))
        const auto nh = std::max<std::int64_t>(sizes[hi], 1), nl = std::max<std::int64_t>(sizes[lo], 1);
        // Cross-multiplying avoids fractions: sums 301 over 2 students and 451 over 3 give 100 ×
        // (903 − 902) = 100, divided by 6 is 16, shown as 0.16. The difference is not negative, so
        // integer division floors it.
        const std::int64_t num = 100 * (sums[hi][k] * nl - sums[lo][k] * nh);
        f.spread[k] = static_cast<double>(num / (nh * nl)) / 100.0;
    }
    // count must be at least 1, since an empty vector has no largest or smallest element to read.
    f.sizeDiff = *std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end());
    f.boysDiff = *std::max_element(boys.begin(), boys.end()) - *std::min_element(boys.begin(), boys.end());
    std::vector<quorvel::division::BandedStudent> banded;
    std::vector<double> squares(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < students.size(); ++i) {
        banded.push_back({students[i].gender, students[i].scores[0], classes[i]});
        if (classes[i] >= 1 && classes[i] <= count) {
            squares[static_cast<std::size_t>(classes[i]) - 1] +=
                static_cast<double>(students[i].scores[0]) * students[i].scores[0];
        }
    }
    f.bandDiff = quorvel::division::bandCountDifference(banded, count);
    double highDeviation = 0, lowDeviation = 1e300;
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        if (sizes[c] == 0) {
            continue;
        }
        const double n = static_cast<double>(sizes[c]);
        const double mean = static_cast<double>(sums[c][0]) / n;
        // The variance is the mean of the squares less the square of the mean: totals 100 and 110
        // give 11050 − 11025 = 25, a deviation of 5. Rounding can take it just below 0 when the
        // totals are equal, hence the max before the root.
        const double deviation = std::sqrt(std::max(0.0, squares[c] / n - mean * mean));
        highDeviation = std::max(highDeviation, deviation);
        lowDeviation = std::min(lowDeviation, deviation);
    }
    f.deviationSpread = highDeviation - lowDeviation;
    return f;
}

struct Case {
    const char* name;
    int students;
    int classes;
    bool rules;
    // Only printed beside the result; nothing here compares the figures with it.
    const char* target;
    bool namesakes = false;
};

}  // namespace

int main(int argc, char** argv) {
    // --quick: one seed, rosters up to 3,000; --only N: only the rosters of N students. "time s" is the
    // wall time, "cpu s" the processor time (what to read on a busy machine).
    bool quick = false;
    int only = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            quick = true;
        } else if (std::string(argv[i]) == "--only" && i + 1 < argc) {
            // The increment steps over the number so that it is not read as an option. Text that
            // is not a number gives 0, which means no filter.
            only = std::atoi(argv[++i]);
        }
    }
    const Case cases[] = {
        {"200 / 4", 200, 4, false, "<=0.02 total, <=0.05 scores, <=0.2 s"},
        {"2,000 / 40", 2000, 40, false, "<=0.05, <=1 s"},
        {"3,000 / 20", 3000, 20, false, "<=0.05, <=1 s"},
        {"2,000 / 40 + rules", 2000, 40, true, "<=0.1, rules met, <=1 s"},
        {"20,000 / 400", 20000, 400, false, "<=0.1, <=1 s"},
        {"20,000 / 2 namesakes", 20000, 2, false, "<=0.05, <=1 s", true},
        {"20,000 / 40 namesakes", 20000, 40, false, "<=0.05, <=1 s", true},
        {"50,000 / 2 namesakes", 50000, 2, false, "<=0.05, <=5 s", true},
        {"50,000 / 40 namesakes", 50000, 40, false, "<=0.05, <=5 s", true},
        {"100,000 / 2 namesakes", 100000, 2, false, "<=0.05, <=5 s", true},
        {"100,000 / 40 namesakes", 100000, 40, false, "<=0.05, <=5 s", true},
    };
    std::printf(
        "| roster | method | 总分 | 指标分数一 | 指标分数二 | 人数差 | 男生人数差 | 分数段人数差 | SD spread | "
        "rules not met | namesake pairs sharing a class | time s | cpu s | target |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        // Both filters apply together, so --quick with --only 20000 prints the heading alone.
        if ((quick && c.students > 3000) || (only && c.students != only)) {
            continue;
        }
        // The conditional covers the whole OR: one seed when any of the three holds, otherwise
        // three, as for 20,000 / 400 without --quick.
        const int seeds = quick || c.students > 20000 || c.namesakes ? 1 : 3;
        for (int seed = 1; seed <= seeds; ++seed) {
            // The seed depends on the size and the round, not on the case: 2,000 students start
            // from 3000, 4000 and 5000 with or without rules, so those rows divide the same
            // rosters and can be compared.
            const auto students =
                roster(c.students, 1000u * static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(c.students),
                       c.namesakes);
            MapLocks locks;
            quorvel::rules::GroupRules groups;
            if (c.rules) {
                // A separate generator, so making rules does not disturb the roster's draws.
                Random random(77u + static_cast<std::uint32_t>(seed));
                for (int k = 0; k < 22; ++k) {
                    const std::string key(1, static_cast<char>('a' + k));
                    // Each letter from a to v holds a student number, and the letter followed by 1
                    // holds that student's class. The draws are independent, so two letters may
                    // name the same student.
                    locks.keys[key] = students[static_cast<std::size_t>(random.between(0, c.students - 1))].number;
                    locks.keys[key + "1"] = std::to_string(random.between(1, c.classes));
                }
                for (int g = 0; g < 20; ++g) {
                    // Braced lists are evaluated from left to right, so the two draws keep their
                    // order with any compiler. Both may pick the same student, and a pair may
                    // clash with a lock or an apart group.
                    groups.together.push_back(
                        {"t" + std::to_string(g),
                         {students[static_cast<std::size_t>(random.between(0, c.students - 1))].number,
                          students[static_cast<std::size_t>(random.between(0, c.students - 1))].number}});
                }
                for (int g = 0; g < 20; ++g) {
                    quorvel::division::StudentGroup group{"a" + std::to_string(g), {}};
                    for (int m = 0; m < 3; ++m) {
                        group.numbers.push_back(
                            students[static_cast<std::size_t>(random.between(0, c.students - 1))].number);
                    }
                    groups.apart.push_back(group);
                }
            }
            std::vector<std::int32_t> plain;
            for (std::size_t i = 0; i < students.size(); ++i) {
                // The plain cycle gets the locks but not the groups, and runs before the clocks
                // start.
                plain.push_back(
                    quorvel::division::classForRow(students[i].number, static_cast<std::int64_t>(i), c.classes, locks));
            }
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpuStart = std::clock();
            // Only this call lies between the clock readings; making the roster, the rules and the
            // figures is not timed.
            const auto result = quorvel::division::balanceClasses(students, c.classes, locks, groups);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            std::string unmet;
            long long namesakes = 0;
            for (const auto& issue : result.issues) {
                // Shared names have their own column and are not listed among the rules not met.
                if (issue.kind == quorvel::division::RuleIssueKind::SameNamesShared) {
                    namesakes = issue.amount;
                } else {
                    // The description is converted from GB18030 because the rest of the table is
                    // printed in UTF-8.
                    unmet += (unmet.empty() ? "" : "; ") +
                             quorvel::text::gb18030ToUtf8Lossy(quorvel::division::describe(issue));
                }
            }
            // Both methods are measured by the same function from the classes alone, so the two
            // lines are like for like.
            const Figures p = figures(students, plain, c.classes);
            const Figures b = figures(students, result.classes, c.classes);
            // The last five cells stay empty, because rules, namesakes, times and target are
            // reported for the balanced line only. They must still be printed to match the
            // heading's 14 columns.
            std::printf("| %s (seed %d) | plain | %.2f | %.2f | %.2f | %lld | %lld | %lld | %.2f | | | | | |\n", c.name,
                        seed, p.spread[0], p.spread[1], p.spread[2], static_cast<long long>(p.sizeDiff),
                        static_cast<long long>(p.boysDiff), static_cast<long long>(p.bandDiff), p.deviationSpread);
            std::printf(
                "| %s (seed %d) | balanced | %.2f | %.2f | %.2f | %lld | %lld | %lld | %.2f | %s | %lld | %.3f | %.3f "
                "| %s |\n",
                c.name, seed, b.spread[0], b.spread[1], b.spread[2], static_cast<long long>(b.sizeDiff),
                static_cast<long long>(b.boysDiff), static_cast<long long>(b.bandDiff), b.deviationSpread,
                unmet.empty() ? "none" : unmet.c_str(), namesakes, seconds, cpuSeconds, c.target);
            // Shows each pair of lines as soon as it is ready, even when the output goes to a file
            // or pipe.
            std::fflush(stdout);
        }
    }
    return 0;
}
