#pragma once

#include "SharedTrackingPreferences.h"
#include "SharedTrackingPreferencesUpdate.h"

#include <QString>

#include <optional>

namespace tallyfern {

// This computer's record of one owner's shared tracking preferences: the last revision and
// preferences known from the server, and a local change the server has not taken yet.
struct SavedTrackingPreferences {
    std::optional<QString> revision;
    std::optional<SharedTrackingPreferencesUpdate> pending;
    std::optional<SharedTrackingPreferences> preferences;

    static SavedTrackingPreferences fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const SavedTrackingPreferences&, const SavedTrackingPreferences&) = default;
};

} // namespace tallyfern
