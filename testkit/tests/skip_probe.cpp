// A test program for the skip report's own test: run with a filter, its
// cases pass, skip or fail.
#include <gtest/gtest.h>

TEST(Probe, Passes) {}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "the probe's reason";
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "the probe's failure";
}
