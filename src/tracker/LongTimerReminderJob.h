#pragma once

#include "Instant.h"
#include "ResponseContext.h"
#include "TimeEntry.h"

#include <QString>

namespace tallyfern {

// What one long-running-timer reminder carries from the check that started it: the sign-in it
// belongs to, the running entry and the start of its stretch as they were, and the claim and
// stretch records.
struct LongTimerReminderJob {
    ResponseContext context;
    TimeEntry entry;
    // The start of the entry's first segment without an end: what the claim names and what the
    // running entry must still show when the reminder is posted.
    Instant stretchStart;
    // The claim id sent with the claim; the same for every claim of one stretch.
    QString claimID;
    QString stretchIdentity;
    QString stretchKey;
};

} // namespace tallyfern
