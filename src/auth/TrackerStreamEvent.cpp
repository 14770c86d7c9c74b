/*
 * Turns a server-sent event into one of four tracker cases. from() parses the data as a JSON
 * object and picks the case by exact event type. string() reduces each member to text, and
 * integralNumber() keeps numbers as exact integers where they fit.
 */
#include "TrackerStreamEvent.h"

#include "DecimalInteger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace tallyfern {

namespace {

// 2^63: the first double past the signed 64-bit range.
constexpr double kInt64Bound = 9223372036854775808.0;

// For example, 42 stays 42, 2.5 and 1e19 give none, and -2^63 is the lowest value accepted.
std::optional<qint64> integralNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit 64 bits exactly; others come as doubles.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    const double real = value.toDouble();
    if (!std::isfinite(real) || std::trunc(real) != real || real < -kInt64Bound || real >= kInt64Bound)
        return std::nullopt;
    return qint64(real);
}

// A missing, fractional or unreadable version reads as 1; a digit string such as "7" reads as 7.
qint64 readyVersion(const QJsonValue& value)
{
    if (const std::optional<qint64> number = integralNumber(value))
        return *number;
    if (value.isString())
        return decimalInteger(value.toString()).value_or(1);
    return 1;
}

} // namespace

std::optional<QString> TrackerStreamEvent::string(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        // For example, 2.5 gives "2.5", while 3.0 is caught above and gives "3".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double:
        if (const std::optional<qint64> integral = integralNumber(value))
            return QString::number(*integral);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

std::optional<TrackerStreamEvent> TrackerStreamEvent::from(const ServerSentEvent& event)
{
    const QJsonDocument document = QJsonDocument::fromJson(event.data.toUtf8());
    // Data that is not a JSON object becomes empty, so every member reads as absent.
    const QJsonObject data = document.isObject() ? document.object() : QJsonObject();
    const auto text = [&data](const char* key) { return string(data.value(QLatin1String(key))); };

    // Comparison is case-sensitive: "Ready" is unknown and gives none.
    if (event.eventType == QLatin1String("ready"))
        return TrackerStreamEvent { Ready { readyVersion(data.value(QLatin1String("version"))) } };
    if (event.eventType == QLatin1String("timer"))
        return TrackerStreamEvent { Timer { text("userId"), text("timerId"), text("at") } };
    if (event.eventType == QLatin1String("entry"))
        return TrackerStreamEvent { Entry { text("userId"), text("entryId"), text("workDate"), text("at") } };
    if (event.eventType == QLatin1String("assignments"))
        return TrackerStreamEvent { Assignments { text("at") } };
    return std::nullopt;
}

} // namespace tallyfern
