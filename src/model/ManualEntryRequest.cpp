#include "ManualEntryRequest.h"

#include "ElapsedSeconds.h"
#include "Json.h"
#include "OrganizationTimeSettings.h"
#include "RecordHash.h"
#include "RequestBodyFields.h"
#include "TimeTrackerDateCodec.h"

#include <algorithm>

namespace tallyfern {

ManualEntryRequest::ManualEntryRequest(Fields fields)
    : projectID(std::move(fields.projectID))
    , taskID(std::move(fields.taskID))
    , note(std::move(fields.note))
    , isBillable(fields.isBillable)
    , durationSeconds(std::max<qint64>(fields.durationSeconds, 0))
    , workDate(fields.workDate)
    , title(std::move(fields.title))
{ }

Instant ManualEntryRequest::resolvedWorkDate(Instant now) const
{
    return resolvedWorkDate(now, OrganizationTimeSettings::serverDefault());
}

Instant ManualEntryRequest::resolvedWorkDate(Instant now, const OrganizationTimeSettings& settings) const
{
    return workDate ? *workDate : settings.calendar().startOfDay(now);
}

ManualEntryRequest ManualEntryRequest::fromJson(const JsonReader& reader)
{
    Fields fields;
    fields.projectID = reader.required<QString>("projectId");
    fields.taskID = reader.optional<QString>("taskId");
    fields.note = readNote(reader);
    fields.isBillable = readBillable(reader);
    const auto startedAt = reader.optional<Instant>("startedAt");
    const auto endedAt = reader.optional<Instant>("endedAt");
    fields.workDate = readWorkDate(reader, "workDate");
    const auto duration = reader.optional<qint64>("durationSeconds");
    fields.title = reader.optional<QString>("title");

    const qint64 legacyDuration = startedAt && endedAt ? elapsedSeconds(*startedAt, *endedAt) : 0;
    fields.durationSeconds = duration ? *duration : legacyDuration;
    if (!fields.workDate) {
        if (const auto day = startedAt ? startedAt : endedAt) {
            const OrganizationCalendar calendar(TimeTrackerDateCodec::organizationTimeZone(reader.context()), 2);
            fields.workDate = calendar.startOfDay(*day);
        }
    }
    return ManualEntryRequest(std::move(fields));
}

void ManualEntryRequest::toJson(JsonWriter& writer) const
{
    writer.put("projectId", projectID);
    writer.putIfPresent("taskId", taskID);
    putNote(writer, note);
    writer.put("billable", isBillable);
    if (workDate)
        putWorkDate(writer, "workDate", *workDate);
    writer.putIfPresent("title", title);
    writer.put("durationSeconds", durationSeconds);
}

size_t qHash(const ManualEntryRequest& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.projectID)
        .add(value.taskID)
        .add(value.note)
        .add(value.isBillable)
        .add(value.durationSeconds)
        .add(value.workDate)
        .add(value.title)
        .value();
}

} // namespace tallyfern
