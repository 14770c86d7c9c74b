#pragma once

#include "NetworkMonitor.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace tallyfern {

// The network path as Qt's network-information backend sees it: the desktop's default backend,
// else any that reports reachability. Without one the network counts as reachable. A path that
// reaches only this computer or nothing is not satisfied; one that reaches the local site or the
// internet, or whose reach is unknown, is.
class ReachabilityNetworkMonitor final : public NetworkMonitor {
    Q_OBJECT

public:
    using NetworkMonitor::NetworkMonitor;

    void start() override;
    void cancel() override;

    static bool isSatisfied(QNetworkInformation::Reachability reachability);

private:
    void report(QNetworkInformation::Reachability reachability);

    bool m_started = false;
    bool m_cancelled = false;
    QMetaObject::Connection m_subscription;
};

} // namespace tallyfern
