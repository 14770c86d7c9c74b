/*
 * Holds the panel's fixed strings and turns the panel's inputs into one presentation value. Each
 * text accessor returns a function-local static that is built on first call, so callers get the
 * same QString object every time. presentNotificationPermission checks the edition first, then
 * whether the settings have been read, then the authorisation. It fills only the fields that the
 * chosen status needs and leaves the rest at their defaults.
 */
#include "NotificationPermissionPresentation.h"

namespace tallyfern {

const QString& NotificationPermissionPresentation::checkingText()
{
    static const QString text = QStringLiteral("Checking notification permissions\u2026");
    return text;
}
const QString& NotificationPermissionPresentation::enableButtonText()
{
    static const QString text = QStringLiteral("Enable notifications\u2026");
    return text;
}
const QString& NotificationPermissionPresentation::offText()
{
    static const QString text = QStringLiteral("Notifications are off");
    return text;
}
const QString& NotificationPermissionPresentation::enabledText()
{
    static const QString text = QStringLiteral("Notifications enabled");
    return text;
}
const QString& NotificationPermissionPresentation::alertsOffText()
{
    static const QString text = QStringLiteral("Notification alerts are off");
    return text;
}
const QString& NotificationPermissionPresentation::otherText()
{
    static const QString text = QStringLiteral("Check the notification settings of your desktop.");
    return text;
}
const QString& NotificationPermissionPresentation::notUsedText()
{
    static const QString text = QStringLiteral("Notifications are not used in this edition.");
    return text;
}
const QString& NotificationPermissionPresentation::settingsButtonText()
{
    static const QString text = QStringLiteral("Open Notification Settings\u2026");
    return text;
}
const QString& NotificationPermissionPresentation::explanationText()
{
    static const QString text
        = QStringLiteral("Timer reminders and alerts when offline time has fully synced. Delivery "
                         "follows your desktop's notification and do-not-disturb settings.");
    return text;
}
const QString& NotificationPermissionPresentation::requestFailedText()
{
    static const QString text = QStringLiteral("Could not request notification permission. Please try again.");
    return text;
}
const QString& NotificationPermissionPresentation::openSettingsFailedText()
{
    static const QString text = QStringLiteral("Open your desktop's notification settings to change permissions.");
    return text;
}

NotificationPermissionPresentation presentNotificationPermission(const NotificationPermissionInputs& inputs)
{
    using Presentation = NotificationPermissionPresentation;
    using Status = NotificationPermissionStatus;
    // Starts from the defaults: checking status, empty text and symbol, and every button and the
    // explanation hidden.
    Presentation shown;
    // Other editions never read the settings: without this row the panel would say it is
    // checking for ever.
    if (!inputs.publicEdition) {
        shown.status = Status::notUsedInThisEdition;
        shown.text = Presentation::notUsedText();
        shown.secondary = true;
        return shown;
    }
    shown.showsExplanation = true;
    // The error passes through in every public-edition state, including checking and the
    // enable-button state.
    shown.errorMessage = inputs.errorMessage;
    if (!inputs.settings) {
        shown.status = Status::checking;
        shown.text = Presentation::checkingText();
        shown.secondary = true;
        return shown;
    }
    switch (inputs.settings->authorization) {
    // Nobody has been asked yet, so only the enable button is shown and the text stays empty. The
    // button is disabled while a request runs, and returning here skips the settings-button line
    // at the end.
    case NotificationAuthorization::notDetermined:
        shown.status = Status::enableButton;
        shown.showsEnableButton = true;
        shown.enableButtonEnabled = !inputs.requesting;
        return shown;
    case NotificationAuthorization::denied:
        shown.status = Status::off;
        shown.text = Presentation::offText();
        shown.symbol = QStringLiteral("bell.slash");
        // The break, rather than a return, lets the denied and authorized cases reach the
        // settings-button line below.
        break;
    case NotificationAuthorization::authorized:
        if (inputs.settings->alertsEnabled) {
            shown.status = Status::enabled;
            shown.text = Presentation::enabledText();
            shown.symbol = QStringLiteral("bell.badge");
        } else {
            shown.status = Status::alertsOff;
            shown.text = Presentation::alertsOffText();
            shown.symbol = QStringLiteral("bell.slash");
        }
        break;
    // Any authorisation value not listed above gets a generic hint with no symbol.
    default:
        shown.status = Status::other;
        shown.text = Presentation::otherText();
        break;
    }
    // Reached for off, enabled, alerts off and other; never for checking, the enable-button state
    // or the other editions, which all return earlier.
    shown.showsSettingsButton = inputs.canOpenSettings;
    return shown;
}

} // namespace tallyfern
