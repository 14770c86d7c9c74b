#pragma once

#include "Assignment.h"
#include "IdlePrompt.h"
#include "IdleResolution.h"
#include "IdleResolutionRequest.h"
#include "Instant.h"

#include <QString>

#include <optional>
#include <variant>

namespace tallyfern {

struct TimeEntry;

// Why a decision on an idle prompt cannot be sent: the sentence the user is shown and, when the
// timer changed elsewhere, the prompt to show instead (the same prompt, compared from now on with
// the timer's version the user has now seen).
struct IdleDecisionRefusal {
    QString message;
    std::optional<IdlePrompt> reviewedPrompt = std::nullopt;

    friend bool operator==(const IdleDecisionRefusal&, const IdleDecisionRefusal&) = default;
};

// The request that carries the user's decision on `prompt` about `entry` (the current entry as a
// fresh refresh left it): keep, remove, or move the idle time to `replacement`, stopping the timer
// when `stopTimer` holds. The idle period ends when the user came back, else `now`. Refused when
// the timer changed since the prompt was made, when a move names no assignment, when the period
// has no whole second as the server will see it, and, when `requiresTimerVersion` (the server
// matches the decision to the timer's version), when the entry has no version.
std::variant<IdleResolutionRequest, IdleDecisionRefusal> idleResolutionRequest(const IdlePrompt& prompt,
    const TimeEntry& entry, IdleResolution resolution, bool stopTimer, const std::optional<Assignment>& replacement,
    Instant now, bool requiresTimerVersion);

} // namespace tallyfern
