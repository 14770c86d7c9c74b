/*
 * Checks how preference inputs turn into what the preferences pane shows, without any widgets.
 * Each test fills inputs with designated initializers and calls presentPreferences or one of
 * PreferencesPresentation's static helpers. It then compares single fields or a whole struct.
 * Table-driven cases run in a loop under SCOPED_TRACE, so a failure names the row that broke.
 */
#include "PreferencesPresentation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

using Button = PreferencesPresentation::Button;

// Builds a signed-in session in which only the workspace name varies, so the account cases differ
// by that alone. The expiry is a default Instant.
UserSession session(std::optional<QString> workspaceName)
{
    // The designated initializers must follow UserSession's member order, as C++20 requires, so a
    // new field there must be placed in the same position here.
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada@example.com"),
        .displayName = QStringLiteral("Ada Lovelace"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = Instant(),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = QStringLiteral("w1"),
        .workspaceName = std::move(workspaceName) };
}

// Idle time is stored in seconds but shown in whole minutes. The long-timer value is shown exactly
// as stored, and zero long-timer minutes switches the unit label to the disabled wording.
TEST(PreferencesPresentation, ShowsStoredMinutesWithoutClampingThem)
{
    // idleSeconds and longMinutes are the inputs. idleShown is the expected minute count, and unit
    // is the expected long-timer label.
    struct Case {
        qint64 idleSeconds;
        qint64 longMinutes;
        qint64 idleShown;
        const char* unit;
    };
    // 90 and 119 seconds both show as 1 minute, so the conversion truncates rather than rounds:
    // 119 / 60 = 1.98 shows as 1. 300 seconds gives 5. The last row passes 9000 seconds and 1440
    // minutes and expects 150 and 1440 unchanged.
    const std::vector<Case> cases = {
        { 90, 120, 1, "minutes" },
        { 119, 1, 1, "minutes" },
        { 300, 0, 5, "minutes (disabled)" },
        // Shared preferences can carry more than the control's 120 minutes; it is shown as it is.
        { 150 * 60, 1440, 150, "minutes" },
    };
    for (const Case& c : cases) {
        // Every row has a distinct idle value, so the trace names the failing row.
        SCOPED_TRACE(c.idleSeconds);
        // Fields left out of the braced inputs keep their defaults, so only idle and long-timer
        // values vary here.
        const PreferencesPresentation shown
            = presentPreferences({ .idleThresholdSeconds = c.idleSeconds, .longTimerMinutes = c.longMinutes });
        EXPECT_EQ(shown.idleMinutes, c.idleShown);
        EXPECT_EQ(shown.longTimerMinutes, c.longMinutes);
        EXPECT_EQ(shown.longTimerUnit, QLatin1String(c.unit));
    }
}

// readMinutes parses text in the given locale and returns nullopt for anything that is not a whole
// number. The idle and long-timer helpers then clamp numbers into each control's range.
TEST(PreferencesPresentation, ReadsTypedMinutesAndKeepsIdleWithinItsRange)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* typed;
        std::optional<qint64> read;
    };
    // Surrounding spaces are ignored and negative numbers parse. An empty string, a word, a
    // decimal and a grouped number all give no value, so a caller can tell unusable text apart
    // from a typed zero.
    const std::vector<Case> cases = {
        { "15", 15 },
        { " 7 ", 7 },
        { "0", 0 },
        { "5000", 5000 },
        { "-3", -3 },
        { "", std::nullopt },
        { "ten", std::nullopt },
        { "1.5", std::nullopt },
        { "1,000", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PreferencesPresentation::readMinutes(QString::fromUtf8(c.typed), english), c.read);
    }
    // minutesText never inserts group separators: 1440 comes out alike in English and German, so
    // the field never shows a form like "1,000" that readMinutes refuses.
    EXPECT_EQ(PreferencesPresentation::minutesText(1440, english), QStringLiteral("1440"));
    EXPECT_EQ(PreferencesPresentation::minutesText(1440, QLocale(QLocale::German)), QStringLiteral("1440"));

    // idleMinutesToStore clamps to 1 through 120: 0 and -3 become 1, 45 stays, and 500 becomes
    // 120.
    EXPECT_EQ(PreferencesPresentation::idleMinutesToStore(0), 1);
    EXPECT_EQ(PreferencesPresentation::idleMinutesToStore(-3), 1);
    EXPECT_EQ(PreferencesPresentation::idleMinutesToStore(45), 45);
    EXPECT_EQ(PreferencesPresentation::idleMinutesToStore(500), 120);
    // steppedLongTimerMinutes clamps to 0 through 1440, so -1 becomes 0 and 1441 becomes 1440.
    // Zero stays allowed because it means the reminder is disabled.
    EXPECT_EQ(PreferencesPresentation::steppedLongTimerMinutes(-1), 0);
    EXPECT_EQ(PreferencesPresentation::steppedLongTimerMinutes(1441), 1440);
}

