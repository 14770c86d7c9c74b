/*
 * Drives the real preferences window over a fake tracker model. It checks that the controls show
 * what the model stores and send the user's changes back as calls. Each test seeds the fake's
 * state, services or readiness, and build wraps a PreferencesView in a SettingsWindow and shows
 * it. publish changes state, and finishQueuedCalls lets queued updates reach the widgets before
 * anything is checked. Controls are found by object name and input arrives as real key events,
 * while the fake records each call by name along with the last text, number or flag it received.
 */
#include "PreferencesView.h"

#include "AppBuildInfo.h"
#include "DesktopAppearance.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "MinuteStepper.h"
#include "ProcessEvents.h"
#include "SettingsWindow.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

// The bundle keys the build line reads; the support test expects "1.4.2" and "417" to appear in
// it.
const QVariantMap bundleInfo { { "CFBundleShortVersionString", "1.4.2" }, { "CFBundleVersion", "417" } };
// The reason a workspace switch is refused. Tests put it into readiness and expect the switch
// disabled with this text shown.
const QString blocked = QStringLiteral("Stop your timer before switching workspaces.");

// The designated initializers must follow UserSession's member order; only the workspace name
// changes between uses.
UserSession session(std::optional<QString> workspaceName)
{
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada.lovelace@analytical-engines.example"),
        .displayName = QStringLiteral("Ada Lovelace"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = Instant(),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = QStringLiteral("w1"),
        .workspaceName = std::move(workspaceName) };
}

// The tests that install this configuration expect the account section to show the workspace name
// and the switch button.
ServerConfiguration publicCustomerServer()
{
    return ServerConfiguration(QStringLiteral("https://public.fernbrook.example"), true,
        ServerDeployment {
            .productionHost = QStringLiteral("time.fernbrook.example"),
            .secondPublicHost = QStringLiteral("public.fernbrook.example"),
            .stagingHost = QStringLiteral("preview.fernbrook.example"),
            .productionAppIdentifier = QStringLiteral("example.fernbrook.Time"),
            .stagingAppIdentifier = QStringLiteral("example.fernbrook.Time.preview"),
        });
}

// The fake's service values with `change` made to its defaults.
FakeTrackerModel::Services services(const std::function<void(FakeTrackerModel::Services&)>& change)
{
    FakeTrackerModel::Services values;
    change(values);
    return values;
}

// Types into the focused part of `target` as a user would, replacing what it holds.
void typeInto(QWidget* target, const QString& text)
{
    // Selecting all first makes the first typed character replace the old value; without it the
    // digits would be appended to it.
    if (auto* field = target->findChild<QLineEdit*>())
        field->selectAll();
    // Each character goes as its own key press that carries only text and key code 0, so the
    // widget's input handling and validation see it as typed.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &press);
    }
}

