#include "AppDelegate.h"
#include "AuthManager.h"
#include "AuthorizationClient.h"
#include "DayHeaderBand.h"
#include "DesktopServices.h"
#include "DurationFormatter.h"
#include "EntryListArea.h"
#include "FakeService.h"
#include "FakeTokenStore.h"
#include "FixedAppearance.h"
#include "HTTPTimeTrackerAPI.h"
#include "MenuBarController.h"
#include "OAuthConfiguration.h"
#include "OfflineTrackingAPI.h"
#include "OfflineTrackingStore.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "RecordingUrlOpener.h"
#include "StatusNotifierItem.h"
#include "StatusNotifierTypes.h"
#include "SystemClock.h"
#include "TallyfernMenuBarView.h"
#include "TrackerAppModel.h"
#include "UnlockedKeyring.h"
#include "UuidSource.h"
#include "XfcePanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace tallyfern;

namespace {

const QByteArray statePath = "/api/v1/time/state?offline=true";
const QByteArray uploadPath = "/api/v1/time/offline";
const QByteArray preferencesPath = "/api/v1/me/tracking-preferences";

const QString stopToolTip = QStringLiteral("Stop timer, or click the time to open Tallyfern");
const QString resumeToolTip = QStringLiteral("Resume timer, or click the time to open Tallyfern");

QByteArray wireDate(Instant at)
{
    return at.toDateTimeUtc().toString(Qt::ISODate).toUtf8();
}

// The tracker state the service answers: one assignment, the day's `entries`, and the timer
// `current` when one runs. The work date is today's in the organisation's zone (UTC).
QByteArray serverState(const QByteArray& revision, const QByteArray& entries, const QByteArray& current = {})
{
    const QByteArray today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toUtf8();
    QByteArray state = R"({"offlineRevision": ")" + revision + R"(", "serverDate": ")"
        + wireDate(Instant::fromDateTime(QDateTime::currentDateTimeUtc())) + R"(", "assignments": [{"id": "a1", )"
        + R"("projectId": "p1", "projectName": "Fern", "clientName": "Glade", "taskId": "t1", "taskName": "Dig"}], )"
        + R"("organizationSettings": {"timezone": "UTC", "weekStartsOn": 1}, "todayEntries": [)" + entries
        + R"(], "weekEntries": [)" + entries + "]";
    if (!current.isEmpty())
        state += R"(, "current": )" + current;
    state.replace("@TODAY@", today);
    return state + '}';
}

QByteArray runningTimer(Instant startedAt)
{
    return R"({"id": "srv-timer", "entryId": "srv-entry", "offlineVersion": "v1", "status": "running", )"
           R"("projectId": "p1", "taskId": "t1", "note": "Digging", "workDate": "@TODAY@", "startedAt": ")"
        + wireDate(startedAt) + R"(", "totalDurationSeconds": 0, "segments": [{"id": "seg-1", "startedAt": ")"
        + wireDate(startedAt) + R"("}], "project": {"id": "p1", "name": "Fern"}, "task": {"id": "t1", "name": "Dig"}})";
}

// Two more entries of the day, ended before `before`: one with a note and a linked work item.
QByteArray earlierEntries(Instant before)
{
    const Instant designEnd = before.subtractSeconds(20 * 60);
    const Instant designStart = designEnd.subtractSeconds(45 * 60);
    const Instant reviewEnd = designStart.subtractSeconds(10 * 60);
    const Instant reviewStart = reviewEnd.subtractSeconds(2 * 3600 + 5 * 60);
    return R"({"id": "srv-entry-2", "projectId": "p1", "taskId": "t2", "note": "Sketch the new fern beds\nand the path", )"
           R"("workDate": "@TODAY@", "startedAt": ")"
        + wireDate(designStart) + R"(", "endedAt": ")" + wireDate(designEnd)
        + R"(", "durationSeconds": 2700, "workItem": {"provider": "jira", "id": "FERN-12", )"
          R"("url": "https://jira.fernbrook.example/browse/FERN-12", "title": "Fern beds"}, )"
          R"("project": {"id": "p1", "name": "Fern"}, "client": {"id": "c1", "name": "Glade"}, "task": {"id": "t2", "name": "Plan"}}, )"
          R"({"id": "srv-entry-3", "projectId": "p2", "taskId": "", "note": "", "workDate": "@TODAY@", "startedAt": ")"
        + wireDate(reviewStart) + R"(", "endedAt": ")" + wireDate(reviewEnd)
        + R"(", "durationSeconds": 7500, "project": {"id": "p2", "name": "Moss & Stone"}, "task": {"id": "", "name": ""}})";
}

