#include "ManualEntryPayload.h"

#include "Json.h"
#include "ManualEntryRequest.h"
#include "OrganizationTimeSettings.h"
#include "TimeTrackerDateCodec.h"

namespace tallyfern {

ManualEntryPayload::ManualEntryPayload(
    const ManualEntryRequest& request, const OrganizationTimeSettings& organizationTimeSettings, Instant now)
    : projectId(request.projectID)
    , taskId(request.taskID)
    , title(request.title)
    , note(request.note.isEmpty() ? std::nullopt : std::optional<QString>(request.note))
    , billable(request.isBillable)
    , workDate(TimeTrackerDateCodec::workDateString(
          request.resolvedWorkDate(now, organizationTimeSettings), organizationTimeSettings.timeZone()))
    , durationSeconds(request.durationSeconds)
{ }

void ManualEntryPayload::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("userId", userId);
    writer.put("projectId", projectId);
    writer.putIfPresent("taskId", taskId);
    writer.putIfPresent("title", title);
    writer.putIfPresent("note", note);
    writer.put("billable", billable);
    writer.put("workDate", workDate);
    writer.put("durationSeconds", durationSeconds);
}

} // namespace tallyfern
