#include "ServerReference.h"

#include "Json.h"

namespace tallyfern {

ServerReference ServerReference::fromJson(const JsonReader& reader)
{
    QString id = reader.required<QString>("id");
    QString name = reader.required<QString>("name");
    return { std::move(id), std::move(name) };
}

} // namespace tallyfern
