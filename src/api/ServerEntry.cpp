#include "ServerEntry.h"

#include "Json.h"
#include "ServerConversions.h"
#include "ServerEntryTiming.h"
#include "ServerFields.h"
#include "TimeTrackerDateCodec.h"

namespace tallyfern {

ServerEntry ServerEntry::fromJson(const JsonReader& reader)
{
    ServerEntry entry;
    entry.id = reader.required<QString>("id");
    entry.timerID = reader.firstOf<QString>({ "timerId", "timer_id" });
    entry.projectID = reader.requiredFirstOf<QString>({ "projectId", "project_id" });
    entry.taskID = reader.firstOf<QString>({ "taskId", "task_id" });
    entry.workDate = reader.requiredFirstOf<Instant>({ "workDate", "work_date" });
    entry.sourceStartedAt = reader.firstOf<QString>({ "sourceStartedAt", "source_started_at" });
    entry.sourceEndedAt = reader.firstOf<QString>({ "sourceEndedAt", "source_ended_at" });

    // Source times without a zone are local times of the organisation; most entries have none.
    std::optional<Instant> sourceStart;
    std::optional<Instant> sourceEnd;
    if (entry.sourceStartedAt || entry.sourceEndedAt) {
        const QTimeZone zone = TimeTrackerDateCodec::organizationTimeZone(reader.context());
        if (entry.sourceStartedAt)
            sourceStart = TimeTrackerDateCodec::sourceTimestamp(*entry.sourceStartedAt, zone);
        if (entry.sourceEndedAt)
            sourceEnd = TimeTrackerDateCodec::sourceTimestamp(*entry.sourceEndedAt, zone);
    }
    entry.startedAt = optionalIgnoringFailure<Instant>(reader, "startedAt");
    if (!entry.startedAt)
        entry.startedAt = optionalIgnoringFailure<Instant>(reader, "started_at");
    if (!entry.startedAt)
        entry.startedAt = sourceStart;
    entry.endedAt = optionalIgnoringFailure<Instant>(reader, "endedAt");
    if (!entry.endedAt)
        entry.endedAt = optionalIgnoringFailure<Instant>(reader, "ended_at");
    if (!entry.endedAt)
        entry.endedAt = sourceEnd;

    entry.durationSeconds = reader.firstOf<qint64>({ "durationSeconds", "duration_seconds" }).value_or(0);
    entry.title = reader.optional<QString>("title");
    entry.note = reader.optional<QString>("note");
    entry.billable = reader.firstOf<bool>({ "billable", "isBillable" }).value_or(true);
    entry.project = reader.optional<ServerReference>("project");
    entry.client = reader.optional<ServerReference>("client");
    entry.task = reader.optional<ServerReference>("task");
    entry.workItem = optionalIgnoringFailure<WorkItem>(reader, "workItem");

    auto timing = reader.optional<ServerEntryTiming>("timing");
    auto listed = reader.firstOf<std::vector<ServerSegment>>({ "timerSegments", "segments" });
    if (timing && timing->segments)
        entry.segments = std::move(*timing->segments);
    else if (listed)
        entry.segments = std::move(*listed);

    entry.hasUnresolvedSourceTimestamps
        = (entry.sourceStartedAt && !sourceStart) || (entry.sourceEndedAt && !sourceEnd);
    return entry;
}

TimeEntry ServerEntry::domainEntry() const
{
    DomainNames names = domainNames(taskID, project, client, task);
    const Instant start = startedAt ? *startedAt : endedAt ? endedAt->subtractSeconds(durationSeconds) : workDate;
    std::optional<Instant> end = endedAt;
    if (!end && !timerID)
        end = start.addSeconds(durationSeconds);
    return TimeEntry({ .id = id,
        .timerID = timerID,
        .projectID = projectID,
        .projectName = std::move(names.projectName),
        .clientName = std::move(names.clientName),
        .taskID = std::move(names.taskID),
        .taskName = std::move(names.taskName),
        .note = domainNote(note, title),
        .isBillable = billable,
        .startedAt = start,
        .endedAt = end,
        .durationSeconds = durationSeconds,
        .workDate = workDate,
        .segments = domainSegments(segments),
        .sourceStartedAt = sourceStartedAt,
        .sourceEndedAt = sourceEndedAt,
        .hasUnresolvedSourceTimestamps = hasUnresolvedSourceTimestamps,
        .workItem = workItem,
        .offlineVersion = std::nullopt });
}

} // namespace tallyfern
