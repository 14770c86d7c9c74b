#include "InMemorySecretStore.h"
#include "KeyringInspection.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "SecretServiceStore.h"
#include "StartedTask.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

using namespace tallyfern;
using namespace tallyfern::keyring;

namespace {

const QString service = QStringLiteral("example.tallyfern.TimeTracker.test");
const QString account = QStringLiteral("session");

// The SecretStoreError that `call` throws, or nothing when it returns.
std::optional<SecretStoreError> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SecretStoreError& failure) {
        EXPECT_EQ(std::string(failure.what()), failure.message().toStdString());
        return failure;
    }
    return std::nullopt;
}

// Locks the keyring that `store` keeps its items in, as when an unlock prompt is refused.
void lockKeyring(InMemorySecretStore& store)
{
    store.lock();
}

void lockKeyring(SecretServiceStore&)
{
    lockDefaultCollection();
}

} // namespace

// The keychain's contract, held by the Secret Service store and by the fake that stands in for it
// in tests of its callers.
template <typename Store> class SecretStoreContract : public ::testing::Test {
protected:
    Store store;
};

struct StoreNames {
    template <typename Store> static std::string GetName(int)
    {
        return std::is_same_v<Store, SecretServiceStore> ? "SecretService" : "InMemory";
    }
};

using Stores = ::testing::Types<SecretServiceStore, InMemorySecretStore>;
TYPED_TEST_SUITE(SecretStoreContract, Stores, StoreNames);

TYPED_TEST(SecretStoreContract, AMissingItemLoadsAsNothingAndClearsWithoutError)
{
    EXPECT_EQ(runTask(this->store.load(service, account)), std::nullopt);
    EXPECT_NO_THROW(runTask(this->store.clear(service, account)));
    EXPECT_EQ(runTask(this->store.load(service, account)), std::nullopt);
}

TYPED_TEST(SecretStoreContract, BytesComeBackExactlyAsSaved)
{
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte.append(char(byte));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "empty", QByteArray("") },
        { "JSON text", QByteArray(R"({"accessToken":"tok-1","userID":"u1"})") },
        { "NUL bytes inside and at the ends", QByteArray("\0a\0\0b\0", 6) },
        { "not UTF-8", QByteArray("\xff\xfe\x80\xc3\x28\xed\xa0\x80", 8) },
        { "a 32-byte key with every kind of byte", everyByte.mid(200, 32) },
        { "every byte value, 64 times over", everyByte.repeated(64) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        runTask(this->store.save(service, account, testCase.bytes));
        const std::optional<QByteArray> loaded = runTask(this->store.load(service, account));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->toHex(), testCase.bytes.toHex());
    }
}

TYPED_TEST(SecretStoreContract, SaveReplacesAndClearRemoves)
{
    runTask(this->store.save(service, account, "first"));
    runTask(this->store.save(service, account, "second"));
    EXPECT_EQ(runTask(this->store.load(service, account)), QByteArray("second"));

    runTask(this->store.clear(service, account));
    EXPECT_EQ(runTask(this->store.load(service, account)), std::nullopt);
    EXPECT_NO_THROW(runTask(this->store.clear(service, account)));

    runTask(this->store.save(service, account, "again"));
    EXPECT_EQ(runTask(this->store.load(service, account)), QByteArray("again"));
}

TYPED_TEST(SecretStoreContract, EachServiceAndAccountPairHasItsOwnItem)
{
    const struct {
        QString service;
        QString account;
    } pairs[] = {
        { service, account },
        { service, QStringLiteral("arsxrwulhr-hzg-x3") },
        { service + QStringLiteral(".staging"), account },
        { QStringLiteral("a b"), QStringLiteral("c") },
        { QStringLiteral("a"), QStringLiteral("b c") },
        { QStringLiteral("Zürich – café ’"), QStringLiteral("") },
        { QStringLiteral(""), QStringLiteral("Zürich – café ’") },
    };
    const auto bytesOf = [](std::size_t index) { return QByteArray("value-") + QByteArray::number(qulonglong(index)); };
    for (std::size_t index = 0; index < std::size(pairs); ++index)
        runTask(this->store.save(pairs[index].service, pairs[index].account, bytesOf(index)));
    for (std::size_t index = 0; index < std::size(pairs); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(runTask(this->store.load(pairs[index].service, pairs[index].account)), bytesOf(index));
    }

    runTask(this->store.clear(pairs[0].service, pairs[0].account));
    EXPECT_EQ(runTask(this->store.load(pairs[0].service, pairs[0].account)), std::nullopt);
    for (std::size_t index = 1; index < std::size(pairs); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(runTask(this->store.load(pairs[index].service, pairs[index].account)), bytesOf(index));
    }
}

