#include "ReachabilityNetworkMonitor.h"

namespace tallyfern {

std::unique_ptr<ReachabilityNetworkMonitor> ReachabilityNetworkMonitor::create()
{
    if (!QNetworkInformation::loadDefaultBackend())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability))
        return nullptr;
    return std::make_unique<ReachabilityNetworkMonitor>(*information);
}

ReachabilityNetworkMonitor::ReachabilityNetworkMonitor(QNetworkInformation& information, QObject* parent)
    : NetworkMonitor(parent)
    , m_information(information)
{ }

void ReachabilityNetworkMonitor::start()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;
    // Subscribing on the same later turn that reads the present value keeps the order of the
    // reports: a change in between is in the value read, and none is told before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_cancelled)
                return;
            m_subscription = connect(
                &m_information, &QNetworkInformation::reachabilityChanged, this, &ReachabilityNetworkMonitor::report);
            report(m_information.reachability());
        },
        Qt::QueuedConnection);
}

void ReachabilityNetworkMonitor::cancel()
{
    m_cancelled = true;
    disconnect(m_subscription);
}

bool ReachabilityNetworkMonitor::isSatisfied(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void ReachabilityNetworkMonitor::report(QNetworkInformation::Reachability reachability)
{
    if (!m_cancelled)
        emit pathChanged(isSatisfied(reachability));
}

} // namespace tallyfern
