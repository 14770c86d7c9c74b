#include "TimerReminderClaimResponse.h"

#include "Json.h"

namespace tallyfern {

TimerReminderClaimResponse TimerReminderClaimResponse::fromJson(const JsonReader& reader)
{
    return { reader.required<bool>("granted") };
}

void TimerReminderClaimResponse::toJson(JsonWriter& writer) const
{
    writer.put("granted", granted);
}

} // namespace tallyfern
