/*
 * Defines lcUi, declared in the header, as the logging category named tallyfern.ui.
 */
#include "UiLogging.h"

namespace tallyfern {

Q_LOGGING_CATEGORY(lcUi, "tallyfern.ui")

} // namespace tallyfern
