#include "DiagnosticHistory.h"
#include "APIError.h"
#include "FakeClock.h"
#include "JsonCoders.h"
#include "TransportError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace tallyfern;
using Kind = DiagnosticKind;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kOwner = QStringLiteral("workspace:v1:4:acme:6:jane42");
const QString kRoute = QStringLiteral("/api/v1/time/state");
const QString kUuid = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");

std::vector<Kind> kindsOf(const std::vector<DiagnosticEvent>& events)
{
    std::vector<Kind> kinds;
    for (const DiagnosticEvent& event : events)
        kinds.push_back(event.kind);
    return kinds;
}

class DiagnosticHistoryTest : public ::testing::Test {
public:
    std::unique_ptr<DiagnosticHistory> memoryHistory(qint64 maxEvents = 256, double retention = 604'800)
    {
        return std::make_unique<DiagnosticHistory>(std::nullopt, maxEvents, 131'072, retention, clock);
    }

    void fail(DiagnosticHistory& history, std::optional<qint64> status = 503,
        const std::exception& error = APIError::server(503, "Maintenance"), const QString& path = kRoute,
        std::optional<QString> requestID = QStringLiteral("req-1"), const QString& owner = kOwner)
    {
        history.network(owner, path, status, &error, requestID, std::nullopt, false);
    }

    void succeed(DiagnosticHistory& history, const QString& path = kRoute)
    {
        history.network(kOwner, path, 200, nullptr, QStringLiteral("req-ok"), std::nullopt, true);
    }

    FakeClock clock;
};

} // namespace

TEST_F(DiagnosticHistoryTest, ClampsItsLimits)
{
    struct Case {
        qint64 maxEvents, maxBytes;
        double retention;
        qint64 expectedEvents, expectedBytes;
        double expectedRetention;
    };
    const std::vector<Case> cases = {
        { 0, 10, -5, 1, 1024, 0 },
        { 256, 131'072, 604'800, 256, 131'072, 604'800 },
        { -3, 1024, std::nan(""), 1, 1024, 0 },
        { 1, 2048, 0.5, 1, 2048, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxEvents);
        const DiagnosticHistory history(std::nullopt, c.maxEvents, c.maxBytes, c.retention, clock);
        EXPECT_EQ(history.maxEvents(), c.expectedEvents);
        EXPECT_EQ(history.maxBytes(), c.expectedBytes);
        EXPECT_EQ(history.retention(), c.expectedRetention);
        EXPECT_FALSE(history.persistenceAvailable());
        EXPECT_TRUE(history.events().empty());
    }
}

TEST_F(DiagnosticHistoryTest, SessionsRecordLaunchExitAndInterruptions)
{
    auto history = memoryHistory();
    history->beginSession();
    EXPECT_TRUE(history->isSessionOpen());
    EXPECT_EQ(history->sessionStarted(), clock.now());
    clock.setNow(clock.now().addSeconds(qint64(10)));
    history->beginSession();
    history->endSession();
    EXPECT_FALSE(history->isSessionOpen());
    EXPECT_EQ(history->sessionStarted(), clock.now());
    history->beginSession();
    EXPECT_EQ(kindsOf(history->events()),
        (std::vector<Kind> {
            Kind::launch, Kind::previousSessionInterrupted, Kind::launch, Kind::cleanExit, Kind::launch }));
    for (const DiagnosticEvent& event : history->events()) {
        EXPECT_FALSE(event.owner);
        EXPECT_EQ(event.occurrences, 1);
    }
}

TEST_F(DiagnosticHistoryTest, RepeatedFailuresCoalesceOnlyWhenTheyMatch)
{
    struct Case {
        const char* name;
        std::function<void(DiagnosticHistoryTest&, DiagnosticHistory&)> second;
        size_t events;
        qint64 newestOccurrences;
    };
    const std::vector<Case> cases = {
        { "same status and category",
            [](auto& t, auto& h) { t.fail(h, 503, APIError::server(503, "Other"), kRoute, "req-2"); }, 1, 2 },
        { "same route after reduction",
            [](auto& t, auto& h) { t.fail(h, 503, APIError::server(503, ""), "/api/v1/time/state?x=1", "req-2"); }, 1,
            2 },
        { "different status", [](auto& t, auto& h) { t.fail(h, 500, APIError::server(503, ""), kRoute, "req-2"); }, 2,
            1 },
        { "no status", [](auto& t, auto& h) { t.fail(h, std::nullopt, APIError::server(503, ""), kRoute, "req-2"); }, 2,
            1 },
        { "different category", [](auto& t, auto& h) { t.fail(h, 503, APIError::rateLimited(), kRoute, "req-2"); }, 2,
            1 },
        { "other route", [](auto& t, auto& h) { t.fail(h, 503, APIError::server(503, ""), "/api/v1/me", "req-2"); }, 2,
            1 },
        { "other owner",
            [](auto& t, auto& h) { t.fail(h, 503, APIError::server(503, ""), kRoute, "req-2", "someone-else"); }, 2,
            1 },
        { "recovery in between",
            [](auto& t, auto& h) {
                t.succeed(h);
                t.fail(h, 503, APIError::server(503, ""), kRoute, "req-2");
            },
            3, 1 },
        // The old event is pruned as well as passed over.
        { "outside the retention window",
            [](auto& t, auto& h) {
                t.clock.setNow(t.clock.now().addSeconds(qint64(3601)));
                t.fail(h, 503, APIError::server(503, ""), kRoute, "req-2");
            },
            1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setNow(Instant::fromUnix(1'700'000'000));
        auto history = memoryHistory(256, 3600);
        fail(*history);
        clock.setNow(clock.now().addSeconds(qint64(5)));
        c.second(*this, *history);
        const auto events = history->events();
        ASSERT_EQ(events.size(), c.events);
        const DiagnosticEvent& newest = events.back();
        EXPECT_EQ(newest.occurrences, c.newestOccurrences);
        EXPECT_EQ(newest.lastSeen, clock.now());
        EXPECT_EQ(newest.requestID, QString("req-2"));
        EXPECT_EQ(newest.at, c.newestOccurrences == 2 ? Instant::fromUnix(1'700'000'000) : clock.now());
    }
}

TEST_F(DiagnosticHistoryTest, RecordsAFailureWithReducedFields)
{
    auto history = memoryHistory();
    const TransportError error(TransportFailure::notConnectedToInternet);
    history->network(kOwner, "/api/v1/time-entries/" + kUuid.toUpper() + "/stop?token=abc", std::nullopt, &error,
        kUuid.toUpper(), QStringLiteral("server id with spaces"), false);
    const auto events = history->events();
    ASSERT_EQ(events.size(), 1u);
    DiagnosticEvent expected;
    expected.at = expected.lastSeen = clock.now();
    expected.kind = Kind::networkFailure;
    expected.owner = DiagnosticHistory::ownerKey(kOwner);
    expected.route = "/api/v1/time-entries/:id/stop";
    expected.category = "url-error--1009";
    expected.requestID = kUuid;
    EXPECT_EQ(events[0], expected);
}

TEST_F(DiagnosticHistoryTest, RecoveryIsRecordedOnceAfterAFailure)
{
    auto history = memoryHistory();
    succeed(*history);
    EXPECT_TRUE(history->events().empty());
    fail(*history);
    succeed(*history);
    succeed(*history);
    const auto events = history->events();
    EXPECT_EQ(kindsOf(events), (std::vector<Kind> { Kind::networkFailure, Kind::networkRecovered }));
    EXPECT_EQ(events[1].status, 200);
    EXPECT_EQ(events[1].requestID, QString("req-ok"));
    EXPECT_FALSE(events[1].category);
}

TEST_F(DiagnosticHistoryTest, FailingRoutesAreForgottenWhenTheyReachTheEventLimit)
{
    auto history = memoryHistory(3);
    for (const char* path : { "/api/v1/me", "/api/v1/timers", "/api/v1/search" })
        fail(*history, 503, APIError::server(503, ""), path);
    fail(*history, 503, APIError::server(503, ""), "/api/v1/events");
    // The set was emptied before the fourth key went in, so the first route's success is news to nobody.
    succeed(*history, "/api/v1/me");
    succeed(*history, "/api/v1/events");
    const auto events = history->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().kind, Kind::networkRecovered);
    EXPECT_EQ(events.back().route, QString("/api/v1/events"));
}

TEST_F(DiagnosticHistoryTest, NothingIsRecordedWithoutAnOwner)
{
    auto history = memoryHistory();
    const APIError error = APIError::offline();
    history->network(std::nullopt, kRoute, 503, &error, std::nullopt, std::nullopt, false);
    history->network(std::nullopt, kRoute, 200, nullptr, std::nullopt, std::nullopt, true);
    history->sync(std::nullopt, &error, false);
    history->sync(std::nullopt, nullptr, true);
    EXPECT_TRUE(history->events().empty());
}

TEST_F(DiagnosticHistoryTest, SyncCoalescesOnlyIntoTheNewestEvent)
{
    auto history = memoryHistory();
    const APIError offline = APIError::offline();
    const APIError server = APIError::server(500, "boom");
    history->sync(kOwner, &offline, false);
    clock.setNow(clock.now().addSeconds(qint64(1)));
    history->sync(kOwner, &offline, false);
    history->sync(kOwner, &server, false);
    history->sync(kOwner, &offline, false);
    history->sync(kOwner, nullptr, true);
    history->sync(kOwner, nullptr, true);
    history->sync(kOwner, nullptr, false);
    history->sync(kOwner, nullptr, false);
    const auto events = history->events();
    ASSERT_EQ(kindsOf(events),
        (std::vector<Kind> { Kind::syncFailure, Kind::syncFailure, Kind::syncFailure, Kind::syncRecovered,
            Kind::syncRecovered, Kind::syncFailure }));
    EXPECT_EQ(events[0].occurrences, 2);
    EXPECT_EQ(events[0].category, QString("offline"));
    EXPECT_EQ(events[1].category, QString("server"));
    EXPECT_FALSE(events[3].category);
    EXPECT_EQ(events[5].category, QString("unknown"));
    EXPECT_EQ(events[5].occurrences, 2);
    EXPECT_FALSE(events[0].route);
}

TEST_F(DiagnosticHistoryTest, MarkersCoalesceWithinASession)
{
    auto history = memoryHistory();
    history->beginSession();
    history->recordPresentationMarker(Kind::clickOnPopoverWithHiddenSheet);
    history->recordPresentationMarker(Kind::popoverClosedWithAttachedSheet);
    history->recordPresentationMarker(Kind::clickOnPopoverWithHiddenSheet);
    history->recordUpdateMarker(Kind::updateRelaunchPostponed);
    history->recordUpdateMarker(Kind::updateRelaunchPostponed);
    // Kinds of the other family, and non-marker kinds, are ignored.
    history->recordPresentationMarker(Kind::updateRelaunchPostponed);
    history->recordUpdateMarker(Kind::clickOnPopoverWithHiddenSheet);
    history->recordUpdateMarker(Kind::networkFailure);
    history->recordPresentationMarker(Kind::launch);
    history->beginSession();
    history->recordPresentationMarker(Kind::clickOnPopoverWithHiddenSheet);
    const auto events = history->events();
    ASSERT_EQ(kindsOf(events),
        (std::vector<Kind> { Kind::launch, Kind::clickOnPopoverWithHiddenSheet, Kind::popoverClosedWithAttachedSheet,
            Kind::updateRelaunchPostponed, Kind::previousSessionInterrupted, Kind::launch,
            Kind::clickOnPopoverWithHiddenSheet }));
    EXPECT_EQ(events[1].occurrences, 2);
    EXPECT_EQ(events[3].occurrences, 2);
    EXPECT_EQ(events[6].occurrences, 1);
}

TEST_F(DiagnosticHistoryTest, PruneDropsOldAndFarFutureEvents)
{
    auto history = memoryHistory(256, 3600);
    fail(*history, 503, APIError::server(503, ""), "/api/v1/me");
    clock.setNow(clock.now().addSeconds(qint64(3000)));
    fail(*history, 503, APIError::server(503, ""), "/api/v1/timers");
    clock.setNow(clock.now().addSeconds(qint64(300)));
    fail(*history, 503, APIError::server(503, ""), "/api/v1/search");
    clock.setNow(clock.now().addSeconds(qint64(301)));
    history->compact();
    EXPECT_EQ(history->events().size(), 2u);
    // The clock is set back by ten minutes: lastSeen 301 s ahead goes, 1 s ahead stays.
    clock.setNow(clock.now().addSeconds(qint64(-602)));
    history->compact();
    const auto events = history->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].route, QString("/api/v1/timers"));
}

TEST_F(DiagnosticHistoryTest, KeepsTheNewestEventsUpToTheLimit)
{
    auto history = memoryHistory(3);
    for (const char* path : { "/a", "/api", "/v1", "/me", "/time" })
        fail(*history, 503, APIError::server(503, ""), path);
    std::vector<QString> routes;
    for (const DiagnosticEvent& event : history->events())
        routes.push_back(*event.route);
    EXPECT_EQ(routes, (std::vector<QString> { "/v1", "/me", "/time" }));
}

TEST_F(DiagnosticHistoryTest, ConcurrentCallersShareOneLock)
{
    auto history = memoryHistory();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            const APIError error = APIError::offline();
            for (int call = 0; call < 50; ++call) {
                history->network(kOwner, kRoute, std::nullopt, &error, std::nullopt, std::nullopt, false);
                history->recordPresentationMarker(Kind::clickOnPopoverWithHiddenSheet);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    qint64 failures = 0;
    qint64 markers = 0;
    for (const DiagnosticEvent& event : history->events())
        (event.kind == Kind::networkFailure ? failures : markers) += event.occurrences;
    EXPECT_EQ(failures, 200);
    EXPECT_EQ(markers, 200);
}
