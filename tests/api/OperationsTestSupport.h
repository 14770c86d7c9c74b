#pragma once

#include "FakeClock.h"
#include "FakeService.h"
#include "FakeUuidSource.h"
#include "HTTPTimeTrackerAPI.h"
#include "RunTask.h"
#include "ServerRecordTestSupport.h"

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tallyfern {

// Late evening in UTC: already the next day in the default organisation zone (UTC+8).
inline const Instant kOperationsNow = instantAt("2024-03-05T20:00:00Z");

// Answer members to build service answers from.
namespace answers {

inline const QByteArray runningTimer = R"({"id": "t1", "entryId": "e1", "projectId": "p1", "workDate": "2024-03-05",
    "startedAt": "2024-03-05T01:00:00Z"})";
inline const QByteArray stoppedTimer = R"({"id": "t1", "entryId": "e1", "projectId": "p1", "workDate": "2024-03-05",
    "status": "stopped", "startedAt": "2024-03-05T01:00:00Z", "stoppedAt": "2024-03-05T02:00:00Z",
    "totalDurationSeconds": 3600})";
inline const QByteArray segment = R"({"id": "s9", "startedAt": "2024-03-05T03:00:00Z"})";
inline const QByteArray entry = R"({"id": "e7", "projectId": "p1", "workDate": "2024-03-05", "durationSeconds": 60})";

// `{"key": value, ...}` from pairs of member names and JSON texts.
inline QByteArray object(std::initializer_list<std::pair<const char*, QByteArray>> members)
{
    QByteArray json = "{";
    for (const auto& [key, value] : members)
        json += (json.size() > 1 ? ", \"" : "\"") + QByteArray(key) + "\": " + value;
    return json + "}";
}

} // namespace answers

// A client of the fake service together with the clock and identifier source it was given.
class OperationsClient {
public:
    OperationsClient(const FakeService& service, bool legacyFallback)
        : m_client(service.baseUrl(), QStringLiteral("token"), nullptr, legacyFallback, { m_clock, m_uuids })
    { }
    OperationsClient(const OperationsClient&) = delete;
    OperationsClient& operator=(const OperationsClient&) = delete;

    HTTPTimeTrackerAPI& operator*() { return m_client; }
    HTTPTimeTrackerAPI* operator->() { return &m_client; }

private:
    FakeClock m_clock { kOperationsNow };
    FakeUuidSource m_uuids;
    HTTPTimeTrackerAPI m_client;
};

inline OperationsClient makeOperationsClient(const FakeService& service, bool legacyFallback)
{
    return OperationsClient(service, legacyFallback);
}

// The APIError a task ends with; any other ending fails the test.
template <class T> APIError apiErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const APIError& error) {
        return error;
    }
    ADD_FAILURE() << "expected an APIError";
    return APIError::offline();
}

// An entry as id, segment ids and whether it runs: "e1[s1,s2] running".
inline std::string entrySummary(const TimeEntry& entry)
{
    QStringList segments;
    for (const TimeEntrySegment& segment : entry.segments)
        segments.append(segment.id);
    return (entry.id + QLatin1Char('[') + segments.join(QLatin1Char(',')) + QLatin1Char(']')
        + (entry.isRunning() ? QStringLiteral(" running") : QString()))
        .toStdString();
}

inline QJsonValue jsonOf(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// "METHOD target Idempotency-Key" of every request, the key shown as "-" when none was sent.
inline std::vector<std::string> requestLines(const FakeService& service)
{
    std::vector<std::string> lines;
    for (const FakeService::Request& request : service.requests()) {
        const QByteArray key = request.hasHeader("Idempotency-Key") ? request.header("Idempotency-Key") : "-";
        lines.push_back((request.method + ' ' + request.target + ' ' + key).toStdString());
    }
    return lines;
}

} // namespace tallyfern
