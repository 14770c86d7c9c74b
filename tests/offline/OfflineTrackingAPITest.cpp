/*
 * Tests how OfflineTrackingAPI loads and guards the sealed offline state of each signed-in owner.
 * Each test first seals a state with the fixture's store, then calls setOwner, then checks status,
 * cachedSnapshot or private members through OfflineTrackingAPITestAccess. The tests cover owner
 * switches gated by session generations, states that cannot be opened, keyring retries, wall-clock
 * checks, projection onto the server's clock, retry waits and persist. The transport is a gmock
 * StrictMock with no expectations set, so any server call made by the layer fails the test.
 */
#include "../model/ModelTestSupport.h"
#include "APIError.h"
#include "FakeClock.h"
#include "FakeUuidSource.h"
#include "InMemorySecretStore.h"
#include "MockOfflineSyncTransport.h"
#include "OfflineKeyCache.h"
#include "OfflineKeychainKey.h"
#include "OfflineTrackingAPITestSupport.h"
#include "SecureRandom.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Access = OfflineTrackingAPITestAccess;

// Owner keys join a server address and a user with '|'; A and B share a server, so only the user
// part separates their files.
const QString kOwnerA = QStringLiteral("https://app.tallyfern.example|user-a");
const QString kOwnerB = QStringLiteral("https://app.tallyfern.example|user-b");
// The 32-byte key every fixture store seals and opens with; the unreadable-state test seals with a
// different key of the same length.
const QByteArray kKey(32, 'k');
const OrganizationTimeSettings kTokyo(QStringLiteral("Asia/Tokyo"), 1);
// 2023-11-14T22:13:20Z: 07:13:20 on Wednesday 15 November in Tokyo.
const Instant kStart = Instant::fromUnix(1'700'000'000);

// Only the id varies between events, so eventIDs can tell pending events apart and check their
// order.
OfflineEvent event(const char* id)
{
    return OfflineEvent { .id = id, .kind = "stop", .at = kStart, .entryId = "t1" };
}

// Saved an hour ago, with a running timer, three events in the sent batch and two after it.
OfflineTrackingState savedState(double serverOffset = 90)
{
    // The saved snapshot is on the server's clock, serverOffset seconds ahead of kStart; the
    // running entry began 1800 s before that server time.
    const Instant serverNow = kStart.addSeconds(serverOffset);
    const TimeEntry running({ .id = "e1",
        .timerID = "t1",
        .startedAt = serverNow.subtractSeconds(1800),
        .workDate = kTokyo.calendar().startOfDay(serverNow),
        .segments = { TimeEntrySegment("s1", serverNow.subtractSeconds(1800)) } });
    // Pending events total five: three in the already sent batch B1 plus two following it.
    // lastDeviceDate is an hour before kStart, so loading at kStart sees no backwards clock.
    return OfflineTrackingState { .snapshot = { .offlineRevision = "rev-1",
                                      .current = running,
                                      .weekEntries = { running },
                                      .serverDate = serverNow.subtractSeconds(3600),
                                      .organizationTimeSettings = kTokyo },
        .batch = OfflineBatch { .id = "B1", .revision = "rev-1", .events = { event("E1"), event("E2"), event("E3") } },
        .following = { event("F1"), event("F2") },
        .sent = true,
        .idlePrompts = { IdlePrompt(QUuid::fromString(QStringLiteral("9b2f3c1e-0d4a-4e5b-8c6d-7e8f9a0b1c2d")), "e1",
            600, kStart.subtractSeconds(600)) },
        .lastDeviceDate = kStart.subtractSeconds(3600),
        .serverOffset = serverOffset };
}

// Keeps event order, so comparing against a vector checks order as well as membership.
std::vector<QString> eventIDs(const std::vector<OfflineEvent>& events)
{
    std::vector<QString> ids;
    for (const OfflineEvent& event : events)
        ids.push_back(event.id);
    return ids;
}

// Fails the test if the call returns normally; compares the description as well as equality so a
// mismatch prints readable text. Exceptions other than APIError propagate and fail the test.
template <class Call> void expectAPIError(Call call, const APIError& expected)
{
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const APIError& error) {
        EXPECT_EQ(error.errorDescription(), expected.errorDescription());
        EXPECT_EQ(error, expected);
    }
}

