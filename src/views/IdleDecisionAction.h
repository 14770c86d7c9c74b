#pragma once

namespace tallyfern {

// What the user decides about an idle period, in the order the idle panel offers it: keep the
// time, remove it and keep timing, remove it and stop the timer at the last activity, or move it
// into a new entry of another project and task.
enum class IdleDecisionAction { ignore, removeAndContinue, removeAndStop, addEntry };

} // namespace tallyfern
