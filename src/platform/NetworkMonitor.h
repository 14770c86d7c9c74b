#pragma once

#include <QObject>

namespace tallyfern {

// Watches whether the computer has a usable network path. Main thread only.
class NetworkMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Begins reporting: the present state follows on a later turn of the event loop, then every
    // change. Called at most once.
    virtual void start() = 0;
    // Ends reporting for good; no report follows. Harmless when not started or already cancelled.
    virtual void cancel() = 0;

signals:
    // `satisfied`: a network path that can reach the service exists.
    void pathChanged(bool satisfied);
};

} // namespace tallyfern
