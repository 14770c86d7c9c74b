/*
 * Tests the per-owner sealed store. Saving seals the record's platform-default JSON with
 * SealedBox, using the owner's UTF-8 bytes as associated data, into a file named by the SHA-256
 * hex of the owner. Loading opens and decodes that file again. The cases cover permissions, a
 * fresh nonce on each save, key loading through a counting key cache, and the failure kind for
 * each bad file. They also check that a failed load or save leaves the bytes on disk unchanged.
 */
#include "OfflineTrackingStore.h"
#include "FileSizeLimit.h"
#include "JsonCoders.h"
#include "OfflineEvent.h"
#include "OfflineStoreFailure.h"
#include "RunTask.h"
#include "SealedBox.h"
#include "SecureRandom.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tallyfern;

namespace {

// The two owners differ only after the bar, so a file copied to the other name must fail
// authentication.
const QString owner = QStringLiteral("https://app.tallyfern.example|user-7");
const QString otherOwner = QStringLiteral("https://app.tallyfern.example|user-8");
// Thirty-two bytes is the key length the store accepts; a 16-byte cut fails as keyRead below.
const QByteArray key(32, '\x11');

// A small record with an instant, microsecond-exact as the sealed form keeps it.
OfflineEvent record(const QString& note = QStringLiteral("Zürich – café ’"))
{
    // Fixed fields make two calls compare equal. The 123'456'000 ns part is whole microseconds, so
    // a round trip through the sealed form keeps it exactly.
    return OfflineEvent { .id = QStringLiteral("4F1C0A9E-5B2D-4C3E-9F10-2A3B4C5D6E7F"),
        .kind = QStringLiteral("start"),
        .at = Instant::fromUnix(1'709'629'800, 123'456'000),
        .entryId = QStringLiteral("e1"),
        .note = note,
        .billable = false };
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes rather than failing the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Only the permission bits are kept, so the result compares directly with 0600 or 0700.
    return info.st_mode & 0777;
}

// A key cache whose loader counts its calls and fails until given a key.
struct CountingKeyCache {
    int loads = 0;
    std::optional<QByteArray> next;
    // The loader captures this, so a CountingKeyCache must stay where it was built and never be
    // copied or moved.
    std::shared_ptr<OfflineKeyCache> cache = std::make_shared<OfflineKeyCache>([this]() -> QCoro::Task<QByteArray> {
        ++loads;
        if (!next)
            throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
        co_return QByteArray(*next);
    });
};

class OfflineTrackingStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString folder() const { return root.filePath(QStringLiteral("a/offline-tracking")); }

    QTemporaryDir root;
    // Declared after root so that folder() already points into the temporary directory when the
    // store is built.
    OfflineTrackingStore store { folder(), key };
};

} // namespace

TEST_F(OfflineTrackingStoreTest, SealsTheRecordsJsonForTheOwnerInAFileNamedByItsDigest)
{
    store.saveValue(record(), owner);

    const QString expectedName
        = QString::fromLatin1(QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".sealed");
    EXPECT_EQ(OfflineTrackingStore::fileName(owner), expectedName);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList { expectedName });
    const QString path = QDir(folder()).filePath(expectedName);
    EXPECT_EQ(store.filePath(owner), path);

    // nonce ‖ ciphertext ‖ tag over the platform-default JSON, bound to the owner's UTF-8 bytes.
    const QByteArray box = contentsOf(path);
    const QByteArray json = JsonEncoder::platformDefault().encode(record());
    // Sealing adds exactly nonce and tag around the JSON, with no padding.
    EXPECT_EQ(box.size(), SealedBox::nonceSize + json.size() + SealedBox::tagSize);
    const std::optional<QByteArray> plain = SealedBox::open(box, key, owner.toUtf8());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, json);
    // The instant is written as seconds offset by 978'307'200 from Unix time, keeping
    // microseconds: 1'709'629'800.123456 − 978'307'200 = 731'322'600.123456.
    EXPECT_EQ(parseJson(*plain).toObject().value(QStringLiteral("at")).toDouble(), 1'709'629'800.123456 - 978'307'200);

    EXPECT_EQ(store.loadValue<OfflineEvent>(owner), record());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    // The intermediate folder the store had to create is also restricted to its user.
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("a"))), 0700u);
}

