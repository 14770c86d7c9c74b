#include "ServerCurrent.h"

#include "Json.h"

namespace tallyfern {

ServerCurrent ServerCurrent::fromJson(const JsonReader& reader)
{
    // A timer needs a start time; without one the timer reading could only fail.
    if (reader.contains("startedAt")) {
        try {
            return { ServerTimer::fromJson(reader) };
        } catch (const DecodingError&) {
            // Read again as an entry below.
        }
    }
    return { ServerEntry::fromJson(reader) };
}

TimeEntry ServerCurrent::domainEntry() const
{
    if (const auto* timer = std::get_if<ServerTimer>(&value))
        return timer->domainEntry();
    return std::get<ServerEntry>(value).domainEntry();
}

} // namespace tallyfern
