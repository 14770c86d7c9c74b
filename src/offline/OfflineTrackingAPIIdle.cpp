/*
 * Handles idle prompts and the edits that only the server performs. resolveIdle, createManual,
 * updateManual and deleteEntry each await prepareStore, require being online, call the remote,
 * check that the object still lives, and then refresh the snapshot. Idle prompts live in the
 * persisted state's idlePrompts and are added, replaced or removed by copying the state and
 * persisting the copy. archiveReviewedTime saves the reviewed state under a separate key and then
 * clears everything pending.
 */
#include "OfflineTrackingAPI.h"

#include "APIError.h"
#include "CanonicalUuid.h"
#include "OfflineSyncTransport.h"

#include <algorithm>
#include <set>

namespace tallyfern {

QCoro::Task<TimeEntry> OfflineTrackingAPI::resolveIdle(
    IdleResolutionRequest request, QString idempotencyKey, CancelToken token)
{
    co_await prepareStore();
    requireOnline();
    const QPointer<OfflineTrackingAPI> self(this);
    // If m_generation changes during either await, the call fails as unauthorized instead of
    // applying results to a changed context.
    const qint64 context = m_generation;
    // Fixed before the first wait: prompts saved meanwhile for the same entry stay.
    std::set<QUuid> settled;
    if (m_state) {
        const std::optional<TimeEntry>& running = m_state->snapshot.current;
        // When the request names the running entry by presentation ID, prompts saved under its
        // plain id are settled as well.
        const std::optional<QString> alias
            = running && running->presentationID() == request.entryID ? std::optional(running->id) : std::nullopt;
        for (const IdlePrompt& prompt : m_state->idlePrompts) {
            if (prompt.entryID == request.entryID || prompt.entryID == alias)
                settled.insert(prompt.id);
        }
    }
    TimeEntry resolved = co_await m_remote.resolveIdle(std::move(request), std::move(idempotencyKey), token);
    ensureAlive(self);
    if (m_generation != context)
        throw APIError::unauthorized();
    co_await snapshot(token);
    ensureAlive(self);
    if (m_generation != context)
        throw APIError::unauthorized();
    if (m_state) {
        OfflineTrackingState changed = *m_state;
        // Only the prompts collected before the request are removed; others stay.
        std::erase_if(changed.idlePrompts, [&](const IdlePrompt& prompt) { return settled.contains(prompt.id); });
        persist(changed);
    }
    co_return resolved;
}

void OfflineTrackingAPI::rememberIdle(const IdlePrompt& prompt)
{
    if (!m_state)
        return;
    OfflineTrackingState changed = *m_state;
    // Keeps at most one prompt per entry: a newer prompt for the same entry replaces the saved
    // one.
    const auto same = std::ranges::find_if(
        changed.idlePrompts, [&](const IdlePrompt& saved) { return saved.entryID == prompt.entryID; });
    if (same != changed.idlePrompts.end())
        *same = prompt;
    else
        changed.idlePrompts.push_back(prompt);
    persist(changed);
}

void OfflineTrackingAPI::dismissReviewedIdle(const QUuid& promptID)
{
    if (!m_state)
        return;
    OfflineTrackingState changed = *m_state;
    // Removes by prompt id, whereas dismissAcknowledgedIdle removes every prompt of an entry.
    std::erase_if(changed.idlePrompts, [&](const IdlePrompt& saved) { return saved.id == promptID; });
    persist(changed);
}

void OfflineTrackingAPI::dismissAcknowledgedIdle(const QString& entryID)
{
    if (!m_state)
        return;
    OfflineTrackingState changed = *m_state;
    std::erase_if(changed.idlePrompts, [&](const IdlePrompt& saved) { return saved.entryID == entryID; });
    persist(changed);
}

void OfflineTrackingAPI::archiveReviewedTime()
{
    // Does nothing unless there is an owner, a state and a review.
    if (!m_owner || !m_state || !m_state->review)
        return;
    // A fresh uuid in the key gives each archive its own slot, apart from the owner's live key.
    m_store.saveValue(*m_state, *m_owner + QStringLiteral(":reviewed:") + canonicalUuidText(m_uuids.next()));
    OfflineTrackingState cleared = *m_state;
    cleared.batch.reset();
    cleared.following.clear();
    cleared.review.reset();
    cleared.sent = false;
    // Without a revision, local start, stop and restart refuse until a later snapshot supplies
    // one.
    cleared.snapshot.offlineRevision.reset();
    persist(cleared);
}

QCoro::Task<TimeEntry> OfflineTrackingAPI::createManual(
    ManualEntryRequest request, QString idempotencyKey, CancelToken token)
{
    co_await prepareStore();
    requireOnline();
    const QPointer<OfflineTrackingAPI> self(this);
    TimeEntry created = co_await m_remote.createManual(std::move(request), std::move(idempotencyKey), token);
    ensureAlive(self);
    co_await snapshot(token);
    co_return created;
}

QCoro::Task<TimeEntry> OfflineTrackingAPI::updateManual(
    QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token)
{
    co_await prepareStore();
    requireOnline();
    const QPointer<OfflineTrackingAPI> self(this);
    TimeEntry updated
        = co_await m_remote.updateManual(std::move(entryID), std::move(request), std::move(idempotencyKey), token);
    ensureAlive(self);
    co_await snapshot(token);
    co_return updated;
}

QCoro::Task<void> OfflineTrackingAPI::deleteEntry(QString entryID, QString idempotencyKey, CancelToken token)
{
    co_await prepareStore();
    requireOnline();
    const QPointer<OfflineTrackingAPI> self(this);
    co_await m_remote.deleteEntry(std::move(entryID), std::move(idempotencyKey), token);
    ensureAlive(self);
    co_await snapshot(token);
}

} // namespace tallyfern
