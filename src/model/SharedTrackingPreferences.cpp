#include "SharedTrackingPreferences.h"

#include "Json.h"

#include <QHashFunctions>

namespace tallyfern {

SharedTrackingPreferences SharedTrackingPreferences::fromJson(const JsonReader& reader)
{
    return {
        reader.required<bool>("seconds"),
        reader.required<qint64>("idleMinutes"),
        reader.required<qint64>("longMinutes"),
    };
}

void SharedTrackingPreferences::toJson(JsonWriter& writer) const
{
    writer.put("seconds", seconds);
    writer.put("idleMinutes", idleMinutes);
    writer.put("longMinutes", longMinutes);
}

size_t qHash(const SharedTrackingPreferences& preferences, size_t seed)
{
    return qHashMulti(seed, preferences.seconds, preferences.idleMinutes, preferences.longMinutes);
}

} // namespace tallyfern
