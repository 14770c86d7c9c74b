#include "IdleResponse.h"

#include "Json.h"

namespace tallyfern {

IdleResponse IdleResponse::fromJson(const JsonReader& reader)
{
    auto entry = reader.optional<ServerEntry>("entry");
    auto timer = reader.optional<ServerTimer>("timer");
    return { std::move(entry), std::move(timer) };
}

} // namespace tallyfern
