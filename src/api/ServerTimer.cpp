#include "ServerTimer.h"

#include "ElapsedSeconds.h"
#include "Json.h"
#include "ServerConversions.h"
#include "ServerFields.h"

#include <algorithm>

namespace tallyfern {

ServerTimer ServerTimer::fromJson(const JsonReader& reader)
{
    ServerTimer timer;
    timer.offlineVersion = reader.optional<QString>("offlineVersion");
    timer.id = reader.required<QString>("id");
    timer.entryID = reader.firstOf<QString>({ "entryId", "entry_id" });
    timer.projectID = reader.requiredFirstOf<QString>({ "projectId", "project_id" });
    timer.taskID = reader.firstOf<QString>({ "taskId", "task_id" });
    timer.status = reader.optional<QString>("status").value_or(QStringLiteral("running"));
    timer.title = reader.optional<QString>("title");
    timer.note = reader.optional<QString>("note");
    timer.billable = reader.firstOf<bool>({ "billable", "isBillable" }).value_or(true);
    timer.startedAt = reader.required<Instant>("startedAt");
    timer.stoppedAt = reader.firstOf<Instant>({ "stoppedAt", "stopped_at" });
    timer.totalDurationSeconds
        = reader.firstOf<qint64>({ "totalDurationSeconds", "total_duration_seconds" }).value_or(0);
    timer.workDate = reader.requiredFirstOf<Instant>({ "workDate", "work_date" });
    timer.project = reader.optional<ServerReference>("project");
    timer.client = reader.optional<ServerReference>("client");
    timer.task = reader.optional<ServerReference>("task");
    timer.workItem = optionalIgnoringFailure<WorkItem>(reader, "workItem");
    timer.segments = reader.optional<std::vector<ServerSegment>>("segments").value_or(std::vector<ServerSegment>());
    return timer;
}

TimeEntry ServerTimer::domainEntry(const std::optional<ServerSegment>& including) const
{
    std::vector<TimeEntrySegment> domain = domainSegments(segments, 2);
    if (including) {
        const auto sameID = [&](const TimeEntrySegment& segment) { return segment.id == including->id; };
        if (std::none_of(domain.begin(), domain.end(), sameID))
            domain.push_back(domainSegment(*including));
    }
    const bool stopped = status == QLatin1String("stopped");
    if (!stopped) {
        qint64 completed = 0;
        for (const TimeEntrySegment& segment : domain) {
            if (segment.endedAt)
                completed = addElapsedSeconds(completed, segment.elapsed(*segment.endedAt));
        }
        // A difference beyond the 64-bit range can only be a very negative one: nothing to add.
        qint64 remainder = 0;
        if (!__builtin_sub_overflow(totalDurationSeconds, completed, &remainder) && remainder > 0) {
            domain.insert(domain.begin(),
                TimeEntrySegment(
                    id + QLatin1String("-completed"), startedAt, startedAt.addSeconds(remainder), remainder));
        }
    }
    DomainNames names = domainNames(taskID, project, client, task);
    return TimeEntry({ .id = entryID ? *entryID : id,
        .timerID = id,
        .projectID = projectID,
        .projectName = std::move(names.projectName),
        .clientName = std::move(names.clientName),
        .taskID = std::move(names.taskID),
        .taskName = std::move(names.taskName),
        .note = domainNote(note, title),
        .isBillable = billable,
        .startedAt = startedAt,
        .endedAt = stopped ? stoppedAt : std::nullopt,
        .durationSeconds = totalDurationSeconds,
        .workDate = workDate,
        .segments = std::move(domain),
        .sourceStartedAt = std::nullopt,
        .sourceEndedAt = std::nullopt,
        .hasUnresolvedSourceTimestamps = false,
        .workItem = workItem,
        .offlineVersion = offlineVersion });
}

} // namespace tallyfern
