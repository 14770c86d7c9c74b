/*
 * Tests how OfflineActionQueue moves a plain JSON queue file into its sealed copy, and how it
 * behaves when loading or moving fails. Each test writes files into a temporary QueueFolder, opens
 * a queue over the plain path, and then checks the queue's lists, its load failure and which files
 * are left. When the queue cannot load or migrate, it must stay read-only, and expectReadOnly
 * checks exactly that. A null key cache means nothing is sealed, and the plain file then stays the
 * queue. The last test checks where defaultStoragePath puts the file for each kind of server.
 */
#include "APIError.h"
#include "FakeClock.h"
#include "FakeUuidSource.h"
#include "OfflineActionQueueTestSupport.h"
#include "ServerConfiguration.h"

#include <gtest/gtest.h>

using namespace tallyfern;
using namespace tallyfern::queuetest;

namespace {

// The ids are in the braced form that QUuid::fromString accepts. The plain queue stores idA
// without braces, and loading it must still give action(idA).
const char* const idA = "{11111111-1111-4111-8111-111111111111}";
const char* const idB = "{22222222-2222-4222-8222-222222222222}";
// Used only by expectReadOnly, for the enqueue that must be refused.
const char* const idNew = "{44444444-4444-4444-8444-444444444444}";

// The plain queue as an earlier version wrote it: dates as the codec's text, bytes as Base64.
const QByteArray plainQueue = QByteArrayLiteral(R"({"pending":[{"id":"11111111-1111-4111-8111-111111111111",)"
                                                R"("kind":"manualEdit","createdAt":"2024-03-05T09:10:00.250Z",)"
                                                R"("requestData":"eyJub3RlIjoieCJ9","expectedEntryID":"e1",)"
                                                R"("ownerUserID":"owner-1","attempts":0}],"conflicts":[]})");

// Every test gets a fresh temporary folder, clock and id source. SetUp stops the test if the
// temporary root could not be made.
class OfflineActionQueueMigrationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.root.isValid()); }

    // The default argument builds a new key cache, already loaded, on each call. Passing nullptr
    // opens the queue without sealing.
    OfflineActionQueue open(std::shared_ptr<OfflineKeyCache> keys = keyCache())
    {
        return OfflineActionQueue(folder.plainPath, std::move(keys), clock, ids);
    }

    // The queue is read-only: a change fails with the load failure's text and changes nothing.
    static void expectReadOnly(OfflineActionQueue& queue)
    {
        // An ASSERT failure here only leaves this helper. The calling test goes on and checks its
        // files afterwards.
        ASSERT_EQ(queue.loadFailure(), OfflineActionQueue::loadFailureText);
        // The state is taken before the attempt so that a rejected change can be shown to have
        // left nothing behind.
        const OfflineQueueState before = queue.state();
        try {
            queue.enqueue(action(idNew));
            ADD_FAILURE() << "the change was accepted";
        } catch (const APIError& error) {
            // Only APIError is caught. Any other exception escapes and fails the test.
            EXPECT_EQ(error, APIError::validation(OfflineActionQueue::loadFailureText));
        }
        EXPECT_EQ(queue.state(), before);
    }

    QueueFolder folder;
    FakeClock clock;
    FakeUuidSource ids;
};

} // namespace

TEST_F(OfflineActionQueueMigrationTest, APlainFileMovesIntoTheSealAndIsDeleted)
{
    // This also requires the plain file's createdAt text and Base64 bytes to decode into the same
    // values that action() builds.
    writeFile(folder.plainPath, plainQueue);
    OfflineActionQueue queue = open();

    EXPECT_EQ(queue.loadFailure(), std::nullopt);
    EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    EXPECT_FALSE(QFile::exists(folder.plainPath));
    // The sealed copy holds exactly the migrated lists.
    EXPECT_EQ(folder.sealed(), queue.state());
}

TEST_F(OfflineActionQueueMigrationTest, SealedListsWinOverALeftoverPlainFileWhichIsDeletedUnread)
{
    // The sealed copy is stored under the plain path, which is how the store names the queue's
    // sealed file.
    folder.sealedStore.saveValue(OfflineQueueState { .pending = { action(idB) } }, folder.plainPath);
    // If the queue parsed this leftover, loading would fail. It passing shows the sealed lists are
    // taken and the plain file is only deleted.
    writeFile(folder.plainPath, "not even JSON");
    OfflineActionQueue queue = open();

    EXPECT_EQ(queue.loadFailure(), std::nullopt);
    EXPECT_EQ(queue.state().pending, std::vector { action(idB) });
    EXPECT_FALSE(QFile::exists(folder.plainPath));
}

TEST_F(OfflineActionQueueMigrationTest, ALeftoverPlainFileThatCannotBeDeletedKeepsTheSealedListsReadOnly)
{
    folder.sealedStore.saveValue(OfflineQueueState { .pending = { action(idB) } }, folder.plainPath);
    // Writing a file inside the plain path turns that path into a directory. Removing it as a file
    // then fails, so the cleanup after migration cannot finish.
    writeFile(folder.plainPath + QStringLiteral("/inside"), "a folder cannot be removed as a file");
    OfflineActionQueue queue = open();

    EXPECT_EQ(queue.state().pending, std::vector { action(idB) });
    expectReadOnly(queue);
    // The directory is still there, so no step forced the removal.
    EXPECT_TRUE(QFileInfo(folder.plainPath).isDir());
}

