/*
 * Turns the user's decision on an idle prompt into the request sent to the server, or into a
 * refusal carrying the sentence to show. The checks run in order: a timer changed elsewhere is
 * reported before a missing assignment or a too-short period. The missing version is checked last,
 * after the request is built.
 */
#include "IdleDecision.h"

#include "IdleRequestInterval.h"
#include "TimeEntry.h"

namespace tallyfern {

std::variant<IdleResolutionRequest, IdleDecisionRefusal> idleResolutionRequest(const IdlePrompt& prompt,
    const TimeEntry& entry, IdleResolution resolution, bool stopTimer, const std::optional<Assignment>& replacement,
    Instant now, bool requiresTimerVersion)
{
    // A prompt made without a timer version is never refused here.
    if (prompt.timerVersion && entry.offlineVersion != prompt.timerVersion) {
        // Only shown: a later attempt compares against the version the user has now seen.
        IdlePrompt reviewed = prompt;
        reviewed.timerVersion = entry.offlineVersion;
        return IdleDecisionRefusal {
            QStringLiteral("The timer changed elsewhere. Review the updated task before correcting idle time."),
            std::move(reviewed)
        };
    }
    if (resolution == IdleResolution::reassign && !replacement)
        return IdleDecisionRefusal { QStringLiteral("Choose the assignment for the idle time first.") };

    std::optional<IdleRequestInterval> interval;
    // A throw while building the interval is treated like an empty period, so both give the same
    // too-short refusal.
    try {
        interval.emplace(prompt.idleStart(), prompt.returnedAt.value_or(now));
    } catch (...) {
        interval.reset();
    }
    if (!interval || interval->seconds <= 0)
        return IdleDecisionRefusal { QStringLiteral(
            "This idle period is too short to correct. Refresh and review again.") };

    IdleResolutionRequest request(entry.presentationID(), interval->seconds, resolution);
    if (resolution == IdleResolution::reassign) {
        request.replacementProjectID = replacement->projectID;
        request.replacementTaskID = replacement->taskID;
    }
    // The entry's version is copied as it stands, even when empty; the check below refuses that
    // only when a version is required.
    request.expectedVersion = entry.offlineVersion;
    request.idleStartedAt = interval->start;
    request.idleEndedAt = interval->end;
    request.stopTimer = stopTimer;

    // Only an injected interface may go without the timer's version.
    if (requiresTimerVersion && !entry.offlineVersion)
        return IdleDecisionRefusal { QStringLiteral("Refresh to load the current timer before reviewing idle time.") };
    return request;
}

} // namespace tallyfern
