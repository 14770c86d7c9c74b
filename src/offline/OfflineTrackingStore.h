#pragma once

#include "JsonCoders.h"
#include "OfflineKeyCache.h"
#include "OfflineStoreError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tallyfern {

// Records kept on disk sealed, one file per owner text, in one folder. A file is named by the
// lower-case SHA-256 hex of the owner text's UTF-8 bytes plus ".sealed" and holds the AES-256-GCM
// seal of the record's JSON (platform-default coders: instants as seconds since 2001), bound to
// the owner text as associated data, so a file copied to another owner's name fails to open.
//
// A plain value: copies share the key cache. Every failure is an OfflineStoreError. Loads and
// saves are synchronous, so that they fit inside a state change without a wait; they never ask
// the keyring themselves: the keyring key must have been loaded first (loadKey()), or they fail
// as the key cache's key() does. A save replaces the owner's file atomically, so a failed save
// leaves the previous file as it was, and the store never deletes a file.
class OfflineTrackingStore {
public:
    // Sealed with the keyring key, through the application's key cache.
    OfflineTrackingStore(QString directory, std::shared_ptr<OfflineKeyCache> keyCache);
    // Sealed with these key bytes instead of the keyring's (tests, benchmarks); a key that is not
    // 32 bytes fails every save and load with `keyRead`.
    OfflineTrackingStore(QString directory, QByteArray keyData);

    const QString& directory() const { return m_directory; }
    const std::optional<QByteArray>& keyData() const { return m_keyData; }
    // The cache of the keyring key; none for a store sealed with its own key bytes.
    const std::shared_ptr<OfflineKeyCache>& keyCache() const { return m_keyCache; }

    // Whether loads and saves can have the key without waiting for the keyring: a store with its
    // own key bytes, or a key cache that holds an outcome (a key or a failure).
    bool isKeyAvailable() const { return m_keyData || !m_keyCache || m_keyCache->hasOutcome(); }
    // Ends once the keyring key is loaded or its failure cached; at once when isKeyAvailable().
    QCoro::Task<void> loadKey() const { return OfflineKeyCache::loadShared(m_keyData ? nullptr : m_keyCache); }

    // "<64 lower-case hex digits>.sealed".
    static QString fileName(const QString& owner);
    QString filePath(const QString& owner) const;

    // The owner's record, or nothing when the owner has no file (the key is not asked for then).
    template <class T> std::optional<T> loadValue(const QString& owner) const
    {
        const std::optional<QByteArray> plain = open(owner);
        if (!plain)
            return std::nullopt;
        try {
            return JsonDecoder::platformDefault().decode<T>(*plain);
        } catch (const DecodingError&) {
            throw OfflineStoreError(OfflineStoreError::Kind::decoding);
        }
    }

    // Replaces the owner's file, creating the folder (0700) when missing; the file is 0600.
    template <class T> void saveValue(const T& value, const QString& owner) const
    {
        seal(JsonEncoder::platformDefault().encode(value), owner);
    }

private:
    std::optional<QByteArray> open(const QString& owner) const;
    void seal(const QByteArray& plain, const QString& owner) const;
    QByteArray key() const;

    QString m_directory;
    std::optional<QByteArray> m_keyData;
    std::shared_ptr<OfflineKeyCache> m_keyCache;
};

} // namespace tallyfern
