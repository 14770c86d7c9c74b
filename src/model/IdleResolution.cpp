#include "IdleResolution.h"

#include <QHash>

namespace tallyfern {

QString idleResolutionText(IdleResolution resolution)
{
    switch (resolution) {
    case IdleResolution::keep:
        return QStringLiteral("keep");
    case IdleResolution::remove:
        return QStringLiteral("remove");
    case IdleResolution::reassign:
        return QStringLiteral("reassign");
    }
    return {};
}

std::optional<IdleResolution> idleResolutionFromText(const QString& text)
{
    for (IdleResolution resolution : kAllIdleResolutions) {
        if (text == idleResolutionText(resolution))
            return resolution;
    }
    return std::nullopt;
}

size_t qHash(IdleResolution resolution, size_t seed)
{
    return qHash(idleResolutionText(resolution), seed);
}

IdleResolution JsonCodec<IdleResolution>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("a text");
    if (auto resolution = idleResolutionFromText(value.toString()))
        return *resolution;
    throw DecodingError::dataCorrupted(QStringLiteral("Unknown idle decision."));
}

} // namespace tallyfern