QByteArray stoppedEntry(Instant startedAt, Instant endedAt)
{
    return R"({"id": "srv-entry", "timerId": "srv-timer", "projectId": "p1", "taskId": "t1", "note": "Digging", )"
           R"("workDate": "@TODAY@", "startedAt": ")"
        + wireDate(startedAt) + R"(", "endedAt": ")" + wireDate(endedAt) + R"(", "durationSeconds": )"
        + QByteArray::number(endedAt.wholeSecondsSince(startedAt))
        + R"(, "project": {"id": "p1", "name": "Fern"}, "task": {"id": "t1", "name": "Dig"}})";
}

// The desktop's own browser sign-in, its sign-in page and token request sent to the fake
// service; the callback address it waits for is the build's.
class LoopbackSignIn final : public AuthorizationClient {
public:
    LoopbackSignIn(SystemBrowserAuthorizationClient& browser, const FakeService& service)
        : m_browser(browser)
        , m_service(service)
    { }

    QCoro::Task<UserSession> authorize(OAuthConfiguration configuration, CancelToken token = {}) override
    {
        co_return co_await m_browser.authorize(
            OAuthConfiguration::fromEndpoints(m_service.url("/authorize"), m_service.url("/token"),
                m_service.url("/logout"), configuration.workspaceDomain(), configuration.clientID(),
                configuration.callbackScheme()),
            token);
    }
    void cancelAuthorization() override { m_browser.cancelAuthorization(); }

private:
    SystemBrowserAuthorizationClient& m_browser;
    const FakeService& m_service;
};

// The button of the popover showing `text`, when one shows.
QAbstractButton* shownButton(const QWidget& popover, const QString& text)
{
    for (QAbstractButton* button : popover.findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(&popover))
            return button;
    return nullptr;
}

// Reads the item's properties and calls its methods as the panel does, over a connection of its
// own. The item answers on this thread, so every call lets the event loop run while it waits.
class ItemClient {
public:
    explicit ItemClient(QString service)
        : m_service(std::move(service))
        , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("item-client")))
    { }
    ~ItemClient() { QDBusConnection::disconnectFromBus(QStringLiteral("item-client")); }

    QString label() const { return property(QStringLiteral("XAyatanaLabel")).toString(); }
    StatusNotifierToolTip toolTip() const
    {
        const QVariant value = property(QStringLiteral("ToolTip"));
        return value.canConvert<QDBusArgument>() ? qdbus_cast<StatusNotifierToolTip>(value.value<QDBusArgument>())
                                                 : StatusNotifierToolTip {};
    }

    void click(const QString& method, QPoint at) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            m_service, StatusNotifierItem::itemPath, QStringLiteral("org.kde.StatusNotifierItem"), method);
        message << at.x() << at.y();
        m_connection.call(message, QDBus::NoBlock);
    }

private:
    QVariant property(const QString& name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, StatusNotifierItem::itemPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusPendingCall pending = m_connection.asyncCall(call);
        if (!processEventsUntil([&] { return pending.isFinished(); }) || pending.isError()
            || pending.reply().arguments().isEmpty())
            return {};
        return pending.reply().arguments().constFirst().value<QDBusVariant>().variant();
    }

    QString m_service;
    QDBusConnection m_connection;
};

// Where the panel drew the running timer's icon: the centre of the violet pixels along the top of
// the screen; none while there are none.
std::optional<QPoint> violetIconOnThePanel()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage strip = screen->grabWindow(0, 0, 0, screen->geometry().width(), XfcePanel::height).toImage();
    QRect found;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            const QColor pixel = strip.pixelColor(x, y);
            if (qAbs(pixel.red() - 122) < 20 && qAbs(pixel.green() - 41) < 20 && qAbs(pixel.blue() - 245) < 20)
                found |= QRect(x, y, 1, 1);
        }
    }
    if (found.isEmpty())
        return std::nullopt;
    return found.center();
}

