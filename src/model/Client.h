#pragma once

#include <QString>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// A customer of the organisation.
struct Client {
    QString id {};
    QString name {};
    bool isArchived = false;

    // Every key is required; unknown keys are ignored.
    static Client fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const Client&, const Client&) = default;
};

size_t qHash(const Client& value, size_t seed = 0);

} // namespace tallyfern
