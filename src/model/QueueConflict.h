#pragma once

#include "Instant.h"
#include "QueuedAction.h"

#include <QString>
#include <QUuid>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// A recorded action that the server refused, kept with the explanation for the user to review.
struct QueueConflict {
    QUuid id;
    // The refused action as it was queued.
    QueuedAction action;
    QString message;
    Instant detectedAt;

    // Every key is required.
    static QueueConflict fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const QueueConflict&, const QueueConflict&) = default;
};

size_t qHash(const QueueConflict& value, size_t seed = 0);

} // namespace tallyfern
