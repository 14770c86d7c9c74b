#pragma once

#include "IdleResolution.h"
#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The user's decision about an idle period of a running entry; the body of the idle-resolution
// call and what a queued idle decision stores.
struct IdleResolutionRequest {
    // A negative idle time is held as 0. The four fields after the replacement task start absent
    // and are set by the caller.
    IdleResolutionRequest(QString entryID, qint64 idleSeconds, IdleResolution resolution,
        std::optional<QString> replacementProjectID = std::nullopt,
        std::optional<QString> replacementTaskID = std::nullopt);

    QString entryID;
    qint64 idleSeconds;
    IdleResolution resolution;
    // Where the idle time goes when reassigning.
    std::optional<QString> replacementProjectID;
    std::optional<QString> replacementTaskID;
    // The entry's offline version that the decision was made against.
    std::optional<QString> expectedVersion;
    std::optional<Instant> idleStartedAt;
    std::optional<Instant> idleEndedAt;
    // Whether the decision also stops the timer at the start of the idle period.
    std::optional<bool> stopTimer;

    // Reading takes "idleSeconds" as it stands, without the constructor's clamp.
    static IdleResolutionRequest fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const IdleResolutionRequest&, const IdleResolutionRequest&) = default;
};

size_t qHash(const IdleResolutionRequest& value, size_t seed = 0);

} // namespace tallyfern
