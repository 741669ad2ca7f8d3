// The report sort against the plain selection sort of its rules, on random lists: every kind, every
// way of giving or omitting the options, keys chosen to hit ties, near-equal numbers that chain within
// 1e-7, numbers past the double range, non-numbers, full-width digits, dates in every accepted form and
// invalid ones, mixed-case ASCII and double-byte text.

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <type_traits>

#include "ui/ReportSort.h"
#include "ui/ReportSortSupport.h"

namespace quorvel::ui {
namespace {

using testing::makeKeyedList;
using testing::PumpDesktop;
using testing::referenceOrder;
using testing::rowsOf;

// Sorts random lists with sortReportList and compares the result, row by row, with the order a
// plain selection sort gives. Keys are drawn from the tables below or generated around the 1e-7
// tolerance, then placed in one column of a list whose first column names each row. The rows are
// copied before sorting, since the reference returns starting positions that are looked up in that
// copy. Each case seeds its own generator, so its lists don't depend on which other cases ran.
const std::vector<std::string> kNumbers = {"90",
                                           "90.00000005",
                                           "90.0000001",
                                           "90.00000015",
                                           "89.99999995",
                                           "89.9999999",
                                           "90.001",
                                           "85.5",
                                           "100",
                                           "99",
                                           "0",
                                           "-0",
                                           "",
                                           "abc",
                                           "-3",
                                           "1e-8",
                                           "-1e-8",
                                           "\xA3\xB1\xA3\xB0\xA3\xB0" /* １００ */,
                                           "\xA1\xA1"
                                           "90" /* full-width blank */,
                                           "\xA3\xAD\xA3\xB3" /* －３ */,
                                           "1e999",
                                           "-1e999",
                                           " 7.5e1",
                                           "x12",
                                           "9.0e1",
                                           "185",
                                           "185.5",
                                           "+90"};

// Many entries are the same moment in different spellings, so they tie: six of them are plain
// 2020-08-24, and two are 12:30:15 on that day. The invalid ones, such as 2020-02-30 or
// 1700-02-29, share the key of 100-01-01 and tie with it and with its noon.
const std::vector<std::string> kDates = {"2020-08-24",
                                         "2020\xC4\xEA"
                                         "8\xD4\xC2"
                                         "24\xC8\xD5",
                                         "2020/8/24",
                                         "2020.08.24 12:30",
                                         "2020:8:24",
                                         "20200824",
                                         "20200824123015",
                                         "2020-08-24\xC8\xD5"
                                         "12\xCA\xB1"
                                         "30\xB7\xD6"
                                         "15\xC3\xEB",
                                         "\xA3\xB2\xA3\xB0\xA3\xB2\xA3\xB0\xA3\xAD\xA3\xB8\xA3\xAD\xA3\xB2\xA3\xB4",
                                         "2020-02-30",
                                         "2020-02-29",
                                         "2019-02-29",
                                         "2020-13-01",
                                         "2020-08-24 24:00",
                                         "1899-12-29 06:00",
                                         "1899-12-29 18:00",
                                         "1899-12-30",
                                         "1899-12-28",
                                         "100-01-01",
                                         "100-01-01 12:00",
                                         "100-01-02",
                                         "99-12-31",
                                         "9999-12-31",
                                         "9999-12-31 23:59:59",
                                         "1600-02-29",
                                         "1700-02-29",
                                         "",
                                         "abc",
                                         "2020-08-24x"};

// Case pairs such as "abc" and "ABC" tie only when case is ignored. The bytes 81 61 and 81 41 are
// two different characters whose second bytes look like "a" and "A", so they must stay apart in
// both modes. "100", "99" and "9" show that text order isn't number order.
const std::vector<std::string> kTexts = {"abc",
                                         "ABC",
                                         "Abc",
                                         "abd",
                                         "b",
                                         "B",
                                         "a",
                                         "A",
                                         "",
                                         "z",
                                         "Z",
                                         "100",
                                         "99",
                                         "9",
                                         "\xD5\xC5\xC8\xFD" /* 张三 */,
                                         "\xC0\xEE\xCB\xC4" /* 李四 */,
                                         "\xD5\xC5"
                                         "a",
                                         "\xD5\xC5"
                                         "A",
                                         "\x81\x61",
                                         "\x81\x41",
                                         "\x81\x61"
                                         "b",
                                         "\x81\x41"
                                         "B",
                                         "a\x81",
                                         "A\x81"};

// Without a format, to_chars writes the shortest text that reads back as the same double, so steps
// of 3e-8 survive. std::to_string keeps six decimals and would turn 90.00000003 into 90.000000. No
// terminating zero is written, so the end comes from the returned pointer.
std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Chains, Clusters and AllEqual are generated; the other pools draw from the tables above, and
// Mixed picks a table anew for each key.
enum class Pool { Mixed, Numbers, Chains, Clusters, Dates, Texts, AllEqual };

// The generator is taken by reference, so each call continues its sequence and successive lists
// differ. Changing the number or order of draws changes every later list of the case.
std::vector<std::string> randomKeys(Pool pool, std::size_t rows, std::mt19937& random) {
    const auto pick = [&random](const std::vector<std::string>& from) {
        // Both bounds of the distribution are included, hence size() - 1; an empty table would
        // wrap around and index out of range.
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::vector<std::string> keys;
    for (std::size_t r = 0; r < rows; ++r) {
        switch (pool) {
            case Pool::Mixed: {
                const auto which = std::uniform_int_distribution<int>(0, 2)(random);
                // Dates and words therefore also reach the number sorts, and numbers reach the
                // date sort, where many of them become ties.
                keys.push_back(pick(which == 0 ? kNumbers : which == 1 ? kDates : kTexts));
                break;
            }
            case Pool::Numbers:
                keys.push_back(pick(kNumbers));
                break;
            case Pool::Chains:  // one long chain: 90 + k·3e-8, neighbours within 1e-7, ends far apart
                // Thirteen values from 90 to 90.00000036. Three steps apart is 9e-8 and counts as
                // equal; four steps is 1.2e-7 and doesn't. Being equal thus doesn't carry along
                // the chain, and the outcome depends on the order in which rows are compared.
                keys.push_back(numberText(90 + std::uniform_int_distribution<int>(0, 12)(random) * 3e-8));
                break;
            case Pool::Clusters:  // many separate clusters, some of them chained
                // Bases lie 0.5 apart from 0 to 30, far beyond the tolerance, so clusters never
                // merge. Within one, offsets reach 1.6e-7: two steps, 8e-8, are equal, while
                // three, 1.2e-7, are not.
                keys.push_back(numberText(std::uniform_int_distribution<int>(0, 60)(random) * 0.5 +
                                          std::uniform_int_distribution<int>(0, 4)(random) * 4e-8));
                break;
            case Pool::Dates:
                keys.push_back(pick(kDates));
                break;
            case Pool::Texts:
                keys.push_back(pick(kTexts));
                break;
            case Pool::AllEqual:
                // Every comparison is a tie, and the reference lets a later tied row replace its
                // pick, so three rows come out as 2, 1, 0 whether ascending or descending.
                keys.push_back("90");
                break;
        }
    }
    return keys;
}

template <typename T>
std::string shown(const std::optional<T>& option) {
    // A scoped enum doesn't convert to a number by itself, so std::to_string needs the cast. The
    // constexpr branch keeps each form out of the types it isn't meant for; a bool prints as 1 or
    // 0.
    if constexpr (std::is_enum_v<T>) {
        return option ? std::to_string(static_cast<int>(*option)) : std::string("omitted");
    } else {
        return option ? std::to_string(*option) : std::string("omitted");
    }
}

struct RandomCase {
    const char* name;
    Pool pool;
    unsigned seed;
    // Both bounds are included. At least one row is expected, as in every case listed below.
    std::size_t minRows, maxRows;
    // Each list is sorted once per combination of options: 6 kinds, 3 directions and 3 case
    // settings make 54 sorts, or 4 when everyOption is off.
    int lists;
    bool everyOption = true;  // otherwise numbers only, ascending and descending: for the long lists
};

class ReportSortAgainstSelection : public ::testing::TestWithParam<RandomCase> {};

// Covers an omitted option as a value of its own next to the explicit ones, so the defaults are
// tested along with the order.
TEST_P(ReportSortAgainstSelection, everyOptionGivesTheSelectionSortsOrder) {
    const RandomCase& c = GetParam();
    std::mt19937 random(c.seed);
    using Kinds = std::vector<std::optional<SortKind>>;
    const Kinds kinds = c.everyOption ? Kinds{std::nullopt,     SortKind::Integer,  SortKind::LongInteger,
                                              SortKind::Double, SortKind::DateTime, SortKind::Text}
                                      : Kinds{SortKind::Integer, SortKind::Double};
    const std::vector<std::optional<bool>> flags{std::nullopt, true, false};
    // The short form still covers both directions, with the omitted option standing for ascending.
    const std::vector<std::optional<bool>> directions =
        c.everyOption ? flags : std::vector<std::optional<bool>>{std::nullopt, false};
    // Case only matters to text keys, and the short form sorts by number alone, so one setting is
    // enough. The saving counts because the reference converts both keys at each comparison: 400
    // rows take 79,800 of them.
    const std::vector<std::optional<bool>> cases =
        c.everyOption ? flags : std::vector<std::optional<bool>>{std::nullopt};
    for (int l = 0; l < c.lists; ++l) {
        const std::size_t rows = std::uniform_int_distribution<std::size_t>(c.minRows, c.maxRows)(random);
        // Column 0 is left out because it holds the row's name; a key written there would erase
        // what tells tied rows apart.
        const int keyColumn = std::uniform_int_distribution<int>(1, 6)(random);
        const std::vector<std::string> keys = randomKeys(c.pool, rows, random);
        for (const auto& kind : kinds) {
            for (const auto& ascending : directions) {
                for (const auto& caseSensitive : cases) {
                    // Rebuilt for each combination because sorting changes the list in place. Ties
                    // depend on the starting order, so sorting an already sorted list would no
                    // longer match a reference computed from the original keys.
                    ui::ReportList list = makeKeyedList(keys, keyColumn);
                    // Must be taken before the sort, as the reference's row numbers refer to this
                    // order.
                    const auto before = rowsOf(list);
                    // No pump action is set, so nothing touches the list while it is being sorted
                    // and the outcome has to be Sorted.
                    PumpDesktop desktop;
                    const SortOptions options{ascending, caseSensitive, kind};
                    ASSERT_EQ(sortReportList(list, keyColumn, options, desktop), SortOutcome::Sorted);
                    // The fallbacks spell out what omitted options mean: text, ascending, case
                    // ignored. A changed default in the sort has to be changed here too.
                    const std::vector<int> expected = referenceOrder(
                        keys, kind.value_or(SortKind::Text), ascending.value_or(true), caseSensitive.value_or(false));
                    std::vector<ui::ReportList::Row> expectedRows;
                    for (const int r : expected) {
                        // Each number is the starting position of the row that belongs next in the
                        // output, not the place a row moves to.
                        expectedRows.push_back(before[static_cast<std::size_t>(r)]);
                    }
                    // Whole rows are compared, not just keys. The name in column 0 makes each row
                    // unique, so a wrong order among ties fails, and so does a cell that parted
                    // from its row.
                    ASSERT_EQ(rowsOf(list), expectedRows)
                        << "list " << l << ", kind " << shown(kind) << ", ascending " << shown(ascending)
                        << ", case-sensitive " << shown(caseSensitive);
                }
            }
        }
    }
}

// After the pool come the seed, the smallest and largest row count, and the number of lists. With
// only 13 possible keys in 300 to 400 rows, longChain mixes many exact ties with near ones. In
// oneRow the reference's loop never runs and the single row is passed through.
INSTANTIATE_TEST_SUITE_P(, ReportSortAgainstSelection,
                         ::testing::Values(RandomCase{"mixedShort", Pool::Mixed, 1, 1, 12, 40},
                                           RandomCase{"mixedLonger", Pool::Mixed, 2, 30, 80, 6},
                                           RandomCase{"numbers", Pool::Numbers, 3, 2, 60, 12},
                                           RandomCase{"numbersOtherSeed", Pool::Numbers, 77, 2, 60, 12},
                                           RandomCase{"chains", Pool::Chains, 4, 2, 40, 12},
                                           RandomCase{"longChain", Pool::Chains, 5, 300, 400, 2, false},
                                           RandomCase{"clusters", Pool::Clusters, 6, 50, 300, 5, false},
                                           RandomCase{"dates", Pool::Dates, 7, 2, 60, 12},
                                           RandomCase{"texts", Pool::Texts, 8, 2, 60, 12},
                                           RandomCase{"oneRow", Pool::Mixed, 9, 1, 1, 10},
                                           RandomCase{"allEqual", Pool::AllEqual, 10, 2, 50, 3}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace quorvel::ui
