#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// One timer command recorded while the server may be out of reach: a start, a stop or a resume
// of an entry at a moment on the server's clock. Designated initialisers build it; whoever
// records an event gives it a fresh id from its UUID source.
struct OfflineEvent {
    // A UUID in its upper-case canonical text for every event the offline layer records.
    QString id {};
    // "start", "stop" or "resume"; any text is kept as it is.
    QString kind {};
    Instant at {};
    // The new entry's id for a start, else the entry's timer id when it has one, else its id.
    QString entryId {};
    std::optional<QString> projectId {};
    std::optional<QString> taskId {};
    std::optional<QString> note {};
    std::optional<bool> billable {};
    // The entry's version as the server last reported it.
    std::optional<QString> expectedVersion {};

    // "id", "kind", "at" and "entryId" are required (also "id"); the rest may be missing or null
    // and are written only when present. `at` takes the coder's date form.
    static OfflineEvent fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const OfflineEvent&, const OfflineEvent&) = default;
};

size_t qHash(const OfflineEvent& value, size_t seed = 0);

} // namespace tallyfern
