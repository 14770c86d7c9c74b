#include "../tracker/TrackerAppModelProbe.h"
#include "AccountMenuButton.h"
#include "AppDelegate.h"
#include "AuthManager.h"
#include "AuthorizationClient.h"
#include "DayHeaderBand.h"
#include "DeleteEntryConfirmationView.h"
#include "DesktopServices.h"
#include "DiagnosticHistory.h"
#include "DurationFormatter.h"
#include "EditManualEntryView.h"
#include "EntryListArea.h"
#include "EntryRowView.h"
#include "FakeService.h"
#include "FakeTokenStore.h"
#include "FixedAppearance.h"
#include "FooterBand.h"
#include "HTTPTimeTrackerAPI.h"
#include "MenuBarController.h"
#include "NotificationPermissionView.h"
#include "OAuthConfiguration.h"
#include "OfflineSyncStatusView.h"
#include "OfflineTrackingAPI.h"
#include "OfflineTrackingStore.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "ProjectTaskPicker.h"
#include "ProjectTaskPickerPanel.h"
#include "ProjectTaskPickerSelector.h"
#include "QuickTimeEntryView.h"
#include "RecordingUrlOpener.h"
#include "RunCommand.h"
#include "SettingsWindow.h"
#include "ShiftedClock.h"
#include "StatusNotifierItem.h"
#include "StatusNotifierTypes.h"
#include "TallyfernMenuBarView.h"
#include "TrackerAppModel.h"
#include "UnlockedKeyring.h"
#include "UuidSource.h"
#include "VioletIconButton.h"
#include "WorkDatePicker.h"
#include "XdgAutostartService.h"
#include "XfcePanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

const QByteArray fernAssignment = R"({"id": "a1", "projectId": "p1", "projectName": "Fern", "clientName": "Glade", )"
                                  R"("taskId": "t1", "taskName": "Dig"})";
const QByteArray mossAssignment = R"({"id": "a2", "projectId": "p2", "projectName": "Moss & Stone", )"
                                  R"("clientName": "Glade", "taskId": "t3", "taskName": "Edging"})";

// The tracker state the service answers: its `assignments`, the day's `entries`, and the timer
// `current` when one runs. The work date is today's in the organisation's zone (UTC), and the
// service's clock reads `serverNow` (the computer's time when none is given).
QByteArray serverState(const QByteArray& revision, const QByteArray& entries, const QByteArray& current = {},
    const QByteArray& assignments = fernAssignment, std::optional<Instant> serverNow = std::nullopt)
{
    const QDateTime now = serverNow ? serverNow->toDateTimeUtc() : QDateTime::currentDateTimeUtc();
    const QByteArray today = now.date().toString(Qt::ISODate).toUtf8();
    QByteArray state = R"({"offlineRevision": ")" + revision + R"(", "serverDate": ")"
        + wireDate(Instant::fromDateTime(now)) + R"(", "assignments": [)" + assignments + R"(], )"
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

// The user's pointer and keyboard, as they reach the windows: through the X server's test
// extension.
class UserInput {
public:
    UserInput()
        : m_display(XOpenDisplay(nullptr))
    { }
    ~UserInput()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    void click(const QWidget& widget, int clicks = 1) { clickAt(onScreen(widget, widget.rect().center()), clicks); }

    // Where `point` of `widget` is on the screen now, as the X server places its window. Qt's own
    // idea of a window's place follows the server's notices, which a busy machine reads late, and
    // a click at a stale place misses.
    QPoint onScreen(const QWidget& widget, QPoint point) const
    {
        const QWidget* window = widget.window();
        const QPoint inWindow = widget.mapTo(window, point);
        int x = 0;
        int y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(m_display, static_cast<::Window>(window->winId()), DefaultRootWindow(m_display),
                inWindow.x(), inWindow.y(), &x, &y, &child))
            return widget.mapToGlobal(point);
        return { x, y };
    }

    void clickAt(QPoint at, int clicks = 1, unsigned int button = 1)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        for (int click = 0; click < clicks; ++click) {
            XTestFakeButtonEvent(m_display, button, True, CurrentTime);
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        }
        XSync(m_display, False);
    }

    void rightClick(const QWidget& widget) { clickAt(onScreen(widget, widget.rect().center()), 1, 3); }

    // Types plain characters, then the named keys (XK_Return, XK_Tab…).
    void type(const QString& text, std::initializer_list<KeySym> keys = {})
    {
        for (const QChar character : text) {
            const QByteArray name = character == QLatin1Char('.') ? QByteArray("period")
                : character == QLatin1Char(':')                   ? QByteArray("colon")
                : character == QLatin1Char(' ')                   ? QByteArray("space")
                                                                  : QString(character).toLatin1();
            press(XStringToKeysym(name.constData()), character == QLatin1Char(':') || character.isUpper());
        }
        for (const KeySym key : keys)
            press(key, false);
        XSync(m_display, False);
    }

    // Selects all of the focused field's text, so that what is typed next replaces it.
    void selectAll()
    {
        const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        press(XK_a, false);
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        XSync(m_display, False);
    }

private:
    void press(KeySym symbol, bool shifted)
    {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    }

    Display* m_display;
};

// The shown child of `parent` of type T that `matches`.
template <class T> T* shownChild(const QWidget& parent, const std::function<bool(const T&)>& matches)
{
    for (T* child : parent.findChildren<T*>())
        if (child->isVisibleTo(&parent) && matches(*child))
            return child;
    return nullptr;
}

// The requests that reached the service with this method and target.
std::vector<FakeService::Request> requestsTo(
    const FakeService& service, const QByteArray& method, const QByteArray& target)
{
    std::vector<FakeService::Request> found;
    for (const FakeService::Request& request : service.requests())
        if (request.method == method && request.target == target)
            found.push_back(request);
    return found;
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

// The centre of the pixels along the top of the screen, where the panel is, that `matches`; none
// while there are none.
std::optional<QPoint> onThePanel(const std::function<bool(const QColor&)>& matches)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage strip = screen->grabWindow(0, 0, 0, screen->geometry().width(), XfcePanel::height).toImage();
    QRect found;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            if (matches(strip.pixelColor(x, y)))
                found |= QRect(x, y, 1, 1);
        }
    }
    if (found.isEmpty())
        return std::nullopt;
    return found.center();
}

