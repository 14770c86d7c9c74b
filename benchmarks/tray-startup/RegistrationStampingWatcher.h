#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tallyfern {

// A panel's status-notifier watcher that notes the moment each item registers. Every registration
// becomes one line "<pid of the registering process> <CLOCK_MONOTONIC nanoseconds> <item>" written to
// the file descriptor it is given; the clock is read before anything else is done with the call.
//
// It says that a host is registered: Qt's own tray icon registers over this protocol only then.
class RegistrationStampingWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    // Does not own notesFd.
    explicit RegistrationStampingWatcher(int notesFd, QObject* parent = nullptr);

    // Takes the watcher's name on the session bus; false when it could not.
    bool start();

    QStringList RegisteredStatusNotifierItems() const { return m_items; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    int m_notesFd;
    QStringList m_items;
};

} // namespace tallyfern
