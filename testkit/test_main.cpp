// Test main for tests without a Qt application object.
#include "testkit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return testkit::runAllTests();
}
