#include "TaskOption.h"

#include "Json.h"
#include "RecordHash.h"

namespace tallyfern {

TaskOption TaskOption::fromJson(const JsonReader& reader)
{
    TaskOption task;
    task.id = reader.required<QString>("id");
    task.projectID = reader.required<QString>("projectID");
    task.name = reader.required<QString>("name");
    task.isFavorite = reader.required<bool>("isFavorite");
    task.isArchived = reader.required<bool>("isArchived");
    return task;
}

void TaskOption::toJson(JsonWriter& writer) const
{
    writer.put("id", id);
    writer.put("projectID", projectID);
    writer.put("name", name);
    writer.put("isFavorite", isFavorite);
    writer.put("isArchived", isArchived);
}

size_t qHash(const TaskOption& value, size_t seed)
{
    return RecordHash(seed)
        .add(value.id)
        .add(value.projectID)
        .add(value.name)
        .add(value.isFavorite)
        .add(value.isArchived)
        .value();
}

} // namespace tallyfern