// Sends one key press with no text, used for Return, Up and Down.
void press(QWidget* target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The window as the application shows it, over a fake model, with a stand-in notification panel.
class PreferencesViewTest : public ::testing::Test {
protected:
    // Starts from 300 idle seconds, 120 long-timer minutes and a signed-in session, so the idle
    // field reads 5 until a test changes it.
    void SetUp() override
    {
        TrackerState state;
        state.preferences.idleThresholdSeconds = 300;
        state.preferences.longTimerMinutes = 120;
        state.authState = AuthState::signedIn(session(QStringLiteral("Fernbrook Studio")));
        model.setState(state);
    }

    // The window goes first and the queue is drained after, so anything queued while it closes
    // runs while the fake model is still alive.
    void TearDown() override
    {
        window.reset();
        finishQueuedCalls();
    }

    // The label stands in for the notification settings; the window test finds it inside the
    // preferences by its object name.
    void build()
    {
        auto* panel = new QLabel(QStringLiteral("Notification panel"));
        panel->setObjectName(QStringLiteral("notificationPanel"));
        window = std::make_unique<SettingsWindow>(new PreferencesView(model, panel, bundleInfo));
        window->show();
        // Lets the view take in the model's current values before any control is read.
        finishQueuedCalls();
    }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        finishQueuedCalls();
    }

    // A missing name is reported as a non-fatal failure that includes the name, and the null
    // pointer is still returned.
    template <class T> T* find(const char* name) const
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Reads the text shown in the stepper's inner line edit, which is what the user sees.
    QString fieldText(const char* name) const { return find<MinuteStepper>(name)->findChild<QLineEdit*>()->text(); }
    bool shown(const char* name) const { return find<QWidget>(name)->isVisibleTo(window.get()); }
    // Calls accumulate for the whole test, so tests compare counts before and after an action.
    int callsOf(const char* name) const { return model.calls.count(QLatin1String(name)); }

    FakeTrackerModel model;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(PreferencesViewTest, WindowHoldsTheContentInAScrollAreaAndComesBackToTheFront)
{
    build();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tallyfern Preferences"));
    // 520 by 600 is the window's first size; the screenshot test expects the same size.
    EXPECT_EQ(window->size(), QSize(520, 600));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->scrollArea().widget(), &window->preferences());
    EXPECT_TRUE(window->preferences().isAncestorOf(find<QLabel>("notificationPanel")));
    // The item lives on the desktop's panel.
    EXPECT_EQ(find<QLabel>("launchAtLoginNote")->text(),
        QStringLiteral("The app stays in the panel so a timer can be started quickly."));

    // The content is taller than the window: it scrolls instead of being squeezed or cut, and it
    // wraps to the width, so nothing needs a horizontal scroll.
    QScrollArea& scroll = window->scrollArea();
    // A positive scroll maximum shows that the content overflows the window's height. The height
    // check shows it was not squeezed below its size hint, and the width check shows it fits the
    // viewport, so there is no horizontal scrolling.
    EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0);
    EXPECT_GE(window->preferences().height(), window->preferences().minimumSizeHint().height());
    EXPECT_LE(window->preferences().width(), scroll.viewport()->width());

    // No push button may be auto-default, so Return in a field such as the shortcut editor never
    // clicks a button.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->autoDefault());
    }

    // present must restore a minimized window, not only raise it.
    window->setWindowState(Qt::WindowMinimized);
    window->present();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PreferencesViewTest, ShortcutIsSavedOnlyByTheButtonAndTheFieldThenShowsTheStoredShortcut)
{
    // The services hold the stored shortcut's display text, which the field shows on open.
    model.setServices(services([](auto& values) { values.shortcutDisplayText = QStringLiteral("\u2303\u21E7Space"); }));
    build();
    auto* field = find<QLineEdit>("shortcutField");
    EXPECT_EQ(field->text(), QStringLiteral("\u2303\u21E7Space"));

    // Return in the field saves nothing: the text stays a draft until Save is clicked.
    field->setText(QStringLiteral(" \u2325\u2318s "));
    press(field, Qt::Key_Return);
    finishQueuedCalls();
    EXPECT_EQ(callsOf("setGlobalShortcut"), 0);
    // The explanation names the stored shortcut, not the one being typed.
    EXPECT_TRUE(find<QLabel>("shortcutExplanation")->text().startsWith(QStringLiteral("\u2303\u21E7Space starts")));

    struct Case {
        const char* name;
        QString typed;
        QString shownAfter;
    };
    // Each click sends the raw typed text, spaces included. The field then shows the stored form:
    // trimmed with the letter upper-cased, or, when the text has no modifier and is refused, the
    // last stored shortcut. The model's lastError then holds the hint.
    const std::vector<Case> cases = {
        { "stored in its normal form", QStringLiteral(" \u2325\u2318s "), QStringLiteral("\u2325\u2318S") },
        { "no modifier: refused, the stored one returns", QStringLiteral("S"), QStringLiteral("\u2325\u2318S") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.typed);
        find<QPushButton>("saveShortcut")->click();
        EXPECT_EQ(model.lastText, c.typed);
        EXPECT_EQ(field->text(), c.shownAfter);
        // The field text is set before the click returns, but the explanation changes only after
        // queued calls run.
        finishQueuedCalls();
        EXPECT_TRUE(find<QLabel>("shortcutExplanation")->text().startsWith(c.shownAfter + QStringLiteral(" starts")));
    }
    EXPECT_EQ(model.state().lastError, QStringLiteral("Use a shortcut such as \u2325\u2318S."));
}

