// The waits' time scale: run with VEMO_TEST_TIME_SCALE=3, every upper bound a
// test waits for is three times as long.
#include "testkit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono;

TEST(TimeScale, StretchesEveryBound)
{
    EXPECT_EQ(testkit::timeScale(), 3.0);
    EXPECT_EQ(testkit::scaled(milliseconds(250)), milliseconds(750));
    EXPECT_EQ(testkit::scaledMs(20000), 60000);
}

TEST(TimeScale, WaitForHoldsOnPastTheBoundItWasGiven)
{
    // True after twice the given bound: within the scaled one.
    const auto start = steady_clock::now();
    EXPECT_TRUE(testkit::waitFor([&] { return steady_clock::now() - start >= milliseconds(400); },
                                 milliseconds(200)));
    // Never true: gives up once the scaled bound has passed, not before.
    const auto again = steady_clock::now();
    EXPECT_FALSE(testkit::waitFor([] { return false; }, milliseconds(200)));
    EXPECT_GE(steady_clock::now() - again, milliseconds(600));
}
