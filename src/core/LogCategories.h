#pragma once

#include <QLoggingCategory>

// The logging categories of Tallyfern, one per area, so that one area can be turned on or off with
// QT_LOGGING_RULES (for example "tallyfern.sync.debug=true").
//
// What every message may say: what happened, and the kind of a failure (loggableFailureKind()).
// Never an access token, a sign-in code or verifier, an address, a user's name or e-mail, or any
// text the server sent: logs are read by people the user did not choose, and the server's texts
// can carry all of these.

namespace tallyfern {

// Refreshes, the reconcile loop, replays of saved actions, the offline layer's uploads.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
// The server's live event stream.
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
// Sign-in, the saved session, sign-out.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
// Idle detection and idle decisions.
Q_DECLARE_LOGGING_CATEGORY(lcIdle)
// Background tasks that ended with a failure nobody waited for.
Q_DECLARE_LOGGING_CATEGORY(lcTasks)
// The tray item.
Q_DECLARE_LOGGING_CATEGORY(lcTray)
// The popover window and its panels.
Q_DECLARE_LOGGING_CATEGORY(lcPopover)
// Commands run from a window.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace tallyfern
