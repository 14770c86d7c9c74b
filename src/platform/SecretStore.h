#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tallyfern {

// A failure of the keychain. `code()` is the keychain's own error code (libsecret's GError code,
// which may be negative); `message()` is its sentence. Neither ever holds a secret.
class SecretStoreError : public std::runtime_error {
public:
    // The code of a collection that is locked and stayed locked (libsecret's
    // SECRET_ERROR_IS_LOCKED), also when the keychain reports the lock without an error of its own.
    static constexpr int lockedCode = 2;

    SecretStoreError(int code, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_code(code)
        , m_message(message)
    { }

    int code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// The keychain: secret bytes kept per service and account, one item for each pair. A missing item
// is not a failure; every other failure throws SecretStoreError. A locked keychain fails every call
// that would read, write or remove an item of the pair; it never passes for an empty one.
//
// Every call is asynchronous: the keychain can take as long as the user takes to answer an unlock
// prompt, or hang with its daemon, and the main thread's event loop must keep turning meanwhile.
// Await each call on the main thread; the calls of one store are answered in the order they were
// made. The store must outlive the calls.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's bytes (possibly empty), or nullopt when there is no item.
    virtual QCoro::Task<std::optional<QByteArray>> load(QString service, QString account) = 0;
    // Creates the item or replaces its bytes.
    virtual QCoro::Task<void> save(QString service, QString account, QByteArray bytes) = 0;
    // Removes the item; succeeds when there is none.
    virtual QCoro::Task<void> clear(QString service, QString account) = 0;
};

} // namespace tallyfern