// For people to look at: the whole screen as ImageMagick sees it, in the build folder. What the
// application has yet to lay out and draw is done first, so the picture shows what the test saw.
QString keepScreenshot(const QString& name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    QFile::remove(path);
    QProcess import;
    import.start(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), path });
    // The panel may read the item's properties meanwhile: the event loop keeps running.
    if (!import.waitForStarted() || !processEventsUntil([&] { return import.state() == QProcess::NotRunning; })
        || import.exitCode() != 0)
        return {};
    return path;
}

// The application as `main` builds it, on the test's display and session bus beside a real
// xfce4-panel, with what reaches the network and the keyring replaced: the HTTP client and the
// offline layer talk to the fake service on loopback, the session manager reads a saved session
// from memory, and the data folder is the test's own. The saved actions' key is the keyring's,
// an unlocked one of the test's own.
class PanelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(panel.start()) << panel.failure().toStdString();
        // The saved actions' key is the keyring's; a locked keyring would prompt on the screen.
        ASSERT_TRUE(keyring.start()) << keyring.failure().toStdString();
        learnWhetherThePanelHostsItems();
        service.on("GET", preferencesPath)
            .reply(
                200, R"({"revision": "p1", "preferences": {"seconds": false, "idleMinutes": 5, "longMinutes": 480}})");
        service.on("GET", statePath).reply(200, serverState("r1", {}, runningTimer(timerStart)));

        http = std::make_unique<HTTPTimeTrackerAPI>(
            service.baseUrl(), std::nullopt, nullptr, false, HTTPClientDependencies { clock, uuids });
        layer = std::make_unique<OfflineTrackingAPI>(*http,
            OfflineTrackingStore(directory.filePath(QStringLiteral("offline-tracking")), QByteArray(32, 'k')), clock,
            uuids);
        delegate = std::make_unique<AppDelegate>(QStringList { QStringLiteral("tallyfern") },
            AppDelegate::Substitutes {
                .ownAPI = TrackerAppModelDependencies::OwnAPI { .httpClient = *http, .offlineLayer = *layer },
                .authFactory =
                    [this](const OAuthConfiguration& oauth, DesktopServices& services) {
                        tokenStore.saved = savedSession;
                        if (tokenStore.saved && oauth.isPublicCustomer())
                            tokenStore.saved->workspaceID = QStringLiteral("ws-1");
                        signIn.emplace(services.browser, service);
                        return std::make_unique<AuthManager>(oauth, tokenStore, *signIn, clock);
                    },
                .urlOpener = &browser,
                .dataFolder = directory.filePath(QStringLiteral("data")),
            });
    }

    // Qt looks once per process whether a panel's watcher is on the bus, the first time a tray
    // icon is asked about, and keeps what it built for that, the watcher's interface description
    // included, until the process ends. Asked here, where the leak checker is told that this is
    // meant to stay, rather than inside the launch, whose own allocations it keeps checking.
    static void learnWhetherThePanelHostsItems()
    {
#if defined(__SANITIZE_ADDRESS__)
        const __lsan::ScopedDisabler keptUntilTheEnd;
#endif
        QSystemTrayIcon::isSystemTrayAvailable();
    }

    // Runs the event loop until the item's label and tooltip show the running timer, and checks
    // that they show its time: the text of the elapsed time read just before or just after.
    void expectTheRunningTime(const ItemClient& item)
    {
        ASSERT_TRUE(processEventsUntil([&] { return item.toolTip().title == stopToolTip; }));
        const QString before = elapsedText();
        const QString label = item.label();
        const StatusNotifierToolTip toolTip = item.toolTip();
        const QString after = elapsedText();
        EXPECT_TRUE(label == before || label == after) << label.toStdString() << " " << before.toStdString();
        EXPECT_TRUE(toolTip.description == QStringLiteral("Stop timer; current time ") + before
            || toolTip.description == QStringLiteral("Stop timer; current time ") + after)
            << toolTip.description.toStdString();
    }

    QString elapsedText() const
    {
        return DurationFormatter::shortClock(clock.now().wholeSecondsSince(timerStart), false);
    }

    // The upload that carried the stop of the server's timer, when one arrived.
    std::optional<QJsonObject> stopUpload() const
    {
        for (const FakeService::Request& request : service.requests()) {
            if (request.method != "POST" || request.target != uploadPath)
                continue;
            for (const QJsonValue event : QJsonDocument::fromJson(request.body).object()["events"].toArray())
                if (event["kind"].toString() == QStringLiteral("stop"))
                    return event.toObject();
        }
        return std::nullopt;
    }

    QTemporaryDir directory;
    FakeService service;
    SystemClock clock;
    SystemUuidSource uuids;
    // An hour and a half and twenty seconds ago, to the second: the minutes the item shows stay
    // the same for a while.
    const Instant timerStart = Instant::fromUnix(clock.now().seconds() - (90 * 60 + 20));
    // The session the keyring gives back at start; none makes the user sign in.
    std::optional<UserSession> savedSession = UserSession { QStringLiteral("user-7"),
        QStringLiteral("user-7@fernbrook.example"), QStringLiteral("Ada"), QStringLiteral("secret-token"),
        clock.now().addSeconds(qint64(8 * 3600)), std::nullopt, std::nullopt, std::nullopt };
    FakeTokenStore tokenStore;
    std::optional<LoopbackSignIn> signIn;
    // The desktop's browser: it only notes the addresses it is asked to open.
    RecordingUrlOpener browser;
    std::unique_ptr<HTTPTimeTrackerAPI> http;
    std::unique_ptr<OfflineTrackingAPI> layer;
    XfcePanel panel;
    UnlockedKeyring keyring;
    // Released first: the model reads the layer and the client, and its item leaves the panel.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(PanelEndToEnd, TheItemShowsTheRunningTimeOnThePanelStopsItAndOpensThePopover)
{
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    StatusNotifierItem* tray = delegate->trayItem();
    MenuBarController* controller = delegate->menuBarController();
    ASSERT_TRUE(tray && controller);

    // The panel's own watcher lists the item, and the panel draws its icon.
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<QStringList> items = panel.registeredItems();
        return items && items->filter(tray->serviceName()).size() == 1;
    })) << panel.log().toStdString();
    ItemClient item(tray->serviceName());
    expectTheRunningTime(item);
    std::optional<QPoint> icon;
    ASSERT_TRUE(processEventsUntil([&] { return (icon = violetIconOnThePanel()).has_value(); }))
        << panel.log().toStdString();

    // The secondary click stops the timer at the service, without opening the popover. It comes
    // once the refresh after signing in has ended, as a user's would: a stop during its last
    // steps is sent only by the next pass of the model's reconcile loop.
    const TrackerAppModel& model = delegate->model();
    ASSERT_TRUE(processEventsUntil([&] {
        return service.requestCount() >= 2 && !model.state().isSyncing
            && controller->currentState().isActionAvailable();
    }));
    service.on("POST", uploadPath).reply(200, R"({"revision": "r2"})");
    service.on("GET", statePath)
        .reply(200, serverState("r2", stoppedEntry(timerStart, clock.now()) + ", " + earlierEntries(timerStart)));
    item.click(QStringLiteral("SecondaryActivate"), *icon);
    std::optional<QJsonObject> stop;
    ASSERT_TRUE(processEventsUntil([&] { return (stop = stopUpload()).has_value(); }));
    EXPECT_EQ((*stop)["entryId"].toString(), QStringLiteral("srv-timer"));
    EXPECT_EQ((*stop)["expectedVersion"].toString(), QStringLiteral("v1"));
    EXPECT_TRUE(processEventsUntil([&] { return item.toolTip().title == resumeToolTip; }));
    EXPECT_FALSE(controller->popover().isVisible());

    // The primary click opens the popover, hanging from the icon.
    item.click(QStringLiteral("Activate"), *icon);
    PopoverWindow& popover = controller->popover();
    ASSERT_TRUE(processEventsUntil(
        [&] { return popover.isVisible() && popover.windowHandle() && popover.windowHandle()->isExposed(); }));
    const QRect placed = popover.frameGeometry();
    EXPECT_GT(placed.top(), icon->y());
    EXPECT_LE(placed.left(), icon->x());
    EXPECT_GE(placed.right(), icon->x());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(placed));

    // It shows the day: its three entries, newest first, and the week with the day's total.
    TallyfernMenuBarView& view = controller->popoverView();
    ASSERT_TRUE(processEventsUntil([&] { return view.entryList().rowOrder().size() == 3; }))
        << view.entryList().rowOrder().join(',').toStdString();
    EXPECT_EQ(view.entryList().rowOrder(),
        (QStringList { QStringLiteral("srv-timer"), QStringLiteral("srv-entry-2"), QStringLiteral("srv-entry-3") }));
    EXPECT_EQ(model.state().lastError, std::nullopt) << model.state().lastError->toStdString();
    EXPECT_TRUE(view.dayHeader().title().startsWith(QStringLiteral("Today, ")));

    const QString screenshot = keepScreenshot(QStringLiteral("panel-end-to-end"));
    ASSERT_FALSE(screenshot.isEmpty());
    std::cout << "Screenshot of the panel and the popover: " << screenshot.toStdString() << std::endl;

    // Dark, as a desktop that asks for it.
    {
        FixedAppearance dark(Appearance::dark);
        const QString darkScreenshot = keepScreenshot(QStringLiteral("panel-end-to-end-dark"));
        ASSERT_FALSE(darkScreenshot.isEmpty());
        std::cout << "Screenshot in dark: " << darkScreenshot.toStdString() << std::endl;
    }
}