// Where the panel drew the running timer's icon: its violet pixels.
std::optional<QPoint> violetIconOnThePanel()
{
    return onThePanel([](const QColor& pixel) {
        return qAbs(pixel.red() - 122) < 20 && qAbs(pixel.green() - 41) < 20 && qAbs(pixel.blue() - 245) < 20;
    });
}

// Where the panel drew the item's icon, whatever it shows: the panel holds nothing else that
// stands out from its background.
std::optional<QPoint> itemIconOnThePanel()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QColor background = screen->grabWindow(0, 0, 0, 1, 1).toImage().pixelColor(0, 0);
    return onThePanel([&](const QColor& pixel) {
        return qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green())
            + qAbs(pixel.blue() - background.blue())
            > 96;
    });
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
                .clock = &clock,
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

    // The browser's part of a sign-in opened at `page`: the user signs in, and the desktop starts
    // a second Tallyfern with the callback address, which hands it to this one over the session
    // bus and leaves. The sign-in page must be the service's and name where the browser comes
    // back to.
    void completeTheBrowserSignIn(const QUrl& page)
    {
        EXPECT_EQ(page.adjusted(QUrl::RemoveQuery), service.url("/authorize"));
        const QUrlQuery request(page);
        QUrl callback(request.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        ASSERT_TRUE(callback.isValid()) << page.toString().toStdString();
        callback.setQuery(QStringLiteral("code=the-code&state=")
            + QString::fromUtf8(
                QUrl::toPercentEncoding(request.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded))));
        QProcess second;
        second.start(QStringLiteral(TALLYFERN_APP_BINARY), { callback.toString(QUrl::FullyEncoded) });
        ASSERT_TRUE(second.waitForStarted());
        ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }

    QTemporaryDir directory;
    FakeService service;
    // The application's clock too: a test can let minutes pass at once.
    ShiftedClock clock;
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
    // Opens the popover of a signed-in user once the first refresh has ended, and waits until it
    // shows the day's `rows` entries.
    TallyfernMenuBarView& openThePopoverOnTheDay(int rows)
    {
        MenuBarController* controller = delegate->menuBarController();
        EXPECT_TRUE(controller);
        const TrackerAppModel& model = delegate->model();
        EXPECT_TRUE(processEventsUntil([&] { return service.requestCount() >= 2 && !model.state().isSyncing; }));
        controller->showPopover();
        PopoverWindow& popover = controller->popover();
        EXPECT_TRUE(processEventsUntil(
            [&] { return popover.isVisible() && popover.windowHandle() && popover.windowHandle()->isExposed(); }));
        TallyfernMenuBarView& view = controller->popoverView();
        EXPECT_TRUE(processEventsUntil([&] { return view.entryList().rowOrder().size() == rows; }));
        return view;
    }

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
    service.on("GET", statePath).clear().reply(200, serverState("r1", earlierEntries(timerStart)));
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
    ASSERT_NO_FATAL_FAILURE(completeTheBrowserSignIn(browser.opened.back()));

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

TEST_F(PanelEndToEnd, TimeTypedInTheComposerReachesTheServiceForTheChosenDayAndThePopoverShowsThatDay)
{
    UserInput user;
    ASSERT_TRUE(user.isOpen());
    service.on("GET", statePath).clear().reply(200, serverState("r1", earlierEntries(timerStart)));
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    TallyfernMenuBarView& view = openThePopoverOnTheDay(2);

    // Another day of this week (the organisation's weeks start on Monday, in UTC).
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QDate chosen = today.dayOfWeek() == Qt::Monday ? today.addDays(1) : today.addDays(-1);
    const QByteArray chosenText = chosen.toString(Qt::ISODate).toUtf8();
    const QByteArray saved = R"({"id": "srv-added", "projectId": "p1", "taskId": "t1", "note": "", "workDate": ")"
        + chosenText + R"(", "startedAt": ")" + chosenText + R"(T09:00:00Z", "endedAt": ")" + chosenText
        + R"(T10:30:00Z", "durationSeconds": 5400, "project": {"id": "p1", "name": "Fern"}, )"
          R"("client": {"id": "c1", "name": "Glade"}, "task": {"id": "t1", "name": "Dig"}})";
    const QByteArray timer = R"({"id": "srv-added", "entryId": "srv-added", "projectId": "p1", "taskId": "t1", )"
                             R"("workDate": ")"
        + chosenText + R"(", "status": "stopped", "startedAt": ")" + chosenText + R"(T09:00:00Z", "stoppedAt": ")"
        + chosenText
        + R"(T10:30:00Z", "totalDurationSeconds": 5400, )"
          R"("project": {"id": "p1", "name": "Fern"}, "client": {"id": "c1", "name": "Glade"}, )"
          R"("task": {"id": "t1", "name": "Dig"}})";
    service.on("POST", "/api/v1/timers/start").reply(200, R"({"timer": )" + timer + R"(, "entry": )" + saved + "}");
    service.on("GET", statePath).reply(200, serverState("r2", earlierEntries(timerStart) + ", " + saved));

    // "+" opens the composer; the user types 1.5 hours and picks the day.
    user.click(*view.footer().startButton());
    ASSERT_TRUE(processEventsUntil([&] { return view.composer() && view.composer()->isVisible(); }));
    QuickTimeEntryView& composer = *view.composer();
    QLineEdit* duration = shownChild<QLineEdit>(composer, [](const QLineEdit& field) {
        return field.toolTip() == QStringLiteral("Duration, for example 1.5, 1:30 or 90m");
    });
    ASSERT_TRUE(duration);
    user.click(*duration);
    ASSERT_TRUE(processEventsUntil([&] { return duration->hasFocus(); }));
    user.type(QStringLiteral("1.5"));
    ASSERT_TRUE(processEventsUntil([&] { return duration->text() == QStringLiteral("1.5"); }));
    WorkDatePicker* date = composer.findChild<WorkDatePicker*>();
    ASSERT_TRUE(date);
    // The day's calendar drops down over the popover without closing the composer; Escape closes
    // the calendar alone.
    user.clickAt(user.onScreen(*date, QPoint(date->width() - 6, date->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return date->calendarWidget()->isVisible(); }));
    const QString calendarShot = keepScreenshot(QStringLiteral("composer-calendar"));
    std::cout << "Screenshot of the composer's calendar: " << calendarShot.toStdString() << std::endl;
    user.type(QString(), { XK_Escape });
    ASSERT_TRUE(processEventsUntil([&] { return !date->calendarWidget()->isVisible(); }));
    EXPECT_EQ(view.composer(), &composer);
    EXPECT_TRUE(delegate->menuBarController()->popover().isVisible());
    date->setDate(chosen);
    QAbstractButton* save = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (save = shownButton(composer, QStringLiteral("Save"))); }));
    const QString composerShot = keepScreenshot(QStringLiteral("composer-add-time"));
    std::cout << "Screenshot of the composer: " << composerShot.toStdString() << std::endl;
    ASSERT_TRUE(processEventsUntil([&] { return save->isEnabled(); }));
    user.click(*save);

    // One start reached the service: an hour and a half for the chosen day, on the assignment.
    ASSERT_TRUE(processEventsUntil([&] { return !requestsTo(service, "POST", "/api/v1/timers/start").empty(); }));
    const std::vector<FakeService::Request> starts = requestsTo(service, "POST", "/api/v1/timers/start");
    ASSERT_EQ(starts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(starts.front().body).object();
    EXPECT_EQ(body["durationSeconds"].toInteger(), 5400);
    EXPECT_EQ(body["workDate"].toString(), QString::fromUtf8(chosenText));
    EXPECT_EQ(body["projectId"].toString(), QStringLiteral("p1"));
    EXPECT_EQ(body["taskId"].toString(), QStringLiteral("t1"));

    // The composer closes and the popover shows the chosen day with the saved time.
    const Instant chosenStart = *delegate->model().state().organizationTimeSettings.calendar().startOfDay(chosen);
    ASSERT_TRUE(processEventsUntil([&] {
        return !view.composer() && view.viewState().selectedDate == chosenStart
            && view.entryList().rowOrder() == QStringList { QStringLiteral("srv-added") };
    })) << view.entryList().rowOrder().join(',').toStdString()
        << " " << delegate->model().state().lastError.value_or(QString()).toStdString();
    EXPECT_EQ(delegate->model().state().lastError, std::nullopt) << delegate->model().state().lastError->toStdString();
    const QString dayShot = keepScreenshot(QStringLiteral("composer-saved-day"));
    std::cout << "Screenshot of the day the time went to: " << dayShot.toStdString() << std::endl;
}

