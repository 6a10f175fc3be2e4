// Test main with a core application object, so that worker threads get
// their event loops as in the service.
#include "testkit.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return testkit::runAllTests();
}
