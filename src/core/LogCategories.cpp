#include "LogCategories.h"

namespace tallyfern {

Q_LOGGING_CATEGORY(lcSync, "tallyfern.sync")
Q_LOGGING_CATEGORY(lcEvents, "tallyfern.events")
Q_LOGGING_CATEGORY(lcAuth, "tallyfern.auth")
Q_LOGGING_CATEGORY(lcIdle, "tallyfern.idle")
Q_LOGGING_CATEGORY(lcTasks, "tallyfern.tasks")
Q_LOGGING_CATEGORY(lcTray, "tallyfern.tray")
Q_LOGGING_CATEGORY(lcPopover, "tallyfern.popover")
Q_LOGGING_CATEGORY(lcUi, "tallyfern.ui")

} // namespace tallyfern
