#pragma once

#include "Instant.h"

#include <QString>

#include <vector>

namespace tallyfern {

class JsonReader;
class JsonWriter;
struct TimeEntry;

// The totals of a day or a week. Every count is clamped at 0 when the summary is built and never
// changes afterwards; the billable part may exceed the total.
class TimeSummary {
public:
    TimeSummary() = default;
    TimeSummary(qint64 seconds, qint64 billableSeconds, qint64 entryCount);

    qint64 seconds() const { return m_seconds; }
    qint64 billableSeconds() const { return m_billableSeconds; }
    qint64 entryCount() const { return m_entryCount; }

    // `seconds` − `billableSeconds`, or 0 when that is not positive.
    qint64 nonBillableSeconds() const;
    QString hoursText() const;

    // The totals of `entries` as of `now`: running entries count their live time, and every entry
    // counts towards `entryCount`. Sums hold at the largest value instead of wrapping.
    static TimeSummary from(const std::vector<TimeEntry>& entries, Instant now);

    // Each total takes the first of its spellings that holds a value, even a zero or a negative
    // one; a total with none is 0. Writes "seconds", "billableSeconds" and "entryCount".
    static TimeSummary fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimeSummary&, const TimeSummary&) = default;

private:
    qint64 m_seconds = 0;
    qint64 m_billableSeconds = 0;
    qint64 m_entryCount = 0;
};

size_t qHash(const TimeSummary& value, size_t seed = 0);

} // namespace tallyfern
