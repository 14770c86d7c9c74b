#pragma once

#include "DiagnosticKind.h"
#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

// One entry of the diagnostic history. Every text in it is privacy-reduced: the owner is a
// SHA-256 key, the route keeps only known segments, the category is a fixed word and the ids
// are a UUID or a short "req-" token.
struct DiagnosticEvent {
    static constexpr qint64 maxOccurrences = 1'000'000;

    // When it first happened, and when it last happened (coalescing moves the latter).
    Instant at;
    Instant lastSeen;
    DiagnosticKind kind = DiagnosticKind::launch;
    std::optional<QString> owner;
    std::optional<QString> route;
    std::optional<qint64> status;
    std::optional<QString> category;
    std::optional<QString> requestID;
    std::optional<QString> serverRequestID;
    qint64 occurrences = 1;

    static DiagnosticEvent fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const DiagnosticEvent&, const DiagnosticEvent&) = default;
};

} // namespace tallyfern