// An unopenable or missing file gives an empty array, so tests can compare sealed bytes before and
// after an operation.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OfflineTrackingAPITest : public ::testing::Test {
protected:
    // A new store over the same folder and key on each call, so files this writes are the ones
    // m_api reads.
    OfflineTrackingStore store() const { return OfflineTrackingStore(m_folder.path(), kKey); }
    void save(const OfflineTrackingState& state, const QString& owner) const { store().saveValue(state, owner); }
    QString fileOf(const QString& owner) const { return store().filePath(owner); }

    QTemporaryDir m_folder;
    FakeClock m_clock { kStart };
    FakeUuidSource m_uuids;
    ::testing::StrictMock<MockOfflineSyncTransport> m_remote;
    // Declared last so that m_folder, m_clock and m_uuids are constructed before the API that uses
    // them.
    OfflineTrackingAPI m_api { m_remote, store(), m_clock, m_uuids };
};

} // namespace

TEST_F(OfflineTrackingAPITest, SwitchingOwnersLoadsTheNewOwnersStateAndForgetsThePrevious)
{
    save(savedState(), kOwnerA);
    m_api.setOwner(kOwnerA, 1);

    OfflineTrackingStatus status = m_api.status();
    EXPECT_TRUE(status.offline);
    EXPECT_EQ(status.pending, 5);
    EXPECT_EQ(eventIDs(status.events), (std::vector<QString> { "E1", "E2", "E3", "F1", "F2" }));
    EXPECT_EQ(status.idleCount, 1);
    EXPECT_EQ(status.idlePrompts, savedState().idlePrompts);
    EXPECT_FALSE(status.review);
    ASSERT_TRUE(m_api.cachedSnapshot());
    // Generation counts accepted owner switches, not the session number passed in.
    EXPECT_EQ(Access::generation(m_api), 1);

    m_api.setSessionExpired(true);
    // Expiry and a failed sync are set up so the switch below can be shown to clear them.
    Access::fail(m_api, kStart.addSeconds(qint64(60)), false);
    m_api.setOwner(kOwnerB, 2);

    status = m_api.status();
    EXPECT_FALSE(status.offline);
    EXPECT_FALSE(status.needsSignIn);
    EXPECT_FALSE(status.syncMessage);
    EXPECT_FALSE(status.review);
    EXPECT_EQ(status.pending, 0);
    EXPECT_EQ(status.idleCount, 0);
    EXPECT_FALSE(Access::retryNotBefore(m_api));
    EXPECT_FALSE(m_api.cachedSnapshot());
    EXPECT_EQ(Access::generation(m_api), 2);

    // Signing out: nobody's state, and sealing is refused.
    m_api.setOwner(std::nullopt, 3);
    // A signed-out layer has no owner at all, not an empty one.
    EXPECT_FALSE(Access::owner(m_api));
    EXPECT_FALSE(m_api.cachedSnapshot());
    EXPECT_EQ(Access::generation(m_api), 3);
    expectAPIError([&] { Access::persist(m_api, savedState()); }, APIError::unauthorized());
    // Only owner A's file exists: switching away deleted nothing and the refused persist wrote
    // nothing.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList { OfflineTrackingStore::fileName(kOwnerA) });
}

TEST_F(OfflineTrackingAPITest, SessionGenerationsKeepLateSwitchesOut)
{
    save(savedState(), kOwnerA);
    m_api.setOwner(kOwnerA, 5);
    m_api.setSessionExpired(true);

    // An older session's switch changes nothing at all, not even the owner.
    m_api.setOwner(kOwnerB, 4);
    // Session 4 is older than the recorded 5, so owner and generation stay as they were.
    EXPECT_EQ(Access::owner(m_api), kOwnerA);
    EXPECT_EQ(Access::generation(m_api), 1);
    EXPECT_EQ(m_api.status().pending, 5);

    // The same owner with a newer generation records the generation and nothing else.
    m_api.setOwner(kOwnerA, 7);
    EXPECT_EQ(Access::generation(m_api), 1);
    // Expiry survives because a same-owner call is not a switch.
    EXPECT_TRUE(m_api.status().needsSignIn);
    m_api.setOwner(kOwnerB, 6);
    EXPECT_EQ(Access::owner(m_api), kOwnerA);

    // An equal generation is accepted; a switch without one leaves the recorded one as it was.
    m_api.setOwner(kOwnerB, 7);
    EXPECT_EQ(Access::owner(m_api), kOwnerB);
    m_api.setOwner(kOwnerA, std::nullopt);
    EXPECT_EQ(Access::owner(m_api), kOwnerA);
    m_api.setOwner(kOwnerB, 6);
    EXPECT_EQ(Access::owner(m_api), kOwnerA);
    // Three switches were accepted: A at 5, B at 7 and A with no session, so B at 6 is still
    // refused against the recorded 7.
    EXPECT_EQ(Access::generation(m_api), 3);
}

