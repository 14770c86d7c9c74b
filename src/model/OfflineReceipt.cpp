#include "OfflineReceipt.h"

#include "Json.h"

namespace tallyfern {

OfflineReceipt OfflineReceipt::fromJson(const JsonReader& reader)
{
    return OfflineReceipt { reader.required<QString>("revision") };
}

void OfflineReceipt::toJson(JsonWriter& writer) const
{
    writer.put("revision", revision);
}

} // namespace tallyfern
