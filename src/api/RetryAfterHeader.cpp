#include "RetryAfterHeader.h"

#include "CivilTime.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace tallyfern {

namespace {

std::optional<int> monthNumber(const QString& name)
{
    static const QString months[]
        = { QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
              QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
              QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec") };
    for (int index = 0; index < 12; ++index) {
        if (name.compare(months[index], Qt::CaseInsensitive) == 0)
            return index + 1;
    }
    return std::nullopt;
}

bool isWeekday(const QString& name, bool full)
{
    static const QString days[] = { QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
        QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday") };
    for (const QString& day : days) {
        if (name.compare(full ? day : day.left(3), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<Instant> gmtInstant(qint64 year, std::optional<int> month, int day, int hour, int minute, int second)
{
    if (!month || year < 1 || year > 9999 || day < 1 || day > daysInMonth(year, *month) || hour > 23 || minute > 59
        || second > 60)
        return std::nullopt;
    return Instant::fromUnix(daysFromCivil(year, *month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

std::optional<Instant> httpDate(const QString& text)
{
    using Options = QRegularExpression::PatternOptions;
    constexpr Options options = QRegularExpression::CaseInsensitiveOption;
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    static const QRegularExpression imfFixdate(
        QStringLiteral(R"(^([A-Za-z]{3}), (\d{2}) ([A-Za-z]{3}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"), options);
    // "Sunday, 06-Nov-94 08:49:37 GMT"
    static const QRegularExpression rfc850(
        QStringLiteral(R"(^([A-Za-z]+), (\d{2})-([A-Za-z]{3})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)"), options);
    // "Sun Nov  6 08:49:37 1994"
    static const QRegularExpression asctime(
        QStringLiteral(R"(^([A-Za-z]{3}) +([A-Za-z]{3}) +(\d{1,2}) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)"), options);

    if (const auto match = imfFixdate.match(text); match.hasMatch() && isWeekday(match.captured(1), false))
        return gmtInstant(match.captured(4).toLongLong(), monthNumber(match.captured(3)), match.captured(2).toInt(),
            match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (const auto match = rfc850.match(text); match.hasMatch() && isWeekday(match.captured(1), true)) {
        // Two-digit years fall in 1950...2049.
        const int shortYear = match.captured(4).toInt();
        const int year = shortYear >= 50 ? 1900 + shortYear : 2000 + shortYear;
        return gmtInstant(year, monthNumber(match.captured(3)), match.captured(2).toInt(), match.captured(5).toInt(),
            match.captured(6).toInt(), match.captured(7).toInt());
    }
    if (const auto match = asctime.match(text); match.hasMatch() && isWeekday(match.captured(1), false))
        return gmtInstant(match.captured(7).toLongLong(), monthNumber(match.captured(2)), match.captured(3).toInt(),
            match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    return std::nullopt;
}

} // namespace

std::optional<double> RetryAfterHeader::interval(const std::optional<QString>& header, Instant now)
{
    if (!header)
        return std::nullopt;
    const QString text = header->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        const double seconds = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(seconds))
            return std::nullopt;
        return seconds > 0 ? seconds : 0.0;
    }
    if (const auto date = httpDate(text)) {
        const double seconds = date->secondsSince(now);
        return seconds > 0 ? seconds : 0.0;
    }
    return std::nullopt;
}

} // namespace tallyfern
