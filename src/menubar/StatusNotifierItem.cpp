/*
 * Publishes the tray item on the session bus and falls back to QSystemTrayIcon when no watcher
 * takes it. The constructor exports the adaptor's object at itemPath, claims a name built from the
 * process id, starts watching the watcher service and tries to register at once. Each time a
 * watcher appears, registration is sent again; when one vanishes, the item counts as unregistered.
 * setAppearance pushes icons, tooltip and label to the adaptor and then to the fallback.
 * updateFallback runs after every appearance or registration change and shows the fallback only
 * while the item is neither registered nor awaiting a reply.
 */
#include "StatusNotifierItem.h"

#include "LogCategories.h"
#include "StatusNotifierItemAdaptor.h"
#include "StatusNotifierTypes.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace tallyfern {

namespace {

std::optional<QPoint> anchorOf(int x, int y)
{
    // Panels that know no position send the origin.
    if (x == 0 && y == 0)
        return std::nullopt;
    return QPoint(x, y);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : TrayItem(parent)
    , m_bus(std::move(bus))
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
    , m_watcherWatcher(watcherService, m_bus,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration)
{
    registerStatusNotifierTypes();
    // Clicks that arrive over the bus become the base class's activated and secondaryActivated
    // signals; activate carries the click point, or no anchor when the panel sent the origin.
    m_adaptor = new StatusNotifierItemAdaptor(&m_busObject,
        StatusNotifierItemAdaptor::Clicks {
            .activate = [this](int x, int y) { emit activated(anchorOf(x, y)); },
            .secondaryActivate = [this] { emit secondaryActivated(); },
        });
    // On a disconnected bus nothing is exported; registerWithWatcher below then finds no watcher
    // and turns to the fallback at once.
    if (m_bus.isConnected()) {
        m_bus.registerObject(itemPath, &m_busObject, QDBusConnection::ExportAdaptors);
        if (!m_bus.registerService(m_serviceName))
            qCWarning(lcTray) << "The tray item could not take its bus name.";
    }
    connect(&m_watcherWatcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    connect(&m_watcherWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setRegistered(false); });
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Skipped on a disconnected bus, matching the constructor, which registered nothing there.
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterService(m_serviceName);
    }
}

void StatusNotifierItem::setAppearance(const Appearance& appearance)
{
    // Icons are converted and sent only when they differ from the last set; the tooltip and label
    // are pushed on every call.
    if (appearance.icons != m_appearance.icons) {
        StatusNotifierPixmaps pixmaps;
        for (const QImage& icon : appearance.icons)
            pixmaps.append(StatusNotifierPixmap::fromImage(icon));
        m_adaptor->setIcons(std::move(pixmaps));
    }
    m_adaptor->setToolTip(StatusNotifierToolTip {
        .iconName = {}, .icons = {}, .title = appearance.title, .description = appearance.description });
    m_adaptor->setLabel(appearance.label, appearance.labelGuide);
    m_appearance = appearance;
    updateFallback();
}

bool StatusNotifierItem::showsFallback() const
{
    return m_fallback && m_fallback->isVisible();
}

QString StatusNotifierItem::fallbackToolTip() const
{
    return m_fallback ? m_fallback->toolTip() : QString();
}

void StatusNotifierItem::registerWithWatcher()
{
    // Without a bus or a watcher the item is marked unregistered, which lets updateFallback bring
    // up Qt's icon.
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(watcherService)) {
        setRegistered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, watcherPath, watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    m_registering = true;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_registering = false;
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError())
            qCWarning(lcTray) << "The panel refused the tray item:" << reply.error().name();
        // A refusal, like a missing watcher, leaves the item unregistered and brings up the
        // fallback.
        setRegistered(!reply.isError());
    });
}

void StatusNotifierItem::setRegistered(bool registered)
{
    // updateFallback runs even when the flag is unchanged, since m_registering may have changed;
    // the signal fires only on a real change.
    const bool changed = registered != m_registered;
    m_registered = registered;
    updateFallback();
    if (changed)
        emit registeredChanged(registered);
}

void StatusNotifierItem::updateFallback()
{
    if (m_registered || m_registering) {
        if (m_fallback)
            m_fallback->hide();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !m_fallback)
        return;
    if (!m_fallback) {
        m_fallback = std::make_unique<QSystemTrayIcon>();
        connect(m_fallback.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                // The anchor is the bottom-centre of the icon's area: a 24 by 24 area at (100, 0)
                // gives (111, 23). An invalid area gives no anchor.
                const QRect area = m_fallback->geometry();
                emit activated(
                    area.isValid() ? std::optional<QPoint>(QPoint(area.center().x(), area.bottom())) : std::nullopt);
            } else if (reason == QSystemTrayIcon::MiddleClick) {
                emit secondaryActivated();
            }
        });
    }
    // Set only on a change: a redraw each second mostly changes nothing the icon shows.
    if (m_fallbackIcons != m_appearance.icons) {
        QIcon icon;
        for (const QImage& image : m_appearance.icons)
            icon.addPixmap(QPixmap::fromImage(image));
        m_fallback->setIcon(icon);
        m_fallbackIcons = m_appearance.icons;
    }
    // The stand-in has no label beside it and a tooltip of one text: the description under the
    // title, as it holds the time.
    const QString toolTip = m_appearance.description.isEmpty()
        ? m_appearance.title
        : m_appearance.title + QLatin1Char('\n') + m_appearance.description;
    // The tooltip is set, and the icon shown, only on a change, for the same reason as the icons.
    if (m_fallback->toolTip() != toolTip)
        m_fallback->setToolTip(toolTip);
    if (!m_fallback->isVisible())
        m_fallback->show();
}

} // namespace tallyfern
