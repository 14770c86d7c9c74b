#include "ServerSegment.h"

#include "Json.h"

namespace tallyfern {

ServerSegment ServerSegment::fromJson(const JsonReader& reader)
{
    ServerSegment segment;
    segment.id = reader.required<QString>("id");
    segment.sequence = reader.optional<qint64>("sequence").value_or(0);
    segment.startedAt = reader.required<Instant>("startedAt");
    segment.endedAt = reader.firstOf<Instant>({ "endedAt", "ended_at" });
    segment.durationSeconds = reader.firstOf<qint64>({ "durationSeconds", "duration_seconds" });
    return segment;
}

} // namespace tallyfern