// In each case the queue must come up empty and read-only and must not touch either file. A
// damaged sealed file does not fall back to the plain one, and valid JSON without the conflicts
// list still counts as unreadable.
TEST_F(OfflineActionQueueMigrationTest, ListsThatCannotBeOpenedLeaveEveryFileAsItWas)
{
    const struct {
        const char* name;
        std::optional<QByteArray> sealed;
        std::optional<QByteArray> plain;
    } cases[] = {
        { "a damaged sealed file", QByteArray(40, '\x01'), plainQueue },
        { "a plain file that is not JSON", std::nullopt, QByteArrayLiteral("{\"pending\":[") },
        { "a plain file without conflicts", std::nullopt, QByteArrayLiteral("{\"pending\":[]}") },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both files are removed first so that one case's files cannot leak into the next.
        QFile::remove(folder.sealedPath());
        QFile::remove(folder.plainPath);
        if (testCase.sealed)
            writeFile(folder.sealedPath(), *testCase.sealed);
        if (testCase.plain)
            writeFile(folder.plainPath, *testCase.plain);

        OfflineActionQueue queue = open();
        EXPECT_EQ(queue.state(), OfflineQueueState {});
        expectReadOnly(queue);
        // contentsOf returns empty bytes for a missing file, so this existence check is what tells
        // an absent sealed file from an empty one.
        EXPECT_EQ(QFile::exists(folder.sealedPath()), testCase.sealed.has_value());
        EXPECT_EQ(contentsOf(folder.sealedPath()), testCase.sealed.value_or(QByteArray()));
        EXPECT_EQ(contentsOf(folder.plainPath), testCase.plain.value_or(QByteArray()));
    }
}

TEST_F(OfflineActionQueueMigrationTest, AMigrationThatCannotBeSealedKeepsThePlainFileAndItsLists)
{
    writeFile(folder.plainPath, plainQueue);
    // The loader fails, and the load runs before the queue opens, so the cache already holds the
    // failure. The plain lists can still be read but cannot be sealed.
    const auto failingKey = std::make_shared<OfflineKeyCache>(
        []() -> QCoro::Task<QByteArray> { throw OfflineStoreError(OfflineStoreError::Kind::keyRead); });
    runTask(failingKey->load());
    OfflineActionQueue queue = open(failingKey);

    EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    expectReadOnly(queue);
    // The plain file keeps its exact bytes and no sealed file appears, so the lists on disk are
    // not lost.
    EXPECT_EQ(contentsOf(folder.plainPath), plainQueue);
    EXPECT_FALSE(QFile::exists(folder.sealedPath()));
}

TEST_F(OfflineActionQueueMigrationTest, WithoutEncryptionThePlainFileIsTheQueue)
{
    writeFile(folder.plainPath, plainQueue);
    {
        // With no key cache, the plain file is read and written directly. The inner scope destroys
        // the queue before the files are checked.
        OfflineActionQueue queue = open(nullptr);
        EXPECT_EQ(queue.loadFailure(), std::nullopt);
        queue.enqueue(action(idB));
    }
    EXPECT_FALSE(QFile::exists(folder.sealedPath()));
    const QByteArray plain = contentsOf(folder.plainPath);
    // The rewritten file keeps the date in the same text form it was read in, milliseconds
    // included.
    EXPECT_TRUE(plain.contains(R"("createdAt":"2024-03-05T09:10:00.250Z")")) << plain.toStdString();
    // A reopened queue gives both actions in the order they were enqueued.
    EXPECT_EQ(open(nullptr).state().pending, (std::vector { action(idA), action(idB) }));
}

// Only the production host gets the file directly in the application's data folder. The staging
// host and the second public host both share the staging subfolder. An empty data folder gives no
// path for any server.
TEST(OfflineActionQueueStoragePath, LiesUnderTheDataFolderWithAStagingFolderForOtherServers)
{
    const ServerDeployment deployment { .productionHost = QStringLiteral("app.tallyfern.example"),
        .secondPublicHost = QStringLiteral("customers.tallyfern.example"),
        .stagingHost = QStringLiteral("staging.tallyfern.example"),
        .productionAppIdentifier = QStringLiteral("example.tallyfern.TimeTracker"),
        .stagingAppIdentifier = QStringLiteral("example.tallyfern.TimeTracker.staging") };
    const QString data = QStringLiteral("/home/u/.local/share");
    const struct {
        const char* server;
        std::optional<QString> expected;
    } cases[] = {
        { "https://app.tallyfern.example",
            QStringLiteral("/home/u/.local/share/Fernhollow/TallyfernTimeTracker/offline-actions.json") },
        { "https://staging.tallyfern.example",
            QStringLiteral("/home/u/.local/share/Fernhollow/TallyfernTimeTracker/staging/offline-actions.json") },
        { "https://customers.tallyfern.example",
            QStringLiteral("/home/u/.local/share/Fernhollow/TallyfernTimeTracker/staging/offline-actions.json") },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.server);
        const ServerConfiguration configuration(QUrl(QString::fromLatin1(testCase.server)), deployment);
        EXPECT_EQ(OfflineActionQueue::defaultStoragePath(configuration, deployment, data), testCase.expected);
        EXPECT_EQ(OfflineActionQueue::defaultStoragePath(configuration, deployment, QString()), std::nullopt);
    }
}
