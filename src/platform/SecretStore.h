#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tallyfern {

// A failure of the keychain. `message()` is the keychain's own sentence, fit to show the user.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The keychain: secret bytes kept per service and account, one item for each pair. All calls are
// synchronous and throw SecretStoreError on failure; a missing item is not a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes (possibly empty), or nullopt when there is no item.
    virtual std::optional<QByteArray> load(const QString& service, const QString& account) = 0;
    // Creates the item or replaces its bytes.
    virtual void save(const QString& service, const QString& account, const QByteArray& bytes) = 0;
    // Removes the item; succeeds when there is none.
    virtual void clear(const QString& service, const QString& account) = 0;
};

} // namespace tallyfern
