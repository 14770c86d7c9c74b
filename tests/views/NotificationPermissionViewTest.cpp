/*
 * Drives NotificationPermissionView inside a real window backed by FakeTrackerModel. It checks
 * when the view reads the notification settings, which rows it shows for each answer, how it asks
 * for permission, and how it opens the desktop's settings. The fixture's launcher starts no
 * process: it records each program and its arguments in starts and returns startSucceeds. Its
 * lookup finds programs under /usr/bin only when they are marked installed. Tests set the model's
 * answer, build the window, and call finishQueuedCalls so replies reach the panel. holdCommands
 * and releaseCommands are used to keep replies pending, so the states in between can be observed.
 */
#include "NotificationPermissionView.h"

#include "DesktopAppearance.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "ProcessEvents.h"
#include "TallyfernColors.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

using Authorization = NotificationAuthorization;

// The expected texts are written out literally, so a change of wording fails these tests.
const QString kChecking = QStringLiteral("Checking notification permissions\u2026");
const QString kOff = QStringLiteral("Notifications are off");
const QString kEnabled = QStringLiteral("Notifications enabled");
const QString kOpenFailed = QStringLiteral("Open your desktop's notification settings to change permissions.");
const QString kRequestFailed = QStringLiteral("Could not request notification permission. Please try again.");

// The panel as the settings window holds it: inside a section of a window that follows the
// appearance. The settings program is GNOME's, found on a PATH the test makes up.
class NotificationPermissionViewTest : public ::testing::Test {
protected:
    // The window owns the panel through its layout, so resetting the window deletes the panel too.
    // Draining queued calls afterwards lets anything this test queued run before the next test
    // starts.
    void TearDown() override
    {
        window.reset();
        finishQueuedCalls();
    }

    // The services are built fresh on each call, so every field except notificationSettings goes
    // back to its default. The new answer applies to the next read the panel makes.
    void answer(NotificationSettings settings)
    {
        FakeTrackerModel::Services services;
        services.notificationSettings = settings;
        model.setServices(services);
    }

    // The start function captures this, so starts and startSucceeds are used at the moment of each
    // click, not when the launcher is built. When not installed, the lookup returns an empty path
    // for every name.
    NotificationSettingsLauncher launcher(bool installed = true)
    {
        return NotificationSettingsLauncher(
            QStringLiteral("GNOME"),
            [installed](const QString& name) { return installed ? QStringLiteral("/usr/bin/") + name : QString(); },
            [this](const QString& program, const QStringList& arguments) {
                starts.push_back(QStringList { program } + arguments);
                // Reading startSucceeds on every call lets a test flip it between two clicks.
                return startSucceeds;
            });
    }

    // Each call replaces the previous window through the unique_ptr, which frees the old one.
    // Showing the window and then draining queued calls lets the panel's first read start and,
    // unless replies are held, finish.
    void build(bool publicEdition = true, bool settingsProgram = true)
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        // The window follows the appearance, so its palettes switch between light and dark. The
        // screenshot test checks those colours.
        DesktopAppearance::follow(window.get());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(20, 20, 20, 20);
        panel = new NotificationPermissionView(model, publicEdition, launcher(settingsProgram));
        column->addWidget(panel);
        column->addStretch();
        window->resize(420, 200);
        window->show();
        finishQueuedCalls();
    }

    // isVisibleTo asks whether the widget would be visible within the window, from its own state
    // and its parents'. The answer holds even if the window is not on screen.
    bool shows(QWidget* widget) const { return widget->isVisibleTo(window.get()); }
    QLabel* status() const { return panel->findChild<QLabel*>(QStringLiteral("status")); }
    QLabel* explanation() const { return panel->findChild<QLabel*>(QStringLiteral("explanation")); }
    QLabel* error() const { return panel->findChild<QLabel*>(QStringLiteral("error")); }
    QPushButton* enable() const { return panel->findChild<QPushButton*>(QStringLiteral("enable")); }
    QPushButton* openSettings() const { return panel->findChild<QPushButton*>(QStringLiteral("openSettings")); }
    // The status text as the user sees it; empty when the row is hidden.
    QString shownStatus() const { return shows(status()) ? status()->text() : QString(); }
    QString shownError() const { return shows(error()) ? error()->text() : QString(); }
    // Reads are counted from the fake model's call log.
    qsizetype reads() const { return model.calls.count(QStringLiteral("notificationSettings")); }

    FakeTrackerModel model;
    std::vector<QStringList> starts;
    bool startSucceeds = true;
    std::unique_ptr<QWidget> window;
    NotificationPermissionView* panel = nullptr;
};

