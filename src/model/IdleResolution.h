#pragma once

#include "Json.h"

#include <QString>

#include <array>
#include <optional>

namespace tallyfern {

// The user's decision about an idle period of the running entry.
enum class IdleResolution { keep, remove, reassign };

// Every decision, in the order offered to the user.
inline constexpr std::array<IdleResolution, 3> kAllIdleResolutions { IdleResolution::keep, IdleResolution::remove,
    IdleResolution::reassign };

// "keep", "remove", "reassign": the form in stored records and request bodies.
QString idleResolutionText(IdleResolution resolution);
// Absent for any other text (compared exactly).
std::optional<IdleResolution> idleResolutionFromText(const QString& text);

size_t qHash(IdleResolution resolution, size_t seed = 0);

template <> struct JsonCodec<IdleResolution> {
    static IdleResolution read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(IdleResolution value, const JsonContext&) { return idleResolutionText(value); }
};

} // namespace tallyfern
