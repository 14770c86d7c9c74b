#include "TimerResponse.h"

#include "Json.h"

namespace tallyfern {

TimerResponse TimerResponse::fromJson(const JsonReader& reader)
{
    ServerTimer timer = reader.required<ServerTimer>("timer");
    auto segment = reader.optional<ServerSegment>("segment");
    auto entry = reader.optional<ServerEntry>("entry");
    return { std::move(timer), std::move(segment), std::move(entry) };
}

} // namespace tallyfern
