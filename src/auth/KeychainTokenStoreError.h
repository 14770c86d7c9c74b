#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <string>

namespace tallyfern {

// The one error of the keychain session store. Its sentence never names the keychain's own text
// or anything that was stored. Two errors are equal when they are the same case with the same
// status.
class KeychainTokenStoreError : public std::exception {
public:
    enum class Kind { unexpectedStatus, invalidStoredSession };

    // The keychain failed with its own error code (libsecret's, possibly negative).
    static KeychainTokenStoreError unexpectedStatus(qint32 status);
    // The keychain item holds bytes that are no saved session.
    static KeychainTokenStoreError invalidStoredSession();

    Kind kind() const { return m_kind; }
    // The keychain's code for `unexpectedStatus`, absent for `invalidStoredSession`.
    std::optional<qint32> status() const { return m_status; }

    // The user-facing sentence: "Keychain error (<status>)." or "The saved sign-in session is invalid."
    QString errorDescription() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const KeychainTokenStoreError& lhs, const KeychainTokenStoreError& rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_status == rhs.m_status;
    }

private:
    KeychainTokenStoreError(Kind kind, std::optional<qint32> status);

    Kind m_kind;
    std::optional<qint32> m_status;
    std::string m_what;
};

} // namespace tallyfern
