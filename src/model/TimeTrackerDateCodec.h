#pragma once

#include "Instant.h"
#include "JsonContext.h"

#include <QJsonValue>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tallyfern {

// The one date codec of the JSON layer. Instants are written in one form only, ISO-8601 in UTC
// with three fractional digits ("2024-03-05T09:30:00.000Z"), and read tolerantly: zone-designated
// timestamps with or without a fraction, zone-less local timestamps in the organisation's zone,
// bare "YYYY-MM-DD" dates (midnight in that zone) and numbers of seconds since 1970.
struct TimeTrackerDateCodec {
    static const QString& decodeErrorDescription();

    // Throws DecodingError with decodeErrorDescription().
    static Instant decode(const QJsonValue& value, const JsonContext& context);
    static QString encode(Instant instant);

    // A timestamp with or without a zone designator; `zone` applies to zone-less text only.
    static std::optional<Instant> sourceTimestamp(const QString& text, const QTimeZone& zone);
    // "YYYY-MM-DD" as the start of that day in `zone`, with the calendar's carrying of fields
    // out of range (day 30 of February is 1 March).
    static std::optional<Instant> workDate(const QString& text, const QTimeZone& zone);
    static std::optional<Instant> workDate(const QString& text);
    // The "YYYY-MM-DD" of the day on which the instant falls in `zone`.
    static QString workDateString(Instant instant, const QTimeZone& zone);
    static QString workDateString(Instant instant);

    // The zone of the settings the coder carries, else the server default's.
    static QTimeZone organizationTimeZone(const JsonContext& context);
};

} // namespace tallyfern
