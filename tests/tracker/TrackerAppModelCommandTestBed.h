#pragma once

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "HeldSyncTransport.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "StartedTask.h"
#include "TrackerAppModelTestBed.h"

#include <chrono>
#include <optional>

namespace tallyfern {

// A signed-in model for the timer commands, on either command path over one held server: the
// plain path with the server as the injected tracking interface, or a real offline layer over it.
class TrackerAppModelCommandTestBed : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    }

    void buildPlain()
    {
        customTrackingAPI = &remote;
        build();
        settle();
        answerInitialRefresh();
    }

    // The offline layer over the held server, with the server's state of now (with `running`)
    // as its baseline.
    void buildOffline(const std::optional<TimeEntry>& running = std::nullopt)
    {
        layer.setOwner(offlinetest::kOwnerA, 1);
        StartedTask<TrackerSnapshot> baseline(layer.snapshot());
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-1"), running));
        ASSERT_TRUE(processEventsUntil([&] { return baseline.done(); }));
        customTrackingAPI = &layer;
        customOfflineLayer = &layer;
        build();
        settle();
        answerInitialRefresh(std::optional<std::optional<TimeEntry>>(running));
    }

    // The model refreshes once after it starts with a restored session. The server answers with
    // what the model shows already (nothing on the plain path, the offline layer's baseline on
    // the other), and a scenario counts the server's calls from there.
    void answerInitialRefresh(const std::optional<std::optional<TimeEntry>>& baseline = std::nullopt)
    {
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        TrackerSnapshot shown;
        shown.serverDate = clock.now();
        if (baseline)
            shown = offlinetest::serverState(clock.now(), QStringLiteral("rev-1"), *baseline);
        remote.answer("snapshot", shown);
        ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
        remote.forgetCalls();
    }

    // Runs sign-in or sign-out to its end. The model follows the session manager a turn later, so
    // the command's wait for that sleeps on the clock: it moves by 1 ms on every look.
    void finishSessionCommand(StartedTask<void>& task)
    {
        ASSERT_TRUE(processEventsUntil([&] {
            if (!task.done())
                clock.advance(std::chrono::milliseconds(1));
            return task.done();
        }));
        task.result();
    }

    void signOut()
    {
        StartedTask<void> task(model->signOut());
        finishSessionCommand(task);
    }

    HeldSyncTransport remote;
    FakeUuidSource layerIds;
    OfflineTrackingAPI layer { remote,
        OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), offlinetest::kKey), clock, layerIds };
};

} // namespace tallyfern
