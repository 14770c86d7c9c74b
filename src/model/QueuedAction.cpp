#include "QueuedAction.h"

#include "CanonicalUuid.h"
#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

QString QueuedAction::idempotencyKey() const
{
    return canonicalUuidText(id);
}

QueuedAction QueuedAction::fromJson(const JsonReader& reader)
{
    return QueuedAction {
        .id = reader.required<QUuid>("id"),
        .kind = reader.required<ActionKind>("kind"),
        .createdAt = reader.required<Instant>("createdAt"),
        .requestData = reader.required<QByteArray>("requestData"),
        .expectedEntryID = reader.optional<QString>("expectedEntryID"),
        .ownerUserID = reader.optional<QString>("ownerUserID"),
        .attempts = reader.required<qint64>("attempts"),
    };
}

void QueuedAction::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("kind", kind);
    writer.put("createdAt", createdAt);
    writer.put("requestData", requestData);
    writer.putIfPresent("expectedEntryID", expectedEntryID);
    writer.putIfPresent("ownerUserID", ownerUserID);
    writer.put("attempts", attempts);
}

size_t qHash(const QueuedAction& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.kind)
        .add(value.createdAt)
        .add(value.requestData)
        .add(value.expectedEntryID)
        .add(value.ownerUserID)
        .add(value.attempts)
        .value();
}

} // namespace tallyfern
