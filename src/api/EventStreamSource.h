#pragma once

#include "CancelToken.h"
#include "EventStreamConnection.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tallyfern {

// The opening of the service's event stream; the HTTP client is its one implementation.
class EventStreamSource {
public:
    virtual ~EventStreamSource() = default;

    // Opens the stream, sending `lastEventID` unless it is absent, empty or holds CR, LF or NUL.
    // Every HTTP answer is returned, whatever its status, except a 200 that is not an event stream
    // (EventStreamError::notAnEventStream). Fails with APIError::offline or malformedResponse, or
    // with Cancelled when `token` is cancelled or the source goes away while it waits.
    virtual QCoro::Task<EventStreamConnection> openEventStream(
        std::optional<QString> lastEventID, CancelToken token = {})
        = 0;
};

} // namespace tallyfern
