#pragma once
// Generated rosters and rules files for the balanced division's tests: the same on every machine.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "division/balanced/Division.h"
#include "text/Gb18030.h"

namespace quorvel::division {

class MapLocks : public rules::LockSource {
public:
    std::map<std::string, std::string, std::less<>> keys;
    int refreshes = 0;
    void refresh() override { ++refreshes; }
    std::string read(std::string_view key) override {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    }
    void lock(char letter, const std::string& number, int cls) {
        keys[std::string(1, letter)] = number;
        keys[std::string(1, letter) + "1"] = std::to_string(cls);
    }
};

// xorshift32: the same sequence everywhere.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::uint32_t m_state;
};

inline BalancedStudent student(const std::string& number, const char* gender, int first, int second,
                               const std::string& name = {}) {
    BalancedStudent s;
    s.number = number;
    s.name = name.empty() ? text::gbk("学生") + number : text::gbk(name);
    s.gender = std::string(gender) == "男" ? Gender::Boy : std::string(gender) == "女" ? Gender::Girl : Gender::Other;
    s.scores = {first + second, first, second};
    return s;
}

// Rosters like the template's, in staged order (boys first, each gender by total from the highest).
// Names from small pools, so namesakes and same-reading names (张/章, 王/汪) occur.
inline std::vector<BalancedStudent> roster(int count, std::uint32_t seed, int boysPercent = 60) {
    static const char* kSurnames[] = {"张", "章", "王", "汪", "李", "刘", "陈", "杨"};
    static const char* kGiven[] = {"伟", "玮", "芳", "静", "敏", "强", "磊", "军", "洋", "勇", "杰", "娟"};
    Random random(seed);
    std::vector<BalancedStudent> out;
    for (int i = 0; i < count; ++i) {
        const int first = random.between(10, 90);
        const int second = random.between(std::max(34, 96 - first), std::min(98, 180 - first));
        std::string name = kSurnames[random.between(0, 7)];
        name += kGiven[random.between(0, 11)];
        if (random.between(0, 2) > 0) {
            name += kGiven[random.between(0, 11)];
        }
        const int roll = random.between(0, 99);
        out.push_back(student("S" + std::to_string(i + 1), roll < boysPercent ? "男" : (roll < 98 ? "女" : "其他"),
                              first, second, name));
    }
    std::stable_sort(out.begin(), out.end(), [](const BalancedStudent& a, const BalancedStudent& b) {
        if (a.gender != b.gender) {
            return a.gender < b.gender;
        }
        return a.scores[0] > b.scores[0];
    });
    return out;
}

// A subject score near a normal of mean 75 and deviation 12 (a sum of twelve uniforms), in hundredths.
inline std::int32_t subjectScore(Random& random) {
    std::int64_t sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += random.between(0, 10000);
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(7500 + (sum - 60000) * 12 / 100, 0, 10000));
}

struct Shape {
    int subjects = 0;
    int missingPercent = 0;             // cells of the first subject that hold no number
    std::vector<int> categoryPercents;  // per category: a two-valued one with this share of value 1,
    std::vector<int> categoryValues;    // or, where percent is 0, this many values dealt at random
};

// The test roster with subjects and categories added from the seed.
inline std::vector<BalancedStudent> rosterOf(int count, std::uint32_t seed, const Shape& shape) {
    auto students = roster(count, seed);
    Random random(seed * 31u + 7u);
    for (auto& student : students) {
        for (int subject = 0; subject < shape.subjects; ++subject) {
            const bool missing = subject == 0 && random.between(0, 99) < shape.missingPercent;
            student.subjects.push_back(missing ? kMissingSubject : subjectScore(random));
        }
        for (std::size_t category = 0; category < shape.categoryPercents.size(); ++category) {
            const int percent = shape.categoryPercents[category];
            student.categories.push_back(percent > 0 ? (random.between(0, 99) < percent ? 1 : 0)
                                                     : random.between(0, shape.categoryValues[category] - 1));
        }
    }
    return students;
}

// Five subjects, 住校 (about 30%), 班干部 (about 10%) and 原小学 (12 values).
inline const Shape kSchoolShape{5, 0, {30, 10, 0}, {2, 2, 12}};

// Over every tenth of the roster ranked by 总分 (of each gender when byGender; equal totals in the
// tenth of the first of them): the largest difference of its count between two of classes 1…count.
inline std::int64_t tenthCountDifference(const std::vector<BalancedStudent>& students,
                                         const std::vector<std::int32_t>& classes, int count, bool byGender) {
    std::map<std::pair<int, int>, std::vector<std::int64_t>> bandCounts;  // (gender, tenth) → per class
    for (const Gender gender : {Gender::Boy, Gender::Girl, Gender::Other}) {
        std::vector<std::int32_t> totals;
        for (const auto& student : students) {
            if (!byGender || student.gender == gender) {
                totals.push_back(student.scores[0]);
            }
        }
        std::sort(totals.rbegin(), totals.rend());
        for (std::size_t i = 0; i < students.size(); ++i) {
            if ((byGender && students[i].gender != gender) || classes[i] < 1 || classes[i] > count) {
                continue;
            }
            const auto higher =
                std::lower_bound(totals.begin(), totals.end(), students[i].scores[0], std::greater<>()) -
                totals.begin();
            const int tenth = static_cast<int>(higher * 10 / static_cast<std::ptrdiff_t>(totals.size()));
            auto& perClass = bandCounts[{static_cast<int>(gender), tenth}];
            perClass.resize(static_cast<std::size_t>(count), 0);
            ++perClass[static_cast<std::size_t>(classes[i]) - 1];
        }
        if (!byGender) {
            break;
        }
    }
    std::int64_t difference = 0;
    for (const auto& [band, perClass] : bandCounts) {
        difference = std::max(difference, *std::max_element(perClass.begin(), perClass.end()) -
                                              *std::min_element(perClass.begin(), perClass.end()));
    }
    return difference;
}

// How many rules of each kind randomRules draws.
struct RuleCounts {
    int locks = 0;          // keys a… naming random students, classes 1…N (the 22nd names class 0)
    int togetherPairs = 0;  // random pairs to keep together
    int apartGroups = 0;    // random groups of three to keep apart
};

// Random locks (into `locks`) and groups over the students, drawn from the seed.
inline GroupRules randomRules(const std::vector<BalancedStudent>& students, std::uint32_t seed, int classCount,
                              const RuleCounts& counts, MapLocks& locks) {
    const int size = static_cast<int>(students.size());
    const auto anyNumber = [&](Random& random) {
        return students[static_cast<std::size_t>(random.between(0, size - 1))].number;
    };
    Random random(seed * 7919u + 1u);
    for (int k = 0; k < counts.locks; ++k) {
        const int cls = k == 21 ? 0 : random.between(1, classCount);  // the last key names no class
        locks.lock(static_cast<char>('a' + k), anyNumber(random), cls);
    }
    GroupRules groups;
    for (int g = 0; g < counts.togetherPairs; ++g) {
        StudentGroup group{"t" + std::to_string(g), {}};
        group.numbers.push_back(anyNumber(random));
        group.numbers.push_back(anyNumber(random));
        groups.together.push_back(group);
    }
    for (int g = 0; g < counts.apartGroups; ++g) {
        StudentGroup group{"k" + std::to_string(g), {}};
        for (int m = 0; m < 3; ++m) {
            group.numbers.push_back(anyNumber(random));
        }
        groups.apart.push_back(group);
    }
    return groups;
}

}  // namespace quorvel::division
