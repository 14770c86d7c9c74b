/*
 * Tests OfflineActionQueue once it is open over a sealed store. Each change, whether enqueue,
 * incrementAttempts, remove, recordConflict or resolveConflict, is sealed to disk and read back by
 * the next queue over the same path. The fixture's written() returns the sealed bytes, and tests
 * compare them to tell whether a change wrote anything. Further tests cover filtering by owner in
 * snapshot and resolveConflict, rolling back a change whose write fails, and a queue with no
 * storage path. The keychain tests show that the queue stays empty and refuses changes until
 * load() has a key, and that a failed key read lasts until retryAfterFailure.
 */
#include "APIError.h"
#include "FakeClock.h"
#include "FakeUuidSource.h"
#include "InMemorySecretStore.h"
#include "OfflineActionQueueTestSupport.h"
#include "OfflineKeychainKey.h"
#include "SecureRandom.h"
#include "StartedTask.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;
using namespace tallyfern::queuetest;

namespace {

const char* const idA = "{11111111-1111-4111-8111-111111111111}";
const char* const idB = "{22222222-2222-4222-8222-222222222222}";
const char* const idC = "{33333333-3333-4333-8333-333333333333}";

class OfflineActionQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.root.isValid()); }

    // Each call builds a new cache over the same test key, so a later queue can open what an
    // earlier one sealed.
    OfflineActionQueue open() { return OfflineActionQueue(folder.plainPath, keyCache(), clock, ids); }
    // The sealed file's bytes: a fresh nonce on every write makes each write show.
    QByteArray written() const { return contentsOf(folder.sealedPath()); }

    QueueFolder folder;
    // The fixed start time becomes the detectedAt of conflicts recorded before the clock is moved.
    FakeClock clock { Instant::fromUnix(1'709'700'000) };
    FakeUuidSource ids;
};

} // namespace

TEST_F(OfflineActionQueueTest, EveryChangeIsSealedAndReadBackByTheNextStart)
{
    OfflineActionQueue queue = open();
    EXPECT_EQ(queue.loadFailure(), std::nullopt);
    queue.enqueue(action(idA));
    queue.enqueue(action(idB));
    // This takes B's attempts from 0 to 1, matching `retried` below.
    queue.incrementAttempts(action(idB).id);
    // Recording the conflict takes A out of pending. Conflict ids are drawn from `ids` in order,
    // so this first conflict gets nth(1).
    queue.recordConflict(action(idA), QStringLiteral("The entry changed on the server."));

    QueuedAction retried = action(idB);
    retried.attempts = 1;
    const OfflineQueueState expected { .pending = { retried },
        .conflicts = { QueueConflict { .id = FakeUuidSource::nth(1),
            .action = action(idA),
            .message = QStringLiteral("The entry changed on the server."),
            .detectedAt = clock.now() } } };
    EXPECT_EQ(queue.state(), expected);
    EXPECT_EQ(folder.sealed(), expected);
    // While sealing works, no plain file is ever created.
    EXPECT_FALSE(QFile::exists(folder.plainPath));
    EXPECT_EQ(open().state(), expected);
}

