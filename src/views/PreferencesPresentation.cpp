/*
 * Turns what the preferences window reads from the model into the values its controls show, and
 * converts minute counts to and from field text. presentPreferences copies the stored settings,
 * turning the idle threshold into minutes, and builds the shortcut explanation and warning. It
 * hands the account block to presentAccount, which picks one of three forms from the sign-in
 * state. The static helpers read and write minute fields in a locale and clamp the values to
 * store.
 */
#include "PreferencesPresentation.h"

#include <algorithm>

namespace tallyfern {

namespace {

PreferencesPresentation::Account presentAccount(const PreferencesInputs& inputs)
{
    PreferencesPresentation::Account account;
    // A failed sign-out is checked before any session, so only its message and a retry show. The
    // retry is disabled while a sign-out runs.
    if (const auto* failed = std::get_if<AuthState::SignOutFailed>(&inputs.authState.value())) {
        account.signOutFailure = failed->message;
        account.retrySignOut = { QStringLiteral("Retry sign-out"), !inputs.isSigningOut };
        return account;
    }
    const std::optional<UserSession> session = inputs.authState.session();
    if (!session) {
        // Failed, signed out or waiting for the browser: the failure itself shows elsewhere.
        account.signIn = { QStringLiteral("Sign in to Tallyfern"), true };
        return account;
    }
    account.displayName = session->displayName;
    account.email = session->email;
    // A second sign-out while one runs would only fail and report the session as not cleared.
    account.signOut = { QStringLiteral("Sign out"), !inputs.isSigningOut };
    // The workspace rows appear only for public-customer servers. The switch is disabled whenever
    // a block reason exists, and that reason is shown.
    if (inputs.isPublicCustomer) {
        account.workspaceName = session->workspaceName.value_or(QStringLiteral("Your workspace"));
        account.switchWorkspace
            = { QStringLiteral("Switch workspace\u2026"), !inputs.workspaceSwitchBlockReason.has_value() };
        account.switchBlockReason = inputs.workspaceSwitchBlockReason;
    }
    return account;
}

} // namespace

QString PreferencesPresentation::minutesText(qint64 minutes, const QLocale& locale)
{
    // Without grouping, 1440 shows as 1440 rather than 1,440 in an English locale, so readMinutes
    // can read it back.
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(minutes);
}

std::optional<qint64> PreferencesPresentation::readMinutes(const QString& text, const QLocale& locale)
{
    QLocale plain = locale;
    // With grouping rejected, "1,440" fails to read instead of becoming 1440, and the caller then
    // stores nothing.
    plain.setNumberOptions(plain.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const qint64 minutes = plain.toLongLong(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return minutes;
}

qint64 PreferencesPresentation::idleMinutesToStore(qint64 minutes)
{
    // For example, 0 stores as 1 and 500 stores as 120.
    return std::clamp(minutes, minimumIdleMinutes, maximumIdleMinutes);
}

qint64 PreferencesPresentation::steppedLongTimerMinutes(qint64 minutes)
{
    return std::clamp(minutes, minimumLongTimerMinutes, maximumLongTimerMinutes);
}

PreferencesPresentation presentPreferences(const PreferencesInputs& inputs)
{
    PreferencesPresentation shown;
    shown.launchAtLogin = inputs.launchesAtLogin;
    shown.showTimerSeconds = inputs.showTimerSeconds;
    // Whole minutes, rounded toward zero.
    shown.idleMinutes = inputs.idleThresholdSeconds / 60;
    shown.longTimerMinutes = inputs.longTimerMinutes;
    shown.longTimerUnit
        = inputs.longTimerMinutes == 0 ? QStringLiteral("minutes (disabled)") : QStringLiteral("minutes");
    shown.shortcutExplanation = inputs.shortcutDisplayText
        + QStringLiteral(" starts the selected project and task in one step, or stops the running timer. Use "
                         "modifier symbols such as \u2325\u2318S, \u2303\u2325R, or \u21E7\u2318Space.");
    if (!inputs.shortcutWorksInOtherApplications) {
        // The model tells whether presses elsewhere reach the shortcut, not why: the text names both causes.
        shown.shortcutWarning = QStringLiteral("This shortcut does not reach Tallyfern from other apps: another "
                                               "program may use it, or this desktop does not allow it. It works "
                                               "while a Tallyfern window is active.");
    }
    shown.account = presentAccount(inputs);
    shown.checkForUpdatesEnabled = inputs.canCheckForUpdates;
    shown.updateStatus = inputs.updaterStatus;
    // An empty status counts as none, so its caption hides rather than showing a blank line.
    if (shown.updateStatus && shown.updateStatus->isEmpty())
        shown.updateStatus.reset();
    return shown;
}

} // namespace tallyfern
