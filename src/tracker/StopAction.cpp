/*
 * Reads and writes a stop action's one entryID member as JSON, and hashes it by that identifier
 * alone, folded into the given seed.
 */
#include "StopAction.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

StopAction StopAction::fromJson(const JsonReader& reader)
{
    return StopAction { .entryID = reader.required<QString>("entryID") };
}

void StopAction::toJson(JsonWriter& writer) const
{
    writer.put("entryID", entryID);
}

size_t qHash(const StopAction& value, size_t seed)
{
    return RecordHash(seed).add(value.entryID).value();
}

} // namespace tallyfern
