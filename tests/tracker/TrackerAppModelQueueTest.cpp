/*
 * Tests how TrackerAppModel handles its saved-action queue: whose actions it shows and replays,
 * what it does when a replayed action fails, when it brings back a saved start as a placeholder
 * running entry, when it drops queue updates for a stale context, and how it acknowledges
 * conflicts and archives the offline layer's review. Each test builds the model on the shared test
 * bed, sets private state through TrackerAppModelProbe's writer, and reads it back through the
 * probe. A context is made stale by capturing it with responseContext and then calling
 * invalidateAsyncResponses. Coroutines run with runTask, or with StartedTask and
 * processEventsUntil while HeldSyncTransport holds a server call until the test answers it.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "APIError.h"
#include "CanonicalUuid.h"
#include "HeldSyncTransport.h"
#include "InMemorySecretStore.h"
#include "JsonCoders.h"
#include "OfflineActionQueue.h"
#include "OfflineKeychainKey.h"
#include "OfflineStoreError.h"
#include "OfflineTrackingAPI.h"
#include "RunTask.h"
#include "SecureRandom.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tallyfern;

namespace {

// The first test shows that kOwner is the user the test session signs in as, because it is the
// visible owner whenever the session is signed in; kOtherOwner is never signed in.
const QString kOwner = QStringLiteral("user-7");
const QString kOtherOwner = QStringLiteral("user-8");
// Each test sets this before the call under test, so a row that expects it afterwards shows the
// model left lastError untouched.
const QString kEarlierError = QStringLiteral("An earlier message.");
// Every default action built by action() carries this request, and placeholder checks compare the
// restored entry's project and note with it.
const StartTimerRequest kSavedStart({ .projectID = "p1", .taskID = QString("t1"), .note = "Saved" });

QByteArray startBody()
{
    // Encodes kSavedStart with the tracker's JSON encoder, so a start built by action() reads back
    // as this request.
    return JsonEncoder::timeTracker().encode(kSavedStart);
}

QueuedAction action(quint64 n, std::optional<QString> owner = kOwner, ActionKind kind = ActionKind::start,
    QByteArray body = startBody())
{
    return QueuedAction { .id = FakeUuidSource::nth(1000 + n),
        .kind = kind,
        .createdAt = Instant::fromUnix(1'699'990'000),
        .requestData = std::move(body),
        .expectedEntryID = std::nullopt,
        .ownerUserID = std::move(owner) };
}

QString placeholderID(const QueuedAction& saved)
{
    return QStringLiteral("pending-start-") + canonicalUuidText(saved.id);
}

// How the saved-action queue behaves in a row.
enum class QueueFile {
    // Writes as asked.
    writable,
    // Every write fails: its folder cannot be created.
    unwritable,
    // The saved lists could not be opened: the queue is read-only.
    unreadable,
};

// Adds a held transport and an offline layer over it to the test bed. The layer keeps its own
// store in the "offline" subfolder, keyed with offlinetest::kKey, and has its own uuid source.
class TrackerAppModelQueueTest : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // The saved session expires 3600 seconds after the clock's current time. Rows that clear
        // it to build signed out restore it the same way.
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    }

    // A fresh model on the plain command path over a fresh data folder.
    void rebuild(QueueFile file = QueueFile::writable)
    {
        // The old model goes before its data folder does, so the new one starts without saved
        // lists.
        model.reset();
        QDir(dataFolder).removeRecursively();
        // An earlier unwritable row leaves a plain file at dataFolder, and QDir::removeRecursively
        // does not remove a file, so it is removed here.
        QFile::remove(dataFolder);
        // With a file where the data folder should be, the queue cannot create its folder, so
        // every write fails.
        if (file == QueueFile::unwritable)
            writeFile(dataFolder, "not a folder");
        // Garbage at the queue path makes loading fail, which leaves the queue read-only.
        if (file == QueueFile::unreadable)
            writeFile(queuePath(), "not a queue");
        // Injecting the held transport with no offline layer puts the model on the plain command
        // path.
        customTrackingAPI = &remote;
        build();
        // The model's copy of the sign-in follows the session manager's at once.
        QObject::connect(auth.get(), &AuthManager::stateChanged, model.get(),
            [this](const AuthState& state) { TrackerAppModelProbe::setAuthState(*model, state); });
    }

    QString queuePath() const
    {
        // Dereferences the optional unchecked; the tests rely on a path existing for the fixture's
        // server and deployment.
        return *OfflineActionQueue::defaultStoragePath(server, kTrackerTestDeployment, dataFolder);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Creates the parent folder first. For dataFolder this is the folder above it, which
        // leaves dataFolder itself free to become a file.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // ASSERT_TRUE inside a void helper returns only from this helper, and the calling test
        // goes on running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The queue as the signed-in user sees it.
    OfflineQueueState ownersView() const { return TrackerAppModelProbe::queue(*model).snapshot(kOwner, false); }

    HeldSyncTransport remote;
    FakeUuidSource layerIds;
    // Used only by tests that take the offline-layer path; it sends its server calls through
    // remote, so they are held too.
    OfflineTrackingAPI layer { remote,
        OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), offlinetest::kKey), clock, layerIds };
};

// Rows cross injected-or-not with signed-in-or-not. Injected and signed out, for example, shows no
// owner and includes unowned actions, so only the unowned action replays. Not injected and signed
// in shows kOwner and replays only kOwner's action. Another owner's action never replays in any
// row.
TEST_F(TrackerAppModelQueueTest, TheQueueShownAndReplayedIsTheSignedInOwnersOrTheUnownedOneOfAnInjectedInterface)
{
    const struct {
        bool injected;
        bool signedIn;
        std::optional<QString> visible;
        bool includeUnowned;
        bool replaysOwn;
        bool replaysUnowned;
    } cases[] = {
        { true, true, kOwner, false, true, true },
        { true, false, std::nullopt, true, false, true },
        { false, true, kOwner, false, true, false },
        { false, false, std::nullopt, false, false, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "injected " << row.injected << ", signed in " << row.signedIn);
        model.reset();
        // A null customTrackingAPI means build() gets no injected interface.
        customTrackingAPI = row.injected ? &remote : nullptr;
        build();
        if (!row.signedIn)
            TrackerAppModelProbe::setAuthState(*model, AuthState::signedOut());
        EXPECT_EQ(TrackerAppModelProbe::visibleQueueOwnerID(*model), row.visible);
        EXPECT_EQ(TrackerAppModelProbe::includeUnownedQueueActions(*model), row.includeUnowned);
        EXPECT_EQ(TrackerAppModelProbe::canReconcile(*model, action(1, kOwner)), row.replaysOwn);
        EXPECT_FALSE(TrackerAppModelProbe::canReconcile(*model, action(2, kOtherOwner)));
        EXPECT_EQ(TrackerAppModelProbe::canReconcile(*model, action(3, std::nullopt)), row.replaysUnowned);
    }
}

// Each row names a failure, the queue file's condition and whether the context is stale. It then
// gives queueOrReport's result, the final lastError, the queue's pending and conflict counts, and
// whether a placeholder running entry is left.
TEST_F(TrackerAppModelQueueTest, AFailedActionIsKeptRecordedAsAConflictOrOnlyReported)
{
    const QString folderFailure = OfflineStoreError(OfflineStoreError::Kind::folder).errorDescription();
    const QString savedForOwner
        = QStringLiteral("This action is saved for the original sign-in and will sync when they return.");
    // Both actions use n = 1, so they share action(1)'s id and differ only in kind and body. The
    // unreadable start is kept pending but gets the generic wording and no placeholder.
    const QueuedAction stop = action(1, kOwner, ActionKind::stop, QByteArrayLiteral("{\"entryId\":\"entry-1\"}"));
    const QueuedAction unreadableStart = action(1, kOwner, ActionKind::start, QByteArrayLiteral("not json"));
    // Wraps any exception type as an exception_ptr, the form queueOrReport takes its failure in.
    const auto error = [](auto failure) { return std::make_exception_ptr(failure); };
    const struct {
        const char* situation;
        QueuedAction saved;
        std::exception_ptr failure;
        QueueFile file;
        bool stale;
        bool result;
        QString message;
        size_t pending;
        size_t conflicts;
        bool placeholder;
    } cases[] = {
        // Another owner's action is saved for them whatever the failure.
        { "other owner", action(1, kOtherOwner), error(APIError::conflict("Refused.")), QueueFile::writable, false,
            true, savedForOwner, 1, 0, false },
        { "other owner, not saved", action(1, kOtherOwner), error(APIError::offline()), QueueFile::unwritable, false,
            false, "Could not save the action for its original sign-in: " + folderFailure, 0, 0, false },
        { "other owner, stale", action(1, kOtherOwner), error(APIError::offline()), QueueFile::writable, true, true,
            kEarlierError, 1, 0, true },
        // Transient failures keep the action for replay.
        { "rate limited start", action(1), error(APIError::rateLimited(30)), QueueFile::writable, false, true,
            "Tallyfern is busy. Start queued and will sync shortly.", 1, 0, true },
        { "rate limited stop", stop, error(APIError::rateLimited()), QueueFile::writable, false, true,
            "Tallyfern is busy. This action is queued and will retry shortly.", 1, 0, false },
        { "offline start", action(1), error(APIError::offline()), QueueFile::writable, false, true,
            "Offline. Start queued and waiting to sync.", 1, 0, true },
        { "server failure, unreadable start", unreadableStart, error(APIError::server(500, "Down")),
            QueueFile::writable, false, true, "Offline. This action is queued and will retry automatically.", 1, 0,
            false },
        { "offline, not saved", action(1), error(APIError::offline()), QueueFile::unwritable, false, false,
            "Could not save the offline action: " + folderFailure, 0, 0, false },
        { "rate limited, read-only queue", action(1), error(APIError::rateLimited()), QueueFile::unreadable, false,
            false, "Could not save the offline action: " + OfflineActionQueue::loadFailureText, 0, 0, false },
        { "offline start, stale", action(1), error(APIError::offline()), QueueFile::writable, true, true, kEarlierError,
            1, 0, false },
        // Refusals are kept for the user to review.
        { "conflict", action(1), error(APIError::conflict("The entry changed.")), QueueFile::writable, false, false,
            "The entry changed.", 0, 1, false },
        { "validation", stop, error(APIError::validation("Note too long.")), QueueFile::writable, false, false,
            "Note too long.", 0, 1, false },
        { "conflict, not recorded", action(1), error(APIError::conflict("The entry changed.")), QueueFile::unwritable,
            false, false, "The entry changed.", 0, 0, false },
        { "conflict, stale", action(1), error(APIError::conflict("The entry changed.")), QueueFile::writable, true,
            false, kEarlierError, 0, 1, false },
        // An action without an owner is never another owner's.
        { "unowned conflict", action(1, std::nullopt), error(APIError::conflict("The entry changed.")),
            QueueFile::writable, false, false, "The entry changed.", 0, 1, false },
        // Everything else is only reported.
        { "server error", action(1), error(APIError::server(404, "Not found")), QueueFile::writable, false, false,
            "Server error (404): Not found", 0, 0, false },
        { "malformed answer", action(1), error(APIError::malformedResponse()), QueueFile::writable, false, false,
            "The server returned an invalid response.", 0, 0, false },
        { "not an API error", action(1), error(std::runtime_error("EPIPE")), QueueFile::writable, false, false,
            "Something went wrong. Please try again.", 0, 0, false },
        { "server error, stale", action(1), error(APIError::server(404, "Not found")), QueueFile::writable, true, false,
            kEarlierError, 0, 0, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // A fresh model and data folder per row, with the queue file in the row's condition.
        rebuild(row.file);
        // The placeholder of another owner's start goes only while that owner's context is current.
        if (row.saved.ownerUserID == kOtherOwner)
            TrackerAppModelProbe::setPendingStart(*model, row.saved, kSavedStart);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // Captured before the invalidation below, so stale rows pass queueOrReport a context the
        // model no longer accepts.
        ResponseContext context = TrackerAppModelProbe::responseContext(*model);
        if (row.stale)
            TrackerAppModelProbe::invalidateAsyncResponses(*model);

        // Counts are read from the queue itself, so stale rows still show what was saved or
        // recorded even though the model published nothing.
        EXPECT_EQ(runTask(TrackerAppModelProbe::queueOrReport(*model, row.saved, row.failure, context)), row.result);
        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending.size(), row.pending);
        EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().conflicts.size(), row.conflicts);
        if (row.pending == 1) {
            EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending[0], row.saved);
        }
        if (row.conflicts == 1) {
            EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().conflicts[0].action, row.saved);
        }
        // Stale rows leave the published queue state empty. Current rows publish kOwner's view,
        // which is why another owner's saved action is pending in the queue but absent from it.
        EXPECT_EQ(model->state().queueState, row.stale ? OfflineQueueState {} : ownersView());
        // A placeholder means both fields are set together: the pending start's id and a current
        // entry built from its request.
        EXPECT_EQ(model->state().pendingStartActionID.has_value(), row.placeholder);
        EXPECT_EQ(model->state().currentEntry.has_value(), row.placeholder);
        if (row.placeholder) {
            EXPECT_EQ(model->state().pendingStartActionID, row.saved.id);
            EXPECT_EQ(model->state().currentEntry->id, placeholderID(row.saved));
            EXPECT_EQ(model->state().currentEntry->note, QStringLiteral("Saved"));
        }
        // The session stays.
        EXPECT_TRUE(auth->state().is<AuthState::SignedIn>());
    }
}

// An unauthorized failure saves nothing in either case, and it signs out and replaces lastError
// only when the captured context is still current.
TEST_F(TrackerAppModelQueueTest, AnExpiredSessionSignsOutOnlyWhileItsContextIsCurrent)
{
    for (const bool stale : { true, false }) {
        SCOPED_TRACE(stale ? "stale" : "current");
        rebuild();
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        ResponseContext context = TrackerAppModelProbe::responseContext(*model);
        if (stale)
            TrackerAppModelProbe::invalidateAsyncResponses(*model);

        EXPECT_FALSE(runTask(TrackerAppModelProbe::queueOrReport(
            *model, action(1), std::make_exception_ptr(APIError::unauthorized()), context)));
        EXPECT_EQ(auth->state().is<AuthState::SignedOut>(), !stale);
        EXPECT_EQ(model->state().lastError,
            stale ? kEarlierError : QStringLiteral("Your session has expired. Sign in again."));
        EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
        EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().conflicts.empty());
    }
}

// Rows vary the saved actions, the sign-in, the existing current entry or pending start, and the
// interface path. restored names the start that should become the placeholder. Only the first
// owned start is tried, so a first start with body "{}" keeps the later readable one from being
// restored.
TEST_F(TrackerAppModelQueueTest, TheFirstSavedStartOfTheOwnerComesBackAsThePlaceholderOnThePlainPath)
{
    const QueuedAction start = action(1);
    const QueuedAction unowned = action(4, std::nullopt);
    const TimeEntry shown({ .id = QStringLiteral("entry-1"), .startedAt = clock.now() });
    const struct {
        const char* situation;
        std::vector<QueuedAction> saved;
        // Defaults let short rows mean signed in, on the plain path, with nothing shown and
        // nothing restored.
        bool signedIn = true;
        bool offlineLayer = false;
        std::optional<TimeEntry> current = std::nullopt;
        std::optional<QUuid> pendingStart = std::nullopt;
        // The saved start shown as the placeholder, if any.
        std::optional<QueuedAction> restored = std::nullopt;
    } cases[] = {
        { "after a stop", { action(2, kOwner, ActionKind::stop, "{}"), start }, true, false, {}, {}, start },
        { "another owner's start is not seen", { action(3, kOtherOwner), start }, true, false, {}, {}, start },
        { "only another owner's start", { action(3, kOtherOwner) } },
        { "the first start does not read", { action(2, kOwner, ActionKind::start, "{}"), start } },
        { "an entry is shown", { start }, true, false, shown },
        { "a start waits already", { start }, true, false, {}, FakeUuidSource::nth(77) },
        { "unowned, signed out, injected", { unowned }, false, false, {}, {}, unowned },
        // The offline layer's own events carry its running timer.
        { "offline layer", { start }, true, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        model.reset();
        QDir(dataFolder).removeRecursively();
        // The static_cast gives both branches of the conditional the same pointer type.
        customTrackingAPI = row.offlineLayer ? static_cast<TimeTrackerAPI*>(&layer) : &remote;
        customOfflineLayer = row.offlineLayer ? &layer : nullptr;
        if (!row.signedIn)
            savedSession.reset();
        build();
        for (const QueuedAction& saved : row.saved)
            TrackerAppModelProbe::queue(*model).enqueue(saved);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(row.current);
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(row.pendingStart);

        // With no context, the update judges currency by the model's present state.
        runTask(TrackerAppModelProbe::updateQueueState(*model, std::nullopt));
        // Signed in, the view is filtered to kOwner without unowned actions; signed out, it has no
        // owner and includes unowned ones.
        EXPECT_EQ(model->state().queueState,
            TrackerAppModelProbe::queue(*model).snapshot(
                row.signedIn ? std::optional<QString>(kOwner) : std::nullopt, !row.signedIn));
        if (row.restored) {
            EXPECT_EQ(model->state().pendingStartActionID, row.restored->id);
            ASSERT_TRUE(model->state().currentEntry);
            EXPECT_EQ(model->state().currentEntry->id, placeholderID(*row.restored));
            EXPECT_EQ(model->state().currentEntry->projectID, kSavedStart.projectID);
            EXPECT_EQ(model->state().currentEntry->note, kSavedStart.note);
        } else {
            EXPECT_EQ(model->state().pendingStartActionID, row.pendingStart);
            EXPECT_EQ(model->state().currentEntry, row.current);
        }
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    }
}

TEST_F(TrackerAppModelQueueTest, TheQueueIsShownOnlyForAContextThatIsStillCurrent)
{
    rebuild();
    TrackerAppModelProbe::queue(*model).enqueue(action(1));
    const ResponseContext stale = TrackerAppModelProbe::responseContext(*model);
    // Invalidating after capturing makes that context stale, so the update with it publishes
    // nothing and restores no placeholder.
    TrackerAppModelProbe::invalidateAsyncResponses(*model);
    runTask(TrackerAppModelProbe::updateQueueState(*model, stale));
    EXPECT_TRUE(model->state().queueState.pending.empty());
    EXPECT_FALSE(model->state().pendingStartActionID);

    // Without a context, the moment's own: not current while the model lags behind the manager.
    TrackerAppModelProbe::setAuthState(*model, AuthState::signedOut());
    runTask(TrackerAppModelProbe::updateQueueState(*model, std::nullopt));
    EXPECT_TRUE(model->state().queueState.pending.empty());
    EXPECT_FALSE(model->state().currentEntry);

    // Realigning the model with the manager makes a fresh context current, so kOwner's view is
    // shown and action(1) returns as the placeholder.
    TrackerAppModelProbe::setAuthState(*model, auth->state());
    runTask(TrackerAppModelProbe::updateQueueState(*model, TrackerAppModelProbe::responseContext(*model)));
    EXPECT_EQ(model->state().queueState, ownersView());
    EXPECT_EQ(model->state().pendingStartActionID, action(1).id);
}

TEST_F(TrackerAppModelQueueTest, AQueueThatCouldNotBeOpenedSaysSo)
{
    // The garbage queue file makes the load fail.
    rebuild(QueueFile::unreadable);
    runTask(TrackerAppModelProbe::updateQueueState(*model, std::nullopt));
    EXPECT_EQ(model->state().lastError, OfflineActionQueue::loadFailureText);
    // Nothing is shown from the unreadable queue, and the failure text is the only sign of it.
    EXPECT_TRUE(model->state().queueState.pending.empty());
    // The file is kept as it was.
    QFile file(queuePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("not a queue"));
}

// The queue's key comes from a keyring that starts locked. Both a loop pass and a user refresh run
// after it is unlocked, and only the refresh loads the lists.
TEST_F(TrackerAppModelQueueTest, TheUsersRefreshOpensTheSavedListsOnceTheKeyringIsUnlocked)
{
    InMemorySecretStore keychain;
    SystemSecureRandom random;
    {
        // Saved lists from an earlier run, sealed with the keyring's key.
        OfflineActionQueue earlier(
            queuePath(), OfflineKeychainKey::makeCache(keychain, QStringLiteral("offline"), random), clock, uuids);
        runTask(earlier.load());
        earlier.enqueue(action(1));
    }
    // A fresh cache over the same keyring, so the model must ask the keyring itself rather than
    // reuse the earlier queue's key.
    keyCache = OfflineKeychainKey::makeCache(keychain, QStringLiteral("offline"), random);
    // Locked before build, so the model's first load cannot get the key and fails.
    keychain.lock();
    build();
    // Lets the startup work finish before the first explicit update.
    settle();
    runTask(TrackerAppModelProbe::updateQueueState(*model, std::nullopt));
    EXPECT_EQ(model->state().lastError, OfflineActionQueue::loadFailureText);

    keychain.unlock();
    // A pass of the loop does not ask the keyring again, which could prompt on every pass.
    runTask(TrackerAppModelProbe::updateQueueState(*model, std::nullopt));
    EXPECT_EQ(model->state().lastError, OfflineActionQueue::loadFailureText);
    // The user's refresh does, and the lists open.
    runTask(model->refresh());
    EXPECT_NE(model->state().lastError, OfflineActionQueue::loadFailureText);
    // The refresh left the key cached, so reading it no longer throws.
    EXPECT_NO_THROW(keyCache->key());
    EXPECT_EQ(model->state().queueState.pending, std::vector { action(1) });
}

} // namespace

namespace {

// A conflict is removed only when the model's sign-in shows it and the queue can write. The
// model's published state and lastError change only on removal, and lastError never changes at
// all.
TEST_F(TrackerAppModelQueueTest, OnlyAConflictTheUserSeesCanBeAcknowledged)
{
    enum class Situation { signedIn, signedOut, modelBehindManager, queueCannotWrite };
    const struct {
        const char* name;
        std::optional<QString> owner;
        Situation situation;
        bool removed;
    } cases[] = {
        { "own conflict", kOwner, Situation::signedIn, true },
        { "another owner's", kOtherOwner, Situation::signedIn, false },
        { "unowned while signed in", std::nullopt, Situation::signedIn, false },
        { "unowned, nobody signed in", std::nullopt, Situation::signedOut, true },
        { "the model lags the sign-in", std::nullopt, Situation::modelBehindManager, false },
        { "the queue cannot write", kOwner, Situation::queueCannotWrite, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Clearing the session before rebuild builds this row signed out.
        if (row.situation == Situation::signedOut)
            savedSession.reset();
        rebuild();
        // Restored only after build, so this row's model keeps its start state and the next row
        // starts signed in.
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
        TrackerAppModelProbe::queue(*model).recordConflict(action(1, row.owner), QStringLiteral("Refused."));
        const QueueConflict conflict = TrackerAppModelProbe::queue(*model).state().conflicts.at(0);
        if (row.situation == Situation::modelBehindManager)
            TrackerAppModelProbe::setAuthState(*model, AuthState::signedOut());
        if (row.situation == Situation::queueCannotWrite) {
            // Replacing the queue file with a folder makes the acknowledgment's write fail.
            QFile::remove(queuePath());
            ASSERT_TRUE(QDir().mkpath(queuePath()));
        }
        // The published state holds just this conflict, so a successful removal shows as the state
        // becoming empty.
        const OfflineQueueState shown { .conflicts = { conflict } };
        TrackerAppModelProbe::writer(*model).setQueueState(shown);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

        runTask(model->resolveConflict(conflict));
        EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().conflicts.empty(), row.removed);
        EXPECT_EQ(model->state().queueState, row.removed ? OfflineQueueState {} : shown);
        EXPECT_EQ(model->state().lastError, kEarlierError);
        QDir(queuePath()).removeRecursively();
    }
}

// Archiving the review succeeds only on the offline-layer path with no command running and a
// writable store. On success it refreshes, asking the server for one more snapshot; every failure
// leaves the review in place.
TEST_F(TrackerAppModelQueueTest, SavedTimeUnderReviewIsArchivedOnlyByTheOfflineLayerWhenNothingRuns)
{
    const QString layerFolder = directory.filePath(QStringLiteral("offline"));
    const QString folderFailure = OfflineStoreError(OfflineStoreError::Kind::folder).errorDescription();
    enum class Situation { idle, busy, plainInterface, storeCannotWrite };
    const struct {
        const char* name;
        Situation situation;
        bool archived;
        std::optional<QString> message;
    } cases[] = {
        { "archived", Situation::idle, true, std::nullopt },
        { "a command runs", Situation::busy, false, kEarlierError },
        { "an injected interface", Situation::plainInterface, false, kEarlierError },
        { "the store cannot write", Situation::storeCannotWrite, false, folderFailure },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        model.reset();
        QDir(dataFolder).removeRecursively();
        QDir(layerFolder).removeRecursively();
        // Every row except plainInterface runs on the offline layer.
        const bool offline = row.situation != Situation::plainInterface;
        customTrackingAPI = offline ? static_cast<TimeTrackerAPI*>(&layer) : &remote;
        customOfflineLayer = offline ? &layer : nullptr;
        build();
        settle();
        // The first refresh gives the layer the owner's saved state; then part of it needs review.
        StartedTask<void> first(model->refresh());
        // The refresh's snapshot call is held until answered, so the test waits for it, answers
        // with the server state, then waits for the refresh to finish.
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        remote.answer("snapshot", offlinetest::serverState(clock.now()));
        ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
        if (offline) {
            // Adds a review to the layer's saved state after the first refresh, so there is
            // something to archive.
            OfflineTrackingState reviewed = *OfflineTrackingAPITestAccess::state(layer);
            reviewed.review = QStringLiteral("Check the saved time.");
            OfflineTrackingAPITestAccess::persist(layer, reviewed);
        }
        if (row.situation == Situation::busy)
            TrackerAppModelProbe::writer(*model).setIsActionBusy(true);
        if (row.situation == Situation::storeCannotWrite) {
            QDir(layerFolder).removeRecursively();
            // A file where the layer's folder was makes the store's writes fail with the folder
            // error.
            writeFile(layerFolder, "in the way");
        }
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // Counted after setup, so only snapshots requested by the archive call are compared.
        const int snapshotsBefore = remote.count("snapshot");

        StartedTask<void> archive(model->archiveOfflineReview());
        if (row.archived) {
            // The refresh that follows asks the server afresh.
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
            remote.answer("snapshot", offlinetest::serverState(clock.now()));
        }
        ASSERT_TRUE(processEventsUntil([&] { return archive.done(); }));
        // result() rethrows if archiving threw, so every row also proves the call did not throw.
        archive.result();
        // Exactly one extra snapshot when archived and none otherwise.
        EXPECT_EQ(remote.count("snapshot"), snapshotsBefore + int(row.archived));
        if (offline) {
            EXPECT_EQ(layer.status().review.has_value(), !row.archived);
        }
        EXPECT_EQ(model->state().lastError, row.message);
        // Clears the busy flag so it does not carry into later rows.
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
        // Removes the file left by the storeCannotWrite row, since removeRecursively at the start
        // of the next row does not remove a file.
        QFile::remove(layerFolder);
    }
}

} // namespace
