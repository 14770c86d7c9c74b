#include "SingleInstanceService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <utility>

namespace tallyfern {

namespace {

bool isBusNameCharacter(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'
        || ch == u'-';
}

} // namespace

QString SingleInstanceService::serviceNameFor(const QString& applicationID)
{
    QStringList elements;
    for (const QString& element : applicationID.split(u'.', Qt::SkipEmptyParts)) {
        QString cleaned;
        for (const QChar ch : element)
            cleaned += isBusNameCharacter(ch) ? ch : u'_';
        if (cleaned.front().isDigit())
            cleaned.prepend(u'_');
        elements.append(cleaned);
    }
    // A bus name needs two elements at least.
    while (elements.size() < 2)
        elements.prepend(QStringLiteral("app"));
    return elements.join(u'.');
}

SingleInstanceService::SingleInstanceService(QString serviceName, QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_connection(std::move(connection))
{ }

SingleInstanceService::~SingleInstanceService()
{
    if (!m_claimed)
        return;
    m_connection.unregisterService(m_serviceName);
    m_connection.unregisterObject(objectPath);
}

SingleInstanceService::Claim SingleInstanceService::claim()
{
    if (m_claimed)
        return Claim::claimed;
    if (!m_connection.isConnected())
        return Claim::unavailable;
    // The object is in place before the name: a caller that sees the name finds the methods.
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return Claim::unavailable;
    if (m_connection.registerService(m_serviceName)) {
        m_claimed = true;
        return Claim::claimed;
    }
    m_connection.unregisterObject(objectPath);
    const QDBusReply<bool> registered = m_connection.interface()->isServiceRegistered(m_serviceName);
    return registered.isValid() && registered.value() ? Claim::heldByAnother : Claim::unavailable;
}

bool SingleInstanceService::activateRunning(int timeoutMs) const
{
    return call(QStringLiteral("Activate"), {}, timeoutMs);
}

bool SingleInstanceService::openURLInRunning(const QUrl& url, int timeoutMs) const
{
    return call(QStringLiteral("OpenURL"), { url.toString(QUrl::FullyEncoded) }, timeoutMs);
}

bool SingleInstanceService::call(const QString& method, const QVariantList& arguments, int timeoutMs) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_serviceName, objectPath, interfaceName, method);
    message.setArguments(arguments);
    return m_connection.call(message, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

void SingleInstanceService::Activate()
{
    Q_EMIT activationRequested();
}

void SingleInstanceService::OpenURL(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    if (address.isValid() && !address.isRelative())
        Q_EMIT urlReceived(address);
}

} // namespace tallyfern
