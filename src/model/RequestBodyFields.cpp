#include "RequestBodyFields.h"

#include "Json.h"
#include "TimeTrackerDateCodec.h"

namespace tallyfern {

void putNote(JsonWriter& writer, const QString& note)
{
    if (note.isEmpty())
        writer.putNull("note");
    else
        writer.put("note", note);
}

QString readNote(const JsonReader& reader)
{
    return reader.optional<QString>("note").value_or(QString());
}

bool readBillable(const JsonReader& reader)
{
    return reader.optional<bool>("billable").value_or(true);
}

void putWorkDate(JsonWriter& writer, const char* key, Instant workDate)
{
    writer.put(key,
        TimeTrackerDateCodec::workDateString(workDate, TimeTrackerDateCodec::organizationTimeZone(writer.context())));
}

std::optional<Instant> readWorkDate(const JsonReader& reader, const char* key)
{
    const QJsonValue value = reader.object().value(QLatin1String(key));
    if (reader.context().dateForm == JsonDateForm::ReferenceSeconds && value.isString()) {
        try {
            return TimeTrackerDateCodec::decode(value, reader.context());
        } catch (const DecodingError& error) {
            throw error.within(QLatin1String(key));
        }
    }
    return reader.optional<Instant>(key);
}

} // namespace tallyfern
