#include "SharedTrackingPreferencesResponse.h"

#include "Json.h"

namespace tallyfern {

SharedTrackingPreferencesResponse SharedTrackingPreferencesResponse::fromJson(const JsonReader& reader)
{
    return {
        reader.optional<QString>("revision"),
        reader.required<SharedTrackingPreferences>("preferences"),
    };
}

void SharedTrackingPreferencesResponse::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("revision", revision);
    writer.put("preferences", preferences);
}

} // namespace tallyfern
