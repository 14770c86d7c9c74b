#pragma once

#include <QLoggingCategory>

namespace tallyfern {

// What the shared view helpers report: the kind of a failure, never its text, which may carry
// text or addresses from the server.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace tallyfern
