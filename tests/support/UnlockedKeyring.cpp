#include "UnlockedKeyring.h"

#include "ProcessEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStandardPaths>

namespace tallyfern {

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

QDBusMessage serviceCall(const QString& method)
{
    return QDBusMessage::createMethodCall(secretsService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), method);
}

} // namespace

UnlockedKeyring::~UnlockedKeyring()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished()) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

bool UnlockedKeyring::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        m_failure = QStringLiteral("gnome-keyring-daemon is not installed; scripts/install-deps installs it.");
        return false;
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus->isServiceRegistered(secretsService).value()) {
        m_failure = QStringLiteral("A Secret Service already runs on this bus.");
        return false;
    }
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
        { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
    if (!m_daemon.waitForStarted()) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    // The password of the new login collection, read from standard input; it guards nothing kept.
    m_daemon.write("throwaway");
    m_daemon.closeWriteChannel();
    const bool serving = processEventsUntil([&] {
        return bus->isServiceRegistered(secretsService).value() || m_daemon.state() == QProcess::NotRunning;
    }) && m_daemon.state() == QProcess::Running;
    if (!serving) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not serve the Secret Service. It said:\n")
            + QString::fromUtf8(m_daemon.readAll());
        return false;
    }
    return makeLoginTheDefault();
}

bool UnlockedKeyring::makeLoginTheDefault()
{
    QDBusMessage read = serviceCall(QStringLiteral("ReadAlias"));
    read << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> current = QDBusConnection::sessionBus().call(read);
    if (current.isValid() && current.value().path() == loginCollection)
        return true;
    QDBusMessage set = serviceCall(QStringLiteral("SetAlias"));
    set << QStringLiteral("default") << QVariant::fromValue(QDBusObjectPath(loginCollection));
    const QDBusMessage answer = QDBusConnection::sessionBus().call(set);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        m_failure = QStringLiteral("The login collection could not be made the default one: ") + answer.errorMessage();
        return false;
    }
    return true;
}

} // namespace tallyfern
