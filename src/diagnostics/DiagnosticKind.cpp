#include "DiagnosticKind.h"

#include <algorithm>

namespace tallyfern {

namespace {

constexpr std::array<const char*, 11> kRawValues = {
    "launch",
    "cleanExit",
    "previousSessionInterrupted",
    "networkFailure",
    "networkRecovered",
    "syncFailure",
    "syncRecovered",
    "popoverClosedWithAttachedSheet",
    "clickOnPopoverWithHiddenSheet",
    "updateRelaunchPostponed",
    "updateInstalledAfterWaiting",
};

} // namespace

QString rawValue(DiagnosticKind kind)
{
    return QLatin1String(kRawValues.at(size_t(kind)));
}

std::optional<DiagnosticKind> diagnosticKindFromRawValue(const QString& text)
{
    for (size_t index = 0; index < kRawValues.size(); ++index) {
        if (text == QLatin1String(kRawValues[index]))
            return DiagnosticKind(index);
    }
    return std::nullopt;
}

bool isPresentationKind(DiagnosticKind kind)
{
    return std::ranges::find(presentationDiagnosticKinds, kind) != presentationDiagnosticKinds.end();
}

bool isUpdateKind(DiagnosticKind kind)
{
    return std::ranges::find(updateDiagnosticKinds, kind) != updateDiagnosticKinds.end();
}

bool isMarkerKind(DiagnosticKind kind)
{
    return isPresentationKind(kind) || isUpdateKind(kind);
}

DiagnosticKind JsonCodec<DiagnosticKind>::read(const QJsonValue& value, const JsonContext& context)
{
    if (auto kind = diagnosticKindFromRawValue(JsonCodec<QString>::read(value, context)))
        return *kind;
    throw DecodingError::dataCorrupted(QStringLiteral("Unknown diagnostic event kind."));
}

} // namespace tallyfern
