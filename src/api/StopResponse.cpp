#include "StopResponse.h"

#include "Json.h"

namespace tallyfern {

StopResponse StopResponse::fromJson(const JsonReader& reader)
{
    ServerTimer timer = reader.required<ServerTimer>("timer");
    auto entry = reader.optional<ServerEntry>("entry");
    return { std::move(timer), std::move(entry) };
}

} // namespace tallyfern