TEST_F(PreferencesViewTest, ShortcutWarningAndKeyNamesFollowTheDesktop)
{
    build();
    EXPECT_FALSE(shown("shortcutWarning"));
    EXPECT_FALSE(shown("shortcutWarningSymbol"));
    EXPECT_EQ(find<QLabel>("shortcutKeys")->text(),
        QStringLiteral("\u2318 is Ctrl, \u2325 is Alt, \u2303 is the Super key, \u21E7 is Shift."));

    // Without reach into other applications, the warning shows in the system orange.
    model.setServices(services([](auto& values) { values.shortcutWorksInOtherApplications = false; }));
    finishQueuedCalls();
    ASSERT_TRUE(shown("shortcutWarning"));
    const QLabel* warning = find<QLabel>("shortcutWarning");
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("This shortcut does not reach Tallyfern from other apps")));
    EXPECT_EQ(warning->palette().color(QPalette::WindowText), systemOrange());

    // The lock-and-shield symbol stands left of the text's first line, drawn in the same orange.
    ASSERT_TRUE(shown("shortcutWarningSymbol"));
    const QLabel* symbol = find<QLabel>("shortcutWarningSymbol");
    // Both rectangles are mapped into window coordinates so widgets in different parents can be
    // compared. The symbol must end at or before the text starts and share its top edge.
    const QRect symbolRect(symbol->mapTo(window.get(), QPoint()), symbol->size());
    const QRect textRect(warning->mapTo(window.get(), QPoint()), warning->size());
    EXPECT_LE(symbolRect.right(), textRect.left());
    EXPECT_EQ(symbolRect.top(), textRect.top());
    const QImage drawn = symbol->pixmap().toImage();
    ASSERT_FALSE(drawn.isNull());
    // A pixel-for-pixel comparison with a freshly drawn symbol catches a wrong color or symbol
    // name.
    EXPECT_EQ(drawn, SymbolImage::pixmap(QStringLiteral("lock.shield"), systemOrange(), 13).toImage());

    // Empty services restore the defaults, under which the warning and its symbol hide again.
    model.setServices({});
    finishQueuedCalls();
    EXPECT_FALSE(shown("shortcutWarning"));
    EXPECT_FALSE(shown("shortcutWarningSymbol"));
}

