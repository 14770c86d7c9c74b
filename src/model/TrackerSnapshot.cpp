#include "TrackerSnapshot.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

TrackerSnapshot TrackerSnapshot::fromJson(const JsonReader& reader)
{
    // Read in field order so that the first failure in the document is the one reported.
    TrackerSnapshot snapshot;
    snapshot.offlineRevision = reader.optional<QString>("offlineRevision");
    snapshot.current = reader.optional<TimeEntry>("current");
    snapshot.todayEntries = reader.required<std::vector<TimeEntry>>("todayEntries");
    snapshot.weekEntries = reader.required<std::vector<TimeEntry>>("weekEntries");
    snapshot.assignments = reader.required<std::vector<Assignment>>("assignments");
    snapshot.today = reader.required<TimeSummary>("today");
    snapshot.week = reader.required<TimeSummary>("week");
    snapshot.serverDate = reader.required<Instant>("serverDate");
    snapshot.todayWorkDate = reader.optional<QString>("todayWorkDate");
    snapshot.weekStartWorkDate = reader.optional<QString>("weekStartWorkDate");
    snapshot.weekEndWorkDate = reader.optional<QString>("weekEndWorkDate");
    snapshot.organizationTimeSettings = reader.optional<OrganizationTimeSettings>("organizationTimeSettings");
    return snapshot;
}

void TrackerSnapshot::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("offlineRevision", offlineRevision);
    writer.putIfPresent("current", current);
    writer.put("todayEntries", todayEntries);
    writer.put("weekEntries", weekEntries);
    writer.put("assignments", assignments);
    writer.put("today", today);
    writer.put("week", week);
    writer.put("serverDate", serverDate);
    writer.putIfPresent("todayWorkDate", todayWorkDate);
    writer.putIfPresent("weekStartWorkDate", weekStartWorkDate);
    writer.putIfPresent("weekEndWorkDate", weekEndWorkDate);
    writer.putIfPresent("organizationTimeSettings", organizationTimeSettings);
}

size_t qHash(const TrackerSnapshot& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.offlineRevision)
        .add(value.current)
        .add(value.todayEntries)
        .add(value.weekEntries)
        .add(value.assignments)
        .add(value.today)
        .add(value.week)
        .add(value.serverDate)
        .add(value.todayWorkDate)
        .add(value.weekStartWorkDate)
        .add(value.weekEndWorkDate)
        .add(value.organizationTimeSettings)
        .value();
}

} // namespace tallyfern
