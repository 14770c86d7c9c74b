#include "OperationsTestSupport.h"

#include "ManualEntryRequest.h"
#include "OfflineBatch.h"
#include "StartTimerRequest.h"
#include "TimeEntryPatchRequest.h"

using namespace tallyfern;

// Every operation of the client as the server sees it: request, answer, the one repeat after a 404
// and the identifiers it refuses to send.

namespace {

// "/" "?" and "#" would add a segment, a query or a fragment if they were not encoded.
const QString kOddID = QStringLiteral("e/1?x#y");
const QByteArray kOddSegment = "e%2F1%3Fx%23y";
const QString kReviewID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

StartTimerRequest startRequest()
{
    return StartTimerRequest({ .projectID = "p1", .taskID = "k1", .note = "n", .isBillable = true });
}

ManualEntryRequest manualRequest()
{
    return ManualEntryRequest({ .projectID = "p1",
        .note = "n",
        .isBillable = true,
        .durationSeconds = 1800,
        .workDate = instantAt("2024-03-03T16:00:00Z") });
}

TimeEntryPatchRequest patchRequest()
{
    return TimeEntryPatchRequest({ .projectID = "p2",
        .taskID = "k2",
        .note = "m",
        .durationSeconds = 600,
        .workDate = instantAt("2024-03-03T16:00:00Z") });
}

IdleResolutionRequest idleRequest()
{
    IdleResolutionRequest request(kOddID, 300, IdleResolution::remove);
    request.stopTimer = true;
    return request;
}

OfflineBatch offlineBatch()
{
    return OfflineBatch { .id = "batch-1", .revision = "r1" };
}

TimerReminderClaim reminderClaim()
{
    return TimerReminderClaim { "claim-1", instantAt("2024-03-05T01:00:00Z") };
}

SharedTrackingPreferencesUpdate preferencesUpdate()
{
    return SharedTrackingPreferencesUpdate { std::nullopt, "r2", SharedTrackingPreferences { true, 5, 120 } };
}

template <class T> QByteArray encoded(const T& value)
{
    return JsonEncoder::timeTracker(OrganizationTimeSettings::serverDefault()).encode(value);
}

const QByteArray kPreferences
    = R"({"revision": "r2", "preferences": {"seconds": true, "idleMinutes": 5, "longMinutes": 120}})";

using Call = QCoro::Task<std::string> (*)(HTTPTimeTrackerAPI&);

struct Endpoint {
    const char* name;
    Call call;
    QByteArray method;
    QByteArray target;
    // Where the one repeat after a 404 goes when the fallback is on: the older path, or the same
    // one again; empty when the operation never repeats.
    QByteArray repeatTarget;
    std::optional<QByteArray> key;
    std::optional<QByteArray> body; // JSON
    FakeService::Answer answer;
    std::string result;
    // A final 404 is no entry instead of a failure.
    bool notFoundIsNoResult = false;
};

std::vector<Endpoint> endpoints()
{
    using answers::object;
    const QByteArray idle = "/idle-resolution";
    return {
        { "snapshot",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(*(co_await api.snapshot()).current);
            },
            "GET", "/api/v1/time/state?offline=true", "/api/time/state", std::nullopt, std::nullopt,
            FakeService::Answer::json(200, object({ { "current", answers::runningTimer } })), "e1[] running" },
        { "searchAssignments",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                const auto found = co_await api.searchAssignments(QStringLiteral("a b&c=d+é-._~"));
                co_return found.at(0).id.toStdString();
            },
            "GET", "/api/v1/assignments?query=a%20b%26c%3Dd%2B%C3%A9-._~",
            "/api/assignments?query=a%20b%26c%3Dd%2B%C3%A9-._~", std::nullopt, std::nullopt,
            FakeService::Answer::json(200, R"([{"id": "a1", "projectId": "p1"}])"), "a1" },
        { "start",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(co_await api.start(startRequest(), QStringLiteral("K")));
            },
            "POST", "/api/v1/timers/start", "/api/timers/start", "K", encoded(startRequest()),
            // Only the timer counts: its entry id names the result, the segment is not added.
            FakeService::Answer::json(200,
                object({ { "timer", answers::runningTimer }, { "segment", answers::segment },
                    { "entry", answers::entry } })),
            "e1[] running" },
        { "stop",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(co_await api.stop(kOddID, QStringLiteral("K")));
            },
            "POST", "/api/v1/timers/" + kOddSegment + "/stop", "/api/timers/" + kOddSegment + "/stop", "K", "{}",
            FakeService::Answer::json(200, object({ { "timer", answers::stoppedTimer }, { "entry", answers::entry } })),
            "e7[]" },
        { "restart",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(co_await api.restart(kOddID, QStringLiteral("K")));
            },
            "POST", "/api/v1/time-entries/" + kOddSegment + "/restart", "/api/time-entries/" + kOddSegment + "/restart",
            "K", "{}",
            FakeService::Answer::json(
                200, object({ { "timer", answers::runningTimer }, { "segment", answers::segment } })),
            "e1[s9] running" },
        { "createManual",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(co_await api.createManual(manualRequest(), QStringLiteral("K")));
            },
            "POST", "/api/v1/time-entries", "/api/time-entries", "K",
            R"({"projectId": "p1", "note": "n", "billable": true, "workDate": "2024-03-04", "durationSeconds": 1800})",
            FakeService::Answer::json(201, object({ { "entry", answers::entry } })), "e7[]" },
        { "updateManual",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(co_await api.updateManual(kOddID, patchRequest(), QStringLiteral("K")));
            },
            "PATCH", "/api/v1/time-entries/" + kOddSegment, "/api/time-entries/" + kOddSegment, "K",
            R"({"projectId": "p2", "taskId": "k2", "note": "m", "billable": false, "workDate": "2024-03-04",
             "durationSeconds": 600})",
            FakeService::Answer::json(200, object({ { "entry", answers::entry } })), "e7[]" },
        { "deleteEntry",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_await api.deleteEntry(kOddID, QStringLiteral("K"));
                co_return "deleted";
            },
            "DELETE", "/api/v1/time-entries/" + kOddSegment, "/api/time-entries/" + kOddSegment, "K", std::nullopt,
            FakeService::Answer::empty(204), "deleted" },
        { "resolveIdle",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return entrySummary(co_await api.resolveIdle(idleRequest(), QStringLiteral("K")));
            },
            "POST", "/api/v1/time-entries/" + kOddSegment + idle, "/api/time-entries/" + kOddSegment + idle, "K",
            encoded(idleRequest()),
            FakeService::Answer::json(200, object({ { "entry", answers::entry }, { "timer", answers::runningTimer } })),
            "e7[]" },
        { "reconcileOffline",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return (co_await api.reconcileOffline(offlineBatch())).revision.toStdString();
            },
            "POST", "/api/v1/time/offline", "/api/v1/time/offline", "batch-1", encoded(offlineBatch()),
            FakeService::Answer::json(200, R"({"revision": "r2", "applied": 3})"), "r2" },
        { "reviewEntry",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                const auto entry = co_await api.reviewEntry(kReviewID);
                co_return entry ? entrySummary(*entry) : "none";
            },
            "GET", "/api/v1/time-entries/" + kReviewID.toLatin1(), "/api/v1/time-entries/" + kReviewID.toLatin1(),
            std::nullopt, std::nullopt, FakeService::Answer::json(200, object({ { "entry", answers::entry } })), "e7[]",
            true },
        { "reviewEntries",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                const auto entries = co_await api.reviewEntries(
                    QStringLiteral("2024-03-04"), QStringLiteral("2024-03-10"), QStringLiteral("u 1"));
                std::string ids;
                for (const TimeEntry& entry : entries)
                    ids += entry.id.toStdString() + ";";
                co_return ids;
            },
            "GET", "/api/v1/time-entries?from=2024-03-04&to=2024-03-10&userId=u%201",
            "/api/v1/time-entries?from=2024-03-04&to=2024-03-10&userId=u%201", std::nullopt, std::nullopt,
            FakeService::Answer::json(
                200, object({ { "entries", "[" + answers::entry + R"(, {"id": "e2", "projectId": "p1",
             "workDate": "2024-03-05"}])" } })),
            "e7;e2;" },
        { "claimTimerReminder",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return (co_await api.claimTimerReminder(kOddID, reminderClaim())) ? "granted" : "refused";
            },
            "POST", "/api/v1/timers/" + kOddSegment + "/reminder-claim", {}, std::nullopt, encoded(reminderClaim()),
            FakeService::Answer::json(200, R"({"granted": true})"), "granted" },
        { "timerReminderState",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                const TimerReminderState state = co_await api.timerReminderState(kOddID);
                co_return TimeTrackerDateCodec::encode(state.reviewedThrough.value()).toStdString();
            },
            "GET", "/api/v1/timers/" + kOddSegment + "/reminders", {}, std::nullopt, std::nullopt,
            FakeService::Answer::json(200, R"({"reviewedThrough": "2024-03-05T02:00:00Z"})"),
            "2024-03-05T02:00:00.000Z" },
        { "trackingPreferences",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return (co_await api.trackingPreferences()).revision.value().toStdString();
            },
            "GET", "/api/v1/me/tracking-preferences", {}, std::nullopt, std::nullopt,
            FakeService::Answer::json(200, kPreferences), "r2" },
        { "updateTrackingPreferences",
            [](HTTPTimeTrackerAPI& api) -> QCoro::Task<std::string> {
                co_return (co_await api.updateTrackingPreferences(preferencesUpdate())).revision.value().toStdString();
            },
            "PUT", "/api/v1/me/tracking-preferences", {}, std::nullopt, encoded(preferencesUpdate()),
            FakeService::Answer::json(200, kPreferences), "r2" },
    };
}

