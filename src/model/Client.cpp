#include "Client.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

Client Client::fromJson(const JsonReader& reader)
{
    Client client;
    client.id = reader.required<QString>("id");
    client.name = reader.required<QString>("name");
    client.isArchived = reader.required<bool>("isArchived");
    return client;
}

void Client::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("name", name);
    writer.put("isArchived", isArchived);
}

size_t qHash(const Client& value, size_t seed)
{
    return RecordHash(seed).add(value.id).add(value.name).add(value.isArchived).value();
}

} // namespace tallyfern
