/*
 * Keeps each owner's offline state in a sealed file in one directory. The file is named by the
 * SHA-256 hex of the owner, and the owner's UTF-8 bytes go to both sealing and opening. open
 * returns nothing for a missing file and otherwise throws OfflineStoreError on read or
 * authentication trouble; seal creates the folder and writes the box. The key comes from fixed key
 * data or, failing that, from the shared key cache.
 */
#include "OfflineTrackingStore.h"

#include "PrivateFile.h"
#include "SealedBox.h"
#include "SecureRandom.h"
#include "Sha256.h"

#include <QDir>
#include <QFile>

namespace tallyfern {

// With a cache, the key is fetched again on each seal and open.
OfflineTrackingStore::OfflineTrackingStore(QString directory, std::shared_ptr<OfflineKeyCache> keyCache)
    : m_directory(std::move(directory))
    , m_keyCache(std::move(keyCache))
{ }

OfflineTrackingStore::OfflineTrackingStore(QString directory, QByteArray keyData)
    : m_directory(std::move(directory))
    , m_keyData(std::move(keyData))
{ }

QString OfflineTrackingStore::fileName(const QString& owner)
{
    // Hashing gives a fixed-length name that keeps the owner text out of the file system.
    return Sha256::hexOfUtf8(owner) + QStringLiteral(".sealed");
}

QString OfflineTrackingStore::filePath(const QString& owner) const
{
    return QDir(m_directory).filePath(fileName(owner));
}

std::optional<QByteArray> OfflineTrackingStore::open(const QString& owner) const
{
    QFile file(filePath(owner));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw OfflineStoreError(OfflineStoreError::Kind::read);
    const QByteArray box = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw OfflineStoreError(OfflineStoreError::Kind::read);
    // A file shorter than the sealing overhead is treated as an authentication failure, not a read
    // failure.
    if (box.size() < SealedBox::overhead)
        throw OfflineStoreError(OfflineStoreError::Kind::authentication);
    std::optional<QByteArray> plain = SealedBox::open(box, key(), owner.toUtf8());
    if (!plain)
        throw OfflineStoreError(OfflineStoreError::Kind::authentication);
    return plain;
}

void OfflineTrackingStore::seal(const QByteArray& plain, const QString& owner) const
{
    const QByteArray sealingKey = key();
    // Each seal draws fresh randomness from the system source.
    SystemSecureRandom random;
    const std::optional<QByteArray> box = SealedBox::seal(plain, sealingKey, owner.toUtf8(), random);
    if (!box)
        throw OfflineStoreError(OfflineStoreError::Kind::write);
    if (!PrivateFile::createFolder(m_directory))
        throw OfflineStoreError(OfflineStoreError::Kind::folder);
    if (PrivateFile::write(filePath(owner), *box))
        throw OfflineStoreError(OfflineStoreError::Kind::write);
}

QByteArray OfflineTrackingStore::key() const
{
    // Fixed key data takes precedence over the cache; with neither, the empty result fails the
    // size check below.
    QByteArray bytes = m_keyData ? *m_keyData : m_keyCache ? m_keyCache->key() : QByteArray();
    // Sealing under a short key would fail later with a less telling error.
    if (bytes.size() != SealedBox::keySize)
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    return bytes;
}

} // namespace tallyfern
