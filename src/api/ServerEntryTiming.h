#pragma once

#include "ServerSegment.h"

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;

// The "timing" block of a server entry; when it holds segments they win over the entry's others.
struct ServerEntryTiming {
    std::optional<std::vector<ServerSegment>> segments {};

    static ServerEntryTiming fromJson(const JsonReader& reader);

    friend bool operator==(const ServerEntryTiming&, const ServerEntryTiming&) = default;
};

} // namespace tallyfern
