#pragma once

namespace tallyfern {

// Why background reconciliation is paused: the computer sleeps, its screens sleep, or the login
// session is not the active one.
enum class ReconcilePauseReason { systemSleep, screenSleep, sessionInactive };

} // namespace tallyfern
