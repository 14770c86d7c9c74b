/*
 * Checks when the offline API reports waiting after a failed snapshot fetch, driving time with the
 * fake clock: a server error waits ten seconds (still waiting at 9 s, done at 10 s), an offline
 * failure ends once the network returns, and a 120-second rate limit is not cut short by the
 * network.
 */
#include "OfflineTrackingAPITestSupport.h"

using namespace tallyfern;
using namespace tallyfern::offlinetest;
using namespace std::chrono_literals;

namespace {

class OfflineTrackingAPIWaiting : public OfflineLayerTest {
protected:
    void failFetch(const APIError& error)
    {
        StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
        m_remote.fail("snapshot", error);
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
        // Reading the result must not throw, because after a failure the snapshot answers from the
        // saved baseline.
        refresh.result();
    }
};

} // namespace

TEST_F(OfflineTrackingAPIWaiting, TellsWhetherSnapshotsAnswerFromTheSavedStateAfterAFailure)
{
    signInWithBaseline(serverState(kStart));
    EXPECT_FALSE(m_api.isWaitingAfterFailure());

    failFetch(APIError::server(500, "down"));
    EXPECT_TRUE(m_api.isWaitingAfterFailure());
    m_clock.advance(9s);
    EXPECT_TRUE(m_api.isWaitingAfterFailure());
    m_clock.advance(1s);
    EXPECT_FALSE(m_api.isWaitingAfterFailure());

    // The network's return ends a wait of ours, not one the server imposed.
    failFetch(APIError::offline());
    EXPECT_TRUE(m_api.isWaitingAfterFailure());
    m_api.networkChanged(true);
    EXPECT_FALSE(m_api.isWaitingAfterFailure());
    failFetch(APIError::rateLimited(120.0));
    m_api.networkChanged(true);
    EXPECT_TRUE(m_api.isWaitingAfterFailure());
    m_clock.advance(120s);
    EXPECT_FALSE(m_api.isWaitingAfterFailure());
}
