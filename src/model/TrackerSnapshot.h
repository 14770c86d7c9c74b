#pragma once

#include "Assignment.h"
#include "Instant.h"
#include "OrganizationTimeSettings.h"
#include "TimeEntry.h"
#include "TimeSummary.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The signed-in user's whole tracker state as the server last described it. The offline layer
// keeps the last one in its sealed store and patches it; the work-date texts are kept exactly as
// the server sent them and never parsed here.
struct TrackerSnapshot {
    // The revision the next batch of offline timer events is based on; absent when the server
    // gave none.
    std::optional<QString> offlineRevision {};
    // The running timer's entry.
    std::optional<TimeEntry> current {};
    std::vector<TimeEntry> todayEntries {};
    std::vector<TimeEntry> weekEntries {};
    std::vector<Assignment> assignments {};
    TimeSummary today {};
    TimeSummary week {};
    // The server's clock when it answered.
    Instant serverDate {};
    std::optional<QString> todayWorkDate {};
    std::optional<QString> weekStartWorkDate {};
    std::optional<QString> weekEndWorkDate {};
    std::optional<OrganizationTimeSettings> organizationTimeSettings {};

    // One key per field, named as the field; the lists, both totals and "serverDate" are
    // required, the rest may be missing or null and are written only when present. Instants take
    // the coder's date form.
    static TrackerSnapshot fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TrackerSnapshot&, const TrackerSnapshot&) = default;
};

size_t qHash(const TrackerSnapshot& value, size_t seed = 0);

} // namespace tallyfern
