#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

// The harness itself: the gui tests get a real X display and a session bus.
TEST(GuiHarness, RunsOnARealDisplayWithASessionBus)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_FALSE(qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty());
    QWidget window;
    window.resize(120, 40);
    window.show();
    EXPECT_TRUE(window.isVisible());
}
