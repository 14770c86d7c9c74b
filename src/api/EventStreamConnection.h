#pragma once

#include "EventStreamLines.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace tallyfern {

// An opened event stream: the answer's status, its Retry-After hint and the lines of its body.
// Copies share the lines; releasing the last copy stops the reading of the body.
struct EventStreamConnection {
    // The HTTP status, 401 for a redirect to the server's sign-in page.
    qint64 statusCode = 0;
    // The "Retry-After" header in seconds, never negative; none when missing or unreadable.
    std::optional<double> retryAfter;
    std::shared_ptr<EventStreamLines> lines;
};

} // namespace tallyfern
