/*
 * Derives the three values the long-running-timer reminder keeps about a running entry's current
 * stretch: the owner's settings key, the stretch start (the first open segment), and a text
 * identity built from the entry id and that start.
 */
#include "LongTimerStretch.h"

#include "OwnerSettingsKey.h"
#include "TimeEntry.h"

#include <QLocale>

namespace tallyfern {

QString LongTimerStretch::key(const QString& ownerID)
{
    return OwnerSettingsKey::longTimerStretch(ownerID);
}

std::optional<Instant> LongTimerStretch::start(const TimeEntry& entry)
{
    for (const TimeEntrySegment& segment : entry.segments) {
        if (!segment.endedAt)
            return segment.startedAt;
    }
    return std::nullopt;
}

QString LongTimerStretch::identity(const QString& entryID, Instant start)
{
    // The C locale's shortest round-trip form in fixed notation: no grouping, no exponent.
    QString seconds = QLocale::c().toString(start.unixSeconds(), 'f', QLocale::FloatingPointShortest);
    // FloatingPointShortest drops a zero fraction, so a whole second such as 1700000000 comes out
    // as "1700000000" and gets ".0" here, while 1700000000.25 already has its point and is left
    // alone.
    if (!seconds.contains(QLatin1Char('.')))
        seconds += QStringLiteral(".0");
    return entryID + QLatin1Char(':') + seconds;
}

} // namespace tallyfern
