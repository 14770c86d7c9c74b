#pragma once

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace tallyfern {

// How long the user has left the input devices alone, as the desktop counts it.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;

    // The time since the last input event, never negative, or nullopt when nothing can tell. Never
    // throws. A local query completes before it returns; one that asks another process over the bus
    // completes on a later turn of the event loop.
    virtual QCoro::Task<std::optional<std::chrono::milliseconds>> idleTime() = 0;
};

} // namespace tallyfern
