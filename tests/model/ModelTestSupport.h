#pragma once

#include "Assignment.h"
#include "JsonCoders.h"
#include "TimeEntry.h"
#include "TimeTrackerDateCodec.h"

#include <ostream>
#include <stdexcept>

namespace tallyfern {

// An instant from a zone-designated timestamp ("2024-03-05T09:30:00.5Z"); fails the test on typos.
inline Instant instantAt(const char* text)
{
    const auto instant = TimeTrackerDateCodec::sourceTimestamp(QString::fromLatin1(text), QTimeZone::utc());
    if (!instant)
        throw std::invalid_argument(text);
    return *instant;
}

// An assignment of client "Acme" whose id is "<project id>:<task id>".
inline Assignment acmeAssignment(const char* id, const char* project, const char* task = "Design")
{
    return Assignment { .id = QString::fromLatin1(id),
        .projectID = QString::fromLatin1(id).section(u':', 0, 0),
        .projectName = QString::fromLatin1(project),
        .clientName = QStringLiteral("Acme"),
        .taskID = QString::fromLatin1(id).section(u':', 1, 1),
        .taskName = QString::fromLatin1(task) };
}

// GoogleTest prints the records of the model as their JSON form.

template <class T> void printAsJson(const T& value, std::ostream* out)
{
    *out << JsonEncoder::timeTracker().encode(value).toStdString();
}

// Every record with a JSON form prints as it; one template here so that every test file sees the
// same printer (GoogleTest's printer templates must not differ between files).
template <JsonWritable T> void PrintTo(const T& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const TimeEntry& value, std::ostream* out)
{
    printAsJson(value, out);
    *out << (value.hasUnresolvedSourceTimestamps ? " (unresolved)" : "");
}

inline void PrintTo(const Instant& value, std::ostream* out)
{
    *out << TimeTrackerDateCodec::encode(value).toStdString() << " (+" << value.nanoseconds() << " ns)";
}

} // namespace tallyfern