TEST_F(OfflineTrackingAPITest, AStateThatCannotBeOpenedIsReportedAndKept)
{
    // Sealed with another key.
    OfflineTrackingStore(m_folder.path(), QByteArray(32, 'x')).saveValue(savedState(), kOwnerA);
    // Kept to prove the failed open never rewrites the file.
    const QByteArray sealed = contents(fileOf(kOwnerA));

    m_api.setOwner(kOwnerA, 1);
    const OfflineTrackingStatus status = m_api.status();
    EXPECT_EQ(status.review, OfflineTrackingAPI::loadErrorText);
    EXPECT_EQ(status.pending, 0);
    EXPECT_FALSE(status.offline);
    EXPECT_FALSE(m_api.cachedSnapshot());

    // Nothing may replace the file that could not be opened.
    expectAPIError(
        [&] { Access::persist(m_api, savedState()); }, APIError::validation(OfflineTrackingAPI::loadErrorText));
    EXPECT_EQ(contents(fileOf(kOwnerA)), sealed);
}

TEST_F(OfflineTrackingAPITest, ARetryAsksTheKeyringAgainAfterAFailedRead)
{
    save(savedState(), kOwnerA);
    int loads = 0;
    // The loader throws a key-read error on its first call only and counts every call in loads.
    auto keyCache = std::make_shared<OfflineKeyCache>([&loads]() -> QCoro::Task<QByteArray> {
        if (++loads == 1)
            throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
        co_return kKey;
    });
    // Uses up the failing first read before the API exists.
    runTask(keyCache->load());
    OfflineTrackingAPI api(m_remote, OfflineTrackingStore(m_folder.path(), keyCache), m_clock, m_uuids);

    api.setOwner(kOwnerA, 1);
    api.setOwner(std::nullopt, 1);
    api.setOwner(kOwnerA, 1);
    EXPECT_THROW(runTask(api.searchAssignments(QString())), APIError);
    EXPECT_EQ(api.status().review, OfflineTrackingAPI::loadErrorText);
    // Switching away and back and running an operation did not ask the loader again, so the failed
    // read is kept.
    EXPECT_EQ(loads, 1);

    api.requestRetry();
    api.setOwner(std::nullopt, 1);
    api.setOwner(kOwnerA, 1);
    runTask(api.searchAssignments(QString()));
    // Only after requestRetry does reopening call the loader a second time, and the state now
    // opens with its five events.
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(api.status().review);
    EXPECT_EQ(api.status().pending, 5);
}