TEST_F(PanelEndToEnd, AnEditFromTheEntrysRowReachesTheServiceAsOnePatch)
{
    UserInput user;
    ASSERT_TRUE(user.isOpen());
    service.on("GET", statePath).clear().reply(200, serverState("r1", earlierEntries(timerStart)));
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    TallyfernMenuBarView& view = openThePopoverOnTheDay(2);
    const QByteArray patchPath = "/api/v1/time-entries/srv-entry-2";
    QByteArray edited
        = R"({"entry": {"id": "srv-entry-2", "projectId": "p1", "taskId": "t2", "note": "Planted the fern beds", )"
          R"("workDate": "@TODAY@", "durationSeconds": 3600, "project": {"id": "p1", "name": "Fern"}, )"
          R"("task": {"id": "t2", "name": "Plan"}}})";
    service.on("PATCH", patchPath)
        .reply(200, edited.replace("@TODAY@", QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toUtf8()));

    // A double click on the row opens its editor beside it.
    QWidget* row = view.entryList().rowWidget(QStringLiteral("srv-entry-2"));
    ASSERT_TRUE(row);
    user.click(*row, 2);
    ASSERT_TRUE(processEventsUntil([&] { return view.editor() && view.editor()->isVisible(); }));
    EditManualEntryView& editor = *view.editor();
    EXPECT_EQ(editor.entry().id, QStringLiteral("srv-entry-2"));

    // The user rewrites the note and the duration.
    QPlainTextEdit* note = shownChild<QPlainTextEdit>(editor,
        [](const QPlainTextEdit& field) { return field.placeholderText() == QStringLiteral("Notes (optional)"); });
    ASSERT_TRUE(note);
    user.click(*note);
    ASSERT_TRUE(processEventsUntil([&] { return note->hasFocus(); }));
    user.selectAll();
    user.type(QStringLiteral("Planted the fern beds"));
    QLineEdit* duration = shownChild<QLineEdit>(editor, [](const QLineEdit& field) {
        return field.toolTip() == QStringLiteral("Duration, for example 1.5, 1:30 or 90m");
    });
    ASSERT_TRUE(duration);
    user.click(*duration);
    ASSERT_TRUE(processEventsUntil([&] { return duration->hasFocus(); }));
    user.selectAll();
    user.type(QStringLiteral("1h"), { XK_Return });
    // Return tidies the typed duration into clock form.
    ASSERT_TRUE(processEventsUntil([&] {
        return duration->text() == QStringLiteral("1:00")
            && note->toPlainText() == QStringLiteral("Planted the fern beds");
    })) << duration->text().toStdString()
        << " / " << note->toPlainText().toStdString();
    const QString editorShot = keepScreenshot(QStringLiteral("editor-in-popover"));
    std::cout << "Screenshot of the entry editor: " << editorShot.toStdString() << std::endl;

    QAbstractButton* save = shownButton(editor, QStringLiteral("Save changes"));
    ASSERT_TRUE(save);
    user.click(*save);
    ASSERT_TRUE(processEventsUntil([&] { return !view.editor(); }));

    // One patch carried every field.
    const std::vector<FakeService::Request> patches = requestsTo(service, "PATCH", patchPath);
    ASSERT_EQ(patches.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(patches.front().body).object();
    EXPECT_EQ(body["note"].toString(), QStringLiteral("Planted the fern beds"));
    EXPECT_EQ(body["durationSeconds"].toInteger(), 3600);
    EXPECT_EQ(body["projectId"].toString(), QStringLiteral("p1"));
    EXPECT_EQ(body["taskId"].toString(), QStringLiteral("t2"));
    EXPECT_EQ(body["workDate"].toString(), QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
    EXPECT_TRUE(patches.front().hasHeader("Idempotency-Key"));
    EXPECT_EQ(delegate->model().state().lastError, std::nullopt) << delegate->model().state().lastError->toStdString();
}

TEST_F(PanelEndToEnd, ADeleteConfirmedOnItsCardReachesTheServiceOnce)
{
    UserInput user;
    ASSERT_TRUE(user.isOpen());
    service.on("GET", statePath).clear().reply(200, serverState("r1", earlierEntries(timerStart)));
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    TallyfernMenuBarView& view = openThePopoverOnTheDay(2);
    const QByteArray deletePath = "/api/v1/time-entries/srv-entry-2";
    service.on("DELETE", deletePath).reply(204);

    // The row's menu offers "Delete", which asks first.
    QWidget* row = view.entryList().rowWidget(QStringLiteral("srv-entry-2"));
    ASSERT_TRUE(row);
    user.rightClick(*row);
    QMenu* menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction* remove = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Delete"))
            remove = action;
    }
    ASSERT_TRUE(remove);
    user.clickAt(user.onScreen(*menu, menu->actionGeometry(remove).center()));
    ASSERT_TRUE(processEventsUntil([&] { return view.deletePrompt() && view.deletePrompt()->isVisible(); }));
    EXPECT_TRUE(requestsTo(service, "DELETE", deletePath).empty());
    const QString cardShot = keepScreenshot(QStringLiteral("delete-card-in-popover"));
    std::cout << "Screenshot of the delete card: " << cardShot.toStdString() << std::endl;

    // Return does not delete; the card's own button does, once.
    user.type(QString(), { XK_Return });
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(view.deletePrompt());
    service.on("GET", statePath)
        .reply(200, serverState("r2", earlierEntries(timerStart).replace("srv-entry-2", "gone")));
    user.click(*view.deletePrompt()->deleteButton());
    ASSERT_TRUE(processEventsUntil([&] { return !requestsTo(service, "DELETE", deletePath).empty(); }));
    EXPECT_FALSE(view.deletePrompt());
    EXPECT_TRUE(delegate->menuBarController()->popover().isVisible());
    // The model settles and the popover stays open; still only the one request.
    ASSERT_TRUE(processEventsUntil([&] { return !delegate->model().state().isActionBusy; }));
    EXPECT_EQ(requestsTo(service, "DELETE", deletePath).size(), 1u);
    EXPECT_EQ(delegate->model().state().lastError, std::nullopt) << delegate->model().state().lastError->toStdString();

    // The footer's preferences button closes the popover and brings up the one preferences window.
    user.click(*view.footer().preferencesButton());
    ASSERT_TRUE(processEventsUntil([&] {
        return delegate->settingsWindow() && delegate->settingsWindow()->isVisible()
            && !delegate->menuBarController()->popover().isVisible();
    }));
    EXPECT_EQ(delegate->settingsWindow()->windowTitle(), QStringLiteral("Tallyfern Preferences"));
    SettingsWindow* settings = delegate->settingsWindow();
    delegate->showSettings();
    EXPECT_EQ(delegate->settingsWindow(), settings);
}

// Counts the times a window is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget& window) { window.installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(PanelEndToEnd, AnIdlePromptOpensThePopoverOnceAndIgnoreKeepsTheTimeWithoutStopping)
{
    UserInput user;
    ASSERT_TRUE(user.isOpen());
    // A timer that has run for three hours, so that two hours and five minutes of it can be idle.
    const Instant started = Instant::fromUnix(clock.now().seconds() - 3 * 3600);
    service.on("GET", statePath).reply(200, serverState("r2", {}, runningTimer(started)));
    QByteArray resolved = R"({"timer": )" + runningTimer(started) + "}";
    resolved.replace("@TODAY@", QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toUtf8());
    service.on("POST", "/api/v1/timers/srv-timer/idle-resolution").reply(200, resolved);
    service.on("POST", "/api/v1/time-entries/srv-entry/idle-resolution").reply(200, resolved);
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    MenuBarController* controller = delegate->menuBarController();
    ASSERT_TRUE(controller);
    TrackerAppModel& model = delegate->model();
    ASSERT_TRUE(processEventsUntil([&] { return service.requestCount() >= 2 && !model.state().isSyncing; }));
    // The service's first answer is the fixture's shorter timer; the next one is this test's.
    runCommand(controller, model.refresh());
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<TimeEntry>& current = model.state().currentEntry;
        // Read against the service's own clock, which answers with the date it was scripted at.
        return !model.state().isSyncing && current && current->startedAt.secondsSince(timerStart) < -3600;
    }));
    PopoverWindow& popover = controller->popover();
    ShowCounter opened(popover);
    TallyfernMenuBarView& view = controller->popoverView();

    // Idle for 7,500 seconds; the user comes back and the popover opens by itself with the
    // decision.
    model.beginIdleReview(7500, clock.now());
    ASSERT_TRUE(model.activeIdlePrompt());
    EXPECT_EQ(model.activeIdlePrompt()->idleSeconds, 7500);
    EXPECT_FALSE(popover.isVisible());
    model.freezeIdleDecision(clock.now());
    ASSERT_TRUE(processEventsUntil([&] {
        return popover.isVisible() && view.currentScreen() == MenuBarScreen::idleDecision
            && shownButton(view, QStringLiteral("Ignore"));
    }));
    EXPECT_EQ(opened.shows, 1);
    ASSERT_TRUE(processEventsUntil([&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); }));
    const QString idleShot = keepScreenshot(QStringLiteral("idle-panel-in-popover"));
    std::cout << "Screenshot of the idle decision: " << idleShot.toStdString() << std::endl;

    // Closed without a decision, it does not open again for the same prompt, whatever changes.
    popover.performClose();
    ASSERT_TRUE(processEventsUntil([&] { return !popover.isVisible(); }));
    const int before = service.requestCount();
    runCommand(controller, model.refresh());
    ASSERT_TRUE(processEventsUntil([&] { return service.requestCount() > before && !model.state().isSyncing; }));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(opened.shows, 1);
    ASSERT_TRUE(model.activeIdlePrompt());

    // Opened again by the user, "Ignore" keeps the recorded time and the timer runs on.
    controller->showPopover();
    QAbstractButton* ignore = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return popover.isVisible() && popover.windowHandle()->isExposed()
            && (ignore = shownButton(view, QStringLiteral("Ignore"))) && ignore->isEnabled();
    }));
    user.click(*ignore);
    std::vector<FakeService::Request> decisions;
    ASSERT_TRUE(processEventsUntil([&] {
        decisions.clear();
        for (const FakeService::Request& request : service.requests()) {
            if (request.method == "POST" && request.target.endsWith("/idle-resolution"))
                decisions.push_back(request);
        }
        return !decisions.empty() && !model.activeIdlePrompt();
    })) << model.state().lastError.value_or(QString()).toStdString();
    ASSERT_EQ(decisions.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(decisions.front().body).object();
    EXPECT_EQ(body["resolution"].toString(), QStringLiteral("keep"));
    EXPECT_EQ(body["idleSeconds"].toInteger(), 7500);
    EXPECT_FALSE(body["stopTimer"].toBool());
    EXPECT_TRUE(requestsTo(service, "POST", "/api/v1/timers/stop").empty());
    EXPECT_FALSE(stopUpload());
    ASSERT_TRUE(processEventsUntil([&] { return view.currentScreen() == MenuBarScreen::tracker; }));
    EXPECT_TRUE(model.state().currentEntry && model.state().currentEntry->isRunning());
    EXPECT_EQ(model.state().lastError, std::nullopt) << model.state().lastError->toStdString();
}

