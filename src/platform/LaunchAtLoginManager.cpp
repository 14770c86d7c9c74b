#include "LaunchAtLoginManager.h"

#include <utility>

namespace tallyfern {

LaunchAtLoginManager::LaunchAtLoginManager(std::shared_ptr<LoginItemService> service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_isEnabled(m_service->status() == LoginItemStatus::Enabled)
{ }

void LaunchAtLoginManager::setEnabled(bool enabled)
{
    if (enabled)
        m_service->registerItem();
    else
        m_service->unregisterItem();
    publish(m_service->status() == LoginItemStatus::Enabled);
}

void LaunchAtLoginManager::publish(bool isEnabled)
{
    m_isEnabled = isEnabled;
    emit isEnabledChanged(m_isEnabled);
}

} // namespace tallyfern
