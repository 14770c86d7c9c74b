#include "Instant.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

std::optional<Instant> fromSecondsDouble(double seconds, qint64 offset)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double whole = std::floor(seconds);
    // Bounds checked in double before the cast so that huge values cannot overflow.
    if (whole + double(offset) < double(Instant::kMinSeconds) || whole + double(offset) > double(Instant::kMaxSeconds))
        return std::nullopt;
    const qint64 nanos = qint64(std::llround((seconds - whole) * double(Instant::kNanosPerSecond)));
    // Rounding the fraction may carry into the next second, past the last supported one.
    const Instant instant = Instant::fromUnix(qint64(whole) + offset, nanos);
    if (!instant.isInSupportedRange())
        return std::nullopt;
    return instant;
}

} // namespace

Instant Instant::fromUnix(qint64 seconds, qint64 nanoseconds)
{
    const qint64 carry = floorDiv(nanoseconds, kNanosPerSecond);
    return Instant(seconds + carry, nanoseconds - carry * kNanosPerSecond);
}

Instant Instant::fromMSecsSinceEpoch(qint64 milliseconds)
{
    const qint64 seconds = floorDiv(milliseconds, 1000);
    return Instant(seconds, (milliseconds - seconds * 1000) * 1'000'000);
}

std::optional<Instant> Instant::fromUnixSeconds(double seconds)
{
    return fromSecondsDouble(seconds, 0);
}

std::optional<Instant> Instant::fromReferenceSeconds(double seconds)
{
    return fromSecondsDouble(seconds, kReferenceOffset);
}

Instant Instant::fromDateTime(const QDateTime& dateTime)
{
    return fromMSecsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

double Instant::unixSeconds() const
{
    return double(m_seconds) + double(m_nanoseconds) / double(kNanosPerSecond);
}

double Instant::referenceSeconds() const
{
    return double(m_seconds - kReferenceOffset) + double(m_nanoseconds) / double(kNanosPerSecond);
}

qint64 Instant::toMSecsSinceEpoch() const
{
    return m_seconds * 1000 + m_nanoseconds / 1'000'000;
}

QDateTime Instant::toDateTimeUtc() const
{
    return QDateTime::fromMSecsSinceEpoch(toMSecsSinceEpoch(), QTimeZone::utc());
}

Instant Instant::clampedToSupportedRange() const
{
    return std::clamp(*this, earliest(), latest());
}

Instant Instant::offsetBy(qint64 seconds, qint64 nanoseconds) const
{
    const qint64 carry = floorDiv(nanoseconds, kNanosPerSecond);
    qint64 total = saturatingAdd(saturatingAdd(m_seconds, seconds), carry);
    // One second of room on either side for the carry of the nanoseconds below.
    total = std::clamp(total, kMinSeconds - 1, kMaxSeconds + 1);
    return fromUnix(total, m_nanoseconds + (nanoseconds - carry * kNanosPerSecond)).clampedToSupportedRange();
}

Instant Instant::subtractSeconds(qint64 seconds) const
{
    // −min does not exist; max is as far as any instant can go anyway.
    return offsetBy(seconds == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -seconds, 0);
}

Instant Instant::addSeconds(double seconds) const
{
    if (!std::isfinite(seconds))
        return *this;
    // Anything beyond the span of the supported range lands on one of its ends; bounding it here
    // keeps the conversion to an integer defined.
    constexpr double span = double(kMaxSeconds - kMinSeconds + 1);
    const double whole = std::clamp(std::floor(seconds), -span, span);
    const qint64 nanos = qint64(std::llround((seconds - std::floor(seconds)) * double(kNanosPerSecond)));
    return offsetBy(qint64(whole), nanos);
}

double Instant::secondsSince(Instant earlier) const
{
    return double(m_seconds - earlier.m_seconds)
        + double(m_nanoseconds - earlier.m_nanoseconds) / double(kNanosPerSecond);
}

qint64 Instant::wholeSecondsSince(Instant earlier) const
{
    qint64 seconds = m_seconds - earlier.m_seconds;
    if (m_nanoseconds < earlier.m_nanoseconds)
        --seconds;
    return seconds;
}

} // namespace tallyfern
