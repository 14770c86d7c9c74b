#include "ResponseReaders.h"

#include "JsonCoders.h"
#include "RetryAfterHeader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace tallyfern {

namespace {

std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> textIn(const QJsonObject& object, const char* outer, const char* key)
{
    const QJsonValue nested = object.value(QLatin1String(outer));
    if (nested.isObject()) {
        const QJsonValue value = nested.toObject().value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

bool isLoginOnHost(const QUrl& url, const QUrl& baseURL)
{
    return url.isValid() && url.host() == baseURL.host() && url.path() == QLatin1String("/login");
}

} // namespace

const QString& ResponseReaders::rejectedMessage()
{
    static const QString message = QStringLiteral("The server rejected the request.");
    return message;
}

std::optional<OrganizationTimeSettings> ResponseReaders::organizationTimeSettings(const QByteArray& body)
{
    const auto object = jsonObject(body);
    if (!object)
        return std::nullopt;
    const JsonDecoder decoder = JsonDecoder::platformDefault();
    for (const char* key : { "organizationSettings", "organization_settings", "settings" }) {
        const QJsonValue value = object->value(QLatin1String(key));
        if (!value.isObject())
            continue;
        try {
            return decoder.decodeValue<OrganizationTimeSettings>(value);
        } catch (const DecodingError&) { }
    }
    return std::nullopt;
}

std::optional<QString> ResponseReaders::serverMessage(const QByteArray& body)
{
    if (const auto object = jsonObject(body)) {
        if (auto message = textIn(*object, "error", "message"))
            return message;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError() || text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> ResponseReaders::conflictCode(const QByteArray& body)
{
    const auto object = jsonObject(body);
    if (!object)
        return std::nullopt;
    return textIn(*object, "error", "code");
}

bool ResponseReaders::isWebLoginAnswer(const QUrl& baseURL, const QUrl& requestURL, const QUrl& finalURL, int status,
    const std::optional<QString>& location)
{
    if (isLoginOnHost(finalURL, baseURL))
        return true;
    if (status < 300 || status > 399 || !location)
        return false;
    return isLoginOnHost(requestURL.resolved(QUrl(*location)), baseURL);
}

APIError ResponseReaders::errorForStatus(
    int status, const QByteArray& body, const std::optional<QString>& retryAfter, Instant now)
{
    const QString message = serverMessage(body).value_or(rejectedMessage());
    switch (status) {
    case 401:
        return APIError::unauthorized();
    case 409:
        if (conflictCode(body) == QLatin1String("request_in_progress"))
            return APIError::rateLimited(2.0);
        return APIError::conflict(message);
    case 429:
    case 503:
        return APIError::rateLimited(RetryAfterHeader::interval(retryAfter, now));
    case 400:
    case 422:
        return APIError::validation(message);
    default:
        return APIError::server(status, message);
    }
}

} // namespace tallyfern
