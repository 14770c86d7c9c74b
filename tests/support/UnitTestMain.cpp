#include <QApplication>

#include <gtest/gtest.h>

#include "SanitizerDefaults.inc"

// Tests run on a Qt event loop of their own, as the application does. Windows are drawn by Qt's
// offscreen platform unless the environment names another one, so the window tests here need no
// display; those that need a real display or a session bus run in `gui`.
int main(int argc, char* argv[])
{
    // Read when the application object is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
