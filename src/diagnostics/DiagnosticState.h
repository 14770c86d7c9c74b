#pragma once

#include "DiagnosticEvent.h"

#include <vector>

namespace tallyfern {

// The content of the diagnostic history file.
struct DiagnosticState {
    // Oldest first.
    std::vector<DiagnosticEvent> events;
    // True from the start of a session until its clean end; still true on disk after a crash.
    bool sessionOpen = false;
    // The start of the latest session; never cleared.
    std::optional<Instant> sessionStarted;

    static DiagnosticState fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const DiagnosticState&, const DiagnosticState&) = default;
};

} // namespace tallyfern
