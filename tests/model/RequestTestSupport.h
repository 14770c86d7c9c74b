#pragma once

#include "IdlePrompt.h"
#include "IdleResolutionRequest.h"
#include "ManualEntryRequest.h"
#include "ModelTestSupport.h"
#include "QueueConflict.h"
#include "QueuedAction.h"
#include "StartTimerRequest.h"
#include "TimeEntryPatchRequest.h"

#include <ostream>

namespace tallyfern {

// Every test file that compares one of these records must see the same printer, or GoogleTest's
// printer templates differ between files; hence one header for all of them.

inline void PrintTo(const QueuedAction& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const QueueConflict& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const IdlePrompt& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const StartTimerRequest& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const ManualEntryRequest& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const TimeEntryPatchRequest& value, std::ostream* out)
{
    printAsJson(value, out);
}

inline void PrintTo(const IdleResolutionRequest& value, std::ostream* out)
{
    printAsJson(value, out);
}

} // namespace tallyfern
