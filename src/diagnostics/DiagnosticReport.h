#pragma once

#include "DiagnosticEvent.h"
#include "Instant.h"

#include <QString>

#include <vector>

namespace tallyfern {

// What leaves the machine when the user exports diagnostics: a few facts about the build, the
// system and the server, and the events of the signed-in user and of no one, without owners.
// Written only, never read back; every key is always present.
struct DiagnosticReport {
    static constexpr qint64 currentSchemaVersion = 1;
    static inline const QString sessionEvidenceText = QStringLiteral(
        "An interrupted session may mean a crash, force quit, power loss, or update. Raw crash reports are not "
        "collected.");

    qint64 schemaVersion = currentSchemaVersion;
    Instant generatedAt;
    QString appVersion;
    QString build;
    // The operating system's own version text. The key keeps its established name.
    QString macOS;
    QString architecture;
    QString server;
    bool persistenceAvailable = false;
    qint64 pendingActions = 0;
    qint64 pendingIdleReviews = 0;
    // Oldest first; no event carries an owner.
    std::vector<DiagnosticEvent> history;
    QString sessionEvidence = sessionEvidenceText;

    void toJson(JsonWriter& writer) const;

    friend bool operator==(const DiagnosticReport&, const DiagnosticReport&) = default;
};

} // namespace tallyfern
