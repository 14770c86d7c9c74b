/*
 * Exercises KeychainTokenStore against the desktop's real Secret Service through
 * SecretServiceStore, so these tests read and write actual keyring items. Local helpers build a
 * session, inspect the lock state of the test's keyring items through libsecret, and catch the
 * store's error type. The first test walks a save, replace, read and erase cycle and checks the
 * raw JSON left in the keyring. The second locks the default collection and expects each store
 * call to fail with the lock code. The third expects an unreachable service to surface its own
 * code for every operation.
 */
#include "KeychainTokenStore.h"
#include "KeyringInspection.h"
#include "RunTask.h"
#include "SecretServiceStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tallyfern {
// Lets GoogleTest print an error by its what() text when an EXPECT_EQ on an optional error fails.
inline void PrintTo(const KeychainTokenStoreError& error, std::ostream* out)
{
    *out << error.what();
}
} // namespace tallyfern

using namespace tallyfern;
using namespace tallyfern::keyring;

namespace {

// Every keyring item these tests touch, and every item lockedStateOfItems inspects, lives under
// this service and account pair.
const QString service = QStringLiteral("example.fernwork.Time.keyring-test");
const QString account = QStringLiteral("session");

// The expiry's fraction is whole milliseconds, so a session read back from the keyring compares
// equal to the one saved.
UserSession sessionWith(const QString& token, std::optional<QString> workspaceID = std::nullopt)
{
    return UserSession { QStringLiteral("u42"), QStringLiteral("ada@example.com"), QStringLiteral("Ada"), token,
        Instant::fromUnix(1'709'631'000, 123'000'000), std::nullopt, workspaceID, std::nullopt };
}

// Whether each item of our pair in the keyring is locked, read with libsecret directly.
std::vector<bool> lockedStateOfItems()
{
    // One entry per stored item, so a result of {false} means exactly one item exists and it is
    // unlocked.
    std::vector<bool> locked;
    for (const StoredItem& item : storedItems(service, account))
        locked.push_back(item.locked);
    return locked;
}

// Returns the KeychainTokenStoreError thrown by `call`, or nothing when it returns; any other
// exception propagates and fails the test.
std::optional<KeychainTokenStoreError> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KeychainTokenStoreError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(KeychainTokenStoreKeyring, SavesReplacesReadsAndErasesTheSessionInOneItem)
{
    SecretServiceStore keychain;
    KeychainTokenStore store(keychain, service);
    // Before any save, the pair holds no item, and load reports that as an empty result rather
    // than an error.
    EXPECT_FALSE(runTask(store.load()).has_value());

    // The second save carries no workspace, so the stored JSON must lack workspaceID: the old
    // value is replaced, not merged.
    runTask(store.save(sessionWith(QStringLiteral("tok-first"), QStringLiteral("ws-1"))));
    const UserSession second = sessionWith(QStringLiteral("tok-second"));
    runTask(store.save(second));
    EXPECT_EQ(lockedStateOfItems(), std::vector<bool> { false });
    EXPECT_TRUE(runTask(store.load()) == second);
    // Reads the raw item through the keychain directly; value_or("") turns a missing item into an
    // empty object, so the checks fail instead of crashing.
    const QJsonObject stored = QJsonDocument::fromJson(runTask(keychain.load(service, account)).value_or("")).object();
    EXPECT_EQ(stored.value(QLatin1String("accessToken")).toString(), QStringLiteral("tok-second"));
    EXPECT_FALSE(stored.contains(QLatin1String("workspaceID")));

    // Bytes that are not a session, written under the same pair, make load throw instead of
    // returning no session.
    runTask(keychain.save(service, account, "not a session"));
    EXPECT_EQ(failureOf([&] { runTask(store.load()); }), KeychainTokenStoreError::invalidStoredSession());

    runTask(store.clear());
    EXPECT_FALSE(runTask(store.load()).has_value());
    EXPECT_TRUE(lockedStateOfItems().empty());
    // A second clear with nothing stored still succeeds and leaves no item.
    EXPECT_NO_THROW(runTask(store.clear()));
    EXPECT_TRUE(lockedStateOfItems().empty());
}

// The unlock prompt cannot be shown here, so the collection stays locked: every call fails with
// libsecret's "is locked" code, and the saved session is neither taken for absent nor erased.
TEST(KeychainTokenStoreKeyring, ALockedCollectionIsAKeychainErrorWithItsCode)
{
    SecretServiceStore keychain;
    KeychainTokenStore store(keychain, service);
    runTask(store.save(sessionWith(QStringLiteral("tok-kept"))));
    // Stops the test if the collection could not be locked, since every check below depends on
    // that lock.
    ASSERT_NO_FATAL_FAILURE(lockDefaultCollection());

    const KeychainTokenStoreError locked = KeychainTokenStoreError::unexpectedStatus(SECRET_ERROR_IS_LOCKED);
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "load", [&] { runTask(store.load()); } },
        { "save", [&] { runTask(store.save(sessionWith(QStringLiteral("tok-replacement")))); } },
        { "clear", [&] { runTask(store.clear()); } },
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const std::optional<KeychainTokenStoreError> failure = failureOf(call);
        EXPECT_EQ(failure, locked);
        // value_or substitutes a different error case, so a call that does not throw fails this
        // check on the description instead of throwing bad_optional_access.
        EXPECT_EQ(failure.value_or(KeychainTokenStoreError::invalidStoredSession()).errorDescription(),
            QStringLiteral("Keychain error (2)."));
    }
    // The saved item is still present and still locked after the three failed calls.
    EXPECT_EQ(lockedStateOfItems(), std::vector<bool> { true });
}

// Runs only from the CTest entry without a Secret Service (see tests/CMakeLists.txt): an absent
// keychain fails every call with libsecret's code, never as "no session".
TEST(SecretServiceUnreachable, TheSessionStoreFailsWithTheKeychainCode)
{
    // Asks SecretServiceStore directly for the code the absent service produces; the ASSERT stops
    // the test if the service answers.
    SecretServiceStore keychain;
    std::optional<int> code;
    try {
        runTask(keychain.load(service, account));
    } catch (const SecretStoreError& error) {
        code = error.code();
    }
    ASSERT_TRUE(code.has_value());

    KeychainTokenStore store(keychain, service);
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "load", [&] { runTask(store.load()); } },
        { "save", [&] { runTask(store.save(sessionWith(QStringLiteral("tok-nowhere")))); } },
        { "clear", [&] { runTask(store.clear()); } },
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const std::optional<KeychainTokenStoreError> failure = failureOf(call);
        // Whatever code the raw keychain produced, each store operation must report that same
        // code.
        EXPECT_EQ(failure, KeychainTokenStoreError::unexpectedStatus(*code));
        EXPECT_EQ(failure.value_or(KeychainTokenStoreError::invalidStoredSession()).errorDescription(),
            QStringLiteral("Keychain error (%1).").arg(*code));
    }
}
