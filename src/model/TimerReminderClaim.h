#pragma once

#include "Instant.h"

#include <QString>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The claim of a long-running-timer reminder: `claimId` is chosen by the claiming client,
// `stretchStartedAt` is the start of the timer's running stretch the reminder is about.
struct TimerReminderClaim {
    QString claimId;
    Instant stretchStartedAt;

    static TimerReminderClaim fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimerReminderClaim&, const TimerReminderClaim&) = default;
};

} // namespace tallyfern
