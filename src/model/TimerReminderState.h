#pragma once

#include "Instant.h"

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The reminder state of one timer: the instant up to which its running time has been reviewed
// on the server, when it has been.
struct TimerReminderState {
    std::optional<Instant> reviewedThrough;

    static TimerReminderState fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimerReminderState&, const TimerReminderState&) = default;
};

} // namespace tallyfern
