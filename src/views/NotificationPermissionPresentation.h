#pragma once

#include "NotificationSettings.h"

#include <QString>

#include <optional>

namespace tallyfern {

// What the notification-permission panel knows when it draws.
struct NotificationPermissionInputs {
    // Only the public edition posts notifications; other editions never read or ask.
    bool publicEdition = false;
    // None until the first read has answered.
    std::optional<NotificationSettings> settings {};
    // A permission request runs.
    bool requesting = false;
    // A program that opens the desktop's notification settings was found.
    bool canOpenSettings = false;
    std::optional<QString> errorMessage {};
};

// The status row the panel shows.
enum class NotificationPermissionStatus {
    checking,
    enableButton,
    off,
    enabled,
    alertsOff,
    // An authorisation this panel does not know.
    other,
    notUsedInThisEdition,
};

struct NotificationPermissionPresentation {
    NotificationPermissionStatus status = NotificationPermissionStatus::checking;
    // The status text, in the secondary colour when `secondary`; empty for the enable button.
    QString text {};
    bool secondary = false;
    // The symbol before the text; empty for none.
    QString symbol {};
    bool showsEnableButton = false;
    bool enableButtonEnabled = false;
    bool showsSettingsButton = false;
    // The line on what the notifications are for.
    bool showsExplanation = false;
    std::optional<QString> errorMessage {};

    friend bool operator==(const NotificationPermissionPresentation&, const NotificationPermissionPresentation&)
        = default;

    static const QString& checkingText();
    static const QString& enableButtonText();
    static const QString& offText();
    static const QString& enabledText();
    static const QString& alertsOffText();
    static const QString& otherText();
    static const QString& notUsedText();
    static const QString& settingsButtonText();
    static const QString& explanationText();
    static const QString& requestFailedText();
    static const QString& openSettingsFailedText();
};

NotificationPermissionPresentation presentNotificationPermission(const NotificationPermissionInputs& inputs);

} // namespace tallyfern
