#include "DesktopNotificationCenter.h"

#include "NotificationError.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

namespace tallyfern {

namespace {

const QString kAuthorizedValue = QStringLiteral("authorized");
const QString kDeniedValue = QStringLiteral("denied");

enum class ServiceAnswer {
    answered,
    // Nobody owns the service's name and the bus cannot start anyone for it.
    absent,
    // Someone is there, but its answer was an error or did not come in time.
    failed,
};

// Takes the bus by value and touches no centre, so the centre may go away while the answer is on
// its way.
QCoro::Task<ServiceAnswer> askService(QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return ServiceAnswer::absent;
    const QDBusPendingCall pending = bus.asyncCall(
        QDBusMessage::createMethodCall(DesktopNotificationCenter::service, DesktopNotificationCenter::path,
            DesktopNotificationCenter::interface, QStringLiteral("GetCapabilities")),
        DesktopNotificationCenter::kCallTimeoutMilliseconds);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return ServiceAnswer::answered;
    // The bus's own errors for a name that nobody owns and nobody can be started for.
    const bool absent = QDBusError(reply).type() == QDBusError::ServiceUnknown
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    co_return absent ? ServiceAnswer::absent : ServiceAnswer::failed;
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(
    QDBusConnection bus, QSettings& settings, QString applicationName, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_settings(settings)
    , m_applicationName(std::move(applicationName))
{
    if (m_bus.isConnected()) {
        m_bus.connect(
            service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
}

NotificationAuthorization DesktopNotificationCenter::storedAuthorization() const
{
    const QVariant stored = m_settings.value(authorizationKey);
    if (stored.typeId() != QMetaType::QString)
        return NotificationAuthorization::notDetermined;
    if (stored.toString() == kAuthorizedValue)
        return NotificationAuthorization::authorized;
    if (stored.toString() == kDeniedValue)
        return NotificationAuthorization::denied;
    return NotificationAuthorization::notDetermined;
}

QCoro::Task<NotificationSettings> DesktopNotificationCenter::notificationSettings()
{
    const QPointer<DesktopNotificationCenter> self(this);
    const ServiceAnswer answer = co_await askService(m_bus);
    if (!self)
        co_return NotificationSettings {};
    NotificationSettings settings;
    switch (answer) {
    case ServiceAnswer::answered:
        // A service that answers shows what is posted: only the user's "denied" keeps it quiet.
        settings.authorization = storedAuthorization() == NotificationAuthorization::denied
            ? NotificationAuthorization::denied
            : NotificationAuthorization::authorized;
        break;
    case ServiceAnswer::absent:
        settings.authorization = NotificationAuthorization::denied;
        break;
    case ServiceAnswer::failed:
        settings.authorization = storedAuthorization();
        break;
    }
    settings.alertsEnabled = settings.authorization == NotificationAuthorization::authorized;
    co_return settings;
}

QCoro::Task<bool> DesktopNotificationCenter::requestAuthorization()
{
    if (storedAuthorization() == NotificationAuthorization::denied)
        co_return false;
    const QPointer<DesktopNotificationCenter> self(this);
    const ServiceAnswer answer = co_await askService(m_bus);
    if (!self || answer == ServiceAnswer::failed)
        throw NotificationError();
    if (answer == ServiceAnswer::absent)
        co_return false;
    m_settings.setValue(authorizationKey, kAuthorizedValue);
    m_settings.sync();
    co_return true;
}

void DesktopNotificationCenter::add(NotificationRequest request)
{
    Shown& shown = m_shown[request.identifier];
    if (shown.posting)
        shown.waiting = std::move(request);
    else
        post(request);
}

void DesktopNotificationCenter::post(const NotificationRequest& request)
{
    Shown& shown = m_shown[request.identifier];
    shown.posting = true;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call << m_applicationName << shown.id << QString() << request.title << request.body.toHtmlEscaped() << QStringList()
         << QVariantMap() << qint32(-1);
    // The watcher belongs to the centre: an answer that comes after the centre has gone is dropped.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, identifier = request.identifier](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            posted(identifier, reply.isValid() ? std::optional(reply.value()) : std::nullopt);
        });
}

void DesktopNotificationCenter::posted(const QString& identifier, std::optional<uint> id)
{
    Shown& shown = m_shown[identifier];
    shown.posting = false;
    // A failed post leaves the earlier notification, if any, as it was.
    if (id)
        shown.id = *id;
    if (shown.waiting) {
        const NotificationRequest next = std::move(*shown.waiting);
        shown.waiting.reset();
        post(next);
    }
}

void DesktopNotificationCenter::notificationClosed(uint id, uint)
{
    if (id == 0)
        return;
    for (Shown& shown : m_shown) {
        if (shown.id == id)
            shown.id = 0;
    }
}

} // namespace tallyfern
