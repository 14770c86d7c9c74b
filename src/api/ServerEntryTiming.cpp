#include "ServerEntryTiming.h"

#include "Json.h"

namespace tallyfern {

ServerEntryTiming ServerEntryTiming::fromJson(const JsonReader& reader)
{
    return { reader.optional<std::vector<ServerSegment>>("segments") };
}

} // namespace tallyfern