// The explanation begins with the stored shortcut's display text and lists example symbols. The
// warning is present only when the shortcut cannot work in other applications.
TEST(PreferencesPresentation, ExplainsTheStoredShortcutAndWarnsWhereOtherAppsCannotReachIt)
{
    const PreferencesPresentation usable = presentPreferences(
        { .shortcutDisplayText = QStringLiteral("\u2303\u21E7Space"), .shortcutWorksInOtherApplications = true });
    EXPECT_EQ(usable.shortcutExplanation,
        QStringLiteral("\u2303\u21E7Space starts the selected project and task in one step, or stops the running "
                       "timer. Use modifier symbols such as \u2325\u2318S, \u2303\u2325R, or \u21E7\u2318Space."));
    EXPECT_EQ(usable.shortcutWarning, std::nullopt);

    const PreferencesPresentation local = presentPreferences(
        { .shortcutDisplayText = QStringLiteral("\u2325\u2318S"), .shortcutWorksInOtherApplications = false });
    EXPECT_EQ(local.shortcutWarning,
        QStringLiteral("This shortcut does not reach Tallyfern from other apps: another program may use it, or "
                       "this desktop does not allow it. It works while a Tallyfern window is active."));
}

// Which account controls appear depends on the auth state, on whether a sign-out is running and on
// whether the customer is public. Each case compares the whole Account struct, so every field a
// case leaves out must stay at its default.
TEST(PreferencesPresentation, AccountBlockFollowsSignInStateAndServerKind)
{
    const QString blocked = QStringLiteral("Stop your timer before switching workspaces.");
    struct Case {
        const char* name;
        PreferencesInputs inputs;
        PreferencesPresentation::Account account;
    };
    // Signed out, failed sign-in and waiting for the browser all give one enabled sign-in button,
    // even for a public customer.
    const PreferencesPresentation::Account signIn { .signIn = Button { QStringLiteral("Sign in to Tallyfern"), true } };
    // In these rows a running sign-out disables its button instead of hiding it. The workspace
    // name and switch button appear only for public customers. There a block reason disables the
    // switch and is shown, while a non-public server drops the same reason. A missing workspace
    // name falls back to a generic label.
    const std::vector<Case> cases = {
        { "signed out", { .authState = AuthState::signedOut() }, signIn },
        { "sign-in failed", { .authState = AuthState::failed(QStringLiteral("Denied.")) }, signIn },
        { "waiting for the browser", { .authState = AuthState::authorizing(), .isPublicCustomer = true }, signIn },
        { "sign-out failed", { .authState = AuthState::signOutFailed(QStringLiteral("The keyring did not answer.")) },
            { .signOutFailure = QStringLiteral("The keyring did not answer."),
                .retrySignOut = Button { QStringLiteral("Retry sign-out"), true } } },
        { "sign-out failed, retry running",
            { .authState = AuthState::signOutFailed(QStringLiteral("No answer.")), .isSigningOut = true },
            { .signOutFailure = QStringLiteral("No answer."),
                .retrySignOut = Button { QStringLiteral("Retry sign-out"), false } } },
        { "signed in on a workspace server",
            { .authState = AuthState::signedIn(session(QStringLiteral("Fernbrook"))),
                .workspaceSwitchBlockReason = blocked },
            { .displayName = QStringLiteral("Ada Lovelace"),
                .email = QStringLiteral("ada@example.com"),
                .signOut = Button { QStringLiteral("Sign out"), true } } },
        { "signed in, sign-out running",
            { .authState = AuthState::signedIn(session(QStringLiteral("Fernbrook"))), .isSigningOut = true },
            { .displayName = QStringLiteral("Ada Lovelace"),
                .email = QStringLiteral("ada@example.com"),
                .signOut = Button { QStringLiteral("Sign out"), false } } },
        { "public customer, switch allowed",
            { .authState = AuthState::signedIn(session(QStringLiteral("Fernbrook"))), .isPublicCustomer = true },
            { .displayName = QStringLiteral("Ada Lovelace"),
                .email = QStringLiteral("ada@example.com"),
                .signOut = Button { QStringLiteral("Sign out"), true },
                .workspaceName = QStringLiteral("Fernbrook"),
                .switchWorkspace = Button { QStringLiteral("Switch workspace\u2026"), true } } },
        { "public customer with a running timer, no workspace name",
            { .authState = AuthState::signedIn(session(std::nullopt)),
                .isPublicCustomer = true,
                .workspaceSwitchBlockReason = blocked },
            { .displayName = QStringLiteral("Ada Lovelace"),
                .email = QStringLiteral("ada@example.com"),
                .signOut = Button { QStringLiteral("Sign out"), true },
                .workspaceName = QStringLiteral("Your workspace"),
                .switchWorkspace = Button { QStringLiteral("Switch workspace\u2026"), false },
                .switchBlockReason = blocked } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Account is compared as a whole with operator==, so one wrong field fails the row.
        EXPECT_EQ(presentPreferences(c.inputs).account, c.account);
    }
}

// The check button follows canCheckForUpdates. An empty updater status becomes no status at all
// rather than an empty line.
TEST(PreferencesPresentation, UpdateCheckFollowsTheUpdater)
{
    const PreferencesPresentation packaged = presentPreferences({ .canCheckForUpdates = false,
        .updaterStatus = QStringLiteral("Updates come from your system's package manager.") });
    EXPECT_FALSE(packaged.checkForUpdatesEnabled);
    EXPECT_EQ(packaged.updateStatus, QStringLiteral("Updates come from your system's package manager."));

    const PreferencesPresentation available
        = presentPreferences({ .canCheckForUpdates = true, .updaterStatus = QString() });
    EXPECT_TRUE(available.checkForUpdatesEnabled);
    EXPECT_EQ(available.updateStatus, std::nullopt);
}

} // namespace
