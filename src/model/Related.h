#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;

// A nested {"id", "name"} object that the server uses for a project, client or task inside an
// assignment or an entry. Only read, never kept or written.
struct Related {
    QString id;
    QString name;

    // Both keys required.
    static Related fromJson(const JsonReader& reader);

    friend bool operator==(const Related&, const Related&) = default;
};

// The text at `key` when it holds one, else `member` of the related object when there is one,
// else `fallback`. A value of the wrong type at `key` fails the record.
QString textOrRelated(const JsonReader& reader, const char* key, const std::optional<Related>& related,
    QString Related::*member, const QString& fallback);

} // namespace tallyfern
