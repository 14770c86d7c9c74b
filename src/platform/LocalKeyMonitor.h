#pragma once

#include "KeyGrabber.h"

namespace tallyfern {

// Watches the key presses that reach the application's own windows. It only looks: every event
// goes on to its window unchanged. Used on the main thread.
class LocalKeyMonitor {
public:
    virtual ~LocalKeyMonitor() = default;

    // Replaces any earlier handler.
    virtual void install(KeyPressHandler onPress) = 0;
    virtual void remove() = 0;
};

} // namespace tallyfern
