#pragma once

#include <QString>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// A project of one of the organisation's clients.
struct Project {
    QString id {};
    QString clientID {};
    QString clientName {};
    QString name {};
    bool isFavorite = false;
    bool isArchived = false;

    // Every key is required; unknown keys are ignored.
    static Project fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const Project&, const Project&) = default;
};

size_t qHash(const Project& value, size_t seed = 0);

} // namespace tallyfern
