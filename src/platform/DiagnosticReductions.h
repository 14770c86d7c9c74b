#pragma once

#include "DiagnosticEvent.h"

#include <QString>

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
    // A loaded event brought back within the rules, or nothing when it cannot be kept.
    static std::optional<DiagnosticEvent> sanitized(DiagnosticEvent event);
};

} // namespace tallyfern
