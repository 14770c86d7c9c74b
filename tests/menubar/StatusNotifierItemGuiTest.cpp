/*
 * Tests the status notifier tray item over the session bus by playing the panel's side. The
 * fixture's fake watcher takes the item's registration. A PanelClient on a second bus connection
 * reads the item's properties and calls its methods. A SignalCounter counts the change signals the
 * item emits. The item answers on the test thread, so every wait pumps events through
 * processEventsUntil or processEventsFor instead of blocking. One test starts no watcher and owns
 * the X11 system tray selection through EmbeddingTray, so the item falls back to Qt's tray icon.
 */
#include "FakeStatusNotifierWatcher.h"
#include "ProcessEvents.h"
#include "StatusNotifierItem.h"
#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include <X11/Xlib.h>

using namespace tallyfern;

namespace {

// Reads the item's properties and calls its methods as a panel does, over its own connection.
class PanelClient {
public:
    // Opens a separate connection named "panel", so the item sees calls from another bus client
    // rather than from its own connection. The destructor closes the connection by that same name.
    explicit PanelClient(QString service)
        : m_service(std::move(service))
        , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel")))
    { }
    ~PanelClient() { QDBusConnection::disconnectFromBus(QStringLiteral("panel")); }

    // Sends Properties.Get without blocking and pumps events until the reply is in. A reply that
    // is not a ReplyMessage records a test failure. A reply with no arguments yields a default T.
    // Otherwise the value is unwrapped from its QDBusVariant.
    template <class T> T property(const QString& name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, StatusNotifierItem::itemPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << itemInterface << name;
        // The item answers on this thread: the call must let the event loop run.
        QDBusPendingCall pending = m_connection.asyncCall(call);
        // A blocking call would wait on the very thread that has to produce the item's answer.
        EXPECT_TRUE(processEventsUntil([&] { return pending.isFinished(); }));
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString();
        if (reply.arguments().isEmpty())
            return T {};
        const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
        // Structured properties such as ToolTip and IconPixmap arrive still marshalled and need
        // qdbus_cast. Plain strings and booleans convert directly.
        if (value.canConvert<QDBusArgument>())
            return qdbus_cast<T>(value.value<QDBusArgument>());
        return value.value<T>();
    }

    // Sends the method with two int32 arguments and returns at once without reading any reply. The
    // item handles it only when the test next pumps events.
    void call(const QString& method, int x, int y) const
    {
        QDBusMessage message
            = QDBusMessage::createMethodCall(m_service, StatusNotifierItem::itemPath, itemInterface, method);
        message << x << y;
        m_connection.call(message, QDBus::NoBlock);
    }

    // Lets SignalCounter subscribe on the panel's connection, so signals are received as another
    // client receives them.
    QDBusConnection connection() const { return m_connection; }

    // One interface name serves as Get's first argument, as the target of direct calls and as the
    // match for signal subscriptions.
    static inline const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

private:
    QString m_service;
    QDBusConnection m_connection;
};

// Counts one bus signal of the item.
class SignalCounter : public QObject {
    Q_OBJECT

public:
    // Matches the named signal from the given service on the item's path and interface. Each
    // delivery bumps the count, but only while the event loop runs.
    SignalCounter(QDBusConnection connection, const QString& service, const QString& name)
    {
        connection.connect(
            service, StatusNotifierItem::itemPath, PanelClient::itemInterface, name, this, SLOT(increment()));
    }
    int count() const { return m_count; }

public Q_SLOTS:
    void increment() { ++m_count; }

private:
    int m_count = 0;
};

// Builds a single 22 by 22 icon in one colour, a fixed title, and a description that ends with the
// label. Two calls with the same label and colour give equal appearances, which the change-signal
// test depends on.
TrayItem::Appearance appearance(QString label, QColor colour = Qt::red)
{
    QImage icon(22, 22, QImage::Format_ARGB32);
    icon.fill(colour);
    return TrayItem::Appearance {
        .icons = { icon },
        .title = QStringLiteral("Stop timer, or click the time to open Tallyfern"),
        .description = QStringLiteral("Stop timer; current time ") + label,
        .label = label,
        .labelGuide = QStringLiteral("00:00"),
    };
}

// The tray of a panel that only embeds icons: the owner of the display's system tray selection,
// announced to every client as such a tray announces itself. It embeds nothing; Qt's tray icon
// only has to find it.
class EmbeddingTray {
public:
    // A null display, for example with no X server, makes start() return false.
    EmbeddingTray()
        : m_display(XOpenDisplay(nullptr))
    { }
    ~EmbeddingTray()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    EmbeddingTray(const EmbeddingTray&) = delete;
    EmbeddingTray& operator=(const EmbeddingTray&) = delete;