// While replies are held, the panel stays in the checking state after its first read, with no
// settings button. Releasing the replies shows the denied answer. Hiding and showing the window
// must read again, and this time the reply is not held.
TEST_F(NotificationPermissionViewTest, ChecksWhenShownThenShowsWhatTheReadAnswered)
{
    model.holdCommands = true;
    answer({ Authorization::denied, false });
    build();
    EXPECT_GE(reads(), 1);
    EXPECT_EQ(shownStatus(), kChecking);
    EXPECT_FALSE(shows(openSettings()));
    EXPECT_TRUE(shows(explanation()));

    model.releaseCommands();
    finishQueuedCalls();
    EXPECT_EQ(shownStatus(), kOff);
    EXPECT_TRUE(shows(openSettings()));
    EXPECT_EQ(openSettings()->text(), QStringLiteral("Open Notification Settings\u2026"));
    EXPECT_FALSE(openSettings()->autoDefault());
    EXPECT_FALSE(shows(enable()));

    // Shown again (the settings window reopened): read again.
    model.holdCommands = false;
    answer({ Authorization::authorized, true });
    window->hide();
    window->show();
    finishQueuedCalls();
    EXPECT_EQ(shownStatus(), kEnabled);
}

// Only a change to ApplicationActive triggers a read. Becoming inactive must leave both the read
// count and the status alone, even though the answer has changed in the meantime.
TEST_F(NotificationPermissionViewTest, ReadsAgainWhenTheApplicationBecomesActive)
{
    answer({ Authorization::denied, false });
    build();
    ASSERT_EQ(shownStatus(), kOff);

    // Changed in the desktop's settings while the user was away.
    answer({ Authorization::authorized, false });
    const qsizetype before = reads();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    finishQueuedCalls();
    EXPECT_EQ(reads(), before);
    EXPECT_EQ(shownStatus(), kOff);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    finishQueuedCalls();
    EXPECT_EQ(reads(), before + 1);
    // Authorised without alerts reads as alerts off, not as enabled.
    EXPECT_EQ(shownStatus(), QStringLiteral("Notification alerts are off"));
}

// While the request is held, the button is disabled, so the second click asks nothing more. After
// the request returns, the panel reads the settings again and shows the new answer instead of the
// button.
TEST_F(NotificationPermissionViewTest, EnableAsksOnceThenShowsWhatTheUserChose)
{
    answer({});
    build();
    ASSERT_TRUE(shows(enable()));
    EXPECT_EQ(enable()->text(), QStringLiteral("Enable notifications\u2026"));
    EXPECT_FALSE(shows(status()));

    model.holdCommands = true;
    enable()->click();
    EXPECT_FALSE(enable()->isEnabled());
    enable()->click();
    EXPECT_EQ(model.calls.count(QStringLiteral("requestNotificationPermission")), 1);

    model.holdCommands = false;
    answer({ Authorization::authorized, true });
    model.releaseCommands();
    finishQueuedCalls();
    // The last call being a read shows that the panel rereads after a request rather than relying
    // on the request's result.
    EXPECT_EQ(model.calls.last(), QStringLiteral("notificationSettings"));
    EXPECT_EQ(shownStatus(), kEnabled);
    EXPECT_FALSE(shows(enable()));
    EXPECT_TRUE(shows(openSettings()));
}

// commandAnswer set to false makes the fake report a failed request. The error shows, the settings
// are read again, and the enable button comes back enabled. A new click clears the message at
// once, before its own request completes.
TEST_F(NotificationPermissionViewTest, FailedRequestShowsTheMessageUntilTheNextRequest)
{
    answer({});
    build();
    model.commandAnswer = false;
    enable()->click();
    finishQueuedCalls();
    EXPECT_EQ(shownError(), kRequestFailed);
    // Read again afterwards; still nobody asked, so the button is back.
    EXPECT_EQ(model.calls.last(), QStringLiteral("notificationSettings"));
    ASSERT_TRUE(shows(enable()));
    EXPECT_TRUE(enable()->isEnabled());

    model.holdCommands = true;
    enable()->click();
    EXPECT_EQ(shownError(), QString());
    // The held request is let go here, so no reply is left pending when the fixture tears down.
    model.holdCommands = false;
    model.releaseCommands();
    finishQueuedCalls();
}