TEST_F(PanelEndToEnd, ASignedOutUserSignsInFromThePopoverThroughTheBrowser)
{
    savedSession.reset();
    service.on("POST", "/token")
        .reply(200,
            R"({"accessToken": "tok-1", "expiresIn": 28800, "email": "ada@tallyfern.example", )"
            R"("displayName": "Ada Fern"})");
    service.on("GET", statePath).reply(200, serverState("r1", earlierEntries(timerStart)));
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    MenuBarController* controller = delegate->menuBarController();
    ASSERT_TRUE(controller);

    // Without a saved session the browser sign-in opens by itself once the keyring has answered.
    ASSERT_TRUE(processEventsUntil([&] { return browser.opened.size() == 1; }));
    controller->showPopover();
    PopoverWindow& popover = controller->popover();
    ASSERT_TRUE(processEventsUntil(
        [&] { return popover.isVisible() && popover.windowHandle() && popover.windowHandle()->isExposed(); }));
    TallyfernMenuBarView& view = controller->popoverView();
    EXPECT_EQ(view.currentScreen(), MenuBarScreen::signedOut);

    // The user closed that browser window: the popover lets them give the sign-in up and start
    // another.
    QAbstractButton* button = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (button = shownButton(view, QStringLiteral("Cancel"))); }));
    button->click();
    ASSERT_TRUE(
        processEventsUntil([&] { return (button = shownButton(view, QStringLiteral("Sign in to Tallyfern"))); }));
    const QString signedOutShot = keepScreenshot(QStringLiteral("signed-out-popover"));
    ASSERT_FALSE(signedOutShot.isEmpty());
    std::cout << "Screenshot of the signed-out popover: " << signedOutShot.toStdString() << std::endl;
    button->click();
    ASSERT_TRUE(processEventsUntil([&] { return browser.opened.size() == 2; }));

    // The sign-in page is the service's, and names where the browser comes back to.
    const QUrl page = browser.opened.back();
    EXPECT_EQ(page.adjusted(QUrl::RemoveQuery), service.url("/authorize"));
    const QUrlQuery request(page);
    QUrl callback(request.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    ASSERT_TRUE(callback.isValid()) << page.toString().toStdString();
    callback.setQuery(QStringLiteral("code=the-code&state=")
        + QString::fromUtf8(
            QUrl::toPercentEncoding(request.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded))));

    // The desktop starts a second Tallyfern with the callback address; it hands the address to
    // this one over the session bus and leaves.
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(TALLYFERN_APP_BINARY), { callback.toString(QUrl::FullyEncoded) });
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The code went to the token endpoint, and the popover shows the signed-in user's day.
    ASSERT_TRUE(processEventsUntil([&] {
        return view.currentScreen() == MenuBarScreen::tracker && view.entryList().rowOrder().size() == 2;
    })) << service.requestCount();
    bool exchanged = false;
    for (const FakeService::Request& sent : service.requests())
        exchanged |= sent.target == "/token"
            && QJsonDocument::fromJson(sent.body).object()["code"].toString() == QStringLiteral("the-code");
    EXPECT_TRUE(exchanged);
    EXPECT_EQ(delegate->model().state().lastError, std::nullopt) << delegate->model().state().lastError->toStdString();
    EXPECT_TRUE(popover.isVisible());
    const QString signedInShot = keepScreenshot(QStringLiteral("signed-in-popover"));
    ASSERT_FALSE(signedInShot.isEmpty());
    std::cout << "Screenshot of the signed-in popover: " << signedInShot.toStdString() << std::endl;
}

} // namespace