void expectRequest(const FakeService::Request& request, const Endpoint& endpoint, const QByteArray& target)
{
    EXPECT_TRUE(request.scripted);
    EXPECT_EQ(request.method, endpoint.method);
    EXPECT_EQ(request.target, target);
    EXPECT_EQ(request.hasHeader("Idempotency-Key"), endpoint.key.has_value());
    if (endpoint.key) {
        EXPECT_EQ(request.header("Idempotency-Key"), *endpoint.key);
    }
    EXPECT_EQ(request.hasHeader("Content-Type"), endpoint.body.has_value());
    if (endpoint.body) {
        EXPECT_EQ(jsonOf(request.body), jsonOf(*endpoint.body)) << request.body.toStdString();
    } else {
        EXPECT_TRUE(request.body.isEmpty());
    }
}

// The outcome of a call as text: its result, or the failure it ended with.
std::string outcome(const Endpoint& endpoint, HTTPTimeTrackerAPI& api)
{
    try {
        return runTask(endpoint.call(api));
    } catch (const APIError& error) {
        return "error: " + std::string(error.what());
    }
}

std::string notFound(const Endpoint& endpoint)
{
    return endpoint.notFoundIsNoResult ? "none" : "error: " + std::string(APIError::server(404, "gone").what());
}

const FakeService::Answer kGone = FakeService::Answer::json(404, R"({"message": "gone"})");

} // namespace

