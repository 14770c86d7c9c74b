#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace tallyfern {

class OfflineKeyCache;
class SecretStore;
class SecureRandom;

// The key of the sealed stores as the keyring keeps it: one item per user account, shared by
// every server and owner, holding the 32 raw key bytes.
struct OfflineKeychainKey {
    static inline const QString account = QStringLiteral("arsxrwulhr-hzg-x3");

    // Reads the key, creating it only when the keyring answers that there is no item; a new key is
    // read back after it is saved, and what the keyring holds then is the key. Throws
    // OfflineStoreError: `keyRead` when the keyring cannot be read (locked, unreachable) or its
    // item is not exactly 32 bytes, which is then never overwritten, since every sealed file
    // depends on it; `keyCreation` when a new key cannot be drawn or kept.
    // The keychain and the random source must outlive the call.
    static QCoro::Task<QByteArray> read(SecretStore& keychain, QString service, SecureRandom& random);

    // The application's key cache, loading with read(). The keychain and the random source must
    // outlive the cache.
    static std::shared_ptr<OfflineKeyCache> makeCache(SecretStore& keychain, QString service, SecureRandom& random);
};

} // namespace tallyfern
