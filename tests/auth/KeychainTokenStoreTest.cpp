/*
 * Unit tests of KeychainTokenStore over InMemorySecretStore, whose `items` map can be read and
 * written directly and whose operations can be made to fail with a chosen code or be locked. They
 * check the JSON layout of the single stored item, which stored bytes read as no session, as the
 * session or as invalid, how keychain codes become errors, and when clear counts as successful.
 * They also cover the service name picked for each server and the equality of error values.
 * sameSession and failureOf keep session contents out of GoogleTest's output and capture thrown
 * errors.
 */
#include "KeychainTokenStore.h"
#include "InMemorySecretStore.h"
#include "RunTask.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <ostream>

namespace tallyfern {
// Lets GoogleTest print an error by its what() text in failed EXPECT_EQ messages.
inline void PrintTo(const KeychainTokenStoreError& error, std::ostream* out)
{
    *out << error.what();
}
} // namespace tallyfern

using namespace tallyfern;
using Operation = InMemorySecretStore::Operation;

namespace {

const QString service = QStringLiteral("example.fernwork.Time.test");
const QString account = QStringLiteral("session");
// 2024-03-05T09:30:00.123456789Z: finer than the stored form, which keeps milliseconds.
const Instant expiry = Instant::fromUnix(1'709'631'000, 123'456'789);
// The millisecond truncation of `expiry` (123'456'789 ns becomes 123'000'000 ns), which is the
// value a save and load hands back.
const Instant storedExpiry = Instant::fromUnix(1'709'631'000, 123'000'000);

// Only the required fields are set, so the stored JSON of this session has exactly five keys.
UserSession bareSession()
{
    return UserSession { QStringLiteral("u42"), QStringLiteral("ada@example.com"), QStringLiteral("Ada"),
        QStringLiteral("tok-secret-1"), storedExpiry, std::nullopt, std::nullopt, std::nullopt };
}

// Every optional field is set, and the non-ASCII name and curly quotes exercise a UTF-8 round
// trip.
UserSession workspaceSession()
{
    return UserSession { QStringLiteral("u7"), QStringLiteral("lin@example.com"), QStringLiteral("Lin Zürich"),
        QStringLiteral("tok-secret-2"), storedExpiry, true, QStringLiteral("ws-1"), QStringLiteral("Studio ’a’") };
}

// Compares without handing the session to GoogleTest's printer; the message shows the redacted form.
::testing::AssertionResult sameSession(const std::optional<UserSession>& actual, const UserSession& expected)
{
    // When there is no session, a default session is printed with "(none)"; the "(tokens differ)"
    // hint shows that the tokens differ without printing either one.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    QString text;
    QDebug(&text) << "got" << (actual ? *actual : UserSession {}) << (actual ? "" : "(none)") << "expected" << expected
                  << (actual && actual->accessToken != expected.accessToken ? "(tokens differ)" : "");
    return ::testing::AssertionFailure() << text.toStdString();
}

// The KeychainTokenStoreError that `call` throws, or nothing when it returns.
std::optional<KeychainTokenStoreError> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KeychainTokenStoreError& error) {
        // Every caught error must also carry the same text in what() as in errorDescription().
        EXPECT_EQ(std::string(error.what()), error.errorDescription().toStdString());
        return error;
    }
    return std::nullopt;
}

// Each test gets a fresh in-memory keychain. The store is built from `keychain`, which is declared
// first and so constructed first.
class KeychainTokenStoreTest : public ::testing::Test {
protected:
    // at() throws std::out_of_range when no item exists under the pair.
    QByteArray storedBytes() const { return keychain.items.at({ service, account }); }

    InMemorySecretStore keychain;
    KeychainTokenStore store { keychain, service };
};

} // namespace

