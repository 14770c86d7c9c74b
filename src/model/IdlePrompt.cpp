#include "IdlePrompt.h"

#include "CanonicalUuid.h"
#include "Json.h"
#include "RecordHash.h"
#include "TimeEntry.h"

#include <algorithm>
#include <limits>

namespace tallyfern {

IdlePrompt::IdlePrompt(QUuid id, QString entryID, qint64 idleSeconds, Instant detectedAt)
    : id(id)
    , entryID(std::move(entryID))
    , idleSeconds(std::max<qint64>(idleSeconds, 0))
    , detectedAt(detectedAt)
{ }

Instant IdlePrompt::idleStart() const
{
    return observedFrom ? *observedFrom : detectedAt.subtractSeconds(idleSeconds);
}

Instant IdlePrompt::idleEnd() const
{
    return returnedAt ? *returnedAt : detectedAt;
}

bool IdlePrompt::applies(const std::optional<TimeEntry>& entry) const
{
    if (!entry || entry->id != entryID)
        return false;
    const auto segmentStart = entry->idleSegmentStartedAt();
    if (!segmentStart)
        return false;
    const Instant start = idleStart();
    return start >= *segmentStart && idleEnd() > start;
}

std::optional<QString> IdlePrompt::reminderTimerID(const std::optional<TimeEntry>& entry) const
{
    if (!applies(entry))
        return std::nullopt;
    const QString& candidate = entry->presentationID();
    if (!uuidFromCanonicalText(candidate))
        return std::nullopt;
    return candidate;
}

IdlePrompt IdlePrompt::fromJson(const JsonReader& reader)
{
    const QUuid id = reader.required<QUuid>("id");
    QString entryID = reader.required<QString>("entryID");
    const qint64 idleSeconds = reader.required<qint64>("idleSeconds");
    IdlePrompt prompt(id, std::move(entryID), idleSeconds, reader.required<Instant>("detectedAt"));
    prompt.idleSeconds = idleSeconds;
    prompt.observedFrom = reader.optional<Instant>("observedFrom");
    prompt.returnedAt = reader.optional<Instant>("returnedAt");
    prompt.timerVersion = reader.optional<QString>("timerVersion");
    return prompt;
}

void IdlePrompt::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("entryID", entryID);
    writer.put("idleSeconds", idleSeconds);
    writer.put("detectedAt", detectedAt);
    writer.putIfPresent("observedFrom", observedFrom);
    writer.putIfPresent("returnedAt", returnedAt);
    writer.putIfPresent("timerVersion", timerVersion);
}

size_t qHash(const IdlePrompt& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.entryID)
        .add(value.idleSeconds)
        .add(value.detectedAt)
        .add(value.observedFrom)
        .add(value.returnedAt)
        .add(value.timerVersion)
        .value();
}

} // namespace tallyfern