// The running timer of the entry `id` that this computer started on Moss & Stone's edging, as
// the service shows it once it has the events: each segment from its start to its end, the last
// one still open.
QByteArray edgingTimer(
    const QString& id, const QString& note, const std::vector<Instant>& segmentBounds, const QByteArray& version)
{
    QJsonArray segments;
    qint64 closedSeconds = 0;
    for (std::size_t at = 0; at < segmentBounds.size(); at += 2) {
        QJsonObject segment { { QStringLiteral("id"), QStringLiteral("seg-%1").arg(at / 2 + 1) },
            { QStringLiteral("startedAt"), QString::fromUtf8(wireDate(segmentBounds[at])) } };
        if (at + 1 < segmentBounds.size()) {
            segment[QStringLiteral("endedAt")] = QString::fromUtf8(wireDate(segmentBounds[at + 1]));
            closedSeconds += segmentBounds[at + 1].wholeSecondsSince(segmentBounds[at]);
        }
        segments.append(segment);
    }
    const QJsonObject timer {
        { QStringLiteral("id"), id },
        { QStringLiteral("entryId"), id },
        { QStringLiteral("offlineVersion"), QString::fromUtf8(version) },
        { QStringLiteral("status"), QStringLiteral("running") },
        { QStringLiteral("projectId"), QStringLiteral("p2") },
        { QStringLiteral("taskId"), QStringLiteral("t3") },
        { QStringLiteral("note"), note },
        { QStringLiteral("workDate"), QStringLiteral("@TODAY@") },
        { QStringLiteral("startedAt"), QString::fromUtf8(wireDate(segmentBounds.front())) },
        { QStringLiteral("totalDurationSeconds"), closedSeconds },
        { QStringLiteral("segments"), segments },
        { QStringLiteral("project"), QJsonObject { { "id", "p2" }, { "name", "Moss & Stone" } } },
        { QStringLiteral("client"), QJsonObject { { "id", "c1" }, { "name", "Glade" } } },
        { QStringLiteral("task"), QJsonObject { { "id", "t3" }, { "name", "Edging" } } },
    };
    return QJsonDocument(timer).toJson(QJsonDocument::Compact);
}

