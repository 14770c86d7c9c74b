#include "Related.h"

#include "Json.h"

namespace tallyfern {

Related Related::fromJson(const JsonReader& reader)
{
    QString id = reader.required<QString>("id");
    QString name = reader.required<QString>("name");
    return { std::move(id), std::move(name) };
}

QString textOrRelated(const JsonReader& reader, const char* key, const std::optional<Related>& related,
    QString Related::*member, const QString& fallback)
{
    if (auto text = reader.optional<QString>(key))
        return *text;
    if (related)
        return (*related).*member;
    return fallback;
}

} // namespace tallyfern
