#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

// Whether a typed duration of a manual entry reads, and the one message shown when it does not.
struct ManualEntryValidation {
    static bool isValid(const QString& durationText);
    static std::optional<QString> message(const QString& durationText);
};

} // namespace tallyfern
