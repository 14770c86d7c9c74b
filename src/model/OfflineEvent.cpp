#include "OfflineEvent.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

OfflineEvent OfflineEvent::fromJson(const JsonReader& reader)
{
    return OfflineEvent {
        .id = reader.required<QString>("id"),
        .kind = reader.required<QString>("kind"),
        .at = reader.required<Instant>("at"),
        .entryId = reader.required<QString>("entryId"),
        .projectId = reader.optional<QString>("projectId"),
        .taskId = reader.optional<QString>("taskId"),
        .note = reader.optional<QString>("note"),
        .billable = reader.optional<bool>("billable"),
        .expectedVersion = reader.optional<QString>("expectedVersion"),
    };
}

void OfflineEvent::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("kind", kind);
    writer.put("at", at);
    writer.put("entryId", entryId);
    writer.putIfPresent("projectId", projectId);
    writer.putIfPresent("taskId", taskId);
    writer.putIfPresent("note", note);
    writer.putIfPresent("billable", billable);
    writer.putIfPresent("expectedVersion", expectedVersion);
}

size_t qHash(const OfflineEvent& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.kind)
        .add(value.at)
        .add(value.entryId)
        .add(value.projectId)
        .add(value.taskId)
        .add(value.note)
        .add(value.billable)
        .add(value.expectedVersion)
        .value();
}

} // namespace tallyfern
