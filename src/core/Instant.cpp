#include "Instant.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace tallyfern {

namespace {

qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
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
    return Instant::fromUnix(qint64(whole) + offset, nanos);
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

Instant Instant::addNanoseconds(qint64 nanoseconds) const
{
    const qint64 carry = floorDiv(nanoseconds, kNanosPerSecond);
    return fromUnix(m_seconds + carry, m_nanoseconds + (nanoseconds - carry * kNanosPerSecond));
}

Instant Instant::addSeconds(double seconds) const
{
    if (!std::isfinite(seconds))
        return *this;
    const double whole = std::floor(seconds);
    if (std::fabs(whole) > 1e15)
        return *this;
    const qint64 nanos = qint64(std::llround((seconds - whole) * double(kNanosPerSecond)));
    return fromUnix(m_seconds + qint64(whole), m_nanoseconds + nanos);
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
