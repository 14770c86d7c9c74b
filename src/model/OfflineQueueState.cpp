#include "OfflineQueueState.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

OfflineQueueState OfflineQueueState::fromJson(const JsonReader& reader)
{
    return OfflineQueueState {
        .pending = reader.required<std::vector<QueuedAction>>("pending"),
        .conflicts = reader.required<std::vector<QueueConflict>>("conflicts"),
    };
}

void OfflineQueueState::toJson(JsonWriter& writer) const
{
    writer.put("pending", pending);
    writer.put("conflicts", conflicts);
}

size_t qHash(const OfflineQueueState& value, size_t seed)
{
    return RecordHash(seed).add(value.pending).add(value.conflicts).value();
}

} // namespace tallyfern
