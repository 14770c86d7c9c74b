#pragma once

#include "ServerEntry.h"
#include "TimeSummary.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;

// A day or week block of the tracker state.
struct ServerPeriod {
    std::vector<ServerEntry> entries {};
    // Absent when the server gave no totals; they are then counted from `entries` when the
    // snapshot is converted, since counting a running entry needs the current time.
    std::optional<TimeSummary> summary {};
    // Work-date texts exactly as the server wrote them.
    std::optional<QString> date {};
    std::optional<QString> from {};
    std::optional<QString> to {};

    static ServerPeriod fromJson(const JsonReader& reader);

    friend bool operator==(const ServerPeriod&, const ServerPeriod&) = default;
};

} // namespace tallyfern
