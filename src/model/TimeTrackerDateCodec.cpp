#include "TimeTrackerDateCodec.h"

#include "CivilTime.h"
#include "DecodingError.h"
#include "OrganizationCalendar.h"
#include "OrganizationTimeSettings.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace tallyfern {

namespace {

// What the readers accept: only instants within the supported range (Instant::earliest() ...
// Instant::latest()), judged on the instant itself, not on the fields of the text. So a
// "0001-01-01" that is midnight in a zone east of UTC, or a local time in the last hours of
// 9999 in a zone west of it, is refused like any other unreadable date, because the UTC text
// the codec writes for it would lie outside the years it reads.
std::optional<Instant> supported(std::optional<Instant> instant)
{
    if (instant && !instant->isInSupportedRange())
        return std::nullopt;
    return instant;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Exactly `length` decimal digits, nothing else.
std::optional<int> fixedDigits(QStringView text, qsizetype length)
{
    if (text.size() != length)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// 1 to 9 digits of a decimal fraction as nanoseconds.
std::optional<qint64> fractionNanoseconds(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    for (qsizetype i = digits.size(); i < 9; ++i)
        value *= 10;
    return value;
}

struct ClockFields {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool clockInRange(const ClockFields& clock)
{
    return clock.hour <= 23 && clock.minute <= 59 && clock.second <= 59;
}

// ISO-8601 with a zone designator: "YYYY-MM-DDTHH:MM:SS[.f]" followed by "Z", "±HH:MM" or "±HHMM".
// `withFraction` is the style that requires a fraction; the other refuses one.
std::optional<Instant> readZoneDesignated(QStringView text, bool withFraction)
{
    qsizetype zoneStart = -1;
    qint64 offsetSeconds = 0;
    if (text.endsWith(QLatin1Char('Z'))) {
        zoneStart = text.size() - 1;
    } else {
        for (qsizetype length : { 6, 5 }) {
            if (text.size() < length)
                continue;
            const QStringView zone = text.right(length);
            if (zone[0] != QLatin1Char('+') && zone[0] != QLatin1Char('-'))
                continue;
            const bool colon = length == 6;
            if (colon && zone[3] != QLatin1Char(':'))
                continue;
            const auto hours = fixedDigits(zone.mid(1, 2), 2);
            const auto minutes = fixedDigits(zone.mid(colon ? 4 : 3, 2), 2);
            if (!hours || !minutes || *hours > 23 || *minutes > 59)
                return std::nullopt;
            offsetSeconds = (*hours * 3600 + *minutes * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
            zoneStart = text.size() - length;
            break;
        }
    }
    if (zoneStart < 0)
        return std::nullopt;
    const QStringView body = text.left(zoneStart);
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters.
    if (body.size() < 19 || body[4] != QLatin1Char('-') || body[7] != QLatin1Char('-') || body[10] != QLatin1Char('T')
        || body[13] != QLatin1Char(':') || body[16] != QLatin1Char(':'))
        return std::nullopt;
    const auto year = fixedDigits(body.mid(0, 4), 4);
    const auto month = fixedDigits(body.mid(5, 2), 2);
    const auto day = fixedDigits(body.mid(8, 2), 2);
    const ClockFields clock { fixedDigits(body.mid(11, 2), 2).value_or(99),
        fixedDigits(body.mid(14, 2), 2).value_or(99), fixedDigits(body.mid(17, 2), 2).value_or(99) };
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1
        || *day > daysInMonth(*year, *month) || !clockInRange(clock))
        return std::nullopt;
    qint64 nanoseconds = 0;
    const QStringView rest = body.mid(19);
    if (withFraction) {
        if (rest.size() < 2 || rest[0] != QLatin1Char('.'))
            return std::nullopt;
        const auto fraction = fractionNanoseconds(rest.mid(1));
        if (!fraction)
            return std::nullopt;
        nanoseconds = *fraction;
    } else if (!rest.isEmpty()) {
        return std::nullopt;
    }
    const qint64 seconds = daysFromCivil(*year, *month, *day) * 86400 + clock.hour * 3600 + clock.minute * 60
        + clock.second - offsetSeconds;
    return Instant::fromUnix(seconds, nanoseconds);
}

bool hasZoneDesignator(QStringView text)
{
    if (text.endsWith(QLatin1Char('Z')))
        return true;
    // "[+-]\d{2}:?\d{2}$"
    auto digitsAt = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i) {
            if (!isDigit(text[i]))
                return false;
        }
        return true;
    };
    const qsizetype n = text.size();
    if (n >= 5 && (text[n - 5] == QLatin1Char('+') || text[n - 5] == QLatin1Char('-')) && digitsAt(n - 4, 4))
        return true;
    return n >= 6 && (text[n - 6] == QLatin1Char('+') || text[n - 6] == QLatin1Char('-')) && digitsAt(n - 5, 2)
        && text[n - 3] == QLatin1Char(':') && digitsAt(n - 2, 2);
}

std::optional<Instant> readZoneless(QStringView text, const QTimeZone& zone)
{
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t < 0)
        return std::nullopt;
    const QList<QStringView> date = text.left(t).split(QLatin1Char('-'));
    if (date.size() != 3)
        return std::nullopt;
    QStringView time = text.mid(t + 1);
    std::optional<QStringView> fraction;
    if (const qsizetype dot = time.indexOf(QLatin1Char('.')); dot >= 0) {
        fraction = time.mid(dot + 1);
        time = time.left(dot);
    }
    const QList<QStringView> clockPieces = time.split(QLatin1Char(':'));
    if (clockPieces.size() != 3)
        return std::nullopt;
    const auto year = fixedDigits(date[0], 4);
    const auto month = fixedDigits(date[1], 2);
    const auto day = fixedDigits(date[2], 2);
    const auto hour = fixedDigits(clockPieces[0], 2);
    const auto minute = fixedDigits(clockPieces[1], 2);
    const auto second = fixedDigits(clockPieces[2], 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const ClockFields clock { *hour, *minute, *second };
    if (!clockInRange(clock))
        return std::nullopt;
    qint64 nanoseconds = 0;
    if (fraction) {
        const auto value = fractionNanoseconds(*fraction);
        if (!value)
            return std::nullopt;
        nanoseconds = *value;
    }
    const OrganizationCalendar calendar(zone, 2);
    const QDate localDate(*year, *month, *day);
    const auto instant = calendar.instant(localDate, clock.hour, clock.minute, clock.second, nanoseconds);
    if (!instant)
        return std::nullopt;
    // Refuses impossible days and local times skipped by a daylight-saving change.
    const LocalDateTime back = calendar.localDateTime(*instant);
    if (back.date != localDate || back.hour != clock.hour || back.minute != clock.minute || back.second != clock.second)
        return std::nullopt;
    return instant;
}

// A base-10 integer: digits with an optional leading "+"; bounded so that the carrying below
// cannot overflow (larger values name no day the calendar can reach anyway).
std::optional<qint64> plainInteger(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

std::optional<Instant> readDateOnly(const QString& text, const QTimeZone& zone)
{
    const QList<QStringView> pieces = QStringView(text).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    const auto year = plainInteger(pieces[0]);
    const auto month = plainInteger(pieces[1]);
    const auto day = plainInteger(pieces[2]);
    if (!year || !month || !day)
        return std::nullopt;
    // The calendar's carrying: months beyond 12 roll into following years, days beyond the
    // month's length into following months; month 0 and day 0 step back one.
    const qint64 months = *year * 12 + (*month - 1);
    const qint64 normalisedYear = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const int normalisedMonth = int(months - normalisedYear * 12) + 1;
    if (normalisedYear < 1 || normalisedYear > 9999)
        return std::nullopt;
    const qint64 days = daysFromCivil(normalisedYear, normalisedMonth, 1) + (*day - 1);
    const CivilDate civil = civilFromDays(days);
    if (civil.year < 1 || civil.year > 9999)
        return std::nullopt;
    return supported(OrganizationCalendar(zone, 2).startOfDay(QDate(int(civil.year), civil.month, civil.day)));
}

} // namespace

const QString& TimeTrackerDateCodec::decodeErrorDescription()
{
    static const QString description = QStringLiteral("Expected an ISO-8601 timestamp or YYYY-MM-DD date");
    return description;
}

Instant TimeTrackerDateCodec::decode(const QJsonValue& value, const JsonContext& context)
{
    if (value.isString()) {
        const QString text = value.toString();
        const QTimeZone zone = organizationTimeZone(context);
        if (auto instant = sourceTimestamp(text, zone))
            return *instant;
        if (auto instant = readDateOnly(text, zone))
            return *instant;
    } else if (value.isDouble()) {
        if (auto instant = Instant::fromUnixSeconds(value.toDouble()))
            return *instant;
    }
    throw DecodingError::dataCorrupted(decodeErrorDescription());
}

QString TimeTrackerDateCodec::encode(Instant instant)
{
    // Arithmetic keeps instants in the supported range; one from elsewhere is written as the nearer
    // end of it rather than as a year the reader refuses.
    instant = instant.clampedToSupportedRange();
    const qint64 seconds = instant.seconds();
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    const CivilDate civil = civilFromDays(days);
    return QString::asprintf("%04lld-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ", civil.year, civil.month, civil.day,
        secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, instant.nanoseconds() / 1'000'000);
}

std::optional<Instant> TimeTrackerDateCodec::sourceTimestamp(const QString& text, const QTimeZone& zone)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (hasZoneDesignator(trimmed)) {
        if (auto instant = readZoneDesignated(trimmed, true))
            return supported(instant);
        return supported(readZoneDesignated(trimmed, false));
    }
    return supported(readZoneless(trimmed, zone));
}

std::optional<Instant> TimeTrackerDateCodec::workDate(const QString& text, const QTimeZone& zone)
{
    return readDateOnly(text, zone);
}

std::optional<Instant> TimeTrackerDateCodec::workDate(const QString& text)
{
    return readDateOnly(text, OrganizationTimeSettings::serverDefault().timeZone());
}

QString TimeTrackerDateCodec::workDateString(Instant instant, const QTimeZone& zone)
{
    const QDate date = OrganizationCalendar(zone, 2).date(instant);
    // QDate's year before 1 is −1; written as the proleptic year 0.
    const int year = date.year() > 0 ? date.year() : date.year() + 1;
    return QString::asprintf("%04d-%02d-%02d", year, date.month(), date.day());
}

QString TimeTrackerDateCodec::workDateString(Instant instant)
{
    return workDateString(instant, OrganizationTimeSettings::serverDefault().timeZone());
}

QTimeZone TimeTrackerDateCodec::organizationTimeZone(const JsonContext& context)
{
    if (context.organizationTimeSettings)
        return context.organizationTimeSettings->timeZone();
    return OrganizationTimeSettings::serverDefault().timeZone();
}

} // namespace tallyfern
