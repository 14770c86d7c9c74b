/*
 * Turns the signed-out screen's inputs into the presentation the view draws.
 * presentSessionRequired fills the title and explanation from the session and customer kind, and
 * adds notes for kept offline time and a timer that may run. It then hands the same presentation
 * to presentAuthentication, which adds the progress row, the message or the buttons for the
 * current authentication alternative. The local sign-out button comes last, and only while signed
 * in. The result depends on the inputs alone, so equal inputs give equal presentations, which the
 * view compares before redrawing.
 */
#include "SessionRequiredPresentation.h"

#include <type_traits>
#include <variant>

namespace tallyfern {

namespace {

// A required fresh sign-in outranks the customer kind: with requiresSignIn true, the
// public-customer flag is never read.
QString explanationOf(const SessionRequiredInputs& inputs)
{
    if (inputs.requiresSignIn)
        return QStringLiteral("Your session has ended. Sign in to view your timesheet and manage timers.");
    if (inputs.isPublicCustomer)
        return QStringLiteral("Use Google or your email to sign in.");
    return QStringLiteral("Use Workspace SSO or your passkey to sign in.");
}

// The one way forward that fits the state: wait for the browser, retry a failed sign-out, or sign
// in. Signing in is never held back here; the model decides what a second press does.
void presentAuthentication(const SessionRequiredInputs& inputs, SessionRequiredPresentation& shown)
{
    const SessionRequiredPresentation::Button signIn { QStringLiteral("Sign in to Tallyfern"), true };
    // One branch runs per alternative. Authorizing gives the progress row and Cancel, with no
    // sign-in button. SignOutFailed offers only the retry, disabled while a sign-out already runs.
    // Failed shows its message beside sign-in. Every other alternative, SignedIn included, just
    // offers sign-in.
    std::visit(
        [&](const auto& state) {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<State, AuthState::Authorizing>) {
                shown.progress = QStringLiteral("Waiting for browser sign-in…");
                shown.cancelSignIn = SessionRequiredPresentation::Button { QStringLiteral("Cancel"), true };
            } else if constexpr (std::is_same_v<State, AuthState::SignOutFailed>) {
                shown.message = state.message;
                shown.retrySignOut
                    = SessionRequiredPresentation::Button { QStringLiteral("Retry sign-out"), !inputs.isSigningOut };
            } else if constexpr (std::is_same_v<State, AuthState::Failed>) {
                shown.message = state.message;
                shown.signIn = signIn;
            } else {
                shown.signIn = signIn;
            }
        },
        inputs.authState.value());
}

} // namespace

SessionRequiredPresentation presentSessionRequired(const SessionRequiredInputs& inputs)
{
    SessionRequiredPresentation shown;
    shown.title = inputs.requiresSignIn ? QStringLiteral("Sign in again") : QStringLiteral("Sign in to get started");
    shown.explanation = explanationOf(inputs);
    // Any count of one or more shows the note; zero or a negative count shows none.
    if (inputs.offlinePendingCount >= 1)
        shown.unsyncedNote = QStringLiteral("Your unsynced time is kept on this computer.");
    if (inputs.timerRunning)
        shown.runningNote = QStringLiteral("A timer may still be running. Sign in to check or stop it.");
    // Runs after the texts and only sets the progress, message and button fields, so the title and
    // notes above stay as set.
    presentAuthentication(inputs, shown);
    // While signed in, both this button and sign-in show; during a sign-out it stays visible but
    // disabled.
    if (inputs.authState.is<AuthState::SignedIn>())
        shown.localSignOut
            = SessionRequiredPresentation::Button { QStringLiteral("Sign out on this computer"), !inputs.isSigningOut };
    return shown;
}

} // namespace tallyfern
