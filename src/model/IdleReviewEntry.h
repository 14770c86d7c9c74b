#pragma once

#include "TimeEntry.h"

#include <QString>

#include <variant>

namespace tallyfern {

// The entry a saved idle review belongs to, or the sentence the review shows in its place.
using IdleReviewEntry = std::variant<TimeEntry, QString>;

} // namespace tallyfern
