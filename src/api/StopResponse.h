#pragma once

#include "ServerEntry.h"
#include "ServerTimer.h"

#include <optional>

namespace tallyfern {

class JsonReader;

// The answer of a timer stop: "timer" is required.
struct StopResponse {
    ServerTimer timer {};
    std::optional<ServerEntry> entry {};

    static StopResponse fromJson(const JsonReader& reader);

    friend bool operator==(const StopResponse&, const StopResponse&) = default;
};

} // namespace tallyfern
