#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

namespace tallyfern {

// The rules every request to the service is built by, whole answers and the event stream alike.
struct RequestRules {
    // A value from outside must not be able to end its header or start another one: no CR, LF or NUL.
    static bool isSafeHeaderValue(const QString& value);

    // The address of an absolute `path` (it may carry a query) on the server; none when the path is
    // not absolute, does not parse, or would lead off the server's scheme, host and port
    // ("//elsewhere/..."). The bearer token goes nowhere but to this address.
    static std::optional<QUrl> addressOnServer(const QUrl& baseURL, const QString& path);

    // "Authorization: Bearer <token>" when the token is present, not empty and a safe header value.
    static void authorize(QNetworkRequest& request, const std::optional<QString>& accessToken);
};

} // namespace tallyfern
