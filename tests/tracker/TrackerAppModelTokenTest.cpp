/*
 * Checks how the application model passes a session from the session manager to its HTTP client
 * and offline layer. It also checks that the model arms the session's expiry on the fake clock and
 * honours it, shows an owner's saved offline time before any fetch, and builds the web timesheet
 * address. Each test sets `savedSession` or the server on the test bed, then calls build(). It
 * drives the model through the probe's hand-over, auth-state and invalidation hooks, and reads
 * results back through the probe and the layer's test access. The expiry tests call settle()
 * first, so the model's own hand-overs have armed the clock before time moves.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "HTTPTimeTrackerAPI.h"
#include "RunTask.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Probe = TrackerAppModelProbe;

class TrackerAppModelTokenTest : public TrackerAppModelTestBed {
protected:
    // The key the offline layer files this session's time under on the test's server. A successful
    // hand-over must leave the layer holding exactly this key.
    QString ownerKey(const UserSession& session) const { return session.offlineStorageOwner(server); }

    // Runs the model's token synchronisation for `state` to its end, as a follow-up from the
    // session manager would, so a test can check its effects at once.
    void handOver(AuthState state) { runTask(Probe::syncAccessToken(*model, std::move(state))); }

    // The model hands its first session over twice (its initial synchronisation and its first
    // follow-up of the session manager), and each arms the expiry afresh for the same instant:
    // due sleeps are completed until the expiry shows, without moving the clock.
    bool expiryNoticed()
    {
        // On each pass, any sleep already due is completed by advancing zero nanoseconds, so an
        // expiry re-armed for the same instant fires without time moving. It stops once the model
        // marks offline sign-in needed and reports whether that mark showed.
        return processEventsUntil([&] {
            if (!model->state().offlineNeedsSignIn)
                clock.advance(0ns);
            return model->state().offlineNeedsSignIn;
        });
    }

    // The owner the model's offline tracking layer holds now, read through the layer's test
    // access; after a signed-out hand-over it is none.
    const std::optional<QString>& layerOwner() const
    {
        return OfflineTrackingAPITestAccess::owner(*TrackerAppModelProbe::offlineTrackingLayer(*model));
    }
};

TEST_F(TrackerAppModelTokenTest, HandsTheSessionToTheHTTPClientAndTheOfflineLayerThenTheOwnerIsReady)
{
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    build();
    // Even with a saved session, the owner is not ready before any hand-over.
    ASSERT_FALSE(Probe::offlineOwnerReady(*model));

    // Handing over the model's own current state is the case the model accepts; the token, the
    // owner and readiness all follow from it.
    handOver(model->state().authState);

    EXPECT_EQ(layerOwner(), ownerKey(*savedSession));
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), savedSession->accessToken);
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->diagnosticOwner(), savedSession->storageOwnerID());
    EXPECT_TRUE(Probe::offlineOwnerReady(*model));
}

TEST_F(TrackerAppModelTokenTest, SignedOutHandsOverNoTokenAndNoOwner)
{
    build();
    // A token left from earlier shows that a signed-out hand-over clears the client's token rather
    // than leaving it in place.
    TrackerAppModelProbe::httpClient(*model)->setAccessToken(QStringLiteral("left-over"));

    handOver(AuthState::signedOut());

    EXPECT_EQ(layerOwner(), std::nullopt);
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), std::nullopt);
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->diagnosticOwner(), std::nullopt);
    // Readiness is set even without an owner, and no expiry task is armed for an absent session.
    EXPECT_TRUE(Probe::offlineOwnerReady(*model));
    EXPECT_FALSE(Probe::sessionExpiryTask(*model));
}

TEST_F(TrackerAppModelTokenTest, AStateThatIsNoLongerTheModelsChangesNothing)
{
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    build();

    // The model's state still shows the saved session, so this signed-out state is not the model's
    // and nothing is applied, not even readiness.
    handOver(AuthState::signedOut());

    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), std::nullopt);
    EXPECT_EQ(layerOwner(), std::nullopt);
    EXPECT_FALSE(Probe::offlineOwnerReady(*model));
    EXPECT_FALSE(Probe::sessionExpiryTask(*model));
}

TEST_F(TrackerAppModelTokenTest, AHandOverOvertakenByASignOutLeavesTheNewerTokenAndReadiness)
{
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    build();
    const AuthState signedIn = model->state().authState;

    // The older hand-over only starts once the model already shows the newer state.
    Probe::setAuthState(*model, AuthState::signedOut());
    // Responses started before this point now count as stale. The signed-out hand-over that
    // follows is the model's current state and is applied.
    Probe::invalidateAsyncResponses(*model);
    handOver(AuthState::signedOut());
    // The older signed-in state arrives last; it is no longer the model's state, so the token and
    // owner stay cleared.
    handOver(signedIn);

    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), std::nullopt);
    EXPECT_EQ(layerOwner(), std::nullopt);
}

TEST_F(TrackerAppModelTokenTest, TheSessionExpiresAtExactlyItsExpiryOnTheBootClock)
{
    // Ninety minutes and thirty days: both must be requested from the clock as a delay of exactly
    // the lifetime.
    for (const auto lifetime : { std::chrono::nanoseconds(90min), std::chrono::nanoseconds(24h * 30) }) {
        SCOPED_TRACE(lifetime.count());
        savedSession = trackerTestSession(
            clock.now().addNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(lifetime).count()));
        build();
        // The model hands its first session over itself, and with it arms the expiry.
        settle();
        ASSERT_FALSE(model->requiresSignIn());
        // Both hand-overs (the initial synchronisation's and the first follow-up's) arm it.
        ASSERT_TRUE(processEventsUntil([&] { return std::ranges::count(clock.requestedDelays(), lifetime) == 2; }));

        // One nanosecond short of the expiry nothing is marked; the final nanosecond then triggers
        // it, so the boundary is exact.
        clock.advance(lifetime - 1ns);
        processEventsFor(1ms);
        EXPECT_FALSE(model->state().offlineNeedsSignIn);

        clock.advance(1ns);
        ASSERT_TRUE(expiryNoticed());
        EXPECT_TRUE(model->requiresSignIn());
        // Releases this round's model so the next lifetime starts from a freshly built one.
        model.reset();
    }
}

TEST_F(TrackerAppModelTokenTest, ASessionAlreadyExpiredIsMarkedAtOnce)
{
    // The session expired a minute before now.
    savedSession = trackerTestSession(clock.now().subtractSeconds(60));
    build();
    settle();
    // A last requested delay of zero shows the expiry was scheduled at once rather than with a
    // negative delay.
    ASSERT_TRUE(
        processEventsUntil([&] { return !clock.requestedDelays().empty() && clock.requestedDelays().back() == 0ns; }));

    ASSERT_TRUE(expiryNoticed());
    EXPECT_EQ(clock.requestedDelays().back(), 0ns);
}

TEST_F(TrackerAppModelTokenTest, AnExpiryForAReplacedSessionDoesNothing)
{
    // Ten minutes of life; the clock later moves exactly that far.
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(600)));
    build();
    settle();

    // The same user with a new token: the expiry belonged to the old session.
    UserSession renewed = *savedSession;
    renewed.accessToken = QStringLiteral("renewed-token");
    // The same user with a different token replaces the model's session, so the expiry armed for
    // the old one is stale.
    Probe::setAuthState(*model, AuthState::signedIn(renewed));

    clock.advance(10min);
    processEventsFor(1ms);
    // When the old expiry's time comes, it finds a different session and leaves offline sign-in
    // unmarked.
    EXPECT_FALSE(model->state().offlineNeedsSignIn);
}

TEST_F(TrackerAppModelTokenTest, TheOwnersSavedPictureShowsBeforeAnyFetch)
{
    using namespace offlinetest;
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    // A store in its own folder with the test support's key, so a second layer over it reads what
    // the first one saved.
    offlineStore = OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), kKey);
    {
        // Another layer over the same store saves the owner's time as an earlier run would have.
        HeldSyncTransport remote;
        OfflineTrackingAPI earlier(remote, *offlineStore, clock, uuids);
        // The same owner key the model will derive from the session, so the model's layer finds
        // this saved state when the owner is handed over.
        earlier.setOwner(ownerKey(*savedSession), 1);
        OfflineTrackingAPITestAccess::persist(earlier,
            OfflineTrackingState::baseline(
                serverState(clock.now(), QStringLiteral("rev-1"), runningEntry("e1", "timer-1", clock.now())), {},
                clock.now()));
    }
    build();

    // The model's own HTTP client goes out through the closed proxy port and cannot fetch
    // anything, so every value checked below comes from the saved state.
    handOver(model->state().authState);

    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->timerID, QStringLiteral("timer-1"));
    // The two assignments and the organisation's time settings come from the saved server state.
    EXPECT_EQ(model->state().assignments.size(), 2u);
    EXPECT_EQ(model->state().organizationTimeSettings, kTokyo);
    EXPECT_EQ(model->state().offlinePendingCount, 0);
    EXPECT_TRUE(Probe::offlineOwnerReady(*model));
}

// One row of the timesheet table: the server kind, the session's workspace id if any, whether
// anyone signs in, and the workspace value expected in the opened address.
struct TimesheetCase {
    const char* name;
    bool publicCustomer;
    std::optional<QString> workspaceID;
    bool signedIn;
    // The query the opened address carries; none for the address unchanged.
    std::optional<QString> workspace;
};

TEST_F(TrackerAppModelTokenTest, OpensTheWebTimesheetInTheSessionsWorkspaceOnlyOnAPublicCustomerServer)
{
    // The hostile id carries query separators and reserved characters and must come back whole
    // once decoded. The empty id still yields a `workspace` item, with an empty value.
    const TimesheetCase cases[] = {
        { "private server", false, QStringLiteral("ws-1"), true, std::nullopt },
        { "public, signed out", true, std::nullopt, false, std::nullopt },
        { "public, no workspace", true, std::nullopt, true, std::nullopt },
        { "public, workspace", true, QStringLiteral("ws-1"), true, QStringLiteral("ws-1") },
        { "public, hostile id", true, QStringLiteral("a&b=c+d#e f/%"), true, QStringLiteral("a&b=c+d#e f/%") },
        { "public, empty id", true, QString(), true, QString() },
    };
    for (const TimesheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Public customer rows use a public address with the public flag set; the other rows use
        // the test server.
        server = c.publicCustomer
            ? ServerConfiguration(QStringLiteral("https://public.fernbrook.example"), true, kTrackerTestDeployment)
            : trackerTestServer();
        ASSERT_EQ(server.isPublicCustomer(), c.publicCustomer);
        // Cleared each round, so the size check counts only the address this round opened.
        urlOpener.opened.clear();
        build();
        if (c.signedIn)
            Probe::setAuthState(
                *model, AuthState::signedIn(trackerTestSession(clock.now().addSeconds(qint64(3600)), c.workspaceID)));

        model->openWebTimesheet();

        ASSERT_EQ(urlOpener.opened.size(), 1u);
        const QUrl opened = urlOpener.opened.front();
        QUrl expected = server.fullTimesheetURL();
        // In every case the opened address matches the server's timesheet address apart from its
        // query.
        EXPECT_EQ(opened.adjusted(QUrl::RemoveQuery), expected.adjusted(QUrl::RemoveQuery));
        if (!c.workspace) {
            EXPECT_EQ(opened, expected);
            // Without an expected workspace, the address must be the server's exactly, with no
            // query added. The next round's build() replaces the model left here.
            continue;
        }
        const QUrlQuery query(opened);
        // Exactly one query item, compared fully decoded so that escaping cannot hide a mismatch.
        ASSERT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).front().first, QStringLiteral("workspace"));
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).front().second, *c.workspace);
        model.reset();
    }
}

} // namespace
