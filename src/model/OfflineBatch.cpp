#include "OfflineBatch.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

OfflineBatch OfflineBatch::fromJson(const JsonReader& reader)
{
    return OfflineBatch {
        .id = reader.required<QString>("id"),
        .revision = reader.required<QString>("revision"),
        .events = reader.required<std::vector<OfflineEvent>>("events"),
    };
}

void OfflineBatch::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("revision", revision);
    writer.put("events", events);
}

size_t qHash(const OfflineBatch& value, size_t seed)
{
    return RecordHash(seed).add(value.id).add(value.revision).add(value.events).value();
}

} // namespace tallyfern
