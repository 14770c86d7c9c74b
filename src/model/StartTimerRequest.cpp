#include "StartTimerRequest.h"

#include "Json.h"
#include "RecordHash.h"
#include "RequestBodyFields.h"

#include <algorithm>

namespace tallyfern {

StartTimerRequest::StartTimerRequest(Fields fields)
    : projectID(std::move(fields.projectID))
    , taskID(std::move(fields.taskID))
    , note(std::move(fields.note))
    , isBillable(fields.isBillable)
    , startedAt(fields.startedAt)
    , workDate(fields.workDate)
    , title(std::move(fields.title))
    , durationSeconds(
          fields.durationSeconds ? std::optional(std::max<qint64>(*fields.durationSeconds, 0)) : std::nullopt)
    , continueExisting(fields.continueExisting)
{ }

StartTimerRequest StartTimerRequest::fromJson(const JsonReader& reader)
{
    Fields fields;
    fields.projectID = reader.required<QString>("projectId");
    fields.taskID = reader.optional<QString>("taskId");
    fields.note = readNote(reader);
    fields.isBillable = readBillable(reader);
    fields.startedAt = reader.optional<Instant>("startedAt");
    fields.workDate = readWorkDate(reader, "workDate");
    fields.title = reader.optional<QString>("title");
    if (const auto duration = reader.optional<qint64>("durationSeconds"); duration && *duration > 0)
        fields.durationSeconds = duration;
    fields.continueExisting = reader.optional<bool>("continueExisting").value_or(false);
    return StartTimerRequest(std::move(fields));
}

void StartTimerRequest::toJson(JsonWriter& writer) const
{
    writer.put("projectId", projectID);
    writer.putIfPresent("taskId", taskID);
    putNote(writer, note);
    writer.put("billable", isBillable);
    writer.putIfPresent("startedAt", startedAt);
    if (workDate)
        putWorkDate(writer, "workDate", *workDate);
    writer.putIfPresent("title", title);
    writer.putIfPresent("durationSeconds", durationSeconds);
    if (continueExisting)
        writer.put("continueExisting", true);
}

size_t qHash(const StartTimerRequest& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.projectID)
        .add(value.taskID)
        .add(value.note)
        .add(value.isBillable)
        .add(value.startedAt)
        .add(value.workDate)
        .add(value.title)
        .add(value.durationSeconds)
        .add(value.continueExisting)
        .value();
}

} // namespace tallyfern