// Switching owners never waits for the keyring, which may keep its answer; the saved state is
// opened by the first operation, which waits for the key meanwhile.
TEST_F(OfflineTrackingAPITest, TheSavedStateOfAnOwnerWaitsForTheKeyringKeyWithoutBlocking)
{
    save(savedState(), kOwnerA);
    InMemorySecretStore keychain;
    keychain.items[{ QStringLiteral("offline"), OfflineKeychainKey::account }] = kKey;
    SystemSecureRandom random;
    OfflineTrackingAPI api(m_remote,
        OfflineTrackingStore(
            m_folder.path(), OfflineKeychainKey::makeCache(keychain, QStringLiteral("offline"), random)),
        m_clock, m_uuids);
    // From here keychain loads wait until release, so the first operation cannot open the state
    // yet.
    keychain.hold();

    api.setOwner(kOwnerA, 1);
    EXPECT_EQ(api.status().pending, 0);
    EXPECT_FALSE(api.status().review);
    EXPECT_FALSE(api.cachedSnapshot());
    // Nothing may reach the server while saved time may wait unseen.
    expectAPIError([&] { api.requireOnline(); }, APIError::validation(OfflineTrackingAPI::requireOnlineText));

    StartedTask<TimeEntry> stop(api.stop(QStringLiteral("e1"), QStringLiteral("key"), {}));
    processEventsFor(10ms);
    EXPECT_FALSE(stop.done());
    // The stop is parked on exactly one keychain read rather than failing.
    EXPECT_EQ(keychain.waitingCalls(), 1);

    keychain.release();
    ASSERT_TRUE(processEventsUntil([&] { return stop.done(); }));
    EXPECT_TRUE(stop.result().endedAt);
    // Six pending: the five saved events plus the stop just recorded.
    EXPECT_EQ(api.status().pending, 6);
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Load), 1);
}

TEST_F(OfflineTrackingAPITest, AWallClockBehindTheSavedStateMarksItForReview)
{
    struct Case {
        double savedAhead;
        bool review;
    };
    // The tolerance is 120 s: 121 and 120.001 s ahead mark the state for review, while exactly 120
    // keeps the earlier review text.
    for (const Case testCase : { Case { 121, true }, Case { 120.001, true }, Case { 120, false } }) {
        SCOPED_TRACE(testCase.savedAhead);
        OfflineTrackingState state = savedState();
        state.review = QStringLiteral("An earlier review.");
        state.lastDeviceDate = kStart.addSeconds(testCase.savedAhead);
        save(state, kOwnerA);
        const QByteArray sealed = contents(fileOf(kOwnerA));

        // A fresh API per case, so each one loads its own saved file.
        OfflineTrackingAPI api(m_remote, store(), m_clock, m_uuids);
        api.setOwner(kOwnerA, 1);
        EXPECT_EQ(api.status().review,
            testCase.review ? OfflineTrackingAPI::clockMovedBackwardsText : QStringLiteral("An earlier review."));
        // Held in memory only.
        EXPECT_EQ(contents(fileOf(kOwnerA)), sealed);
    }
}

TEST_F(OfflineTrackingAPITest, TheEventClockCountsThroughSuspendAndIgnoresWallClockSettings)
{
    save(savedState(90), kOwnerA);
    m_api.setOwner(kOwnerA, 1);

    // A suspend of eight hours moves both clocks: no change of the clock is seen.
    m_clock.advance(8h);
    OfflineTrackingAPI::CapturedDate captured = Access::captureDate(m_api);
    // advance moves both clocks, so the stamp is kStart plus eight hours plus the 90 s server
    // offset.
    EXPECT_EQ(captured.at, kStart.addSeconds(qint64(8 * 3600 + 90)));
    EXPECT_FALSE(captured.clockChanged);

    // Ten minutes later the wall clock is set an hour ahead: stamps keep counting from the anchor.
    m_clock.advance(10min);
    m_clock.setNow(m_clock.now().addSeconds(qint64(3600)));
    captured = Access::captureDate(m_api);
    // Setting the wall clock an hour ahead adds nothing: only the 600 s of elapsed time count.
    EXPECT_EQ(captured.at, kStart.addSeconds(qint64(8 * 3600 + 600 + 90)));
    EXPECT_TRUE(captured.clockChanged);

    // Signing out keeps the anchor; switching to an owner takes a new one.
    m_api.setOwner(std::nullopt, 1);
    EXPECT_TRUE(Access::captureDate(m_api).clockChanged);
    m_api.setOwner(kOwnerB, 1);
    captured = Access::captureDate(m_api);
    EXPECT_FALSE(captured.clockChanged);
    // Owner B has no saved state, so no offset applies and the new anchor is the current wall
    // time, jump included.
    EXPECT_EQ(captured.at, m_clock.now());
}

