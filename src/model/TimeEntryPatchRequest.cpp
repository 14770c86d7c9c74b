#include "TimeEntryPatchRequest.h"

#include "Json.h"
#include "RecordHash.h"
#include "RequestBodyFields.h"

#include <algorithm>

namespace tallyfern {

TimeEntryPatchRequest::TimeEntryPatchRequest(Fields fields)
    : projectID(std::move(fields.projectID))
    , taskID(std::move(fields.taskID))
    , note(std::move(fields.note))
    , isBillable(fields.isBillable)
    , durationSeconds(
          fields.durationSeconds ? std::optional(std::max<qint64>(*fields.durationSeconds, 0)) : std::nullopt)
    , workDate(fields.workDate)
{ }

TimeEntryPatchRequest TimeEntryPatchRequest::fromJson(const JsonReader& reader)
{
    Fields fields;
    fields.projectID = reader.required<QString>("projectId");
    fields.taskID = reader.optional<QString>("taskId");
    fields.note = readNote(reader);
    fields.isBillable = readBillable(reader);
    fields.durationSeconds = reader.optional<qint64>("durationSeconds");
    const auto workDate = readWorkDate(reader, "workDate");
    if (!workDate)
        throw DecodingError::missingKey(QStringLiteral("workDate"));
    fields.workDate = *workDate;
    return TimeEntryPatchRequest(std::move(fields));
}

void TimeEntryPatchRequest::toJson(JsonWriter& writer) const
{
    writer.put("projectId", projectID);
    writer.putIfPresent("taskId", taskID);
    putNote(writer, note);
    writer.put("billable", isBillable);
    writer.putIfPresent("durationSeconds", durationSeconds);
    putWorkDate(writer, "workDate", workDate);
}

size_t qHash(const TimeEntryPatchRequest& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.projectID)
        .add(value.taskID)
        .add(value.note)
        .add(value.isBillable)
        .add(value.durationSeconds)
        .add(value.workDate)
        .value();
}

} // namespace tallyfern