TEST_F(KeychainTokenStoreTest, KeepsTheSessionAsItsJsonInOneItemUnderServiceAndAccount)
{
    EXPECT_EQ(store.service(), service);
    EXPECT_EQ(store.account(), account);
    EXPECT_FALSE(runTask(store.load()).has_value());

    // Saving a nanosecond expiry loads back equal to workspaceSession, whose expiry is already cut
    // to milliseconds.
    UserSession precise = workspaceSession();
    precise.expiresAt = expiry;
    runTask(store.save(precise));
    EXPECT_TRUE(sameSession(runTask(store.load()), workspaceSession()));

    runTask(store.save(bareSession()));
    // The second save replaced the first item instead of adding another.
    ASSERT_EQ(keychain.items.size(), 1u);
    const QJsonObject stored = QJsonDocument::fromJson(storedBytes()).object();
    // QJsonObject::keys() is sorted; the unset optional fields are left out rather than written as
    // null.
    EXPECT_EQ(stored.keys(), (QStringList { "accessToken", "displayName", "email", "expiresAt", "userID" }));
    // The expiry is stored as UTC with exactly three fraction digits.
    EXPECT_EQ(stored.value(QLatin1String("expiresAt")).toString(), QStringLiteral("2024-03-05T09:30:00.123Z"));
    EXPECT_EQ(stored.value(QLatin1String("accessToken")).toString(), QStringLiteral("tok-secret-1"));
    EXPECT_TRUE(sameSession(runTask(store.load()), bareSession()));

    runTask(store.clear());
    EXPECT_TRUE(keychain.items.empty());
    EXPECT_FALSE(runTask(store.load()).has_value());
    // Clearing an already empty keychain is not an error.
    EXPECT_NO_THROW(runTask(store.clear()));
    EXPECT_TRUE(keychain.items.empty());
}

TEST_F(KeychainTokenStoreTest, ReadsNoBytesAndNullAsNoSessionAndAnythingElseUnreadableAsInvalid)
{
    // `valid` lacks its closing brace, so cases either append more members plus "}" or use it raw
    // as the truncated input.
    const QByteArray valid = R"({"userID":"u42","email":"ada@example.com","displayName":"Ada",)"
                             R"("accessToken":"tok-secret-1","expiresAt":"2024-03-05T09:30:00.123Z")";
    enum class Reads { noSession, theSession, invalid };
    // Only the exact bytes "null" mark an erased session; "null\n" and "NULL" differ byte for byte
    // and read as invalid, like any other unreadable content.
    const struct {
        const char* name;
        QByteArray bytes;
        Reads reads;
    } cases[] = {
        { "no bytes", "", Reads::noSession },
        { "the erased marker", "null", Reads::noSession },
        { "a session", valid + "}", Reads::theSession },
        { "a session with null workspace fields", valid + R"(,"workspaceID":null,"workspaceName":null})",
            Reads::theSession },
        { "null with a line break", "null\n", Reads::invalid },
        { "NULL", "NULL", Reads::invalid },
        { "not JSON", "tok-secret-1", Reads::invalid },
        { "cut short", valid, Reads::invalid },
        { "an empty object", "{}", Reads::invalid },
        { "an array", "[]", Reads::invalid },
        { "a JSON text", R"("tok-secret-1")", Reads::invalid },
        { "a mistyped member", valid + R"(,"workspaceID":7})", Reads::invalid },
        { "an unreadable expiry",
            R"({"userID":"u42","email":"e","displayName":"d","accessToken":"tok-secret-1","expiresAt":"soon"})",
            Reads::invalid },
        { "not UTF-8", "\xff\xfe\x80", Reads::invalid },
        // An owner that is not valid Unicode cannot name the user's saved data.
        { "a user id with an unpaired surrogate", QByteArray(valid).replace(R"("u42")", R"("u42\ud800")") + "}",
            Reads::invalid },
        { "a workspace id with an unpaired surrogate", valid + R"(,"workspaceID":"ws\udc00"})", Reads::invalid },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Writes the bytes straight into the map, bypassing save, so load sees them unchanged.
        keychain.items[{ service, account }] = testCase.bytes;
        std::optional<UserSession> loaded;
        // `loaded` stays empty when load throws.
        const std::optional<KeychainTokenStoreError> failure = failureOf([&] { loaded = runTask(store.load()); });
        switch (testCase.reads) {
        case Reads::noSession:
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_FALSE(loaded.has_value());
            break;
        case Reads::theSession:
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_TRUE(sameSession(loaded, bareSession()));
            break;
        case Reads::invalid:
            EXPECT_EQ(failure, KeychainTokenStoreError::invalidStoredSession());
            // value_or substitutes the other error case, so a missing failure shows up as a wrong
            // description.
            EXPECT_EQ(failure.value_or(KeychainTokenStoreError::unexpectedStatus(0)).errorDescription(),
                QStringLiteral("The saved sign-in session is invalid."));
            break;
        }
        // Reading neither repairs nor removes the item.
        EXPECT_EQ(keychain.items.at({ service, account }), testCase.bytes);
    }

    // Saving over an invalid item, or erasing it, ends the failure.
    keychain.items[{ service, account }] = "garbage";
    // Saving over unreadable bytes succeeds and replaces them.
    runTask(store.save(bareSession()));
    EXPECT_TRUE(sameSession(runTask(store.load()), bareSession()));
    keychain.items[{ service, account }] = "garbage";
    // Clearing unreadable bytes also succeeds, and afterwards load reports no session.
    runTask(store.clear());
    EXPECT_FALSE(runTask(store.load()).has_value());
}

