#pragma once

#include "Instant.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;
struct TimeEntry;

// A detected idle period of the running entry that waits for the user's decision.
struct IdlePrompt {
    // `id` is the fresh identity of a new prompt (the caller's UUID source makes it); a negative
    // idle time is held as 0. The optional fields start absent and are set by the caller.
    IdlePrompt(QUuid id, QString entryID, qint64 idleSeconds, Instant detectedAt);

    QUuid id;
    // The running entry in which the period happened.
    QString entryID;
    qint64 idleSeconds;
    Instant detectedAt;
    // Where the period began, as observed.
    std::optional<Instant> observedFrom;
    // When the user came back.
    std::optional<Instant> returnedAt;
    // The running entry's offline version when the prompt was made.
    std::optional<QString> timerVersion;

    // `observedFrom`, else `idleSeconds` before `detectedAt`.
    Instant idleStart() const;
    // `returnedAt`, else `detectedAt`.
    Instant idleEnd() const;

    // Whether the prompt belongs to `entry`'s current running stretch: the same entry id, an open
    // stretch that began no later than the idle start, and an idle end after the idle start.
    bool applies(const std::optional<TimeEntry>& entry) const;
    // The timer under which the server keeps `entry`'s reminder state: its timer id, else its id,
    // when the prompt applies and that text is a UUID (returned unchanged, in its own case).
    std::optional<QString> reminderTimerID(const std::optional<TimeEntry>& entry) const;

    // Reading keeps the stored id and idle seconds as they are, a negative count included.
    static IdlePrompt fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const IdlePrompt&, const IdlePrompt&) = default;
};

size_t qHash(const IdlePrompt& value, size_t seed = 0);

} // namespace tallyfern
