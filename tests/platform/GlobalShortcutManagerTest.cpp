#include "GlobalShortcutManager.h"

#include "FakeKeyGrabber.h"
#include "FakeLocalKeyMonitor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace tallyfern;

namespace {

constexpr quint32 shift = ShortcutBinding::shiftFlag;
constexpr quint32 control = ShortcutBinding::controlFlag;
constexpr quint32 option = ShortcutBinding::optionFlag;
constexpr quint32 command = ShortcutBinding::commandFlag;
constexpr quint64 capsLock = 0x10000;
constexpr quint16 keyS = 1;
constexpr quint16 keyD = 2;

class GlobalShortcutManagerTest : public ::testing::Test {
protected:
    GlobalShortcutManagerTest()
    {
        manager->setOnShortcut([this] { ++calls; });
    }

    static void settle() { QCoreApplication::processEvents(); }

    FakeKeyGrabber grabber;
    FakeLocalKeyMonitor local;
    std::unique_ptr<GlobalShortcutManager> manager
        = std::make_unique<GlobalShortcutManager>(ShortcutBinding::defaultBinding(), grabber, &local);
    int calls = 0;
};

TEST_F(GlobalShortcutManagerTest, StartsUnregisteredWithItsBindingAndNothingInstalled)
{
    EXPECT_EQ(manager->binding(), ShortcutBinding::defaultBinding());
    EXPECT_FALSE(manager->isRegistered());
    EXPECT_FALSE(manager->globalCapture());
    EXPECT_EQ(grabber.grabCalls, 0);
    EXPECT_EQ(local.installCalls, 0);
}

TEST_F(GlobalShortcutManagerTest, MatchesExactlyTheBindingsModifiersWhateverTheLockKeys)
{
    // Without a global grab every press reaches the matcher through the local monitor.
    grabber.available = false;
    manager->registerShortcut(ShortcutBinding::defaultBinding());

    struct Case {
        const char* name;
        ShortcutBinding::KeyEvent event;
        int expectedCalls;
    };
    const std::vector<Case> cases {
        { "⌥⌘S", { keyS, option | command }, 1 },
        { "⌥⌘S with caps lock", { keyS, option | command | capsLock }, 1 },
        { "⌥⌘S with the function-key and numeric-pad flags", { keyS, option | command | 0x800000 | 0x200000 }, 1 },
        { "⇧⌥⌘S", { keyS, shift | option | command }, 0 },
        { "⌘S", { keyS, command }, 0 },
        { "bare S", { keyS, 0 }, 0 },
        { "bare S with caps lock", { keyS, capsLock }, 0 },
        { "⌥⌘D", { keyD, option | command }, 0 },
        { "⌃⌥⌘S", { keyS, control | option | command }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        local.press(c.event);
        settle();
        EXPECT_EQ(calls, c.expectedCalls);
    }
}

TEST_F(GlobalShortcutManagerTest, AGlobalPressCallsTheCallbackOnALaterTurnOncePerKeyDown)
{
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    ASSERT_EQ(manager->globalCapture(), GrabStatus::Grabbed);
    EXPECT_EQ(grabber.grabbed, ShortcutBinding::defaultBinding());

    grabber.press({ keyS, option | command });
    EXPECT_EQ(calls, 0);
    settle();
    EXPECT_EQ(calls, 1);

    // Auto-repeat: each repeated key-down counts.
    grabber.press({ keyS, option | command });
    grabber.press({ keyS, option | command | capsLock });
    settle();
    EXPECT_EQ(calls, 3);
}

TEST_F(GlobalShortcutManagerTest, WhileGloballyGrabbedAPressInOurOwnWindowCountsOnce)
{
    // The grab sees presses in our windows too; the local monitor still sees them go by.
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    grabber.press({ keyS, option | command });
    local.press({ keyS, option | command });
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(GlobalShortcutManagerTest, TheLocalMonitorStandsInWhenTheGrabIsRefused)
{
    grabber.status = GrabStatus::Failed;
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    EXPECT_EQ(manager->globalCapture(), GrabStatus::Failed);
    EXPECT_TRUE(manager->isRegistered());
    EXPECT_TRUE(manager->hasAccessibilityPermission());

    local.press({ keyS, option | command });
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(GlobalShortcutManagerTest, TheLocalMonitorMatchesAgainOnceTheGrabIsLostAndStopsWhenItIsBack)
{
    // A re-grab that fails after a keymap change, or the display connection breaking.
    for (const GrabStatus lost : { GrabStatus::Failed, GrabStatus::Unavailable }) {
        SCOPED_TRACE(static_cast<int>(lost));
        calls = 0;
        manager->registerShortcut(ShortcutBinding::defaultBinding());
        int published = 0;
        const auto connection = QObject::connect(
            manager.get(), &GlobalShortcutManager::globalCaptureChanged, manager.get(), [&] { ++published; });

        grabber.reportStatus(lost);
        EXPECT_EQ(manager->globalCapture(), lost);
        EXPECT_EQ(published, 1);
        EXPECT_TRUE(manager->isRegistered());
        local.press({ keyS, option | command });
        settle();
        EXPECT_EQ(calls, 1);

        // A later keymap change let the grab hold again: presses count once, through the grab.
        grabber.reportStatus(GrabStatus::Grabbed);
        EXPECT_EQ(manager->globalCapture(), GrabStatus::Grabbed);
        grabber.press({ keyS, option | command });
        local.press({ keyS, option | command });
        settle();
        EXPECT_EQ(calls, 2);
        QObject::disconnect(connection);
    }
}

TEST_F(GlobalShortcutManagerTest, WithoutGlobalCaptureRegistrationSaysSoAndStillRegisters)
{
    grabber.available = false;
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    EXPECT_FALSE(manager->hasAccessibilityPermission());
    EXPECT_EQ(manager->globalCapture(), GrabStatus::Unavailable);
    EXPECT_TRUE(manager->isRegistered());
    EXPECT_TRUE(local.isInstalled());
}

TEST_F(GlobalShortcutManagerTest, ABindingThatCannotMatchIsNeitherGrabbedNorMatched)
{
    const std::vector<ShortcutBinding> bindings {
        { keyS, 0 }, { keyS, option | command | 0x10000 },
        { 0x10001, option | command }, // a key code wider than any key event's
    };
    for (const ShortcutBinding& binding : bindings) {
        SCOPED_TRACE(binding.modifiers);
        manager->registerShortcut(binding);
        EXPECT_TRUE(manager->isRegistered());
        EXPECT_EQ(manager->globalCapture(), GrabStatus::Failed);
        EXPECT_FALSE(grabber.grabbed);
        local.press({ static_cast<quint16>(binding.keyCode), binding.modifiers });
        local.press({ keyS, 0 });
        settle();
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(grabber.grabCalls, 0);
}

TEST_F(GlobalShortcutManagerTest, RegisteringAgainLeavesOnlyTheNewBindingActive)
{
    const ShortcutBinding second { keyD, control | shift };
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    manager->registerShortcut(second);

    EXPECT_EQ(manager->binding(), second);
    EXPECT_EQ(grabber.grabbed, second);
    EXPECT_EQ(local.installCalls, 2);
    EXPECT_EQ(local.removeCalls, 1);

    grabber.press({ keyS, option | command });
    settle();
    EXPECT_EQ(calls, 0);
    grabber.press({ keyD, control | shift });
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(GlobalShortcutManagerTest, RegisteringPublishesUnregisteredFirstThenTheBindingThenRegistered)
{
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    std::vector<std::string> seen;
    QObject::connect(manager.get(), &GlobalShortcutManager::isRegisteredChanged, manager.get(),
        [&] { seen.push_back(manager->isRegistered() ? "registered" : "unregistered"); });
    QObject::connect(
        manager.get(), &GlobalShortcutManager::bindingChanged, manager.get(), [&] { seen.push_back("binding"); });

    // The same binding again still publishes every write.
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    EXPECT_EQ(seen, (std::vector<std::string> { "unregistered", "binding", "registered" }));
}

TEST_F(GlobalShortcutManagerTest, UnregisterRemovesBothMonitorsAndIsHarmlessWhenUnregistered)
{
    int published = 0;
    QObject::connect(manager.get(), &GlobalShortcutManager::isRegisteredChanged, manager.get(), [&] { ++published; });
    manager->unregister();
    EXPECT_FALSE(manager->isRegistered());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(grabber.releaseCalls, 0);
    EXPECT_EQ(local.removeCalls, 0);

    manager->registerShortcut(ShortcutBinding::defaultBinding());
    manager->unregister();
    EXPECT_FALSE(manager->isRegistered());
    EXPECT_FALSE(manager->globalCapture());
    EXPECT_FALSE(grabber.grabbed);
    EXPECT_FALSE(local.isInstalled());
    local.press({ keyS, option | command });
    settle();
    EXPECT_EQ(calls, 0);
}

TEST_F(GlobalShortcutManagerTest, TheBindingIsReadWhenTheMatchRunsNotWhenThePressArrives)
{
    grabber.status = GrabStatus::Failed;
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    local.press({ keyS, option | command });
    manager->setBinding({ keyD, option | command });
    settle();
    EXPECT_EQ(calls, 0);
}

TEST_F(GlobalShortcutManagerTest, NoCallbackNoManagerNoCall)
{
    manager->registerShortcut(ShortcutBinding::defaultBinding());
    manager->setOnShortcut(nullptr);
    grabber.press({ keyS, option | command });
    settle();

    manager->setOnShortcut([this] { ++calls; });
    grabber.press({ keyS, option | command });
    manager.reset();
    EXPECT_FALSE(grabber.grabbed);
    EXPECT_FALSE(local.isInstalled());
    settle();
    EXPECT_EQ(calls, 0);
}

} // namespace
