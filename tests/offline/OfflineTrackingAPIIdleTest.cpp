/*
 * Tests the layer's idle prompts, the archiving of time put under review, and the edits that go to
 * the server only when nothing local is left to sync. Each test starts from a signed-in owner
 * whose sealed baseline has revision rev-1 and a running entry, and reads results back through
 * status() and the sealed state. Idle decisions and edits go through a held transport that the
 * test answers step by step. This lets the test observe the baseline fetch each accepted call
 * triggers before the caller's task ends.
 */
#include "OfflineTrackingAPITestSupport.h"

#include "CanonicalUuid.h"

#include <QDir>

using namespace tallyfern;
using namespace tallyfern::offlinetest;

// Idle bookkeeping, the archive of reviewed time, and the edits that need the server.

namespace {

// The prompt id is FakeUuidSource::nth(1000 + id) and depends only on the number. So prompt(n, "")
// gives the same id as any earlier prompt(n, ...) and is used below as an id lookup.
IdlePrompt prompt(quint64 id, const char* entryID, qint64 seconds = 300)
{
    return IdlePrompt(FakeUuidSource::nth(1000 + id), entryID, seconds, kStart);
}

// Prompt ids in stored order, so whole lists can be compared.
std::vector<QUuid> idsOf(const std::vector<IdlePrompt>& prompts)
{
    std::vector<QUuid> ids;
    for (const IdlePrompt& saved : prompts)
        ids.push_back(saved.id);
    return ids;
}

class OfflineTrackingAPIIdle : public OfflineLayerTest {
protected:
    void SetUp() override
    {
        // The baseline is at revision rev-1, with a running entry built from "e1" and "t1" that
        // started at kStart.
        signInWithBaseline(serverState(kStart, QStringLiteral("rev-1"), runningEntry("e1", "t1", kStart)));
    }

    // Lists every file in the store's folder: the owner's sealed state, plus one file per archive.
    QStringList sealedFiles() const { return QDir(m_folder.path()).entryList(QDir::Files); }
};

} // namespace

TEST_F(OfflineTrackingAPIIdle, ADecisionSettlesThePromptsOfItsEntryUnderEitherName)
{
    m_api.rememberIdle(prompt(1, "e1"));
    m_api.rememberIdle(prompt(2, "other"));
    m_api.rememberIdle(prompt(3, "t1"));
    // The request names the entry "t1", yet the prompt saved under "e1" is settled too, while
    // "other" is not.
    const IdleResolutionRequest request("t1", 300, IdleResolution::remove);

    StartedTask<TimeEntry> resolving(m_api.resolveIdle(request, "K-idle"));
    ASSERT_EQ(m_remote.held("resolveIdle"), 1);
    EXPECT_EQ(m_remote.calls().back().idempotencyKey, "K-idle");
    // Saved while the decision travels: not settled by it.
    m_api.rememberIdle(prompt(4, "t1"));
    const TimeEntry fromServer = runningEntry("e1", "t1", kStart);
    m_remote.answer("resolveIdle", fromServer);
    // Once the decision is accepted, the layer fetches a baseline before the caller's task ends.
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    m_remote.answer("snapshot", serverState(kStart, QStringLiteral("rev-2")));
    ASSERT_TRUE(processEventsUntil([&] { return resolving.done(); }));

    EXPECT_EQ(resolving.result(), fromServer);
    // Prompts 1 and 3 are settled. Prompt 4 survives because it was saved after the call began.
    EXPECT_EQ(idsOf(sealed()->idlePrompts), (std::vector<QUuid> { prompt(2, "").id, prompt(4, "").id }));
    EXPECT_EQ(sealed()->snapshot.offlineRevision, "rev-2");
}

