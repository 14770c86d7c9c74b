#pragma once

#include "APIError.h"
#include "Instant.h"
#include "OrganizationTimeSettings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tallyfern {

// The readers that turn a service answer into settings, messages and errors. None of them fails:
// bad JSON, a wrong top-level type, invalid UTF-8 or an unreadable header all give nothing.
struct ResponseReaders {
    static const QString& rejectedMessage();

    // The organisation's time settings under "organizationSettings", "organization_settings" or
    // "settings" (the first object that reads).
    static std::optional<OrganizationTimeSettings> organizationTimeSettings(const QByteArray& body);
    // The server's error text: "error"."message", else "message", else the body itself when it is
    // UTF-8 and not blank (returned untrimmed).
    static std::optional<QString> serverMessage(const QByteArray& body);
    // The code of a 409 answer: "error"."code", else the top-level "code".
    static std::optional<QString> conflictCode(const QByteArray& body);

    // Whether an answer is the server's web sign-in page: its final address, or the "Location" of
    // a 3xx answer resolved against the request's address, is "/login" on the server's own host.
    static bool isWebLoginAnswer(const QUrl& baseURL, const QUrl& requestURL, const QUrl& finalURL, int status,
        const std::optional<QString>& location);

    // The error of a non-2xx answer that is no sign-in page.
    static APIError errorForStatus(
        int status, const QByteArray& body, const std::optional<QString>& retryAfter, Instant now);
};

} // namespace tallyfern
