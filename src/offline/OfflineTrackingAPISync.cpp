#include "OfflineTrackingAPI.h"

#include "APIError.h"
#include "Clock.h"
#include "OfflineSyncTransport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tallyfern {

namespace {

// A new baseline keeps finished entries of the last seven days only.
constexpr qint64 kBaselineDays = 7;
constexpr double kMaxWaitSeconds = 300;
constexpr double kOfflineWaitSeconds = 5;

// Drops finished (or unresolvable) entries whose work date lies more than seven days before `now`.
void trimFinishedEntries(std::vector<TimeEntry>& entries, Instant now)
{
    const Instant oldest = now.subtractSeconds(kBaselineDays * 24 * 3600);
    std::erase_if(entries, [&](const TimeEntry& entry) {
        return entry.workDate < oldest && (entry.endedAt || entry.hasUnresolvedSourceTimestamps);
    });
}

// 10 s after the first failure, doubling up to 300 s from the sixth on.
double backoffSeconds(qint64 failures)
{
    const qint64 exponent = std::min<qint64>(failures, 6) - 1;
    return std::min(10.0 * std::pow(2.0, double(std::max<qint64>(exponent, 0))), kMaxWaitSeconds);
}

// The server's message when a refusal of the batch is to put the saved time under review.
std::optional<QString> reviewMessage(const APIError& error, bool hasState, bool hasBatch)
{
    if (const auto* conflict = std::get_if<APIError::Conflict>(&error.value()); conflict && hasState)
        return conflict->message;
    if (const auto* validation = std::get_if<APIError::Validation>(&error.value()); validation && hasBatch)
        return validation->message;
    if (const auto* server = std::get_if<APIError::Server>(&error.value());
        server && hasBatch && server->statusCode >= 400 && server->statusCode <= 499)
        return server->message;
    return std::nullopt;
}

} // namespace

QCoro::Task<TrackerSnapshot> OfflineTrackingAPI::snapshot(CancelToken token)
{
    co_await prepareStore();
    if (!m_owner)
        throw APIError::unauthorized();
    if (m_loadError) {
        std::optional<OfflineTrackingState> loaded;
        try {
            loaded = m_store.loadValue<OfflineTrackingState>(*m_owner);
        } catch (const std::exception&) {
            throw APIError::validation(*m_loadError);
        }
        m_state = std::move(loaded);
        m_loadError.reset();
    }
    if (m_state && (m_networkPhases > 0 || m_needsSignIn || waitingAfterFailure(m_clock.now())))
        co_return projected(m_state->snapshot);
    co_return co_await fetchFromServer(std::move(token));
}

bool OfflineTrackingAPI::waitingAfterFailure(Instant now)
{
    if (!m_retryNotBefore)
        return false;
    // After the wall clock was set back, the instant lies further ahead than the whole waiting
    // time: what is left is capped at that time instead of stalling for the length of the jump.
    if (m_retryNotBefore->secondsSince(now) > m_retryWait)
        m_retryNotBefore = now.addSeconds(m_retryWait);
    return *m_retryNotBefore > now;
}

bool OfflineTrackingAPI::isWaitingAfterFailure() const
{
    // As of the last snapshot, which shortened a wait stretched by a wall clock set back.
    return m_retryNotBefore && *m_retryNotBefore > m_clock.now();
}

QCoro::Task<TrackerSnapshot> OfflineTrackingAPI::fetchFromServer(CancelToken token)
{
    const QPointer<OfflineTrackingAPI> self(this);
    const qint64 context = m_generation;
    // Each phase takes back only its own count, whoever's owner it began for: were the first phase
    // to end to clear the mark for all, a later snapshot would upload the batch that a phase still
    // under way is sending.
    ++m_networkPhases;
    bool phaseEnded = false;
    const auto endPhase = [&self, &phaseEnded] {
        if (self && !std::exchange(phaseEnded, true))
            --self->m_networkPhases;
    };
    std::optional<APIError> failure;
    try {
        if (m_state && m_state->batch && !m_state->review)
            co_await synchronize(context, token);
        ensureAlive(self);
        if (m_generation != context)
            throw APIError::unauthorized();
        TrackerSnapshot fetched = co_await m_remote.snapshot(token);
        ensureAlive(self);
        if (m_generation != context)
            throw APIError::unauthorized();
        if (!fetched.offlineRevision) {
            fetched = co_await m_remote.snapshot(token);
            ensureAlive(self);
            if (m_generation != context)
                throw APIError::unauthorized();
            if (!fetched.offlineRevision && m_state) {
                endPhase();
                co_return projected(m_state->snapshot);
            }
        }
        m_offline = false;
        m_syncMessage.reset();
        m_failureCount = 0;
        m_retryNotBefore.reset();
        // Pending or reviewed time is never overwritten by the server's state.
        if (m_state && (m_state->batch || m_state->review)) {
            endPhase();
            co_return projected(m_state->snapshot);
        }
        TrackerSnapshot answer = sealBaseline(std::move(fetched));
        endPhase();
        co_return answer;
    } catch (const APIError& error) {
        failure = error;
    } catch (...) {
        endPhase();
        throw;
    }
    endPhase();
    ensureAlive(self);
    if (std::optional<TrackerSnapshot> answer = absorbFailure(*failure, context))
        co_return std::move(*answer);
    throw *failure;
}

