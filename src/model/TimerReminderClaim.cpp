#include "TimerReminderClaim.h"

#include "Json.h"

namespace tallyfern {

TimerReminderClaim TimerReminderClaim::fromJson(const JsonReader& reader)
{
    return { reader.required<QString>("claimId"), reader.required<Instant>("stretchStartedAt") };
}

void TimerReminderClaim::toJson(JsonWriter& writer) const
{
    writer.put("claimId", claimId);
    writer.put("stretchStartedAt", stretchStartedAt);
}

} // namespace tallyfern
