#include "DurationInput.h"

#include "DurationFormatter.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Without the Unicode-properties option `\d` is ASCII only, so digits of other scripts never
// reach the number conversions below.
const QRegularExpression& hoursPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    return pattern;
}

const QRegularExpression& unitsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:(\\d+\\.?\\d*|\\.\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s)?$"));
    return pattern;
}

QString normalized(const QString& text)
{
    QString result;
    const QString lower = text.toLower();
    result.reserve(lower.size());
    // Every White_Space character lies in the BMP, where QChar::isSpace matches that property.
    for (QChar c : lower) {
        if (!c.isSpace())
            result.append(c);
    }
    const qsizetype comma = result.indexOf(QLatin1Char(','));
    if (comma >= 0)
        result[comma] = QLatin1Char('.');
    return result;
}

// ASCII digits only (an empty text is 0); absent when the value does not fit 64 bits.
std::optional<qint64> decimalInteger(QStringView digits)
{
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c.unicode() - '0', &value))
            return std::nullopt;
    }
    return value;
}

// Hours as whole minutes, halves away from zero; absent when they do not fit 64-bit seconds.
std::optional<qint64> hoursAsMinutes(double hours)
{
    const double minutes = std::round(hours * 60.0);
    if (!std::isfinite(minutes) || minutes < 0 || minutes > double(kMax / 60))
        return std::nullopt;
    return qint64(minutes);
}

std::optional<qint64> total(qint64 minutes, qint64 seconds)
{
    qint64 result = 0;
    if (__builtin_mul_overflow(minutes, 60, &result) || __builtin_add_overflow(result, seconds, &result))
        return std::nullopt;
    return result;
}

// A part too long for 64 bits is refused rather than read as 0: as 0 it would pass the range
// checks and "1:99999999999999999999" would read as one hour.
std::optional<qint64> parseClock(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    qint64 fields[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto value = decimalInteger(parts[i]);
        if (!value)
            return std::nullopt;
        fields[i] = *value;
    }
    const auto [hours, minutes, seconds] = fields;
    if (minutes > 59 || seconds > 59)
        return std::nullopt;
    qint64 hourMinutes = 0;
    if (__builtin_mul_overflow(hours, 60, &hourMinutes) || __builtin_add_overflow(hourMinutes, minutes, &hourMinutes))
        return std::nullopt;
    return total(hourMinutes, seconds);
}

std::optional<qint64> parseDecimalHours(const QString& text)
{
    bool ok = false;
    const double hours = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const auto minutes = hoursAsMinutes(hours);
    if (!minutes)
        return std::nullopt;
    return total(*minutes, 0);
}

std::optional<qint64> parseUnits(const QRegularExpressionMatch& match)
{
    const QString hoursGroup = match.captured(1);
    const QString minutesGroup = match.captured(2);
    const QString secondsGroup = match.captured(3);
    const bool hasHours = !hoursGroup.isEmpty();
    const bool hasMinutes = !minutesGroup.isEmpty();

    qint64 minutesFromHours = 0;
    if (hasHours) {
        // toDouble gives 0 on underflow and infinity on overflow; an infinite value does not fit.
        const auto converted = hoursAsMinutes(hoursGroup.toDouble());
        if (!converted)
            return std::nullopt;
        minutesFromHours = *converted;
    }
    const auto minutes = decimalInteger(minutesGroup);
    const auto seconds = decimalInteger(secondsGroup);
    if (!minutes || !seconds)
        return std::nullopt;
    if (hasHours && (*minutes > 59 || *seconds > 59))
        return std::nullopt;
    if (hasMinutes && *seconds > 59)
        return std::nullopt;
    qint64 allMinutes = 0;
    if (__builtin_add_overflow(minutesFromHours, *minutes, &allMinutes))
        return std::nullopt;
    return total(allMinutes, *seconds);
}

} // namespace

std::optional<qint64> DurationInput::parse(const QString& text)
{
    const QString value = normalized(text);
    if (value.isEmpty())
        return std::nullopt;

    std::optional<qint64> seconds;
    if (value.contains(QLatin1Char(':'))) {
        seconds = parseClock(value);
    } else if (hoursPattern().match(value).hasMatch()) {
        seconds = parseDecimalHours(value);
    } else if (const auto match = unitsPattern().match(value); match.hasMatch()) {
        seconds = parseUnits(match);
    }
    if (!seconds || *seconds < 1)
        return std::nullopt;
    return seconds;
}

std::optional<QString> DurationInput::describe(const QString& text)
{
    const auto seconds = parse(text);
    if (!seconds)
        return std::nullopt;
    QStringList pieces;
    const qint64 hours = *seconds / 3600;
    const qint64 minutes = *seconds % 3600 / 60;
    if (hours > 0)
        pieces.append(QString::number(hours) + QLatin1Char('h'));
    if (minutes > 0)
        pieces.append(QString::number(minutes) + (minutes == 1 ? QStringLiteral(" min") : QStringLiteral(" mins")));
    QString result = pieces.isEmpty() ? QStringLiteral("Less than a minute") : pieces.join(QLatin1Char(' '));
    if (isOverADay(*seconds))
        result += QStringLiteral(" · over a day");
    return result;
}

QString DurationInput::tidy(const QString& text, bool showSeconds)
{
    const auto seconds = parse(text);
    if (!seconds)
        return text;
    return DurationFormatter::shortClock(*seconds, showSeconds || *seconds % 60 != 0);
}

std::optional<qint64> DurationInput::edited(const QString& text, const QString& shown, qint64 recorded)
{
    if (text == shown && recorded > 0)
        return recorded;
    return parse(text);
}

} // namespace tallyfern
