#include "IdleResolutionRequest.h"

#include "Json.h"
#include "RecordHash.h"

#include <algorithm>

namespace tallyfern {

IdleResolutionRequest::IdleResolutionRequest(QString entryID, qint64 idleSeconds, IdleResolution resolution,
    std::optional<QString> replacementProjectID, std::optional<QString> replacementTaskID)
    : entryID(std::move(entryID))
    , idleSeconds(std::max<qint64>(idleSeconds, 0))
    , resolution(resolution)
    , replacementProjectID(std::move(replacementProjectID))
    , replacementTaskID(std::move(replacementTaskID))
{ }

IdleResolutionRequest IdleResolutionRequest::fromJson(const JsonReader& reader)
{
    QString entryID = reader.required<QString>("entryId");
    const qint64 idleSeconds = reader.required<qint64>("idleSeconds");
    auto expectedVersion = reader.optional<QString>("expectedVersion");
    const auto idleStartedAt = reader.optional<Instant>("idleStartedAt");
    const auto idleEndedAt = reader.optional<Instant>("idleEndedAt");
    const auto stopTimer = reader.optional<bool>("stopTimer");
    const auto resolution = reader.required<IdleResolution>("resolution");
    IdleResolutionRequest request(std::move(entryID), idleSeconds, resolution,
        reader.optional<QString>("replacementProjectId"), reader.optional<QString>("replacementTaskId"));
    request.idleSeconds = idleSeconds;
    request.expectedVersion = std::move(expectedVersion);
    request.idleStartedAt = idleStartedAt;
    request.idleEndedAt = idleEndedAt;
    request.stopTimer = stopTimer;
    return request;
}

void IdleResolutionRequest::toJson(JsonWriter& writer) const
{
    writer.put("entryId", entryID);
    writer.put("idleSeconds", idleSeconds);
    writer.putIfPresent("expectedVersion", expectedVersion);
    writer.putIfPresent("idleStartedAt", idleStartedAt);
    writer.putIfPresent("idleEndedAt", idleEndedAt);
    writer.putIfPresent("stopTimer", stopTimer);
    writer.put("resolution", resolution);
    writer.putIfPresent("replacementProjectId", replacementProjectID);
    writer.putIfPresent("replacementTaskId", replacementTaskID);
}

size_t qHash(const IdleResolutionRequest& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.entryID)
        .add(value.idleSeconds)
        .add(value.resolution)
        .add(value.replacementProjectID)
        .add(value.replacementTaskID)
        .add(value.expectedVersion)
        .add(value.idleStartedAt)
        .add(value.idleEndedAt)
        .add(value.stopTimer)
        .value();
}

} // namespace tallyfern
