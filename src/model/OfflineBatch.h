#pragma once

#include "OfflineEvent.h"

#include <QString>

#include <vector>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The offline events uploaded together, and the body of that upload. Designated initialisers
// build it; whoever opens a batch gives it a fresh id from its UUID source.
struct OfflineBatch {
    // A UUID in its upper-case canonical text. Also the idempotency key of the upload: every
    // retry of the batch sends the same one.
    QString id {};
    // The server's offline revision the events are based on.
    QString revision {};
    // In the order they were recorded.
    std::vector<OfflineEvent> events {};

    // All three keys are written and required; one unreadable event fails the batch.
    static OfflineBatch fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const OfflineBatch&, const OfflineBatch&) = default;
};

size_t qHash(const OfflineBatch& value, size_t seed = 0);

} // namespace tallyfern
