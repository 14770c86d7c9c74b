#include "TimeEntrySegment.h"

#include "ElapsedSeconds.h"
#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

TimeEntrySegment::TimeEntrySegment(
    QString id, Instant startedAt, std::optional<Instant> endedAt, std::optional<qint64> durationSeconds)
    : id(std::move(id))
    , startedAt(startedAt)
    , endedAt(endedAt)
    , durationSeconds(durationSeconds && *durationSeconds > 0 ? durationSeconds : std::nullopt)
{ }

qint64 TimeEntrySegment::elapsed(Instant now) const
{
    if (!endedAt)
        return elapsedSeconds(startedAt, now);
    if (durationSeconds)
        return std::max<qint64>(*durationSeconds, 0);
    return elapsedSeconds(startedAt, *endedAt);
}

TimeEntrySegment TimeEntrySegment::fromJson(const JsonReader& reader)
{
    QString id = reader.required<QString>("id");
    const Instant startedAt = reader.required<Instant>("startedAt");
    TimeEntrySegment segment(std::move(id), startedAt, reader.optional<Instant>("endedAt"));
    segment.durationSeconds = reader.optional<qint64>("durationSeconds");
    return segment;
}

void TimeEntrySegment::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("startedAt", startedAt);
    writer.putIfPresent("endedAt", endedAt);
    writer.putIfPresent("durationSeconds", durationSeconds);
}

size_t qHash(const TimeEntrySegment& value, size_t seed)
{
    return RecordHash(seed).add(value.id).add(value.startedAt).add(value.endedAt).add(value.durationSeconds).value();
}

} // namespace tallyfern