TEST_F(KeychainTokenStoreTest, KeychainFailuresCarryTheKeychainCodeAndChangeNothing)
{
    runTask(store.save(bareSession()));
    // The codes include zero, a negative value and both int extremes; each must come through
    // unchanged in status() and in the message, while the keychain's own sentence never appears in
    // it.
    for (const int code : { 1, 0, -36, INT_MIN, INT_MAX }) {
        SCOPED_TRACE(code);
        const QString text = QStringLiteral("Keychain error (%1).").arg(code);
        for (const Operation operation : { Operation::Load, Operation::Save, Operation::Clear })
            keychain.fail(operation, code, QStringLiteral("The keychain's own sentence"));

        const std::pair<const char*, std::function<void()>> calls[] = {
            { "load", [&] { runTask(store.load()); } },
            { "save", [&] { runTask(store.save(workspaceSession())); } },
            { "clear", [&] { runTask(store.clear()); } },
        };
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            const std::optional<KeychainTokenStoreError> failure = failureOf(call);
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(*failure, KeychainTokenStoreError::unexpectedStatus(code));
            EXPECT_EQ(failure->status(), code);
            EXPECT_EQ(failure->errorDescription(), text);
        }
        // Restores every operation; the original session still loading shows that the failed save
        // and clear changed nothing.
        for (const Operation operation : { Operation::Load, Operation::Save, Operation::Clear })
            keychain.succeed(operation);
        EXPECT_TRUE(sameSession(runTask(store.load()), bareSession()));
    }
    // The message format holds for a negative code outside the loop as well.
    EXPECT_EQ(KeychainTokenStoreError::unexpectedStatus(-25300).errorDescription(),
        QStringLiteral("Keychain error (-25300)."));
}

// The removal's failure counts only when a session may have been left behind.
TEST(KeychainTokenStore, ClearSucceedsWhenNoSessionIsLeftBehind)
{
    // What remains under the pair afterwards: no item, the "null" erased marker, or the original
    // session bytes.
    enum class Left { nothing, erasedMarker, session };
    // The table expects clear to first overwrite the session with "null" and then remove the item.
    // A failed removal is ignored when the marker was written and can be read back, and it is
    // reported with its own code (-5) when the marker cannot be confirmed or the overwrite also
    // failed.
    const struct {
        const char* name;
        bool overwriteFails;
        bool removalFails;
        bool readBackFails;
        bool succeeds;
        Left left;
    } cases[] = {
        { "both work", false, false, false, true, Left::nothing },
        { "the removal fails after the overwrite", false, true, false, true, Left::erasedMarker },
        { "the removal fails and the item cannot be read back", false, true, true, false, Left::erasedMarker },
        { "the overwrite fails", true, false, false, true, Left::nothing },
        { "both fail", true, true, false, false, Left::session },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        InMemorySecretStore keychain;
        KeychainTokenStore store(keychain, service);
        runTask(store.save(workspaceSession()));
        // The bytes from the first save, compared against what is left when both steps fail.
        const QByteArray savedBytes = keychain.items.at({ service, account });
        if (testCase.overwriteFails)
            keychain.fail(Operation::Save, 3, QStringLiteral("overwrite refused"));
        if (testCase.removalFails)
            keychain.fail(Operation::Clear, -5, QStringLiteral("removal refused"));
        if (testCase.readBackFails)
            keychain.fail(Operation::Load, 2, QStringLiteral("locked"));

        const std::optional<KeychainTokenStoreError> failure = failureOf([&] { runTask(store.clear()); });
        if (testCase.succeeds)
            EXPECT_EQ(failure, std::nullopt);
        else
            EXPECT_EQ(failure, KeychainTokenStoreError::unexpectedStatus(-5));

        const auto item = keychain.items.find({ service, account });
        // The leftover bytes under the pair, or nothing when the item is gone.
        const std::optional<QByteArray> left
            = item == keychain.items.end() ? std::nullopt : std::optional<QByteArray>(item->second);
        switch (testCase.left) {
        case Left::nothing:
            EXPECT_EQ(left, std::nullopt);
            break;
        case Left::erasedMarker:
            EXPECT_EQ(left, QByteArray("null"));
            break;
        case Left::session:
            EXPECT_EQ(left, savedBytes);
            break;
        }
    }
}

