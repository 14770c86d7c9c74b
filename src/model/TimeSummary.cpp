#include "TimeSummary.h"

#include "DurationFormatter.h"
#include "ElapsedSeconds.h"
#include "Json.h"
#include "RecordHash.h"
#include "TimeEntry.h"

#include <algorithm>

namespace tallyfern {

TimeSummary::TimeSummary(qint64 seconds, qint64 billableSeconds, qint64 entryCount)
    : m_seconds(std::max<qint64>(seconds, 0))
    , m_billableSeconds(std::max<qint64>(billableSeconds, 0))
    , m_entryCount(std::max<qint64>(entryCount, 0))
{ }

qint64 TimeSummary::nonBillableSeconds() const
{
    return std::max<qint64>(m_seconds - m_billableSeconds, 0);
}

QString TimeSummary::hoursText() const
{
    return DurationFormatter::hoursText(m_seconds);
}

TimeSummary TimeSummary::from(const std::vector<TimeEntry>& entries, Instant now)
{
    qint64 seconds = 0;
    qint64 billableSeconds = 0;
    for (const TimeEntry& entry : entries) {
        // An entry's duration field is writable; a negative one must not eat into the others.
        const qint64 elapsed = std::max<qint64>(entry.elapsed(now), 0);
        seconds = addElapsedSeconds(seconds, elapsed);
        if (entry.isBillable)
            billableSeconds = addElapsedSeconds(billableSeconds, elapsed);
    }
    return TimeSummary(seconds, billableSeconds, qint64(entries.size()));
}

TimeSummary TimeSummary::fromJson(const JsonReader& reader)
{
    const qint64 seconds = reader.firstOf<qint64>({ "seconds", "durationSeconds" }).value_or(0);
    const auto billableSeconds = reader.firstOf<qint64>(
        { "billableSeconds", "billable_seconds", "billableDurationSeconds", "billable_duration_seconds" });
    const qint64 entryCount = reader.firstOf<qint64>({ "entryCount", "entry_count" }).value_or(0);
    return TimeSummary(seconds, billableSeconds.value_or(0), entryCount);
}

void TimeSummary::toJson(JsonWriter& writer) const
{
    writer.put("seconds", m_seconds);
    writer.put("billableSeconds", m_billableSeconds);
    writer.put("entryCount", m_entryCount);
}

size_t qHash(const TimeSummary& value, size_t seed)
{
    return RecordHash(seed).add(value.seconds()).add(value.billableSeconds()).add(value.entryCount()).value();
}

} // namespace tallyfern
