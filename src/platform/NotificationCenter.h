#pragma once

#include "NotificationSettings.h"

#include <QCoroTask>
#include <QString>

namespace tallyfern {

// A notification to show at once.
struct NotificationRequest {
    // A notification still shown under the same identifier is replaced by this one.
    QString identifier;
    QString title;
    // Plain text; never read as markup.
    QString body;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// The desktop's notification service as the application uses it. Main thread only; answers come
// back on the main thread.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // The present authorisation; never fails.
    virtual QCoro::Task<NotificationSettings> notificationSettings() = 0;
    // Asks for permission to show alerts and answers whether it is granted. Throws
    // NotificationError when the request could not be made.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Shows the notification; fire and forget: a failure leaves no trace.
    virtual void add(NotificationRequest request) = 0;
};

} // namespace tallyfern