TEST(HTTPTimeTrackerAPIOperations, EachOperationSendsItsRequestAndReadsItsAnswer)
{
    for (const Endpoint& endpoint : endpoints()) {
        SCOPED_TRACE(endpoint.name);
        FakeService service;
        service.on(endpoint.method, endpoint.target).reply(endpoint.answer);
        auto api = makeOperationsClient(service, false);
        EXPECT_EQ(outcome(endpoint, *api), endpoint.result);
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1u);
        expectRequest(requests[0], endpoint, endpoint.target);
    }
}

TEST(HTTPTimeTrackerAPIOperations, A404IsRepeatedOnceAndOnlyWhenTheFallbackIsOn)
{
    for (const Endpoint& endpoint : endpoints()) {
        SCOPED_TRACE(endpoint.name);
        {
            SCOPED_TRACE("fallback off");
            FakeService service;
            service.on(endpoint.method, endpoint.target).reply(kGone).reply(endpoint.answer);
            EXPECT_EQ(outcome(endpoint, *makeOperationsClient(service, false)), notFound(endpoint));
            EXPECT_EQ(service.requestCount(), 1);
        }
        {
            SCOPED_TRACE("fallback on");
            FakeService service;
            service.on(endpoint.method, endpoint.target).reply(kGone);
            if (!endpoint.repeatTarget.isEmpty())
                service.on(endpoint.method, endpoint.repeatTarget).reply(endpoint.answer);
            EXPECT_EQ(outcome(endpoint, *makeOperationsClient(service, true)),
                endpoint.repeatTarget.isEmpty() ? notFound(endpoint) : endpoint.result);
            const auto requests = service.requests();
            ASSERT_EQ(requests.size(), endpoint.repeatTarget.isEmpty() ? 1u : 2u);
            expectRequest(requests[0], endpoint, endpoint.target);
            if (requests.size() == 2)
                expectRequest(requests[1], endpoint, endpoint.repeatTarget);
        }
        {
            SCOPED_TRACE("fallback on, a 404 on the repeat is final");
            FakeService service;
            service.on(endpoint.method, endpoint.target).reply(kGone);
            if (!endpoint.repeatTarget.isEmpty())
                service.on(endpoint.method, endpoint.repeatTarget).reply(kGone);
            EXPECT_EQ(outcome(endpoint, *makeOperationsClient(service, true)), notFound(endpoint));
            EXPECT_EQ(service.requestCount(), endpoint.repeatTarget.isEmpty() ? 1 : 2);
        }
        {
            SCOPED_TRACE("fallback on, other failures are final at once");
            FakeService service;
            service.on(endpoint.method, endpoint.target).reply(500, R"({"message": "down"})");
            EXPECT_EQ(outcome(endpoint, *makeOperationsClient(service, true)),
                "error: " + std::string(APIError::server(500, "down").what()));
            EXPECT_EQ(service.requestCount(), 1);
        }
    }
}

