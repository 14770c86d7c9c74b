#pragma once

#include "AuthState.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tallyfern {

// What the preferences window reads of the model at a render.
struct PreferencesInputs {
    bool launchesAtLogin = false;
    bool showTimerSeconds = false;
    qint64 idleThresholdSeconds = 300;
    qint64 longTimerMinutes = 120;
    // The registered shortcut as the user reads it, and whether other applications' key presses
    // reach it on this desktop.
    QString shortcutDisplayText {};
    bool shortcutWorksInOtherApplications = true;
    AuthState authState {};
    bool isSigningOut = false;
    bool isPublicCustomer = false;
    std::optional<QString> workspaceSwitchBlockReason {};
    bool canCheckForUpdates = false;
    std::optional<QString> updaterStatus {};
};

// The preferences window as it shows now. Values are the stored ones, never clamped for show: a
// control that cannot reach a stored value still shows it rather than rewriting it.
struct PreferencesPresentation {
    struct Button {
        QString title {};
        bool enabled = true;
        friend bool operator==(const Button&, const Button&) = default;
    };
    // The account block: exactly one of its three forms shows.
    struct Account {
        // A failed sign-out: its message above "Retry sign-out".
        std::optional<QString> signOutFailure {};
        std::optional<Button> retrySignOut {};
        std::optional<Button> signIn {};
        // Signed in: the name above the e-mail, beside "Sign out".
        std::optional<QString> displayName {};
        std::optional<QString> email {};
        std::optional<Button> signOut {};
        // Only on a public-customer server: the workspace, its switch and why it cannot run now.
        std::optional<QString> workspaceName {};
        std::optional<Button> switchWorkspace {};
        std::optional<QString> switchBlockReason {};
        friend bool operator==(const Account&, const Account&) = default;
    };

    static constexpr qint64 minimumIdleMinutes = 1;
    static constexpr qint64 maximumIdleMinutes = 120;
    static constexpr qint64 minimumLongTimerMinutes = 0;
    static constexpr qint64 maximumLongTimerMinutes = 1440;

    // The line under the shortcut field that names the symbols' keys on this keyboard.
    static inline const QString shortcutKeys
        = QStringLiteral("\u2318 is Ctrl, \u2325 is Alt, \u2303 is the Super key, \u21E7 is Shift.");

    bool launchAtLogin = false;
    bool showTimerSeconds = false;
    qint64 idleMinutes = 0;
    qint64 longTimerMinutes = 0;
    QString longTimerUnit {};
    QString shortcutExplanation {};
    // Shown in orange when the shortcut only works inside the application's own windows.
    std::optional<QString> shortcutWarning {};
    Account account {};
    bool checkForUpdatesEnabled = false;
    std::optional<QString> updateStatus {};

    // A minute count as a field shows it: a whole number without grouping separators.
    static QString minutesText(qint64 minutes, const QLocale& locale = QLocale());
    // The whole number a field's text holds (surrounding spaces allowed); none for anything else.
    static std::optional<qint64> readMinutes(const QString& text, const QLocale& locale = QLocale());
    // What a typed or stepped idle time stores: within 1 to 120 minutes.
    static qint64 idleMinutesToStore(qint64 minutes);
    // The long-running minutes a step stores: within 0 to 1440 (typed ones go to the model as typed).
    static qint64 steppedLongTimerMinutes(qint64 minutes);

    friend bool operator==(const PreferencesPresentation&, const PreferencesPresentation&) = default;
};

PreferencesPresentation presentPreferences(const PreferencesInputs& inputs);

} // namespace tallyfern