TEST_F(OfflineTrackingAPITest, TheClockChangeToleranceIsTwoMinutesEitherWay)
{
    for (const double moved : { -120.0, 120.0, -120.5, 120.5 }) {
        SCOPED_TRACE(moved);
        // A clock of its own, with no owner set, so the anchor is taken at kStart when the API is
        // built.
        FakeClock clock(kStart);
        OfflineTrackingAPI api(m_remote, store(), clock, m_uuids);
        clock.setNow(kStart.addSeconds(moved));
        EXPECT_EQ(Access::captureDate(api).clockChanged, std::abs(moved) > 120);
        // setNow moves only the wall clock, so stamps stay at the anchor while the change itself
        // is judged against 120 s.
        EXPECT_EQ(Access::captureDate(api).at, kStart);
    }
}

TEST_F(OfflineTrackingAPITest, TheCachedSnapshotIsProjectedOnTheServersClock)
{
    // 23:59 in Tokyo on this computer; the server, 90 s ahead, is already in the next day.
    const Instant beforeMidnight = *kTokyo.calendar().instant(QDate(2023, 11, 15), 23, 59, 0);
    m_clock.setNow(beforeMidnight);
    OfflineTrackingState state = savedState(90);
    // Matching the device clock avoids a backwards-clock review that would otherwise hide the
    // snapshot.
    state.lastDeviceDate = beforeMidnight;
    save(state, kOwnerA);
    m_api.setOwner(kOwnerA, 1);

    const std::optional<TrackerSnapshot> cached = m_api.cachedSnapshot();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->todayWorkDate, QStringLiteral("2023-11-16"));
    // The running entry starts on this computer's clock.
    EXPECT_EQ(cached->current->startedAt, state.snapshot.current->startedAt.subtractSeconds(90));
    EXPECT_EQ(cached->offlineRevision, QStringLiteral("rev-1"));
}

TEST_F(OfflineTrackingAPITest, ReachabilityAndRetryEndOnlyWaitsTheServerDidNotImpose)
{
    struct Case {
        const char* name;
        bool serverBackoff;
        void (*act)(OfflineTrackingAPI&);
        bool keepsWait;
        bool offline;
    };
    const Case cases[] {
        { "reachable after failures", false, [](OfflineTrackingAPI& api) { api.networkChanged(true); }, false, false },
        { "reachable under a rate limit", true, [](OfflineTrackingAPI& api) { api.networkChanged(true); }, true,
            false },
        { "unreachable", false, [](OfflineTrackingAPI& api) { api.networkChanged(false); }, true, true },
        { "retry after failures", false, [](OfflineTrackingAPI& api) { api.requestRetry(); }, false, false },
        { "retry under a rate limit", true, [](OfflineTrackingAPI& api) { api.requestRetry(); }, true, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OfflineTrackingAPI api(m_remote, store(), m_clock, m_uuids);
        api.setOwner(kOwnerA, 1);
        // A wait ending 120 s after kStart; fail also records three failures and the retry
        // message.
        const Instant wait = kStart.addSeconds(qint64(120));
        Access::fail(api, wait, testCase.serverBackoff);
        testCase.act(api);
        // A server-imposed wait survives both reachability and retry; only becoming unreachable
        // keeps a self-imposed wait.
        EXPECT_EQ(Access::retryNotBefore(api), testCase.keepsWait ? std::optional(wait) : std::nullopt);
        EXPECT_EQ(api.status().offline, testCase.offline);
    }
}

TEST_F(OfflineTrackingAPITest, SealingReplacesTheStateOnlyWhenTheFileIsWritten)
{
    save(savedState(), kOwnerA);
    m_api.setOwner(kOwnerA, 1);

    OfflineTrackingState changed = savedState();
    changed.batch.reset();
    changed.following.clear();
    changed.sent = false;
    Access::persist(m_api, changed);
    EXPECT_EQ(m_api.status().pending, 0);
    // The new state was written, as the reload without a batch shows.
    EXPECT_EQ(store().loadValue<OfflineTrackingState>(kOwnerA)->batch, std::nullopt);

    // A directory where the file should be: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(fileOf(kOwnerA)));
    ASSERT_TRUE(QDir().mkdir(fileOf(kOwnerA)));
    EXPECT_THROW(Access::persist(m_api, savedState()), OfflineStoreError);
    // The failed write left the in-memory state as the last written one: still nothing pending,
    // not the five in the rejected state.
    EXPECT_EQ(m_api.status().pending, 0);
}
