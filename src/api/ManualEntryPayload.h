#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonWriter;
class OrganizationTimeSettings;
struct ManualEntryRequest;

// The body that creates a finished block of time, with the work day as the organisation's
// calendar date. Every member is written under its own name; absent ones are left out, never null.
struct ManualEntryPayload {
    // `now` stands in for the work day when the request has none: its day in the organisation's
    // calendar. A zone the settings name but the zone database does not know is Asia/Singapore.
    ManualEntryPayload(
        const ManualEntryRequest& request, const OrganizationTimeSettings& organizationTimeSettings, Instant now);

    // This client never names another user.
    std::optional<QString> userId;
    QString projectId;
    std::optional<QString> taskId;
    std::optional<QString> title;
    // Absent when the request's note is empty; blanks are sent as they are.
    std::optional<QString> note;
    bool billable;
    // "YYYY-MM-DD".
    QString workDate;
    qint64 durationSeconds;

    void toJson(JsonWriter& writer) const;

    friend bool operator==(const ManualEntryPayload&, const ManualEntryPayload&) = default;
};

} // namespace tallyfern
