#pragma once

#include "SystemEvents.h"

#include <QMetaMethod>

namespace tallyfern {

// The desktop's notices, sent when the test emits them; tells whether anyone listens.
class FakeSystemEvents final : public SystemEvents {
public:
    // Every one of the six notices has a receiver.
    bool isObserved() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::systemWillSleep))
            && isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::systemDidWake))
            && isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::screensDidSleep))
            && isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::screensDidWake))
            && isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::sessionDidResignActive))
            && isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::sessionDidBecomeActive));
    }
    // Any of them has a receiver.
    bool isObservedAtAll() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::systemWillSleep))
            || isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::systemDidWake))
            || isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::screensDidSleep))
            || isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::screensDidWake))
            || isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::sessionDidResignActive))
            || isSignalConnected(QMetaMethod::fromSignal(&SystemEvents::sessionDidBecomeActive));
    }
};

} // namespace tallyfern
