#pragma once

#include "ServerEntry.h"

#include <vector>

namespace tallyfern {

class JsonReader;

// The answer of the review of a period's entries: "entries" is required, and may be empty.
struct Entries {
    std::vector<ServerEntry> entries {};

    static Entries fromJson(const JsonReader& reader);

    friend bool operator==(const Entries&, const Entries&) = default;
};

} // namespace tallyfern
