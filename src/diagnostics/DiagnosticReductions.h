#pragma once

#include "DiagnosticEvent.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <exception>
#include <optional>

namespace tallyfern {

// The privacy reductions of the diagnostic history: pure functions, safe on any thread.
struct DiagnosticReductions {
    // The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes; absent stays absent.
    static std::optional<QString> ownerKey(const std::optional<QString>& owner);
    static bool isOwnerKey(const QString& text);
    // The request path reduced to its known segments, every other one ":id"; at most eight
    // segments, no query, "/" when nothing is left or the text is no URL reference.
    static QString route(const QString& path);
    // A fixed word for the error: the API error's case, "url-error-<code>" for a transport
    // failure, else "unknown". Never the error's message.
    static QString category(const std::exception* error);
    static bool isKnownCategory(const QString& category);
    // A UUID in lower case, a short "req-" token unchanged; anything else is dropped.
    static std::optional<QString> correlation(const std::optional<QString>& id);
    // "https://" and the host for the service's own hosts over https; for any other server
    // "custom-server-" and the first 12 hex digits of its lower-case host's key, so that no
    // other host is named. Port, path and scheme do not enter the hash.
    static QString serverLabel(const QUrl& url, const QStringList& knownServiceHosts);
    // A bundle version value when it is a text of 1 to 32 digits and dots, else "unknown".
    static QString version(const QVariant& value);
    // A loaded event brought back within the rules, or nothing when it cannot be kept.
    static std::optional<DiagnosticEvent> sanitized(DiagnosticEvent event);
};

} // namespace tallyfern
