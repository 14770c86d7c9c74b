#include "DesktopSystemEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

namespace tallyfern {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

DesktopSystemEvents::DesktopSystemEvents(
    QDBusConnection systemBus, QDBusConnection sessionBus, quint32 processID, QObject* parent)
    : SystemEvents(parent)
    , m_systemBus(std::move(systemBus))
    , m_sessionBus(std::move(sessionBus))
{
    if (m_systemBus.isConnected()) {
        m_systemBus.connect(loginService, loginPath, loginManagerInterface, QStringLiteral("PrepareForSleep"), this,
            SLOT(prepareForSleep(bool)));
        QDBusMessage lookup = QDBusMessage::createMethodCall(
            loginService, loginPath, loginManagerInterface, QStringLiteral("GetSessionByPID"));
        lookup << processID;
        auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(lookup), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isValid())
                watchSession(reply.value());
            call->deleteLater();
        });
    }
    if (m_sessionBus.isConnected()) {
        m_sessionBus.connect(screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("ActiveChanged"),
            this, SLOT(screenSaverActiveChanged(bool)));
        m_sessionBus.connect(gnomeScreenSaverService, gnomeScreenSaverPath, gnomeScreenSaverService,
            QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
    }
}

DesktopSystemEvents::DesktopSystemEvents(QObject* parent)
    : DesktopSystemEvents(
        QDBusConnection::systemBus(), QDBusConnection::sessionBus(), static_cast<quint32>(::getpid()), parent)
{ }

void DesktopSystemEvents::watchSession(const QDBusObjectPath& session)
{
    m_systemBus.connect(loginService, session.path(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DesktopSystemEvents::prepareForSleep(bool start)
{
    if (start)
        emit systemWillSleep();
    else
        emit systemDidWake();
}

void DesktopSystemEvents::screenSaverActiveChanged(bool active)
{
    if (active == m_screensAsleep)
        return;
    m_screensAsleep = active;
    if (active)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

void DesktopSystemEvents::sessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != loginSessionInterface)
        return;
    const auto found = changed.constFind(QStringLiteral("Active"));
    if (found == changed.constEnd() || found->metaType() != QMetaType::fromType<bool>())
        return;
    const bool active = found->toBool();
    // The first value seen counts as a change only when it says the session left.
    const bool wasActive = m_sessionActive.value_or(true);
    m_sessionActive = active;
    if (active == wasActive)
        return;
    if (active)
        emit sessionDidBecomeActive();
    else
        emit sessionDidResignActive();
}

} // namespace tallyfern
