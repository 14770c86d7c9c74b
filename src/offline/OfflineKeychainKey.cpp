#include "OfflineKeychainKey.h"

#include "OfflineKeyCache.h"
#include "OfflineStoreError.h"
#include "SealedBox.h"
#include "SecretStore.h"
#include "SecureRandom.h"

#include <optional>

namespace tallyfern {

namespace {

// The key bytes the keyring holds, or none when it has no item; a failed read or an item that is
// no key fails as a key read.
QCoro::Task<std::optional<QByteArray>> storedKey(SecretStore& keychain, const QString& service)
{
    std::optional<QByteArray> stored;
    try {
        stored = co_await keychain.load(service, OfflineKeychainKey::account);
    } catch (const SecretStoreError&) {
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    }
    if (stored && stored->size() != SealedBox::keySize)
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    co_return stored;
}

} // namespace

QCoro::Task<QByteArray> OfflineKeychainKey::read(SecretStore& keychain, QString service, SecureRandom& random)
{
    if (std::optional<QByteArray> stored = co_await storedKey(keychain, service))
        co_return std::move(*stored);

    // Only an item the keyring reports as missing gets a new key.
    const std::optional<QByteArray> fresh = random.bytes(SealedBox::keySize);
    if (!fresh || fresh->size() != SealedBox::keySize)
        throw OfflineStoreError(OfflineStoreError::Kind::keyCreation);
    try {
        co_await keychain.save(service, account, *fresh);
    } catch (const SecretStoreError&) {
        throw OfflineStoreError(OfflineStoreError::Kind::keyCreation);
    }

    // The keyring cannot add an item only when there is none: another edition of the application
    // starting for the first time at the same moment can replace our new key with its own right
    // after our save. The key is what the keyring holds now, read back, so that both seal with it.
    std::optional<QByteArray> kept = co_await storedKey(keychain, service);
    if (!kept)
        throw OfflineStoreError(OfflineStoreError::Kind::keyCreation);
    co_return std::move(*kept);
}

std::shared_ptr<OfflineKeyCache> OfflineKeychainKey::makeCache(
    SecretStore& keychain, QString service, SecureRandom& random)
{
    return std::make_shared<OfflineKeyCache>(
        [&keychain, service = std::move(service), &random] { return read(keychain, service, random); });
}

} // namespace tallyfern
