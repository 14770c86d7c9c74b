#pragma once

#include <QtGlobal>

#include <cstddef>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The three tracking preferences shared by every client of an account. No ranges are checked.
struct SharedTrackingPreferences {
    bool seconds = false;
    qint64 idleMinutes = 0;
    qint64 longMinutes = 0;

    static SharedTrackingPreferences fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const SharedTrackingPreferences&, const SharedTrackingPreferences&) = default;
};

size_t qHash(const SharedTrackingPreferences& preferences, size_t seed = 0);

} // namespace tallyfern
