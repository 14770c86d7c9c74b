#include "KeychainTokenStore.h"

#include "JsonCoders.h"
#include "SecretStore.h"
#include "ServerConfiguration.h"

#include <utility>

namespace tallyfern {

KeychainTokenStore::KeychainTokenStore(SecretStore& keychain, QString service, QString account)
    : m_keychain(keychain)
    , m_service(std::move(service))
    , m_account(std::move(account))
{ }

QString KeychainTokenStore::serviceFor(const ServerConfiguration& configuration)
{
    return configuration.keychainService();
}

std::optional<UserSession> KeychainTokenStore::decodeSavedSession(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes == clearedCredential)
        return std::nullopt;
    try {
        return JsonDecoder::timeTracker().decode<UserSession>(bytes);
    } catch (const DecodingError&) {
        throw KeychainTokenStoreError::invalidStoredSession();
    }
}

QCoro::Task<std::optional<UserSession>> KeychainTokenStore::load()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await m_keychain.load(m_service, m_account);
    } catch (const SecretStoreError& error) {
        throw KeychainTokenStoreError::unexpectedStatus(error.code());
    }
    if (!bytes)
        co_return std::nullopt;
    co_return decodeSavedSession(*bytes);
}

QCoro::Task<void> KeychainTokenStore::save(UserSession session)
{
    const QByteArray bytes = JsonEncoder::timeTracker().encode(session);
    try {
        co_await m_keychain.save(m_service, m_account, bytes);
    } catch (const SecretStoreError& error) {
        throw KeychainTokenStoreError::unexpectedStatus(error.code());
    }
}

QCoro::Task<void> KeychainTokenStore::clear()
{
    // The overwrite comes first so that an item the keychain refuses to remove holds no token.
    // Removing is tried whatever the overwrite did.
    bool overwritten = true;
    try {
        co_await m_keychain.save(m_service, m_account, clearedCredential);
    } catch (const SecretStoreError&) {
        overwritten = false;
    }
    std::optional<int> removalFailure;
    try {
        co_await m_keychain.clear(m_service, m_account);
    } catch (const SecretStoreError& error) {
        removalFailure = error.code();
    }
    if (removalFailure && (!overwritten || !co_await readsAsNoSession()))
        throw KeychainTokenStoreError::unexpectedStatus(*removalFailure);
}

QCoro::Task<bool> KeychainTokenStore::readsAsNoSession() const
{
    // An item of the pair can sit in a second, locked collection that neither the overwrite nor
    // the removal reached; only a read shows whether a session is left behind.
    try {
        const std::optional<QByteArray> bytes = co_await m_keychain.load(m_service, m_account);
        co_return !bytes || bytes->isEmpty() || *bytes == clearedCredential;
    } catch (const SecretStoreError&) {
        co_return false;
    }
}

} // namespace tallyfern
