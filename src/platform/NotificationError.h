#pragma once

#include <QString>

#include <exception>

namespace tallyfern {

// A permission request to the notification service that could not be made: the service did not
// answer, or answered with an error. One fixed sentence; it never carries the service's own text.
class NotificationError : public std::exception {
public:
    // "The notification service could not be asked for permission."
    QString errorDescription() const;
    const char* what() const noexcept override;
};

} // namespace tallyfern
