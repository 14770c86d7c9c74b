#include <QCoreApplication>

#include <gtest/gtest.h>

#include "SanitizerDefaults.inc"

// Tests run on a Qt event loop of their own, as the application does.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
