#pragma once

#include "APIError.h"
#include "FakeClock.h"
#include "FakeUuidSource.h"
#include "HeldSyncTransport.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tallyfern {

// What only the layer's own operations reach.
struct OfflineTrackingAPITestAccess {
    static void persist(OfflineTrackingAPI& api, const OfflineTrackingState& state) { api.persist(state); }
    static OfflineTrackingAPI::CapturedDate captureDate(const OfflineTrackingAPI& api) { return api.captureDate(); }
    static const std::optional<QString>& owner(const OfflineTrackingAPI& api) { return api.m_owner; }
    static qint64 generation(const OfflineTrackingAPI& api) { return api.m_generation; }
    static const std::optional<Instant>& retryNotBefore(const OfflineTrackingAPI& api) { return api.m_retryNotBefore; }
    static qint64 failureCount(const OfflineTrackingAPI& api) { return api.m_failureCount; }
    static bool busy(const OfflineTrackingAPI& api) { return api.m_networkPhases > 0; }
    // An upload of the pending batch as a snapshot's network phase makes it, in the current generation.
    static QCoro::Task<void> synchronize(OfflineTrackingAPI& api) { return api.synchronize(api.m_generation, {}); }
    static const std::optional<OfflineTrackingState>& state(const OfflineTrackingAPI& api) { return api.m_state; }
    // As a failed synchronisation leaves the layer.
    static void fail(OfflineTrackingAPI& api, Instant retryNotBefore, bool serverBackoff)
    {
        api.m_retryNotBefore = retryNotBefore;
        api.m_retryWait = retryNotBefore.secondsSince(api.m_clock.now());
        api.m_serverBackoff = serverBackoff;
        api.m_failureCount = 3;
        api.m_syncMessage = OfflineTrackingAPI::syncRetryText;
    }
};

namespace offlinetest {

inline const QString kOwnerA = QStringLiteral("https://app.tallyfern.example|user-a");
inline const QString kOwnerB = QStringLiteral("https://app.tallyfern.example|user-b");
inline const QByteArray kKey(32, 'k');
inline const OrganizationTimeSettings kTokyo(QStringLiteral("Asia/Tokyo"), 1);
// 2023-11-14T22:13:20Z: 07:13:20 on Wednesday 15 November in Tokyo.
inline const Instant kStart = Instant::fromUnix(1'700'000'000);

inline Assignment assignment(const char* project, const char* task, bool favourite = false)
{
    return Assignment { .id = QString(project) + ':' + task,
        .projectID = project,
        .projectName = QString("Project ") + project,
        .clientName = "Fernworks",
        .taskID = task,
        .taskName = QString("Task ") + task,
        .isFavorite = favourite };
}

// What the server answers at `serverNow`: a day in Tokyo with two assignments and, optionally,
// a running timer.
inline TrackerSnapshot serverState(Instant serverNow, std::optional<QString> revision = QStringLiteral("rev-1"),
    std::optional<TimeEntry> running = std::nullopt)
{
    TrackerSnapshot snapshot { .offlineRevision = std::move(revision),
        .current = running,
        .assignments = { assignment("p1", "t1"), assignment("p2", "") },
        .serverDate = serverNow,
        .organizationTimeSettings = kTokyo };
    if (running)
        snapshot.weekEntries.push_back(*running);
    return snapshot;
}

// A server entry running since `startedAt`.
inline TimeEntry runningEntry(const char* id, const char* timerID, Instant startedAt)
{
    return TimeEntry({ .id = id,
        .timerID = QString(timerID),
        .projectID = "p1",
        .taskID = "t1",
        .startedAt = startedAt,
        .workDate = kTokyo.calendar().startOfDay(startedAt),
        .segments = { TimeEntrySegment(QString(id) + "-s", startedAt) },
        .offlineVersion = QStringLiteral("v7") });
}

template <class Call> APIError apiErrorOf(Call call)
{
    try {
        call();
    } catch (const APIError& error) {
        return error;
    }
    ADD_FAILURE() << "no APIError";
    return APIError::malformedResponse();
}

template <class T> APIError apiErrorOfTask(QCoro::Task<T> task)
{
    return apiErrorOf([&] { runTask(std::move(task)); });
}

inline std::vector<QString> kindsOf(const std::vector<OfflineEvent>& events)
{
    std::vector<QString> kinds;
    for (const OfflineEvent& event : events)
        kinds.push_back(event.kind);
    return kinds;
}

// A layer over a held server, its store in a folder of its own.
class OfflineLayerTest : public ::testing::Test {
protected:
    using Access = OfflineTrackingAPITestAccess;

    OfflineTrackingStore store() const { return OfflineTrackingStore(m_folder.path(), kKey); }
    std::optional<OfflineTrackingState> sealed(const QString& owner = kOwnerA) const
    {
        return store().loadValue<OfflineTrackingState>(owner);
    }
    const OfflineTrackingState& state() const { return *Access::state(m_api); }

    // Signs in as owner A with no saved time and takes `server` (on the server's clock) as the
    // first baseline.
    void signInWithBaseline(const TrackerSnapshot& server)
    {
        m_api.setOwner(kOwnerA, 1);
        StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
        m_remote.answer("snapshot", server);
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
        refresh.result();
    }

    // Runs a snapshot whose held server calls `release` answers, one at a time, as they arrive.
    template <class Release> TrackerSnapshot snapshotAnswering(Release release)
    {
        StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
        release();
        EXPECT_TRUE(processEventsUntil([&] { return refresh.done(); }));
        return refresh.result();
    }

    QTemporaryDir m_folder;
    FakeClock m_clock { kStart };
    FakeUuidSource m_uuids;
    HeldSyncTransport m_remote;
    OfflineTrackingAPI m_api { m_remote, store(), m_clock, m_uuids };
};

} // namespace offlinetest

} // namespace tallyfern