// A keychain whose collection stays locked is a failure, never a missing session, and nothing
// is replaced or erased behind it.
TEST_F(KeychainTokenStoreTest, ALockedKeychainFailsInsteadOfReadingAsSignedOut)
{
    runTask(store.save(bareSession()));
    // While locked, every operation must fail with the same lock error instead of load reporting a
    // signed-out state.
    keychain.lock();
    const KeychainTokenStoreError locked = KeychainTokenStoreError::unexpectedStatus(SecretStoreError::lockedCode);
    EXPECT_EQ(failureOf([&] { runTask(store.load()); }), locked);
    EXPECT_EQ(failureOf([&] { runTask(store.save(workspaceSession())); }), locked);
    EXPECT_EQ(failureOf([&] { runTask(store.clear()); }), locked);
    // The lock code's description reads as code 2.
    EXPECT_EQ(locked.errorDescription(), QStringLiteral("Keychain error (2)."));

    keychain.unlock();
    // After unlocking, the original session is intact, so none of the locked calls replaced or
    // erased it.
    EXPECT_TRUE(sameSession(runTask(store.load()), bareSession()));
}

TEST(KeychainTokenStore, ProductionAndEveryOtherServerKeepSeparateSessions)
{
    const ServerDeployment deployment {
        .productionHost = QStringLiteral("time.fernwork.example"),
        .secondPublicHost = QStringLiteral("public.fernwork.example"),
        .stagingHost = QStringLiteral("preview.fernwork.example"),
        .productionAppIdentifier = QStringLiteral("example.fernwork.Time"),
        .stagingAppIdentifier = QStringLiteral("example.fernwork.Time.preview"),
    };
    const ServerConfiguration production = ServerConfiguration::production(deployment);
    // The second public host, even with the flag set to true, maps to the preview identifier; only
    // the production configuration gets the production identifier.
    const ServerConfiguration publicCustomers(QStringLiteral("https://public.fernwork.example"), true, deployment);
    const ServerConfiguration staging(QStringLiteral("https://preview.fernwork.example"), false, deployment);
    EXPECT_EQ(KeychainTokenStore::serviceFor(production), QStringLiteral("example.fernwork.Time"));
    EXPECT_EQ(KeychainTokenStore::serviceFor(publicCustomers), QStringLiteral("example.fernwork.Time.preview"));
    EXPECT_EQ(KeychainTokenStore::serviceFor(staging), QStringLiteral("example.fernwork.Time.preview"));

    InMemorySecretStore keychain;
    KeychainTokenStore productionStore(keychain, KeychainTokenStore::serviceFor(production));
    // Both stores share one keychain and differ only in service, so their items sit under
    // different keys.
    KeychainTokenStore stagingStore(keychain, KeychainTokenStore::serviceFor(staging));
    runTask(productionStore.save(bareSession()));
    runTask(stagingStore.save(workspaceSession()));
    EXPECT_TRUE(sameSession(runTask(productionStore.load()), bareSession()));
    EXPECT_TRUE(sameSession(runTask(stagingStore.load()), workspaceSession()));
    EXPECT_TRUE(keychain.items.contains({ QStringLiteral("example.fernwork.Time"), account }));
    EXPECT_TRUE(keychain.items.contains({ QStringLiteral("example.fernwork.Time.preview"), account }));

    // Clearing the staging session leaves the production session readable.
    runTask(stagingStore.clear());
    EXPECT_TRUE(sameSession(runTask(productionStore.load()), bareSession()));
}

TEST(KeychainTokenStoreError, EqualityTakesCaseAndStatus)
{
    using Error = KeychainTokenStoreError;
    EXPECT_EQ(Error::unexpectedStatus(-25300), Error::unexpectedStatus(-25300));
    // Equality compares the status itself, so a code and its negation differ.
    EXPECT_NE(Error::unexpectedStatus(-25300), Error::unexpectedStatus(25300));
    EXPECT_NE(Error::unexpectedStatus(0), Error::invalidStoredSession());
    EXPECT_EQ(Error::invalidStoredSession(), Error::invalidStoredSession());
    // The invalid-session case carries no keychain status.
    EXPECT_EQ(Error::invalidStoredSession().status(), std::nullopt);
}
