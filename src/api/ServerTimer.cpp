#include "ServerTimer.h"

#include "Json.h"
#include "ServerFields.h"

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

} // namespace tallyfern
