#include "DiagnosticEvent.h"

namespace tallyfern {

DiagnosticEvent DiagnosticEvent::fromJson(const JsonReader& reader)
{
    return {
        reader.required<Instant>("at"),
        reader.required<Instant>("lastSeen"),
        reader.required<DiagnosticKind>("kind"),
        reader.optional<QString>("owner"),
        reader.optional<QString>("route"),
        reader.optional<qint64>("status"),
        reader.optional<QString>("category"),
        reader.optional<QString>("requestID"),
        reader.optional<QString>("serverRequestID"),
        reader.required<qint64>("occurrences"),
    };
}

void DiagnosticEvent::toJson(JsonWriter& writer) const
{
    writer.put("at", at);
    writer.put("lastSeen", lastSeen);
    writer.put("kind", kind);
    writer.putIfPresent("owner", owner);
    writer.putIfPresent("route", route);
    writer.putIfPresent("status", status);
    writer.putIfPresent("category", category);
    writer.putIfPresent("requestID", requestID);
    writer.putIfPresent("serverRequestID", serverRequestID);
    writer.put("occurrences", occurrences);
}

} // namespace tallyfern
