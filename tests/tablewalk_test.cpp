/*
 * Checks that foo returns the larger of two ints and changes neither, over a table of pairs and
 * then with one int behind both pointers. The last test runs the program's renamed main in this
 * process and expects 0.
 */
#include <climits>

#include <gtest/gtest.h>

// The program's own source, its entry point renamed so that GoogleTest's
// main runs instead.
#define main tablewalk_main
#include "tablewalk/main.cpp" // NOLINT(bugprone-suspicious-include)
#undef main

namespace {

TEST(Foo, GivesTheLargerAndLeavesBothValues)
{
    const struct {
        int a, b, larger;
    } cases[] = {
        {5, 7, 7},
        {7, 5, 7},
        {4, 4, 4},
        {-3, 2, 2},
        {2, -3, 2},
        {-3, -5, -3},
        {INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX, INT_MIN, INT_MAX},
    };
    for (const auto &t : cases) {
        // Local copies, so that the checks after the call can compare them with the untouched
        // table entry.
        int a = t.a;
        int b = t.b;
        EXPECT_EQ(foo(&a, &b), t.larger) << t.a << ", " << t.b;
        EXPECT_EQ(a, t.a);
        EXPECT_EQ(b, t.b);
    }
}

TEST(Foo, SameIntBehindBothPointers)
{
    // With both pointers on one int neither side is larger, so foo must give that int back, even
    // at the ends of the range.
    for (const int v : {INT_MIN, -1, 0, 1, INT_MAX}) {
        int x = v;
        EXPECT_EQ(foo(&x, &x), v);
        EXPECT_EQ(x, v);
    }
}

TEST(Tablewalk, MainReturnsZero)
{
    EXPECT_EQ(tablewalk_main(), 0);
}

} // namespace
