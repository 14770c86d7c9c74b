#include <QApplication>

#include <gtest/gtest.h>

#include "SanitizerDefaults.inc"

// Window and desktop tests run with a real display (Xvfb) and a private session bus.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
