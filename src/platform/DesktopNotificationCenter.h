#pragma once

#include "NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QSettings;

namespace tallyfern {

// The freedesktop notification service (org.freedesktop.Notifications) as the notification centre.
//
// The protocol knows no permission: a service that is there shows what is posted. So a service
// that answers on the bus counts as permission given, and long-timer reminders and the back-online
// notice work without the user first pressing a button. The user's own choice is stored in
// `settings` under authorizationKey, read strictly: "denied" turns notifications off for good (a
// request is then refused without asking), "authorized" is stored by a request the service
// answers, and any other value, or none, is no choice.
//
// The authorisation reads "authorized" while the service answers, unless "denied" is stored;
// "denied" while there is no notification service on the bus, whatever is stored; and, while the
// service is there but answers with an error or not in time, the stored choice ("not determined"
// for no choice). The protocol has no alert style either: a service shows every notification as a
// pop-up, so alerts are enabled exactly when the authorisation is granted.
//
// Notifications are posted with the application name given here. The service's id of each shown
// notification is kept per request identifier, so that a later request with the same identifier
// replaces it; an id is forgotten when the service reports that notification closed. Bodies are
// escaped, because services may read them as markup; titles are plain text in the protocol.
//
// Main thread only. `settings` must outlive the centre. Every call is asynchronous; a task handed
// out may outlive the centre: it then touches neither the centre nor `settings`.
class DesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // The settings key of the user's choice.
    static inline const QString authorizationKey = QStringLiteral("notifications/authorization");
    // How long the service may take to answer one call. A missing service is refused by the bus at
    // once; this only bounds a service that hangs.
    static constexpr int kCallTimeoutMilliseconds = 10000;

    DesktopNotificationCenter(
        QDBusConnection bus, QSettings& settings, QString applicationName, QObject* parent = nullptr);

    // Asks the service for its capabilities to learn whether it is there; never fails. A service
    // that answers grants unless "denied" is stored; one that is there but does not answer leaves
    // the stored choice in force. A centre that goes away before the answer comes answers "not
    // determined".
    QCoro::Task<NotificationSettings> notificationSettings() override;
    // Answers true and stores the grant when the service answers; false, storing nothing, when
    // there is no notification service (a service that appears later can still be granted) or the
    // stored choice is "denied". Throws NotificationError when the service is there but its answer
    // is an error or does not come in time, and when the centre goes away meanwhile.
    QCoro::Task<bool> requestAuthorization() override;
    // Posts at once, whatever the authorisation: callers check it first. A request whose identifier
    // has a post still on its way waits for that post's answer, so that it replaces the notification
    // that post showed; of several waiting requests with one identifier only the last is posted.
    void add(NotificationRequest request) override;

private Q_SLOTS:
    // By name: Qt DBus connects bus signals to slots by their signature only.
    void notificationClosed(uint id, uint reason);

private:
    // What is known of the notification shown under one identifier.
    struct Shown {
        // The service's id of the notification; 0 when none is known to be shown.
        uint id = 0;
        // A Notify call for this identifier has not been answered yet.
        bool posting = false;
        // The request to post once that call is answered.
        std::optional<NotificationRequest> waiting;
    };

    NotificationAuthorization storedAuthorization() const;
    void post(const NotificationRequest& request);
    void posted(const QString& identifier, std::optional<uint> id);

    QDBusConnection m_bus;
    QSettings& m_settings;
    QString m_applicationName;
    QHash<QString, Shown> m_shown;
};

} // namespace tallyfern
