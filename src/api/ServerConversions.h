#pragma once

#include "Instant.h"
#include "ServerReference.h"
#include "ServerSegment.h"
#include "TimeEntrySegment.h"

#include <QString>

#include <optional>
#include <vector>

// The rules that a server timer and a server entry share on their way into a TimeEntry.

namespace tallyfern {

struct DomainNames {
    QString projectName;
    QString clientName;
    QString taskID;
    QString taskName;
};

// The task id is `taskID`, else the task reference's id, else empty; missing names take fixed
// defaults ("General work" for an entry without a task, "Task" for one whose task is unnamed).
DomainNames domainNames(const std::optional<QString>& taskID, const std::optional<ServerReference>& project,
    const std::optional<ServerReference>& client, const std::optional<ServerReference>& task);

// The note, else the title, else empty.
QString domainNote(const std::optional<QString>& note, const std::optional<QString>& title);

// The same stretch; a duration of 0 or less is no duration.
TimeEntrySegment domainSegment(const ServerSegment& segment);
std::vector<TimeEntrySegment> domainSegments(const std::vector<ServerSegment>& segments, size_t extraCapacity = 0);

} // namespace tallyfern