TEST_F(OfflineTrackingAPIIdle, ADecisionIsRefusedOfflineAndDroppedAfterAnOwnerSwitch)
{
    m_api.rememberIdle(prompt(1, "e1"));
    const IdleResolutionRequest request("e1", 300, IdleResolution::keep);
    m_api.networkChanged(false);
    EXPECT_EQ(
        apiErrorOfTask(m_api.resolveIdle(request, "K")), APIError::validation(OfflineTrackingAPI::requireOnlineText));
    EXPECT_EQ(m_remote.count("resolveIdle"), 0);
    EXPECT_EQ(m_api.status().idleCount, 1);

    m_api.networkChanged(true);
    StartedTask<TimeEntry> resolving(m_api.resolveIdle(request, "K"));
    // Switching away and back to the same owner passes a new number (3 instead of 1), so the
    // answer that arrives afterwards is not applied.
    m_api.setOwner(kOwnerB, 2);
    m_api.setOwner(kOwnerA, 3);
    m_remote.answer("resolveIdle", runningEntry("e1", "t1", kStart));
    ASSERT_TRUE(processEventsUntil([&] { return resolving.done(); }));
    EXPECT_EQ(apiErrorOf([&] { resolving.result(); }), APIError::unauthorized());
    // Only SetUp's fetch has happened: there is no follow-up baseline after the refused answer,
    // and the prompt is not settled.
    EXPECT_EQ(m_remote.count("snapshot"), 1);
    EXPECT_EQ(sealed(kOwnerA)->idlePrompts.size(), 1u);
}

TEST_F(OfflineTrackingAPIIdle, OnePromptIsKeptPerEntryAndDismissalsRemoveByIdOrEntry)
{
    m_api.rememberIdle(prompt(1, "e1"));
    m_api.rememberIdle(prompt(2, "e2"));
    m_api.rememberIdle(prompt(3, "e1", 900));
    // Prompt 3 replaces prompt 1 for e1, is listed ahead of prompt 2, and carries its own 900
    // seconds.
    EXPECT_EQ(idsOf(sealed()->idlePrompts), (std::vector<QUuid> { prompt(3, "").id, prompt(2, "").id }));
    EXPECT_EQ(sealed()->idlePrompts[0].idleSeconds, 900);

    m_api.rememberIdle(prompt(4, "e4"));
    // dismissReviewedIdle removes a prompt by its id, while dismissAcknowledgedIdle below removes
    // by entry id.
    m_api.dismissReviewedIdle(prompt(2, "").id);
    EXPECT_EQ(idsOf(sealed()->idlePrompts), (std::vector<QUuid> { prompt(3, "").id, prompt(4, "").id }));
    m_api.dismissAcknowledgedIdle("e1");
    EXPECT_EQ(idsOf(sealed()->idlePrompts), std::vector<QUuid> { prompt(4, "").id });

    // Without a state: nothing kept, nothing thrown.
    m_api.setOwner(kOwnerB, 2);
    // Owner B has no state yet, so both calls do nothing and nothing is sealed for B.
    m_api.rememberIdle(prompt(5, "e5"));
    m_api.dismissAcknowledgedIdle("e4");
    EXPECT_EQ(m_api.status().idleCount, 0);
    EXPECT_FALSE(sealed(kOwnerB));
}

TEST_F(OfflineTrackingAPIIdle, ArchivingReviewedTimeSealsItApartAndClearsTheWorkingState)
{
    m_api.rememberIdle(prompt(1, "e1"));
    runTask(m_api.stop("e1", "K"));
    // Nothing under review: nothing archived.
    m_api.archiveReviewedTime();
    // Only owner A's working file exists, and the pending stop stays.
    EXPECT_EQ(sealedFiles().size(), 1);
    EXPECT_EQ(m_api.status().pending, 1);

    OfflineTrackingState reviewed = state();
    reviewed.review = QStringLiteral("Check.");
    Access::persist(m_api, reviewed);
    // The archive is named with the next id the uuid source hands out.
    const std::size_t nextID = m_uuids.count() + 1;
    m_api.archiveReviewedTime();

    // An archive is sealed under the owner key plus ":reviewed:" and the canonical text of that
    // id, kept apart from the working state.
    const QString archiveOwner = kOwnerA + ":reviewed:" + canonicalUuidText(FakeUuidSource::nth(nextID));
    const auto archived = store().loadValue<OfflineTrackingState>(archiveOwner);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->batch, reviewed.batch);
    EXPECT_EQ(archived->review, "Check.");
    EXPECT_EQ(m_api.status().pending, 0);
    EXPECT_FALSE(m_api.status().review);
    // Idle prompts survive the archive, while the batch, the review and the revision are cleared.
    EXPECT_EQ(m_api.status().idleCount, 1);
    EXPECT_FALSE(sealed()->snapshot.offlineRevision);

    // Nothing is recorded until a fresh server state arrives.
    EXPECT_EQ(apiErrorOfTask(m_api.restart("e1", "K")), APIError::validation(OfflineTrackingAPI::noRevisionText));

    Access::persist(m_api, reviewed);
    m_api.archiveReviewedTime();
    // The second archive gets its own id and file, making the working state plus two archives.
    EXPECT_EQ(sealedFiles().size(), 3);
}

