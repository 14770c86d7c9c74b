/*
 * Tests OfflineKeyCache and OfflineKeychainKey. OfflineKeyCache wraps an asynchronous loader:
 * load() runs it, and key() returns the key or rethrows what the loader threw. A failure is kept
 * until retryAfterFailure, and a key is kept for good. OfflineKeychainKey::read takes a 32-byte
 * item from a SecretStore. When there is none, it saves a fresh one from SecureRandom and reads it
 * back. makeCache combines the two. InMemorySecretStore supplies call counts, locking, holding and
 * failures, while CountingRandom and RacingKeychain set up the creation cases.
 */
#include "OfflineKeyCache.h"
#include "InMemorySecretStore.h"
#include "OfflineKeychainKey.h"
#include "OfflineStoreError.h"
#include "OfflineStoreFailure.h"
#include "RunTask.h"
#include "SecureRandom.h"
#include "StartedTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace tallyfern;

namespace {

const QString service = QStringLiteral("example.tallyfern.TimeTracker.offline-storage");
const QByteArray key(32, '\x5a');

// Counts its calls and fails on request. Otherwise it fills the bytes with a letter that changes
// on every call.
class CountingRandom final : public SecureRandom {
public:
    int calls = 0;
    bool fails = false;
    std::optional<QByteArray> bytes(qsizetype count) override
    {
        ++calls;
        if (fails)
            return std::nullopt;
        // The count rises first, so the first call gives `count` bytes of 'B' and the second gives
        // 'C'.
        return QByteArray(count, char('A' + calls));
    }
};

} // namespace

TEST(OfflineKeyCache, KeepsAFailureUntilARetryAndAKeyForever)
{
    int loads = 0;
    // The loader calls whatever outcome holds at the time, so swapping outcome changes what a
    // later load would give.
    std::function<QByteArray()> outcome
        = []() -> QByteArray { throw OfflineStoreError(OfflineStoreError::Kind::keyRead); };
    OfflineKeyCache cache([&]() -> QCoro::Task<QByteArray> {
        ++loads;
        co_return outcome();
    });

    runTask(cache.load());
    // offlineStoreFailureOf gives the kind of the OfflineStoreError that the call throws.
    EXPECT_EQ(offlineStoreFailureOf([&] { cache.key(); }), OfflineStoreError::Kind::keyRead);
    outcome = [] { return key; };
    runTask(cache.load());
    EXPECT_EQ(offlineStoreFailureOf([&] { cache.key(); }), OfflineStoreError::Kind::keyRead);
    // The second load did not run the loader, because the failure was still cached.
    EXPECT_EQ(loads, 1);

    cache.retryAfterFailure();
    runTask(cache.load());
    EXPECT_EQ(cache.key(), key);
    EXPECT_EQ(loads, 2);

    // Once a key is held, retryAfterFailure changes nothing and the loader is never run again.
    outcome = []() -> QByteArray { throw std::runtime_error("must not be asked"); };
    cache.retryAfterFailure();
    runTask(cache.load());
    EXPECT_EQ(cache.key(), key);
    EXPECT_EQ(cache.key(), key);
    EXPECT_EQ(loads, 2);
}

TEST(OfflineKeyCache, RethrowsWhateverTheLoaderThrew)
{
    OfflineKeyCache cache([]() -> QCoro::Task<QByteArray> { throw std::runtime_error("keyring gone"); });
    runTask(cache.load());
    // Any exception type is kept and thrown again on every key() call.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(cache.key(), std::runtime_error);
}

// The keyring may keep its answer: nothing synchronous asks it, and loads that meet while it
// waits share one read.
TEST(OfflineKeyCache, OnlyALoadAsksTheKeyringAndOverlappingLoadsShareOneRead)
{
    InMemorySecretStore keychain;
    SystemSecureRandom random;
    keychain.items[{ service, OfflineKeychainKey::account }] = key;
    const std::shared_ptr<OfflineKeyCache> cache = OfflineKeychainKey::makeCache(keychain, service, random);

    // No load has run yet. key() only reports keyRead and does not start a load, so there is still
    // no outcome after it.
    EXPECT_FALSE(cache->hasOutcome());
    EXPECT_EQ(offlineStoreFailureOf([&] { cache->key(); }), OfflineStoreError::Kind::keyRead);
    EXPECT_FALSE(cache->hasOutcome());

    keychain.hold();
    StartedTask<void> first(cache->load());
    // A load through loadShared joins the load already running instead of starting a second read.
    StartedTask<void> second(OfflineKeyCache::loadShared(cache));
    EXPECT_EQ(keychain.waitingCalls(), 1);
    EXPECT_FALSE(first.done() || second.done());
    // Until the keychain answers, key() still fails.
    EXPECT_EQ(offlineStoreFailureOf([&] { cache->key(); }), OfflineStoreError::Kind::keyRead);

    keychain.release();
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(cache->key(), key);
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 1);
}

class OfflineKeychainKeyTest : public ::testing::Test {
protected:
    // Reads straight through OfflineKeychainKey, with no cache, so every call reaches the
    // keychain.
    QByteArray read() { return runTask(OfflineKeychainKey::read(keychain, service, random)); }
    std::optional<QByteArray> stored() const
    {
        const auto item = keychain.items.find({ service, OfflineKeychainKey::account });
        // Items are keyed by the pair of service and account.
        return item == keychain.items.end() ? std::nullopt : std::optional(item->second);
    }

