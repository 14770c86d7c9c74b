#pragma once

#include "ServerEntry.h"
#include "ServerTimer.h"

#include <optional>

namespace tallyfern {

class JsonReader;

// The answer of an idle resolution; it may hold neither member.
struct IdleResponse {
    std::optional<ServerEntry> entry {};
    std::optional<ServerTimer> timer {};

    static IdleResponse fromJson(const JsonReader& reader);

    friend bool operator==(const IdleResponse&, const IdleResponse&) = default;
};

} // namespace tallyfern
