// The column-title click of the division list and of the class list.

#include <gtest/gtest.h>

#include "division/ColumnTitleClick.h"
#include "ui/ReportSortSupport.h"

namespace quorvel::division {
namespace {

using ui::testing::column;
using ui::testing::makeList;
using ui::testing::PumpDesktop;

// An empty list counts as done, not refused, and the desktop's pump count stays at zero.
TEST(ColumnTitleClick, emptyListIsNotTouched) {
    ui::ReportList list = makeList({});
    PumpDesktop desktop;
    EXPECT_TRUE(onColumnTitleClicked(list, 3, desktop).isDone());
    EXPECT_EQ(desktop.pumps, 0);
}

// Text order puts "100" before "99", because '1' sorts before '9'. ABC and abc compare equal
// without case, yet they come out in the reverse of their input order, so ties must not be assumed
// stable.
TEST(ColumnTitleClick, sortsAscendingAsTextIgnoringCase) {
    ui::ReportList list = makeList({{"100"}, {"b"}, {"99"}, {"ABC"}, {"abc"}}, 1);
    PumpDesktop desktop;
    EXPECT_TRUE(onColumnTitleClicked(list, 0, desktop).isDone());
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"100", "99", "abc", "ABC", "b"}));
}

TEST(ColumnTitleClick, badColumnChangesNothing) {
    ui::ReportList list = makeList({{"b"}, {"a"}}, 1);
    PumpDesktop desktop;
    // Index 1 is one past the single column of this list.
    EXPECT_TRUE(onColumnTitleClicked(list, 1, desktop).isRefused());
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace quorvel::division
