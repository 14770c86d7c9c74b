/*
 * Checks the pure mapping from session inputs to the signed-out screen's texts and buttons, one
 * table row per state, by comparing whole presentations for equality. Each row builds
 * SessionRequiredInputs and the full expected SessionRequiredPresentation with designated
 * initializers, so any optional field a row leaves out must be absent from the result. A PrintTo
 * overload lets GoogleTest print a mismatching presentation field by field, and SCOPED_TRACE names
 * the failing row.
 */
#include "SessionRequiredPresentation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace tallyfern;

namespace tallyfern {

// GoogleTest finds this overload by argument-dependent lookup, which is why it sits in the
// presentation's namespace; without it a failed EXPECT_EQ would print the presentation's raw
// bytes.
void PrintTo(const SessionRequiredPresentation& shown, std::ostream* out)
{
    // Optional texts and buttons print only when present, so a failure shows which extra or
    // missing part the row disagrees on.
    const auto text = [&](const char* name, const std::optional<QString>& value) {
        if (value)
            *out << "\n  " << name << ": " << value->toStdString();
    };
    const auto button = [&](const char* name, const std::optional<SessionRequiredPresentation::Button>& value) {
        // A disabled button gets a trailing marker because its title alone would not show that
        // difference.
        if (value)
            *out << "\n  " << name << ": " << value->title.toStdString() << (value->enabled ? "" : " (disabled)");
    };
    *out << "\n  title: " << shown.title.toStdString() << "\n  explanation: " << shown.explanation.toStdString();
    text("unsynced", shown.unsyncedNote);
    text("running", shown.runningNote);
    text("message", shown.message);
    text("progress", shown.progress);
    button("cancel", shown.cancelSignIn);
    button("sign in", shown.signIn);
    button("retry", shown.retrySignOut);
    button("local sign-out", shown.localSignOut);
}

} // namespace tallyfern

namespace {

const QString getStarted = QStringLiteral("Sign in to get started");
const QString signInAgain = QStringLiteral("Sign in again");
const QString publicWay = QStringLiteral("Use Google or your email to sign in.");
const QString workspaceWay = QStringLiteral("Use Workspace SSO or your passkey to sign in.");
const QString ended = QStringLiteral("Your session has ended. Sign in to view your timesheet and manage timers.");
const QString unsynced = QStringLiteral("Your unsynced time is kept on this computer.");
const QString running = QStringLiteral("A timer may still be running. Sign in to check or stop it.");
// The message carries angle brackets and an ampersand, so the rows that expect it also check that
// the presentation passes outside text through unchanged.
const QString keychainFailure
    = QStringLiteral("Could not erase the saved sign-in session. The keyring is locked <again> & again.");

using Button = SessionRequiredPresentation::Button;
const Button signIn { QStringLiteral("Sign in to Tallyfern"), true };
const Button cancel { QStringLiteral("Cancel"), true };
const Button retry { QStringLiteral("Retry sign-out"), true };
// The disabled variants differ from their enabled twins only in the flag, so a row expecting them
// pins the enabled state as well as the title.
const Button retryDisabled { QStringLiteral("Retry sign-out"), false };
const Button localSignOut { QStringLiteral("Sign out on this computer"), true };
const Button localSignOutDisabled { QStringLiteral("Sign out on this computer"), false };

// A signed-in state with a stored session; paired with requiresSignIn it stands for a session the
// screen must ask to renew.
AuthState stored()
{
    UserSession session;
    session.userID = QStringLiteral("u1");
    session.accessToken = QStringLiteral("t");
    return AuthState::signedIn(session);
}

struct Case {
    const char* name;
    SessionRequiredInputs inputs;
    SessionRequiredPresentation expected;
};

TEST(SessionRequiredPresentation, EveryTextAndButtonFollowsTheState)
{
    // Designated initializers must follow the declaration order of the struct's fields. In both
    // expired rows the explanation is the ended text whether the server is public or not, while
    // the signed-out and failed rows pick the public or workspace way. Example:
    // offlinePendingCount 1 and timerRunning true add both notes next to the sign-in and local
    // sign-out buttons.
    const std::vector<Case> cases = {
        { "nothing stored, public server", { .isPublicCustomer = true, .authState = AuthState::signedOut() },
            { .title = getStarted, .explanation = publicWay, .signIn = signIn } },
        { "nothing stored, workspace server", { .isPublicCustomer = false, .authState = AuthState::signedOut() },
            { .title = getStarted, .explanation = workspaceWay, .signIn = signIn } },
        { "expired on a public server", { .requiresSignIn = true, .isPublicCustomer = true, .authState = stored() },
            { .title = signInAgain, .explanation = ended, .signIn = signIn, .localSignOut = localSignOut } },
        { "expired on a workspace server, time pending and a timer running",
            { .requiresSignIn = true, .offlinePendingCount = 1, .timerRunning = true, .authState = stored() },
            { .title = signInAgain,
                .explanation = ended,
                .unsyncedNote = unsynced,
                .runningNote = running,
                .signIn = signIn,
                .localSignOut = localSignOut } },
        { "expired while the sign-out runs: signing in stays possible",
            { .requiresSignIn = true, .authState = stored(), .isSigningOut = true },
            { .title = signInAgain, .explanation = ended, .signIn = signIn, .localSignOut = localSignOutDisabled } },
        { "the browser sign-in runs", { .offlinePendingCount = 3, .authState = AuthState::authorizing() },
            { .title = getStarted,
                .explanation = workspaceWay,
                .unsyncedNote = unsynced,
                .progress = QStringLiteral("Waiting for browser sign-in…"),
                .cancelSignIn = cancel } },
        { "a failed sign-in keeps its message above the sign-in button",
            { .isPublicCustomer = true, .timerRunning = true, .authState = AuthState::failed(keychainFailure) },
            { .title = getStarted,
                .explanation = publicWay,
                .runningNote = running,
                .message = keychainFailure,
                .signIn = signIn } },
        { "a failed sign-out offers only the retry", { .authState = AuthState::signOutFailed(keychainFailure) },
            { .title = getStarted, .explanation = workspaceWay, .message = keychainFailure, .retrySignOut = retry } },
        { "a failed sign-out while the retry runs",
            { .authState = AuthState::signOutFailed(keychainFailure), .isSigningOut = true },
            { .title = getStarted,
                .explanation = workspaceWay,
                .message = keychainFailure,
                .retrySignOut = retryDisabled } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Equality covers every field, so a row also fails when the presentation adds a note or
        // button the row leaves out.
        EXPECT_EQ(presentSessionRequired(c.inputs), c.expected);
    }
}

} // namespace
