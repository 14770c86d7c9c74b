#include "ManualEntryValidation.h"

#include "DurationInput.h"

namespace tallyfern {

bool ManualEntryValidation::isValid(const QString& durationText)
{
    const auto seconds = DurationInput::parse(durationText);
    return seconds && *seconds > 0;
}

std::optional<QString> ManualEntryValidation::message(const QString& durationText)
{
    if (isValid(durationText))
        return std::nullopt;
    return QStringLiteral("Enter a duration such as 1.5, 1:30 or 90m.");
}

} // namespace tallyfern
