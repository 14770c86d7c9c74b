#pragma once

#include <QString>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// A task of a project.
struct TaskOption {
    QString id {};
    QString projectID {};
    QString name {};
    bool isFavorite = false;
    bool isArchived = false;

    // Every key is required; unknown keys are ignored.
    static TaskOption fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TaskOption&, const TaskOption&) = default;
};

size_t qHash(const TaskOption& value, size_t seed = 0);

} // namespace tallyfern
