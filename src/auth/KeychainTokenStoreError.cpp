#include "KeychainTokenStoreError.h"

namespace tallyfern {

KeychainTokenStoreError::KeychainTokenStoreError(Kind kind, std::optional<qint32> status)
    : m_kind(kind)
    , m_status(status)
    , m_what(errorDescription().toStdString())
{ }

KeychainTokenStoreError KeychainTokenStoreError::unexpectedStatus(qint32 status)
{
    return KeychainTokenStoreError(Kind::unexpectedStatus, status);
}

KeychainTokenStoreError KeychainTokenStoreError::invalidStoredSession()
{
    return KeychainTokenStoreError(Kind::invalidStoredSession, std::nullopt);
}

QString KeychainTokenStoreError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unexpectedStatus:
        return QStringLiteral("Keychain error (%1).").arg(m_status.value_or(0));
    case Kind::invalidStoredSession:
        return QStringLiteral("The saved sign-in session is invalid.");
    }
    return {};
}

} // namespace tallyfern
