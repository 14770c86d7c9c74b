#pragma once

#include "Assignment.h"
#include "JsonCoders.h"
#include "TimeTrackerDateCodec.h"

#include <ostream>

// GoogleTest prints the records of the model as their JSON form.
namespace tallyfern {

template <class T>
void printAsJson(const T& value, std::ostream* out)
{
    *out << JsonEncoder::timeTracker().encode(value).toStdString();
}

inline void PrintTo(const Assignment& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const Instant& value, std::ostream* out)
{
    *out << TimeTrackerDateCodec::encode(value).toStdString() << " (+" << value.nanoseconds() << " ns)";
}

} // namespace tallyfern
