#pragma once

#include "QueueConflict.h"
#include "QueuedAction.h"

#include <vector>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The saved-action queue's two lists.
struct OfflineQueueState {
    // Waiting for replay, oldest first.
    std::vector<QueuedAction> pending {};
    // Refused by the server and kept for review, newest first.
    std::vector<QueueConflict> conflicts {};

    // Both keys are written always and required; other keys are ignored.
    static OfflineQueueState fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const OfflineQueueState&, const OfflineQueueState&) = default;
};

size_t qHash(const OfflineQueueState& value, size_t seed = 0);

} // namespace tallyfern
