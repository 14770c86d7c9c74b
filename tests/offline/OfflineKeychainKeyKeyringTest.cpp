/*
 * Runs OfflineKeychainKey against the session's real keyring through SecretServiceStore, using a
 * service name kept for tests. storedItems and lockDefaultCollection inspect and lock the keyring
 * from outside the code under test. The rules match the in-memory tests: one item is created when
 * none exists, a new key is read back after saving, an item of another length is never replaced,
 * and a locked keyring fails. The last test shows that OfflineTrackingAPI's first sealing waits
 * for a keyring that holds its answer while the event loop keeps turning.
 */
#include "KeyringInspection.h"
#include "OfflineKeychainKey.h"
#include "OfflineStoreError.h"
#include "OfflineStoreFailure.h"
#include "OfflineTrackingAPITestSupport.h"
#include "RunTask.h"
#include "SecretServiceStore.h"
#include "SecureRandom.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

using namespace tallyfern;
using namespace tallyfern::keyring;

namespace {

const QString service = QStringLiteral("example.tallyfern.TimeTracker.offline-storage.test");

class OfflineKeychainKeyKeyring : public ::testing::Test {
protected:
    QByteArray read() { return runTask(OfflineKeychainKey::read(keychain, service, random)); }
    std::optional<QByteArray> stored()
    {
        // A separate store instance reads the item, so the check does not go through the fixture's
        // keychain.
        return runTask(SecretServiceStore().load(service, OfflineKeychainKey::account));
    }

    SecretServiceStore keychain;
    SystemSecureRandom random;
};

} // namespace

TEST_F(OfflineKeychainKeyKeyring, CreatesOneItemWhenThereIsNoneAndUsesItAfterwards)
{
    const QByteArray created = read();
    EXPECT_EQ(created.size(), 32);
    EXPECT_EQ(stored(), created);
    // storedItems counts the items for the service and account pair, and exactly one must exist.
    EXPECT_EQ(storedItems(service, OfflineKeychainKey::account).size(), 1u);

    EXPECT_EQ(read(), created);
    EXPECT_EQ(storedItems(service, OfflineKeychainKey::account).size(), 1u);
}

namespace {

// Our keyring, with another edition of the application starting for the first time at the same
// moment: its new key is saved right after ours.
class KeyringWithAnotherEdition final : public SecretStore {
public:
    explicit KeyringWithAnotherEdition(QByteArray theirs)
        : m_theirs(std::move(theirs))
    { }

    QCoro::Task<std::optional<QByteArray>> load(QString service, QString account) override
    {
        co_return co_await m_ours.load(service, account);
    }
    QCoro::Task<void> save(QString service, QString account, QByteArray bytes) override
    {
        co_await m_ours.save(service, account, bytes);
        // A second store instance saves the other edition's key right after ours, replacing it.
        co_await m_theirEdition.save(service, account, m_theirs);
    }
    QCoro::Task<void> clear(QString service, QString account) override { co_await m_ours.clear(service, account); }

private:
    SecretServiceStore m_ours;
    SecretServiceStore m_theirEdition;
    QByteArray m_theirs;
};

} // namespace

TEST_F(OfflineKeychainKeyKeyring, ANewKeyIsReadBackSoThatEditionsStartingTogetherShareTheKeyringsKey)
{
    const QByteArray theirs = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f00112233445566778899aabbccddeeff");
    KeyringWithAnotherEdition racing(theirs);
    // read returns the other edition's key that it read back, not the one it generated.
    EXPECT_EQ(runTask(OfflineKeychainKey::read(racing, service, random)), theirs);
    EXPECT_EQ(stored(), theirs);
    // The other edition's save replaced our item instead of adding a second one.
    EXPECT_EQ(storedItems(service, OfflineKeychainKey::account).size(), 1u);
}

TEST_F(OfflineKeychainKeyKeyring, UsesAStoredKeyAndNeverReplacesAnItemOfAnotherLength)
{
    const QByteArray existing = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    runTask(keychain.save(service, OfflineKeychainKey::account, existing));
    EXPECT_EQ(read(), existing);

    // This item is one byte short of a key.
    const QByteArray shortItem = existing.first(31);
    runTask(keychain.save(service, OfflineKeychainKey::account, shortItem));
    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyRead);
    EXPECT_EQ(stored(), shortItem);
}

TEST_F(OfflineKeychainKeyKeyring, ALockedKeyringFailsAndGetsNoNewKey)
{
    const QString otherService = service + QStringLiteral(".never-created");
    runTask(keychain.save(service, OfflineKeychainKey::account, QByteArray(32, 'k')));
    // lockDefaultCollection may fail fatally, and that only ends the helper. This check keeps the
    // test from going on with an unlocked keyring.
    lockDefaultCollection();
    if (HasFatalFailure())
        return;

    // A locked existing item is a read failure. A locked keyring with no item fails creation.
    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyRead);
    EXPECT_EQ(offlineStoreFailureOf([&] { runTask(OfflineKeychainKey::read(keychain, otherService, random)); }),
        OfflineStoreError::Kind::keyCreation);

    const std::vector<StoredItem> items = storedItems(service, OfflineKeychainKey::account);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].locked);
    // No item was created for the service that had none.
    EXPECT_TRUE(storedItems(otherService, OfflineKeychainKey::account).empty());
}

// A keyring that keeps its answer (an unlock prompt nobody answers, a hung daemon) holds the
// offline layer's first sealing, never the event loop; the new baseline is sealed under the
// keyring's key once it answers.
TEST_F(OfflineKeychainKeyKeyring, TheOfflineLayerWaitsForAKeyringThatHoldsItsAnswerWithoutStoppingTheEventLoop)
{
    using namespace tallyfern::offlinetest;
    QTemporaryDir folder;
    FakeClock clock(kStart);
    FakeUuidSource uuids;
    HeldSyncTransport remote;
    OfflineTrackingAPI api(remote,
        OfflineTrackingStore(folder.path(), OfflineKeychainKey::makeCache(keychain, service, random)), clock, uuids);
    api.setOwner(kOwnerA, 1);

    // The keyring stays stopped while `stopped` holds a value. reset() below lets it answer.
    std::optional<StoppedSecretService> stopped(std::in_place);
    // The snapshot needs the key to seal the first baseline, so it cannot finish while the keyring
    // is stopped.
    StartedTask<TrackerSnapshot> refresh(api.snapshot());
    // The server answers at once whenever it is asked; the timer counts the turns of the loop.
    int turns = 0;
    QTimer server;
    // A timer firing every millisecond answers any held snapshot request and counts the turns of
    // the loop.
    server.callOnTimeout([&] {
        ++turns;
        if (remote.held(QStringLiteral("snapshot")) > 0)
            remote.answer(QStringLiteral("snapshot"), serverState(kStart));
    });
    server.start(1);
    // Waits for five turns, or until the guard reports it had to resume.
    processEventsUntil([&] { return turns >= 5 || stopped->resumedByGuard(); });
    EXPECT_FALSE(stopped->resumedByGuard()) << "the event loop stood still while the keyring held its answer";
    EXPECT_FALSE(refresh.done());

    stopped.reset();
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    // The refresh finishes once the keyring answers, with the revision from serverState.
    EXPECT_EQ(refresh.result().offlineRevision, QStringLiteral("rev-1"));
    const std::optional<QByteArray> key = stored();
    ASSERT_TRUE(key);
    // The saved state opens with the key read straight from the keyring, so it was sealed under
    // the keyring's key.
    EXPECT_TRUE(OfflineTrackingStore(folder.path(), *key).loadValue<OfflineTrackingState>(kOwnerA));
}
