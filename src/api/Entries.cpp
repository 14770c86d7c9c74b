#include "Entries.h"

#include "Json.h"

namespace tallyfern {

Entries Entries::fromJson(const JsonReader& reader)
{
    return { reader.required<std::vector<ServerEntry>>("entries") };
}

} // namespace tallyfern
