#include "DurationFormatter.h"

#include <algorithm>

namespace tallyfern {

namespace {

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DurationFormatter::shortClock(qint64 seconds, bool showSeconds)
{
    const qint64 value = std::max<qint64>(seconds, 0);
    QString text = QString::number(value / 3600) + QLatin1Char(':') + twoDigits(value % 3600 / 60);
    if (showSeconds)
        text += QLatin1Char(':') + twoDigits(value % 60);
    return text;
}

QString DurationFormatter::hoursText(qint64 seconds)
{
    const qint64 value = std::max<qint64>(seconds, 0);
    if (seconds < 3600)
        return QString::number(value / 60) + QLatin1Char('m');
    const qint64 minutes = value % 3600 / 60;
    QString text = QString::number(value / 3600) + QLatin1Char('h');
    if (minutes > 0)
        text += QLatin1Char(' ') + QString::number(minutes) + QLatin1Char('m');
    return text;
}

} // namespace tallyfern
