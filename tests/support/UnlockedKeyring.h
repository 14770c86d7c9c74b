#pragma once

#include <QProcess>
#include <QString>

namespace tallyfern {

// A throwaway gnome-keyring on the test's session bus, as a signed-in desktop has one: unlocked,
// its login collection the default one, so that nothing asks the user for a password. Its files
// go to the test's own data folder. For tests that run the application's own keyring clients
// under a display, where a locked keyring would put a prompt on the screen and wait for it.
// Main thread only.
class UnlockedKeyring {
public:
    UnlockedKeyring() = default;
    // Stops the daemon, waiting for it to end.
    ~UnlockedKeyring();
    UnlockedKeyring(const UnlockedKeyring&) = delete;
    UnlockedKeyring& operator=(const UnlockedKeyring&) = delete;

    // Starts the daemon and runs the event loop until it serves the Secret Service. False, with
    // the reason in `failure()`, when it did not.
    bool start();
    const QString& failure() const { return m_failure; }

private:
    bool makeLoginTheDefault();

    QProcess m_daemon;
    QString m_failure;
};

} // namespace tallyfern
