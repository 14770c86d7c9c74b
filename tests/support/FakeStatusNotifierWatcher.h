#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tallyfern {

// A panel's status-notifier watcher, on a bus connection of its own: it records the items that
// register and can leave the bus and come back, as a restarting panel does.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

public:
    explicit FakeStatusNotifierWatcher(const QString& connectionName);
    ~FakeStatusNotifierWatcher() override;

    // Takes the watcher's name on the bus; false when it could not.
    bool start();
    // Gives the name up.
    void stop();

    QDBusConnection connection() const { return m_connection; }
    // The service names of the items that registered, in order.
    const QStringList& registered() const { return m_registered; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    QStringList m_registered;
};

} // namespace tallyfern
