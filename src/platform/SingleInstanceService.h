#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

namespace tallyfern {

// The one running instance of the application, as the session bus sees it: the first process to
// own the application's well-known bus name is the instance; a later start hands its request
// (come to the front, or a callback address from the desktop's URL-scheme handler) to it over the
// bus and leaves. The bus arbitrates between starts racing each other.
//
// The exported object answers "Activate" and "OpenURL" at objectPath on interfaceName. Addresses
// received are handed on only through urlReceived(): they may carry sign-in secrets and are never
// logged. Main thread only.
class SingleInstanceService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.tallyfern.SingleInstance")

public:
    static inline const QString interfaceName = QStringLiteral("example.tallyfern.SingleInstance");
    static inline const QString objectPath = QStringLiteral("/SingleInstance");

    enum class Claim {
        // This process owns the name and answers the calls.
        claimed,
        // Another process owns it.
        heldByAnother,
        // No session bus, or it refused the name: run alone, unreachable for later starts.
        unavailable,
    };

    // The bus name for an application identifier: its elements with every character a bus name
    // cannot hold replaced by "_", and "_" before an element that starts with a digit.
    static QString serviceNameFor(const QString& applicationID);

    SingleInstanceService(QString serviceName, QDBusConnection connection, QObject* parent = nullptr);
    // Gives the name up when this process holds it.
    ~SingleInstanceService() override;

    const QString& serviceName() const { return m_serviceName; }

    Claim claim();

    // The calls of a later start to the running instance. They block on the bus, without an event
    // loop, for at most `timeoutMs`: meant for a process that has not started its event loop and
    // leaves right after. False when no instance answered.
    bool activateRunning(int timeoutMs = kCallTimeoutMs) const;
    bool openURLInRunning(const QUrl& url, int timeoutMs = kCallTimeoutMs) const;

    static constexpr int kCallTimeoutMs = 10'000;

public Q_SLOTS:
    // The bus methods. Not for callers in this process.
    Q_SCRIPTABLE void Activate();
    // An address that does not parse is dropped.
    Q_SCRIPTABLE void OpenURL(const QString& url);

Q_SIGNALS:
    void activationRequested();
    void urlReceived(const QUrl& url);

private:
    bool call(const QString& method, const QVariantList& arguments, int timeoutMs) const;

    QString m_serviceName;
    QDBusConnection m_connection;
    bool m_claimed = false;
};

} // namespace tallyfern