// Qt sends a request again when its connection closes unanswered. Reads and keyed writes may
// arrive twice; the writes without a key (the reminder claim, the preferences update) must not.
TEST(HTTPTimeTrackerAPIOperations, WritesWithoutAKeyReachTheServerAtMostOnce)
{
    for (const Endpoint& endpoint : endpoints()) {
        SCOPED_TRACE(endpoint.name);
        FakeService service;
        service.on(endpoint.method, endpoint.target).reply(FakeService::Answer::hangingUp());
        EXPECT_EQ(outcome(endpoint, *makeOperationsClient(service, false)),
            "error: " + std::string(APIError::offline().what()));
        if (endpoint.method != "GET" && !endpoint.key) {
            EXPECT_EQ(service.requestCount(), 1);
        } else {
            // Shows that the service would have seen a repeat.
            EXPECT_GT(service.requestCount(), 1);
        }
    }
}

TEST(HTTPTimeTrackerAPIOperations, IdentifiersThatCannotNameARecordAreNeverSent)
{
    using API = HTTPTimeTrackerAPI&;
    using Send = QCoro::Task<void> (*)(API, QString);
    const std::vector<std::pair<const char*, Send>> operations = {
        { "stop", [](API api, QString id) -> QCoro::Task<void> { co_await api.stop(id, "K"); } },
        { "restart", [](API api, QString id) -> QCoro::Task<void> { co_await api.restart(id, "K"); } },
        { "updateManual",
            [](API api, QString id) -> QCoro::Task<void> { co_await api.updateManual(id, patchRequest(), "K"); } },
        { "deleteEntry", [](API api, QString id) -> QCoro::Task<void> { co_await api.deleteEntry(id, "K"); } },
        { "resolveIdle",
            [](API api, QString id) -> QCoro::Task<void> {
                co_await api.resolveIdle(IdleResolutionRequest(id, 60, IdleResolution::keep), "K");
            } },
        { "claimTimerReminder",
            [](API api, QString id) -> QCoro::Task<void> { co_await api.claimTimerReminder(id, reminderClaim()); } },
        { "timerReminderState", [](API api, QString id) -> QCoro::Task<void> { co_await api.timerReminderState(id); } },
    };
    FakeService service;
    auto api = makeOperationsClient(service, true);
    for (const auto& [name, send] : operations) {
        for (const char* id : { "", ".", ".." }) {
            SCOPED_TRACE(std::string(name) + " \"" + id + "\"");
            EXPECT_EQ(apiErrorOf(send(*api, QString::fromLatin1(id))).kind(), APIError::Kind::validation);
        }
    }
    EXPECT_EQ(service.requestCount(), 0);
}
