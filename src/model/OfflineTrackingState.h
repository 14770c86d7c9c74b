#pragma once

#include "IdlePrompt.h"
#include "Instant.h"
#include "OfflineBatch.h"
#include "OfflineEvent.h"
#include "OfflineReceipt.h"
#include "TrackerSnapshot.h"
#include "UuidSource.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// Everything the offline layer keeps for one storage owner; sealed whole, one file per owner.
// Its batch moves through: none → open (events appended) → sent (upload begun; events recorded
// meanwhile go to `following`) → the receipt turns `following` into the next open batch, or none.
struct OfflineTrackingState {
    // The server's state at the last baseline, in server time, with the offline commands applied.
    TrackerSnapshot snapshot {};
    // The events the server has not confirmed yet.
    std::optional<OfflineBatch> batch {};
    // Events recorded while `sent` is set.
    std::vector<OfflineEvent> following {};
    // The upload of `batch` has begun and its receipt has not been applied.
    bool sent = false;
    // Why the saved time must be reviewed before it syncs; while set nothing is uploaded.
    std::optional<QString> review {};
    // Idle periods kept for a later decision.
    std::vector<IdlePrompt> idlePrompts {};
    // The device's wall clock at the last baseline or recorded event.
    Instant lastDeviceDate {};
    // The server's clock minus the device's, in seconds, measured at the last baseline.
    double serverOffset = 0;

    // A fresh baseline from a snapshot the server just gave: nothing pending, no review, the
    // offset measured against `now` (the device's wall clock).
    static OfflineTrackingState baseline(TrackerSnapshot snapshot, std::vector<IdlePrompt> idlePrompts, Instant now);

    // The batch's events followed by the following ones.
    std::vector<OfflineEvent> pendingEvents() const;

    // Records `events` in order: into `following` while the batch is with the server, else into
    // the open batch, else into a new batch based on `revision` whose id is drawn from `ids`.
    // `now` is the device's wall clock. No events change nothing: an empty batch is never opened.
    void appendEvents(const std::vector<OfflineEvent>& events, const QString& revision, Instant now, UuidSource& ids);

    // The server confirmed the batch: the snapshot takes the receipt's revision, and the
    // following events become the next batch (its id drawn from `ids`) or there is none.
    void applyReceipt(const OfflineReceipt& receipt, UuidSource& ids);

    // Every key but "batch" and "review" is written always and required; those two are written
    // only when present and may be missing or null. Nothing is defaulted on reading.
    static OfflineTrackingState fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;
};

} // namespace tallyfern
