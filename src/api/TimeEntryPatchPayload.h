#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

class JsonWriter;
class OrganizationTimeSettings;
struct TimeEntryPatchRequest;

// The body of an entry edit, with the work day as the organisation's calendar date. Every member
// is written under its own name; absent ones are left out, never null.
struct TimeEntryPatchPayload {
    // A zone the settings name but the zone database does not know is Asia/Singapore.
    TimeEntryPatchPayload(
        const TimeEntryPatchRequest& request, const OrganizationTimeSettings& organizationTimeSettings);

    QString projectId;
    std::optional<QString> taskId;
    // Sent also when empty.
    QString note;
    bool billable;
    // "YYYY-MM-DD".
    QString workDate;
    std::optional<qint64> durationSeconds;

    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimeEntryPatchPayload&, const TimeEntryPatchPayload&) = default;
};

} // namespace tallyfern