TrackerSnapshot OfflineTrackingAPI::sealBaseline(TrackerSnapshot fetched)
{
    const Instant now = m_clock.now();
    trimFinishedEntries(fetched.todayEntries, now);
    trimFinishedEntries(fetched.weekEntries, now);
    std::vector<IdlePrompt> prompts = m_state ? m_state->idlePrompts : std::vector<IdlePrompt>();
    persist(OfflineTrackingState::baseline(std::move(fetched), std::move(prompts), now));
    renewAnchor(now);
    return projected(m_state->snapshot);
}

QCoro::Task<void> OfflineTrackingAPI::synchronize(qint64 context, CancelToken token)
{
    const QPointer<OfflineTrackingAPI> self(this);
    for (int pass = 0; pass < 2; ++pass) {
        // Events recorded during the first upload are sent at once, unless they went to review.
        if (!m_state || !m_state->batch || (pass > 0 && m_state->review))
            co_return;
        OfflineTrackingState sending = *m_state;
        sending.sent = true;
        persist(sending);
        const OfflineBatch batch = *m_state->batch;
        const OfflineReceipt receipt = co_await m_remote.reconcileOffline(batch, token);
        ensureAlive(self);
        if (m_generation != context || !m_state)
            throw APIError::unauthorized();
        // The receipt confirms the batch that was sent. Once the state holds another one (the
        // receipt of an earlier upload of the same batch was applied meanwhile), it says nothing
        // of the events now pending, which stay as they are.
        if (!m_state->batch || m_state->batch->id != batch.id)
            co_return;
        OfflineTrackingState confirmed = *m_state;
        confirmed.applyReceipt(receipt, m_uuids);
        persist(confirmed);
    }
}

std::optional<TrackerSnapshot> OfflineTrackingAPI::absorbFailure(const APIError& error, qint64 context)
{
    if (m_generation != context)
        throw APIError::unauthorized();
    if (const std::optional<QString> review = reviewMessage(error, bool(m_state), m_state && m_state->batch)) {
        m_offline = false;
        OfflineTrackingState reviewed = *m_state;
        reviewed.review = review;
        persist(reviewed);
        return projected(m_state->snapshot);
    }
    if (error.isTransient()) {
        startWaiting(error);
        if (!m_state)
            return std::nullopt;
        return projected(m_state->snapshot);
    }
    if (error.kind() == APIError::Kind::unauthorized && m_state) {
        m_needsSignIn = true;
        return projected(m_state->snapshot);
    }
    return std::nullopt;
}

void OfflineTrackingAPI::startWaiting(const APIError& error)
{
    ++m_failureCount;
    double wait = backoffSeconds(m_failureCount);
    m_serverBackoff = false;
    if (error.kind() == APIError::Kind::offline)
        wait = kOfflineWaitSeconds;
    if (const auto* limited = std::get_if<APIError::RateLimited>(&error.value())) {
        m_serverBackoff = true;
        wait = std::max(wait, limited->retryAfter.value_or(0));
    }
    m_retryWait = wait;
    m_retryNotBefore = m_clock.now().addSeconds(wait);
    if (error.kind() == APIError::Kind::offline) {
        m_offline = true;
        m_syncMessage.reset();
    } else {
        m_offline = false;
        m_syncMessage = syncRetryText;
    }
}

QCoro::Task<std::vector<Assignment>> OfflineTrackingAPI::searchAssignments(QString query, CancelToken)
{
    co_await prepareStore();
    if (!m_state)
        throw APIError::validation(noAssignmentsText);
    const QString needle = query.trimmed().toLower();
    std::vector<Assignment> found;
    std::ranges::copy_if(m_state->snapshot.assignments, std::back_inserter(found),
        [&](const Assignment& assignment) { return needle.isEmpty() || assignment.searchText().contains(needle); });
    std::stable_sort(found.begin(), found.end(), &Assignment::sort);
    co_return found;
}

} // namespace tallyfern
