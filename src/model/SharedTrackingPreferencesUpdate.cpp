#include "SharedTrackingPreferencesUpdate.h"

#include "Json.h"

namespace tallyfern {

SharedTrackingPreferencesUpdate SharedTrackingPreferencesUpdate::fromJson(const JsonReader& reader)
{
    return {
        reader.optional<QString>("expectedRevision"),
        reader.required<QString>("revision"),
        reader.required<SharedTrackingPreferences>("preferences"),
    };
}

void SharedTrackingPreferencesUpdate::toJson(JsonWriter& writer) const
{
    if (expectedRevision)
        writer.put("expectedRevision", *expectedRevision);
    else
        writer.putNull("expectedRevision");
    writer.put("revision", revision);
    writer.put("preferences", preferences);
}

} // namespace tallyfern
