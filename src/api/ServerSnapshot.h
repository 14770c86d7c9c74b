#pragma once

#include "Assignment.h"
#include "Instant.h"
#include "OrganizationTimeSettings.h"
#include "ServerCurrent.h"
#include "ServerEntry.h"
#include "TimeSummary.h"
#include "TrackerSnapshot.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;

// The tracker state as the service answers it, in the server's order. No member is required:
// an empty object reads as an empty state.
struct ServerSnapshot {
    std::optional<ServerCurrent> current {};
    std::vector<ServerEntry> todayEntries {};
    // "offlineEntries" when given, else the week's entries.
    std::vector<ServerEntry> weekEntries {};
    std::vector<Assignment> assignments {};
    // The totals as the server gave them. Absent ones are counted when the snapshot is converted
    // (counting a running entry needs the current time, which reading does not know): the day's
    // from `todayEntries`, the week's from `weekSummaryEntries` when present, else `weekEntries`.
    std::optional<TimeSummary> today {};
    std::optional<TimeSummary> week {};
    // The week period's entries, kept only when "offlineEntries" took their place in `weekEntries`
    // and the period gave no totals of its own.
    std::optional<std::vector<ServerEntry>> weekSummaryEntries {};
    // The server's clock when it answered; absent when it gave none (the conversion then takes
    // the current time).
    std::optional<Instant> serverDate {};
    std::optional<QString> offlineRevision {};
    // Work-date texts exactly as the server wrote them.
    std::optional<QString> todayWorkDate {};
    std::optional<QString> weekStartWorkDate {};
    std::optional<QString> weekEndWorkDate {};
    std::optional<OrganizationTimeSettings> organizationTimeSettings {};

    // camelCase first, then the snake_case spelling; a "today" or "week" period supplies the
    // entries, totals and work dates when present, but the keys beside it are still read, so a
    // malformed one fails the answer.
    static ServerSnapshot fromJson(const JsonReader& reader);

    // The domain's tracker state, with the assignments in their display order (the server's order
    // among equals). `now` counts the totals the server did not give and stands in for a missing
    // server date.
    TrackerSnapshot domainSnapshot(Instant now) const;

    friend bool operator==(const ServerSnapshot&, const ServerSnapshot&) = default;

private:
    // The first of "organizationSettings", "organization_settings" and "settings" that the object
    // has, null included: null gives none, anything but a readable settings object fails. The
    // later keys are not tried.
    static std::optional<OrganizationTimeSettings> decodeOrganizationTimeSettings(const JsonReader& reader);
};

} // namespace tallyfern
