#pragma once

#include <QObject>

namespace tallyfern {

// The desktop's notices that the computer goes to sleep or wakes, that its screens go dark or
// light up again, and that this login session stops or starts being the active one. Signals are
// emitted on the main thread. An instance that never emits stands for a desktop that offers none.
class SystemEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void systemWillSleep();
    void systemDidWake();
    void screensDidSleep();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();
};

} // namespace tallyfern
