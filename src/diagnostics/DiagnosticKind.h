#pragma once

#include "Json.h"

#include <QString>

#include <array>
#include <optional>

namespace tallyfern {

// What a diagnostic event records. The raw text of each kind is its name, as stored in the file.
enum class DiagnosticKind {
    launch,
    cleanExit,
    previousSessionInterrupted,
    networkFailure,
    networkRecovered,
    syncFailure,
    syncRecovered,
    popoverClosedWithAttachedSheet,
    clickOnPopoverWithHiddenSheet,
    updateRelaunchPostponed,
    updateInstalledAfterWaiting,
};

inline constexpr std::array<DiagnosticKind, 2> presentationDiagnosticKinds = {
    DiagnosticKind::popoverClosedWithAttachedSheet,
    DiagnosticKind::clickOnPopoverWithHiddenSheet,
};
inline constexpr std::array<DiagnosticKind, 2> updateDiagnosticKinds = {
    DiagnosticKind::updateRelaunchPostponed,
    DiagnosticKind::updateInstalledAfterWaiting,
};

QString rawValue(DiagnosticKind kind);
std::optional<DiagnosticKind> diagnosticKindFromRawValue(const QString& text);
bool isPresentationKind(DiagnosticKind kind);
bool isUpdateKind(DiagnosticKind kind);
// Presentation and update kinds.
bool isMarkerKind(DiagnosticKind kind);

// An unknown raw text fails the read.
template <> struct JsonCodec<DiagnosticKind> {
    static DiagnosticKind read(const QJsonValue& value, const JsonContext& context);
    static QJsonValue write(DiagnosticKind kind, const JsonContext&) { return rawValue(kind); }
};

} // namespace tallyfern