// Typing and Return store the value through setIdleSettings, clamped to 1 through 120, and the
// field shows what was stored. Unparsable text makes no call, and the field returns to the last
// stored 45.
TEST_F(PreferencesViewTest, TypedIdleMinutesAreKeptWithinRangeAndTheFieldShowsWhatIsStored)
{
    build();
    auto* idle = find<MinuteStepper>("idleMinutes");
    EXPECT_EQ(fieldText("idleMinutes"), QStringLiteral("5"));
    struct Case {
        const char* typed;
        std::optional<qint64> stored; // none: no call
        const char* shownAfter;
    };
    const std::vector<Case> cases = {
        { "0", 1, "1" },
        { "500", 120, "120" },
        { "45", 45, "45" },
        { "soon", std::nullopt, "45" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = callsOf("setIdleSettings");
        typeInto(idle, QLatin1String(c.typed));
        press(idle, Qt::Key_Return);
        // Expects exactly one new call for each stored row and none for "soon".
        EXPECT_EQ(callsOf("setIdleSettings"), before + (c.stored ? 1 : 0));
        if (c.stored) {
            EXPECT_EQ(model.lastNumber, c.stored);
        }
        EXPECT_EQ(fieldText("idleMinutes"), QLatin1String(c.shownAfter));
    }
}

// 90 seconds shows as 1 minute, already the bottom of the range, so stepping down is disabled.
TEST_F(PreferencesViewTest, IdleFieldShowsTheStoredValueEvenOutsideItsRange)
{
    publish([](TrackerState& state) { state.preferences.idleThresholdSeconds = 90; });
    build();
    EXPECT_EQ(fieldText("idleMinutes"), QStringLiteral("1"));
    auto* idle = find<MinuteStepper>("idleMinutes");
    EXPECT_FALSE(idle->stepEnabled() & QAbstractSpinBox::StepDownEnabled);

    // Shared preferences from another client may hold more than the field's 120 minutes.
    publish([](TrackerState& state) { state.preferences.idleThresholdSeconds = 150 * 60; });
    EXPECT_EQ(fieldText("idleMinutes"), QStringLiteral("150"));
    // An unrelated state change must neither pull the out-of-range 150 back into range nor send it
    // to the model.
    publish([](TrackerState& state) { state.note = QStringLiteral("another change"); });
    EXPECT_EQ(fieldText("idleMinutes"), QStringLiteral("150"));
    EXPECT_EQ(callsOf("setIdleSettings"), 0);

    // A step from there stays within the field's range.
    press(idle, Qt::Key_Down);
    EXPECT_EQ(model.lastNumber, 120);
    EXPECT_EQ(fieldText("idleMinutes"), QStringLiteral("120"));
    EXPECT_FALSE(idle->stepEnabled() & QAbstractSpinBox::StepUpEnabled);
    press(idle, Qt::Key_Up);
    EXPECT_EQ(callsOf("setIdleSettings"), 1);
}

// Unlike idle, typed long-timer minutes reach the model unclamped: 5000 is sent as typed, while
// the field then shows 1440.
TEST_F(PreferencesViewTest, LongRunningMinutesGoToTheModelAsTypedAndZeroDisablesReminders)
{
    build();
    auto* longTimer = find<MinuteStepper>("longTimerMinutes");
    EXPECT_EQ(find<QLabel>("longTimerUnit")->text(), QStringLiteral("minutes"));

    typeInto(longTimer, QStringLiteral("5000"));
    press(longTimer, Qt::Key_Return);
    EXPECT_EQ(model.lastNumber, 5000);
    EXPECT_EQ(fieldText("longTimerMinutes"), QStringLiteral("1440"));

    typeInto(longTimer, QStringLiteral("0"));
    press(longTimer, Qt::Key_Return);
    EXPECT_EQ(model.lastNumber, 0);
    // The unit label follows the published state, so queued calls must run before it reads
    // "disabled".
    finishQueuedCalls();
    EXPECT_EQ(fieldText("longTimerMinutes"), QStringLiteral("0"));
    EXPECT_EQ(find<QLabel>("longTimerUnit")->text(), QStringLiteral("minutes (disabled)"));

    // Up from 0 stores 1, and the label drops the disabled wording.
    press(longTimer, Qt::Key_Up);
    EXPECT_EQ(model.lastNumber, 1);
    EXPECT_EQ(find<QLabel>("longTimerUnit")->text(), QStringLiteral("minutes"));
}

// The first two clicks are accepted and recorded in order. With refusePreferences set, the stored
// values hold: both boxes stay checked and the idle field stays at 5, though 30 was sent.
TEST_F(PreferencesViewTest, ARefusedChangeLeavesEveryControlOnTheStoredValue)
{
    build();
    auto* launch = find<QCheckBox>("launchAtLogin");
    auto* seconds = find<QCheckBox>("showSeconds");
    launch->click();
    seconds->click();
    EXPECT_TRUE(launch->isChecked());
    EXPECT_TRUE(seconds->isChecked());
    EXPECT_EQ(model.calls, QStringList({ "setLaunchAtLogin", "setShowTimerSeconds" }));

    model.refusePreferences = true;
    launch->click();
    seconds->click();
    auto* idle = find<MinuteStepper>("idleMinutes");
    typeInto(idle, QStringLiteral("30"));
    press(idle, Qt::Key_Return);
    EXPECT_EQ(model.lastNumber, 30);
    EXPECT_TRUE(launch->isChecked());
    EXPECT_TRUE(seconds->isChecked());
    EXPECT_EQ(fieldText("idleMinutes"), QStringLiteral("5"));
}

// With a public-customer server and a blocked switch, the signed-in section shows the name,
// sign-out and workspace, with the switch disabled and its reason shown.
TEST_F(PreferencesViewTest, AccountSectionFollowsSignInStateAndRunsItsCommands)
{
    model.setServices(services([](auto& values) { values.serverConfiguration = publicCustomerServer(); }));
    FakeTrackerModel::Readiness readiness;
    readiness.workspaceSwitchBlockReason = blocked;
    model.setReadiness(readiness);
    build();
    EXPECT_EQ(find<QLabel>("displayName")->text(), QStringLiteral("Ada Lovelace"));
    EXPECT_TRUE(shown("signOut"));
    EXPECT_FALSE(shown("signIn"));
    EXPECT_EQ(find<QLabel>("workspaceName")->text(), QStringLiteral("Fernbrook Studio"));
    EXPECT_FALSE(find<QPushButton>("switchWorkspace")->isEnabled());
    EXPECT_EQ(find<QLabel>("switchBlockReason")->text(), blocked);
    EXPECT_TRUE(shown("switchBlockReason"));

    // Clearing readiness removes the block, so both clicks reach the model in the order made.
    model.setReadiness({});
    finishQueuedCalls();
    EXPECT_FALSE(shown("switchBlockReason"));
    find<QPushButton>("switchWorkspace")->click();
    find<QPushButton>("signOut")->click();
    finishQueuedCalls();
    EXPECT_EQ(model.calls, QStringList({ "switchWorkspace", "signOut" }));

    // While that sign-out runs, a second press cannot start another one.
    model.setServices(services([](auto& values) {
        values.serverConfiguration = publicCustomerServer();
        values.isSigningOut = true;
    }));
    finishQueuedCalls();
    EXPECT_FALSE(find<QPushButton>("signOut")->isEnabled());
    find<QPushButton>("signOut")->click();
    finishQueuedCalls();
    EXPECT_EQ(callsOf("signOut"), 1);
    model.setServices(services([](auto& values) { values.serverConfiguration = publicCustomerServer(); }));
    finishQueuedCalls();
    EXPECT_TRUE(find<QPushButton>("signOut")->isEnabled());

    // A failed sign-out shows its error and a retry button and hides the signed-in controls.
    publish([](TrackerState& state) { state.authState = AuthState::signOutFailed(QStringLiteral("No answer.")); });
    EXPECT_EQ(find<QLabel>("signOutFailure")->text(), QStringLiteral("No answer."));
    EXPECT_TRUE(shown("retrySignOut"));
    EXPECT_FALSE(shown("signedIn") || shown("workspaceName") || shown("switchWorkspace"));

    // Once signed out, none of these controls show; the sign-in click reaches the model as the
    // last call.
    publish([](TrackerState& state) { state.authState = AuthState::signedOut(); });
    for (const char* name : { "signOutFailure", "retrySignOut", "signedIn", "workspaceName", "switchWorkspace" })
        EXPECT_FALSE(shown(name)) << name;
    find<QPushButton>("signIn")->click();
    finishQueuedCalls();
    EXPECT_EQ(model.calls.last(), QStringLiteral("signIn"));
}

// An updater that cannot check disables the button and shows its status. The build line must equal
// what AppBuildInfo::display makes from the server's base URL and the same bundle info.
TEST_F(PreferencesViewTest, SupportUpdatesAndBuildLine)
{
    model.setServices(services([](auto& values) {
        values.canCheckForUpdates = false;
        values.updaterStatus = QStringLiteral("Updates are installed by your system's package manager.");
    }));
    build();
    EXPECT_FALSE(find<QPushButton>("checkForUpdates")->isEnabled());
    EXPECT_EQ(find<QLabel>("updateStatus")->text(),
        QStringLiteral("Updates are installed by your system's package manager."));
    const QString buildLine = find<QLabel>("buildLine")->text();
    EXPECT_TRUE(buildLine.startsWith(QStringLiteral("Tallyfern 1.4.2 \u00B7 Build 417 \u00B7 ")))
        << buildLine.toStdString();
    EXPECT_EQ(buildLine, AppBuildInfo::display(model.serverConfiguration().baseURL(), bundleInfo));

    // Share diagnostics exports offline details with the flag set to true, and it is the only call
    // in this test.
    find<QPushButton>("shareDiagnostics")->click();
    finishQueuedCalls();
    EXPECT_EQ(model.calls, QStringList({ "exportOfflineDetails" }));
    EXPECT_EQ(model.lastFlag, true);
}

// Screenshots for people to look at, under screenshots/ in the build folder: the window at its
// first size, light and dark, at the top and scrolled to the end.
TEST_F(PreferencesViewTest, Screenshots)
{
    // The folder path is a compile-time build-folder macro pasted before "/screenshots"; mkpath
    // creates it if missing.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    // The window is rendered light and dark, and each kept result must be true.
    FixedAppearance appearance(Appearance::light);
    model.setServices(services([](auto& values) {
        values.serverConfiguration = publicCustomerServer();
        values.canCheckForUpdates = false;
        values.updaterStatus = QStringLiteral("Updates are installed by your system's package manager.");
        values.shortcutWorksInOtherApplications = false;
    }));
    FakeTrackerModel::Readiness readiness;
    readiness.workspaceSwitchBlockReason = blocked;
    model.setReadiness(readiness);
    build();

    const auto [top, topDark, topKept]
        = keepLightAndDark(*window, appearance, folder, QStringLiteral("preferences-top"));
    EXPECT_TRUE(topKept);
    EXPECT_EQ(top.size(), QSize(520, 600));
    // Scrolling to the bottom brings the support section into view for the second pair of images.
    window->scrollArea().verticalScrollBar()->setValue(window->scrollArea().verticalScrollBar()->maximum());
    finishQueuedCalls();
    const auto [end, endDark, endKept]
        = keepLightAndDark(*window, appearance, folder, QStringLiteral("preferences-end"));
    EXPECT_TRUE(endKept);
    // The dark image's corner pixel must match the dark canvas color, and the support note must
    // carry the dark secondary label color after the dark render.
    EXPECT_EQ(QColor(endDark.pixel(2, 2)).rgb(), tallyfernCanvasColors().dark.rgb());
    EXPECT_EQ(
        find<QLabel>("supportNote")->palette().color(QPalette::WindowText), tallyfernSecondaryLabel(Appearance::dark));
}

} // namespace
