#pragma once

#include "NetworkMonitor.h"

#include <QMetaObject>
#include <QNetworkInformation>

#include <memory>

namespace tallyfern {

// The network path as Qt's network-information backend sees it: the desktop's default backend,
// else any that reports reachability. Only a path that reaches nothing is unsatisfied; one that
// reaches this computer, the local site or the internet, or whose reach is unknown, is satisfied,
// since the service may well run on the local network.
class ReachabilityNetworkMonitor final : public NetworkMonitor {
    Q_OBJECT

public:
    // A monitor over the process's reachability backend, loading it first; none when no backend
    // that reports reachability can be loaded, for then the network is never known to change.
    static std::unique_ptr<ReachabilityNetworkMonitor> create();

    // `information` is Qt's process-wide backend; it outlives every monitor.
    explicit ReachabilityNetworkMonitor(QNetworkInformation& information, QObject* parent = nullptr);

    void start() override;
    void cancel() override;

    static bool isSatisfied(QNetworkInformation::Reachability reachability);

private:
    void report(QNetworkInformation::Reachability reachability);

    QNetworkInformation& m_information;
    bool m_started = false;
    bool m_cancelled = false;
    QMetaObject::Connection m_subscription;
};

} // namespace tallyfern
