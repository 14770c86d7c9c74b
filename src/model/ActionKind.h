#pragma once

#include "Json.h"

#include <QString>

#include <optional>

namespace tallyfern {

// The kind of a user action recorded for replay; the text is its stored form.
enum class ActionKind { start, stop, restart, manual, manualEdit, deleteEntry, idleResolution };

QString actionKindText(ActionKind kind);
// Absent for any text other than the seven kinds (compared exactly).
std::optional<ActionKind> actionKindFromText(const QString& text);

// By its text, so that the hash does not depend on the order of the enumerators.
size_t qHash(ActionKind kind, size_t seed = 0);

template <> struct JsonCodec<ActionKind> {
    static ActionKind read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(ActionKind value, const JsonContext&) { return actionKindText(value); }
};

} // namespace tallyfern
