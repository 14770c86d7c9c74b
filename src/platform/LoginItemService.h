#pragma once

#include <QString>

#include <stdexcept>

namespace tallyfern {

// Whether the system opens the application at login.
enum class LoginItemStatus {
    NotRegistered,
    Enabled,
    // Registered, but the user has switched it off in the desktop's startup settings.
    RequiresApproval,
    // The application's own location is unknown or cannot be registered.
    NotFound,
};

// A refused registration or removal. `message()` is the system's sentence, fit to show the user.
class LoginItemError : public std::runtime_error {
public:
    explicit LoginItemError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The system's registration of this application as a login item. Synchronous.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    // Never fails: what cannot be read counts as not registered.
    virtual LoginItemStatus status() = 0;
    // Both throw LoginItemError when the system refuses; removing an absent item succeeds.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

} // namespace tallyfern