// Each recorded start is the path from the lookup followed by the arguments. A failed start shows
// the fallback message. A later successful start leaves that message in place, so starts grows to
// three while the message stays shown.
TEST_F(NotificationPermissionViewTest, OpensTheDesktopsSettingsAndSaysWhatToDoWhenTheyDoNotOpen)
{
    answer({ Authorization::denied, false });
    build();
    openSettings()->click();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.front(),
        (QStringList { QStringLiteral("/usr/bin/gnome-control-center"), QStringLiteral("notifications") }));
    EXPECT_EQ(shownError(), QString());

    startSucceeds = false;
    openSettings()->click();
    EXPECT_EQ(shownError(), kOpenFailed);
    // A later start that works leaves the message.
    startSucceeds = true;
    openSettings()->click();
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_EQ(shownError(), kOpenFailed);
}

TEST_F(NotificationPermissionViewTest, WithoutASettingsProgramThereIsNoSettingsButton)
{
    answer({ Authorization::denied, false });
    // false for the settings program makes the lookup find nothing, so there is nothing to open.
    build(true, false);
    EXPECT_EQ(shownStatus(), kOff);
    EXPECT_FALSE(shows(openSettings()));
}

// Built as the other edition, the panel makes no model call at all, not even after the application
// becomes active.
TEST_F(NotificationPermissionViewTest, OtherEditionNeverReadsOrAsksAndSaysSo)
{
    answer({ Authorization::authorized, true });
    build(false);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    finishQueuedCalls();
    EXPECT_TRUE(model.calls.isEmpty());
    EXPECT_EQ(shownStatus(), QStringLiteral("Notifications are not used in this edition."));
    EXPECT_FALSE(shows(enable()));
    EXPECT_FALSE(shows(openSettings()));
    EXPECT_FALSE(shows(explanation()));
}

// Two reads are held, then the panel is deleted, and only then are the replies released. The
// QPointer confirms the delete happened. The test passes only if the late replies never touch the
// freed panel.
TEST_F(NotificationPermissionViewTest, ReadThatEndsAfterThePanelIsGoneIsDropped)
{
    model.holdCommands = true;
    answer({ Authorization::authorized, true });
    build();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_GE(reads(), 2);
    const QPointer<NotificationPermissionView> gone = panel;
    delete panel;
    ASSERT_TRUE(gone.isNull());
    model.releaseCommands();
    finishQueuedCalls();
    // The reads ended into a panel that no longer exists; the sanitizer build fails on a touch.
    EXPECT_FALSE(window->findChild<NotificationPermissionView*>());
}

// Screenshots for people to look at, under screenshots/ in the build folder: the panel in its
// section, enabled and off with a message, light and then dark.
TEST_F(NotificationPermissionViewTest, Screenshots)
{
    // TALLYFERN_BUILD_DIR is a string literal, joined with the suffix by adjacent-literal
    // concatenation.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    struct Shot {
        const char* name;
        NotificationSettings settings;
        bool failedOpen;
    };
    const Shot shots[] = {
        { "notification-permission-enabled", { Authorization::authorized, true }, false },
        { "notification-permission-off", { Authorization::denied, false }, true },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // The appearance starts light. The palette checks after keepLightAndDark expect the dark
        // colours, so the window is left in dark once both shots are taken.
        FixedAppearance appearance(Appearance::light);
        answer(shot.settings);
        startSucceeds = !shot.failedOpen;
        // build replaces the previous shot's window, so each shot gets a fresh panel that reads
        // its own answer.
        build();
        // The off shot clicks the settings button while starts fail, so the fallback message
        // appears in its picture.
        if (shot.failedOpen)
            openSettings()->click();
        finishQueuedCalls();
        const auto [light, dark, kept] = keepLightAndDark(*window, appearance, folder, QLatin1String(shot.name));
        EXPECT_TRUE(kept);
        EXPECT_EQ(status()->palette().color(QPalette::WindowText), tallyfernLabel(Appearance::dark));
        EXPECT_EQ(explanation()->palette().color(QPalette::WindowText), tallyfernSecondaryLabel(Appearance::dark));
    }
}

} // namespace