// The events of every batch uploaded so far, batch by batch, with the request that carried it.
std::vector<std::pair<FakeService::Request, QJsonObject>> uploadedBatches(const FakeService& service)
{
    std::vector<std::pair<FakeService::Request, QJsonObject>> batches;
    for (const FakeService::Request& request : requestsTo(service, "POST", uploadPath))
        batches.emplace_back(request, QJsonDocument::fromJson(request.body).object());
    return batches;
}

Instant eventTime(const QJsonValue& event)
{
    return Instant::fromDateTime(QDateTime::fromString(event["at"].toString(), Qt::ISODateWithMs));
}

// A timer's time as the tray item shows it: with seconds, or without.
bool isClockText(const QString& text, bool withSeconds)
{
    static const QRegularExpression seconds(QStringLiteral("^\\d+:\\d\\d:\\d\\d$"));
    static const QRegularExpression minutes(QStringLiteral("^\\d+:\\d\\d$"));
    return (withSeconds ? seconds : minutes).match(text).hasMatch();
}

// Keeps a screenshot of one step of the walk and names it in the output.
void keepStep(const QString& name, const char* what)
{
    const QString path = keepScreenshot(QStringLiteral("first-day-") + name);
    EXPECT_FALSE(path.isEmpty()) << what;
    std::cout << "Screenshot, " << what << ": " << path.toStdString() << std::endl;
}