TEST_F(OfflineTrackingStoreTest, EverySaveReplacesTheFileUnderAFreshNonce)
{
    store.saveValue(record(), owner);
    const QByteArray first = contentsOf(store.filePath(owner));
    store.saveValue(record(), owner);
    const QByteArray second = contentsOf(store.filePath(owner));
    // The same record sealed twice gives different bytes because each save draws a new nonce.
    EXPECT_NE(first, second);
    EXPECT_EQ(store.loadValue<OfflineEvent>(owner), record());

    store.saveValue(record(QStringLiteral("changed")), owner);
    EXPECT_EQ(store.loadValue<OfflineEvent>(owner), record(QStringLiteral("changed")));
    // Each save replaces the owner's single file rather than adding another.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);
}

TEST_F(OfflineTrackingStoreTest, AnExistingFolderKeepsItsPermissions)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    ::chmod(QFile::encodeName(folder()).constData(), 0750);
    store.saveValue(record(), owner);
    EXPECT_EQ(modeOf(folder()), 0750u);
}

TEST_F(OfflineTrackingStoreTest, AnOwnerWithoutAFileLoadsAsNothingWithoutAskingForTheKey)
{
    CountingKeyCache keys;
    const OfflineTrackingStore keyringStore(folder(), keys.cache);
    // With no file on disk, the load returns nullopt before it ever needs the key.
    EXPECT_EQ(keyringStore.loadValue<OfflineEvent>(owner), std::nullopt);
    EXPECT_EQ(keys.loads, 0);
    EXPECT_FALSE(keyringStore.isKeyAvailable());

    // Saving and opening never ask the keyring themselves: the key is loaded first, once, and kept.
    keys.next = key;
    // The key cache has a key ready, yet saving fails because loadKey has not run; the loader is
    // still untouched.
    EXPECT_EQ(
        offlineStoreFailureOf([&] { keyringStore.saveValue(record(), owner); }), OfflineStoreError::Kind::keyRead);
    EXPECT_EQ(keys.loads, 0);
    runTask(keyringStore.loadKey());
    EXPECT_TRUE(keyringStore.isKeyAvailable());
    // A second loadKey reuses the kept key; the loader count stays at one.
    runTask(keyringStore.loadKey());
    keyringStore.saveValue(record(), owner);
    EXPECT_EQ(keyringStore.loadValue<OfflineEvent>(owner), record());
    // The store built with the raw key opens the same file, since the loaded key has the same
    // bytes.
    EXPECT_EQ(store.loadValue<OfflineEvent>(owner), record());
    EXPECT_EQ(keys.loads, 1);
}

TEST_F(OfflineTrackingStoreTest, AFileThatDoesNotOpenFailsAndIsKeptAsItWas)
{
    store.saveValue(record(), owner);
    const QByteArray sealed = contentsOf(store.filePath(owner));
    QByteArray flipped = sealed;
    // Flipping the low bit of a middle byte breaks the tag check.
    flipped[sealed.size() / 2] = char(flipped[sealed.size() / 2] ^ 0x01);
    SystemSecureRandom random;
    const QByteArray notARecord = *SealedBox::seal(R"({"id":"x"})", key, owner.toUtf8(), random);
    const QByteArray notJson = *SealedBox::seal("not json", key, owner.toUtf8(), random);
    QByteArray otherKey = key;
    otherKey[0] = '\x12';

    using Kind = OfflineStoreError::Kind;
    const struct {
        const char* name;
        QByteArray bytes;
        QString openedAs;
        QByteArray key;
        Kind expected;
    } cases[] = {
        { "one byte flipped", flipped, owner, key, Kind::authentication },
        { "copied to another owner's name", sealed, otherOwner, key, Kind::authentication },
        { "opened with another key", sealed, owner, otherKey, Kind::authentication },
        { "cut to less than nonce and tag", sealed.first(SealedBox::overhead - 1), owner, key, Kind::authentication },
        { "empty", {}, owner, key, Kind::authentication },
        { "a record missing its required keys", notARecord, owner, key, Kind::decoding },
        { "sealed bytes that are not JSON", notJson, owner, key, Kind::decoding },
        { "a key that is not 32 bytes", sealed, owner, key.first(16), Kind::keyRead },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh store per case, because the key differs from case to case.
        const OfflineTrackingStore opening(folder(), testCase.key);
        const QString path = opening.filePath(testCase.openedAs);
        QFile::remove(path);
        writeFile(path, testCase.bytes);
        EXPECT_EQ(
            offlineStoreFailureOf([&] { opening.loadValue<OfflineEvent>(testCase.openedAs); }), testCase.expected);
        // A failed load leaves the file exactly as it was written.
        EXPECT_EQ(contentsOf(path), testCase.bytes);
    }
}

