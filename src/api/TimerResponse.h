#pragma once

#include "ServerEntry.h"
#include "ServerSegment.h"
#include "ServerTimer.h"

#include <optional>

namespace tallyfern {

class JsonReader;

// The answer of a timer start and of the resume of an entry: "timer" is required.
struct TimerResponse {
    ServerTimer timer {};
    // The stretch a resume opened, when the server returns it beside the timer.
    std::optional<ServerSegment> segment {};
    std::optional<ServerEntry> entry {};

    static TimerResponse fromJson(const JsonReader& reader);

    friend bool operator==(const TimerResponse&, const TimerResponse&) = default;
};

} // namespace tallyfern
