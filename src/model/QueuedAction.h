#pragma once

#include "ActionKind.h"
#include "Instant.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// One user action recorded for replay. Only `attempts` changes once it is recorded.
struct QueuedAction {
    // Also the idempotency key of every replay.
    QUuid id;
    ActionKind kind = ActionKind::start;
    // Replay goes oldest first.
    Instant createdAt;
    // The action's request as JSON, written when it was recorded; opaque to this record.
    QByteArray requestData;
    // The existing entry the action targets.
    std::optional<QString> expectedEntryID;
    // The storage owner of the session that recorded it.
    std::optional<QString> ownerUserID;
    // Replays tried so far.
    qint64 attempts = 0;

    // `id` as upper-case canonical UUID text; the same on every call and after a round trip.
    QString idempotencyKey() const;

    // "requestData" is Base64 text; instants take the coder's date form.
    static QueuedAction fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const QueuedAction&, const QueuedAction&) = default;
};

size_t qHash(const QueuedAction& value, size_t seed = 0);

} // namespace tallyfern
