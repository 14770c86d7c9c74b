#include "ActionKind.h"

#include <QHash>

#include <array>
#include <utility>

namespace tallyfern {

namespace {

constexpr std::array<std::pair<ActionKind, const char*>, 7> kTexts { {
    { ActionKind::start, "start" },
    { ActionKind::stop, "stop" },
    { ActionKind::restart, "restart" },
    { ActionKind::manual, "manual" },
    { ActionKind::manualEdit, "manualEdit" },
    { ActionKind::deleteEntry, "deleteEntry" },
    { ActionKind::idleResolution, "idleResolution" },
} };

} // namespace

QString actionKindText(ActionKind kind)
{
    for (const auto& [candidate, text] : kTexts) {
        if (candidate == kind)
            return QLatin1String(text);
    }
    return {};
}

std::optional<ActionKind> actionKindFromText(const QString& text)
{
    for (const auto& [kind, candidate] : kTexts) {
        if (text == QLatin1String(candidate))
            return kind;
    }
    return std::nullopt;
}

size_t qHash(ActionKind kind, size_t seed)
{
    return qHash(actionKindText(kind), seed);
}

ActionKind JsonCodec<ActionKind>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("a text");
    if (auto kind = actionKindFromText(value.toString()))
        return *kind;
    throw DecodingError::dataCorrupted(QStringLiteral("Unknown action kind."));
}

} // namespace tallyfern
