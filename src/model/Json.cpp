#include "Json.h"

#include "TimeTrackerDateCodec.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

// Qt keeps integers that fit into 64 bits exactly and everything else as a double; a double is
// accepted when it is whole and in range (5.0 reads as 5, 5.5 does not).
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.metaType().id() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // 2^63 is exactly representable; every double below it in magnitude fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
        return std::nullopt;
    return qint64(number);
}

} // namespace

bool JsonReader::contains(const char* key) const
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    return !value.isUndefined() && !value.isNull();
}

bool JsonCodec<bool>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isBool())
        throw DecodingError::typeMismatch("a boolean");
    return value.toBool();
}

QString JsonCodec<QString>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("a text");
    return value.toString();
}

qint64 JsonCodec<qint64>::read(const QJsonValue& value, const JsonContext&)
{
    if (auto integer = integerValue(value))
        return *integer;
    throw DecodingError::typeMismatch("a whole number");
}

int JsonCodec<int>::read(const QJsonValue& value, const JsonContext&)
{
    const auto integer = integerValue(value);
    if (!integer || *integer < std::numeric_limits<int>::min() || *integer > std::numeric_limits<int>::max())
        throw DecodingError::typeMismatch("a whole number");
    return int(*integer);
}

double JsonCodec<double>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isDouble())
        throw DecodingError::typeMismatch("a number");
    return value.toDouble();
}

Instant JsonCodec<Instant>::read(const QJsonValue& value, const JsonContext& context)
{
    if (context.dateForm == JsonDateForm::WireText)
        return TimeTrackerDateCodec::decode(value, context);
    if (!value.isDouble())
        throw DecodingError::typeMismatch("a number of seconds");
    // A double of seconds since 2001 is exact to about a tenth of a microsecond for present-day
    // dates, so the nearest microsecond gives back what was written (a millisecond-exact server
    // time included) instead of an instant some nanoseconds off.
    // Outside the supported range the number is refused, as the date codec refuses such text.
    if (auto instant = Instant::fromReferenceSeconds(value.toDouble())) {
        const qint64 microseconds = (instant->nanoseconds() + 500) / 1000;
        const Instant rounded = Instant::fromUnix(instant->seconds(), microseconds * 1000);
        if (rounded.isInSupportedRange())
            return rounded;
    }
    throw DecodingError::dataCorrupted(QStringLiteral("The date is out of range."));
}

QJsonValue JsonCodec<Instant>::write(Instant value, const JsonContext& context)
{
    if (context.dateForm == JsonDateForm::WireText)
        return TimeTrackerDateCodec::encode(value);
    const Instant instant = value.clampedToSupportedRange();
    double seconds = instant.referenceSeconds();
    // Near the year 9999 a double holds about 30 µs; the last fraction of the last supported
    // second must not round up to a second the reader refuses.
    if (instant.seconds() == Instant::kMaxSeconds
        && std::floor(seconds) > double(Instant::kMaxSeconds - Instant::kReferenceOffset))
        seconds = std::nextafter(seconds, 0.0);
    return seconds;
}

QByteArray JsonCodec<QByteArray>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("Base64 text");
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError::dataCorrupted(QStringLiteral("Encountered Data is not valid Base64."));
    return *decoded;
}

QJsonValue JsonCodec<QByteArray>::write(const QByteArray& value, const JsonContext&)
{
    return QString::fromLatin1(value.toBase64());
}

QUrl JsonCodec<QUrl>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("a text");
    const QString text = value.toString();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodingError::dataCorrupted(QStringLiteral("Invalid URL string."));
    return url;
}

QJsonObject JsonCodec<QJsonObject>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isObject())
        throw DecodingError::typeMismatch("an object");
    return value.toObject();
}

} // namespace tallyfern
