#include "ServerSnapshot.h"

#include "Json.h"
#include "ServerPeriod.h"

#include <algorithm>

namespace tallyfern {

namespace {

using ServerEntries = std::vector<ServerEntry>;

std::vector<TimeEntry> domainEntries(const ServerEntries& entries)
{
    std::vector<TimeEntry> result;
    result.reserve(entries.size());
    for (const ServerEntry& entry : entries)
        result.push_back(entry.domainEntry());
    return result;
}

} // namespace

ServerSnapshot ServerSnapshot::fromJson(const JsonReader& reader)
{
    ServerSnapshot snapshot;
    snapshot.offlineRevision = reader.optional<QString>("offlineRevision");
    snapshot.current = reader.firstOf<ServerCurrent>({ "current", "timer" });

    auto dayPeriod = reader.optional<ServerPeriod>("today");
    auto weekPeriod = reader.optional<ServerPeriod>("week");
    auto dayList = reader.firstOf<ServerEntries>({ "todayEntries", "today_entries" });
    auto weekList = reader.firstOf<ServerEntries>({ "weekEntries", "week_entries" });
    auto offlineList = reader.optional<ServerEntries>("offlineEntries");

    if (dayPeriod)
        snapshot.todayEntries = std::move(dayPeriod->entries);
    else if (dayList)
        snapshot.todayEntries = std::move(*dayList);

    // The week's totals, when the server gave none, belong to the week period's entries even when
    // "offlineEntries" replaces them in the list.
    if (offlineList) {
        snapshot.weekEntries = std::move(*offlineList);
        if (weekPeriod && !weekPeriod->summary)
            snapshot.weekSummaryEntries = std::move(weekPeriod->entries);
    } else if (weekPeriod) {
        snapshot.weekEntries = std::move(weekPeriod->entries);
    } else if (weekList) {
        snapshot.weekEntries = std::move(*weekList);
    }

    snapshot.assignments = reader.optional<std::vector<Assignment>>("assignments").value_or(std::vector<Assignment>());

    auto daySummary = reader.optional<TimeSummary>("todaySummary");
    auto weekSummary = reader.optional<TimeSummary>("weekSummary");
    snapshot.today = dayPeriod ? dayPeriod->summary : daySummary;
    snapshot.week = weekPeriod ? weekPeriod->summary : weekSummary;

    // The keys are looked at only when the period gives no value.
    snapshot.todayWorkDate = dayPeriod ? dayPeriod->date : std::nullopt;
    if (!snapshot.todayWorkDate)
        snapshot.todayWorkDate = reader.firstOf<QString>({ "todayDate", "today_work_date" });
    snapshot.weekStartWorkDate = weekPeriod ? weekPeriod->from : std::nullopt;
    if (!snapshot.weekStartWorkDate)
        snapshot.weekStartWorkDate = reader.firstOf<QString>({ "weekStart", "week_start" });
    snapshot.weekEndWorkDate = weekPeriod ? weekPeriod->to : std::nullopt;
    if (!snapshot.weekEndWorkDate)
        snapshot.weekEndWorkDate = reader.firstOf<QString>({ "weekEnd", "week_end" });

    snapshot.organizationTimeSettings = decodeOrganizationTimeSettings(reader);
    snapshot.serverDate = reader.firstOf<Instant>({ "serverDate", "server_date" });
    return snapshot;
}

TrackerSnapshot ServerSnapshot::domainSnapshot(Instant now) const
{
    TrackerSnapshot snapshot;
    snapshot.offlineRevision = offlineRevision;
    if (current)
        snapshot.current = current->domainEntry();
    snapshot.todayEntries = domainEntries(todayEntries);
    snapshot.weekEntries = domainEntries(weekEntries);
    snapshot.assignments = assignments;
    std::stable_sort(snapshot.assignments.begin(), snapshot.assignments.end(), &Assignment::sort);
    snapshot.today = today ? *today : TimeSummary::from(snapshot.todayEntries, now);
    if (week)
        snapshot.week = *week;
    else if (weekSummaryEntries)
        snapshot.week = TimeSummary::from(domainEntries(*weekSummaryEntries), now);
    else
        snapshot.week = TimeSummary::from(snapshot.weekEntries, now);
    snapshot.serverDate = serverDate.value_or(now);
    snapshot.todayWorkDate = todayWorkDate;
    snapshot.weekStartWorkDate = weekStartWorkDate;
    snapshot.weekEndWorkDate = weekEndWorkDate;
    snapshot.organizationTimeSettings = organizationTimeSettings;
    return snapshot;
}

std::optional<OrganizationTimeSettings> ServerSnapshot::decodeOrganizationTimeSettings(const JsonReader& reader)
{
    for (const char* key : { "organizationSettings", "organization_settings", "settings" }) {
        if (reader.object().contains(QLatin1String(key)))
            return reader.optional<OrganizationTimeSettings>(key);
    }
    return std::nullopt;
}

} // namespace tallyfern
