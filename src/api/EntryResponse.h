#pragma once

#include "ServerEntry.h"

namespace tallyfern {

class JsonReader;

// The answer of a manual entry, an entry edit and the review of one entry: "entry" is required.
struct EntryResponse {
    ServerEntry entry {};

    static EntryResponse fromJson(const JsonReader& reader);

    friend bool operator==(const EntryResponse&, const EntryResponse&) = default;
};

} // namespace tallyfern
