#include "EntryResponse.h"

#include "Json.h"

namespace tallyfern {

EntryResponse EntryResponse::fromJson(const JsonReader& reader)
{
    return { reader.required<ServerEntry>("entry") };
}

} // namespace tallyfern
