// The list of matches below the line: columns, and the choice of a walk marked in it.
#include "editor/match_list.hpp"

#include <gtest/gtest.h>

namespace {

TEST(match_list, lays_names_down_then_across_and_marks_the_choice) {
    std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "eps"};
    // Three columns of seven: two rows, names going down first.
    std::vector<std::string> rows = column_rows(names, 21);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "alpha  gamma  eps");
    EXPECT_EQ(rows[1], "beta   delta");
    std::vector<std::string> marked = column_rows(names, 21, 3);
    EXPECT_EQ(marked[0], rows[0]);
    EXPECT_EQ(marked[1], "beta   \x1b[7mdelta\x1b[27m");
    // The mark does not move the columns after it.
    EXPECT_EQ(column_rows(names, 21, 0)[0], "\x1b[7malpha\x1b[27m  gamma  eps");
}

}  // namespace
