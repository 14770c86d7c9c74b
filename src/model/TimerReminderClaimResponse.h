#pragma once

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The server's answer to a reminder claim: true when this client holds it and reminds.
struct TimerReminderClaimResponse {
    bool granted = false;

    static TimerReminderClaimResponse fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimerReminderClaimResponse&, const TimerReminderClaimResponse&) = default;
};

} // namespace tallyfern
