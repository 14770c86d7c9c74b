#include "DiagnosticState.h"

namespace tallyfern {

DiagnosticState DiagnosticState::fromJson(const JsonReader& reader)
{
    return {
        reader.required<std::vector<DiagnosticEvent>>("events"),
        reader.required<bool>("sessionOpen"),
        reader.optional<Instant>("sessionStarted"),
    };
}

void DiagnosticState::toJson(JsonWriter& writer) const
{
    writer.put("events", events);
    writer.put("sessionOpen", sessionOpen);
    writer.putIfPresent("sessionStarted", sessionStarted);
}

} // namespace tallyfern
