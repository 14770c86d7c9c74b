#include "KeyringInspection.h"
#include "OfflineKeychainKey.h"
#include "OfflineStoreError.h"
#include "OfflineStoreFailure.h"
#include "SecretServiceStore.h"
#include "SecureRandom.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;
using namespace tallyfern::keyring;

namespace {

const QString service = QStringLiteral("example.tallyfern.TimeTracker.offline-storage.test");

class OfflineKeychainKeyKeyring : public ::testing::Test {
protected:
    QByteArray read() { return OfflineKeychainKey::read(keychain, service, random); }
    std::optional<QByteArray> stored() { return SecretServiceStore().load(service, OfflineKeychainKey::account); }

    SecretServiceStore keychain;
    SystemSecureRandom random;
};

} // namespace

TEST_F(OfflineKeychainKeyKeyring, CreatesOneItemWhenThereIsNoneAndUsesItAfterwards)
{
    const QByteArray created = read();
    EXPECT_EQ(created.size(), 32);
    EXPECT_EQ(stored(), created);
    EXPECT_EQ(storedItems(service, OfflineKeychainKey::account).size(), 1u);

    EXPECT_EQ(read(), created);
    EXPECT_EQ(storedItems(service, OfflineKeychainKey::account).size(), 1u);
}

TEST_F(OfflineKeychainKeyKeyring, UsesAStoredKeyAndNeverReplacesAnItemOfAnotherLength)
{
    const QByteArray existing = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    keychain.save(service, OfflineKeychainKey::account, existing);
    EXPECT_EQ(read(), existing);

    const QByteArray shortItem = existing.first(31);
    keychain.save(service, OfflineKeychainKey::account, shortItem);
    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyRead);
    EXPECT_EQ(stored(), shortItem);
}

TEST_F(OfflineKeychainKeyKeyring, ALockedKeyringFailsAndGetsNoNewKey)
{
    const QString otherService = service + QStringLiteral(".never-created");
    keychain.save(service, OfflineKeychainKey::account, QByteArray(32, 'k'));
    lockDefaultCollection();
    if (HasFatalFailure())
        return;

    EXPECT_EQ(offlineStoreFailureOf([&] { read(); }), OfflineStoreError::Kind::keyRead);
    EXPECT_EQ(offlineStoreFailureOf([&] { OfflineKeychainKey::read(keychain, otherService, random); }),
        OfflineStoreError::Kind::keyCreation);

    const std::vector<StoredItem> items = storedItems(service, OfflineKeychainKey::account);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].locked);
    EXPECT_TRUE(storedItems(otherService, OfflineKeychainKey::account).empty());
}