// Each case runs on the same queue and leaves pending as just A. `writes` says whether the sealed
// bytes must change.
TEST_F(OfflineActionQueueTest, ChangesThatChangeNothingWriteOnlyWhereTheRulesSaySo)
{
    OfflineActionQueue queue = open();
    queue.enqueue(action(idA));
    const QueuedAction sameIdOtherBody = [] {
        QueuedAction copy = action(idA);
        copy.attempts = 5;
        return copy;
    }();

    const struct {
        const char* name;
        std::function<void()> change;
        bool writes;
    } cases[] = {
        { "enqueue of an action already pending", [&] { EXPECT_EQ(queue.enqueue(sameIdOtherBody), sameIdOtherBody); },
            false },
        { "attempts of an action not pending", [&] { queue.incrementAttempts(action(idB).id); }, false },
        { "resolving an unknown conflict", [&] { EXPECT_FALSE(queue.resolveConflict(action(idB).id, {}, true)); },
            false },
        { "removal of an action not pending", [&] { queue.remove(action(idB).id); }, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The bytes are taken again for each case, so every comparison covers only that case's
        // change.
        const QByteArray before = written();
        testCase.change();
        EXPECT_EQ(written() != before, testCase.writes);
        EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    }
}

// recordConflict takes B out of pending. C was never pending, so recording its conflict only adds
// a conflict. The newest conflict comes first.
TEST_F(OfflineActionQueueTest, ConflictsGoNewestFirstAlsoForActionsThatWereNotPending)
{
    OfflineActionQueue queue = open();
    queue.enqueue(action(idA));
    queue.enqueue(action(idB));
    queue.recordConflict(action(idB), QStringLiteral("first"));
    // Moving the clock on gives the second conflict its own detectedAt.
    clock.setNow(Instant::fromUnix(1'709'700'060));
    queue.recordConflict(action(idC), QStringLiteral("second"));

    EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    ASSERT_EQ(queue.state().conflicts.size(), 2u);
    EXPECT_EQ(queue.state().conflicts[0].action, action(idC));
    EXPECT_EQ(queue.state().conflicts[0].id, FakeUuidSource::nth(2));
    EXPECT_EQ(queue.state().conflicts[0].detectedAt, Instant::fromUnix(1'709'700'060));
    EXPECT_EQ(queue.state().conflicts[1].message, QStringLiteral("first"));
}

TEST_F(OfflineActionQueueTest, OwnersSeeOnlyTheirOwnActionsAndOwnerlessOnesOnlyWhenAskedWithoutAnOwner)
{
    OfflineActionQueue queue = open();
    const QueuedAction mine = action(idA, QStringLiteral("owner-1"));
    const QueuedAction theirs = action(idB, QStringLiteral("owner-2"));
    const QueuedAction ownerless = action(idC, std::nullopt);
    // Enqueue, conflict, enqueue again: each action ends up once in pending and once in conflicts.
    for (const QueuedAction& queued : { mine, theirs, ownerless }) {
        queue.enqueue(queued);
        queue.recordConflict(queued, QStringLiteral("refused"));
        queue.enqueue(queued);
    }
    // Finds a conflict by its action. The logic_error is thrown only if no conflict matches.
    const auto conflictOf = [&](const QueuedAction& refused) {
        for (const QueueConflict& conflict : queue.state().conflicts) {
            if (conflict.action == refused)
                return conflict;
        }
        throw std::logic_error("no conflict");
    };

    // With an owner given, only that owner's items show, whatever includeUnowned says. With no
    // owner, ownerless items show only when includeUnowned is true.
    const struct {
        const char* name;
        std::optional<QString> owner;
        bool includeUnowned;
        std::vector<QueuedAction> visible;
    } cases[] = {
        { "owner", QStringLiteral("owner-1"), false, { mine } },
        { "owner, ownerless asked for", QStringLiteral("owner-1"), true, { mine } },
        { "no owner, ownerless asked for", std::nullopt, true, { ownerless } },
        { "no owner, ownerless not asked for", std::nullopt, false, {} },
        { "an owner with nothing", QStringLiteral("owner-3"), true, {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The snapshot filters pending and conflicts by the same rules.
        const OfflineQueueState visible = queue.snapshot(testCase.owner, testCase.includeUnowned);
        EXPECT_EQ(visible.pending, testCase.visible);
        std::vector<QueuedAction> conflicted;
        for (const QueueConflict& conflict : visible.conflicts)
            conflicted.push_back(conflict.action);
        EXPECT_EQ(conflicted, testCase.visible);
    }

    // These three refusals return false and remove nothing: another owner's conflict, an ownerless
    // conflict asked for by an owner, and an ownerless conflict without includeUnowned.
    EXPECT_FALSE(queue.resolveConflict(conflictOf(theirs).id, QStringLiteral("owner-1"), true));
    EXPECT_FALSE(queue.resolveConflict(conflictOf(ownerless).id, QStringLiteral("owner-1"), true));
    EXPECT_FALSE(queue.resolveConflict(conflictOf(ownerless).id, std::nullopt, false));
    EXPECT_EQ(queue.state().conflicts.size(), 3u);
    EXPECT_TRUE(queue.resolveConflict(conflictOf(ownerless).id, std::nullopt, true));
    EXPECT_TRUE(queue.resolveConflict(conflictOf(mine).id, QStringLiteral("owner-1"), false));
    ASSERT_EQ(queue.state().conflicts.size(), 1u);
    EXPECT_EQ(queue.state().conflicts[0].action, theirs);
    // The resolutions were sealed as well.
    EXPECT_EQ(folder.sealed()->conflicts, queue.state().conflicts);
}

// Every change whose write fails throws the folder failure, and the lists in memory roll back to
// their state before the change.
TEST_F(OfflineActionQueueTest, AFailedWriteUndoesTheChangeAndKeepsTheFile)
{
    OfflineActionQueue queue = open();
    queue.enqueue(action(idA));
    queue.recordConflict(action(idB), QStringLiteral("refused"));
    const OfflineQueueState before = queue.state();
    const QByteArray fileBefore = written();

    // The sealed folder gives way to a file: no write can succeed.
    const QString sealedFolder = QFileInfo(folder.sealedPath()).path();
    ASSERT_TRUE(QDir(sealedFolder).removeRecursively());
    writeFile(sealedFolder, "in the way");

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        { "enqueue", [&] { queue.enqueue(action(idC)); } },
        { "attempts", [&] { queue.incrementAttempts(action(idA).id); } },
        { "remove", [&] { queue.remove(action(idA).id); } },
        { "conflict", [&] { queue.recordConflict(action(idA), QStringLiteral("refused")); } },
        { "resolve", [&] { queue.resolveConflict(before.conflicts[0].id, QStringLiteral("owner-1"), false); } },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        try {
            change.change();
            ADD_FAILURE() << "no failure";
        } catch (const OfflineStoreError& error) {
            EXPECT_EQ(error.kind(), OfflineStoreError::Kind::folder);
        }
        EXPECT_EQ(queue.state(), before);
    }

    // The folder is restored with the earlier bytes. writeFile recreates the directory. The next
    // enqueue then builds on the rolled-back lists, giving A and C.
    ASSERT_TRUE(QFile::remove(sealedFolder));
    writeFile(folder.sealedPath(), fileBefore);
    queue.enqueue(action(idC));
    EXPECT_EQ(folder.sealed()->pending, (std::vector { action(idA), action(idC) }));
}

TEST(OfflineActionQueueWithoutStorage, KeepsItsListsInMemory)
{
    FakeClock clock;
    FakeUuidSource ids;
    // With no path, the lists live only in memory, and there is nothing to fail to load.
    OfflineActionQueue queue(std::nullopt, keyCache(), clock, ids);
    queue.enqueue(action(idA));
    queue.recordConflict(action(idB), QStringLiteral("refused"));
    EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    EXPECT_EQ(queue.state().conflicts.size(), 1u);
    EXPECT_EQ(queue.loadFailure(), std::nullopt);
}

// The keyring may keep its answer: building the queue never asks it, and until load() has the key
// the queue is empty and refuses changes, which would otherwise write over the saved lists.
TEST_F(OfflineActionQueueTest, TheSavedListsWaitForTheKeyringKeyWithoutBlocking)
{
    {
        OfflineActionQueue earlier = open();
        earlier.enqueue(action(idA));
    }
    InMemorySecretStore keychain;
    // This is the same key the earlier queue sealed with, so the saved lists open once it is read.
    keychain.items[{ QStringLiteral("offline"), OfflineKeychainKey::account }] = key;
    SystemSecureRandom random;
    // While held, keychain loads wait until release().
    keychain.hold();
    OfflineActionQueue queue(
        folder.plainPath, OfflineKeychainKey::makeCache(keychain, QStringLiteral("offline"), random), clock, ids);

    EXPECT_FALSE(queue.isOpen());
    EXPECT_EQ(queue.state(), OfflineQueueState {});
    EXPECT_EQ(queue.loadFailure(), std::nullopt);
    const QByteArray before = written();
    try {
        queue.enqueue(action(idB));
        ADD_FAILURE() << "a change was accepted before the lists were open";
    } catch (const APIError& error) {
        // A queue that is not yet open refuses with notOpenedText, which is a different text from
        // a load failure.
        EXPECT_EQ(error, APIError::validation(OfflineActionQueue::notOpenedText));
    }
    EXPECT_EQ(written(), before);

    StartedTask<void> loading(queue.load());
    // Two loads overlap while the keychain is held, and the keychain is asked only once.
    StartedTask<void> again(queue.load());
    EXPECT_EQ(keychain.waitingCalls(), 1);
    keychain.release();
    ASSERT_TRUE(processEventsUntil([&] { return loading.done() && again.done(); }));
    EXPECT_TRUE(queue.isOpen());
    EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    queue.enqueue(action(idB));
    EXPECT_EQ(queue.state().pending, (std::vector { action(idA), action(idB) }));
    // After both loads and the enqueue, the keychain has been read exactly once in all.
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 1);
}

// Lists that could not be opened because the keyring was locked at start open on a later load,
// once the user has unlocked it and asked to retry; until then the queue stays read-only.
TEST_F(OfflineActionQueueTest, ListsThatFailedToOpenAreOpenedAgainByALaterLoad)
{
    {
        OfflineActionQueue earlier = open();
        earlier.enqueue(action(idA));
    }
    // The sealed bytes are kept to show that nothing below writes over them until the lists open.
    const QByteArray sealed = written();
    InMemorySecretStore keychain;
    keychain.items[{ QStringLiteral("offline"), OfflineKeychainKey::account }] = key;
    SystemSecureRandom random;
    const std::shared_ptr<OfflineKeyCache> keys
        = OfflineKeychainKey::makeCache(keychain, QStringLiteral("offline"), random);
    OfflineActionQueue queue(folder.plainPath, keys, clock, ids);

    // The locked keychain makes the key read fail, so the load ends with a load failure and no
    // lists.
    keychain.lock();
    runTask(queue.load());
    EXPECT_EQ(queue.loadFailure(), OfflineActionQueue::loadFailureText);
    EXPECT_EQ(queue.state(), OfflineQueueState {});
    EXPECT_THROW(queue.enqueue(action(idB)), APIError);
    keychain.unlock();
    // The key cache keeps its failure until the retry: the keyring is not asked again before.
    runTask(queue.load());
    EXPECT_EQ(queue.loadFailure(), OfflineActionQueue::loadFailureText);
    // The keychain was still asked only once, by the load made while it was locked.
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 1);
    EXPECT_EQ(written(), sealed);

    // This clears the cached failure, so the next load asks the keychain again.
    keys->retryAfterFailure();
    runTask(queue.load());
    EXPECT_EQ(queue.loadFailure(), std::nullopt);
    EXPECT_EQ(queue.state().pending, std::vector { action(idA) });
    queue.enqueue(action(idB));
    // A fresh queue with the same key reads both actions, so the enqueue after the retry was
    // sealed.
    EXPECT_EQ(OfflineActionQueue(folder.plainPath, keyCache(), clock, ids).state().pending,
        (std::vector { action(idA), action(idB) }));
}
