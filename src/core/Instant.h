#pragma once

#include <QtGlobal>

#include <compare>
#include <optional>

class QDateTime;

namespace tallyfern {

// A point in time, exact to the nanosecond: whole seconds since 1970-01-01T00:00:00Z plus a
// nanosecond part that is always in [0, 1e9). Covers at least the years 0001 to 9999.
//
// The supported range is earliest() ... latest(), the instants whose UTC rendering lies within
// 0001-01-01T00:00:00Z ... 9999-12-31T23:59:59.999999999Z. Readers of outside text refuse anything
// beyond it, and durations added to or taken from an instant stop at its ends, so every instant the
// program holds can be written in each date form and read back.
class Instant {
public:
    static constexpr qint64 kNanosPerSecond = 1'000'000'000;
    // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z in seconds since 1970.
    static constexpr qint64 kMinSeconds = -62'135'596'800;
    static constexpr qint64 kMaxSeconds = 253'402'300'799;
    // Seconds from 1970-01-01 to the platform reference date 2001-01-01.
    static constexpr qint64 kReferenceOffset = 978'307'200;

    constexpr Instant() = default;

    static constexpr Instant earliest() { return Instant(kMinSeconds, 0); }
    static constexpr Instant latest() { return Instant(kMaxSeconds, kNanosPerSecond - 1); }

    // Normalises any nanosecond count into the seconds.
    static Instant fromUnix(qint64 seconds, qint64 nanoseconds = 0);
    static Instant fromMSecsSinceEpoch(qint64 milliseconds);
    // Absent when the value is not finite or lies outside the supported years.
    static std::optional<Instant> fromUnixSeconds(double seconds);
    static std::optional<Instant> fromReferenceSeconds(double seconds);
    static Instant fromDateTime(const QDateTime& dateTime);

    qint64 seconds() const { return m_seconds; }
    qint64 nanoseconds() const { return m_nanoseconds; }
    double unixSeconds() const;
    double referenceSeconds() const;
    // Rounded down to the millisecond.
    qint64 toMSecsSinceEpoch() const;
    QDateTime toDateTimeUtc() const;
    bool isInSupportedRange() const { return m_seconds >= kMinSeconds && m_seconds <= kMaxSeconds; }
    // The nearer end of the supported range when the instant lies beyond it.
    Instant clampedToSupportedRange() const;

    // Instant arithmetic. Any count is allowed: the result never wraps and is held at the ends of
    // the supported range.
    Instant addSeconds(qint64 seconds) const { return offsetBy(seconds, 0); }
    Instant subtractSeconds(qint64 seconds) const;
    Instant addNanoseconds(qint64 nanoseconds) const { return offsetBy(0, nanoseconds); }
    // Adds a fractional number of seconds; a value that is not finite leaves the instant as it is.
    Instant addSeconds(double seconds) const;

    // this − earlier, in seconds (may be negative).
    double secondsSince(Instant earlier) const;
    // this − earlier rounded down to a whole second (may be negative).
    qint64 wholeSecondsSince(Instant earlier) const;

    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
    friend constexpr bool operator==(const Instant&, const Instant&) = default;

private:
    // The one place where durations meet instants.
    Instant offsetBy(qint64 seconds, qint64 nanoseconds) const;

    constexpr Instant(qint64 seconds, qint64 nanoseconds)
        : m_seconds(seconds)
        , m_nanoseconds(nanoseconds)
    { }

    qint64 m_seconds = 0;
    qint64 m_nanoseconds = 0;
};

} // namespace tallyfern
