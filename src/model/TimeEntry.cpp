#include "TimeEntry.h"

#include "ElapsedSeconds.h"
#include "Json.h"
#include "OrganizationTimeSettings.h"
#include "RecordHash.h"

#include <algorithm>

namespace tallyfern {

TimeEntry::TimeEntry(Fields fields)
    : id(std::move(fields.id))
    , timerID(std::move(fields.timerID))
    , projectID(std::move(fields.projectID))
    , projectName(std::move(fields.projectName))
    , clientName(std::move(fields.clientName))
    , taskID(std::move(fields.taskID))
    , taskName(std::move(fields.taskName))
    , note(std::move(fields.note))
    , isBillable(fields.isBillable)
    , startedAt(fields.startedAt)
    , endedAt(fields.endedAt)
    , durationSeconds(std::max<qint64>(fields.durationSeconds, 0))
    , workDate(fields.workDate ? *fields.workDate
                               : OrganizationTimeSettings::serverDefault().calendar().startOfDay(fields.startedAt))
    , segments(std::move(fields.segments))
    , sourceStartedAt(std::move(fields.sourceStartedAt))
    , sourceEndedAt(std::move(fields.sourceEndedAt))
    , hasUnresolvedSourceTimestamps(fields.hasUnresolvedSourceTimestamps)
    , workItem(std::move(fields.workItem))
    , offlineVersion(std::move(fields.offlineVersion))
{
}

qint64 TimeEntry::elapsed(Instant now) const
{
    if (!isRunning())
        return durationSeconds;
    if (segments.empty())
        return elapsedSeconds(startedAt, now);
    qint64 total = 0;
    for (const TimeEntrySegment& segment : segments)
        total = addElapsedSeconds(total, segment.elapsed(now));
    return total;
}

bool TimeEntry::isMaterialization(const TimeEntry& other) const
{
    if (id == other.id)
        return true;
    return other.isRunning() && timerID && *timerID == other.presentationID();
}

Assignment TimeEntry::assignment() const
{
    return Assignment{.id = projectID + QLatin1Char(':') + taskID,
                      .projectID = projectID,
                      .projectName = projectName,
                      .clientName = clientName,
                      .taskID = taskID,
                      .taskName = taskName,
                      .isFavorite = false,
                      .lastUsedAt = std::nullopt};
}

std::optional<Instant> TimeEntry::idleSegmentStartedAt() const
{
    if (!isRunning())
        return std::nullopt;
    if (segments.empty())
        return startedAt;
    const auto isOpen = [](const TimeEntrySegment& segment) { return !segment.endedAt; };
    const auto open = std::find_if(segments.begin(), segments.end(), isOpen);
    if (open == segments.end() || std::find_if(std::next(open), segments.end(), isOpen) != segments.end())
        return std::nullopt;
    return open->startedAt;
}

namespace {

// Empty texts are written as null; the reader gives them their defaults again.
void putTextOrNull(JsonWriter& writer, const char* key, const QString& text)
{
    if (text.isEmpty())
        writer.putNull(key);
    else
        writer.put(key, text);
}

} // namespace

void TimeEntry::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("workItem", workItem);
    writer.putIfPresent("offlineVersion", offlineVersion);
    writer.put("id", id);
    writer.putIfPresent("timerId", timerID);
    writer.put("projectId", projectID);
    writer.put("projectName", projectName);
    writer.put("clientName", clientName);
    putTextOrNull(writer, "taskId", taskID);
    putTextOrNull(writer, "taskName", taskName);
    putTextOrNull(writer, "note", note);
    writer.put("billable", isBillable);
    writer.put("startedAt", startedAt);
    writer.putIfPresent("endedAt", endedAt);
    writer.put("durationSeconds", durationSeconds);
    writer.put("workDate", workDate);
    writer.putIfPresent("sourceStartedAt", sourceStartedAt);
    writer.putIfPresent("sourceEndedAt", sourceEndedAt);
    if (!segments.empty())
        writer.put("segments", segments);
}

size_t qHash(const TimeEntry& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.timerID)
        .add(value.projectID)
        .add(value.projectName)
        .add(value.clientName)
        .add(value.taskID)
        .add(value.taskName)
        .add(value.note)
        .add(value.isBillable)
        .add(value.startedAt)
        .add(value.endedAt)
        .add(value.durationSeconds)
        .add(value.workDate)
        .add(value.segments)
        .add(value.sourceStartedAt)
        .add(value.sourceEndedAt)
        .add(value.hasUnresolvedSourceTimestamps)
        .add(value.workItem)
        .add(value.offlineVersion)
        .value();
}

} // namespace tallyfern
