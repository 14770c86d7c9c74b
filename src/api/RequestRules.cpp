#include "RequestRules.h"

namespace tallyfern {

bool RequestRules::isSafeHeaderValue(const QString& value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

std::optional<QUrl> RequestRules::addressOnServer(const QUrl& baseURL, const QString& path)
{
    const QUrl relative(path, QUrl::StrictMode);
    const QUrl url = baseURL.resolved(relative);
    if (!path.startsWith(QLatin1Char('/')) || !relative.isValid() || !url.isValid())
        return std::nullopt;
    if (url.scheme() != baseURL.scheme() || url.host() != baseURL.host() || url.port() != baseURL.port())
        return std::nullopt;
    return url;
}

void RequestRules::authorize(QNetworkRequest& request, const std::optional<QString>& accessToken)
{
    if (accessToken && !accessToken->isEmpty() && isSafeHeaderValue(*accessToken))
        request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
}

} // namespace tallyfern
