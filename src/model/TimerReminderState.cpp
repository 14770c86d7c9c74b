#include "TimerReminderState.h"

#include "Json.h"

namespace tallyfern {

TimerReminderState TimerReminderState::fromJson(const JsonReader& reader)
{
    return { reader.optional<Instant>("reviewedThrough") };
}

void TimerReminderState::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("reviewedThrough", reviewedThrough);
}

} // namespace tallyfern
