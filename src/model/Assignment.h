#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// A project and one of its tasks that the user may track time on, with the names to show.
struct Assignment {
    QString id {};
    QString projectID {};
    QString projectName {};
    QString clientName {};
    // Empty when the assignment names no task.
    QString taskID {};
    QString taskName {};
    bool isFavorite = false;
    std::optional<Instant> lastUsedAt {};

    // "Project · Task"; the client is not part of it.
    QString displayName() const;
    // Client, project and task names, lower-cased, for matching typed search text.
    QString searchText() const;

    // The order of every list of assignments: favourites first, then the most recently used
    // (never used last), then by display name in the user's locale, ignoring case.
    static bool sort(const Assignment& a, const Assignment& b);

    // Reads the server's varying shapes: nested "project"/"client"/"task" objects, "favorite"
    // and "lastUsed" as alternate names, default names; without "id" the id is built from
    // "projectId" and "taskId". Writes the canonical keys only.
    static Assignment fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const Assignment&, const Assignment&) = default;
};

size_t qHash(const Assignment& value, size_t seed = 0);

} // namespace tallyfern
