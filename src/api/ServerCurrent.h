#pragma once

#include "ServerEntry.h"
#include "ServerTimer.h"

#include <variant>

namespace tallyfern {

class JsonReader;

// What the tracker state names as current: the running timer, or an entry.
struct ServerCurrent {
    std::variant<ServerTimer, ServerEntry> value;

    // A timer when the object reads as one, else an entry; when neither reads, the entry's
    // failure is the one reported.
    static ServerCurrent fromJson(const JsonReader& reader);

    // The timer's or the entry's domain entry.
    TimeEntry domainEntry() const;

    friend bool operator==(const ServerCurrent&, const ServerCurrent&) = default;
};

} // namespace tallyfern
