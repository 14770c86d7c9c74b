#include "SavedTrackingPreferences.h"

#include "Json.h"

namespace tallyfern {

SavedTrackingPreferences SavedTrackingPreferences::fromJson(const JsonReader& reader)
{
    return {
        reader.optional<QString>("revision"),
        reader.optional<SharedTrackingPreferencesUpdate>("pending"),
        reader.optional<SharedTrackingPreferences>("preferences"),
    };
}

void SavedTrackingPreferences::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("revision", revision);
    writer.putIfPresent("pending", pending);
    writer.putIfPresent("preferences", preferences);
}

} // namespace tallyfern
