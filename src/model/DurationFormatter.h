#pragma once

#include <QString>

namespace tallyfern {

// The texts in which durations are shown. Negative durations show as 0.
struct DurationFormatter {
    // "1:30", or "1:30:00" with seconds; hours are not padded and not wrapped at 24. Seconds that
    // are not shown are dropped, never rounded up.
    static QString shortClock(qint64 seconds, bool showSeconds);
    // "59m", "1h", "1h 30m", "25h": the hours text of totals.
    static QString hoursText(qint64 seconds);
};

} // namespace tallyfern
