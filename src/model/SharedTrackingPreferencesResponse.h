#pragma once

#include "SharedTrackingPreferences.h"

#include <QString>

#include <optional>

namespace tallyfern {

// The server's copy of the shared tracking preferences with its revision.
struct SharedTrackingPreferencesResponse {
    std::optional<QString> revision;
    SharedTrackingPreferences preferences;

    static SharedTrackingPreferencesResponse fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const SharedTrackingPreferencesResponse&, const SharedTrackingPreferencesResponse&)
        = default;
};

} // namespace tallyfern
