#include "QueueConflict.h"

#include "CanonicalUuid.h"
#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

QueueConflict QueueConflict::fromJson(const JsonReader& reader)
{
    return QueueConflict {
        .id = reader.required<QUuid>("id"),
        .action = reader.required<QueuedAction>("action"),
        .message = reader.required<QString>("message"),
        .detectedAt = reader.required<Instant>("detectedAt"),
    };
}

void QueueConflict::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("action", action);
    writer.put("message", message);
    writer.put("detectedAt", detectedAt);
}

size_t qHash(const QueueConflict& value, size_t seed)
{
    return RecordHash(seed).add(value.id).add(value.action).add(value.message).add(value.detectedAt).value();
}

} // namespace tallyfern
