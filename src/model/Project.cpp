#include "Project.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

Project Project::fromJson(const JsonReader& reader)
{
    Project project;
    project.id = reader.required<QString>("id");
    project.clientID = reader.required<QString>("clientID");
    project.clientName = reader.required<QString>("clientName");
    project.name = reader.required<QString>("name");
    project.isFavorite = reader.required<bool>("isFavorite");
    project.isArchived = reader.required<bool>("isArchived");
    return project;
}

void Project::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("clientID", clientID);
    writer.put("clientName", clientName);
    writer.put("name", name);
    writer.put("isFavorite", isFavorite);
    writer.put("isArchived", isArchived);
}

size_t qHash(const Project& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.clientID)
        .add(value.clientName)
        .add(value.name)
        .add(value.isFavorite)
        .add(value.isArchived)
        .value();
}

} // namespace tallyfern
