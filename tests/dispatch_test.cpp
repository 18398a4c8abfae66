// End-to-end: command lines through -c, from segments to statuses.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

TEST(dispatch, runs_segments_in_order) {
    test::installation inst;
    auto r = inst.c("printf 'a\\n'&&printf 'b\\n'");
    EXPECT_EQ(r.out, test::title() + "a\nb\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