// A user's first day, through the tray item and the popover: signed out, signed in through the
// browser, a timer started on a chosen project and task, stopped and started again while the
// service cannot be reached, synced in one batch once it can, edited, an idle period answered,
// a preference changed, and the program quit.
TEST_F(PanelEndToEnd, AUsersFirstDayFromSigningInToQuitting)
{
    UserInput user;
    ASSERT_TRUE(user.isOpen());
    const QByteArray assignments = fernAssignment + ", " + mossAssignment;
    savedSession.reset();
    service.on("POST", "/token")
        .reply(200,
            R"({"accessToken": "tok-1", "expiresIn": 28800, "email": "ada@tallyfern.example", )"
            R"("displayName": "Ada Fern"})");
    service.on("GET", preferencesPath)
        .clear()
        .reply(200, R"({"revision": "p1", "preferences": {"seconds": true, "idleMinutes": 5, "longMinutes": 480}})");
    service.on("GET", statePath).clear().reply(200, serverState("r1", {}, {}, assignments, clock.now()));
    ASSERT_EQ(delegate->applicationDidFinishLaunching(), std::nullopt);
    MenuBarController* controller = delegate->menuBarController();
    StatusNotifierItem* tray = delegate->trayItem();
    ASSERT_TRUE(controller && tray);
    const QString itemName = tray->serviceName();
    TrackerAppModel& model = delegate->model();
    PopoverWindow& popover = controller->popover();
    TallyfernMenuBarView& view = controller->popoverView();
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<QStringList> items = panel.registeredItems();
        return items && items->filter(tray->serviceName()).size() == 1;
    })) << panel.log().toStdString();
    ItemClient item(tray->serviceName());

    // Signed out: the sign-in opens in the browser at start. A click on the item opens the
    // popover under it, which says so.
    ASSERT_TRUE(processEventsUntil([&] { return browser.opened.size() == 1; }));
    std::optional<QPoint> icon;
    ASSERT_TRUE(processEventsUntil([&] { return (icon = itemIconOnThePanel()).has_value(); }));
    item.click(QStringLiteral("Activate"), *icon);
    ASSERT_TRUE(processEventsUntil([&] {
        return popover.isVisible() && popover.windowHandle() && popover.windowHandle()->isExposed()
            && view.currentScreen() == MenuBarScreen::signedOut;
    }));
    keepStep(QStringLiteral("1-signed-out"), "signed out, the sign-in waiting in the browser");

    // Signed in through the browser: an empty day.
    ASSERT_NO_FATAL_FAILURE(completeTheBrowserSignIn(browser.opened.back()));
    ASSERT_TRUE(processEventsUntil([&] {
        return view.currentScreen() == MenuBarScreen::tracker && !model.state().isSyncing
            && model.state().assignments.size() == 2;
    }));
    EXPECT_TRUE(view.entryList().rowOrder().isEmpty());
    keepStep(QStringLiteral("2-signed-in"), "signed in, nothing tracked yet");

    // "+" opens the composer; the user picks Moss & Stone, then its task, through the searches.
    user.click(*view.footer().startButton());
    ASSERT_TRUE(processEventsUntil([&] { return view.composer() && view.composer()->isVisible(); }));
    QuickTimeEntryView& composer = *view.composer();
    ProjectTaskPicker& picker = *composer.picker();
    const QList<ProjectTaskPickerSelector*> selectors = picker.findChildren<ProjectTaskPickerSelector*>();
    ASSERT_EQ(selectors.size(), 2);
    user.click(*selectors.front());
    ASSERT_TRUE(processEventsUntil([&] { return picker.panel() && picker.panel()->searchField()->hasFocus(); }));
    user.type(QStringLiteral("moss"));
    ASSERT_TRUE(processEventsUntil([&] {
        return picker.query() == QStringLiteral("moss") && !picker.panel()->optionRect(0).isEmpty()
            && picker.panel()->optionRect(1).isEmpty();
    }));
    user.clickAt(user.onScreen(*picker.panel(), picker.panel()->optionRect(0).center()));
    ASSERT_TRUE(processEventsUntil([&] {
        return picker.activeField() == ProjectTaskPicker::Field::task && !picker.panel()->optionRect(0).isEmpty();
    }));
    keepStep(QStringLiteral("3-picking-the-task"), "the composer's task list for Moss & Stone");
    user.clickAt(user.onScreen(*picker.panel(), picker.panel()->optionRect(0).center()));
    ASSERT_TRUE(processEventsUntil([&] { return !picker.activeField(); }));
    ASSERT_EQ(composer.assignmentID(), QStringLiteral("a2"));

    // "Start timer" records the start; it reaches the service in a batch, whose answer waits
    // until the service's state can name the new entry.
    FakeService::Gate firstSync = service.gate();
    service.on("POST", uploadPath)
        .clear()
        .reply(FakeService::Answer::json(200, R"({"revision": "r2"})").withGate(firstSync));
    QAbstractButton* start = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] { return (start = shownButton(composer, QStringLiteral("Start timer"))) && start->isEnabled(); }));
    user.click(*start);
    ASSERT_TRUE(processEventsUntil([&] { return uploadedBatches(service).size() == 1; }));
    const QJsonArray started = uploadedBatches(service).front().second["events"].toArray();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0]["kind"].toString(), QStringLiteral("start"));
    EXPECT_EQ(started[0]["projectId"].toString(), QStringLiteral("p2"));
    EXPECT_EQ(started[0]["taskId"].toString(), QStringLiteral("t3"));
    const QString entry = started[0]["entryId"].toString();
    const Instant firstStart = eventTime(started[0]);
    service.on("GET", statePath)
        .clear()
        .reply(200, serverState("r2", {}, edgingTimer(entry, {}, { firstStart }, "v1"), assignments, clock.now()));
    firstSync.open();
    ASSERT_TRUE(processEventsUntil([&] {
        return !view.composer() && view.entryList().rowOrder() == QStringList { entry } && !model.state().isSyncing;
    })) << view.entryList().rowOrder().join(',').toStdString();

    // The tray item's label counts the seconds.
    QString shown;
    ASSERT_TRUE(processEventsUntil([&] { return isClockText(shown = item.label(), true); })) << shown.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return item.label() != shown && isClockText(item.label(), true); }))
        << shown.toStdString();
    keepStep(QStringLiteral("4-running"), "the timer running, its seconds on the panel");

    // The service goes away; the user's refresh finds it gone and the band says so. The row's
    // button then stops the timer and starts it again: both are kept on this computer for one
    // batch, since no upload is tried while the layer waits after the failure. The clock stands
    // still meanwhile, so that a busy machine cannot outlast that wait between the two clicks.
    clock.hold();
    service.refuseConnections();
    const qsizetype reachedBefore = service.requestCount();
    user.click(*view.footer().refreshButton());
    ASSERT_TRUE(processEventsUntil([&] {
        return view.offlineBanner().isVisible() && view.offlineBanner().presentation().banner == OfflineBanner::offline
            && !model.state().isSyncing;
    }));
    auto* row = qobject_cast<EntryRowView*>(view.entryList().rowWidget(entry));
    ASSERT_TRUE(row);
    user.click(*row->timerButton());
    ASSERT_TRUE(
        processEventsUntil([&] { return !(model.state().currentEntry && model.state().currentEntry->isRunning()); }));
    ASSERT_TRUE(processEventsUntil([&] {
        row = qobject_cast<EntryRowView*>(view.entryList().rowWidget(entry));
        return row && row->timerButton() && row->timerButton()->isVisible() && row->timerButton()->isEnabled();
    }));
    user.click(*row->timerButton());
    ASSERT_TRUE(processEventsUntil([&] {
        return model.state().currentEntry && model.state().currentEntry->isRunning() && !model.state().isActionBusy;
    }));
    EXPECT_TRUE(view.offlineBanner().isVisible());
    EXPECT_EQ(view.offlineBanner().presentation().text, QStringLiteral("Offline - Time saved on this computer"));
    EXPECT_EQ(service.requestCount(), reachedBefore);
    keepStep(QStringLiteral("5-offline"), "offline, the stop and the new start kept on this computer");

    // Back: the user refreshes, and one batch with both events reaches the service under its id as
    // the idempotency key.
    FakeService::Gate secondSync = service.gate();
    service.on("POST", uploadPath)
        .clear()
        .reply(FakeService::Answer::json(200, R"({"revision": "r3"})").withGate(secondSync));
    service.acceptConnections();
    clock.release();
    user.click(*view.footer().refreshButton());
    ASSERT_TRUE(processEventsUntil([&] { return uploadedBatches(service).size() == 2; }));
    const auto [carrier, batch] = uploadedBatches(service).back();
    const QJsonArray offline = batch["events"].toArray();
    ASSERT_EQ(offline.size(), 2);
    EXPECT_EQ(offline[0]["kind"].toString(), QStringLiteral("stop"));
    EXPECT_EQ(offline[0]["entryId"].toString(), entry);
    EXPECT_EQ(offline[0]["expectedVersion"].toString(), QStringLiteral("v1"));
    EXPECT_EQ(offline[1]["kind"].toString(), QStringLiteral("resume"));
    EXPECT_EQ(offline[1]["entryId"].toString(), entry);
    EXPECT_FALSE(batch["id"].toString().isEmpty());
    EXPECT_EQ(QString::fromUtf8(carrier.header("Idempotency-Key")), batch["id"].toString());
    const std::vector<Instant> synced { firstStart, eventTime(offline[0]), eventTime(offline[1]) };
    service.on("GET", statePath)
        .clear()
        .reply(200, serverState("r3", {}, edgingTimer(entry, {}, synced, "v3"), assignments, clock.now()));
    secondSync.open();
    ASSERT_TRUE(processEventsUntil([&] {
        return view.offlineBanner().isVisible()
            && view.offlineBanner().presentation().text == QStringLiteral("Back online - All time synced");
    })) << view.offlineBanner().presentation().text.toStdString();
    EXPECT_EQ(uploadedBatches(service).size(), 2u);
    keepStep(QStringLiteral("6-back-online"), "back online, all time synced");

    // A double click opens the running entry's editor; the note goes to the service as a patch.
    const QByteArray patchPath = "/api/v1/time-entries/" + entry.toUtf8();
    const QString note = QStringLiteral("Edged the moss beds");
    QByteArray edited = R"({"entry": {"id": ")" + entry.toUtf8() + R"(", "timerId": ")" + entry.toUtf8()
        + R"(", "projectId": "p2", "taskId": "t3", "note": "Edged the moss beds", "workDate": "@TODAY@", )"
          R"("startedAt": ")"
        + wireDate(firstStart)
        + R"(", "project": {"id": "p2", "name": "Moss & Stone"}, )"
          R"("client": {"id": "c1", "name": "Glade"}, "task": {"id": "t3", "name": "Edging"}}})";
    service.on("PATCH", patchPath)
        .reply(200, edited.replace("@TODAY@", clock.now().toDateTimeUtc().date().toString(Qt::ISODate).toUtf8()));
    service.on("GET", statePath)
        .clear()
        .reply(200, serverState("r4", {}, edgingTimer(entry, note, synced, "v4"), assignments, clock.now()));
    user.click(*view.entryList().rowWidget(entry), 2);
    ASSERT_TRUE(processEventsUntil([&] { return view.editor() && view.editor()->isVisible(); }));
    EditManualEntryView& editor = *view.editor();
    QPlainTextEdit* noteField = shownChild<QPlainTextEdit>(editor,
        [](const QPlainTextEdit& field) { return field.placeholderText() == QStringLiteral("Notes (optional)"); });
    ASSERT_TRUE(noteField);
    user.click(*noteField);
    ASSERT_TRUE(processEventsUntil([&] { return noteField->hasFocus(); }));
    user.type(QStringLiteral("Edged the moss beds"));
    ASSERT_TRUE(processEventsUntil([&] { return noteField->toPlainText() == note; }));
    keepStep(QStringLiteral("7-editing"), "the running entry's editor with the new note");
    QAbstractButton* save = shownButton(editor, QStringLiteral("Save changes"));
    ASSERT_TRUE(save);
    user.click(*save);
    ASSERT_TRUE(processEventsUntil([&] { return !view.editor() && !requestsTo(service, "PATCH", patchPath).empty(); }));
    const std::vector<FakeService::Request> patches = requestsTo(service, "PATCH", patchPath);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(patches.front().body).object()["note"].toString(), note);
    EXPECT_TRUE(patches.front().hasHeader("Idempotency-Key"));
    ASSERT_TRUE(processEventsUntil([&] {
        return model.state().currentEntry && model.state().currentEntry->note == note && !model.state().isSyncing;
    }));

    // The user leaves the popover and the computer for six minutes. Back, the popover opens by
    // itself with the idle decision, and "Ignore" keeps the time on the running timer.
    popover.performClose();
    ASSERT_TRUE(processEventsUntil([&] { return !popover.isVisible(); }));
    clock.skip(std::chrono::minutes(6));
    service.on("GET", statePath)
        .clear()
        .reply(200, serverState("r5", {}, edgingTimer(entry, note, synced, "v5"), assignments, clock.now()));
    const QByteArray resolved = R"({"timer": )"
        + edgingTimer(entry, note, synced, "v5")
              .replace("@TODAY@", clock.now().toDateTimeUtc().date().toString(Qt::ISODate).toUtf8())
        + "}";
    service.on("POST", "/api/v1/timers/" + entry.toUtf8() + "/idle-resolution").reply(200, resolved);
    service.on("POST", patchPath + "/idle-resolution").reply(200, resolved);
    model.beginIdleReview(360, clock.now());
    ASSERT_TRUE(model.activeIdlePrompt());
    model.freezeIdleDecision(clock.now());
    QAbstractButton* ignore = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return popover.isVisible() && popover.windowHandle()->isExposed()
            && view.currentScreen() == MenuBarScreen::idleDecision
            && (ignore = shownButton(view, QStringLiteral("Ignore"))) && ignore->isEnabled();
    }));
    keepStep(QStringLiteral("8-idle"), "back after six idle minutes, the decision open");
    user.click(*ignore);
    std::vector<FakeService::Request> decisions;
    ASSERT_TRUE(processEventsUntil([&] {
        decisions.clear();
        for (const FakeService::Request& request : service.requests())
            if (request.method == "POST" && request.target.endsWith("/idle-resolution"))
                decisions.push_back(request);
        return !decisions.empty() && !model.activeIdlePrompt() && view.currentScreen() == MenuBarScreen::tracker;
    })) << decisions.size()
        << " decisions sent, the prompt " << (model.activeIdlePrompt() ? "still" : "no longer") << " active, screen "
        << static_cast<int>(view.currentScreen())
        << ", error: " << model.state().lastError.value_or(QString()).toStdString();
    ASSERT_EQ(decisions.size(), 1u);
    const QJsonObject decision = QJsonDocument::fromJson(decisions.front().body).object();
    EXPECT_EQ(decision["resolution"].toString(), QStringLiteral("keep"));
    EXPECT_EQ(decision["idleSeconds"].toInteger(), 360);
    EXPECT_TRUE(model.state().currentEntry && model.state().currentEntry->isRunning());
    // Answered, the period is not also saved time to review.
    EXPECT_NE(view.offlineBanner().presentation().banner, OfflineBanner::review);
    EXPECT_TRUE(model.state().savedIdlePrompts.empty());

    // In the preferences the user turns the seconds off: the service learns it, and the panel
    // shows hours and minutes.
    const QByteArray changed
        = R"({"revision": "p2", "preferences": {"seconds": false, "idleMinutes": 5, "longMinutes": 480}})";
    service.on("PUT", preferencesPath).reply(200, changed);
    service.on("GET", preferencesPath).clear().reply(200, changed);
    user.click(*view.footer().preferencesButton());
    ASSERT_TRUE(processEventsUntil([&] {
        return delegate->settingsWindow() && delegate->settingsWindow()->isVisible()
            && delegate->settingsWindow()->windowHandle()->isExposed();
    }));
    QCheckBox* seconds = shownChild<QCheckBox>(*delegate->settingsWindow(),
        [](const QCheckBox& box) { return box.text() == QStringLiteral("Show seconds in timer displays"); });
    ASSERT_TRUE(seconds);
    ASSERT_TRUE(seconds->isChecked());
    // On the box, at the row's start: the row is wider than what takes a click.
    user.clickAt(user.onScreen(*seconds, QPoint(seconds->height() / 2, seconds->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return !requestsTo(service, "PUT", preferencesPath).empty(); }));
    const QJsonObject update
        = QJsonDocument::fromJson(requestsTo(service, "PUT", preferencesPath).front().body).object();
    EXPECT_FALSE(update["preferences"]["seconds"].toBool(true));
    ASSERT_TRUE(processEventsUntil([&] { return isClockText(shown = item.label(), false); })) << shown.toStdString();
    EXPECT_FALSE(seconds->isChecked());
    // Launch at login writes the desktop's autostart entry, and the switch reads it back.
    QCheckBox* atLogin = shownChild<QCheckBox>(*delegate->settingsWindow(),
        [](const QCheckBox& box) { return box.text() == QStringLiteral("Launch Tallyfern at login"); });
    ASSERT_TRUE(atLogin);
    const XdgAutostartService autostart = XdgAutostartService::forThisApplication();
    ASSERT_FALSE(QFile::exists(autostart.entryPath()));
    user.clickAt(user.onScreen(*atLogin, QPoint(atLogin->height() / 2, atLogin->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(autostart.entryPath()) && atLogin->isChecked(); }));
    keepStep(QStringLiteral("9-preferences"), "the preferences: seconds off, launched at login");
    // Further down: the account, and the desktop's notifications, once their state is known.
    QScrollArea* scroll = delegate->settingsWindow()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    NotificationPermissionView* notifications = delegate->settingsWindow()->findChild<NotificationPermissionView*>();
    ASSERT_TRUE(notifications);
    QLabel* status = notifications->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_TRUE(status);
    ASSERT_TRUE(processEventsUntil(
        [&] { return status->text() != QStringLiteral("Checking notification permissions\u2026"); }));
    keepStep(QStringLiteral("9-preferences-end"), "the end of the preferences");

    // Quit from the account menu of the popover, opened from the item: the program's loop ends
    // with 0 and the session is recorded as ended cleanly.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, delegate.get(),
        &AppDelegate::applicationWillTerminate);
    // The item is where it was at the start; the preferences window may cover the panel's left.
    item.click(QStringLiteral("Activate"), *icon);
    ASSERT_TRUE(processEventsUntil(
        [&] { return popover.isVisible() && popover.windowHandle() && popover.windowHandle()->isExposed(); }));
    EXPECT_TRUE(popover.frameGeometry().contains(QPoint(icon->x(), popover.frameGeometry().center().y())));
    user.click(*view.footer().accountButton());
    QMenu* menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction* quit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Quit Tallyfern"))
            quit = action;
    ASSERT_TRUE(quit);
    keepStep(QStringLiteral("10-quitting"), "the account menu, about to quit");
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(kConditionTimeout);
    user.clickAt(user.onScreen(*menu, menu->actionGeometry(quit).center()));
    EXPECT_EQ(QApplication::exec(), 0);
    giveUp.stop();
    // The loop ended only once the background work had: the reconcile loop is over, not waiting
    // for a turn that will never come.
    EXPECT_TRUE(TrackerAppModelProbe::reconcileTask(model)->isFinished());
    const std::optional<QString> historyFile = [&]() -> std::optional<QString> {
        QDirIterator files(
            directory.path(), { DiagnosticHistory::fileName }, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() ? std::optional(files.next()) : std::nullopt;
    }();
    ASSERT_TRUE(historyFile);
    const DiagnosticHistory history(*historyFile, DiagnosticHistory::applicationMaxEvents,
        DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, clock);
    EXPECT_FALSE(history.isSessionOpen());
    ASSERT_FALSE(history.events().empty());
    EXPECT_EQ(history.events().back().kind, DiagnosticKind::cleanExit);
    EXPECT_EQ(model.state().lastError, std::nullopt) << model.state().lastError->toStdString();

    // Gone from the panel with the program.
    delegate.reset();
    EXPECT_TRUE(processEventsUntil([&] {
        const std::optional<QStringList> items = panel.registeredItems();
        return items && items->filter(itemName).isEmpty();
    }));
}

} // namespace