    // Creates a 1 by 1 window and makes it the owner of _NET_SYSTEM_TRAY_S<screen>, which is
    // _NET_SYSTEM_TRAY_S0 on screen 0. It then broadcasts a MANAGER client message carrying the
    // selection atom and the window, as the system tray specification describes. XSync pushes
    // these requests to the server before the ownership check reads the server's answer.
    bool start()
    {
        if (!m_display)
            return false;
        const Window root = DefaultRootWindow(m_display);
        const Window tray = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(m_display));
        const Atom selection = XInternAtom(m_display, name.c_str(), False);
        XSetSelectionOwner(m_display, selection, tray, CurrentTime);

        XEvent manager {};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = root;
        manager.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = static_cast<long>(selection);
        manager.xclient.data.l[2] = static_cast<long>(tray);
        // Clients waiting for a tray select StructureNotify on the root window, so the
        // announcement goes there.
        XSendEvent(m_display, root, False, StructureNotifyMask, &manager);
        XSync(m_display, False);
        return XGetSelectionOwner(m_display, selection) == tray;
    }

private:
    Display* m_display;
};

// Each test gets a fresh watcher that stays off the bus until the test calls start(). The
// late-panel test depends on this.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    FakeStatusNotifierWatcher watcher { QStringLiteral("watcher") };
};

TEST_F(StatusNotifierItemTest, RegistersAndShowsItsAppearanceToThePanel)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus());
    ASSERT_TRUE(processEventsUntil([&] { return item.isRegistered(); }));
    EXPECT_EQ(watcher.registered(), QStringList { item.serviceName() });

    item.setAppearance(appearance(QStringLiteral("1:02"), QColor(0x7a, 0x29, 0xf5)));
    PanelClient panel(item.serviceName());
    EXPECT_EQ(panel.property<QString>(QStringLiteral("Id")), QStringLiteral("tallyfern"));
    EXPECT_EQ(panel.property<QString>(QStringLiteral("Category")), QStringLiteral("ApplicationStatus"));
    // Title stays fixed whatever the appearance says. The appearance's title shows up in the
    // ToolTip instead.
    EXPECT_EQ(panel.property<QString>(QStringLiteral("Title")), QStringLiteral("Tallyfern"));
    EXPECT_FALSE(panel.property<bool>(QStringLiteral("ItemIsMenu")));
    EXPECT_EQ(panel.property<QString>(QStringLiteral("XAyatanaLabel")), QStringLiteral("1:02"));
    EXPECT_EQ(panel.property<QString>(QStringLiteral("XAyatanaLabelGuide")), QStringLiteral("00:00"));

    const auto toolTip = panel.property<StatusNotifierToolTip>(QStringLiteral("ToolTip"));
    EXPECT_EQ(toolTip.title, QStringLiteral("Stop timer, or click the time to open Tallyfern"));
    EXPECT_EQ(toolTip.description, QStringLiteral("Stop timer; current time 1:02"));

    // There is one pixmap per icon in the appearance. Its data holds four bytes per pixel: 22 × 22
    // × 4 = 1936.
    const auto pixmaps = panel.property<StatusNotifierPixmaps>(QStringLiteral("IconPixmap"));
    ASSERT_EQ(pixmaps.size(), 1);
    EXPECT_EQ(pixmaps[0].width, 22);
    EXPECT_EQ(pixmaps[0].height, 22);
    ASSERT_EQ(pixmaps[0].bytes.size(), 22 * 22 * 4);
    // Alpha, red, green, blue: network byte order whatever this computer's order is.
    EXPECT_EQ(pixmaps[0].bytes.left(4), QByteArray("\xff\x7a\x29\xf5", 4));
}

TEST_F(StatusNotifierItemTest, NoStandInShowsWhileThePanelIsTakingTheItem)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus());
    // The first appearance comes before the panel's answer, as it does at start.
    item.setAppearance(appearance(QStringLiteral("0:05")));
    // Checked before registration finishes and again after it, so neither the waiting phase nor
    // the answer brings up the fallback icon.
    EXPECT_FALSE(item.showsFallback());
    ASSERT_TRUE(processEventsUntil([&] { return item.isRegistered(); }));
    // Leaves room for a fallback that would only appear shortly after registration.
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(item.showsFallback());
    // One icon on the panel: ours, not also Qt's stand-in.
    EXPECT_EQ(watcher.registered(), QStringList { item.serviceName() });
}