TEST(InMemorySecretStore, FailsAsToldAndChangesNothingThen)
{
    using Operation = InMemorySecretStore::Operation;
    InMemorySecretStore store;
    runTask(store.save(service, account, "kept"));
    store.fail(Operation::Save, 2, QStringLiteral("Cannot create an item in a locked collection"));
    store.fail(Operation::Clear, -36, QStringLiteral("Could not connect: No such file or directory"));

    const std::optional<SecretStoreError> saveFailure
        = failureOf([&] { runTask(store.save(service, account, "lost")); });
    ASSERT_TRUE(saveFailure.has_value());
    EXPECT_EQ(saveFailure->code(), 2);
    EXPECT_EQ(saveFailure->message(), QStringLiteral("Cannot create an item in a locked collection"));
    const std::optional<SecretStoreError> clearFailure = failureOf([&] { runTask(store.clear(service, account)); });
    ASSERT_TRUE(clearFailure.has_value());
    EXPECT_EQ(clearFailure->code(), -36);
    EXPECT_EQ(clearFailure->message(), QStringLiteral("Could not connect: No such file or directory"));
    EXPECT_EQ(runTask(store.load(service, account)), QByteArray("kept"));

    store.succeed(Operation::Clear);
    runTask(store.clear(service, account));
    EXPECT_TRUE(store.items.empty());
    EXPECT_EQ(store.calls(Operation::Save), 2);
    EXPECT_EQ(store.calls(Operation::Clear), 2);
    EXPECT_EQ(store.calls(Operation::Load), 1);
}

TEST(SecretServiceStore, KeepsOneLabelledItemOfItsOwnSchemaInTheDefaultCollection)
{
    SecretServiceStore store;
    runTask(store.save(service, account, "first"));
    runTask(store.save(service, account, "second"));

    const auto collection = defaultCollection();
    ASSERT_NE(collection, nullptr);
    const std::vector<StoredItem> items = storedItems(service, account);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].collectionPath, g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())));
    EXPECT_EQ(items[0].label, (service + QStringLiteral(" (session)")).toStdString());
    const std::map<std::string, std::string> expectedAttributes {
        { "service", service.toStdString() },
        { "account", account.toStdString() },
        { "xdg:schema", SecretServiceStore::schemaName },
    };
    EXPECT_EQ(items[0].attributes, expectedAttributes);
}

TEST(SecretServiceStore, LeavesItemsOfOtherProgramsAlone)
{
    // Another program's item that happens to use the same attribute names and values.
    SecretSchema foreign {};
    foreign.name = "org.example.OtherProgram";
    foreign.flags = SECRET_SCHEMA_NONE;
    foreign.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
    foreign.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&foreign, SECRET_COLLECTION_DEFAULT, "other", "foreign secret", nullptr,
        &error, "service", serviceText.constData(), "account", accountText.constData(), nullptr))
        << errorText(error);

    SecretServiceStore store;
    EXPECT_EQ(runTask(store.load(service, account)), std::nullopt);
    runTask(store.save(service, account, "ours"));
    EXPECT_EQ(runTask(store.load(service, account)), QByteArray("ours"));
    runTask(store.clear(service, account));

    gchar* stillThere = secret_password_lookup_sync(
        &foreign, nullptr, &error, "service", serviceText.constData(), "account", accountText.constData(), nullptr);
    EXPECT_STREQ(stillThere, "foreign secret") << errorText(error);
    secret_password_free(stillThere);
}

// While the Secret Service keeps its answers (a hung daemon, an unlock prompt nobody answers), the
// calls wait and the event loop keeps turning; the answers arrive once it goes on, in order.
TEST(SecretServiceStore, AServiceThatHoldsItsAnswersHoldsTheCallsButNotTheEventLoop)
{
    SecretServiceStore store;
    runTask(store.save(service, account, "before"));

    StoppedSecretService stopped;
    StartedTask<void> saving(store.save(service, account, "after"));
    StartedTask<std::optional<QByteArray>> loading(store.load(service, account));
    bool timerFired = false;
    QTimer::singleShot(1, [&] { timerFired = true; });
    EXPECT_TRUE(processEventsUntil([&] { return timerFired || stopped.resumedByGuard(); }));
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(stopped.resumedByGuard()) << "the event loop stood still while the service held its answer";
    EXPECT_FALSE(saving.done());
    EXPECT_FALSE(loading.done());

    stopped.resume();
    ASSERT_TRUE(processEventsUntil([&] { return loading.done(); }));
    EXPECT_TRUE(saving.done());
    EXPECT_EQ(loading.result(), QByteArray("after"));
}

