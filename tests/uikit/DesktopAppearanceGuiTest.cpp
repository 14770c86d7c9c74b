#include "DesktopAppearance.h"

#include "ProcessEvents.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The desktop portal's settings, with the one setting that matters.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint colorScheme = 0;
    // Portals before version 2 of the interface know only Read.
    bool offersReadOne = true;
    int readCalls = 0;

public slots:
    QDBusVariant ReadOne(const QString& settingNamespace, const QString& key)
    {
        if (!offersReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        if (!known(settingNamespace, key))
            return {};
        return QDBusVariant(colorScheme);
    }

    // Read wraps the value in one variant more.
    QDBusVariant Read(const QString& settingNamespace, const QString& key)
    {
        ++readCalls;
        if (!known(settingNamespace, key))
            return {};
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

private:
    bool known(const QString& settingNamespace, const QString& key)
    {
        if (settingNamespace == appearanceNamespace && key == colorSchemeKey)
            return true;
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Unknown setting"));
        return false;
    }
};

// The portal on the test's private session bus, over a connection of its own so that its
// signals come from the service's owner. Every call to it from this process is asynchronous: the
// fake answers on this thread's event loop.
class DesktopAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(portalBus.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(portalService));
        QObject::connect(
            &appearance, &DesktopAppearance::changed, &receiver, [this] { told.push_back(appearance.current()); });
    }

    void TearDown() override
    {
        portalBus.unregisterService(portalService);
        portalBus.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(portalBus.name());
        QApplication::setPalette(originalPalette);
    }

    void sendSetting(const QString& key, uint value)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << appearanceNamespace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus.send(signal));
    }

    bool becomes(Appearance wanted)
    {
        return processEventsUntil([&] { return appearance.current() == wanted; });
    }

    static QPalette darkPalette()
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor(30, 30, 30));
        palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
        return palette;
    }

    QDBusConnection portalBus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    FakePortal portal;
    DesktopAppearance& appearance = DesktopAppearance::instance();
    const QPalette originalPalette = QApplication::palette();
    QObject receiver;
    std::vector<Appearance> told;
};

} // namespace

TEST_F(DesktopAppearanceTest, ReadsThePortalAndFollowsItsColourScheme)
{
    portal.colorScheme = 2;
    appearance.refresh();
    ASSERT_TRUE(becomes(Appearance::light));
    portal.colorScheme = 1;
    appearance.refresh();
    ASSERT_TRUE(becomes(Appearance::dark));
    EXPECT_EQ(portal.readCalls, 0) << "ReadOne answered";

    // The bus takes the subscription asynchronously: the change is sent until it arrives.
    told.clear();
    ASSERT_TRUE(processEventsUntil([&] {
        sendSetting(colorSchemeKey, 2);
        return appearance.current() == Appearance::light;
    }));
    // Another setting of the namespace is no colour scheme; signals of one sender keep their order.
    sendSetting(QStringLiteral("contrast"), 1);
    sendSetting(colorSchemeKey, 2);
    sendSetting(colorSchemeKey, 1);
    ASSERT_TRUE(becomes(Appearance::dark));
    EXPECT_EQ(told, (std::vector { Appearance::light, Appearance::dark })) << "each change told once";
}

TEST_F(DesktopAppearanceTest, AnOlderPortalIsReadThroughRead)
{
    portal.offersReadOne = false;
    portal.colorScheme = 2;
    appearance.refresh();
    ASSERT_TRUE(processEventsUntil([&] { return portal.readCalls > 0; }));
    portal.colorScheme = 1;
    appearance.refresh();
    EXPECT_TRUE(becomes(Appearance::dark));
}

TEST_F(DesktopAppearanceTest, WithoutAnAnswerTheApplicationPaletteDecides)
{
    // The portal's light wins over a dark palette.
    QApplication::setPalette(darkPalette());
    portal.colorScheme = 2;
    appearance.refresh();
    ASSERT_TRUE(becomes(Appearance::light));

    // With the portal gone, the palette decides, and its changes are followed.
    portalBus.unregisterService(portalService);
    appearance.refresh();
    ASSERT_TRUE(becomes(Appearance::dark));
    told.clear();
    QApplication::setPalette(originalPalette);
    EXPECT_EQ(appearance.current(), Appearance::light);
    EXPECT_EQ(told, (std::vector { Appearance::light }));

    // No preference leaves it to the palette too.
    ASSERT_TRUE(portalBus.registerService(portalService));
    QApplication::setPalette(darkPalette());
    portal.colorScheme = 2;
    appearance.refresh();
    ASSERT_TRUE(becomes(Appearance::light));
    portal.colorScheme = 0;
    appearance.refresh();
    EXPECT_TRUE(becomes(Appearance::dark));
}

#include "DesktopAppearanceGuiTest.moc"
