#include "XfcePanel.h"

#include "ProcessEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tallyfern {

namespace {

// One panel at the top (p=6), the whole width, locked; a spacer that takes the free length
// pushes the tray to the right end, where panels usually have it.
constexpr char configuration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
)";

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

XfcePanel::~XfcePanel()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The panel may still ask the application's item for its properties while it ends.
    if (!processEventsUntil([this] { return m_process.state() == QProcess::NotRunning; })) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool XfcePanel::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty()) {
        m_failure = QStringLiteral("xfce4-panel is not installed; scripts/install-deps installs it.");
        return false;
    }
    if (!writeConfiguration())
        return false;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // There is no window manager on the test's display, and none is needed.
    m_process.start(QStringLiteral("xfce4-panel"), { QStringLiteral("--disable-wm-check") });
    if (!m_process.waitForStarted()) {
        m_failure = QStringLiteral("xfce4-panel did not start: ") + m_process.errorString();
        return false;
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!processEventsUntil([&] {
            return bus->isServiceRegistered(watcherService).value() || m_process.state() == QProcess::NotRunning;
        })
        || m_process.state() == QProcess::NotRunning) {
        m_failure
            = QStringLiteral("The panel's status tray did not put its watcher on the bus. The panel said:\n") + log();
        return false;
    }
    return true;
}

bool XfcePanel::writeConfiguration()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
    QFile file(folder + QStringLiteral("/xfce4-panel.xml"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(configuration) != qint64(sizeof configuration - 1)) {
        m_failure = QStringLiteral("The panel's configuration could not be written to ") + file.fileName();
        return false;
    }
    return true;
}

std::optional<QStringList> XfcePanel::registeredItems() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherService << QStringLiteral("RegisteredStatusNotifierItems");
    // The panel may be asking this process's item for its properties at the same moment.
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    if (!processEventsUntil([&] { return pending.isFinished(); }) || pending.isError())
        return std::nullopt;
    const QList<QVariant> arguments = pending.reply().arguments();
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments.constFirst().value<QDBusVariant>().variant().toStringList();
}

QString XfcePanel::log()
{
    m_log += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_log;
}

} // namespace tallyfern
