#include "OfflineKeychainKey.h"

#include "OfflineKeyCache.h"
#include "OfflineStoreError.h"
#include "SealedBox.h"
#include "SecretStore.h"
#include "SecureRandom.h"

#include <optional>

namespace tallyfern {

QCoro::Task<QByteArray> OfflineKeychainKey::read(SecretStore& keychain, QString service, SecureRandom& random)
{
    std::optional<QByteArray> stored;
    try {
        stored = co_await keychain.load(service, account);
    } catch (const SecretStoreError&) {
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    }
    if (stored) {
        if (stored->size() != SealedBox::keySize)
            throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
        co_return *stored;
    }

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
    std::optional<QByteArray> kept;
    try {
        kept = co_await keychain.load(service, account);
    } catch (const SecretStoreError&) {
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    }
    if (!kept)
        throw OfflineStoreError(OfflineStoreError::Kind::keyCreation);
    if (kept->size() != SealedBox::keySize)
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    co_return *kept;
}

std::shared_ptr<OfflineKeyCache> OfflineKeychainKey::makeCache(
    SecretStore& keychain, QString service, SecureRandom& random)
{
    return std::make_shared<OfflineKeyCache>(
        [&keychain, service = std::move(service), &random] { return read(keychain, service, random); });
}

} // namespace tallyfern
