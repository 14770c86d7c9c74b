#include "TimeEntryPatchPayload.h"

#include "Json.h"
#include "OrganizationTimeSettings.h"
#include "TimeEntryPatchRequest.h"
#include "TimeTrackerDateCodec.h"

namespace tallyfern {

TimeEntryPatchPayload::TimeEntryPatchPayload(
    const TimeEntryPatchRequest& request, const OrganizationTimeSettings& organizationTimeSettings)
    : projectId(request.projectID)
    , taskId(request.taskID)
    , note(request.note)
    , billable(request.isBillable)
    , workDate(TimeTrackerDateCodec::workDateString(request.workDate, organizationTimeSettings.timeZone()))
    , durationSeconds(request.durationSeconds)
{ }

void TimeEntryPatchPayload::toJson(JsonWriter& writer) const
{
    writer.put("projectId", projectId);
    writer.putIfPresent("taskId", taskId);
    writer.put("note", note);
    writer.put("billable", billable);
    writer.put("workDate", workDate);
    writer.putIfPresent("durationSeconds", durationSeconds);
}

} // namespace tallyfern