TEST_F(OfflineTrackingAPIIdle, EditsGoToTheServerOnlyWhenNothingIsLeftToSyncAndAreFollowedByABaseline)
{
    const ManualEntryRequest manual({ .projectID = "p1", .durationSeconds = 900 });
    const TimeEntryPatchRequest patch({ .projectID = "p1" });
    TimeEntry edited = runningEntry("e9", "t9", kStart);
    edited.endedAt = kStart;
    struct Case {
        const char* operation;
        std::function<QCoro::Task<void>()> call;
    };
    // Wraps the entry-returning edits in the void shape of deleteEntry, so one table drives all
    // three.
    const auto ignoringEntry = [](QCoro::Task<TimeEntry> task) -> QCoro::Task<void> { co_await std::move(task); };
    const std::vector<Case> cases {
        { "createManual", [&] { return ignoringEntry(m_api.createManual(manual, "K-edit")); } },
        { "updateManual", [&] { return ignoringEntry(m_api.updateManual("e9", patch, "K-edit")); } },
        { "deleteEntry", [&] { return m_api.deleteEntry("e9", "K-edit"); } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.operation);
        // A pending start, then a review: refused, nothing sent.
        runTask(m_api.start(StartTimerRequest({ .projectID = "p2" }), "K"));
        EXPECT_EQ(apiErrorOfTask(test.call()), APIError::validation(OfflineTrackingAPI::requireOnlineText));
        OfflineTrackingState reviewed = state();
        // With no batch but a review present, edits are still refused.
        reviewed.batch.reset();
        reviewed.review = QStringLiteral("Check.");
        Access::persist(m_api, reviewed);
        EXPECT_EQ(apiErrorOfTask(test.call()), APIError::validation(OfflineTrackingAPI::requireOnlineText));
        EXPECT_EQ(m_remote.count(test.operation), 0);
        reviewed.review.reset();
        // With neither a batch nor a review, the next edit may go to the server.
        Access::persist(m_api, reviewed);

        // Accepted, and the follow-up baseline seals the server's state.
        StartedTask<void> accepted(test.call());
        EXPECT_EQ(m_remote.calls().back().idempotencyKey, "K-edit");
        // deleteEntry returns nothing, so its answer is an empty std::any, while the other two
        // answer with the edited entry.
        m_remote.answer(test.operation, test.operation == QStringLiteral("deleteEntry") ? std::any() : edited);
        ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
        m_remote.answer("snapshot", serverState(kStart, QStringLiteral("rev-2")));
        ASSERT_TRUE(processEventsUntil([&] { return accepted.done(); }));
        EXPECT_NO_THROW(accepted.result());
        EXPECT_EQ(sealed()->snapshot.offlineRevision, "rev-2");

        // Accepted, but the follow-up fails: the caller sees that failure.
        StartedTask<void> unconfirmed(test.call());
        m_remote.answer(test.operation, test.operation == QStringLiteral("deleteEntry") ? std::any() : edited);
        ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
        m_remote.fail("snapshot", APIError::malformedResponse());
        ASSERT_TRUE(processEventsUntil([&] { return unconfirmed.done(); }));
        // The edit reached the server, but the caller gets the baseline's failure. The transport
        // has now seen two edits of this kind.
        EXPECT_EQ(apiErrorOf([&] { unconfirmed.result(); }), APIError::malformedResponse());
        EXPECT_EQ(m_remote.count(test.operation), 2);
    }
}
