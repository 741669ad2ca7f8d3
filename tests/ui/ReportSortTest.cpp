// The report sort on real report lists: its checks and result texts, the options, the order of ties
// and of near-equal numbers, the keys of each kind, and what happens when the event
// pump lets other handlers at the same list.

#include <gtest/gtest.h>

#include <climits>

#include "text/Gb18030.h"
#include "ui/ReportSort.h"
#include "ui/ReportSortSupport.h"

namespace quorvel::ui {
namespace {

using testing::column;
using testing::makeKeyedList;
using testing::makeList;
using testing::PumpDesktop;
using testing::rowsOf;

// The result texts, as GBK bytes.
const std::string kNotReport =
    "\xB8\xC3\xB3\xAC\xBC\xB6\xC1\xD0\xB1\xED\xBF\xF2\xB2\xBB\xCA\xC7\xB1\xA8\xB1\xED\xC0\xE0\xD0\xCD";
const std::string kBadColumn = "\xB4\xED\xCE\xF3\xB5\xC4\xC1\xD0\xCB\xF7\xD2\xFD";
const std::string kBadKind = "\xC5\xC5\xD0\xF2\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4";
const std::string kDone = "\xC5\xC5\xD0\xF2\xCD\xEA\xB3\xC9";

// Sorts a seven-column list whose key column `keyColumn` holds `keys`; the starting rows in their new order.
std::vector<std::string> sortKeys(const std::vector<std::string>& keys, const SortOptions& options, int keyColumn = 5) {
    // makeKeyedList labels the rows r0, r1, r2 and so on in column 0 by starting place, so column
    // 0 after the sort shows where each row went. keyColumn must not be 0, or the keys and the
    // labels would share a column.
    ui::ReportList list = makeKeyedList(keys, keyColumn);
    PumpDesktop desktop;
    EXPECT_EQ(reportSort(list, keyColumn, options, desktop), kDone);
    return column(list, 0);
}

// This kind does not cut fractions off: the order cases below tell 90.001 from 90 while treating
// 90 and 90.00000005 as equal.
const SortOptions kTotalsDescending{.ascending = false,
                                    .sortKind = SortKind::Integer};  // the staging's and class view's call

// One request to reportSort and the text it must return. A case may break several rules at once,
// and the expected text then shows which check comes first.
struct CheckCase {
    const char* name;
    bool reportStyle;
    int columns;
    int column;
    std::optional<int> sortKind;  // a code, so that codes outside SortKind can be given too
    std::string expected;
};

// An omitted kind stays empty while a given 0 becomes a SortKind holding 0. The two must not
// merge, because omitted means a text sort and 0 is refused.
std::optional<SortKind> kindOfCode(std::optional<int> code) {
    return code ? std::optional(static_cast<SortKind>(*code)) : std::nullopt;
}

class ReportSortChecks : public ::testing::TestWithParam<CheckCase> {};

// Each case runs on a fresh three-row list, and the expected text decides whether the
// untouched-list checks apply as well.
TEST_P(ReportSortChecks, refusedRequestsLeaveTheListAlone) {
    const CheckCase& c = GetParam();
    std::vector<ui::ReportColumn> titles(static_cast<std::size_t>(c.columns));
    ui::ReportList list(titles, c.reportStyle);
    // Each row holds its own number in all its cells: 3, then 2, then 1. An ascending sort on any
    // column would reverse the rows, so unchanged rows prove that nothing was sorted. With zero
    // columns the inner loop adds nothing.
    for (int r = 0; r < 3; ++r) {
        list.insertRow(r);
        for (int k = 0; k < c.columns; ++k) {
            list.setCellText(r, k, std::to_string(3 - r));
        }
    }
    const auto before = rowsOf(list);
    PumpDesktop desktop;
    EXPECT_EQ(reportSort(list, c.column, {.sortKind = kindOfCode(c.sortKind)}, desktop), c.expected);
    // A refusal has to come before the first pump, since a pump lets other handlers run on a list
    // that is not going to be sorted.
    if (c.expected != kDone) {
        EXPECT_EQ(rowsOf(list), before);
        EXPECT_EQ(desktop.pumps, 0);
    }
    // This holds on both paths: a sort must clear its own busy mark, and a refusal must not leave
    // one behind.
    EXPECT_FALSE(list.isBusy());
}

// The order of checks is list style, then column, then kind. Column -1 with kind 5 gives the
// column text on a report list and the style text on any other. Valid columns run from 0 to count
// - 1, so 7 of 7 is refused and 6 is accepted; with no columns even 0 is refused. INT_MAX and
// INT_MIN guard against index arithmetic that wraps. The blank first argument leaves the test
// names without a prefix.
INSTANTIATE_TEST_SUITE_P(
    , ReportSortChecks,
    ::testing::Values(CheckCase{"notReportStyle", false, 7, 5, 3, kNotReport},
                      CheckCase{"notReportStyleComesBeforeColumn", false, 7, -1, 5, kNotReport},
                      CheckCase{"columnMinusOneBeforeBadKind", true, 7, -1, 5, kBadColumn},
                      CheckCase{"columnEqualToCountBeforeBadKind", true, 7, 7, 5, kBadColumn},
                      CheckCase{"columnFarPastTheEnd", true, 7, INT_MAX, 3, kBadColumn},
                      CheckCase{"columnMostNegative", true, 7, INT_MIN, 3, kBadColumn},
                      CheckCase{"noColumnsAtAll", true, 0, 0, 10, kBadColumn},
                      CheckCase{"kindFive", true, 7, 5, 5, kBadKind},
                      CheckCase{"kindZeroGivenIsNotOmitted", true, 7, 5, 0, kBadKind},
                      CheckCase{"kindNegative", true, 7, 5, -10, kBadKind},
                      CheckCase{"kindThree", true, 7, 5, 3, kDone}, CheckCase{"kindFour", true, 7, 5, 4, kDone},
                      CheckCase{"kindSix", true, 7, 5, 6, kDone}, CheckCase{"kindEight", true, 7, 5, 8, kDone},
                      CheckCase{"kindTen", true, 7, 5, 10, kDone},
                      CheckCase{"kindOmitted", true, 7, 5, std::nullopt, kDone},
                      CheckCase{"lastColumn", true, 7, 6, 3, kDone}, CheckCase{"firstColumn", true, 7, 0, 3, kDone}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Callers of reportSort see only the text, so each outcome is pinned to its exact bytes here.
// Other tests compare against the same constants.
TEST(ReportSortResult, textsAreTheGbkTextsOfEachOutcome) {
    EXPECT_EQ(describeSortOutcome(SortOutcome::NotReportStyle), kNotReport);
    EXPECT_EQ(describeSortOutcome(SortOutcome::BadColumn), kBadColumn);
    EXPECT_EQ(describeSortOutcome(SortOutcome::BadSortKind), kBadKind);
    EXPECT_EQ(describeSortOutcome(SortOutcome::Sorted), kDone);
    // Neither sorted anything, so neither may claim "排序完成".
    EXPECT_EQ(describeSortOutcome(SortOutcome::Busy), "");
    EXPECT_EQ(describeSortOutcome(SortOutcome::ListChanged), "");
}

// A list too short to need any comparison still goes through the pump, so handlers get their turn
// even then.
TEST(ReportSortRows, oneRowIsRewrittenUnchangedAndPumpsOnce) {
    ui::ReportList list = makeList({{"1", "a", "b", "1", "2", "3", ""}});
    const auto before = rowsOf(list);
    PumpDesktop desktop;
    EXPECT_EQ(reportSort(list, 5, kTotalsDescending, desktop), kDone);
    EXPECT_EQ(rowsOf(list), before);
    EXPECT_GE(desktop.pumps, 1);
}

// No rows is a completed sort, not an error: the result text is the same as for a full list.
TEST(ReportSortRows, emptyListIsLeftAsItIs) {
    ui::ReportList list = makeList({});
    PumpDesktop desktop;
    EXPECT_EQ(reportSort(list, 5, kTotalsDescending, desktop), kDone);
    EXPECT_EQ(list.rowCount(), 0);
}

// The observer separates a whole-list rewrite from cell-by-cell updates. The latter would notify
// once per cell, here up to fourteen times for two rows of seven.
TEST(ReportSortRows, wholeRowsMoveInOneResetAndAssociatedValuesStayPut) {
    struct Counter : ui::ReportListObserver {
        int resets = 0, cells = 0, inserts = 0;
        void rowsReset() override { ++resets; }
        void rowInserted(int) override { ++inserts; }
        void cellChanged(int, int) override { ++cells; }
    } counter;
    ui::ReportList list = makeList({{"1", "a", "m", "80", "70", "150", "1"}, {"2", "b", "f", "90", "95", "185", "2"}});
    // Attached only after makeList has filled the list, so the counts cover the sort alone.
    list.setObserver(&counter);
    PumpDesktop desktop;
    EXPECT_EQ(reportSort(list, 5, kTotalsDescending, desktop), kDone);
    // Total 185 goes before 150, and the other six cells of each row travel with it.
    EXPECT_EQ(rowsOf(list), (std::vector<ui::ReportList::Row>{{"2", "b", "f", "90", "95", "185", "2"},
                                                              {"1", "a", "m", "80", "70", "150", "1"}}));
    EXPECT_EQ(counter.resets, 1);
    EXPECT_EQ(counter.cells, 0);
    list.setObserver(nullptr);
}

// Keys go in by starting row and labels come out by final row: {"r1", "r0"} means that the second
// row ended on top.
struct OrderCase {
    const char* name;
    std::vector<std::string> keys;
    // Fields left out of the braces keep their defaults, which the cases pin as ascending, text
    // and case ignored.
    SortOptions options;
    std::vector<std::string> expected;  // column 0 after the sort
};

class ReportSortOrder : public ::testing::TestWithParam<OrderCase> {};

// Each case gets its own list through sortKeys, which also checks that the sort reports
// completion.
TEST_P(ReportSortOrder, rowsComeOutInTheSelectionSortsOrder) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(sortKeys(c.keys, c.options), c.expected);
}

// To trace a case, fill the places from the top: scan the rows still left and move to a later row
// whenever it is better than the current pick or equal to it. Equal keys therefore come out
// reversed. In chainDependsOnPositionB the scan starts at 90.00000012, passes over 90, then moves
// to 90.00000006 as a tie, giving r2; the next scan keeps r0 over r1. In notNumbersAreZero the
// text and the empty key both count as 0, so they reverse between -1 and 0.5.
INSTANTIATE_TEST_SUITE_P(
    , ReportSortOrder,
    ::testing::Values(
        OrderCase{"equalTotalsSwap", {"185", "185"}, kTotalsDescending, {"r1", "r0"}},
        OrderCase{"equalKeysReverseAscendingToo",
                  {"5", "1", "5", "5"},
                  {.sortKind = SortKind::Double},
                  {"r1", "r3", "r2", "r0"}},
        OrderCase{"withinToleranceCountsAsEqual", {"90", "90.00000005"}, kTotalsDescending, {"r1", "r0"}},
        OrderCase{"withinToleranceEitherWay", {"90.00000005", "90"}, kTotalsDescending, {"r1", "r0"}},
        OrderCase{"beyondToleranceIsOrdered", {"90.001", "90"}, kTotalsDescending, {"r0", "r1"}},
        OrderCase{"beyondToleranceAscending",
                  {"90.001", "90"},
                  {.ascending = true, .sortKind = SortKind::LongInteger},
                  {"r1", "r0"}},
        // 90, 90.00000006 and 90.00000012: neighbours within 1e-7, the ends not. The order then depends on
        // where the rows stand.
        OrderCase{
            "chainDependsOnPositionA", {"90", "90.00000006", "90.00000012"}, kTotalsDescending, {"r2", "r1", "r0"}},
        OrderCase{
            "chainDependsOnPositionB", {"90.00000012", "90", "90.00000006"}, kTotalsDescending, {"r2", "r0", "r1"}},
        OrderCase{
            "chainAscending", {"90.00000012", "90", "90.00000006"}, {.sortKind = SortKind::Double}, {"r2", "r1", "r0"}},
        OrderCase{"chainBesideOthers",
                  {"95", "90", "80", "90.00000012", "90.00000006", "100"},
                  kTotalsDescending,
                  {"r5", "r0", "r4", "r3", "r1", "r2"}},
        OrderCase{
            "notNumbersAreZero", {"abc", "-1", "", "0.5"}, {.sortKind = SortKind::Double}, {"r1", "r2", "r0", "r3"}},
        OrderCase{"fullWidthDigitsAreNumbers",
                  {"\xA3\xB1\xA3\xB0\xA3\xB0", "99"},
                  {.sortKind = SortKind::Double},
                  {"r1", "r0"}},
        OrderCase{"numbersAsTextPut100Before99", {"99", "100"}, {}, {"r1", "r0"}},
        OrderCase{"kindOmittedIsText", {"9", "10"}, {.ascending = true}, {"r1", "r0"}},
        OrderCase{"kindThreeIsNumbers", {"9", "10"}, {.sortKind = SortKind::Integer}, {"r0", "r1"}},
        OrderCase{"ascendingGivenFalseIsNotOmitted", {"a", "b"}, {.ascending = false}, {"r1", "r0"}},
        OrderCase{"caseIgnoredByDefault", {"b", "abc", "ABC", "A"}, {}, {"r3", "r2", "r1", "r0"}},
        OrderCase{"caseSensitiveGiven", {"abc", "ABC", "b", "A"}, {.caseSensitive = true}, {"r3", "r1", "r0", "r2"}},
        OrderCase{"caseSensitiveGivenFalse", {"abc", "ABC"}, {.caseSensitive = false}, {"r1", "r0"}},
        // 0x81 0x61 and 0x81 0x41: two characters whose trail bytes are 'a' and 'A'. Folding the trail byte
        // would make them equal and reverse them.
        OrderCase{"trailByteInAToZIsNotFolded", {"\x81\x41", "\x81\x61"}, {}, {"r0", "r1"}},
        OrderCase{"trailByteNotFoldedDescending", {"\x81\x61", "\x81\x41"}, {.ascending = false}, {"r0", "r1"}},
        OrderCase{"letterAfterADoubleByteCharIsFolded",
                  {"\xD5\xC5"
                   "a",
                   "\xD5\xC5"
                   "A"},
                  {},
                  {"r1", "r0"}},
        OrderCase{"bytesAboveAsciiSortAfterIt", {"\xD5\xC5", "z", ""}, {}, {"r2", "r1", "r0"}},
        OrderCase{"prefixIsSmaller", {"abc", "ab"}, {}, {"r1", "r0"}},
        OrderCase{"zeroByteEndsTheText", {std::string("ab\0z", 4), "ab"}, {}, {"r1", "r0"}},
        OrderCase{"datesInTwoFormsAreEqual",
                  {"2020-08-24", "\x32\x30\x32\x30\xC4\xEA\x38\xD4\xC2\x32\x34\xC8\xD5"},  // 2020年8月24日
                  {.sortKind = SortKind::DateTime},
                  {"r1", "r0"}},
        OrderCase{"invalidDateSortsFirst",
                  {"1900-01-01", "2020-02-30", "2020-02-29"},
                  {.sortKind = SortKind::DateTime},
                  {"r1", "r0", "r2"}},
        OrderCase{"timeOfDayBeforeTheBaseDateRunsForward",
                  {"1899-12-30", "1899-12-29 18:00", "1899-12-29 06:00", "1899-12-28 23:00"},
                  {.sortKind = SortKind::DateTime},
                  {"r3", "r2", "r1", "r0"}},
        OrderCase{"datesDescending",
                  {"2020-01-01", "2021-01-01", "2020-06-01 12:00"},
                  {.ascending = false, .sortKind = SortKind::DateTime},
                  {"r1", "r2", "r0"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ReportSortRows, upperCasingNeverReachesTheList) {
    // Both the order and the text matter here. Folded, ABC comes before ABD and the rows stay put;
    // compared by raw bytes, the capital A of the second row would put it first.
    ui::ReportList list = makeList({{"abc\x81\x61", "1"}, {"Abd", "2"}}, 2);
    PumpDesktop desktop;
    EXPECT_EQ(reportSort(list, 0, {}, desktop), kDone);
    // The folded form is for comparing only. Writing it back would turn abc into ABC in the list
    // that the user sees.
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"abc\x81\x61", "Abd"}));
}

// Handlers that the pump runs in the middle of a sort.
class ReportSortReentry : public ::testing::Test {
protected:
    // Descending gives r0, r2, r1 and ascending gives r1, r2, r0. Both differ from the starting
    // order, so the rows show whether a sort took effect and which one it was.
    ui::ReportList list = makeKeyedList({"3", "1", "2"}, 5);
    PumpDesktop desktop;
};

TEST_F(ReportSortReentry, secondSortOfTheSameListIsRefused) {
    std::optional<SortOutcome> inner;
    std::vector<std::string> rowsSeenInside;
    // The handler asks for the opposite direction, so an inner sort that got through would show in
    // the rows. It stays installed, so it runs again in the later sort of this test and is refused
    // there too.
    desktop.onPump = [&] {
        inner = sortReportList(list, 5, {.ascending = true, .sortKind = SortKind::Double}, desktop);
        rowsSeenInside = column(list, 0);
    };
    EXPECT_EQ(sortReportList(list, 5, kTotalsDescending, desktop), SortOutcome::Sorted);
    EXPECT_EQ(inner, SortOutcome::Busy);
    // Each pump overwrites this snapshot, so it holds the rows at the last pump. They are still in
    // starting order: the new order reaches the list only after pumping is over.
    EXPECT_EQ(rowsSeenInside, (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r0", "r2", "r1"}));
    EXPECT_FALSE(list.isBusy());
    // Once the first has finished, the list can be sorted again.
    EXPECT_EQ(sortReportList(list, 5, {.sortKind = SortKind::Double}, desktop), SortOutcome::Sorted);
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r1", "r2", "r0"}));
}

// The refill puts back the same number of rows, so comparing row counts would not reveal it.
// Writing the sorted rows back would replace the new content with the old.
TEST_F(ReportSortReentry, refillDuringTheSortIsKept) {
    desktop.onPump = [&] {
        list.deleteAllRows();
        for (int r = 0; r < 3; ++r) {
            list.insertRow(r);
            list.setCellText(r, 0, "new" + std::to_string(r));
            list.setCellText(r, 5, std::to_string(r));
        }
    };
    EXPECT_EQ(sortReportList(list, 5, kTotalsDescending, desktop), SortOutcome::ListChanged);
    // The new keys are 0, 1, 2, so a descending sort would put new2 first. This order shows that
    // the refill was neither overwritten nor sorted.
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"new0", "new1", "new2"}));
    EXPECT_FALSE(list.isBusy());
}

// Going through reportSort shows what the caller gets for an abandoned sort: an empty text, and no
// old rows brought back.
TEST_F(ReportSortReentry, rowsRemovedDuringTheSortAreNotOverwritten) {
    desktop.onPump = [&] { list.deleteAllRows(); };
    EXPECT_EQ(reportSort(list, 5, kTotalsDescending, desktop), "");
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ReportSortReentry, cellEditedDuringTheSortIsKept) {
    // Column 6 is not the key column. An edit there cannot alter the order, yet it must stop the
    // write-back, which would put the old cell text back.
    desktop.onPump = [&] { list.setCellText(1, 6, "edited"); };
    EXPECT_EQ(sortReportList(list, 5, kTotalsDescending, desktop), SortOutcome::ListChanged);
    EXPECT_EQ(list.cellText(1, 6), "edited");
    // The abandoned sort leaves the whole list in its starting order, not just the edited row.
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r0", "r1", "r2"}));
}

TEST_F(ReportSortReentry, otherListSortsInTheMiddle) {
    ui::ReportList other = makeKeyedList({"b", "a"}, 1);
    std::optional<SortOutcome> inner;
    // The busy mark belongs to one list, so a different list may be sorted while this one is in
    // progress. Repeated pumps sort the other list again without effect, as its two keys differ
    // and are already in order.
    desktop.onPump = [&] { inner = sortReportList(other, 1, {}, desktop); };
    EXPECT_EQ(sortReportList(list, 5, kTotalsDescending, desktop), SortOutcome::Sorted);
    EXPECT_EQ(inner, SortOutcome::Sorted);
    EXPECT_EQ(column(other, 0), (std::vector<std::string>{"r1", "r0"}));
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r0", "r2", "r1"}));
}

// The mark is set by hand, with no sort running. The refused call must return before it pumps and
// must not clear a mark that it did not set.
TEST_F(ReportSortReentry, busyListIsRefusedWithoutPumping) {
    list.setBusy(true);
    EXPECT_EQ(sortReportList(list, 5, kTotalsDescending, desktop), SortOutcome::Busy);
    EXPECT_EQ(desktop.pumps, 0);
    EXPECT_TRUE(list.isBusy());  // someone else's mark stays
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"r0", "r1", "r2"}));
}

TEST(ReportSortPump, largeSortPumpsFarLessThanOncePerComparison) {
    std::vector<std::string> keys;
    for (int r = 0; r < 20000; ++r) {
        // Keys repeat every 1000 rows, so each value occurs 20 times and the sort has to deal with
        // many ties. Row 12 gives 95028 % 1000 = 28 and so "28.2". The largest product is about
        // 158 million, which fits in an int.
        keys.push_back(std::to_string((r * 7919) % 1000) + "." + std::to_string(r % 10));
    }
    ui::ReportList list = makeKeyedList(keys, 5);
    PumpDesktop desktop;
    EXPECT_EQ(sortReportList(list, 5, kTotalsDescending, desktop), SortOutcome::Sorted);
    EXPECT_GE(desktop.pumps, 1);
    // Scanning pair by pair would take 199,990,000 comparisons for 20,000 rows. The bound leaves
    // the pump interval free but rules out a pump for each comparison, or even for each row.
    EXPECT_LT(desktop.pumps, 2000);
}

}  // namespace
}  // namespace quorvel::ui
