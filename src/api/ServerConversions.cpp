#include "ServerConversions.h"

#include "DefaultNames.h"

namespace tallyfern {

DomainNames domainNames(const std::optional<QString>& taskID, const std::optional<ServerReference>& project,
    const std::optional<ServerReference>& client, const std::optional<ServerReference>& task)
{
    DomainNames names;
    names.projectName = project ? project->name : DefaultNames::project;
    names.clientName = client ? client->name : DefaultNames::client;
    names.taskID = taskID ? *taskID : task ? task->id : QString();
    if (task)
        names.taskName = task->name;
    else
        names.taskName = names.taskID.isEmpty() ? DefaultNames::noTask : DefaultNames::unnamedTask;
    return names;
}

QString domainNote(const std::optional<QString>& note, const std::optional<QString>& title)
{
    return note ? *note : title.value_or(QString());
}

TimeEntrySegment domainSegment(const ServerSegment& segment)
{
    return TimeEntrySegment(segment.id, segment.startedAt, segment.endedAt, segment.durationSeconds);
}

std::vector<TimeEntrySegment> domainSegments(const std::vector<ServerSegment>& segments, size_t extraCapacity)
{
    std::vector<TimeEntrySegment> result;
    result.reserve(segments.size() + extraCapacity);
    for (const ServerSegment& segment : segments)
        result.push_back(domainSegment(segment));
    return result;
}

} // namespace tallyfern
