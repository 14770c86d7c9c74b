#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

// The grammar of typed durations: clock form ("1:30", "1:05:05"), decimal hours ("1.5", "1,5";
// a plain number is hours) and unit form ("1h30m", "90m", "90s"), upper case and blanks anywhere
// allowed. Every reading is a positive whole number of seconds or nothing.
struct DurationInput {
    static constexpr qint64 aDayInSeconds = 86400;

    static std::optional<qint64> parse(const QString& text);
    // The reading shown under a typed duration ("1h 30 mins", "25h · over a day").
    static std::optional<QString> describe(const QString& text);
    // The clock text that replaces a typed duration; text that does not read comes back unchanged.
    static QString tidy(const QString& text, bool showSeconds);
    // The duration of an edit field filled with `shown` for `recorded` seconds: an untouched field
    // keeps the exact recorded value, also the seconds its text rounds away.
    static std::optional<qint64> edited(const QString& text, const QString& shown, qint64 recorded);
    static bool isOverADay(qint64 seconds) { return seconds > aDayInSeconds; }
};

} // namespace tallyfern
