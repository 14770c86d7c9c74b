#pragma once

#include <QString>

namespace tallyfern {

class JsonReader;

// The id and name of a project, client or task nested in a server timer or entry.
struct ServerReference {
    QString id {};
    QString name {};

    // Both members are required texts; any other member is ignored.
    static ServerReference fromJson(const JsonReader& reader);

    friend bool operator==(const ServerReference&, const ServerReference&) = default;
};

} // namespace tallyfern
