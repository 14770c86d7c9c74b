#include "OfflineTrackingState.h"

#include "CanonicalUuid.h"
#include "Json.h"

namespace tallyfern {

OfflineTrackingState OfflineTrackingState::baseline(
    TrackerSnapshot snapshot, std::vector<IdlePrompt> idlePrompts, Instant now)
{
    const double offset = snapshot.serverDate.secondsSince(now);
    return OfflineTrackingState {
        .snapshot = std::move(snapshot),
        .idlePrompts = std::move(idlePrompts),
        .lastDeviceDate = now,
        .serverOffset = offset,
    };
}

std::vector<OfflineEvent> OfflineTrackingState::pendingEvents() const
{
    std::vector<OfflineEvent> events;
    if (batch)
        events = batch->events;
    events.insert(events.end(), following.begin(), following.end());
    return events;
}

void OfflineTrackingState::appendEvents(
    const std::vector<OfflineEvent>& events, const QString& revision, Instant now, UuidSource& ids)
{
    if (events.empty())
        return;
    if (sent)
        following.insert(following.end(), events.begin(), events.end());
    else if (batch)
        batch->events.insert(batch->events.end(), events.begin(), events.end());
    else
        batch = OfflineBatch { .id = canonicalUuidText(ids.next()), .revision = revision, .events = events };
    lastDeviceDate = now;
}

void OfflineTrackingState::applyReceipt(const OfflineReceipt& receipt, UuidSource& ids)
{
    snapshot.offlineRevision = receipt.revision;
    if (following.empty())
        batch.reset();
    else
        batch = OfflineBatch {
            .id = canonicalUuidText(ids.next()), .revision = receipt.revision, .events = std::move(following)
        };
    following.clear();
    sent = false;
}

OfflineTrackingState OfflineTrackingState::fromJson(const JsonReader& reader)
{
    return OfflineTrackingState {
        .snapshot = reader.required<TrackerSnapshot>("snapshot"),
        .batch = reader.optional<OfflineBatch>("batch"),
        .following = reader.required<std::vector<OfflineEvent>>("following"),
        .sent = reader.required<bool>("sent"),
        .review = reader.optional<QString>("review"),
        .idlePrompts = reader.required<std::vector<IdlePrompt>>("idlePrompts"),
        .lastDeviceDate = reader.required<Instant>("lastDeviceDate"),
        .serverOffset = reader.required<double>("serverOffset"),
    };
}

void OfflineTrackingState::toJson(JsonWriter& writer) const
{
    writer.put("snapshot", snapshot);
    writer.putIfPresent("batch", batch);
    writer.put("following", following);
    writer.put("sent", sent);
    writer.putIfPresent("review", review);
    writer.put("idlePrompts", idlePrompts);
    writer.put("lastDeviceDate", lastDeviceDate);
    writer.put("serverOffset", serverOffset);
}

} // namespace tallyfern