    InMemorySecretStore keychain;
    CountingRandom random;
};

TEST_F(OfflineKeychainKeyTest, AMissingItemGetsAFreshKeyThatLaterReadsReturn)
{
    const QByteArray created = read();
    EXPECT_EQ(created.size(), 32);
    EXPECT_EQ(stored(), created);
    EXPECT_EQ(read(), created);
    // The second read uses the stored item, so only the first call draws random bytes.
    EXPECT_EQ(random.calls, 1);
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Save), 1);
}

namespace {

// The keychain as two editions of the application that start for the first time at once see it:
// right after one saves its new key, the other's save of its own new key lands.
class RacingKeychain final : public SecretStore {
public:
    RacingKeychain(InMemorySecretStore& keychain, std::optional<QByteArray> theirs)
        : m_keychain(keychain)
        , m_theirs(std::move(theirs))
    { }

    QCoro::Task<std::optional<QByteArray>> load(QString service, QString account) override
    {
        co_return co_await m_keychain.load(service, account);
    }
    // After the real save, the item is replaced by the other writer's bytes, or erased when there
    // are none.
    QCoro::Task<void> save(QString service, QString account, QByteArray bytes) override
    {
        co_await m_keychain.save(service, account, bytes);
        if (m_theirs)
            m_keychain.items[{ service, account }] = *m_theirs;
        else
            m_keychain.items.erase({ service, account });
    }
    QCoro::Task<void> clear(QString service, QString account) override { co_await m_keychain.clear(service, account); }

private:
    InMemorySecretStore& m_keychain;
    std::optional<QByteArray> m_theirs;
};

} // namespace

// A new key is read back after it is saved, and what the keyring holds then is the key: files
// sealed under a key that another edition replaced at once would never open again.
TEST_F(OfflineKeychainKeyTest, ANewKeyIsReadBackAndTheKeyringsItemIsUsed)
{
    const QByteArray theirs(32, 'T');
    RacingKeychain racing(keychain, theirs);
    EXPECT_EQ(runTask(OfflineKeychainKey::read(racing, service, random)), theirs);
    EXPECT_EQ(stored(), theirs);
    // Two loads: the first finds no item, and the second reads back what the save left.
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 2);

    // An item that is gone or no key when read back is no key to seal with.
    const struct {
        const char* name;
        std::optional<QByteArray> theirs;
        OfflineStoreError::Kind failure;
    } cases[] = {
        { "gone", std::nullopt, OfflineStoreError::Kind::keyCreation },
        { "not a key", QByteArray(16, 'T'), OfflineStoreError::Kind::keyRead },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clearing the items sends each case through the creation path.
        keychain.items.clear();
        RacingKeychain broken(keychain, testCase.theirs);
        EXPECT_EQ(offlineStoreFailureOf([&] { runTask(OfflineKeychainKey::read(broken, service, random)); }),
            testCase.failure);
    }
}

TEST_F(OfflineKeychainKeyTest, AnItemOfAnotherLengthIsAReadFailureAndStaysAsItWas)
{
    // Lengths 0, 31 and 33 all fail as reads. The item is left as it was, and no random bytes or
    // save are used.
    for (const QByteArray& item : { QByteArray(), QByteArray(31, 'k'), QByteArray(33, 'k') }) {
        SCOPED_TRACE(item.size());
        keychain.items[{ service, OfflineKeychainKey::account }] = item;
        EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyRead);
        EXPECT_EQ(stored(), item);
    }
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Save), 0);
    EXPECT_EQ(random.calls, 0);
}

TEST_F(OfflineKeychainKeyTest, AKeyringThatCannotBeReadOrWrittenNeverGetsANewKey)
{
    // A failing load is a read failure and never leads to creating a key.
    keychain.fail(InMemorySecretStore::Operation::Load, -36, QStringLiteral("Could not connect"));
    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyRead);
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Save), 0);
    keychain.succeed(InMemorySecretStore::Operation::Load);

    // Locked with no item: the load says "none", the creation fails.
    keychain.lock();
    // When the keychain is locked and holds no item, the save of the new key fails as a creation
    // failure.
    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyCreation);
    keychain.unlock();
    EXPECT_EQ(stored(), std::nullopt);

    // When the random source fails, creation fails and nothing is saved.
    random.fails = true;
    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyCreation);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(OfflineKeychainKeyTest, ThroughTheCacheTheKeyringIsAskedOnceAndAgainOnlyAfterARetry)
{
    const std::shared_ptr<OfflineKeyCache> shared = OfflineKeychainKey::makeCache(keychain, service, random);
    OfflineKeyCache& cache = *shared;
    keychain.items[{ service, OfflineKeychainKey::account }] = key;
    keychain.lock();
    // The locked keychain makes the read fail, and the cache keeps that failure.
    runTask(cache.load());
    EXPECT_EQ(offlineStoreFailureOf([&] { cache.key(); }), OfflineStoreError::Kind::keyRead);
    keychain.unlock();
    runTask(cache.load());
    EXPECT_EQ(offlineStoreFailureOf([&] { cache.key(); }), OfflineStoreError::Kind::keyRead);
    // The load after unlocking did not ask the keychain again.
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 1);

    cache.retryAfterFailure();
    runTask(cache.load());
    EXPECT_EQ(cache.key(), key);
    runTask(cache.load());
    EXPECT_EQ(cache.key(), key);
    // After the retry, one more read succeeds. Later loads use the cached key, for two keychain
    // reads in all.
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 2);
}