// No watcher is started here, so registration cannot succeed and the item has to use Qt's tray
// icon.
TEST_F(StatusNotifierItemTest, WithoutAWatcherTheStandInShowsTheTimeInItsTooltip)
{
    // A panel without a watcher on the bus that embeds classic tray icons.
    EmbeddingTray tray;
    ASSERT_TRUE(tray.start());
    // Qt has to notice the new selection owner before a tray icon can be shown.
    ASSERT_TRUE(processEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    StatusNotifierItem item(QDBusConnection::sessionBus());
    item.setAppearance(appearance(QStringLiteral("1:02")));
    ASSERT_TRUE(item.showsFallback());
    // It has no label beside it: the time is in the description under the title.
    EXPECT_EQ(item.fallbackToolTip(),
        QStringLiteral("Stop timer, or click the time to open Tallyfern\nStop timer; current time 1:02"))
        << item.fallbackToolTip().toStdString();

    // A new label must rewrite the fallback tooltip, which is the title and the description joined
    // by a newline.
    item.setAppearance(appearance(QStringLiteral("1:03")));
    EXPECT_EQ(item.fallbackToolTip(),
        QStringLiteral("Stop timer, or click the time to open Tallyfern\nStop timer; current time 1:03"))
        << item.fallbackToolTip().toStdString();
}

TEST_F(StatusNotifierItemTest, ThePanelsClicksArriveWithTheirPoint)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus());
    ASSERT_TRUE(processEventsUntil([&] { return item.isRegistered(); }));
    std::vector<std::optional<QPoint>> activations;
    int secondary = 0;
    // The connections are made after registration and before any call, so every click the panel
    // sends is recorded.
    QObject::connect(&item, &TrayItem::activated, [&](std::optional<QPoint> anchor) { activations.push_back(anchor); });
    QObject::connect(&item, &TrayItem::secondaryActivated, [&] { ++secondary; });

    PanelClient panel(item.serviceName());
    panel.call(QStringLiteral("Activate"), 640, 24);
    panel.call(QStringLiteral("SecondaryActivate"), 640, 24);
    // A panel that knows no position sends the origin.
    panel.call(QStringLiteral("Activate"), 0, 0);
    // ContextMenu feeds neither recorder. The wait ends once two activations and one secondary
    // activation have arrived.
    panel.call(QStringLiteral("ContextMenu"), 640, 24);
    ASSERT_TRUE(processEventsUntil([&] { return activations.size() == 2 && secondary == 1; }));
    EXPECT_EQ(activations[0], QPoint(640, 24));
    EXPECT_EQ(activations[1], std::nullopt);
}

TEST_F(StatusNotifierItemTest, ThePanelHearsOnlyOfWhatChanged)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus());
    // The watcher answers on this thread, which the counters' subscriptions below block for a moment.
    ASSERT_TRUE(processEventsUntil([&] { return item.isRegistered(); }));
    PanelClient panel(item.serviceName());
    // Created after registration, so only signals raised by the setAppearance calls below are
    // counted.
    SignalCounter icons(panel.connection(), item.serviceName(), QStringLiteral("NewIcon"));
    SignalCounter toolTips(panel.connection(), item.serviceName(), QStringLiteral("NewToolTip"));
    SignalCounter labels(panel.connection(), item.serviceName(), QStringLiteral("XAyatanaNewLabel"));

    item.setAppearance(appearance(QStringLiteral("0:05")));
    ASSERT_TRUE(processEventsUntil([&] { return icons.count() == 1 && toolTips.count() == 1 && labels.count() == 1; }));
    // The same again, then only a new time: the icon stays.
    item.setAppearance(appearance(QStringLiteral("0:05")));
    item.setAppearance(appearance(QStringLiteral("0:06")));
    ASSERT_TRUE(processEventsUntil([&] { return labels.count() == 2 && toolTips.count() == 2; }));
    // Gives any extra or late NewIcon time to arrive before the counts are read.
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(icons.count(), 1);
    EXPECT_EQ(toolTips.count(), 2);
    EXPECT_EQ(labels.count(), 2);
    EXPECT_EQ(panel.property<QString>(QStringLiteral("XAyatanaLabel")), QStringLiteral("0:06"));
}

TEST_F(StatusNotifierItemTest, RegistersAgainWhenThePanelComesBackOrComesLate)
{
    // Built before any watcher exists; the next 20 ms show the item stays unregistered.
    StatusNotifierItem item(QDBusConnection::sessionBus());
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(item.isRegistered());

    // The panel starts after the application, then restarts.
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(processEventsUntil([&] { return item.isRegistered(); }));
    watcher.stop();
    // Stopping the watcher has to clear the item's registered state before the second start can
    // show a fresh registration.
    ASSERT_TRUE(processEventsUntil([&] { return !item.isRegistered(); }));
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(processEventsUntil([&] { return item.isRegistered(); }));
    // The watcher's list still holds the first registration after the restart, so the same service
    // name appears twice.
    EXPECT_EQ(watcher.registered(), (QStringList { item.serviceName(), item.serviceName() }));
}

} // namespace

#include "StatusNotifierItemGuiTest.moc"
