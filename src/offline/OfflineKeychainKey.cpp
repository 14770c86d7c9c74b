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

    // Only an item the keyring reports as missing gets a new key. The save replaces any item that
    // appeared meanwhile, which only another instance of the application could have written: the
    // single-instance bus name rules that out, so the key is created once.
    const std::optional<QByteArray> fresh = random.bytes(SealedBox::keySize);
    if (!fresh || fresh->size() != SealedBox::keySize)
        throw OfflineStoreError(OfflineStoreError::Kind::keyCreation);
    try {
        co_await keychain.save(service, account, *fresh);
    } catch (const SecretStoreError&) {
        throw OfflineStoreError(OfflineStoreError::Kind::keyCreation);
    }
    co_return *fresh;
}

std::shared_ptr<OfflineKeyCache> OfflineKeychainKey::makeCache(
    SecretStore& keychain, QString service, SecureRandom& random)
{
    return std::make_shared<OfflineKeyCache>(
        [&keychain, service = std::move(service), &random] { return read(keychain, service, random); });
}

} // namespace tallyfern