TEST_F(OfflineTrackingStoreTest, AFileThatCannotBeReadFailsAsARead)
{
    // A directory sits where the file should be, so opening succeeds in name only and reading
    // fails as read.
    ASSERT_TRUE(QDir().mkpath(store.filePath(owner)));
    EXPECT_EQ(offlineStoreFailureOf([&] { store.loadValue<OfflineEvent>(owner); }), OfflineStoreError::Kind::read);
}

TEST_F(OfflineTrackingStoreTest, AFailedSaveLeavesThePreviousFileAsItWas)
{
    store.saveValue(record(), owner);
    const QByteArray before = contentsOf(store.filePath(owner));

    CountingKeyCache failingKey;
    // Running the failing loader leaves the cache without a key, so the save below fails as
    // keyRead.
    runTask(OfflineKeyCache::loadShared(failingKey.cache));
    EXPECT_EQ(offlineStoreFailureOf(
                  [&] { OfflineTrackingStore(folder(), failingKey.cache).saveValue(record("new"), owner); }),
        OfflineStoreError::Kind::keyRead);
    {
        // While in scope, writes are capped at half the earlier file's size, so sealing the new
        // record fails as write. The braces end the cap before the checks.
        const FileSizeLimit limit(qsizetype(before.size()) / 2);
        EXPECT_EQ(
            offlineStoreFailureOf([&] { store.saveValue(record("new"), owner); }), OfflineStoreError::Kind::write);
    }
    EXPECT_EQ(contentsOf(store.filePath(owner)), before);
    // Hidden files are listed too, so a leftover temporary file from the failed save would show
    // here.
    EXPECT_EQ(
        QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList { OfflineTrackingStore::fileName(owner) });
    EXPECT_EQ(store.loadValue<OfflineEvent>(owner), record());
}

TEST_F(OfflineTrackingStoreTest, AFolderThatCannotBeCreatedFailsTheSave)
{
    // An ordinary file named "a" blocks creating the folder path, so the save fails as folder.
    writeFile(root.filePath(QStringLiteral("a")), "a file where the folder should be");
    EXPECT_EQ(offlineStoreFailureOf([&] { store.saveValue(record(), owner); }), OfflineStoreError::Kind::folder);
}

TEST(OfflineStoreError, EveryCaseHasASentenceOfItsOwn)
{
    using Kind = OfflineStoreError::Kind;
    QStringList sentences;
    for (const Kind kind : { Kind::keyRead, Kind::keyCreation, Kind::folder, Kind::read, Kind::write,
             Kind::authentication, Kind::decoding }) {
        const OfflineStoreError error(kind);
        EXPECT_TRUE(error.errorDescription().endsWith(u'.')) << error.what();
        EXPECT_EQ(QString::fromUtf8(error.what()), error.errorDescription());
        EXPECT_FALSE(error.errorDescription().contains(QStringLiteral("Mac")));
        sentences.append(error.errorDescription());
    }
    sentences.removeDuplicates();
    // Seven kinds give seven sentences after duplicates are removed, so no two kinds share a
    // description.
    EXPECT_EQ(sentences.size(), 7);
}