// A locked keyring that is not unlocked (the prompt is dismissed, or no prompt can be shown)
// makes every call on an existing item fail with the lock's code: the item must not pass for
// missing, nor for removed, nor be replaced. Where there is no item there is nothing to unlock.
TYPED_TEST(SecretStoreContract, FailsWhileTheKeyringStaysLocked)
{
    const QString missingService = service + QStringLiteral(".never-saved");
    runTask(this->store.save(service, account, "saved while unlocked"));
    lockKeyring(this->store);
    if (this->HasFatalFailure())
        return;

    const std::pair<const char*, std::function<void()>> calls[] = {
        { "load", [&] { runTask(this->store.load(service, account)); } },
        { "clear", [&] { runTask(this->store.clear(service, account)); } },
        { "save", [&] { runTask(this->store.save(service, account, "replacement")); } },
        { "save of a new item", [&] { runTask(this->store.save(missingService, account, "new")); } },
    };
    for (const auto& [operation, call] : calls) {
        SCOPED_TRACE(operation);
        const std::optional<SecretStoreError> failure = failureOf(call);
        ASSERT_TRUE(failure.has_value()) << "no SecretStoreError";
        EXPECT_EQ(failure->code(), SecretStoreError::lockedCode) << failure->message().toStdString();
        EXPECT_FALSE(failure->message().trimmed().isEmpty());
    }
    EXPECT_EQ(runTask(this->store.load(missingService, account)), std::nullopt);
    EXPECT_NO_THROW(runTask(this->store.clear(missingService, account)));

    if constexpr (std::is_same_v<TypeParam, SecretServiceStore>) {
        const std::vector<StoredItem> items = storedItems(service, account);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0].locked);
        EXPECT_TRUE(storedItems(missingService, account).empty());
    } else {
        this->store.unlock();
        EXPECT_EQ(runTask(this->store.load(service, account)), QByteArray("saved while unlocked"));
        EXPECT_EQ(runTask(this->store.load(missingService, account)), std::nullopt);
    }
}

namespace {

// Every file under the folders where a program may keep data, with its size and time of change.
std::map<std::string, std::string> filesUnderDataFolders()
{
    QStringList roots { QDir::homePath() };
    for (const char* variable :
        { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" }) {
        if (qEnvironmentVariableIsSet(variable))
            roots.append(qEnvironmentVariable(variable));
    }
    std::map<std::string, std::string> files;
    for (const QString& root : roots) {
        QDirIterator iterator(
            root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (iterator.hasNext()) {
            const QFileInfo info(iterator.next());
            files[info.absoluteFilePath().toStdString()] = QStringLiteral("%1 bytes, changed %2")
                                                               .arg(info.size())
                                                               .arg(info.lastModified().toString(Qt::ISODateWithMs))
                                                               .toStdString();
        }
    }
    return files;
}

} // namespace

// Runs only from its own CTest entry, outside with-keyring, with a session bus address that leads
// nowhere and a home of its own.
TEST(SecretServiceUnreachable, EveryCallFailsWithTheReasonAndNothingIsKeptElsewhere)
{
    const std::map<std::string, std::string> filesBefore = filesUnderDataFolders();
    SecretServiceStore store;

    const std::pair<const char*, std::function<void()>> calls[] = {
        { "save", [&] { runTask(store.save(service, account, "must not be kept anywhere")); } },
        { "load", [&] { runTask(store.load(service, account)); } },
        { "clear", [&] { runTask(store.clear(service, account)); } },
        { "load with a second store", [&] { runTask(SecretServiceStore().load(service, account)); } },
    };
    for (const auto& [operation, call] : calls) {
        SCOPED_TRACE(operation);
        const std::optional<SecretStoreError> failure = failureOf(call);
        ASSERT_TRUE(failure.has_value()) << "no SecretStoreError";
        const QString text = failure->message();
        // Whatever libsecret says, it is a sentence of its own, not our stand-in for silence.
        EXPECT_GE(text.trimmed().size(), 10) << "no SecretStoreError with a text: " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("without giving a reason"))) << text.toStdString();
        std::cout << operation << ": (" << failure->code() << ") " << text.toStdString() << '\n';
    }

    EXPECT_EQ(filesUnderDataFolders(), filesBefore);
}
