#pragma once

#include "TrayItem.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSystemTrayIcon;

namespace tallyfern {

class StatusNotifierItemAdaptor;

// The tray item as a status notifier item on the session bus, the way current panels host
// applications: it owns a bus name of its own, exports the item and registers it with the panel's
// watcher, again whenever a watcher appears (a panel that restarts forgets its items). While no
// watcher is there it shows the same icon and tooltip through Qt's own tray icon, for panels that
// only embed icons. Main thread only.
class StatusNotifierItem : public TrayItem {
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");

    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setAppearance(const Appearance& appearance) override;

    // The bus name the item is reachable at.
    const QString& serviceName() const { return m_serviceName; }
    // A watcher accepted the item.
    bool isRegistered() const { return m_registered; }
    // Qt's tray icon stands in.
    bool showsFallback() const;
    // The stand-in's tooltip; empty while none was made.
    QString fallbackToolTip() const;

signals:
    void registeredChanged(bool registered);

private:
    void registerWithWatcher();
    void setRegistered(bool registered);
    void updateFallback();

    QDBusConnection m_bus;
    QString m_serviceName;
    QObject m_busObject;
    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    QDBusServiceWatcher m_watcherWatcher;
    std::unique_ptr<QSystemTrayIcon> m_fallback;
    std::vector<QImage> m_fallbackIcons;
    Appearance m_appearance;
    bool m_registered = false;
    // A registration was sent and its answer has not come: the panel may show the item any
    // moment, so no stand-in appears meanwhile (it would show a second icon).
    bool m_registering = false;
};

} // namespace tallyfern
