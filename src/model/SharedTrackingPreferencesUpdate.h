#pragma once

#include "SharedTrackingPreferences.h"

#include <QString>

#include <optional>

namespace tallyfern {

// A change of the shared tracking preferences: `revision` is the new revision it creates,
// `expectedRevision` the one it is based on (absent when none is known; written as null).
// Revisions are opaque and compared for equality only.
struct SharedTrackingPreferencesUpdate {
    std::optional<QString> expectedRevision;
    QString revision;
    SharedTrackingPreferences preferences;

    static SharedTrackingPreferencesUpdate fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const SharedTrackingPreferencesUpdate&, const SharedTrackingPreferencesUpdate&) = default;
};

} // namespace tallyfern
