#pragma once

#include "KeychainTokenStoreError.h"
#include "TokenStoring.h"

#include <QByteArray>
#include <QString>

namespace tallyfern {

class SecretStore;
class ServerConfiguration;

// The saved session as one keychain item, found by service and account, holding the session's
// JSON as the plain time-tracker encoder writes it (the access token included; this item is the
// only place outside memory where the token may be). Nothing is cached between calls: each one
// asks the keychain. Keychain failures throw KeychainTokenStoreError::unexpectedStatus with the
// keychain's code; a locked or unreachable keychain is such a failure, never "no session".
class KeychainTokenStore final : public TokenStoring {
public:
    // The account of the saved session under every service.
    static inline const QString defaultAccount = QStringLiteral("session");
    // What the item holds once the session is erased; it reads as no session.
    static inline const QByteArray clearedCredential = QByteArrayLiteral("null");

    // `keychain` must outlive the store.
    KeychainTokenStore(SecretStore& keychain, QString service, QString account = defaultAccount);

    // The keychain service of the saved session for a server: the production service for the
    // production server, the staging service for every other one.
    static QString serviceFor(const ServerConfiguration& configuration);

    // No bytes or "null": no session. Other bytes that are no session as the plain time-tracker
    // decoder reads it throw KeychainTokenStoreError::invalidStoredSession; the decoder's own
    // error, which could quote the stored text, is not passed on.
    static std::optional<UserSession> decodeSavedSession(const QByteArray& bytes);

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    QCoro::Task<std::optional<UserSession>> load() override;
    QCoro::Task<void> save(UserSession session) override;
    // Overwrites the item with `clearedCredential`, then removes it. A removal that fails is
    // forgiven when the overwrite worked and the item now reads as no session; otherwise the
    // removal's failure is thrown.
    QCoro::Task<void> clear() override;

private:
    QCoro::Task<bool> readsAsNoSession() const;

    SecretStore& m_keychain;
    const QString m_service;
    const QString m_account;
};

} // namespace tallyfern
