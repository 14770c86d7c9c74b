#include "ReachabilityNetworkMonitor.h"

namespace tallyfern {

namespace {

QNetworkInformation* reachabilityBackend()
{
    if (!QNetworkInformation::loadDefaultBackend())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = QNetworkInformation::instance();
    if (information && information->supports(QNetworkInformation::Feature::Reachability))
        return information;
    return nullptr;
}

} // namespace

void ReachabilityNetworkMonitor::start()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;
    QNetworkInformation::Reachability present = QNetworkInformation::Reachability::Unknown;
    if (QNetworkInformation* information = reachabilityBackend()) {
        m_subscription = connect(
            information, &QNetworkInformation::reachabilityChanged, this, &ReachabilityNetworkMonitor::report);
        present = information->reachability();
    }
    QMetaObject::invokeMethod(
        this, [this, present] { report(present); }, Qt::QueuedConnection);
}

void ReachabilityNetworkMonitor::cancel()
{
    m_cancelled = true;
    disconnect(m_subscription);
}

bool ReachabilityNetworkMonitor::isSatisfied(QNetworkInformation::Reachability reachability)
{
    using Reachability = QNetworkInformation::Reachability;
    return reachability != Reachability::Disconnected && reachability != Reachability::Local;
}

void ReachabilityNetworkMonitor::report(QNetworkInformation::Reachability reachability)
{
    if (!m_cancelled)
        emit pathChanged(isSatisfied(reachability));
}

} // namespace tallyfern
