#include "HTTPTimeTrackerAPI.h"

#include "AssignmentResponse.h"
#include "CanonicalUuid.h"
#include "Entries.h"
#include "EntryResponse.h"
#include "IdleResponse.h"
#include "ManualEntryPayload.h"
#include "PathSegment.h"
#include "ServerSnapshot.h"
#include "StopResponse.h"
#include "TimeEntryPatchPayload.h"
#include "TimerReminderClaimResponse.h"
#include "TimerResponse.h"
#include "UrlQueryEncoded.h"

#include <algorithm>

namespace tallyfern {

namespace {

const QString kVersioned = QStringLiteral("/api/v1");
const QString kLegacy = QStringLiteral("/api");

} // namespace

const QString& HTTPTimeTrackerAPI::noIdleResolutionResultMessage()
{
    static const QString message = QStringLiteral("The API returned no idle-resolution result.");
    return message;
}

bool HTTPTimeTrackerAPI::isNoIdleResolutionResult(const APIError& error)
{
    return error == APIError::server(501, noIdleResolutionResultMessage());
}

QCoro::Task<TrackerSnapshot> HTTPTimeTrackerAPI::snapshot(CancelToken token)
{
    const ServerSnapshot answer
        = co_await sendWithLegacyFallback<ServerSnapshot>(kVersioned + QStringLiteral("/time/state?offline=true"),
            kLegacy + QStringLiteral("/time/state"), "GET", std::optional<EmptyBody> {}, std::nullopt, false, token);
    TrackerSnapshot converted = answer.domainSnapshot(m_dependencies.clock.now());
    if (converted.organizationTimeSettings)
        m_organizationTimeSettings = *converted.organizationTimeSettings;
    co_return converted;
}

QCoro::Task<std::vector<Assignment>> HTTPTimeTrackerAPI::searchAssignments(QString query, CancelToken token)
{
    const QString encoded = urlQueryEncoded(query);
    AssignmentResponse answer = co_await sendWithLegacyFallback<AssignmentResponse>(
        kVersioned + QStringLiteral("/assignments?query=") + encoded,
        kLegacy + QStringLiteral("/assignments?query=") + encoded, "GET", std::optional<EmptyBody> {}, std::nullopt,
        false, token);
    std::stable_sort(answer.assignments.begin(), answer.assignments.end(), &Assignment::sort);
    co_return std::move(answer.assignments);
}

QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::start(StartTimerRequest request, QString idempotencyKey, CancelToken token)
{
    const TimerResponse answer = co_await sendWithLegacyFallback<TimerResponse, StartTimerRequest>(
        kVersioned + QStringLiteral("/timers/start"), kLegacy + QStringLiteral("/timers/start"), "POST",
        std::move(request), std::move(idempotencyKey), false, token);
    co_return answer.timer.domainEntry(std::nullopt);
}

QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::stop(QString entryID, QString idempotencyKey, CancelToken token)
{
    const QString segment = pathSegment(entryID);
    const StopResponse answer = co_await sendWithLegacyFallback<StopResponse, EmptyBody>(
        kVersioned + QStringLiteral("/timers/") + segment + QStringLiteral("/stop"),
        kLegacy + QStringLiteral("/timers/") + segment + QStringLiteral("/stop"), "POST", EmptyBody {},
        std::move(idempotencyKey), false, token);
    if (answer.entry)
        co_return answer.entry->domainEntry();
    co_return answer.timer.domainEntry(std::nullopt);
}

QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::restart(QString entryID, QString idempotencyKey, CancelToken token)
{
    co_return co_await restartRepairing(std::move(entryID), std::move(idempotencyKey), true, token);
}

// A server that answers a resume with a running timer but no new segment has not really resumed
// the entry: it is stopped and resumed again, once. A second such answer is taken as it is, so a
// server that keeps answering that way cannot make the client loop.
QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::restartRepairing(
    QString entryID, QString idempotencyKey, bool mayRepair, CancelToken token)
{
    const QString segment = pathSegment(entryID);
    const TimerResponse answer = co_await sendWithLegacyFallback<TimerResponse, EmptyBody>(
        kVersioned + QStringLiteral("/time-entries/") + segment + QStringLiteral("/restart"),
        kLegacy + QStringLiteral("/time-entries/") + segment + QStringLiteral("/restart"), "POST", EmptyBody {},
        idempotencyKey, false, token);
    if (mayRepair && !answer.segment && answer.timer.status == QLatin1String("running")) {
        co_await stop(entryID, idempotencyKey + QStringLiteral("-stop"), token);
        co_return co_await restartRepairing(entryID, idempotencyKey + QStringLiteral("-resume"), false, token);
    }
    co_return answer.timer.domainEntry(answer.segment);
}

QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::createManual(
    ManualEntryRequest request, QString idempotencyKey, CancelToken token)
{
    ManualEntryPayload payload(request, m_organizationTimeSettings, m_dependencies.clock.now());
    const EntryResponse answer = co_await sendWithLegacyFallback<EntryResponse, ManualEntryPayload>(
        kVersioned + QStringLiteral("/time-entries"), kLegacy + QStringLiteral("/time-entries"), "POST",
        std::move(payload), std::move(idempotencyKey), false, token);
    co_return answer.entry.domainEntry();
}

QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::updateManual(
    QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token)
{
    const QString segment = pathSegment(entryID);
    TimeEntryPatchPayload payload(request, m_organizationTimeSettings);
    const EntryResponse answer = co_await sendWithLegacyFallback<EntryResponse, TimeEntryPatchPayload>(
        kVersioned + QStringLiteral("/time-entries/") + segment, kLegacy + QStringLiteral("/time-entries/") + segment,
        "PATCH", std::move(payload), std::move(idempotencyKey), false, token);
    co_return answer.entry.domainEntry();
}

QCoro::Task<void> HTTPTimeTrackerAPI::deleteEntry(QString entryID, QString idempotencyKey, CancelToken token)
{
    const QString segment = pathSegment(entryID);
    co_await sendWithLegacyFallback<EmptyBody>(kVersioned + QStringLiteral("/time-entries/") + segment,
        kLegacy + QStringLiteral("/time-entries/") + segment, "DELETE", std::optional<EmptyBody> {},
        std::move(idempotencyKey), true, token);
}

QCoro::Task<TimeEntry> HTTPTimeTrackerAPI::resolveIdle(
    IdleResolutionRequest request, QString idempotencyKey, CancelToken token)
{
    const QString segment = pathSegment(request.entryID);
    const QString versioned = request.expectedVersion
        ? kVersioned + QStringLiteral("/timers/") + segment + QStringLiteral("/idle-resolution")
        : kVersioned + QStringLiteral("/time-entries/") + segment + QStringLiteral("/idle-resolution");
    const IdleResponse answer = co_await sendWithLegacyFallback<IdleResponse, IdleResolutionRequest>(versioned,
        kLegacy + QStringLiteral("/time-entries/") + segment + QStringLiteral("/idle-resolution"), "POST",
        std::move(request), std::move(idempotencyKey), false, token);
    if (answer.entry)
        co_return answer.entry->domainEntry();
    if (answer.timer)
        co_return answer.timer->domainEntry(std::nullopt);
    throw APIError::server(501, noIdleResolutionResultMessage());
}

QCoro::Task<OfflineReceipt> HTTPTimeTrackerAPI::reconcileOffline(OfflineBatch batch, CancelToken token)
{
    const QString path = kVersioned + QStringLiteral("/time/offline");
    const QString key = batch.id;
    co_return co_await sendWithLegacyFallback<OfflineReceipt, OfflineBatch>(
        path, path, "POST", std::move(batch), key, false, token);
}

QCoro::Task<std::optional<TimeEntry>> HTTPTimeTrackerAPI::reviewEntry(QString id, CancelToken token)
{
    if (!isCanonicalUuidText(id))
        co_return std::nullopt;
    const QString path = kVersioned + QStringLiteral("/time-entries/") + id;
    std::optional<EntryResponse> answer;
    try {
        answer = co_await sendWithLegacyFallback<EntryResponse>(
            path, path, "GET", std::optional<EmptyBody> {}, std::nullopt, false, token);
    } catch (const APIError& error) {
        if (!error.isNotFound())
            throw;
    }
    if (!answer)
        co_return std::nullopt;
    co_return answer->entry.domainEntry();
}

QCoro::Task<std::vector<TimeEntry>> HTTPTimeTrackerAPI::reviewEntries(
    QString from, QString to, QString userID, CancelToken token)
{
    const QString path = kVersioned + QStringLiteral("/time-entries?from=") + urlQueryEncoded(from)
        + QStringLiteral("&to=") + urlQueryEncoded(to) + QStringLiteral("&userId=") + urlQueryEncoded(userID);
    const Entries answer = co_await sendWithLegacyFallback<Entries>(
        path, path, "GET", std::optional<EmptyBody> {}, std::nullopt, false, token);
    std::vector<TimeEntry> entries;
    entries.reserve(answer.entries.size());
    for (const ServerEntry& entry : answer.entries)
        entries.push_back(entry.domainEntry());
    co_return entries;
}

QCoro::Task<bool> HTTPTimeTrackerAPI::claimTimerReminder(QString timerID, TimerReminderClaim claim, CancelToken token)
{
    const TimerReminderClaimResponse answer = co_await send<TimerReminderClaimResponse, TimerReminderClaim>(
        kVersioned + QStringLiteral("/timers/") + pathSegment(timerID) + QStringLiteral("/reminder-claim"), "POST",
        std::move(claim), std::nullopt, false, token);
    co_return answer.granted;
}

QCoro::Task<TimerReminderState> HTTPTimeTrackerAPI::timerReminderState(QString timerID, CancelToken token)
{
    co_return co_await send<TimerReminderState>(
        kVersioned + QStringLiteral("/timers/") + pathSegment(timerID) + QStringLiteral("/reminders"), "GET",
        std::optional<EmptyBody> {}, std::nullopt, false, token);
}

QCoro::Task<SharedTrackingPreferencesResponse> HTTPTimeTrackerAPI::trackingPreferences(CancelToken token)
{
    co_return co_await send<SharedTrackingPreferencesResponse>(kVersioned + QStringLiteral("/me/tracking-preferences"),
        "GET", std::optional<EmptyBody> {}, std::nullopt, false, token);
}

QCoro::Task<SharedTrackingPreferencesResponse> HTTPTimeTrackerAPI::updateTrackingPreferences(
    SharedTrackingPreferencesUpdate update, CancelToken token)
{
    co_return co_await send<SharedTrackingPreferencesResponse, SharedTrackingPreferencesUpdate>(
        kVersioned + QStringLiteral("/me/tracking-preferences"), "PUT", std::move(update), std::nullopt, false, token);
}

} // namespace tallyfern
