#include "FakeStatusNotifierWatcher.h"

namespace tallyfern {

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString& connectionName)
    : m_connectionName(connectionName)
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{ }

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeStatusNotifierWatcher::start()
{
    return m_connection.registerObject(watcherPath, this, QDBusConnection::ExportScriptableSlots)
        && m_connection.registerService(watcherService);
}

void FakeStatusNotifierWatcher::stop()
{
    m_connection.unregisterService(watcherService);
    m_connection.unregisterObject(watcherPath);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    m_registered.append(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) { }

} // namespace tallyfern
