#include <array>
#include <climits>

#include <gtest/gtest.h>

// The program's own source, its entry point renamed so that GoogleTest's
// main runs instead.
#define main storestep_main
#include "storestep/main.cpp" // NOLINT(bugprone-suspicious-include)
#undef main

namespace {

TEST(Funkcja, WritesTheFirstAndReturnsTheSecond)
{
    // A third element, a sentinel, shows that nothing past the second is
    // touched.
    const struct {
        std::array<int, 3> before, after;
        double result;
    } cases[] = {
        {{3, 4, 5}, {10, 4, 5}, 4.0},
        {{0, 0, 0}, {10, 0, 0}, 0.0}, // the second element, not the 10 stored
        {{1, 2, 3}, {10, 2, 3}, 2.0},
        {{7, INT_MIN, 9}, {10, INT_MIN, 9}, -2147483648.0},
        {{7, INT_MAX, 9}, {10, INT_MAX, 9}, 2147483647.0},
        {{10, -1, -1}, {10, -1, -1}, -1.0},
    };
    for (const auto &t : cases) {
        std::array<int, 3> seq = t.before;
        EXPECT_EQ(funkcja(seq.data()), t.result) << "second " << t.before[1];
        EXPECT_EQ(seq, t.after);
    }
}

TEST(Storestep, MainReturnsZero)
{
    EXPECT_EQ(storestep_main(), 0);
}

} // namespace
