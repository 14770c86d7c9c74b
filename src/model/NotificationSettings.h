#pragma once

namespace tallyfern {

// Whether the user lets this application show notifications.
enum class NotificationAuthorization {
    // Not asked yet.
    notDetermined,
    // No notification service, or the user turned notifications off.
    denied,
    authorized,
};

struct NotificationSettings {
    NotificationAuthorization authorization = NotificationAuthorization::notDetermined;
    // Notifications appear as alerts (pop-ups), not only in a list.
    bool alertsEnabled = false;

    friend bool operator==(const NotificationSettings&, const NotificationSettings&) = default;
};

} // namespace tallyfern
